#pragma once
// The fit of text sizes and grid share to the portrait page, which the export
// dialog runs when it opens: the largest clue and answer sizes whose laid-out
// lists stay within their share of the page, and the grid share that the
// title and clues leave; the fit of the clue size to the landscape clue
// column; and the size search itself, which the page geometry also uses to
// make a list smaller to fit its room. The heights come from callers, so the
// searches are independent of how a document is laid out. No size goes below
// the smallest readable on paper (MIN_FONT_PT); what does not fit at it runs
// on over continuation pages. Each of them, given a stop token, throws
// ExportStopped at its next size once the stop is asked for.
//
// Last, the lists of export_documents.h at the largest size in a range that
// fits a height, found by laying them out; lower bounds on their heights
// (height_floor.h) spare most layouts. They too, given a stop token, throw
// ExportStopped before their next size once the stop is asked for.

#include "crossword/grid.h"
#include "export/export_options.h"
#include "export/export_source.h"
#include "export/export_text.h"

#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

namespace export_fit {

// Laid-out height in page pixels of a text list at `pt` points and a line
// spacing of `spacing_x100` hundredths. The fits below call it from several
// threads at once: it must not change anything shared.
using HeightAt = std::function<double(int pt, int spacing_x100)>;
// A lower bound on HeightAt, cheap to take: a size whose floor is already
// taller than the room is too tall without being laid out.
using FloorAt = std::function<double(int pt, int spacing_x100)>;
// Told, before the search asks for them one by one, the sizes and spacings
// it may ask for next, so that their heights can be measured at once.
using Prefetch = std::function<void(const std::vector<std::pair<int, int>>& probes)>;
// Told how far a fit has got, from 0 to 1 (never less than before), on the
// thread that runs the fit.
using Progress = std::function<void(double done)>;

// Share of the content height that the clue list, and the answer list, may take.
inline constexpr double CLUE_TARGET_FRACTION = 0.45;
inline constexpr double ANSWER_TARGET_FRACTION = 0.45;
// The smallest readable size: 25 page pixels, 6 points on paper at 300 dpi.
// Neither the fit nor the page geometry makes a list smaller than this (nor
// smaller than the user's size when that is smaller).
inline constexpr int MIN_FONT_PT = 25;
inline constexpr int MAX_FONT_PT = 60;
inline constexpr int MIN_ANSWER_PT = MIN_FONT_PT;
inline constexpr int MAX_ANSWER_PT = 50;

struct SizeChoice {
  int pt = 0;
  int spacing_x100 = 0;
};

// For each spacing in turn, halves [low, high] for the largest size whose
// height is at most `budget`; the first spacing at which a size fits wins.
// When none fits at any spacing: `low` at the last spacing. With `prefetch`,
// the probes of the next three halvings are announced before they are made;
// what is probed, and found, stays the same. `progress` is told after each
// probe.
SizeChoice search_size(const HeightAt& height_at, double budget, int low, int high,
                       std::initializer_list<int> spacings_x100, const Prefetch& prefetch = {},
                       const std::stop_token& stop = {}, const Progress& progress = {});

// The search of search_size one probe at a time, for a caller that drives
// several searches side by side from one thread: it asks for the same sizes
// in the same order, and finds the same.
class SizeSearch {
 public:
  SizeSearch(double budget, int low, int high, std::initializer_list<int> spacings_x100);

  bool done() const { return _done; }
  // The size and spacing whose height the search asks for next.
  std::pair<int, int> next() const { return {(_lo + _hi) / 2, _spacings[_spacing]}; }
  // The probes of the next three halvings when the search is at the start
  // of such a group (search_size's prefetch); empty in between.
  std::vector<std::pair<int, int>> lookahead() const;
  // Takes the height of next().
  void take(double height);
  SizeChoice result() const { return _choice; }
  // The share of the most probes the search can take that it has taken:
  // 1 once it is done.
  double progress() const;
  // The most probes the search can take.
  int most_probes() const { return _most_probes; }

 private:
  // Moves on while the current spacing's range is used up.
  void _settle();
  double _budget;
  int _low;
  std::vector<int> _spacings;
  size_t _spacing = 0;
  int _lo;
  int _hi;
  int _high;
  int _found = -1;
  int _step = 0;
  int _probes = 0;
  int _most_probes = 0;
  SizeChoice _choice;
  bool _done = false;
};

// `height_at` measured on a pool of threads: each size and spacing once, the
// announced ones all at the same time. With a floor and a budget, a size
// whose floor is above the budget counts as its floor (too tall either way)
// and is not laid out; floors are taken on the asking thread. Once `stop`
// is asked for, no size is laid out any more: asking for one throws
// ExportStopped (those being laid out are waited for when it goes).
class ParallelHeights {
 public:
  explicit ParallelHeights(HeightAt height_at, FloorAt floor_at = {}, double budget = 0.0, std::stop_token stop = {});
  ~ParallelHeights();
  ParallelHeights(const ParallelHeights&) = delete;
  ParallelHeights& operator=(const ParallelHeights&) = delete;

