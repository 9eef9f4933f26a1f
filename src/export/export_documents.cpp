#include "export/export_documents.h"

#include "clue_text/clues_html.h"
#include "clue_text/letter_counts.h"
#include "clue_text/number_baselines.h"
#include "common/text.h"
#include "ui/theme.h"
#include "widgets/keycaps.h"

#include <QFont>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace {

DocPtr filled_document(const QFont& font, const QString& html, double width, bool clue_list) {
  DocPtr doc = new_export_document();
  doc->setDefaultFont(font);
  doc->setTextWidth(width);
  // Laid out once, at that width, when the numbers are set on their
  // baselines: the edits before then need no layout, and each would lay
  // the whole document out again.
  doc->setLayoutEnabled(false);
  doc->setHtml(html);
  keycaps::set_in_face(*doc);
  // The counts first: the numbers go on the baselines of the lines as they
  // finally are.
  if (clue_list) letter_counts::set_counts_in_typeface(*doc);
  // A block beyond ASCII keeps the glyphs its layout shapes, and is drawn
  // from them: shaping scripts other than Latin, each character looked for
  // among the fallback faces, costs most, and is not done a second time to
  // draw the block. (ASCII, most of the text, is shaped again when drawn,
  // which costs less than keeping its glyphs.)
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x80; }))
      block.layout()->setCacheEnabled(true);
  }
  set_numbers_on_baselines(*doc);
  return doc;
}

// make_document for a clue list: its letter counts are drawn in the
// typeface whatever script their clues end in (letter_counts.h).
DocPtr make_clue_document(const QFont& font, const QString& html, double width) {
  return filled_document(font, html, width, true);
}

}  // namespace

DocPtr make_document(const QFont& font, const QString& html, double width) {
  return filled_document(font, html, width, false);
}

namespace {

// Unhinted, so that glyphs are shaped and placed alike whatever the screen's
// scale (hinting follows the device pixel ratio), and the pages come out the
// same, pixel for pixel, on every screen.
//
// Without typographic ligatures (ff, fi, fl, ffi, ffl), so that the PDF's
// text reads back letter for letter what was typed: a ligature glyph comes
// out of the PDF as U+FB00-FB04, or as nothing in fonts whose ligatures map
// to no character. Qt shapes without them wherever a letter spacing is in
// force, and a spacing of 100 % is the font's own, so every other glyph
// keeps its place (kerning included); scripts that need their ligatures
// (Arabic, Devanagari, ...) are shaped in full all the same. (A spacing in
// pixels comes to nothing on the 72-dpi layout device, ligatures included;
// QFont::PreferNoShaping drops the fonts' kerning and moves every line.)
QFont export_font(const QString& family, int pt, bool bold = false) {
  QFont font(family);
  font.setPointSize(std::max(1, pt));
  if (bold) font.setWeight(QFont::Bold);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setLetterSpacing(QFont::PercentageSpacing, 100);
  return font;
}

}  // namespace

// --- Title ---------------------------------------------------------------

QString title_html(const QString& title, const Theme& theme, const QString& font_family, int font_size,
                   const QString& align, bool show_rule) {
  const int heading_pt = std::max(font_size, 20);
  QString html = QStringLiteral("<p style='font-family: ");
  html += font_family;
  html += QLatin1String("; font-size: ") + QString::number(heading_pt);
  html += QLatin1String("pt; font-weight: 700; color: ") + theme.text_primary;
  html += QLatin1String("; margin: 0 0 ") + QString::number(heading_pt / 3);
  html += QLatin1String("px 0; text-align: ") + align;
  // No letter spacing of its own: the document's font leaves the ligatures
  // out (see export_font), which a spacing set here would undo. (A spacing
  // in pixels comes to nothing on the 72-dpi layout device anyway.)
  html += QLatin1String("; ");
  if (show_rule) html += QLatin1String("text-decoration: underline; ");
  html += QLatin1String("'><b>") + text::html_escape(title) + QLatin1String("</b></p>");
  return html;
}

DocPtr build_title_document(double width, const QString& title, const Theme& theme, const QString& font_family,
                            int font_size, const QString& align, bool show_rule) {
  const int heading_pt = std::max(font_size, 20);
  return make_document(export_font(font_family, heading_pt, true),
                       title_html(title, theme, font_family, font_size, align, show_rule), width);
}

