#include "export/render_state.h"

#include "export/export_documents.h"
#include "export/export_error.h"
#include "export/export_fit.h"
#include "export/height_floor.h"

#include <algorithm>
#include <tuple>
#include <utility>

int page_width(Orientation orientation) { return orientation == Orientation::PORTRAIT ? A4_SHORT_PX : A4_LONG_PX; }
int page_height(Orientation orientation) { return orientation == Orientation::PORTRAIT ? A4_LONG_PX : A4_SHORT_PX; }

QRectF grid_source_rect(const ExportSource& source) {
  const QRectF cells = source.scene ? source.scene->letter_cells_rect() : QRectF();
  return cells.adjusted(-GRID_PAD, -GRID_PAD, GRID_PAD, GRID_PAD);
}

namespace {

PageGeometry page_geometry(const RenderState& state, double grid_w, double grid_h) {
  return {state.margins,
          static_cast<double>(state.content_w),
          static_cast<double>(state.content_h),
          grid_w,
          grid_h,
          state.grid_source_rect,
          state.title_doc.get(),
          state.title_h,
          state.title_gap};
}

}  // namespace

PageGeometry RenderState::puzzle_geometry() const { return page_geometry(*this, p1_grid_w, p1_grid_h); }
PageGeometry RenderState::answer_geometry() const { return page_geometry(*this, p2_grid_w, p2_grid_h); }

namespace {

// The landscape page's clue column, beside the grid's column and the gap
// between them, and the gap between its Across and Down lists.
double landscape_clue_col_w(const ExportOptions& options) {
  const double content_w = page_width(Orientation::LANDSCAPE) - options.margin_h * 2;
  return content_w - content_w * GRID_COL_FRAC - options.margin_v;
}

int landscape_list_gap(const ExportOptions& options) {
  return static_cast<int>(options.margin_v * LANDSCAPE_CLUE_GAP_FRAC);
}

// A lower bound on the Across list, the gap and the Down list at `pt`.
double lists_floor(const ExportSource& source, const ExportOptions& options, double width, int gap, int pt) {
  return height_floor::single_direction(source, options, width, pt, Direction::ACROSS) + gap +
         height_floor::single_direction(source, options, width, pt, Direction::DOWN);
}

}  // namespace

