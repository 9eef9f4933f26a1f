#include "crossword/engine.h"

#include "common/text.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_set>

// ---------------------------------------------------------------------------
// The process-wide seed source of the Shake.

namespace {
std::mutex g_seed_mutex;
SeedSource g_seed_source;

SeedSource& seed_source() {
  if (!g_seed_source) g_seed_source = default_seed_source();
  return g_seed_source;
}
}  // namespace

SeedSource default_seed_source() {
  auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
  return [engine]() -> std::int64_t {
    std::uniform_int_distribution<std::int64_t> dist(0, 2147483647);
    return dist(*engine);
  };
}

void set_seed_source(SeedSource source) {
  std::lock_guard<std::mutex> lock(g_seed_mutex);
  g_seed_source = std::move(source);
}

static std::int64_t draw_shake_seed() {
  std::lock_guard<std::mutex> lock(g_seed_mutex);
  return seed_source()();
}

// ---------------------------------------------------------------------------
// Phrase filter shared by both layouts.

namespace {

// The grid text of a phrase: every blank removed, then upper-cased.
QString strip(const QString& phrase) {
  QString out = phrase;
  out.remove(QLatin1Char(' '));
  return text::upper(out);
}

struct Entry {
  QString display;
  QString grid_text;
  std::u32string letters;
  int orig_idx = 0;
};

std::vector<Entry> accept_phrases(const QStringList& phrases) {
  std::vector<Entry> clean;
  std::unordered_set<std::u32string> seen;
  for (const QString& phrase : phrases) {
    const QString display = text::upper(text::strip(phrase));
    const QString grid_text = strip(display);
    std::u32string letters = text::to_u32(grid_text);
    if (letters.size() < 2) continue;
    if (!std::all_of(letters.begin(), letters.end(), text::is_letter)) continue;
    if (seen.contains(letters)) continue;
    seen.insert(letters);
    Entry e;
    e.display = display;
    e.grid_text = grid_text;
    e.letters = std::move(letters);
    e.orig_idx = static_cast<int>(clean.size());
    clean.push_back(std::move(e));
  }
  return clean;
}

int color_for(int orig_idx, int color_offset) {
  const int m = (orig_idx + color_offset) % 12;
  return m < 0 ? m + 12 : m;
}

void place(GridState& grid, const Entry& e, int row, int col, Direction dir, int color_offset) {
  PlacedWord w;
  w.text = e.grid_text;
  w.word_id = grid.next_id();
  w.start_row = row;
  w.start_col = col;
  w.direction = dir;
  w.color_index = color_for(e.orig_idx, color_offset);
  w.display_text = e.display;
  grid.add_word(w);
}

// Where an entry goes: the search's choice for it.
struct Placement {
  const Entry* entry;
  int row;
  int col;
  Direction direction;
};

// A layout before it becomes a grid: the entries placed, in placement order,
// the ones that found no place, and the index of the cells they fill.
struct Plan {
  std::vector<Placement> placed;
  std::vector<const Entry*> unplaced;
  LayoutIndex index;
};

// Places the entries in the given order: the first across on row 0, every
// further one where the search puts it, or in the unplaced list. An entry of
// more letters than a layout takes goes to the unplaced list at once, without
// a search. The index follows word by word, so no search rebuilds it. Throws
// LayoutStopped before the next word once `stop` is requested.
template <typename Search>
Plan plan_layout(const std::vector<const Entry*>& order, Search search, const std::stop_token& stop) {
  Plan plan;
  std::size_t longest = 0;
  for (const Entry* e : order)
    if (e->letters.size() <= CrosswordEngine::MAX_PHRASE_LETTERS) longest = std::max(longest, e->letters.size());
  plan.index = LayoutIndex(longest);
  const auto put = [&plan](const Entry& e, int row, int col, Direction dir) {
    plan.placed.push_back(Placement{&e, row, col, dir});
    plan.index.add_word(e.letters, row, col, dir);
  };
  for (const Entry* e : order) {
    if (stop.stop_requested()) throw LayoutStopped();
    if (e->letters.size() > CrosswordEngine::MAX_PHRASE_LETTERS) {
      plan.unplaced.push_back(e);
      continue;
    }
    if (plan.placed.empty()) {
      put(*e, 0, -(static_cast<int>(e->letters.size()) / 2), Direction::ACROSS);
      continue;
    }
    const std::optional<Candidate> c = search(e->letters, plan.index);
    if (!c) {
      plan.unplaced.push_back(e);
      continue;
    }
    put(*e, c->row, c->col, c->direction);
  }
  return plan;
}

// The grid of a plan: the words added in placement order (ids from 0), then
// numbered.
LayoutResult realize(const Plan& plan, int color_offset) {
  LayoutResult result;
  for (const Placement& p : plan.placed) place(result.grid, *p.entry, p.row, p.col, p.direction, color_offset);
  for (const Entry* e : plan.unplaced) result.unplaced.append(e->display);
  result.grid.assign_numbers();
  return result;
}

// The share of the box's cells that hold a letter.
double density_of(std::size_t cells, const Bounds& b) {
  const std::int64_t area =
      (static_cast<std::int64_t>(b.max_row) - b.min_row + 1) * (static_cast<std::int64_t>(b.max_col) - b.min_col + 1);
  return static_cast<double>(cells) / static_cast<double>(area);
}

// The seeded order: every entry draws its priority (length plus a uniform
// draw in [-2, 2)) in list order; then a stable sort, highest first. Entries
// too long for a layout draw nothing and come first, to be left out: the
// other entries are laid out as they would be without them.
std::vector<const Entry*> shuffled_order(const std::vector<Entry>& clean, LayoutRandom& rng) {
  std::vector<const Entry*> order;
  order.reserve(clean.size());
  std::vector<std::pair<double, const Entry*>> indexed;
  indexed.reserve(clean.size());
  for (const Entry& e : clean) {
    if (e.letters.size() > CrosswordEngine::MAX_PHRASE_LETTERS) {
      order.push_back(&e);
      continue;
    }
    const double u = rng.uniform(-2.0, 2.0);
    indexed.emplace_back(static_cast<double>(e.letters.size()) + u, &e);
  }
  std::stable_sort(indexed.begin(), indexed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [priority, entry] : indexed) order.push_back(entry);
  return order;
}

}  // namespace