DocPtr build_title_document(const ExportSource& source, const ExportOptions& options, double width) {
  return build_title_document(width, source.title, source.theme, options.export_font, options.title_pt,
                              options.title_align, options.show_title_rule);
}

// --- Two-column clue list ------------------------------------------------

DocPtr build_clues_document(const ExportSource& source, const ExportOptions& options, double width, int font_size) {
  const QString html = build_clues_html(source.grid_state(), source.clues, source.theme, font_size, options.export_font,
                                        options.clue_line_spacing);
  return make_clue_document(export_font(options.export_font, font_size), html, width);
}

// --- Answer key ----------------------------------------------------------

QString answer_html(const GridState& grid, const Theme& theme, const QString& font_family, int font_size,
                    double line_spacing, bool stacked) {
  const QString color = theme.text_primary;
  const QString& font = font_family;
  const int title_pt = std::max(font_size + 8, 22);
  const QString size = QString::number(font_size);
  const QString h2_size = QString::number(font_size + 4);
  const QString num_width = QString::number(font_size * 3);
  const QString heading_gap = QString::number(title_pt / 3);
  const QString group_gap = QString::number(font_size / 2);
  // Both cells of an entry carry the answer line height, as the clue rows
  // carry the clue line height; the number is never broken.
  const QString lh = text::format_fixed(line_spacing, 2);
  const QString number_style = QLatin1String(" style='") + number_cell_style(lh) + QLatin1Char('\'');
  const QString cell_style = QLatin1String(" style='line-height: ") + lh + QLatin1String(";'");

  QString html = QStringLiteral("<p style='font-family: ");
  html += font + QLatin1String("; font-size: ") + QString::number(title_pt);
  html += QLatin1String("pt; font-weight: 700; color: ") + color;
  html += QLatin1String("; margin: 0 0 ") + heading_gap;
  html += QLatin1String(
      "px 0; letter-spacing: 1px;'><b>ANSWERS</b></p><table width='100%' cellspacing='0' cellpadding='0'>"
      "<tr><td><hr style='border: none; border-top: 2px solid ");
  html += color;
  html += QLatin1String("; margin: 0;'></td></tr></table><p style='margin: ") + size;
  html += QLatin1String("px 0;'></p>");

  auto entry = [&](const PlacedWord& w, bool coloured) {
    const DirectedCell cell = directed_cell(w.display_text);
    QString row = QStringLiteral("<tr><td width='") + num_width + QLatin1String("' valign='top'") + number_style;
    row += QLatin1String("><span style='font-family: ") + font + QLatin1String("; font-size: ") + size;
    row += QLatin1String("pt; font-weight: bold");
    if (coloured)
      row += QLatin1String("; color: ") + color + QLatin1Char(';');
    else
      row += QLatin1Char(';');
    row += QLatin1String("'>") + QString::number(w.number);
    row += QLatin1String(".</span></td><td valign='top'") + cell.attribute + cell_style;
    row += QLatin1String("><span style='font-family: ") + font + QLatin1String("; font-size: ") + size;
    row += QLatin1String("pt;");
    if (coloured) row += QLatin1String(" color: ") + color + QLatin1Char(';');
    row += QLatin1String("'>") + cell.open + w.display_text + cell.close + QLatin1String("</span></td></tr>");
    return row;
  };

  auto render_col = [&](const QString& heading, const std::vector<const PlacedWord*>& words) {
    QString col = QStringLiteral("<td width='50%' valign='top' style='color: ") + color;
    col += QLatin1String(";'><p style='font-family: ") + font + QLatin1String("; font-size: ") + h2_size;
    col += QLatin1String("pt; font-weight: bold; margin: 0 0 ") + group_gap + QLatin1String("px 0;'>") + heading;
    col += QLatin1String("</p><table cellspacing='0' cellpadding='2'>");
    for (const PlacedWord* w : words) col += entry(*w, false);
    col += QLatin1String("</table></td>");
    return col;
  };

  auto render_block = [&](const QString& heading, const std::vector<const PlacedWord*>& words) {
    QString block = QStringLiteral("<p style='font-family: ") + font + QLatin1String("; font-size: ") + h2_size;
    block += QLatin1String("pt; font-weight: bold; color: ") + color + QLatin1String("; margin: 0 0 ") + group_gap;
    block += QLatin1String("px 0;'>") + heading;
    block += QLatin1String("</p><table cellspacing='0' cellpadding='2' width='100%'>");
    for (const PlacedWord* w : words) block += entry(*w, true);
    block += QLatin1String("</table><p style='margin: ") + size + QLatin1String("px 0;'></p>");
    return block;
  };

  const auto across = words_by_number(grid, Direction::ACROSS);
  const auto down = words_by_number(grid, Direction::DOWN);
  if (stacked) {
    html += render_block(QStringLiteral("ACROSS"), across);
    html += render_block(QStringLiteral("DOWN"), down);
  } else {
    html += QLatin1String("<table width='100%' cellspacing='0' cellpadding='0'><tr>");
    html += render_col(QStringLiteral("ACROSS"), across);
    html += QLatin1String("<td width='20'></td>");
    html += render_col(QStringLiteral("DOWN"), down);
    html += QLatin1String("</tr></table>");
  }
  return html;
}