namespace {

// The portrait pages: title and grid above the clues on the puzzle page; on
// the answer page title and grid in the upper share, the answers below.
void lay_out_portrait(const ExportSource& source, const ExportOptions& options, RenderState& state,
                      const std::stop_token& stop) {
  const double w = state.grid_source_rect.width();
  const double h = state.grid_source_rect.height();
  const double content_w = state.content_w;
  const double content_h = state.content_h;
  const double bottom = state.margins.v + content_h;  // the bottom margin's edge

  const double max_grid_h = content_h * options.grid_pct;
  const double p1_scale = std::min({content_w / w, max_grid_h / h, PORTRAIT_MAX_SCALE});
  state.p1_grid_w = w * p1_scale;
  state.p1_grid_h = h * p1_scale;
  stop_if_asked(stop);
  state.clues_doc = build_clues_document(source, options, content_w, options.clue_font_pt);
  stop_if_asked(stop);

  const double answer_top_h = content_h * ANSWER_TOP_FRAC;
  const double answer_bot_h = content_h * (1.0 - ANSWER_TOP_FRAC);
  const double available_grid_h_p2 = answer_top_h - state.title_h - state.title_gap;
  const double p2_scale =
      std::min({content_w / w, available_grid_h_p2 > 0 ? available_grid_h_p2 / h : 0.01, p1_scale, ANSWER_MAX_SCALE});
  state.p2_grid_w = w * p2_scale;
  state.p2_grid_h = h * p2_scale;
  // Made smaller to fit its half of the page, but not below the smallest
  // readable size (nor below the user's size when that is smaller).
  state.answer_doc = build_answer_list_document_at_pt(source, options, content_w, answer_bot_h, options.answer_font_pt,
                                                      std::min(options.answer_font_pt, export_fit::MIN_FONT_PT), stop);
  stop_if_asked(stop);

  // What runs past the bottom margin goes on in the same columns on further pages.
  const PagePlan puzzle = plan_puzzle_page(source, options, state);
  state.continued_clues = paginate_columns(*state.clues_doc, bottom - puzzle.list.y(), content_h);
  stop_if_asked(stop);
  const PagePlan answers = plan_answer_page(options, state);
  state.continued_answers = paginate_columns(*state.answer_doc, bottom - answers.list.y(), content_h);
}

// The landscape clue column's Across and Down lists at one size: the user's,
// made smaller while the Across list, the gap and the Down list together are
// taller than `room`, but not below the smallest readable size (nor below
// the user's size when that is smaller). Once `stop` is asked for, the next
// list throws ExportStopped.
std::pair<DocPtr, DocPtr> fit_landscape_lists(const ExportSource& source, const ExportOptions& options, double col_w,
                                              int list_gap, double room, const std::stop_token& stop) {
  auto lists_at = [&](int pt) {
    stop_if_asked(stop);
    DocPtr across = build_single_direction_document(source, options, col_w, pt, Direction::ACROSS);
    stop_if_asked(stop);
    return std::pair(std::move(across), build_single_direction_document(source, options, col_w, pt, Direction::DOWN));
  };
  // The lists of the largest size found to fit so far, kept so that the
  // size chosen is not laid out twice.
  std::pair<DocPtr, DocPtr> best;
  int best_pt = 0;
  // A size whose lists' floors are already too tall is not laid out.
  const export_fit::HeightAt height_at = [&](int pt, int /*spacing_x100*/) {
    const double floor = lists_floor(source, options, col_w, list_gap, pt);
    if (floor > room) return floor;
    std::pair<DocPtr, DocPtr> probe = lists_at(pt);
    const double height = probe.first->size().height() + list_gap + probe.second->size().height();
    if (height <= room && (!best.first || pt > best_pt)) {
      best = std::move(probe);
      best_pt = pt;
    }
    return height;
  };
  const int user_pt = options.clue_font_pt;
  if (height_at(user_pt, 0) <= room) return best;
  // One line spacing: the user's stays as it is.
  const int pt =
      export_fit::search_size(height_at, room, std::min(user_pt, export_fit::MIN_FONT_PT), user_pt - 1, {0}, {}, stop)
          .pt;
  if (best.first && best_pt == pt) return best;
  return lists_at(pt);
}

// The landscape pages: title and lists in the clue column on the left, the
// grid centred in its column on the right.
void lay_out_landscape(const ExportSource& source, const ExportOptions& options, RenderPurpose purpose,
                       RenderState& state, const std::stop_token& stop) {
  const double w = state.grid_source_rect.width();
  const double h = state.grid_source_rect.height();
  const double content_w = state.content_w;
  const double content_h = state.content_h;
  const int margin_v = state.margins.v;
  const bool titled = source.has_title();
  const double bottom = margin_v + content_h;  // the bottom margin's edge

  LandscapeLayout ls;
  ls.col_gap = margin_v;
  ls.grid_col_w = content_w * GRID_COL_FRAC;
  ls.clue_col_w = content_w - ls.grid_col_w - ls.col_gap;
  const double ls_scale = std::min({ls.grid_col_w / w, content_h / h, LANDSCAPE_MAX_SCALE});
  ls.ls_grid_w = w * ls_scale;
  ls.ls_grid_h = h * ls_scale;
  ls.ls_title_doc = build_title_document(source, options, ls.clue_col_w);
  ls.ls_title_h = titled ? ls.ls_title_doc->size().height() : 0.0;
  ls.ls_title_gap = titled ? static_cast<int>(margin_v * LANDSCAPE_TITLE_GAP_FRAC) : 0;
  const double avail_h = content_h - ls.ls_title_h - ls.ls_title_gap;
  const int list_gap = static_cast<int>(margin_v * LANDSCAPE_CLUE_GAP_FRAC);
  std::tie(ls.across_doc, ls.down_doc) = fit_landscape_lists(source, options, ls.clue_col_w, list_gap, avail_h, stop);
  stop_if_asked(stop);
  ls.ls_answer_doc =
      build_answer_list_stacked_document(source, options, ls.clue_col_w, content_h, export_fit::MIN_FONT_PT, stop);
  stop_if_asked(stop);

  state.p1_grid_w = ls.ls_grid_w;
  state.p1_grid_h = ls.ls_grid_h;
  // The landscape answer page draws the landscape grid and the stacked list;
  // these fields hold the same grid and the two-column list for other readers.
  state.p2_grid_w = ls.ls_grid_w;
  state.p2_grid_h = ls.ls_grid_h;
  // Each of these lays its list out several times over: built only when
  // the export writes the images that show them.
  if (purpose == RenderPurpose::EXPORT) {
    state.answer_doc = build_answer_list_document(source, options, content_w, content_h * 0.5, stop);
    state.clues_doc =
        build_dynamic_clues_document(source, options, content_w, content_h * LANDSCAPE_CLUE_STRIP_FRAC, stop).first;
    stop_if_asked(stop);
  }
  state.ls_data = std::move(ls);

  // What runs past the bottom margin fills columns as wide as the clue column.
  const LandscapeLayout& layout = *state.ls_data;
  const double column_step = layout.clue_col_w + layout.col_gap;
  const double across_h = layout.across_doc->size().height();
  const PagePlan puzzle = plan_puzzle_page(source, options, state);
  state.continued_clues = paginate_flow({{layout.across_doc.get(), 0}, {layout.down_doc.get(), across_h + list_gap}},
                                        bottom - puzzle.list.y(), content_h, column_step, LANDSCAPE_COLUMNS_PER_PAGE);
  stop_if_asked(stop);
  const PagePlan answers = plan_answer_page(options, state);
  state.continued_answers = paginate_flow({{layout.ls_answer_doc.get(), 0}}, bottom - answers.list.y(), content_h,
                                          column_step, LANDSCAPE_COLUMNS_PER_PAGE);
}

}  // namespace

