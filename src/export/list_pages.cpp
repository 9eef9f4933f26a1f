#include "export/list_pages.h"

#include "export/doc_blocks.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

// One direction's rows as laid out in a document: the table of numbered
// entries (two cells a row) and the heading paragraph just above it. A row
// too tall for a page counts as the pieces it is cut into between its lines.
struct RowTable {
  QRectF heading;            // null when the table has no heading
  std::vector<double> cuts;  // cuts[r]: the line between row r - 1 (or the heading) and row r; cuts[rows]: below
  double left = 0;
  double right = 0;

  int rows() const { return static_cast<int>(cuts.size()) - 1; }
  double heading_top() const { return heading.isNull() ? cuts[0] : heading.top(); }
  // From the heading's top to the first row: what a continued column repeats.
  double heading_height() const { return cuts[0] - heading_top(); }
};

// The blocks of row `r` of `table`.
std::vector<QTextBlock> row_blocks(const QTextDocument& doc, const QTextTable& table, int r) {
  std::vector<QTextBlock> blocks;
  for (int c = 0; c < table.columns(); ++c) {
    const QTextTableCell cell = table.cellAt(r, c);
    for (QTextBlock b = doc.findBlock(cell.firstPosition()); b.isValid() && b.position() <= cell.lastPosition();
         b = b.next())
      blocks.push_back(b);
  }
  return blocks;
}

