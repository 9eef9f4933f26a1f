/*
 * Draws the puzzle page and the answer page of an export from measurements the caller has already
 * taken. The two paint functions unpack a RenderState and choose the orientation by whether it
 * carries ls_data; the render functions then walk a y position down from the top margin and place
 * title, lists and grid. Text goes through draw_document_at and the grid through draw_grid, each
 * under a scope guard, so painter and view are put back before the next element. The anchor
 * offsets shift one element and never enter the running y.
 */
#include "export/page_painters.h"

#include "ui/grid_view.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QTextDocument>

// The view's earlier settings are not remembered: the destructor sets fixed defaults. Two guards
// on one view must therefore not overlap, or the inner one would end the outer one's settings
// early. With a null view both ends do nothing.
GridViewRenderGuard::GridViewRenderGuard(CrosswordView* view, bool hide_letters, std::optional<int> num_font_pt)
    : _view(view) {
  if (!_view) return;
  _view->set_hide_letters(hide_letters);
  _view->set_number_font_pt(num_font_pt);
}

GridViewRenderGuard::~GridViewRenderGuard() {
  if (!_view) return;
  _view->set_hide_letters(false);
  _view->set_number_font_pt(std::nullopt);
}

namespace {

// Saves the painter's state and restores it on the way out, also when
// drawing fails part way.
class PainterStateGuard {
 public:
  explicit PainterStateGuard(QPainter& painter) : _painter(painter) { _painter.save(); }
  ~PainterStateGuard() { _painter.restore(); }
  PainterStateGuard(const PainterStateGuard&) = delete;
  PainterStateGuard& operator=(const PainterStateGuard&) = delete;

 private:
  QPainter& _painter;
};

}  // namespace

// The translation adds to the transform the painter already carries, so x and y are in the
// caller's units. Without the guard it would also shift whatever is drawn next.
void draw_document_at(QPainter& painter, const QTextDocument& doc, double x, double y) {
  const PainterStateGuard state(painter);
  painter.translate(x, y);
  // Drawing lays the document out if needed but leaves its content alone.
  const_cast<QTextDocument&>(doc).drawContents(&painter);
}

namespace {

// The view's scene cropped to `source_rect`, drawn into (x, y, w, h); the
// letters hidden on a puzzle page, the numbers at the options' size.
void draw_grid(QPainter& painter, const ExportSource& source, const ExportOptions& options, bool hide_letters, double x,
               double y, double w, double h, const QRectF& source_rect) {
  if (!source.view) return;
  // Has to stay alive across render(), because the scene paints its cells as they are set at that
  // moment.
  const GridViewRenderGuard guard(source.view, hide_letters, options.num_font_pt);
  source.view->scene()->render(&painter, QRectF(x, y, w, h), source_rect);
}

}  // namespace

void render_puzzle_page(QPainter& painter, const ExportSource& source, const ExportOptions& options, double margin_h,
                        double margin_v, double content_w, double grid_w, double grid_h, const QRectF& source_rect,
                        const QTextDocument& clues_doc, const QTextDocument& title_doc, double title_h,
                        double title_gap) {
  double current_y = margin_v;
  if (source.has_title()) {
    draw_document_at(painter, title_doc, margin_h, current_y + options.anchor_title);
    // With margin_v 100, a title 40 high and a gap of 20, the grid starts at 160. An anchor_title
    // of 15 draws the title at 115 and leaves the grid at 160.
    current_y += title_h + title_gap;
  }
  const double grid_x = margin_h + (content_w - grid_w) / 2;
  const double grid_y = current_y + options.anchor_grid;
  draw_grid(painter, source, options, true, grid_x, grid_y, grid_w, grid_h, source_rect);
  current_y += grid_h;
  // Measured from the grid's place before its anchor is added, so moving the grid does not carry
  // the clues along.
  draw_document_at(painter, clues_doc, margin_h, current_y + margin_v + options.anchor_clues);
}

