#include "export_output/page_painters.h"

#include "export/doc_blocks.h"
#include "export/page_plan.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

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

void draw_document_at(QPainter& painter, const QTextDocument& doc, double x, double y) {
  const PainterStateGuard state(painter);
  painter.translate(x, y);
  // Drawing lays the document out if needed but leaves its content alone.
  const_cast<QTextDocument&>(doc).drawContents(&painter);
}

namespace {

// Hides, for as long as it lives, the `blocks` given that are shown now;
// hidden blocks are skipped when the document is drawn, and its layout
// stays as it is.
class HiddenBlocks {
 public:
  explicit HiddenBlocks(std::vector<QTextBlock> blocks) : _hidden(std::move(blocks)) {
    for (QTextBlock& b : _hidden) b.setVisible(false);
  }
  ~HiddenBlocks() {
    for (QTextBlock& b : _hidden) b.setVisible(true);
  }
  HiddenBlocks(const HiddenBlocks&) = delete;
  HiddenBlocks& operator=(const HiddenBlocks&) = delete;

 private:
  std::vector<QTextBlock> _hidden;
};

// How far beyond a region's rows its blocks are looked at: a block that does
// not reach into the rows of a drawing is not drawn at all, hidden or not.
constexpr double BLOCK_REACH = 64;

// How many lines of `block`, whose box in its document is `box`, have their
// middle where `inside` says; only counted for a block of several lines.
int lines_in(const QTextBlock& block, const QRectF& box, const std::function<bool(const QPointF&)>& inside) {
  const QTextLayout* layout = block.layout();
  const int lines = layout->lineCount();
  if (lines < 2) return inside(box.center()) ? lines : 0;
  int in = 0;
  for (int i = 0; i < lines; ++i)
    if (inside(layout->lineAt(i).rect().translated(box.topLeft()).center())) ++in;
  return in;
}

bool same_place(const QPointF& a, const QPointF& b) {
  constexpr double TOLERANCE = 1e-6;
  return std::abs(a.x() - b.x()) < TOLERANCE && std::abs(a.y() - b.y()) < TOLERANCE;
}

}  // namespace

void draw_slices(QPainter& painter, const PageSlices& slices, const QPointF& origin) {
  // Regions of one document that the page places alike are pieces of one
  // drawing of it, and each shows only the blocks (rows, headings) whose
  // middle lies in one of those pieces: the text of a row reaches past the
  // cuts between rows when the line spacing is below 1, and a row of
  // another page, clipped out of sight, would still have its text in a PDF
  // page, found by a search and copied.
  auto in_source = [](const QPointF& p, const QRectF& r) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
  };
  for (const DocSlice& s : slices) {
    if (!s.doc || s.source.isEmpty()) continue;
    const QPointF place = s.at - s.source.topLeft();
    std::vector<QRectF> pieces;
    for (const DocSlice& other : slices)
      if (other.doc == s.doc && !other.source.isEmpty() && same_place(other.at - other.source.topLeft(), place))
        pieces.push_back(other.source);
    auto in_pieces = [&](const QPointF& p) {
      return std::any_of(pieces.begin(), pieces.end(), [&](const QRectF& r) { return in_source(p, r); });
    };
    std::optional<DocBlocks> own;
    const DocBlocks& blocks = s.blocks ? *s.blocks : own.emplace(*s.doc);
    std::vector<QTextBlock> others;
    // Blocks cut between their lines (a clue longer than a page): drawn a
    // line at a time, each line where its middle lies, with its box.
    std::vector<std::pair<QTextBlock, QRectF>> cut;
    blocks.visit_rows(s.source.top() - BLOCK_REACH, s.source.bottom() + BLOCK_REACH,
                      [&](const QTextBlock& b, const QRectF& box) {
                        if (!b.isVisible()) return;
                        // Only a block that an edge of the pieces passes through can be cut.
                        const bool crossed = std::any_of(pieces.begin(), pieces.end(), [&](const QRectF& r) {
                          return (box.top() < r.top() && r.top() < box.bottom()) ||
                                 (box.top() < r.bottom() && r.bottom() < box.bottom());
                        });
                        const int in = crossed ? lines_in(b, box, in_pieces) : 0;
                        if (in > 0 && in < b.layout()->lineCount()) {
                          others.push_back(b);
                          cut.emplace_back(b, box);
                        } else if (!in_pieces(box.center())) {
                          others.push_back(b);
                        }
                      });
    const HiddenBlocks hidden(std::move(others));
    const PainterStateGuard state(painter);
    painter.translate(origin + place);
    // The lines of a cut block that began above the region come first, and
    // those of one that goes on below it last, so that the page draws (and
    // its text reads) the rows in their order.
    const auto draw_cut = [&](bool began_above) {
      const PainterStateGuard cut_state(painter);
      painter.setClipRect(s.source);
      // As the document draws its blocks: in the text colour of a paint
      // context's palette where the text has no colour of its own.
      painter.setPen(QAbstractTextDocumentLayout::PaintContext().palette.color(QPalette::Text));
      for (const auto& [block, box] : cut) {
        if ((box.top() < s.source.top()) != began_above) continue;
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
          const QTextLine line = layout->lineAt(i);
          if (in_source(line.rect().translated(box.topLeft()).center(), s.source)) line.draw(&painter, box.topLeft());
        }
      }
    };
    if (!cut.empty()) draw_cut(true);
    const_cast<QTextDocument*>(s.doc)->drawContents(&painter, s.source);
    if (!cut.empty()) draw_cut(false);
  }
}

