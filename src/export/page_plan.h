#pragma once
// Where the elements of an export page go, in page pixels: the title, the
// grid and the top-left corner of the clue or answer list, from the page's
// geometry (worked out by the page geometry, render_state.h). The page
// painters draw at these places, the page geometry continues the lists from
// them, and the export dialog names what they put beyond the page's edge.

#include "export/export_options.h"
#include "export/export_source.h"
#include "export/export_text.h"

#include <QPointF>
#include <QRectF>

#include <optional>

// The portrait answer page: the upper share holds title and grid, the rest the answers.
inline constexpr double ANSWER_TOP_FRAC = 0.5;

struct PageMargins {
  int h = 0;  // left and right
  int v = 0;  // top and bottom
};

// One page's geometry as the page painters and the page plans take it: its
// margins and content area, the grid's drawn size and the part of the scene
// it shows, and the title above the grid (the portrait pages': the
// landscape puzzle page takes its title from its clue column, and the
// landscape answer page has none).
struct PageGeometry {
  PageMargins margins;
  double content_w = 0;
  double content_h = 0;
  double grid_w = 0;
  double grid_h = 0;
  QRectF grid_source;
  const QTextDocument* title_doc = nullptr;  // none: the page shows no title
  double title_h = 0;
  double title_gap = 0;
};

// The landscape pages: a clue column on the left, the grid column on the right.
struct LandscapeLayout {
  double clue_col_w = 0;
  double grid_col_w = 0;
  double col_gap = 0;
  double ls_grid_w = 0;
  double ls_grid_h = 0;
  DocPtr ls_title_doc;
  double ls_title_h = 0;
  double ls_title_gap = 0;
  DocPtr across_doc;
  DocPtr down_doc;
  DocPtr ls_answer_doc;
};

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
