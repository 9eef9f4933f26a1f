#include "widgets/fitting_line_edit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QValidator>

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

// What a line edit's own accessibility interface gives assistive technology
// (an editable text, its placeholder as its description, its text, caret,
// selection and the places of its characters), with one difference: each
// change of the text made through it is the user's, made as the same edit
// by keys makes it.
// A line edit's own interface sets the whole text through setText, as the
// program does: the field's Undo is lost, the caret goes to the end, and an
// insert, delete or replace passes the validator by.
class FittingLineEdit::Accessible : public QAccessibleWidget,
                                    public QAccessibleTextInterface,
                                    public QAccessibleEditableTextInterface {
 public:
  explicit Accessible(FittingLineEdit* field) : QAccessibleWidget(field, QAccessible::EditableText) {
    addControllingSignal(QStringLiteral("textChanged(QString)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
  }

  // Made for the fields when an interface is asked for.
  static QAccessibleInterface* of(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String(FittingLineEdit::staticMetaObject.className())) return nullptr;
    auto* field = qobject_cast<FittingLineEdit*>(object);
    return field ? new Accessible(field) : nullptr;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    QString said;
    if (t == QAccessible::Value) {
      // A password shows as stars, one a character.
      if (_field()->echoMode() == QLineEdit::Normal)
        said = _field()->text();
      else if (_field()->echoMode() != QLineEdit::NoEcho)
        said = QString(_field()->text().size(), QLatin1Char('*'));
    }
    if (said.isEmpty()) said = QAccessibleWidget::text(t);
    if (said.isEmpty() && t == QAccessible::Description) said = _field()->placeholderText();
    return said;
  }

  void setText(QAccessible::Text t, const QString& text) override {
    if (t != QAccessible::Value) {
      QAccessibleWidget::setText(t, text);
      return;
    }
    // A text the field's validator would not accept whole is refused.
    QString given = text;
    if (const QValidator* validator = _field()->validator()) {
      int pos = 0;
      if (validator->validate(given, pos) != QValidator::Acceptable) return;
    }
    _field()->_edit_as_user(0, int(_field()->text().size()), given);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    if (_field()->isReadOnly()) state.readOnly = true;
    if (_field()->echoMode() != QLineEdit::Normal) state.passwordEdit = true;
    state.selectableText = true;
    return state;
  }

  // ---- the text, the caret and the selection

  void selection(int selection_index, int* start_offset, int* end_offset) const override {
    *start_offset = *end_offset = 0;
    if (selection_index != 0) return;
    *start_offset = _field()->selectionStart();
    *end_offset = *start_offset + int(_field()->selectedText().size());
  }
  int selectionCount() const override { return _field()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start_offset, int end_offset) override { setSelection(0, start_offset, end_offset); }
  void removeSelection(int selection_index) override {
    if (selection_index == 0) _field()->deselect();
  }
  void setSelection(int selection_index, int start_offset, int end_offset) override {
    if (selection_index == 0) _field()->setSelection(start_offset, end_offset - start_offset);
  }

  int cursorPosition() const override { return _field()->cursorPosition(); }
  void setCursorPosition(int position) override { _field()->setCursorPosition(position); }

  // A password's characters are not told.
  QString text(int start_offset, int end_offset) const override {
    if (start_offset > end_offset || _field()->echoMode() != QLineEdit::Normal) return {};
    return _field()->text().mid(start_offset, end_offset - start_offset);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary_type, int* start_offset,
                           int* end_offset) const override {
    if (!_told(offset, start_offset, end_offset)) return {};
    return QAccessibleTextInterface::textBeforeOffset(offset, boundary_type, start_offset, end_offset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary_type, int* start_offset,
                          int* end_offset) const override {
    if (!_told(offset, start_offset, end_offset)) return {};
    return QAccessibleTextInterface::textAfterOffset(offset, boundary_type, start_offset, end_offset);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary_type, int* start_offset,
                       int* end_offset) const override {
    if (!_told(offset, start_offset, end_offset)) return {};
    return QAccessibleTextInterface::textAtOffset(offset, boundary_type, start_offset, end_offset);
  }
  int characterCount() const override { return int(_field()->text().size()); }

  // Where the character at `offset` is drawn, on the screen: laid out as the
  // field lays out what it shows, and placed by the field's caret, which
  // the field places as it scrolls its text (its caret rectangle reaches 5
  // pixels to the left of the caret).
  QRect characterRect(int offset) const override {
    if (text(offset, offset + 1).isEmpty()) return {};
    QTextLayout layout(_field()->displayText(), _field()->font(), _field());
    QTextOption option;
    option.setTextDirection(_field()->layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return {};
    const qreal from = line.cursorToX(offset);
    const qreal to = line.cursorToX(offset + 1);
    const int width = int(std::lround(std::abs(to - from)));
    if (width == 0) return {};
    const QRect caret = _field()->cursorRect();
    const int left = caret.x() + 5 + int(std::lround(std::min(from, to))) -
                     int(std::lround(line.cursorToX(_field()->cursorPosition())));
    return {_field()->mapToGlobal(QPoint(left, caret.y())), QSize(width, caret.height())};
  }
  int offsetAtPoint(const QPoint& point) const override {
    return _field()->cursorPositionAt(_field()->mapFromGlobal(point));
  }

  void scrollToSubstring(int start_index, int end_index) override {
    _field()->setCursorPosition(end_index);
    _field()->setCursorPosition(start_index);
  }
  // A line edit has no attributes of its text.
  QString attributes(int offset, int* start_offset, int* end_offset) const override {
    *start_offset = *end_offset = offset;
    return {};
  }

  // ---- the user's edits: offsets out of the text are taken at its ends

  void deleteText(int start_offset, int end_offset) override { replaceText(start_offset, end_offset, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start_offset, int end_offset, const QString& text) override {
    const auto [start, end] = _span(_field()->text(), start_offset, end_offset);
    _field()->_edit_as_user(start, end, text);
  }

 private:
  FittingLineEdit* _field() const { return static_cast<FittingLineEdit*>(widget()); }

  // Whether the text around an offset may be told (not of a password);
  // offset -2 stands for the caret's.
  bool _told(int& offset, int* start_offset, int* end_offset) const {
    if (_field()->echoMode() != QLineEdit::Normal) {
      *start_offset = *end_offset = -1;
      return false;
    }
    if (offset == -2) offset = cursorPosition();
    return true;
  }

  // The part of `text` from `start` to `end`, kept inside it.
  static std::pair<int, int> _span(const QString& text, int start, int end) {
    const int size = int(text.size());
    const int from = std::clamp(start, 0, size);
    return {from, std::clamp(end, from, size)};
  }
};

FittingLineEdit::FittingLineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
  static const bool accessible_fields = [] {
    QAccessible::installFactory(&Accessible::of);
    return true;
  }();
  Q_UNUSED(accessible_fields);
  connect(this, &QLineEdit::textChanged, this, &FittingLineEdit::refit);
  connect(this, &QLineEdit::textEdited, this, &FittingLineEdit::user_text_changed);
}

void FittingLineEdit::_edit_as_user(int start, int end, const QString& text) {
  // Keys change nothing in a read-only field, and an edit that changes
  // nothing is none.
  const QString before = this->text();
  if (isReadOnly() || QStringView(before).sliced(start, end - start) == text) return;
  const int caret = cursorPosition();
  const int selected_from = selectionStart();
  const int selected = selectionLength();

  // As a paste (Ctrl+V) or Delete edits: the part selected (or the caret put
  // where the text goes in) gives way to the text, which the validator
  // checks, the Undo records and textEdited tells. The edit is a step of the
  // Undo of its own, as a paste is: it does not join the step being typed
  // (moving the caret or replacing a selection ends that step; text put in
  // where the caret already stands ends it here), and text put in ends its
  // step, so that what is typed next is a step of its own. A deletion ends
  // as Delete on a selection does: typing right after it joins it.
  if (start == end) {
    if (start == caret) _end_undo_step();
    setCursorPosition(start);
  } else {
    setSelection(start, end - start);
  }
  if (text.isEmpty())
    del();
  else
    insert(text);

  const QString now = this->text();
  if (now != before) {
    if (!text.isEmpty()) _end_undo_step();
    emit text_set_through_accessibility(now);
    return;
  }
  // Refused: the caret and the selection go back where they were.
  if (selected == 0)
    setCursorPosition(caret);
  else if (caret == selected_from)
    setSelection(selected_from + selected, -selected);
  else
    setSelection(selected_from, selected);
}

void FittingLineEdit::_end_undo_step() {
  // A line edit ends the step when its caret moves, and when it is cleared:
  // the caret goes to its neighbour and back, and an empty field, where it
  // has nowhere to go, is cleared (which changes nothing and tells nothing).
  if (text().isEmpty()) {
    clear();
    return;
  }
  const int caret = cursorPosition();
  setCursorPosition(caret > 0 ? caret - 1 : caret + 1);
  setCursorPosition(caret);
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
