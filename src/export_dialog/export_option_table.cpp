/*
 * Maps each slider row to a member of ExportOptions through a member pointer, so that building,
 * reading and setting a row take one path for all options. A row fills either the whole or the
 * hundredths pointer, and the conversions branch on that. The order of the entries is the order in
 * which the rows are laid out.
 */
#include "export_dialog/export_option_table.h"

#include "common/text.h"

#include <array>
#include <cmath>

namespace {

using G = OptionGroup;
using F = ValueFormat;
using O = ExportOptions;

// The ranges are those the pages are laid out for (see ExportOptions).
const std::array<SliderOption, 13> SLIDERS = {{
    {"titleSize", G::TITLE, "Size", &O::title_pt, nullptr, 20, 120, 2, 10, F::POINTS, 38},
    {"gridSize", G::CROSSWORD, "Size", nullptr, &O::grid_pct, 30, 90, 5, 5, F::PERCENT, 38},
    {"numberSize", G::CROSSWORD, "Numbers", &O::num_font_pt, nullptr, 6, 24, 1, 1, F::POINTS, 38},
    {"clueSize", G::CLUES, "Size", &O::clue_font_pt, nullptr, 7, 60, 1, 1, F::POINTS, 38},
    {"clueSpacing", G::CLUES, "Spacing", nullptr, &O::clue_line_spacing, 80, 200, 5, 0, F::SPACING, 38},
    {"answerSize", G::ANSWERS, "Size", &O::answer_font_pt, nullptr, 7, 60, 1, 0, F::POINTS, 38},
    {"answerSpacing", G::ANSWERS, "Spacing", nullptr, &O::answer_line_spacing, 80, 200, 5, 0, F::SPACING, 38},
    {"marginH", G::MARGINS, "L/R", &O::margin_h, nullptr, 50, 500, 10, 0, F::PLAIN, 30},
    {"marginV", G::MARGINS, "T/B", &O::margin_v, nullptr, 50, 500, 10, 0, F::PLAIN, 30},
    {"anchorTitle", G::ANCHORS, "Title", &O::anchor_title, nullptr, -300, 300, 10, 0, F::PLAIN, 32},
    {"anchorGrid", G::ANCHORS, "Crossword", &O::anchor_grid, nullptr, -300, 300, 10, 0, F::PLAIN, 32},
    {"anchorClues", G::ANCHORS, "Clues", &O::anchor_clues, nullptr, -300, 300, 10, 0, F::PLAIN, 32},
    {"anchorAnswers", G::ANCHORS, "Answers", &O::anchor_answers, nullptr, -300, 300, 10, 0, F::PLAIN, 32},
}};

}  // namespace

// Only one decimal is shown while the spacing rows step by 5 hundredths, so neighbouring positions
// can share a label.
QString spacing_text(int value_x100) { return text::format_fixed(value_x100 / 100.0, 1) + QStringLiteral("x"); }

QString value_text(ValueFormat format, int value) {
  switch (format) {
    case ValueFormat::POINTS:
      return QString::number(value) + QStringLiteral(" pt");
    case ValueFormat::PERCENT:
      return QString::number(value) + QStringLiteral("%");
    case ValueFormat::SPACING:
      return spacing_text(value);
    case ValueFormat::PLAIN:
      break;
  }
  return QString::number(value);
}

// Rounded, not truncated: 1.15 * 100 comes to just under 115 in binary, and a plain cast would
// give 114.
int SliderOption::value_in(const ExportOptions& options) const {
  return whole ? options.*whole : static_cast<int>(std::lround(options.*hundredths * 100));
}

void SliderOption::set_in(ExportOptions& options, int value) const {
  if (whole)
    options.*whole = value;
  else
    options.*hundredths = value / 100.0;
}

QString SliderOption::object_name(const char* part) const { return QLatin1String(name) + QLatin1String(part); }

// The span views a static array, so a caller may keep pointers to its elements, as the option
// panel does.
std::span<const SliderOption> slider_options() { return SLIDERS; }