// Where a row can be cut between two of its lines, strictly between `top`
// and `bottom`, in order: half way between neighbouring lines of one block
// (each line's middle on its own side), where no line of the row's other
// blocks is cut. A clue too long for a page goes on at these places.
std::vector<double> line_cuts(const QTextDocument& doc, const std::vector<QTextBlock>& blocks, double top,
                              double bottom) {
  const QAbstractTextDocumentLayout* layout = doc.documentLayout();
  std::vector<std::vector<QRectF>> lines;  // each block's lines, in document coordinates
  lines.reserve(blocks.size());
  for (const QTextBlock& b : blocks) {
    const QTextLayout* text = b.layout();
    const QPointF origin = layout->blockBoundingRect(b).topLeft();
    std::vector<QRectF>& own = lines.emplace_back();
    for (int i = 0; i < text->lineCount(); ++i) own.push_back(text->lineAt(i).rect().translated(origin));
  }
  std::vector<double> cuts;
  for (size_t k = 0; k < lines.size(); ++k) {
    for (size_t i = 1; i < lines[k].size(); ++i) {
      const QRectF& above = lines[k][i - 1];
      const QRectF& below = lines[k][i];
      const double cut = (above.bottom() + below.top()) / 2;
      if (cut <= above.center().y() || cut >= below.center().y() || cut <= top || cut >= bottom) continue;
      bool clear = true;
      for (size_t other = 0; other < lines.size() && clear; ++other) {
        if (other == k) continue;
        for (const QRectF& line : lines[other]) {
          if (line.top() < cut && line.bottom() > cut) {
            clear = false;
            break;
          }
        }
      }
      if (clear) cuts.push_back(cut);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

// A row too tall for `piece_room` (the height of a continuation page or
// column) is made of pieces cut between its lines, which the pages treat
// as rows of their own.
RowTable measure_table(const QTextDocument& doc, const QTextTable& table, const QRectF& heading, double piece_room) {
  const QAbstractTextDocumentLayout* layout = doc.documentLayout();
  const int rows = table.rows();
  constexpr double INF = std::numeric_limits<double>::infinity();
  std::vector<double> top(static_cast<size_t>(rows), INF);
  std::vector<double> bottom(static_cast<size_t>(rows), -INF);
  double left = heading.isNull() ? INF : heading.left();
  double right = heading.isNull() ? -INF : heading.right();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < table.columns(); ++c) {
      const QTextTableCell cell = table.cellAt(r, c);
      for (QTextBlock b = doc.findBlock(cell.firstPosition()); b.isValid() && b.position() <= cell.lastPosition();
           b = b.next()) {
        const QRectF rect = layout->blockBoundingRect(b);
        top[static_cast<size_t>(r)] = std::min(top[static_cast<size_t>(r)], rect.top());
        bottom[static_cast<size_t>(r)] = std::max(bottom[static_cast<size_t>(r)], rect.bottom());
        left = std::min(left, rect.left());
        right = std::max(right, rect.right());
      }
    }
  }
  // Cuts lie half way between the text of neighbouring rows, in the cells'
  // padding, where nothing is drawn.
  const double pad = table.format().cellPadding();
  RowTable t;
  t.heading = heading;
  t.left = left - pad;
  t.right = right + pad;
  t.cuts.resize(static_cast<size_t>(rows) + 1);
  t.cuts[0] = heading.isNull() ? top[0] - pad : (heading.bottom() + top[0]) / 2;
  for (size_t r = 1; r < static_cast<size_t>(rows); ++r) t.cuts[r] = (bottom[r - 1] + top[r]) / 2;
  // A line spacing below 1 lets the text's own box reach past its cell; the
  // list never counts as taller than its document.
  t.cuts[static_cast<size_t>(rows)] = std::min(bottom[static_cast<size_t>(rows) - 1] + pad, doc.size().height());

  // A fresh page holds a row under all that the document has above its
  // first row (the heading, and on the list's first page what is above it).
  const double room = piece_room - t.cuts[0];
  std::vector<double> pieces;  // the cuts with those inside tall rows, once there is one
  for (int r = 0; r < rows; ++r) {
    const double from = t.cuts[static_cast<size_t>(r)];
    const double to = t.cuts[static_cast<size_t>(r) + 1];
    if (to - from > room) {
      if (pieces.empty()) pieces.assign(t.cuts.begin(), t.cuts.begin() + r + 1);
      const std::vector<double> inside = line_cuts(doc, row_blocks(doc, table, r), from, to);
      pieces.insert(pieces.end(), inside.begin(), inside.end());
    }
    if (!pieces.empty()) pieces.push_back(to);
  }
  if (!pieces.empty()) t.cuts = std::move(pieces);
  return t;
}

// The row tables of a document in reading order: tables of two columns
// without tables inside them. Tables that hold other tables only place
// those side by side and are looked into. Rows taller than `piece_room`
// come in pieces (measure_table).
std::vector<RowTable> row_tables(const QTextDocument& doc, double piece_room) {
  const QAbstractTextDocumentLayout* layout = doc.documentLayout();
  std::vector<RowTable> tables;
  std::function<void(QTextFrame::iterator)> walk = [&](QTextFrame::iterator it) {
    QRectF last_text;  // the last paragraph with text before a table, in the same frame or cell
    for (; !it.atEnd(); ++it) {
      QTextFrame* frame = it.currentFrame();
      if (!frame) {
        const QTextBlock block = it.currentBlock();
        if (!block.text().trimmed().isEmpty()) last_text = layout->blockBoundingRect(block);
        continue;
      }
      auto* table = qobject_cast<QTextTable*>(frame);
      if (!table) {
        walk(frame->begin());
      } else if (!table->childFrames().isEmpty()) {
        for (int r = 0; r < table->rows(); ++r)
          for (int c = 0; c < table->columns(); ++c) walk(table->cellAt(r, c).begin());
      } else if (table->columns() == 2 && table->rows() > 0) {
        tables.push_back(measure_table(doc, *table, last_text, piece_room));
      }
      last_text = QRectF();
    }
  };
  walk(doc.rootFrame()->begin());
  return tables;
}

// The largest row end `end` >= `from` with cuts[end] - cuts[from] within `room`.
int rows_within(const RowTable& t, int from, double room) {
  int end = from;
  while (end < t.rows() && t.cuts[static_cast<size_t>(end) + 1] - t.cuts[static_cast<size_t>(from)] <= room) ++end;
  return end;
}

DocSlice slice(const QTextDocument& doc, double left, double right, double top, double bottom, double x, double y,
               const std::shared_ptr<const DocBlocks>& blocks) {
  return DocSlice{&doc, QRectF(left, top, right - left, bottom - top), QPointF(x, y), blocks};
}

}  // namespace

