/*
 * Lays out an export once and draws its pages into half-scale images with the painters the caller
 * supplies. One RenderState serves every page, and the images collect in a local PreviewPages that
 * first_ready sees early, with the first page of each part filled in. The caller's `pages` and
 * `notes` are assigned only after the last page has succeeded, so a false return or a throw leaves
 * both untouched.
 */
#include "export_dialog/preview_pages.h"

#include "export/export_error.h"
#include "export/page_plan.h"
#include "export/render_state.h"
#include "export_output/page_painters.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

PagePainters export_page_painters() { return {paint_puzzle_page, paint_answer_page}; }

// The test for empty() is needed because none_of is true for an empty list: without it, a
// PreviewPages that was never filled would count as complete.
bool PreviewPages::complete() const {
  auto drawn = [](const std::vector<QImage>& images) {
    return std::none_of(images.begin(), images.end(), [](const QImage& image) { return image.isNull(); });
  };
  return !empty() && drawn(puzzle) && drawn(answers);
}

namespace {

// The margin guides, drawn on the preview only.
void draw_guides(QImage& image, const ExportOptions& options, int page_w, int page_h) {
  const QColor guide_color(220, 40, 40, 200);
  const int lx = static_cast<int>(options.margin_h * RENDER_SCALE);
  const int rx = static_cast<int>((page_w - options.margin_h) * RENDER_SCALE);
  const int ty = static_cast<int>(options.margin_v * RENDER_SCALE);
  const int by = static_cast<int>((page_h - options.margin_v) * RENDER_SCALE);
  // An image takes one painter at a time, so the page's own painter must have ended before this
  // one begins. This one has no scale, hence the conversion above: a margin of 100 page pixels
  // puts the line at 50.
  QPainter gp(&image);
  gp.setPen(guide_color);
  const int iw = image.width();
  const int ih = image.height();
  gp.drawLine(lx, 0, lx, ih);
  gp.drawLine(rx, 0, rx, ih);
  gp.drawLine(0, ty, iw, ty);
  gp.drawLine(0, by, iw, by);
}

}  // namespace

bool render_preview_pages(const ExportSource& source, const ExportOptions& options, Orientation orientation,
                          bool show_guides, const PagePainters& painters, PreviewPages& pages, QStringList& notes,
                          const std::stop_token& stop, const FirstPages& first_ready, const PagesDrawn& drawn) {
  const int page_w = page_width(orientation);
  const int page_h = page_height(orientation);
  const QSize image_size(static_cast<int>(page_w * RENDER_SCALE), static_cast<int>(page_h * RENDER_SCALE));
  const QColor background = ThemeManager::color(source.theme.grid_bg);
  try {
    const RenderState state = build_render_state(source, options, orientation, RenderPurpose::PAGES_ONLY, stop);
    // One page drawn into `image`; false when it could not be.
    auto render = [&](PagePart part, int index, QImage& image) {
      stop_if_asked(stop);
      image = QImage(image_size, QImage::Format_ARGB32_Premultiplied);
      if (image.isNull()) return false;
      // A new QImage holds uninitialised pixels, so the fill must come before any drawing.
      image.fill(background);
      QPainter painter;
      if (!painter.begin(&image)) return false;
      painter.setRenderHint(QPainter::Antialiasing);
      painter.scale(RENDER_SCALE, RENDER_SCALE);
      (part == PagePart::PUZZLE ? painters.puzzle : painters.answer)(painter, source, options, state, index);
      if (!painter.end()) return false;
      if (show_guides) draw_guides(image, options, page_w, page_h);
      return true;
    };
    PreviewPages rendered;
    // The new entries are null images, which first_ready shows as pages still being drawn. The
    // front() calls below need at least one page in each part.
    rendered.puzzle.resize(static_cast<size_t>(page_count(state, PagePart::PUZZLE)));
    rendered.answers.resize(static_cast<size_t>(page_count(state, PagePart::ANSWERS)));
    const int total = static_cast<int>(rendered.puzzle.size() + rendered.answers.size());
    int done = 0;
    const auto tell = [&] {
      if (drawn) drawn(done, total);
    };
    tell();
    // The pages on show first.
    if (!render(PagePart::PUZZLE, 0, rendered.puzzle.front())) return false;
    ++done;
    tell();
    if (!render(PagePart::ANSWERS, 0, rendered.answers.front())) return false;
    ++done;
    tell();
    QStringList off_page = off_page_notes(source, options, state);
    // `rendered` is filled further and then moved away, so the callback must copy what it wants to
    // keep.
    if (first_ready) first_ready(rendered, off_page);
    bool good = true;
    for_each_page(state, [&](PagePart part, int index) {
      // The callback cannot end the walk, so after a failure the remaining calls return here.
      // Index 0 of both parts was drawn above.
      if (!good || index == 0) return;  // nothing more is drawn after a page that failed
      good = render(part, index, (part == PagePart::PUZZLE ? rendered.puzzle : rendered.answers)[size_t(index)]);
      ++done;
      if (good) tell();
    });
    if (!good) return false;
    notes = std::move(off_page);
    pages = std::move(rendered);
    return true;
  } catch (const ExportStopped&) {
    // Handled ahead of std::exception so that a stop reaches the caller as a throw, not as the
    // false of a failed page.
    throw;
  } catch (const std::exception&) {
    return false;
  }
}