// The unnamed parameters are not read here: column widths and grid size come from the landscape
// layout instead.
void render_puzzle_page_landscape(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                                  double margin_h, double margin_v, double /*content_w*/, double content_h,
                                  double /*grid_w*/, double /*grid_h*/, const QRectF& source_rect,
                                  const LandscapeLayout& ls) {
  const double clue_x = margin_h;
  double current_y = margin_v;
  if (source.has_title() && ls.ls_title_h > 0 && ls.ls_title_doc) {
    draw_document_at(painter, *ls.ls_title_doc, clue_x, current_y + options.anchor_title);
    current_y += ls.ls_title_h + ls.ls_title_gap;
  }
  if (ls.across_doc) {
    draw_document_at(painter, *ls.across_doc, clue_x, current_y + options.anchor_clues);
    // The Down list follows the laid out height of the Across list, plus a gap cut to whole
    // pixels. Both lists get the same anchor, so they move together and keep their distance.
    current_y += ls.across_doc->size().height() + static_cast<int>(margin_v * LANDSCAPE_CLUE_GAP_FRAC);
  }
  if (ls.down_doc) draw_document_at(painter, *ls.down_doc, clue_x, current_y + options.anchor_clues);
  const double right_col_x = margin_h + ls.clue_col_w + ls.col_gap;
  const double grid_x = right_col_x + (ls.grid_col_w - ls.ls_grid_w) / 2;
  // Centred in the full content height, whatever the title takes on the left: margin_v 50,
  // content_h 700 and a grid 500 high give 150.
  const double grid_y = margin_v + (content_h - ls.ls_grid_h) / 2 + options.anchor_grid;
  draw_grid(painter, source, options, true, grid_x, grid_y, ls.ls_grid_w, ls.ls_grid_h, source_rect);
}

void render_answer_page(QPainter& painter, const ExportSource& source, const ExportOptions& options, double margin_h,
                        double margin_v, double content_w, double content_h, double grid_w, double grid_h,
                        const QRectF& source_rect, const QTextDocument* answer_doc, const QTextDocument* title_doc,
                        double title_h, double title_gap, const LandscapeLayout* ls) {
  // A landscape layout decides the whole page here, and a title document passed along with it is
  // not drawn.
  if (ls) {
    if (ls->ls_answer_doc) draw_document_at(painter, *ls->ls_answer_doc, margin_h, margin_v + options.anchor_answers);
    const double right_col_x = margin_h + ls->clue_col_w + ls->col_gap;
    const double grid_x = right_col_x + (ls->grid_col_w - ls->ls_grid_w) / 2;
    const double grid_y = margin_v + (content_h - ls->ls_grid_h) / 2 + options.anchor_grid;
    draw_grid(painter, source, options, false, grid_x, grid_y, ls->ls_grid_w, ls->ls_grid_h, source_rect);
    return;
  }
  const double answer_top_h = content_h * ANSWER_TOP_FRAC;
  double current_y = margin_v;
  if (title_doc && title_h > 0) {
    draw_document_at(painter, *title_doc, margin_h, current_y + options.anchor_title);
    current_y += title_h + title_gap;
  }
  const double grid_x = margin_h + (content_w - grid_w) / 2;
  draw_grid(painter, source, options, false, grid_x, current_y + options.anchor_grid, grid_w, grid_h, source_rect);
  // The answers start at a fixed share of the page and not below the grid's real end: margin_v 100
  // and content_h 1000 give 600.
  if (answer_doc) draw_document_at(painter, *answer_doc, margin_h, margin_v + answer_top_h + options.anchor_answers);
}

void paint_puzzle_page(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                       const RenderState& state) {
  if (state.ls_data) {
    render_puzzle_page_landscape(painter, source, options, state.margins.h, state.margins.v, state.content_w,
                                 state.content_h, state.p1_grid_w, state.p1_grid_h, state.grid_source_rect,
                                 *state.ls_data);
  } else {
    // Both documents are dereferenced, so a portrait state must hold a title document even when
    // the source has no title.
    render_puzzle_page(painter, source, options, state.margins.h, state.margins.v, state.content_w, state.p1_grid_w,
                       state.p1_grid_h, state.grid_source_rect, *state.clues_doc, *state.title_doc, state.title_h,
                       state.title_gap);
  }
}

void paint_answer_page(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                       const RenderState& state) {
  render_answer_page(painter, source, options, state.margins.h, state.margins.v, state.content_w, state.content_h,
                     state.p2_grid_w, state.p2_grid_h, state.grid_source_rect, state.answer_doc.get(),
                     state.title_doc.get(), state.title_h, state.title_gap, state.ls_data ? &*state.ls_data : nullptr);
}
