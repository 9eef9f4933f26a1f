#pragma once
// The page geometry of one export page size and orientation: margins,
// content area, the part of the grid view's scene to show, the grid's drawn
// sizes, the text documents, each sized for its place, and for a list that
// runs past the bottom margin what each of its pages shows. Lengths are page
// pixels of an A4 page at 300 dpi; the grid source rectangle is in scene units.

#include "export/export_fit.h"
#include "export/export_options.h"
#include "export/export_source.h"
#include "export/export_text.h"
#include "export/list_pages.h"
#include "export/page_plan.h"

#include <QRectF>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>

// A4 at 300 dots per inch.
inline constexpr int A4_SHORT_PX = 2480;
inline constexpr int A4_LONG_PX = 3508;
// The crop margin around the letter cells, in scene units: a quarter cell.
inline constexpr double GRID_PAD = CELL_SIZE * 0.25;
// Upper bounds of the grid's scale, page pixels per scene unit.
inline constexpr double PORTRAIT_MAX_SCALE = 2.5;
inline constexpr double ANSWER_MAX_SCALE = 3.5;
inline constexpr double LANDSCAPE_MAX_SCALE = 3.5;
// The landscape pages: the grid column's share of the content width.
inline constexpr double GRID_COL_FRAC = 0.58;
// Share of the content height for the fitted clue list of the landscape clue strip.
inline constexpr double LANDSCAPE_CLUE_STRIP_FRAC = 0.4;
// Gaps under the title, as shares of the top and bottom margin (truncated).
inline constexpr double TITLE_GAP_FRAC = 0.5;
inline constexpr double LANDSCAPE_TITLE_GAP_FRAC = 0.4;
// Gap between the landscape Across and Down lists, as a share of the top and bottom margin.
inline constexpr double LANDSCAPE_CLUE_GAP_FRAC = 0.4;
// A landscape continuation page holds two columns as wide as the clue column.
inline constexpr int LANDSCAPE_COLUMNS_PER_PAGE = 2;

// What a render state is built for: the pages and every image of the export,
// or only the pages (the preview), which in landscape need neither the clue
// strip's list nor the two-column answer list (both then stay empty).
enum class RenderPurpose { EXPORT, PAGES_ONLY };

struct RenderState {
  // What the state was built for.
  ExportOptions options;
  Orientation orientation = Orientation::PORTRAIT;
  RenderPurpose purpose = RenderPurpose::EXPORT;
  PageMargins margins;
  int content_w = 0;
  int content_h = 0;
  QRectF grid_source_rect;
  double p1_grid_w = 0;
  double p1_grid_h = 0;
  double p2_grid_w = 0;  // in landscape the same as the landscape grid
  double p2_grid_h = 0;
  DocPtr title_doc;
  double title_h = 0;
  double title_gap = 0;
  DocPtr clues_doc;
  DocPtr answer_doc;                       // in landscape the two-column list fitted to half the content height
  std::optional<LandscapeLayout> ls_data;  // landscape only
  // The clue list of the puzzle page and the answer key of the answer page
  // when they run past the bottom margin: what each of their pages shows.
  std::optional<ListPages> continued_clues;
  std::optional<ListPages> continued_answers;

  bool is_landscape() const { return ls_data.has_value(); }
  // The geometry of the puzzle page and of the answer page.
  PageGeometry puzzle_geometry() const;
  PageGeometry answer_geometry() const;
  // The puzzle page and the answer page, each followed by its continuation pages.
  int puzzle_page_count() const { return 1 + (continued_clues ? static_cast<int>(continued_clues->more.size()) : 0); }
  int answer_page_count() const {
    return 1 + (continued_answers ? static_cast<int>(continued_answers->more.size()) : 0);
  }
};
using RenderStatePtr = std::shared_ptr<const RenderState>;

// The page size in page pixels for the orientation: 2480 x 3508 or 3508 x 2480.
int page_width(Orientation orientation);
int page_height(Orientation orientation);

// Everything the page painters need for a page in `orientation`, built anew
// from the options. The grid source rectangle comes from the source's copy
// of the grid view's scene (an empty rectangle grown by the pad when there
// is none). The documents hold the fonts of the calling thread and are
// drawn on it alone. Once `stop` is asked for, the next document (or the
// spreading of a list over pages) throws ExportStopped.
RenderState build_render_state(const ExportSource& source, const ExportOptions& options, Orientation orientation,
                               RenderPurpose purpose = RenderPurpose::EXPORT, const std::stop_token& stop = {});

// The grid view's letter cells grown by GRID_PAD on every side.
QRectF grid_source_rect(const ExportSource& source);

// The landscape clue column: the height of the Across list, the gap below it
// and the Down list at `pt` points (ExportStopped between the lists once
// `stop` is asked for), and the room they have under the title.
double landscape_clue_lists_height(const ExportSource& source, const ExportOptions& options, int pt,
                                   const std::stop_token& stop = {});
// A lower bound on it, from lists whose rows are one line each (height_floor.h).
double landscape_clue_lists_floor(const ExportSource& source, const ExportOptions& options, int pt);
double landscape_clue_room(const ExportSource& source, const ExportOptions& options);

// The export dialog's fits, from the options `base`: the clue and answer
// sizes, their line spacing and the grid share that fill the portrait pages
// (export_fit::fit_text_sizes), and the clue size at which the landscape
// clue column holds both lists, from the fit's smallest size up to its
// largest. Once `stop` is asked for, each throws ExportStopped at its next
// size. `progress` is told how far each has got.
export_fit::TextFit fit_portrait_pages(const ExportSource& source, const ExportOptions& base,
                                       const std::stop_token& stop = {}, const export_fit::Progress& progress = {});
int fit_landscape_clues(const ExportSource& source, const ExportOptions& base, const std::stop_token& stop = {},
                        const export_fit::Progress& progress = {});

// The places of the elements of the state's puzzle page and answer page, in
// its orientation (page_plan.h).
PagePlan plan_puzzle_page(const ExportSource& source, const ExportOptions& options, const RenderState& state);
PagePlan plan_answer_page(const ExportOptions& options, const RenderState& state);

// One line for each element that the pages put above the top edge or past
// the bottom edge of the page, such as "The title is above the top edge of
// the page"; empty when everything is on the page.
QStringList off_page_notes(const ExportSource& source, const ExportOptions& options, const RenderState& state);
