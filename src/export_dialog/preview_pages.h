#pragma once
// The pages of the export dialog's preview: every page of the export drawn
// by the export's own page painters at preview scale, with the margin guides
// when they are asked for, and the notes on what leaves the page.

#include "export/export_options.h"
#include "export/export_pace.h"
#include "export/export_source.h"
#include "export/page_painters.h"
#include "export/render_state.h"

#include <QImage>
#include <QStringList>

#include <vector>

// Preview-image pixels per page pixel.
inline constexpr double RENDER_SCALE = 0.5;

// The pages shown in the preview, at preview scale: the puzzle page and the
// answer page, each followed by its continuation pages.
struct PreviewPages {
  std::vector<QImage> puzzle;
  std::vector<QImage> answers;
  RenderStatePtr state;  // the layout they were drawn from
  bool empty() const { return puzzle.empty() || answers.empty(); }
};

// What draws the pages of each part (page_painters.h).
struct PagePainters {
  PagePainter puzzle;
  PagePainter answer;
};
// The painters of the exported pages.
PagePainters export_page_painters();

// Every page at preview scale on the theme's grid background, and the notes
// on what leaves the page; false when a page could not be drawn, and then
// the grid view shows what the main window shows again. The text is laid
// out as `pace` runs work away, and its step comes between the pages.
bool render_preview_pages(const ExportSource& source, const ExportOptions& options, Orientation orientation,
                          bool show_guides, const PagePainters& painters, PreviewPages& pages, QStringList& notes,
                          const ExportPace& pace = {});
