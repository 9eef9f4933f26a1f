#include "clue_text/number_baselines.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <vector>

// The resolution Qt's text layout takes lengths in pixels to be given at.
// NOLINTNEXTLINE(readability-identifier-naming): Qt's own name
Q_GUI_EXPORT int qt_defaultDpiY();

namespace {

// A shift below a hundredth of a pixel is rounding, not a misplaced number.
constexpr qreal MIN_SHIFT = 0.01;

// "12." and nothing else.
bool is_entry_number(const QString& text) {
  if (text.size() < 2 || !text.endsWith(u'.')) return false;
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
  }
  return true;
}

// The baseline of the first line of the cell's first block, in document
// coordinates; false when the block has no laid-out line.
bool first_baseline(const QAbstractTextDocumentLayout& layout, const QTextTableCell& cell, qreal& baseline) {
  const QTextBlock block = cell.firstCursorPosition().block();
  const QTextLayout* text = block.layout();
  if (!block.isValid() || text == nullptr || text->lineCount() == 0) return false;
  const QTextLine line = text->lineAt(0);
  baseline = layout.blockBoundingRect(block).top() + line.y() + line.ascent();
  return true;
}

// Whether `line` of `block` holds an inline object.
bool holds_object(const QTextBlock& block, const QTextLine& line) {
  const int from = block.position() + line.textStart();
  const int to = from + line.textLength();
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (fragment.position() < to && fragment.position() + fragment.length() > from &&
        fragment.charFormat().objectType() != QTextFormat::NoObject)
      return true;
  }
  return false;
}

// Whether the first line of the cell's text is as tall above its baseline as
// its own typeface makes it; not when a fallback face for another script
// sets the line. Rows in the typeface's own script keep their places, even
// where its bold numbers stand a little lower than its regular text. A line
// holding an inline object is not the typeface's own: the export sets the
// letter count after a clue in another script as one, in the typeface,
// which makes the line as tall as the typeface whatever its letters.
bool set_by_own_typeface(const QTextDocument& document, const QTextTableCell& cell) {
  const QTextBlock block = cell.firstCursorPosition().block();
  const QTextLine line = block.layout()->lineAt(0);
  if (holds_object(block, line)) return false;
  const QTextFragment first = block.begin().fragment();
  const QFont font =
      (first.isValid() ? first.charFormat().font() : block.charFormat().font()).resolve(document.defaultFont());
  const QPaintDevice* device = document.documentLayout()->paintDevice();
  const qreal ascent = device != nullptr ? QFontMetricsF(font, device).ascent() : QFontMetricsF(font).ascent();
  return qAbs(line.ascent() - ascent) <= MIN_SHIFT;
}

// The cell's format with each padding as the layout applies it (the cell's
// own, or else the table's) set on the cell itself.
QTextTableCellFormat with_own_paddings(const QTextTable& table, const QTextTableCell& cell) {
  QTextTableCellFormat format = cell.format().toTableCellFormat();
  const qreal padding = table.format().cellPadding();
  for (const auto side : {QTextFormat::TableCellTopPadding, QTextFormat::TableCellBottomPadding,
                          QTextFormat::TableCellLeftPadding, QTextFormat::TableCellRightPadding}) {
    if (!format.hasProperty(side)) format.setProperty(side, padding);
  }
  return format;
}

// A cell to move down: the number (column 0) or the row's text (1).
struct Shift {
  QTextTable* table;
  int row;
  int column;
  qreal by;
};

void collect(const QTextDocument& document, QTextFrame* frame, std::vector<Shift>& shifts) {
  const QAbstractTextDocumentLayout& layout = *document.documentLayout();
  for (QTextFrame* child : frame->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(child);
    if (table != nullptr && table->columns() == 2) {
      for (int row = 0; row < table->rows(); ++row) {
        const QTextTableCell number = table->cellAt(row, 0);
        const QTextTableCell text = table->cellAt(row, 1);
        if (number.rowSpan() != 1 || text.rowSpan() != 1) continue;
        if (!is_entry_number(number.firstCursorPosition().block().text())) continue;
        qreal number_baseline = 0;
        qreal text_baseline = 0;
        if (!first_baseline(layout, number, number_baseline) || !first_baseline(layout, text, text_baseline)) continue;
        const qreal by = text_baseline - number_baseline;
        if (qAbs(by) <= MIN_SHIFT || set_by_own_typeface(document, text)) continue;
        if (by > MIN_SHIFT) shifts.push_back({table, row, 0, by});
        if (by < -MIN_SHIFT) shifts.push_back({table, row, 1, -by});
      }
    }
    collect(document, child, shifts);
  }
}

}  // namespace

void set_numbers_on_baselines(QTextDocument& document) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  // Lays the whole document out (Qt lays it out lazily), so that every line
  // is in place.
  (void)layout->documentSize();
  std::vector<Shift> shifts;
  collect(document, document.rootFrame(), shifts);
  if (shifts.empty()) return;
  // One edit, so that the document is laid out again once, not per row.
  // A padding is given in pixels of the default resolution and laid out in
  // those of the layout's device (72 dpi on the pages).
  const QPaintDevice* device = layout->paintDevice();
  const qreal scale = device != nullptr ? device->logicalDpiY() / static_cast<qreal>(qt_defaultDpiY()) : 1.0;
  QTextCursor edit(&document);
  edit.beginEditBlock();
  for (const Shift& shift : shifts) {
    QTextTableCell cell = shift.table->cellAt(shift.row, shift.column);
    QTextTableCellFormat format = with_own_paddings(*shift.table, cell);
    format.setTopPadding(format.topPadding() + shift.by / scale);
    cell.setFormat(format);
  }
  edit.endEditBlock();
}