// ---------------------------------------------------------------------------
// Layouts.

LayoutResult CrosswordEngine::build(const QStringList& phrases, int color_offset, const std::stop_token& stop) const {
  std::vector<Entry> clean = accept_phrases(phrases);
  std::vector<const Entry*> order;
  order.reserve(clean.size());
  for (const Entry& e : clean) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(),
                   [](const Entry* a, const Entry* b) { return a->letters.size() > b->letters.size(); });
  const Plan plan = plan_layout(
      order,
      [](const std::u32string& word, const LayoutIndex& index) { return placement::best_placement(word, index); },
      stop);
  return realize(plan, color_offset);
}

LayoutResult CrosswordEngine::build_with_seed(const QStringList& phrases, std::int64_t seed, int color_offset,
                                              const std::stop_token& stop) const {
  return _build_shuffled(phrases, seed, color_offset, stop);
}

namespace {
// The plan of one seeded layout of accepted entries.
Plan plan_shuffled(const std::vector<Entry>& clean, std::int64_t seed, const std::stop_token& stop) {
  LayoutRandom rng(seed);
  if (clean.empty()) return Plan();
  return plan_layout(
      shuffled_order(clean, rng),
      [&rng](const std::u32string& word, const LayoutIndex& index) {
        return placement::best_placement_stochastic(word, index, rng);
      },
      stop);
}
}  // namespace

LayoutResult CrosswordEngine::_build_shuffled(const QStringList& phrases, std::int64_t seed, int color_offset,
                                              const std::stop_token& stop) const {
  const std::vector<Entry> clean = accept_phrases(phrases);
  return realize(plan_shuffled(clean, seed, stop), color_offset);
}

double CrosswordEngine::layout_density(const GridState& grid) {
  if (grid.cells().empty()) return 0.0;
  return density_of(grid.cells().size(), grid.get_bounds());
}

ShakeResult CrosswordEngine::shake(const QStringList& phrases, int trials, const std::stop_token& stop) const {
  ShakeResult best;
  best.unplaced = phrases;
  if (trials <= 0) return best;

  // Every seed is drawn first, in trial order; the layouts are then planned
  // side by side, each with its own generator, and compared in trial order,
  // so the result does not depend on which one finishes first. Only the
  // winner is made into a grid.
  std::vector<std::int64_t> seeds;
  seeds.reserve(static_cast<size_t>(trials));
  for (int t = 0; t < trials; ++t) seeds.push_back(draw_shake_seed());

  const std::vector<Entry> clean = accept_phrases(phrases);
  std::vector<Plan> plans(seeds.size());
  // A trial that is stopped ends the others at their next word: every
  // thread is joined before the stop goes on to the caller.
  std::atomic<size_t> next{0};
  std::atomic<bool> stopped{false};
  const auto worker = [&] {
    for (size_t t = next++; t < seeds.size(); t = next++) {
      try {
        plans[t] = plan_shuffled(clean, seeds[t], stop);
      } catch (const LayoutStopped&) {
        stopped = true;
        return;
      }
    }
  };
  const size_t threads = std::min<size_t>(seeds.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (size_t i = 1; i < threads; ++i) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
  if (stopped) throw LayoutStopped();

  // The layout that places the most words wins, and among those the densest;
  // on a tie the earlier trial stays.
  size_t winner = 0;
  double best_density = -1.0;
  for (size_t t = 0; t < plans.size(); ++t) {
    const Plan& plan = plans[t];
    const double density = plan.index.empty() ? 0.0 : density_of(plan.index.size(), plan.index.bounds());
    const size_t placed = plan.placed.size();
    if (t == 0 || placed > plans[winner].placed.size() ||
        (placed == plans[winner].placed.size() && density > best_density)) {
      winner = t;
      best_density = density;
    }
  }
  LayoutResult result = realize(plans[winner], 0);
  best.grid = std::move(result.grid);
  best.unplaced = std::move(result.unplaced);
  best.seed = seeds[winner];
  return best;
}
