/*
 * Finds the largest text size whose measured height stays within a budget by halving the size
 * range, and derives the grid's share of the page from the height the clues then take. Heights go
 * through ParallelHeights, a cache that prefetch fills from several threads before the search asks
 * for them. Measuring functions are therefore called concurrently and must allow it. The halving
 * also relies on heights that do not shrink as the size grows.
 */
#include "export_dialog/export_fit.h"

#include <algorithm>
#include <future>
#include <map>
#include <mutex>

namespace export_fit {

namespace {

// Halvings announced at a time: seven probes, the next three levels of the
// search's tree.
constexpr int LOOKAHEAD_LEVELS = 3;

// Takes the same midpoints as the loop in search_size, following both outcomes of each trial. For
// sizes 1 to 15 and three levels it adds 8, 4, 2, 6, 12, 10 and 14, of which the search will use
// at most three.
void add_probes(int lo, int hi, int spacing, int levels, std::vector<std::pair<int, int>>& probes) {
  if (lo > hi || levels == 0) return;
  const int mid = (lo + hi) / 2;
  probes.emplace_back(mid, spacing);
  add_probes(lo, mid - 1, spacing, levels - 1, probes);
  add_probes(mid + 1, hi, spacing, levels - 1, probes);
}

}  // namespace

struct ParallelHeights::Cache {
  std::mutex mutex;
  std::map<std::pair<int, int>, double> heights;
};

ParallelHeights::ParallelHeights(HeightAt height_at)
    : _height_at(std::move(height_at)), _cache(std::make_unique<Cache>()) {}

ParallelHeights::~ParallelHeights() = default;

double ParallelHeights::operator()(int pt, int spacing_x100) {
  const std::pair<int, int> key(pt, spacing_x100);
  {
    const std::lock_guard<std::mutex> lock(_cache->mutex);
    const auto it = _cache->heights.find(key);
    if (it != _cache->heights.end()) return it->second;
  }
  // Measured with the mutex released, or the threads would wait for one another. Two may then
  // measure the same key; emplace keeps the first result.
  const double height = _height_at(pt, spacing_x100);
  const std::lock_guard<std::mutex> lock(_cache->mutex);
  _cache->heights.emplace(key, height);
  return height;
}

void ParallelHeights::prefetch(const std::vector<std::pair<int, int>>& probes) {
  std::vector<std::future<double>> measuring;
  measuring.reserve(probes.size());
  for (const auto& [pt, spacing] : probes) {
    {
      const std::lock_guard<std::mutex> lock(_cache->mutex);
      if (_cache->heights.contains({pt, spacing})) continue;
    }
    // The launch policy forces a thread per probe; the default one could defer the work to get()
    // and run it serially.
    measuring.push_back(
        std::async(std::launch::async, [this, pt = pt, spacing = spacing] { return (*this)(pt, spacing); }));
  }
  // Waits for every probe, and rethrows a failure of the measuring here.
  for (auto& height : measuring) height.get();
}

// The first spacing at which some size fits wins, even if a later one would allow a larger size.
// When nothing fits, the result is `low` with the last spacing, which exceeds the budget.
SizeChoice search_size(const HeightAt& height_at, double budget, int low, int high,
                       std::initializer_list<int> spacings_x100, const Prefetch& prefetch) {
  SizeChoice choice;
  for (int spacing : spacings_x100) {
    int lo = low;
    int hi = high;
    int found = -1;
    for (int step = 0; lo <= hi; ++step) {
      if (prefetch && step % LOOKAHEAD_LEVELS == 0) {
        std::vector<std::pair<int, int>> probes;
        add_probes(lo, hi, spacing, LOOKAHEAD_LEVELS, probes);
        prefetch(probes);
      }
      const int mid = (lo + hi) / 2;
      if (height_at(mid, spacing) <= budget) {
        found = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    choice.spacing_x100 = spacing;
    if (found >= 0) {
      choice.pt = found;
      return choice;
    }
    choice.pt = low;
  }
  return choice;
}

int fit_landscape_clue_pt(const std::function<double(int pt)>& height_at, double room) {
  // One line spacing: the user's stays as it is.
  ParallelHeights heights([&](int pt, int) { return height_at(pt); });
  return search_size(heights.height_function(), room, MIN_FONT_PT, MAX_FONT_PT, {0}, heights.prefetch_function()).pt;
}

// With a content height of 1000, a title of 50, gaps of 10 and 20 and clues of 420, 500 remain,
// giving 50 percent. Fractions are cut off and the result is held between 30 and 90.
int grid_share_percent(int content_h, double title_h, int title_gap, double clue_h, int gap_before_clues) {
  const double remaining = static_cast<double>(content_h) - title_h - title_gap - clue_h - gap_before_clues;
  const double raw = content_h > 0 ? remaining / content_h : 0.5;
  const int pct = static_cast<int>(raw * 100);
  return std::max(30, std::min(90, pct));
}

TextFit fit_text_sizes(int content_h, int margin_v, bool has_title, double title_h, const HeightAt& clue_height,
                       const HeightAt& answer_height) {
  const double used_title_h = has_title ? title_h : 0.0;
  const int title_gap = has_title ? static_cast<int>(margin_v * 0.5) : 0;

  // The two lists are searched at the same time, each measuring its trial
  // sizes on several threads; the sizes found are those of searching one
  // size after another.
  ParallelHeights answer_heights(answer_height);
  const double answer_budget = content_h * ANSWER_TARGET_FRACTION;
  // Declared after the cache and budget it refers to, so if the clue search throws, the future's
  // destructor waits for the thread before those are destroyed.
  std::future<SizeChoice> answer_search = std::async(std::launch::async, [&] {
    return search_size(answer_heights.height_function(), answer_budget, MIN_ANSWER_PT, MAX_ANSWER_PT, {110, 100, 90},
                       answer_heights.prefetch_function());
  });

  TextFit fit;
  ParallelHeights clue_heights(clue_height);
  const double clue_budget = content_h * CLUE_TARGET_FRACTION;
  const SizeChoice clue = search_size(clue_heights.height_function(), clue_budget, MIN_FONT_PT, MAX_FONT_PT,
                                      {120, 110, 100, 90}, clue_heights.prefetch_function());
  fit.clue_pt = clue.pt;
  fit.clue_spacing_x100 = clue.spacing_x100;
  const double clue_h = clue_heights(clue.pt, clue.spacing_x100);
  fit.grid_pct = grid_share_percent(content_h, used_title_h, title_gap, clue_h, margin_v);

  const SizeChoice answer = answer_search.get();
  fit.answer_pt = answer.pt;
  fit.answer_spacing_x100 = answer.spacing_x100;
  return fit;
}

}  // namespace export_fit
