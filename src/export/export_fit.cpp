#include "export/export_fit.h"

#include "common/worker_pool.h"
#include "export/export_documents.h"
#include "export/export_error.h"
#include "export/height_floor.h"

#include <QTextDocument>
#include <QThreadPool>

#include <algorithm>
#include <bit>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace export_fit {

namespace {

// Halvings announced at a time: seven probes, the next three levels of the
// search's tree.
constexpr int LOOKAHEAD_LEVELS = 3;

void add_probes(int lo, int hi, int spacing, int levels, std::vector<std::pair<int, int>>& probes) {
  if (lo > hi || levels == 0) return;
  const int mid = (lo + hi) / 2;
  probes.emplace_back(mid, spacing);
  add_probes(lo, mid - 1, spacing, levels - 1, probes);
  add_probes(mid + 1, hi, spacing, levels - 1, probes);
}

// The threads that lay the trial sizes out (a list can take seconds).
QThreadPool& layout_workers() {
  static QThreadPool& pool = lasting_worker_pool(QStringLiteral("Text layouts"));
  return pool;
}

}  // namespace

// Layouts run on threads of a pool (layout_workers), which can lay text out
// (they have what Qt's text layout needs of a thread); the threads that wait
// for them never lay out the full lists themselves, so a pool of any size
// finishes. Floors are taken on the asking thread, one at a time: they are
// small layouts, and several threads loading the same fonts at once mostly
// wait for each other.
struct ParallelHeights::Cache {
  std::mutex mutex;
  std::map<std::pair<int, int>, std::shared_future<double>> heights;
  std::map<std::pair<int, int>, double> floors;
};

ParallelHeights::ParallelHeights(HeightAt height_at, FloorAt floor_at, double budget, std::stop_token stop)
    : _height_at(std::move(height_at)),
      _floor_at(std::move(floor_at)),
      _budget(budget),
      _stop(std::move(stop)),
      _cache(std::make_unique<Cache>()) {}

ParallelHeights::~ParallelHeights() {
  // The layouts read the caller's state: none outlives this object.
  for (auto& entry : _cache->heights) entry.second.wait();
}

bool ParallelHeights::_too_tall_by_floor(int pt, int spacing_x100, double* floor) {
  if (!_floor_at) return false;
  const std::pair<int, int> key(pt, spacing_x100);
  std::optional<double> value;
  {
    const std::lock_guard<std::mutex> lock(_cache->mutex);
    const auto it = _cache->floors.find(key);
    if (it != _cache->floors.end()) value = it->second;
  }
  if (!value) {
    stop_if_asked(_stop);
    value = _floor_at(pt, spacing_x100);
    const std::lock_guard<std::mutex> lock(_cache->mutex);
    _cache->floors.emplace(key, *value);
  }
  if (floor) *floor = *value;
  return *value > _budget;
}