namespace {

RenderState lay_out_state(const ExportSource& source, const ExportOptions& options, Orientation orientation,
                          RenderPurpose purpose, const QRectF& grid_rect, const std::stop_token& stop) {
  const int page_w = page_width(orientation);
  const int page_h = page_height(orientation);
  RenderState state;
  state.options = options;
  state.orientation = orientation;
  state.purpose = purpose;
  const int margin_h = options.margin_h;
  const int margin_v = options.margin_v;
  state.margins = PageMargins{margin_h, margin_v};
  state.content_w = page_w - margin_h * 2;
  state.content_h = page_h - margin_v * 2;
  state.grid_source_rect = grid_rect;
  const bool titled = source.has_title();

  // The title at the content width serves the portrait pages and the PNG clue strip.
  stop_if_asked(stop);
  state.title_doc = build_title_document(source, options, state.content_w);
  state.title_h = titled ? state.title_doc->size().height() : 0.0;
  state.title_gap = titled ? static_cast<int>(margin_v * TITLE_GAP_FRAC) : 0;

  if (orientation == Orientation::PORTRAIT)
    lay_out_portrait(source, options, state, stop);
  else
    lay_out_landscape(source, options, purpose, state, stop);
  return state;
}

}  // namespace

RenderState build_render_state(const ExportSource& source, const ExportOptions& options, Orientation orientation,
                               RenderPurpose purpose, const std::stop_token& stop) {
  return lay_out_state(source, options, orientation, purpose, grid_source_rect(source), stop);
}

double landscape_clue_lists_height(const ExportSource& source, const ExportOptions& options, int pt,
                                   const std::stop_token& stop) {
  const double clue_col_w = landscape_clue_col_w(options);
  const double across_h =
      build_single_direction_document(source, options, clue_col_w, pt, Direction::ACROSS)->size().height();
  stop_if_asked(stop);
  return across_h + landscape_list_gap(options) +
         build_single_direction_document(source, options, clue_col_w, pt, Direction::DOWN)->size().height();
}

double landscape_clue_lists_floor(const ExportSource& source, const ExportOptions& options, int pt) {
  return lists_floor(source, options, landscape_clue_col_w(options), landscape_list_gap(options), pt);
}

double landscape_clue_room(const ExportSource& source, const ExportOptions& options) {
  const double content_h = page_height(Orientation::LANDSCAPE) - options.margin_v * 2;
  if (!source.has_title()) return content_h;
  return content_h - build_title_document(source, options, landscape_clue_col_w(options))->size().height() -
         static_cast<int>(options.margin_v * LANDSCAPE_TITLE_GAP_FRAC);
}

export_fit::TextFit fit_portrait_pages(const ExportSource& source, const ExportOptions& base,
                                       const std::stop_token& stop, const export_fit::Progress& progress) {
  stop_if_asked(stop);
  const int content_w = A4_SHORT_PX - 2 * base.margin_h;
  const int content_h = A4_LONG_PX - 2 * base.margin_v;
  const bool has_title = source.has_title();
  const double title_h = has_title ? build_title_document(source, base, content_w)->size().height() : 0.0;
  const export_fit::PortraitLists lists = export_fit::portrait_lists(source, base, content_w);
  return export_fit::fit_text_sizes(content_h, base.margin_v, has_title, title_h, lists.clue_height,
                                    lists.answer_height, lists.clue_floor, lists.answer_floor, stop, progress);
}

int fit_landscape_clues(const ExportSource& source, const ExportOptions& base, const std::stop_token& stop,
                        const export_fit::Progress& progress) {
  stop_if_asked(stop);
  return export_fit::fit_landscape_clue_pt(
      [&](int trial_pt) { return landscape_clue_lists_height(source, base, trial_pt, stop); },
      landscape_clue_room(source, base),
      [&](int trial_pt) { return landscape_clue_lists_floor(source, base, trial_pt); }, stop, progress);
}

// --- Page plans and off-page notes ---------------------------------------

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
