#include "clue_text/number_baselines.h"

#include "common/text.h"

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

#include <algorithm>
#include <map>
#include <optional>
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

// The cell's first block. (A cursor at the cell's start would find its
// place on the laid-out line as well, at some cost.)
QTextBlock first_block(const QTextTableCell& cell) { return cell.begin().currentBlock(); }

// The baseline of the first line of the cell's first block, in document
// coordinates; false when the block has no laid-out line.
bool first_baseline(const QAbstractTextDocumentLayout& layout, const QTextTableCell& cell, qreal& baseline) {
  const QTextBlock block = first_block(cell);
  const QTextLayout* text = block.layout();
  if (!block.isValid() || text == nullptr || text->lineCount() == 0) return false;
  const QTextLine line = text->lineAt(0);
  baseline = layout.blockBoundingRect(block).top() + line.y() + line.ascent();
  return true;
}

// Whether the text of `block` from `from` to `to` (document positions)
// holds an inline object.
bool holds_object(const QTextBlock& block, int from, int to) {
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (fragment.position() < to && fragment.position() + fragment.length() > from &&
        fragment.charFormat().objectType() != QTextFormat::NoObject)
      return true;
  }
  return false;
}

// Whether `line` of `block` holds an inline object.
bool holds_object(const QTextBlock& block, const QTextLine& line) {
  const int from = block.position() + line.textStart();
  return holds_object(block, from, from + line.textLength());
}

// The metrics of the font that `block` starts in, on the document's layout
// device.
QFontMetricsF first_font_metrics(const QTextDocument& document, const QTextBlock& block) {
  const QTextFragment first = block.begin().fragment();
  const QFont font =
      (first.isValid() ? first.charFormat().font() : block.charFormat().font()).resolve(document.defaultFont());
  const QPaintDevice* device = document.documentLayout()->paintDevice();
  return device != nullptr ? QFontMetricsF(font, device) : QFontMetricsF(font);
}