std::optional<ListPages> paginate_columns(const QTextDocument& doc, double first_room, double page_room) {
  std::vector<RowTable> cols = row_tables(doc, page_room);
  if (cols.empty()) return std::nullopt;
  if (std::all_of(cols.begin(), cols.end(), [&](const RowTable& t) { return t.cuts.back() <= first_room; }))
    return std::nullopt;
  const auto blocks = std::make_shared<const DocBlocks>(doc);
  std::sort(cols.begin(), cols.end(), [](const RowTable& a, const RowTable& b) { return a.left < b.left; });
  const size_t n = cols.size();
  const double doc_w = doc.size().width();
  // Each column reaches half way to its neighbours.
  std::vector<std::pair<double, double>> span(n);
  for (size_t c = 0; c < n; ++c) {
    span[c].first = c == 0 ? 0.0 : (cols[c - 1].right + cols[c].left) / 2;
    span[c].second = c + 1 == n ? doc_w : (cols[c].right + cols[c + 1].left) / 2;
  }
  double band = std::numeric_limits<double>::infinity();    // above every first row: headings and all above
  double header = std::numeric_limits<double>::infinity();  // above every heading
  for (const RowTable& t : cols) {
    band = std::min(band, t.cuts[0]);
    header = std::min(header, t.heading_top());
  }

  std::vector<int> next(n, 0);
  bool started = false;
  // One page with `room` below its top; on a fresh page at least one row goes on.
  auto fill_page = [&](double room, bool fresh) {
    PageSlices page;
    if (!started) {
      // The list's first page shows the document from its top.
      std::vector<int> end(n);
      for (size_t c = 0; c < n; ++c) end[c] = rows_within(cols[c], 0, room - cols[c].cuts[0]);
      const auto placed = [](int e) { return e > 0; };
      if (fresh && std::none_of(end.begin(), end.end(), placed)) std::fill(end.begin(), end.end(), 1);
      if (std::none_of(end.begin(), end.end(), placed)) return page;
      started = true;
      // With a first row in every column the headings go whole; otherwise a
      // column without rows here shows its heading where its rows begin.
      const bool all = std::all_of(end.begin(), end.end(), placed);
      const double top = all ? band : header;
      page.push_back(slice(doc, 0, doc_w, 0, top, 0, 0, blocks));
      for (size_t c = 0; c < n; ++c) {
        if (end[c] == 0) continue;
        const RowTable& t = cols[c];
        page.push_back(slice(doc, span[c].first, span[c].second, top, t.cuts[static_cast<size_t>(end[c])],
                             span[c].first, top, blocks));
        next[c] = end[c];
      }
      return page;
    }
    for (size_t c = 0; c < n; ++c) {
      const RowTable& t = cols[c];
      const int from = next[c];
      if (from >= t.rows()) continue;
      const int end = std::max(from + 1, rows_within(t, from, room - t.heading_height()));
      page.push_back(slice(doc, span[c].first, span[c].second, t.heading_top(), t.cuts[0], span[c].first, 0, blocks));
      page.push_back(slice(doc, span[c].first, span[c].second, t.cuts[static_cast<size_t>(from)],
                           t.cuts[static_cast<size_t>(end)], span[c].first, t.heading_height(), blocks));
      next[c] = end;
    }
    return page;
  };
  const auto rows_left = [&] {
    for (size_t c = 0; c < n; ++c)
      if (next[c] < cols[c].rows()) return true;
    return false;
  };

  ListPages pages;
  pages.first = fill_page(first_room, false);
  while (!started || rows_left()) pages.more.push_back(fill_page(page_room, true));
  return pages;
}

