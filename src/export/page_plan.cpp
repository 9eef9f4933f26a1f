#include "export/page_plan.h"

#include "export/list_pages.h"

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
  plan.grid = QRectF(margin_h + (content_w - grid_w) / 2, current_y + options.anchor_grid, grid_w, grid_h);
  current_y += grid_h;
  plan.list = QPointF(margin_h, current_y + margin_v + options.anchor_clues);
  return plan;
}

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
  const bool with_title = page.title_doc != nullptr;
  const double title_h = page.title_h;
  const double title_gap = page.title_gap;
  PagePlan plan;
  if (ls) {
    plan.list = QPointF(margin_h, margin_v + options.anchor_answers);
    const double right_col_x = margin_h + ls->clue_col_w + ls->col_gap;
    plan.grid = QRectF(right_col_x + (ls->grid_col_w - ls->ls_grid_w) / 2,
                       margin_v + (content_h - ls->ls_grid_h) / 2 + options.anchor_grid, ls->ls_grid_w, ls->ls_grid_h);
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

PagePlan plan_puzzle_page(const ExportSource& source, const ExportOptions& options, const RenderState& state) {
  if (state.ls_data) return plan_puzzle_page_landscape(source, options, state.puzzle_geometry(), *state.ls_data);
  return plan_puzzle_page(source, options, state.puzzle_geometry());
}

PagePlan plan_answer_page(const ExportOptions& options, const RenderState& state) {
  return plan_answer_page(options, state.answer_geometry(), state.ls_data ? &*state.ls_data : nullptr);
}

namespace {

double height_of(const DocPtr& doc) { return doc ? doc->size().height() : 0.0; }

// The vertical extents on their pages of a list drawn from `origin`: `whole`
// high when it fits its page, else the regions of every page.
std::vector<std::pair<double, double>> list_extents(const std::optional<ListPages>& pages, const QPointF& origin,
                                                    double whole, double margin_v) {
  if (!pages) return {{origin.y(), origin.y() + whole}};
  std::vector<std::pair<double, double>> extents;
  if (!pages->first.empty()) {
    const auto [top, bottom] = slices_extent(pages->first);
    extents.emplace_back(origin.y() + top, origin.y() + bottom);
  }
  for (const PageSlices& page : pages->more) {
    const auto [top, bottom] = slices_extent(page);
    extents.emplace_back(margin_v + top, margin_v + bottom);
  }
  return extents;
}

// What the notes name, in their order, and what they say.
enum OffPage { TITLE, GRID, CLUES, ANSWERS, ELEMENTS };
const char* const ABOVE_TOP[ELEMENTS] = {
    "The title is above the top edge of the page", "The crossword is above the top edge of the page",
    "The clues are above the top edge of the page", "The answers are above the top edge of the page"};
const char* const PAST_BOTTOM[ELEMENTS] = {
    "The title runs past the bottom edge of the page", "The crossword runs past the bottom edge of the page",
    "The clues run past the bottom edge of the page", "The answers run past the bottom edge of the page"};

}  // namespace

QStringList off_page_notes(const ExportSource& source, const ExportOptions& options, const RenderState& state) {
  const double page_h = state.content_h + 2.0 * state.margins.v;
  bool above[ELEMENTS] = {};
  bool below[ELEMENTS] = {};
  auto check = [&](int what, double top, double bottom) {
    above[what] = above[what] || top < 0;
    below[what] = below[what] || bottom > page_h;
  };

  const PagePlan puzzle = plan_puzzle_page(source, options, state);
  const PagePlan answers = plan_answer_page(options, state);
  for (const PagePlan* plan : {&puzzle, &answers}) {
    if (plan->title) check(TITLE, plan->title->top(), plan->title->bottom());
    check(GRID, plan->grid.top(), plan->grid.bottom());
  }
  double clues_h = height_of(state.clues_doc);
  double answers_h = height_of(state.answer_doc);
  if (state.ls_data) {
    const LandscapeLayout& ls = *state.ls_data;
    clues_h =
        height_of(ls.across_doc) + static_cast<int>(state.margins.v * LANDSCAPE_CLUE_GAP_FRAC) + height_of(ls.down_doc);
    answers_h = height_of(ls.ls_answer_doc);
  }
  for (const auto& [top, bottom] : list_extents(state.continued_clues, puzzle.list, clues_h, state.margins.v))
    check(CLUES, top, bottom);
  for (const auto& [top, bottom] : list_extents(state.continued_answers, answers.list, answers_h, state.margins.v))
    check(ANSWERS, top, bottom);

  QStringList notes;
  for (int what : {TITLE, GRID, CLUES, ANSWERS}) {
    if (above[what]) notes << QString::fromLatin1(ABOVE_TOP[what]);
    if (below[what]) notes << QString::fromLatin1(PAST_BOTTOM[what]);
  }
  return notes;
}
