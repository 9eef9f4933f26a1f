#pragma once
// Lists that run past the bottom margin of their page continue on further
// pages. A list's documents are laid out once; each page shows regions of
// them cut only between rows, so no row is split and every row keeps the
// size, wrapping and colours it has on the first page. A row too tall for
// any page (a clue of many thousand characters) is cut between its lines
// instead and goes on over as many pages as it needs, each line whole on
// one page. On a continuation page a list that resumes part way through a
// direction shows that direction's heading again above its rows.

#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DocBlocks;
class QTextDocument;

// A region of a document and where it goes: `at` is the place of the
// region's top-left corner relative to the list's origin on the page.
// `blocks`, when given, are the document's blocks by where they lie, shared
// by every region of the document.
struct DocSlice {
  const QTextDocument* doc = nullptr;
  QRectF source;
  QPointF at;
  std::shared_ptr<const DocBlocks> blocks = nullptr;
};
using PageSlices = std::vector<DocSlice>;

// A list spread over pages. The regions of `first` are placed relative to
// where the list's documents are drawn on their own page; those of each
// continuation page relative to the top-left corner of its content area.
// The documents are borrowed: they belong to whoever holds the list.
struct ListPages {
  PageSlices first;
  std::vector<PageSlices> more;
};

// One document of a list that flows down columns, and where it starts in the
// column: a document follows the one before it at that distance.
struct FlowDoc {
  const QTextDocument* doc = nullptr;
  double offset = 0;
};

// A document whose directions stand side by side (ACROSS left, DOWN right):
// the portrait clue list and the portrait answer key. `first_room` is the
// height from the document's origin down to the bottom margin of its page,
// `page_room` the content height of a continuation page; each direction
// continues in its own column. None when every row fits `first_room`.
std::optional<ListPages> paginate_columns(const QTextDocument& doc, double first_room, double page_room);

// Documents read one after the other down a column (the landscape clue
// column, the stacked answer key): what does not fit `first_room` fills
// columns of `column_room`, `columns_per_page` side by side `column_step`
// apart on each continuation page. None when every row fits `first_room`.
std::optional<ListPages> paginate_flow(const std::vector<FlowDoc>& docs, double first_room, double column_room,
                                       double column_step, int columns_per_page);

// The vertical extent, relative to the list's origin, of what the slices cover.
std::pair<double, double> slices_extent(const PageSlices& slices);
