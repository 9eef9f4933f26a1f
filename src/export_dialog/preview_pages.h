#pragma once
// The pages of the export dialog's preview: every page of the export drawn
// by the export's own page painters at preview scale, with the margin guides
// when they are asked for, and the notes on what leaves the page.

#include "export/export_options.h"
#include "export/export_source.h"
#include "export/render_state.h"
#include "export_output/page_painters.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <stop_token>
#include <vector>

// Preview-image pixels per page pixel.
inline constexpr double RENDER_SCALE = 0.5;

// The pages shown in the preview, at preview scale: the puzzle page and the
// answer page, each followed by its continuation pages (null images while
// they are still being drawn).
struct PreviewPages {
  std::vector<QImage> puzzle;
  std::vector<QImage> answers;
  bool empty() const { return puzzle.empty() || answers.empty(); }
  // Whether every page is drawn.
  bool complete() const;
};

// What draws the pages of each part (page_painters.h).
struct PagePainters {
  PagePainter puzzle;
  PagePainter answer;
};
// The painters of the exported pages.
PagePainters export_page_painters();

// What render_preview_pages hands on before it is done: the first page of
// each part, the others still null, and the notes.
using FirstPages = std::function<void(const PreviewPages& pages, const QStringList& notes)>;
// Told, once the pages are laid out, how many there are, and again after
// each page drawn: `drawn` of `total`.
using PagesDrawn = std::function<void(int drawn, int total)>;

// Every page at preview scale on the theme's grid background, and the notes
// on what leaves the page; false when a page could not be drawn. Laid out
// and drawn on the calling thread: the puzzle page and the answer page
// first, handed to `first_ready` when given, then the continuation pages.
// Once `stop` is asked for, the next page throws ExportStopped.
bool render_preview_pages(const ExportSource& source, const ExportOptions& options, Orientation orientation,
                          bool show_guides, const PagePainters& painters, PreviewPages& pages, QStringList& notes,
                          const std::stop_token& stop = {}, const FirstPages& first_ready = {},
                          const PagesDrawn& drawn = {});
