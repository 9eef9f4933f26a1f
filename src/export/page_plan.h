#pragma once
// Where the elements of an export page go, in page pixels: the title, the
// grid and the top-left corner of the clue or answer list. The page painters
// draw at these places, the page geometry continues the lists from them, and
// the export dialog names what they put beyond the page's edge.

#include "export/export_options.h"
#include "export/export_source.h"
#include "export/render_state.h"

#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <optional>

struct PagePlan {
  std::optional<QRectF> title;  // the title document's box; none when the page shows no title
  QRectF grid;
  QPointF list;  // where the clue or answer documents start
};

// The portrait puzzle page: title, grid centred in the content width, clues
// a top margin below the grid.
PagePlan plan_puzzle_page(const ExportSource& source, const ExportOptions& options, const PageGeometry& page);
// The landscape puzzle page: title and clues in the left column, the grid
// centred in the right column.
PagePlan plan_puzzle_page_landscape(const ExportSource& source, const ExportOptions& options, const PageGeometry& page,
                                    const LandscapeLayout& ls_data);
// The answer page: landscape when `ls_data` is given (no title), portrait
// otherwise (title, when the page has one, and grid above, the answers from
// half way down).
PagePlan plan_answer_page(const ExportOptions& options, const PageGeometry& page, const LandscapeLayout* ls_data);

// The same from a render state, in its orientation.
PagePlan plan_puzzle_page(const ExportSource& source, const ExportOptions& options, const RenderState& state);
PagePlan plan_answer_page(const ExportOptions& options, const RenderState& state);

// One line for each element that the pages put above the top edge or past
// the bottom edge of the page, such as "The title is above the top edge of
// the page"; empty when everything is on the page.
QStringList off_page_notes(const ExportSource& source, const ExportOptions& options, const RenderState& state);
