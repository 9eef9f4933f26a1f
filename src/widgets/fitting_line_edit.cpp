#include "widgets/fitting_line_edit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// How far the text reaches above and below its baseline: the ascent and
// descent of every face that draws a part of it, and the ink of its glyphs.
struct Reach {
  qreal line_ascent = 0;  // the line's own ascent, which the field rounds
  qreal above = 0;
  qreal below = 0;
};

Reach reach_of(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  Reach reach;
  if (!line.isValid()) return reach;
  reach.line_ascent = line.ascent();
  reach.above = line.ascent();
  reach.below = line.descent();
  // The glyphs stand on the baseline, line.ascent() below the line's top.
  const QRectF ink = glyph_ink(line);
  if (ink.isNull()) return reach;
  reach.above = std::max(reach.above, line.ascent() - ink.top());
  reach.below = std::max(reach.below, ink.bottom() - line.ascent());
  return reach;
}

}  // namespace

QRectF glyph_ink(const QTextLine& line) {
  QRectF all;
  for (const QGlyphRun& run : line.glyphRuns()) {
    const QRawFont face = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
      const QRectF ink = face.boundingRect(glyphs[i]);
      if (!ink.isEmpty()) all = all.isNull() ? ink.translated(positions[i]) : all.united(ink.translated(positions[i]));
    }
  }
  return all;
}

FittingLineEdit::FittingLineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
  connect(this, &QLineEdit::textChanged, this, &FittingLineEdit::refit);
  // A line edit emits textEdited before textChanged for each change typed.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& now) {
    _typed = true;
    emit user_text_changed(now);
  });
  connect(this, &QLineEdit::textChanged, this, [this](const QString& now) {
    if (std::exchange(_typed, false) || _setting_program) return;
    emit text_set_from_outside(now);
    emit user_text_changed(now);
  });
}

void FittingLineEdit::set_program_text(const QString& text) {
  const bool was = std::exchange(_setting_program, true);
  setText(text);
  _setting_program = was;
}

void FittingLineEdit::set_least_height(int height) {
  _least = height;
  setFixedHeight(height);
  refit();
}

FittingLineEdit::Fit FittingLineEdit::_fit() const {
  const QString shown = text().isEmpty() ? placeholderText() : displayText();
  if (_least <= 0 || shown.isEmpty()) return {_least, 0};

  // Where the field draws its line (as QLineEdit::paintEvent does): it
  // centres a box as high as the text's bounding rectangle in the font's
  // metrics (at least the font's height) in its contents less its text
  // margins, and puts the baseline the font's ascent below the box's top;
  // the line's top stands its rounded ascent above that, and the line is
  // drawn from there. The text is clipped to the contents less the margins.
  const QFontMetrics metrics = fontMetrics();
  const int box = std::max(metrics.boundingRect(shown).height(), metrics.height());
  const Reach reach = reach_of(shown, font());
  const qreal baseline_below_box = metrics.ascent() - std::round(reach.line_ascent) + reach.line_ascent;

  // The contents' distance from the field's top and bottom edges, the same
  // at any height.
  QStyleOptionFrame option;
  initStyleOption(&option);
  option.rect = QRect(0, 0, std::max(width(), 1), _least);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const int top_inset = contents.top();
  const int bottom_inset = _least - (contents.top() + contents.height());

  // No face reaches ten times the font's height above or below its line.
  const int tallest = _least + 10 * std::max(metrics.height(), 1);
  for (int height = _least; height < tallest; ++height) {
    const int inside = height - top_inset - bottom_inset;
    const int box_top = top_inset + (inside - box + 1) / 2;  // in whole pixels, as the field places it
    const qreal baseline = box_top + baseline_below_box;
    // Where the line would stand in the middle of the contents.
    const qreal middle = top_inset + (inside - reach.above - reach.below) / 2 + reach.above;
    const int centring = height > _least ? int(std::lround(middle - baseline)) : 0;
    // The most centred shift at which the line fits both the contents and
    // the clip (the contents moved with the text).
    const int step = centring > 0 ? -1 : 1;
    for (int shift = centring;; shift += step) {
      const int top = std::max(top_inset, top_inset + shift);
      const int bottom = std::min(top_inset + inside, top_inset + inside + shift);
      if (std::floor(baseline + shift - reach.above) >= top && std::ceil(baseline + shift + reach.below) <= bottom)
        return {height, shift};
      if (shift == 0) break;
    }
  }
  return {tallest, 0};
}

void FittingLineEdit::refit() {
  if (_least <= 0 || !testAttribute(Qt::WA_WState_Polished)) return;
  const Fit fit = _fit();
  if (minimumHeight() != fit.height || maximumHeight() != fit.height) setFixedHeight(fit.height);
  const QMargins margins = textMargins();
  if (margins.top() != fit.shift || margins.bottom() != -fit.shift)
    setTextMargins(margins.left(), fit.shift, margins.right(), -fit.shift);
}

bool FittingLineEdit::event(QEvent* event) {
  const bool done = QLineEdit::event(event);
  // Before the field is first shown, with its style's rules in place.
  if (event->type() == QEvent::Polish) refit();
  return done;
}

void FittingLineEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refit();
}
