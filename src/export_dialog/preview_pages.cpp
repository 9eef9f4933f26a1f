#include "export_dialog/preview_pages.h"

#include "export/page_painters.h"
#include "export/page_plan.h"
#include "export/render_state.h"
#include "ui/grid_view.h"
#include "ui/long_task.h"

#include <QColor>
#include <QPainter>

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

PagePainters export_page_painters() { return {paint_puzzle_page, paint_answer_page}; }

bool render_preview_pages(const ExportSource& source, const ExportOptions& options, Orientation orientation,
                          bool show_guides, const PagePainters& painters, PreviewPages& pages, QStringList& notes,
                          const ExportPace& pace) {
  const int page_w = page_width(orientation);
  const int page_h = page_height(orientation);
  const QSize image_size(static_cast<int>(page_w * RENDER_SCALE), static_cast<int>(page_h * RENDER_SCALE));
  const QColor background = ThemeManager::color(source.theme.grid_bg);
  try {
    const RenderStatePtr shared = std::make_shared<const RenderState>(
        build_render_state(source, options, orientation, RenderPurpose::PAGES_ONLY, pace));
    const RenderState& state = *shared;
    auto render = [&](PagePainter paint, int index, QImage& image) {
      if (image.isNull()) return false;
      QPainter painter;
      if (!painter.begin(&image)) return false;
      painter.setRenderHint(QPainter::Antialiasing);
      painter.scale(RENDER_SCALE, RENDER_SCALE);
      paint(painter, source, options, state, index);
      return painter.end();
    };
    PreviewPages rendered;
    rendered.puzzle.resize(static_cast<size_t>(page_count(state, PagePart::PUZZLE)));
    rendered.answers.resize(static_cast<size_t>(page_count(state, PagePart::ANSWERS)));
    // Fresh memory is costly (the system clears each page of it when it is
    // first touched): the page images are made and filled side by side,
    // away from the window's thread, and only drawn on it.
    std::vector<QImage*> images;
    for (std::vector<QImage>* part : {&rendered.puzzle, &rendered.answers})
      for (QImage& image : *part) images.push_back(&image);
    pace.run([&] {
      run_side_by_side(static_cast<int>(images.size()), [&](int i) {
        QImage& image = *images[static_cast<size_t>(i)];
        image = QImage(image_size, QImage::Format_ARGB32_Premultiplied);
        if (!image.isNull()) image.fill(background);
      });
    });
    bool drawn = true;
    for_each_page(state, [&](PagePart part, int index) {
      if (!drawn) return;  // nothing more is drawn after a page that failed
      const bool puzzle = part == PagePart::PUZZLE;
      drawn = render(puzzle ? painters.puzzle : painters.answer, index,
                     (puzzle ? rendered.puzzle : rendered.answers)[static_cast<size_t>(index)]);
      pace.step();
    });
    if (!drawn) return false;
    if (show_guides) {
      const QColor guide_color(220, 40, 40, 200);
      const int lx = static_cast<int>(options.margin_h * RENDER_SCALE);
      const int rx = static_cast<int>((page_w - options.margin_h) * RENDER_SCALE);
      const int ty = static_cast<int>(options.margin_v * RENDER_SCALE);
      const int by = static_cast<int>((page_h - options.margin_v) * RENDER_SCALE);
      for (std::vector<QImage>* part : {&rendered.puzzle, &rendered.answers}) {
        for (QImage& image : *part) {
          QPainter gp(&image);
          gp.setPen(guide_color);
          const int iw = image.width();
          const int ih = image.height();
          gp.drawLine(lx, 0, lx, ih);
          gp.drawLine(rx, 0, rx, ih);
          gp.drawLine(0, ty, iw, ty);
          gp.drawLine(0, by, iw, by);
        }
      }
    }
    notes = off_page_notes(source, options, state);
    rendered.state = shared;
    pages = std::move(rendered);
    return true;
  } catch (const std::exception&) {
    // A page that failed part way may have left the main window's grid view
    // changed; it always goes back to what the window shows.
    if (source.view) {
      source.view->set_hide_letters(false);
      source.view->set_number_font_pt(std::nullopt);
    }
    return false;
  }
}
