/*
 * Works out where title, grid and list go on a page, without drawing. Each function adds heights
 * and gaps to a y position that starts at the top margin, while an anchor offset moves its own
 * element only. The sums are the same as those in page_painters.cpp, so a change on one side needs
 * the same change on the other, or plan and drawing drift apart.
 */
#include "export/page_plan.h"

#include <QTextDocument>

PagePlan plan_puzzle_page(const ExportSource& source, const ExportOptions& options, const PageGeometry& page) {
  const double margin_h = page.margins.h;
  const double margin_v = page.margins.v;
  const double content_w = page.content_w;
  const double grid_w = page.grid_w;
  const double grid_h = page.grid_h;
  const double title_h = page.title_h;
  const double title_gap = page.title_gap;
  PagePlan plan;
  double current_y = margin_v;
  if (source.has_title()) {
    plan.title = QRectF(margin_h, current_y + options.anchor_title, content_w, title_h);
    current_y += title_h + title_gap;
  }
  // With margin_h 50, content_w 1000 and grid_w 600 the grid's left edge is at 50 + 200 = 250.
  plan.grid = QRectF(margin_h + (content_w - grid_w) / 2, current_y + options.anchor_grid, grid_w, grid_h);
  current_y += grid_h;
  plan.list = QPointF(margin_h, current_y + margin_v + options.anchor_clues);
  return plan;
}

// Only the margins and content_h are taken from the page; its title and grid sizes belong to the
// portrait layout and are ignored.
PagePlan plan_puzzle_page_landscape(const ExportSource& source, const ExportOptions& options, const PageGeometry& page,
                                    const LandscapeLayout& ls) {
  const double margin_h = page.margins.h;
  const double margin_v = page.margins.v;
  const double content_h = page.content_h;
  PagePlan plan;
  double current_y = margin_v;
  if (source.has_title() && ls.ls_title_h > 0 && ls.ls_title_doc) {
    plan.title = QRectF(margin_h, current_y + options.anchor_title, ls.clue_col_w, ls.ls_title_h);
    current_y += ls.ls_title_h + ls.ls_title_gap;
  }
  // The start of the first list only. Where the Down list begins depends on the height of the
  // Across list and is not part of the plan.
  plan.list = QPointF(margin_h, current_y + options.anchor_clues);
  const double right_col_x = margin_h + ls.clue_col_w + ls.col_gap;
  plan.grid = QRectF(right_col_x + (ls.grid_col_w - ls.ls_grid_w) / 2,
                     margin_v + (content_h - ls.ls_grid_h) / 2 + options.anchor_grid, ls.ls_grid_w, ls.ls_grid_h);
  return plan;
}

PagePlan plan_answer_page(const ExportOptions& options, const PageGeometry& page, const LandscapeLayout* ls) {
  const double margin_h = page.margins.h;
  const double margin_v = page.margins.v;
  const double content_w = page.content_w;
  const double content_h = page.content_h;
  const double grid_w = page.grid_w;
  const double grid_h = page.grid_h;
  // Here the page's document pointer decides about the title, as there is no source to ask.
  const bool with_title = page.title_doc != nullptr;
  const double title_h = page.title_h;
  const double title_gap = page.title_gap;
  PagePlan plan;
  if (ls) {
    plan.list = QPointF(margin_h, margin_v + options.anchor_answers);
    const double right_col_x = margin_h + ls->clue_col_w + ls->col_gap;
    plan.grid = QRectF(right_col_x + (ls->grid_col_w - ls->ls_grid_w) / 2,
                       margin_v + (content_h - ls->ls_grid_h) / 2 + options.anchor_grid, ls->ls_grid_w, ls->ls_grid_h);
    // The title stays unset on this path.
    return plan;
  }
  double current_y = margin_v;
  if (with_title && title_h > 0) {
    plan.title = QRectF(margin_h, current_y + options.anchor_title, content_w, title_h);
    current_y += title_h + title_gap;
  }
  plan.grid = QRectF(margin_h + (content_w - grid_w) / 2, current_y + options.anchor_grid, grid_w, grid_h);
  plan.list = QPointF(margin_h, margin_v + content_h * ANSWER_TOP_FRAC + options.anchor_answers);
  return plan;
}
