#pragma once
// The painters of the export pages, shared by the written files and the
// export dialog's preview. They draw in page-pixel coordinates onto a painter
// the caller has begun (whatever scale it carries), fill no background, and
// hand the painter back in the state they got it. The grid is the source's
// copy of the grid view's scene, drawn with its letters hidden on puzzle
// pages and its numbers at the options' size; the live view is never touched.

#include "export/export_options.h"
#include "export/export_source.h"
#include "export/render_state.h"

#include <QRectF>

#include <functional>

class QPainter;
class QTextDocument;

// The portrait puzzle page of geometry `page`: title (when the crossword has
// one), empty grid centred in the content width, clues. With `clue_slices`
// the clues are those regions of the list that this page shows, placed from
// where the clue document would go.
void render_puzzle_page(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                        const PageGeometry& page, const QTextDocument& clues_doc,
                        const PageSlices* clue_slices = nullptr);

// The landscape puzzle page: title, Across and Down lists in the left column,
// the empty grid in the right column; `clue_slices` as above.
void render_puzzle_page_landscape(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                                  const PageGeometry& page, const LandscapeLayout& ls_data,
                                  const PageSlices* clue_slices = nullptr);

// The answer page, filled grid and answer list: landscape when `ls_data` is
// given, portrait otherwise (the page's title and grid in the upper half).
// With `answer_slices` the answers are those regions of the answer key.
void render_answer_page(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                        const PageGeometry& page, const QTextDocument* answer_doc,
                        const LandscapeLayout* ls_data = nullptr, const PageSlices* answer_slices = nullptr);

// A page that carries on a list: the regions of `page`, placed from the
// top-left corner of the content area.
void render_continuation_page(QPainter& painter, const PageMargins& margins, const PageSlices& page);

// The pages of a render state, in its orientation: page `index` of the
// puzzle part or of the answer part, 0 being the puzzle page or the answer
// page itself and the others its continuation pages (see
// RenderState::puzzle_page_count and answer_page_count).
void paint_puzzle_page(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                       const RenderState& state, int index = 0);
void paint_answer_page(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                       const RenderState& state, int index = 0);

// What draws page `index` of one part of the pages, in page pixels.
using PagePainter = void (*)(QPainter&, const ExportSource&, const ExportOptions&, const RenderState&, int index);

// The two parts of the pages: the puzzle page and the answer page, each
// followed by its continuation pages.
enum class PagePart { PUZZLE, ANSWERS };
int page_count(const RenderState& state, PagePart part);
// paint_puzzle_page or paint_answer_page.
PagePainter page_painter(PagePart part);

// Calls `visit` for every page of the state in the order of the export: the
// puzzle page and its continuation pages, then the answer page and its
// continuation pages.
void for_each_page(const RenderState& state, const std::function<void(PagePart part, int index)>& visit);

// Draws the document with its top-left corner at (x, y), unclipped.
void draw_document_at(QPainter& painter, const QTextDocument& doc, double x, double y);
// Draws each region, clipped to itself, placed from `origin`. Of the rows
// and headings a region's edge passes through, only those whose middle lies
// in a region of this page are drawn; of a row cut between its lines, only
// the lines whose middle lies in the region.
void draw_slices(QPainter& painter, const PageSlices& slices, const QPointF& origin);
