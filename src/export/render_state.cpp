#include "export/render_state.h"

#include "export/export_documents.h"
#include "ui/grid_view.h"

#include <algorithm>

int page_width(bool is_portrait) { return is_portrait ? A4_SHORT_PX : A4_LONG_PX; }
int page_height(bool is_portrait) { return is_portrait ? A4_LONG_PX : A4_SHORT_PX; }

QRectF grid_source_rect(const ExportSource& source) {
  const QRectF cells = source.view ? source.view->letter_cells_bounding_rect() : QRectF();
  return cells.adjusted(-GRID_PAD, -GRID_PAD, GRID_PAD, GRID_PAD);
}

RenderState build_render_state(const ExportSource& source, const ExportOptions& options, int page_w, int page_h,
                               bool is_portrait) {
  RenderState state;
  const int margin_h = options.margin_h;
  const int margin_v = options.margin_v;
  state.margins = PageMargins{margin_h, margin_v};
  state.content_w = page_w - margin_h * 2;
  state.content_h = page_h - margin_v * 2;
  state.grid_source_rect = grid_source_rect(source);
  const double w = state.grid_source_rect.width();
  const double h = state.grid_source_rect.height();
  const double content_w = state.content_w;
  const double content_h = state.content_h;
  const bool titled = source.has_title();

  // The title at the content width serves the portrait pages and the PNG clue strip.
  state.title_doc = build_title_document(source, options, content_w);
  state.title_h = titled ? state.title_doc->size().height() : 0.0;
  state.title_gap = titled ? static_cast<int>(margin_v * TITLE_GAP_FRAC) : 0;

  if (is_portrait) {
    const double max_grid_h = content_h * options.grid_pct;
    const double p1_scale = std::min({content_w / w, max_grid_h / h, PORTRAIT_MAX_SCALE});
    state.p1_grid_w = w * p1_scale;
    state.p1_grid_h = h * p1_scale;
    state.clues_doc = build_clues_document(source, options, content_w, options.clue_font_pt);

    const double answer_top_h = content_h * ANSWER_TOP_FRAC;
    const double answer_bot_h = content_h * (1.0 - ANSWER_TOP_FRAC);
    const double available_grid_h_p2 = answer_top_h - state.title_h - state.title_gap;
    const double p2_scale =
        std::min({content_w / w, available_grid_h_p2 > 0 ? available_grid_h_p2 / h : 0.01, p1_scale, ANSWER_MAX_SCALE});
    state.p2_grid_w = w * p2_scale;
    state.p2_grid_h = h * p2_scale;
    state.answer_doc =
        build_answer_list_document_at_pt(source, options, content_w, answer_bot_h, options.answer_font_pt);
    return state;
  }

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
  const int across_max =
      build_dynamic_single_direction_document(source, options, ls.clue_col_w, avail_h * 0.5, Direction::ACROSS).second;
  const int down_max =
      build_dynamic_single_direction_document(source, options, ls.clue_col_w, avail_h * 0.5, Direction::DOWN).second;
  const int uniform_pt = std::min({across_max, down_max, options.clue_font_pt});
  ls.across_doc = build_single_direction_document(source, options, ls.clue_col_w, uniform_pt, Direction::ACROSS);
  ls.down_doc = build_single_direction_document(source, options, ls.clue_col_w, uniform_pt, Direction::DOWN);
  ls.ls_answer_doc = build_answer_list_stacked_document(source, options, ls.clue_col_w, content_h);

  state.p1_grid_w = ls.ls_grid_w;
  state.p1_grid_h = ls.ls_grid_h;
  // The landscape answer page draws the landscape grid and the stacked list;
  // these fields hold the same grid and the two-column list for other readers.
  state.p2_grid_w = ls.ls_grid_w;
  state.p2_grid_h = ls.ls_grid_h;
  state.answer_doc = build_answer_list_document(source, options, content_w, content_h * 0.5);
  state.clues_doc =
      build_dynamic_clues_document(source, options, content_w, content_h * LANDSCAPE_CLUE_STRIP_FRAC).first;
  state.ls_data = std::move(ls);
  return state;
}
