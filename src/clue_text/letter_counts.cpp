#include "clue_text/letter_counts.h"

#include "clue_text/face_names.h"
#include "common/text.h"
#include "widgets/keycaps.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QGlyphRun>
#include <QObject>
#include <QPainter>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QTextTable>

#include <algorithm>
#include <vector>

namespace letter_counts {

namespace {

// `text` in `font` on `device`, on one line as wide as it needs.
class OneLine {
 public:
  OneLine(const QString& text, const QFont& font, const QPaintDevice* device) : _layout(text, font, device) {
    _layout.beginLayout();
    _line = _layout.createLine();
    _layout.endLayout();
  }
  OneLine(const OneLine&) = delete;
  OneLine& operator=(const OneLine&) = delete;

  QTextLayout& layout() { return _layout; }
  const QTextLine& line() const { return _line; }

 private:
  QTextLayout _layout;
  QTextLine _line;
};

// The count of an object's format, laid out in its font as the document
// lays its text out (on the document's layout device).
class CountLine : public OneLine {
 public:
  CountLine(const QTextDocument* document, const QTextFormat& format)
      : OneLine(format.stringProperty(TEXT_PROPERTY), format.toCharFormat().font(),
                document != nullptr ? document->documentLayout()->paintDevice() : nullptr) {}
};

// Whether the count of `format` makes a line of its own (see CountObject).
bool on_own_line(const QTextFormat& format) {
  return format.toCharFormat().verticalAlignment() == QTextCharFormat::AlignBottom;
}

// Draws the counts of a document. Qt sets an inline object above the
// baseline, with no descent. A count after text stands on the baseline with
// the count's advance and its font's ascent, and the line's depth stays the
// text's. A count that wraps onto a line of its own would leave that line
// without a descent: it is set at the bottom of its line instead (Qt then
// makes the line as tall as the object, no taller), as tall as its font's
// ascent and descent, its baseline its ascent below the top, as a line of
// the count's text would be.
class CountObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  using QObject::QObject;

  QSizeF intrinsicSize(QTextDocument* document, int /*position*/, const QTextFormat& format) override {
    const CountLine count(document, format);
    const QTextLine& line = count.line();
    return {line.horizontalAdvance(), on_own_line(format) ? line.ascent() + line.descent() : line.ascent()};
  }

  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int /*position*/,
                  const QTextFormat& format) override {
    CountLine count(document, format);
    painter->save();
    const QBrush colour = format.foreground();
    if (colour.style() != Qt::NoBrush) painter->setPen(QPen(colour, 0));
    // The rectangle's top is the top of the count's ascent.
    const double top = on_own_line(format) ? rect.top() : rect.bottom() - count.line().ascent();
    count.layout().draw(painter, QPointF(rect.left(), top));
    painter->restore();
  }
};

// Whether the letter count that starts at `count_from` in `text` is set in
// a script other than Latin. Qt gives blanks, digits, punctuation, emoji and
// marks the script of the letter before them, so the count takes the script
// of the last letter before it: after a Latin letter, or with no letter
// before it, it stays in the typeface; after a letter of another script it
// may not.
bool count_in_other_script(const QString& text, qsizetype count_from) {
  const std::u32string before = text::to_u32(text.first(count_from));
  for (auto c = before.crbegin(); c != before.crend(); ++c) {
    switch (QChar::script(*c)) {
      case QChar::Script_Common:
      case QChar::Script_Inherited:
        continue;
      case QChar::Script_Latin:
        return false;
      default:
        return true;
    }
  }
  return false;
}

// Whether `block` is a clue's: in the second column of a two-column table.
bool in_clue_cell(const QTextBlock& block) {
  const QTextCursor cursor(block);
  const QTextTable* table = cursor.currentTable();
  return table != nullptr && table->columns() == 2 && table->cellAt(cursor).column() == 1;
}