// Whether `line`, the first line of a row's text `block`, is as tall above
// its baseline as its own typeface makes it; not when a fallback face for
// another script sets the line. Rows in the typeface's own script keep
// their places, even where its bold numbers stand a little lower than its
// regular text. A line holding an inline object is not the typeface's own:
// the export sets the letter count after a clue in another script as one,
// in the typeface, which makes the line as tall as the typeface whatever
// its letters.
bool set_by_own_typeface(const QTextDocument& document, const QTextBlock& block, const QTextLine& line) {
  if (holds_object(block, line)) return false;
  return qAbs(line.ascent() - first_font_metrics(document, block).ascent()) <= MIN_SHIFT;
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

// A row of a clue or answer list: its number in column 0, its text in 1.
struct Row {
  QTextTable* table;
  int row;

  QTextTableCell number() const { return table->cellAt(row, 0); }
  QTextTableCell text() const { return table->cellAt(row, 1); }
};

void collect_rows(QTextFrame* frame, std::vector<Row>& rows) {
  for (QTextFrame* child : frame->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(child);
    if (table != nullptr && table->columns() == 2) {
      for (int row = 0; row < table->rows(); ++row) {
        const Row entry{table, row};
        if (entry.number().rowSpan() != 1 || entry.text().rowSpan() != 1) continue;
        if (is_entry_number(first_block(entry.number()).text())) rows.push_back(entry);
      }
    }
    collect_rows(child, rows);
  }
}

// The rows of the lists of `document`, in order.
std::vector<Row> entry_rows(const QTextDocument& document) {
  std::vector<Row> rows;
  collect_rows(document.rootFrame(), rows);
  return rows;
}

// A cell to move down: the number (column 0) or the row's text (1), with
// the format it had before.
struct Shift {
  Row row;
  int column;
  qreal by;
  QTextTableCellFormat before;
};

// The shift that puts the number of `row` on the baseline of its text,
// from the two baselines and the text's first line; none where they meet,
// or where the line is in the typeface's own letters.
std::optional<Shift> shift_between(const QTextDocument& document, const Row& row, qreal number_baseline,
                                   qreal text_baseline, const QTextLine& text_line) {
  const qreal by = text_baseline - number_baseline;
  const QTextBlock text = first_block(row.text());
  if (qAbs(by) <= MIN_SHIFT || set_by_own_typeface(document, text, text_line)) return std::nullopt;
  const int column = by > 0 ? 0 : 1;
  return Shift{row, column, qAbs(by), row.table->cellAt(row.row, column).format().toTableCellFormat()};
}

// The shifts the rows of the laid-out `document` need.
std::vector<Shift> measured_shifts(const QTextDocument& document, const std::vector<Row>& rows) {
  const QAbstractTextDocumentLayout& layout = *document.documentLayout();
  std::vector<Shift> shifts;
  for (const Row& row : rows) {
    qreal number_baseline = 0;
    qreal text_baseline = 0;
    if (!first_baseline(layout, row.number(), number_baseline) || !first_baseline(layout, row.text(), text_baseline))
      continue;
    const QTextBlock text = first_block(row.text());
    const auto shift = shift_between(document, row, number_baseline, text_baseline, text.layout()->lineAt(0));
    if (shift) shifts.push_back(*shift);
  }
  return shifts;
}

// Moves each cell of `shifts` down by its shift, in one edit, so that the
// document is laid out again once, not per row. A padding is given in
// pixels of the default resolution and laid out in those of the layout's
// device (72 dpi on the pages).
void move_cells(QTextDocument& document, const std::vector<Shift>& shifts) {
  if (shifts.empty()) return;
  const QPaintDevice* device = document.documentLayout()->paintDevice();
  const qreal scale = device != nullptr ? device->logicalDpiY() / static_cast<qreal>(qt_defaultDpiY()) : 1.0;
  QTextCursor edit(&document);
  edit.beginEditBlock();
  for (const Shift& shift : shifts) {
    QTextTableCell cell = shift.row.table->cellAt(shift.row.row, shift.column);
    QTextTableCellFormat format = with_own_paddings(*shift.row.table, cell);
    format.setTopPadding(format.topPadding() + shift.by / scale);
    cell.setFormat(format);
  }
  edit.endEditBlock();
}

// Whether the text of `block` may be set in a fallback face: whether it
// holds anything but Latin letters, ASCII, marks and general punctuation
// (the isolates of a right-to-left clue among them). Only a guess, that
// spares the rows in the typeface's own letters any work beforehand: the
// laid-out rows are measured all the same.
bool may_fall_back(const QTextBlock& block) {
  return std::ranges::any_of(text::to_u32(block.text()), [](char32_t c) {
    if (c < 0x80 || (c >= 0x2000 && c < 0x2070)) return false;
    const QChar::Script script = QChar::script(c);
    return script != QChar::Script_Latin && script != QChar::Script_Inherited;
  });
}

// Where a row's text begins and how wide its first line is, and where its
// number's baseline lies, as the document lays them out: alike in every row
// of a table.
struct Place {
  qreal number_baseline = 0;
  qreal text_top = 0;
  qreal width = -1;  // below 0: not known
};

// The width of the number of `row` as its block's first font sets it.
qreal number_width(const QTextDocument& document, const Row& row) {
  const QTextBlock block = first_block(row.number());
  return first_font_metrics(document, block).horizontalAdvance(block.text());
}

// The rows of each table among `rows`, the one with the widest number first.
std::map<QTextTable*, std::vector<int>> rows_by_table(const QTextDocument& document, const std::vector<Row>& rows) {
  std::map<QTextTable*, std::vector<int>> tables;
  std::map<QTextTable*, qreal> widest;
  for (const Row& row : rows) {
    std::vector<int>& in_table = tables[row.table];
    const qreal width = number_width(document, row);
    in_table.push_back(row.row);
    const auto [at, first] = widest.try_emplace(row.table, width);
    if (first || width > at->second) {
      at->second = width;
      std::swap(in_table.front(), in_table.back());
    }
  }
  return tables;
}

// The places of the rows of the tables that hold `rows` in `document`
// (laid out nowhere yet), from a layout of the document with each such
// table cut down for a moment to the row of its widest number, without its
// text: the columns, paddings and numbers are the same without the others
// and without text (the text column takes what the numbers leave), and
// such a layout costs little. The undo puts every row back as it was (its
// blocks keeping their glyphs or not, as before), and the document's layout
// is off again.
std::map<QTextTable*, Place> places_of_tables(QTextDocument& document, const std::vector<Row>& rows) {
  const std::map<QTextTable*, std::vector<int>> tables = rows_by_table(document, rows);
  // Whether each block keeps the glyphs its layout shapes: the blocks the
  // undo makes anew are told again.
  std::vector<bool> keeps_glyphs;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    keeps_glyphs.push_back(block.layout()->cacheEnabled());
  const bool undo_was_enabled = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(true);
  QTextCursor edit(&document);
  edit.beginEditBlock();
  for (const auto& [table, in_table] : tables) {
    const int kept = in_table.front();
    table->removeRows(kept + 1, table->rows() - kept - 1);
    table->removeRows(0, kept);
    const QTextTableCell text = table->cellAt(0, 1);
    edit.setPosition(text.firstPosition());
    edit.setPosition(text.lastPosition(), QTextCursor::KeepAnchor);
    edit.removeSelectedText();
  }
  edit.endEditBlock();
  document.setLayoutEnabled(true);
  const QAbstractTextDocumentLayout& layout = *document.documentLayout();
  (void)layout.documentSize();
  std::map<QTextTable*, Place> places;
  for (const auto& [table, in_table] : tables) {
    const Row row{table, 0};
    const QTextBlock text = first_block(row.text());
    const QTextLayout* lines = text.layout();
    Place place;
    if (lines == nullptr || lines->lineCount() == 0 || !first_baseline(layout, row.number(), place.number_baseline))
      continue;
    const QTextLine line = lines->lineAt(0);
    place.text_top = layout.blockBoundingRect(text).top() + line.y();
    place.width = line.width();
    places.emplace(table, place);
  }
  document.setLayoutEnabled(false);
  document.undo();
  auto keeps = keeps_glyphs.cbegin();
  for (QTextBlock block = document.begin(); block.isValid() && keeps != keeps_glyphs.cend(); block = block.next())
    block.layout()->setCacheEnabled(*keeps++);
  document.setUndoRedoEnabled(undo_was_enabled);
  if (undo_was_enabled) document.clearUndoRedoStacks(QTextDocument::RedoStack);
  return places;
}

// The first line of `block` at `width`, laid out by the block's own layout
// as the document lays it out (the document lays it out afresh later).
QTextLine first_line(const QTextDocument& document, const QTextBlock& block, qreal width) {
  QTextLayout* layout = block.layout();
  QTextOption option = document.defaultTextOption();
  option.setTextDirection(block.textDirection());
  option.setTabs(block.blockFormat().tabPositions());
  if (block.blockFormat().nonBreakableLines()) option.setWrapMode(QTextOption::ManualWrap);
  layout->setTextOption(option);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (line.isValid()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(width);
  }
  layout->endLayout();
  return line;
}

// The shifts the rows of `document`, not laid out yet, will need: each
// row's first line of text laid out alone at its width. Only rows of tables
// whose width is set: a table as wide as its text would be laid out
// narrower without it. Rows whose text is in the typeface's own letters,
// holds an object or overflows its line are left to be measured once laid
// out.
std::vector<Shift> foreseen_shifts(QTextDocument& document, const std::vector<Row>& rows) {
  std::vector<Row> in_set_widths;
  for (const Row& row : rows) {
    if (row.table->format().width().type() != QTextLength::VariableLength) in_set_widths.push_back(row);
  }
  std::vector<Row> chosen;
  for (const Row& row : in_set_widths) {
    const QTextBlock text = first_block(row.text());
    if (may_fall_back(text) && !holds_object(text, text.position(), text.position() + text.length()))
      chosen.push_back(row);
  }
  if (chosen.empty()) return {};
  const std::map<QTextTable*, Place> places = places_of_tables(document, in_set_widths);
  std::vector<Shift> shifts;
  for (const Row& row : chosen) {
    const auto place = places.find(row.table);
    if (place == places.end() || place->second.width < 0) continue;
    const QTextLine line = first_line(document, first_block(row.text()), place->second.width);
    if (!line.isValid() || line.naturalTextWidth() > place->second.width) continue;
    const auto shift =
        shift_between(document, row, place->second.number_baseline, place->second.text_top + line.ascent(), line);
    if (shift) shifts.push_back(*shift);
  }
  return shifts;
}

// Puts back the cells of `foreseen` whose rows `measured` still finds off
// their baselines; false when there are none.
bool undo_misforeseen(QTextDocument& document, const std::vector<Shift>& foreseen, const std::vector<Shift>& measured) {
  const auto same_row = [](const Row& a, const Row& b) { return a.table == b.table && a.row == b.row; };
  QTextCursor edit(&document);
  bool editing = false;
  for (const Shift& shift : foreseen) {
    if (std::none_of(measured.begin(), measured.end(), [&](const Shift& m) { return same_row(m.row, shift.row); }))
      continue;
    if (!editing) {
      edit.beginEditBlock();
      editing = true;
    }
    shift.row.table->cellAt(shift.row.row, shift.column).setFormat(shift.before);
  }
  if (!editing) return false;
  edit.endEditBlock();
  return true;
}

}  // namespace

void set_numbers_on_baselines(QTextDocument& document) {
  const std::vector<Row> rows = entry_rows(document);
  // A document not laid out yet is given the shifts its rows will need
  // before its one layout; the layout then finds its numbers in place.
  std::vector<Shift> foreseen;
  if (!document.isLayoutEnabled()) {
    foreseen = foreseen_shifts(document, rows);
    move_cells(document, foreseen);
    document.setLayoutEnabled(true);
  }
  // Lays the whole document out (Qt lays it out lazily), so that every line
  // is in place.
  (void)document.documentLayout()->documentSize();
  std::vector<Shift> shifts = measured_shifts(document, rows);
  // A row foreseen wrongly is measured again from its own paddings.
  if (undo_misforeseen(document, foreseen, shifts)) {
    (void)document.documentLayout()->documentSize();
    shifts = measured_shifts(document, rows);
  }
  move_cells(document, shifts);
}