namespace {

// The scene cropped to `source_rect`, drawn into (x, y, w, h); the letters
// hidden on a puzzle page, the numbers at the options' size.
void draw_grid(QPainter& painter, const ExportSource& source, const ExportOptions& options, bool hide_letters, double x,
               double y, double w, double h, const QRectF& source_rect) {
  if (!source.scene) return;
  source.scene->render(&painter, QRectF(x, y, w, h), source_rect, CellLook{hide_letters, options.num_font_pt});
}

}  // namespace

void render_puzzle_page(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                        const PageGeometry& page, const QTextDocument& clues_doc, const PageSlices* clue_slices) {
  const PagePlan plan = plan_puzzle_page(source, options, page);
  if (plan.title && page.title_doc) draw_document_at(painter, *page.title_doc, plan.title->x(), plan.title->y());
  draw_grid(painter, source, options, true, plan.grid.x(), plan.grid.y(), page.grid_w, page.grid_h, page.grid_source);
  if (clue_slices)
    draw_slices(painter, *clue_slices, plan.list);
  else
    draw_document_at(painter, clues_doc, plan.list.x(), plan.list.y());
}

void render_puzzle_page_landscape(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                                  const PageGeometry& page, const LandscapeLayout& ls, const PageSlices* clue_slices) {
  const PagePlan plan = plan_puzzle_page_landscape(source, options, page, ls);
  if (plan.title) draw_document_at(painter, *ls.ls_title_doc, plan.title->x(), plan.title->y());
  if (clue_slices) {
    draw_slices(painter, *clue_slices, plan.list);
  } else {
    double y = plan.list.y();
    if (ls.across_doc) {
      draw_document_at(painter, *ls.across_doc, plan.list.x(), y);
      y += ls.across_doc->size().height() + static_cast<int>(page.margins.v * LANDSCAPE_CLUE_GAP_FRAC);
    }
    if (ls.down_doc) draw_document_at(painter, *ls.down_doc, plan.list.x(), y);
  }
  draw_grid(painter, source, options, true, plan.grid.x(), plan.grid.y(), ls.ls_grid_w, ls.ls_grid_h, page.grid_source);
}

void render_answer_page(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                        const PageGeometry& page, const QTextDocument* answer_doc, const LandscapeLayout* ls,
                        const PageSlices* answer_slices) {
  const PagePlan plan = plan_answer_page(options, page, ls);
  const QTextDocument* answers = ls ? ls->ls_answer_doc.get() : answer_doc;
  auto draw_answers = [&] {
    if (answer_slices)
      draw_slices(painter, *answer_slices, plan.list);
    else if (answers)
      draw_document_at(painter, *answers, plan.list.x(), plan.list.y());
  };
  if (ls) {
    draw_answers();
    draw_grid(painter, source, options, false, plan.grid.x(), plan.grid.y(), ls->ls_grid_w, ls->ls_grid_h,
              page.grid_source);
    return;
  }
  if (plan.title) draw_document_at(painter, *page.title_doc, plan.title->x(), plan.title->y());
  draw_grid(painter, source, options, false, plan.grid.x(), plan.grid.y(), page.grid_w, page.grid_h, page.grid_source);
  draw_answers();
}

void render_continuation_page(QPainter& painter, const PageMargins& margins, const PageSlices& page) {
  draw_slices(painter, page, QPointF(margins.h, margins.v));
}

void paint_puzzle_page(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                       const RenderState& state, int index) {
  const std::optional<ListPages>& clues = state.continued_clues;
  if (index > 0) {
    if (clues && index <= static_cast<int>(clues->more.size()))
      render_continuation_page(painter, state.margins, clues->more[static_cast<size_t>(index) - 1]);
    return;
  }
  const PageSlices* slices = clues ? &clues->first : nullptr;
  if (state.ls_data) {
    render_puzzle_page_landscape(painter, source, options, state.puzzle_geometry(), *state.ls_data, slices);
  } else {
    render_puzzle_page(painter, source, options, state.puzzle_geometry(), *state.clues_doc, slices);
  }
}

void paint_answer_page(QPainter& painter, const ExportSource& source, const ExportOptions& options,
                       const RenderState& state, int index) {
  const std::optional<ListPages>& answers = state.continued_answers;
  if (index > 0) {
    if (answers && index <= static_cast<int>(answers->more.size()))
      render_continuation_page(painter, state.margins, answers->more[static_cast<size_t>(index) - 1]);
    return;
  }
  render_answer_page(painter, source, options, state.answer_geometry(), state.answer_doc.get(),
                     state.ls_data ? &*state.ls_data : nullptr, answers ? &answers->first : nullptr);
}

int page_count(const RenderState& state, PagePart part) {
  return part == PagePart::PUZZLE ? state.puzzle_page_count() : state.answer_page_count();
}

PagePainter page_painter(PagePart part) { return part == PagePart::PUZZLE ? paint_puzzle_page : paint_answer_page; }

void for_each_page(const RenderState& state, const std::function<void(PagePart part, int index)>& visit) {
  for (const PagePart part : {PagePart::PUZZLE, PagePart::ANSWERS})
    for (int index = 0; index < page_count(state, part); ++index) visit(part, index);
}