std::shared_future<double> ParallelHeights::_start(int pt, int spacing_x100) {
  const std::lock_guard<std::mutex> lock(_cache->mutex);
  const auto it = _cache->heights.find({pt, spacing_x100});
  if (it != _cache->heights.end()) return it->second;
  auto promise = std::make_shared<std::promise<double>>();
  std::shared_future<double> height = promise->get_future().share();
  _cache->heights.emplace(std::pair(pt, spacing_x100), height);
  layout_workers().start([promise, measure = &_height_at, stop = _stop, pt, spacing_x100] {
    try {
      // Sizes still waiting for a thread when the fit is stopped are not
      // laid out.
      stop_if_asked(stop);
      promise->set_value((*measure)(pt, spacing_x100));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return height;
}

double ParallelHeights::operator()(int pt, int spacing_x100) {
  stop_if_asked(_stop);
  double floor = 0.0;
  // Too tall either way: the floor stands for the height.
  if (_too_tall_by_floor(pt, spacing_x100, &floor)) return floor;
  return _start(pt, spacing_x100).get();
}

void ParallelHeights::prefetch(const std::vector<std::pair<int, int>>& probes) {
  for (auto& height : _announce(probes)) height.wait();
}

void ParallelHeights::announce(const std::vector<std::pair<int, int>>& probes) { _announce(probes); }

std::vector<std::shared_future<double>> ParallelHeights::_announce(const std::vector<std::pair<int, int>>& probes) {
  // The first probe is the one asked for next. When its floor decides it,
  // the search is in sizes too tall by far, where floors decide one after
  // another and nothing needs laying out ahead.
  stop_if_asked(_stop);
  std::vector<std::shared_future<double>> measuring;
  if (probes.empty() || _too_tall_by_floor(probes.front().first, probes.front().second, nullptr)) return measuring;
  measuring.reserve(probes.size());
  for (const auto& [pt, spacing] : probes)
    if (!_too_tall_by_floor(pt, spacing, nullptr)) measuring.push_back(_start(pt, spacing));
  return measuring;
}

SizeSearch::SizeSearch(double budget, int low, int high, std::initializer_list<int> spacings_x100)
    : _budget(budget), _low(low), _spacings(spacings_x100), _lo(low), _hi(high), _high(high) {
  // Halving n sizes takes at most as many probes as n has binary digits.
  const int sizes = std::max(0, high - low + 1);
  _most_probes = static_cast<int>(_spacings.size()) * static_cast<int>(std::bit_width(static_cast<unsigned>(sizes)));
  _done = _spacings.empty();
  _settle();
}

double SizeSearch::progress() const {
  if (_done || _most_probes == 0) return 1.0;
  return std::min(1.0, static_cast<double>(_probes) / _most_probes);
}

void SizeSearch::_settle() {
  while (!_done && _lo > _hi) {
    _choice.spacing_x100 = _spacings[_spacing];
    if (_found >= 0) {
      _choice.pt = _found;
      _done = true;
      return;
    }
    _choice.pt = _low;
    if (++_spacing == _spacings.size()) {
      _done = true;
      return;
    }
    _lo = _low;
    _hi = _high;
    _step = 0;
  }
}

std::vector<std::pair<int, int>> SizeSearch::lookahead() const {
  std::vector<std::pair<int, int>> probes;
  if (!_done && _step % LOOKAHEAD_LEVELS == 0) add_probes(_lo, _hi, _spacings[_spacing], LOOKAHEAD_LEVELS, probes);
  return probes;
}

void SizeSearch::take(double height) {
  const int mid = (_lo + _hi) / 2;
  if (height <= _budget) {
    _found = mid;
    _lo = mid + 1;
  } else {
    _hi = mid - 1;
  }
  ++_step;
  ++_probes;
  _settle();
}

SizeChoice search_size(const HeightAt& height_at, double budget, int low, int high,
                       std::initializer_list<int> spacings_x100, const Prefetch& prefetch, const std::stop_token& stop,
                       const Progress& progress) {
  SizeSearch search(budget, low, high, spacings_x100);
  while (!search.done()) {
    if (prefetch) {
      const std::vector<std::pair<int, int>> probes = search.lookahead();
      if (!probes.empty()) {
        stop_if_asked(stop);
        prefetch(probes);
      }
    }
    stop_if_asked(stop);
    const auto [pt, spacing] = search.next();
    search.take(height_at(pt, spacing));
    if (progress) progress(search.progress());
  }
  return search.result();
}

int fit_landscape_clue_pt(const std::function<double(int pt)>& height_at, double room,
                          const std::function<double(int pt)>& floor_at, const std::stop_token& stop,
                          const Progress& progress) {
  // One line spacing: the user's stays as it is.
  FloorAt floor;
  if (floor_at) floor = [&](int pt, int) { return floor_at(pt); };
  ParallelHeights heights([&](int pt, int) { return height_at(pt); }, floor, room, stop);
  return search_size(heights.height_function(), room, MIN_FONT_PT, MAX_FONT_PT, {0}, heights.prefetch_function(), stop,
                     progress)
      .pt;
}

int grid_share_percent(int content_h, double title_h, int title_gap, double clue_h, int gap_before_clues) {
  const double remaining = static_cast<double>(content_h) - title_h - title_gap - clue_h - gap_before_clues;
  const double raw = content_h > 0 ? remaining / content_h : 0.5;
  const int pct = static_cast<int>(raw * 100);
  return std::max(30, std::min(90, pct));
}

TextFit fit_text_sizes(int content_h, int margin_v, bool has_title, double title_h, const HeightAt& clue_height,
                       const HeightAt& answer_height, const FloorAt& clue_floor, const FloorAt& answer_floor,
                       const std::stop_token& stop, const Progress& progress) {
  const double used_title_h = has_title ? title_h : 0.0;
  const int title_gap = has_title ? static_cast<int>(margin_v * 0.5) : 0;

  // The two lists are searched at the same time, from this thread: each
  // search in turn announces the sizes of its next halvings, laid out on the
  // pool together with the other's, and takes the height of its next probe.
  // The sizes found are those of searching one size after another.
  const double answer_budget = content_h * ANSWER_TARGET_FRACTION;
  const double clue_budget = content_h * CLUE_TARGET_FRACTION;
  ParallelHeights answer_heights(answer_height, answer_floor, answer_budget, stop);
  ParallelHeights clue_heights(clue_height, clue_floor, clue_budget, stop);
  SizeSearch answer(answer_budget, MIN_ANSWER_PT, MAX_ANSWER_PT, {110, 100, 90});
  SizeSearch clue(clue_budget, MIN_FONT_PT, MAX_FONT_PT, {120, 110, 100, 90});
  const std::pair<SizeSearch*, ParallelHeights*> searches[] = {{&answer, &answer_heights}, {&clue, &clue_heights}};
  while (!answer.done() || !clue.done()) {
    for (const auto& [search, heights] : searches)
      if (!search->done()) heights->announce(search->lookahead());
    for (const auto& [search, heights] : searches) {
      if (search->done()) continue;
      const auto [pt, spacing] = search->next();
      search->take((*heights)(pt, spacing));
    }
    // Each search counts by the most probes it can take.
    if (progress)
      progress((answer.progress() * answer.most_probes() + clue.progress() * clue.most_probes()) /
               std::max(1, answer.most_probes() + clue.most_probes()));
  }

  TextFit fit;
  fit.clue_pt = clue.result().pt;
  fit.clue_spacing_x100 = clue.result().spacing_x100;
  // The real height: a size that does not fit may only have had its floor taken.
  double clue_h = clue_heights(fit.clue_pt, fit.clue_spacing_x100);
  if (clue_floor && clue_h > clue_budget) {
    stop_if_asked(stop);
    clue_h = clue_height(fit.clue_pt, fit.clue_spacing_x100);
  }
  fit.grid_pct = grid_share_percent(content_h, used_title_h, title_gap, clue_h, margin_v);
  fit.answer_pt = answer.result().pt;
  fit.answer_spacing_x100 = answer.result().spacing_x100;
  return fit;
}

PortraitLists portrait_lists(const ExportSource& source, const ExportOptions& base, int content_w) {
  // The options of one trial: a size and a line spacing for the clues or
  // the answers.
  const auto clue_trial = [base](int pt, int spacing_x100) {
    ExportOptions trial = base;
    trial.clue_font_pt = pt;
    trial.clue_line_spacing = spacing_x100 / 100.0;
    return trial;
  };
  const auto answer_trial = [base](int pt, int spacing_x100) {
    ExportOptions trial = base;
    trial.answer_font_pt = pt;
    trial.answer_line_spacing = spacing_x100 / 100.0;
    return trial;
  };
  return {
      [=](int pt, int spacing_x100) {
        return build_clues_document(source, clue_trial(pt, spacing_x100), content_w, pt)->size().height();
      },
      [=](int pt, int spacing_x100) {
        return build_answer_document_at_size(source, answer_trial(pt, spacing_x100), content_w, pt)->size().height();
      },
      [=](int pt, int spacing_x100) {
        return height_floor::clues(source, clue_trial(pt, spacing_x100), content_w, pt);
      },
      [=](int pt, int spacing_x100) {
        return height_floor::answers(source, answer_trial(pt, spacing_x100), content_w, pt, false);
      },
  };
}

}  // namespace export_fit

// --- The lists at the largest size that fits ------------------------------

namespace {

bool fits(const QTextDocument& doc, double max_height) { return doc.size().height() <= max_height; }

// The largest size of [low, high] whose document fits, by bisection; the
// document at `fallback` when none fits. A size whose floor (a lower bound
// on its height) is already too tall is not laid out.
std::pair<DocPtr, int> bisect_size(int low, int high, int fallback, double max_height,
                                   const std::function<DocPtr(int)>& build, const std::function<double(int)>& floor,
                                   const std::stop_token& stop) {
  DocPtr best;
  int best_size = fallback;
  while (low <= high) {
    const int mid = (low + high) / 2;
    stop_if_asked(stop);
    if (floor(mid) > max_height) {
      high = mid - 1;
      continue;
    }
    stop_if_asked(stop);
    DocPtr doc = build(mid);
    if (fits(*doc, max_height)) {
      best = std::move(doc);
      best_size = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  if (!best) {
    stop_if_asked(stop);
    best = build(fallback);
  }
  return {std::move(best), best_size};
}

}  // namespace

std::pair<DocPtr, int> build_dynamic_clues_document(const ExportSource& source, const ExportOptions& options,
                                                    double width, double max_height, const std::stop_token& stop) {
  return bisect_size(
      10, 80, 10, max_height, [&](int pt) { return build_clues_document(source, options, width, pt); },
      [&](int pt) { return height_floor::clues(source, options, width, pt); }, stop);
}

DocPtr build_answer_list_document(const ExportSource& source, const ExportOptions& options, double width,
                                  double max_height, const std::stop_token& stop) {
  return bisect_size(
             10, 80, 10, max_height, [&](int pt) { return build_answer_document_at_size(source, options, width, pt); },
             [&](int pt) { return height_floor::answers(source, options, width, pt, false); }, stop)
      .first;
}

DocPtr build_answer_list_stacked_document(const ExportSource& source, const ExportOptions& options, double width,
                                          double max_height, int min_pt, const std::stop_token& stop) {
  return bisect_size(
             min_pt, 60, min_pt, max_height,
             [&](int pt) { return build_answer_document_stacked_at_size(source, options, width, pt); },
             [&](int pt) { return height_floor::answers(source, options, width, pt, true); }, stop)
      .first;
}

DocPtr build_answer_list_document_at_pt(const ExportSource& source, const ExportOptions& options, double width,
                                        double max_height, int target_pt, int min_pt, const std::stop_token& stop) {
  // Sizes whose floor is already too tall are passed over unbuilt; the
  // size where the steps stop is built.
  for (int pt = target_pt;; --pt) {
    stop_if_asked(stop);
    if (pt > min_pt && height_floor::answers(source, options, width, pt, false) > max_height) continue;
    stop_if_asked(stop);
    DocPtr doc = build_answer_document_at_size(source, options, width, pt);
    if (fits(*doc, max_height) || pt <= min_pt) return doc;
  }
}

std::pair<DocPtr, int> build_dynamic_single_direction_document(const ExportSource& source, const ExportOptions& options,
                                                               double width, double max_height, Direction direction,
                                                               const std::stop_token& stop) {
  return bisect_size(
      8, 80, 8, max_height,
      [&](int pt) { return build_single_direction_document(source, options, width, pt, direction); },
      [&](int pt) { return height_floor::single_direction(source, options, width, pt, direction); }, stop);
}