DocPtr build_answer_document_at_size(const ExportSource& source, const ExportOptions& options, double width,
                                     int font_size) {
  return make_document(export_font(options.export_font, font_size),
                       answer_html(source.grid_state(), source.theme, options.export_font, font_size,
                                   options.answer_line_spacing, false),
                       width);
}

DocPtr build_answer_document_stacked_at_size(const ExportSource& source, const ExportOptions& options, double width,
                                             int font_size) {
  return make_document(
      export_font(options.export_font, font_size),
      answer_html(source.grid_state(), source.theme, options.export_font, font_size, options.answer_line_spacing, true),
      width);
}

// --- One direction's clues -----------------------------------------------

QString single_direction_html(const GridState& grid, const ClueMap& clues, const Theme& theme,
                              const QString& font_family, int font_size, double line_spacing, Direction direction) {
  const QString color = theme.text_primary;
  const QString& font = font_family;
  const QString size = QString::number(font_size);
  const QString num_width = QString::number(font_size * 3);
  const QString lh = text::format_fixed(line_spacing, 2);
  const QString number_style = number_cell_style(lh);

  std::vector<const PlacedWord*> words = words_in_direction(grid, direction);
  std::stable_sort(words.begin(), words.end(), [](const PlacedWord* a, const PlacedWord* b) {
    return std::pair(a->start_row, a->start_col) < std::pair(b->start_row, b->start_col);
  });

  QString rows;
  for (const PlacedWord* w : words) {
    const QString* found = clues.find(w->display_text);
    const QString clue = found ? *found : QString();
    const QString suffix = letter_count_suffix(w->display_text.isEmpty() ? w->text : w->display_text);
    rows += QLatin1String("<tr><td width='") + num_width + QLatin1String("' valign='top' style='");
    rows += number_style + QLatin1String("'><b style='font-family: ") + font + QLatin1String("; font-size: ") + size;
    rows += QLatin1String("pt;'>") + QString::number(w->number);
    rows += QLatin1String(".</b></td><td valign='top'") + directed_cell(clue).attribute;
    rows += QLatin1String(" style='line-height: ") + lh;
    rows += QLatin1String(";'><span style='font-family: ") + font + QLatin1String("; font-size: ") + size;
    rows += QLatin1String("pt;'>") + clue_with_letter_count(clue, suffix) + QLatin1String("</span></td></tr>");
  }

  QString html = QStringLiteral("<p style='font-family: ") + font + QLatin1String("; font-size: ");
  html += QString::number(font_size + 6) + QLatin1String("pt; font-weight: bold; color: ") + color;
  html += QLatin1String("; margin: 0 0 ") + size + QLatin1String("px 0;'>");
  html += direction == Direction::ACROSS ? QLatin1String("ACROSS") : QLatin1String("DOWN");
  html += QLatin1String("</p><table cellspacing='0' cellpadding='2' style='color: ") + color + QLatin1String(";'>");
  html += rows + QLatin1String("</table>");
  return html;
}

DocPtr build_single_direction_document(const ExportSource& source, const ExportOptions& options, double width,
                                       int font_size, Direction direction) {
  return make_clue_document(export_font(options.export_font, font_size),
                            single_direction_html(source.grid_state(), source.clues, source.theme, options.export_font,
                                                  font_size, options.clue_line_spacing, direction),
                            width);
}
