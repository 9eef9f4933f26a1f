#pragma once
// The painters of the export pages, shared by the written files and the
// export dialog's preview. They draw in page-pixel coordinates onto a painter
// the caller has begun (whatever scale it carries), fill no background, and
// hand the painter back in the state they got it. The grid is the source
// view's live scene: for the time of one page its letters are hidden (puzzle
// pages) and its numbers set to the options' size; afterwards, also when
// drawing fails part way, the view shows its letters and its default number
// size again.

#include "export/export_options.h"
#include "export/export_source.h"
#include "export/render_state.h"

#include <QRectF>

#include <optional>

class CrosswordView;
class QPainter;
class QTextDocument;

// The portrait puzzle page: title, empty grid centred in the content width, clues.
void render_puzzle_page(QPainter& painter, const ExportSource& source, const ExportOptions& options, double margin_h,
                        double margin_v, double content_w, double grid_w, double grid_h, const QRectF& source_rect,
                        const QTextDocument& clues_doc, const QTextDocument& title_doc, double title_h,
                        double title_gap);

// The landscape puzzle page: title, Across and Down lists in the left column,
// the empty grid in the right column.
void render_puzzle_page_landscape(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                                  double margin_h, double margin_v, double content_w, double content_h, double grid_w,
                                  double grid_h, const QRectF& source_rect, const LandscapeLayout& ls_data);

// The answer page, filled grid and answer list: landscape when `ls_data` is
// given, portrait otherwise (title and grid in the upper half).
void render_answer_page(QPainter& painter, const ExportSource& source, const ExportOptions& options, double margin_h,
                        double margin_v, double content_w, double content_h, double grid_w, double grid_h,
                        const QRectF& source_rect, const QTextDocument* answer_doc,
                        const QTextDocument* title_doc = nullptr, double title_h = 0, double title_gap = 0,
                        const LandscapeLayout* ls_data = nullptr);

// Page one or page two of a render state, in its orientation.
void paint_puzzle_page(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                       const RenderState& state);
void paint_answer_page(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                       const RenderState& state);

// Draws the document with its top-left corner at (x, y), unclipped.
void draw_document_at(QPainter& painter, const QTextDocument& doc, double x, double y);

// Changes the view's cells for one page and puts them back when it goes out of
// scope, whatever happened in between: letters shown, default number size.
class GridViewRenderGuard {
 public:
  GridViewRenderGuard(CrosswordView* view, bool hide_letters, std::optional<int> num_font_pt);
  ~GridViewRenderGuard();
  GridViewRenderGuard(const GridViewRenderGuard&) = delete;
  GridViewRenderGuard& operator=(const GridViewRenderGuard&) = delete;

 private:
  CrosswordView* _view;
};