std::optional<ListPages> paginate_flow(const std::vector<FlowDoc>& docs, double first_room, double column_room,
                                       double column_step, int columns_per_page) {
  // Every row is a unit; the first row of a table carries its heading (and,
  // for a document's first table, all the document holds above it).
  struct Unit {
    const FlowDoc* doc;
    std::shared_ptr<const DocBlocks> blocks;
    const RowTable* table;
    int row;
    double top;     // in the document
    double bottom;  // in the document
    double flow_top() const { return doc->offset + top; }
    double flow_bottom() const { return doc->offset + bottom; }
  };
  std::vector<std::vector<RowTable>> tables;
  tables.reserve(docs.size());
  std::vector<Unit> units;
  for (const FlowDoc& d : docs) {
    tables.push_back(row_tables(*d.doc, column_room));
    const std::vector<RowTable>& in_doc = tables.back();
    const auto blocks = in_doc.empty() ? nullptr : std::make_shared<const DocBlocks>(*d.doc);
    for (size_t ti = 0; ti < in_doc.size(); ++ti) {
      const RowTable& t = in_doc[ti];
      for (int r = 0; r < t.rows(); ++r) {
        const double top = r > 0 ? t.cuts[static_cast<size_t>(r)] : (ti == 0 ? 0.0 : t.heading_top());
        units.push_back(Unit{&d, blocks, &t, r, top, t.cuts[static_cast<size_t>(r) + 1]});
      }
    }
  }
  if (units.empty() || units.back().flow_bottom() <= first_room) return std::nullopt;

  std::vector<PageSlices> columns;
  size_t k = 0;
  while (k < units.size()) {
    const bool first = columns.empty();
    const double room = first ? first_room : column_room;
    PageSlices column;
    // `shift` takes a unit's place in the flow to its place in the column.
    double shift = 0;
    const Unit& lead = units[k];
    if (!first) {
      if (lead.row > 0) {
        const RowTable& t = *lead.table;
        const double w = lead.doc->doc->size().width();
        column.push_back(slice(*lead.doc->doc, 0, w, t.heading_top(), t.cuts[0], 0, 0, lead.blocks));
        shift = t.heading_height() - lead.flow_top();
      } else {
        shift = -lead.flow_top();
      }
    }
    size_t end = k;
    while (end < units.size() && units[end].flow_bottom() + shift <= room) ++end;
    if (end == k && !first) ++end;  // a row taller than a column still goes on a page of its own
    // Runs of units that follow each other in one document go as one region.
    for (size_t a = k; a < end;) {
      size_t b = a + 1;
      while (b < end && units[b].doc == units[a].doc && units[b].top == units[b - 1].bottom) ++b;
      const QTextDocument& doc = *units[a].doc->doc;
      column.push_back(slice(doc, 0, doc.size().width(), units[a].top, units[b - 1].bottom, 0,
                             units[a].flow_top() + shift, units[a].blocks));
      a = b;
    }
    columns.push_back(std::move(column));
    k = end;
  }

  ListPages pages;
  pages.first = std::move(columns.front());
  for (size_t i = 1; i < columns.size(); i += static_cast<size_t>(columns_per_page)) {
    PageSlices page;
    for (size_t j = 0; j < static_cast<size_t>(columns_per_page) && i + j < columns.size(); ++j) {
      for (DocSlice s : columns[i + j]) {
        s.at.rx() += static_cast<double>(j) * column_step;
        page.push_back(s);
      }
    }
    pages.more.push_back(std::move(page));
  }
  return pages;
}

std::pair<double, double> slices_extent(const PageSlices& slices) {
  if (slices.empty()) return {0.0, 0.0};
  double top = std::numeric_limits<double>::infinity();
  double bottom = -std::numeric_limits<double>::infinity();
  for (const DocSlice& s : slices) {
    top = std::min(top, s.at.y());
    bottom = std::max(bottom, s.at.y() + s.source.height());
  }
  return {top, bottom};
}