  double operator()(int pt, int spacing_x100);
  // Starts laying out the probes (those not too tall by their floors)
  // and waits for them.
  void prefetch(const std::vector<std::pair<int, int>>& probes);
  // The same without the wait.
  void announce(const std::vector<std::pair<int, int>>& probes);
  HeightAt height_function() {
    return [this](int pt, int spacing) { return (*this)(pt, spacing); };
  }
  Prefetch prefetch_function() {
    return [this](const std::vector<std::pair<int, int>>& probes) { prefetch(probes); };
  }

 private:
  struct Cache;
  std::shared_future<double> _start(int pt, int spacing_x100);
  bool _too_tall_by_floor(int pt, int spacing_x100, double* floor);
  std::vector<std::shared_future<double>> _announce(const std::vector<std::pair<int, int>>& probes);
  HeightAt _height_at;
  FloorAt _floor_at;
  double _budget = 0.0;
  std::stop_token _stop;
  std::unique_ptr<Cache> _cache;
};

// The grid's share of the content height, in whole percent from 30 to 90:
// what is left after the title, its gap, the clue list and the gap above it.
// A content height that is not positive gives 50.
int grid_share_percent(int content_h, double title_h, int title_gap, double clue_h, int gap_before_clues);

struct TextFit {
  int clue_pt = 0;
  int clue_spacing_x100 = 0;
  int grid_pct = 0;
  int answer_pt = 0;
  int answer_spacing_x100 = 0;
};

// The landscape clue size: the largest from MIN_FONT_PT to MAX_FONT_PT at
// which both lists, `height_at` high together, fit `room`; MIN_FONT_PT when
// none does. `floor_at`, when given, is a lower bound on `height_at`.
int fit_landscape_clue_pt(const std::function<double(int pt)>& height_at, double room,
                          const std::function<double(int pt)>& floor_at = {}, const std::stop_token& stop = {},
                          const Progress& progress = {});

// The whole fit for a portrait page of content height `content_h`. The title
// counts `title_h` plus half the top margin when `has_title`, and nothing
// otherwise. The floors, when given, are lower bounds on the heights; they
// spare layouts and change no result. `progress` is told after each round
// of probes.
TextFit fit_text_sizes(int content_h, int margin_v, bool has_title, double title_h, const HeightAt& clue_height,
                       const HeightAt& answer_height, const FloorAt& clue_floor = {}, const FloorAt& answer_floor = {},
                       const std::stop_token& stop = {}, const Progress& progress = {});

// The portrait page's clue and answer lists at trial sizes and spacings: the
// heights of the very documents the pages are laid out with, `content_w`
// wide, and lower bounds on them, which spare the layout of sizes that are
// too tall by far. Each holds its own copies of `source` and `base`.
struct PortraitLists {
  HeightAt clue_height;
  HeightAt answer_height;
  FloorAt clue_floor;
  FloorAt answer_floor;
};
PortraitLists portrait_lists(const ExportSource& source, const ExportOptions& base, int content_w);

}  // namespace export_fit

// The export's lists at the largest size that fits `max_height`, in page
// pixels: a document fits a height when its laid-out height is at most that
// height. Each document is new and owned by the caller.
//
// The clue list at the largest size from 10 to 80 that fits (10 when none
// fits), with that size.
std::pair<DocPtr, int> build_dynamic_clues_document(const ExportSource& source, const ExportOptions& options,
                                                    double width, double max_height, const std::stop_token& stop = {});
// The answer key in two columns at the largest size from 10 to 80 that fits
// (else 10).
DocPtr build_answer_list_document(const ExportSource& source, const ExportOptions& options, double width,
                                  double max_height, const std::stop_token& stop = {});
// Stacked at the largest size from `min_pt` to 60 that fits (else `min_pt`).
DocPtr build_answer_list_stacked_document(const ExportSource& source, const ExportOptions& options, double width,
                                          double max_height, int min_pt = 8, const std::stop_token& stop = {});
// Two columns at `target_pt`, one point smaller at a time while too tall,
// never below `min_pt`.
DocPtr build_answer_list_document_at_pt(const ExportSource& source, const ExportOptions& options, double width,
                                        double max_height, int target_pt, int min_pt = 7,
                                        const std::stop_token& stop = {});
// One direction's clues for the landscape page at the largest size from 8 to
// 80 that fits (else 8), with that size.
std::pair<DocPtr, int> build_dynamic_single_direction_document(const ExportSource& source, const ExportOptions& options,
                                                               double width, double max_height, Direction direction,
                                                               const std::stop_token& stop = {});