// Sets the counts of `document` that the layout wraps onto a line of their
// own on a line of their own (see CountObject). The line breaks stay where
// they are: the counts keep their widths.
void set_counts_on_own_lines(QTextDocument& document) {
  // Lays the document out (with its layout turned on, where it was off).
  document.setLayoutEnabled(true);
  document.documentLayout()->documentSize();
  std::vector<int> alone;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.charFormat().objectType() != OBJECT_TYPE) continue;
      const int at = fragment.position() - block.position();
      const QTextLine line = block.layout()->lineForTextPosition(at);
      if (line.isValid() && line.textStart() == at) alone.push_back(fragment.position());
    }
  }
  if (alone.empty()) return;
  QTextCursor edit(&document);
  edit.beginEditBlock();
  for (const int position : alone) {
    edit.setPosition(position);
    edit.setPosition(position + 1, QTextCursor::KeepAnchor);
    QTextCharFormat format = edit.charFormat();
    format.setVerticalAlignment(QTextCharFormat::AlignBottom);
    edit.setCharFormat(format);
  }
  edit.endEditBlock();
}

}  // namespace

qsizetype count_start(const QString& text) {
  if (!text.endsWith(u')')) return -1;
  const qsizetype open = text.lastIndexOf(u'(');
  if (open < 0 || (open > 0 && text[open - 1] != u' ')) return -1;
  // Digits, groups of them parted by commas.
  bool after_digit = false;
  for (qsizetype i = open + 1; i + 1 < text.size(); ++i) {
    if (text[i] >= u'0' && text[i] <= u'9')
      after_digit = true;
    else if (text[i] == u',' && after_digit)
      after_digit = false;
    else
      return -1;
  }
  return after_digit ? open : -1;
}

bool count_in_another_face(const QString& text, qsizetype count_from, const QFont& font, const QPaintDevice* device) {
  const QString count = text.mid(count_from);
  OneLine alone(count, font, device);
  OneLine in_text(text, font, device);
  const QList<QGlyphRun> own = alone.layout().glyphRuns();
  const QList<QGlyphRun> drawn =
      in_text.layout().glyphRuns(static_cast<int>(count_from), static_cast<int>(count.size()));
  if (own.isEmpty() || drawn.isEmpty()) return false;
  const QRawFont face = own.front().rawFont();
  return std::any_of(drawn.begin(), drawn.end(),
                     [&](const QGlyphRun& run) { return !face_names::same_face(run.rawFont(), face); });
}

void set_counts_in_typeface(QTextDocument& document) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  QTextCursor edit(&document);
  bool editing = false;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    const qsizetype from = count_start(text);
    // Most clues are passed over here, without a layout of their own.
    if (from <= 0 || !count_in_other_script(text, from) || !in_clue_cell(block)) continue;
    QTextCursor at(block);
    at.setPosition(block.position() + static_cast<int>(from) + 1);
    QTextCharFormat format = at.charFormat();
    const QFont font = format.font().resolve(document.defaultFont());
    if (!count_in_another_face(text, from, font, layout->paintDevice())) continue;
    if (!editing) {
      // One edit, so that the document is laid out again once.
      edit.beginEditBlock();
      editing = true;
      if (layout->handlerForObject(OBJECT_TYPE) == nullptr)
        layout->registerHandler(OBJECT_TYPE, new CountObject(&document));
    }
    // The text of a cell set at its top carries the cell's alignment, which
    // would take the object off the baseline (and out of the line's height).
    format.setVerticalAlignment(QTextCharFormat::AlignNormal);
    format.setObjectType(OBJECT_TYPE);
    format.setProperty(TEXT_PROPERTY, text.mid(from));
    format.setFont(font);
    edit.setPosition(block.position() + static_cast<int>(from));
    edit.setPosition(block.position() + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
    edit.insertText(QString(QChar::ObjectReplacementCharacter), format);
  }
  if (!editing) return;
  edit.endEditBlock();
  set_counts_on_own_lines(document);
}

QString block_text(const QTextBlock& block) {
  QString text;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    const QTextCharFormat format = fragment.charFormat();
    if (format.objectType() == OBJECT_TYPE)
      text += QString(fragment.text()).replace(QChar::ObjectReplacementCharacter, format.stringProperty(TEXT_PROPERTY));
    else
      text += keycaps::typed_text(fragment);
  }
  return text;
}

}  // namespace letter_counts

#include "letter_counts.moc"
