#include "crossword/engine.h"

#include "common/text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_set>

// ---------------------------------------------------------------------------
// LayoutRandom: the reference MT19937 with init_by_array seeding.

namespace {
constexpr int MT_N = 624;
constexpr int MT_M = 397;
constexpr std::uint32_t MATRIX_A = 0x9908b0dfU;
constexpr std::uint32_t UPPER_MASK = 0x80000000U;
constexpr std::uint32_t LOWER_MASK = 0x7fffffffU;
}  // namespace

LayoutRandom::LayoutRandom(std::int64_t seed) {
  // The absolute value, without overflow for the most negative seed.
  const std::uint64_t magnitude =
      seed < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(seed) : static_cast<std::uint64_t>(seed);
  std::vector<std::uint32_t> key;
  key.push_back(static_cast<std::uint32_t>(magnitude & 0xffffffffU));
  if (magnitude >> 32) key.push_back(static_cast<std::uint32_t>(magnitude >> 32));
  _init_by_array(key);
}

void LayoutRandom::_init_genrand(std::uint32_t s) {
  _mt[0] = s;
  for (_mti = 1; _mti < MT_N; ++_mti) {
    const std::uint32_t prev = _mt[static_cast<size_t>(_mti - 1)];
    _mt[static_cast<size_t>(_mti)] = 1812433253U * (prev ^ (prev >> 30)) + static_cast<std::uint32_t>(_mti);
  }
}

void LayoutRandom::_init_by_array(const std::vector<std::uint32_t>& key) {
  _init_genrand(19650218U);
  const int key_length = static_cast<int>(key.size());
  int i = 1;
  int j = 0;
  for (int k = std::max(MT_N, key_length); k; --k) {
    const std::uint32_t prev = _mt[static_cast<size_t>(i - 1)];
    _mt[static_cast<size_t>(i)] = (_mt[static_cast<size_t>(i)] ^ ((prev ^ (prev >> 30)) * 1664525U)) +
                                  key[static_cast<size_t>(j)] + static_cast<std::uint32_t>(j);
    ++i;
    ++j;
    if (i >= MT_N) {
      _mt[0] = _mt[MT_N - 1];
      i = 1;
    }
    if (j >= key_length) j = 0;
  }
  for (int k = MT_N - 1; k; --k) {
    const std::uint32_t prev = _mt[static_cast<size_t>(i - 1)];
    _mt[static_cast<size_t>(i)] =
        (_mt[static_cast<size_t>(i)] ^ ((prev ^ (prev >> 30)) * 1566083941U)) - static_cast<std::uint32_t>(i);
    ++i;
    if (i >= MT_N) {
      _mt[0] = _mt[MT_N - 1];
      i = 1;
    }
  }
  _mt[0] = 0x80000000U;
  _mti = MT_N;
}

std::uint32_t LayoutRandom::genrand_int32() {
  static constexpr std::uint32_t MAG01[2] = {0x0U, MATRIX_A};
  std::uint32_t y;
  if (_mti >= MT_N) {
    int kk = 0;
    for (; kk < MT_N - MT_M; ++kk) {
      y = (_mt[static_cast<size_t>(kk)] & UPPER_MASK) | (_mt[static_cast<size_t>(kk + 1)] & LOWER_MASK);
      _mt[static_cast<size_t>(kk)] = _mt[static_cast<size_t>(kk + MT_M)] ^ (y >> 1) ^ MAG01[y & 0x1U];
    }
    for (; kk < MT_N - 1; ++kk) {
      y = (_mt[static_cast<size_t>(kk)] & UPPER_MASK) | (_mt[static_cast<size_t>(kk + 1)] & LOWER_MASK);
      _mt[static_cast<size_t>(kk)] = _mt[static_cast<size_t>(kk + (MT_M - MT_N))] ^ (y >> 1) ^ MAG01[y & 0x1U];
    }
    y = (_mt[MT_N - 1] & UPPER_MASK) | (_mt[0] & LOWER_MASK);
    _mt[MT_N - 1] = _mt[MT_M - 1] ^ (y >> 1) ^ MAG01[y & 0x1U];
    _mti = 0;
  }
  y = _mt[static_cast<size_t>(_mti++)];
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9d2c5680U;
  y ^= (y << 15) & 0xefc60000U;
  y ^= (y >> 18);
  return y;
}

double LayoutRandom::random() {
  const std::uint32_t a = genrand_int32() >> 5;
  const std::uint32_t b = genrand_int32() >> 6;
  return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) * (1.0 / 9007199254740992.0);
}

double LayoutRandom::uniform(double lo, double hi) { return lo + (hi - lo) * random(); }

std::uint32_t LayoutRandom::_getrandbits(int k) { return genrand_int32() >> (32 - k); }

std::size_t LayoutRandom::choice_index(std::size_t n) {
  int k = 0;
  for (std::size_t v = n; v; v >>= 1) ++k;
  std::uint32_t r = _getrandbits(k);
  while (r >= n) r = _getrandbits(k);
  return r;
}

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
// a search. The index follows word by word, so no search rebuilds it.
template <typename Search>
Plan plan_layout(const std::vector<const Entry*>& order, Search search) {
  Plan plan;
  const auto put = [&plan](const Entry& e, int row, int col, Direction dir) {
    plan.placed.push_back(Placement{&e, row, col, dir});
    plan.index.add_word(e.letters, row, col, dir);
  };
  for (const Entry* e : order) {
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

// One cell of a GridState in the index's terms.
LayoutIndex::Cell grid_cell(const GridState& grid, int row, int col) {
  LayoutIndex::Cell cell;
  const Letter* letter = grid.cells().find(CellPos{row, col});
  if (!letter) return cell;
  cell.ch = letter->ch;
  for (int wid : letter->word_ids)
    if (const PlacedWord* pw = grid.words().find(wid)) cell.directions |= LayoutIndex::direction_bit(pw->direction);
  return cell;
}

// Whether a letter of a word running in `direction` may stand in the empty
// cell (row, col): no letter above and below an across word, none left and
// right of a down word.
template <typename CellAt>
bool sides_free(const CellAt& cell_at, int row, int col, Direction direction) {
  if (direction == Direction::ACROSS) return !cell_at(row - 1, col).ch && !cell_at(row + 1, col).ch;
  return !cell_at(row, col - 1).ch && !cell_at(row, col + 1).ch;
}

// The legality tests and the crossing points of one placement, in the order
// that decides it; `bonus` is asked only for a legal placement.
template <typename CellAt, typename Bonus>
std::optional<Candidate> evaluate_with(const std::u32string& word, int start_row, int start_col, Direction direction,
                                       const CellAt& cell_at, const Bonus& bonus) {
  const int dr = direction == Direction::DOWN ? 1 : 0;
  const int dc = direction == Direction::ACROSS ? 1 : 0;
  const std::uint8_t own_direction = LayoutIndex::direction_bit(direction);
  double score = 0.0;
  int intersections = 0;
  const int n = static_cast<int>(word.size());
  for (int i = 0; i < n; ++i) {
    const int r = start_row + i * dr;
    const int c = start_col + i * dc;
    const LayoutIndex::Cell existing = cell_at(r, c);
    if (existing.ch) {
      if (existing.ch != word[static_cast<size_t>(i)]) return std::nullopt;
      // A word may not share a cell with a word of its own direction.
      if (existing.directions & own_direction) return std::nullopt;
      score = score + static_cast<double>(CrosswordEngine::INTERSECTION_SCORE + CrosswordEngine::PERPENDICULAR_BONUS);
      ++intersections;
    } else if (!sides_free(cell_at, r, c, direction)) {
      return std::nullopt;
    }
  }
  if (cell_at(start_row - dr, start_col - dc).ch) return std::nullopt;
  if (cell_at(start_row + n * dr, start_col + n * dc).ch) return std::nullopt;
  score = score + bonus();
  return Candidate{start_row, start_col, direction, score, intersections};
}

// The compactness bonus of a word of n letters against the box of a grid
// that has cells. Each double operation is rounded on its own, in this order.
double compactness_in_box(const Bounds& b, std::int64_t n, int start_row, int start_col, Direction direction) {
  const std::int64_t min_r = b.min_row, min_c = b.min_col, max_r = b.max_row, max_c = b.max_col;

  const double centroid_r = static_cast<double>(min_r + max_r) / 2.0;
  const double centroid_c = static_cast<double>(min_c + max_c) / 2.0;

  const std::int64_t dr = direction == Direction::DOWN ? 1 : 0;
  const std::int64_t dc = direction == Direction::ACROSS ? 1 : 0;
  const std::int64_t end_r = start_row + (n - 1) * dr;
  const std::int64_t end_c = start_col + (n - 1) * dc;

  const double word_center_r = static_cast<double>(start_row + end_r) / 2.0;
  const double word_center_c = static_cast<double>(start_col + end_c) / 2.0;

  const std::int64_t spread = std::max({max_r - min_r, max_c - min_c, std::int64_t{1}});

  const double diff_r = word_center_r - centroid_r;
  const double diff_c = word_center_c - centroid_c;
  const double sq_r = diff_r * diff_r;
  const double sq_c = diff_c * diff_c;
  const double dist = std::sqrt(sq_r + sq_c);

  const double t1 = static_cast<double>(spread) * 1.5;
  const double t2 = dist / t1;
  const double t3 = 1.0 - t2;
  const double t4 = 10.0 * t3;
  const double proximity_bonus = t4 > 0.0 ? t4 : 0.0;

  const std::int64_t cur_h = std::max(max_r - min_r + 1, std::int64_t{1});
  const std::int64_t cur_w = std::max(max_c - min_c + 1, std::int64_t{1});
  const double cur_aspect = static_cast<double>(std::max(cur_h, cur_w)) / static_cast<double>(std::min(cur_h, cur_w));

  const std::int64_t new_min_r = std::min<std::int64_t>(min_r, start_row);
  const std::int64_t new_max_r = std::max<std::int64_t>(max_r, end_r);
  const std::int64_t new_min_c = std::min<std::int64_t>(min_c, start_col);
  const std::int64_t new_max_c = std::max<std::int64_t>(max_c, end_c);
  const std::int64_t new_h = std::max(new_max_r - new_min_r + 1, std::int64_t{1});
  const std::int64_t new_w = std::max(new_max_c - new_min_c + 1, std::int64_t{1});
  const double new_aspect = static_cast<double>(std::max(new_h, new_w)) / static_cast<double>(std::min(new_h, new_w));

  const double aspect_score = (cur_aspect - new_aspect) * 4.0;
  return proximity_bonus + aspect_score;
}

// The ranking of candidates: more crossings first, then the higher score.
bool ranks_before(const Candidate& a, const Candidate& b) {
  if (a.intersections != b.intersections) return a.intersections > b.intersections;
  return a.score > b.score;
}

}  // namespace

// ---------------------------------------------------------------------------
// Placement legality and scoring.

bool CrosswordEngine::_adjacency_ok(int row, int col, Direction direction, const GridState& grid) const {
  return sides_free([&grid](int r, int c) { return grid_cell(grid, r, c); }, row, col, direction);
}

std::optional<Candidate> CrosswordEngine::_evaluate(const std::u32string& word, int start_row, int start_col,
                                                    Direction direction, const GridState& grid,
                                                    const std::optional<Bounds>& bounds) const {
  return evaluate_with(
      word, start_row, start_col, direction, [&grid](int r, int c) { return grid_cell(grid, r, c); },
      [&] { return _compactness_bonus(word, start_row, start_col, direction, grid, bounds); });
}

double CrosswordEngine::_compactness_bonus(const std::u32string& word, int start_row, int start_col,
                                           Direction direction, const GridState& grid,
                                           const std::optional<Bounds>& bounds) const {
  if (grid.cells().empty()) return 0.0;
  return compactness_in_box(bounds ? *bounds : grid.get_bounds(), static_cast<std::int64_t>(word.size()), start_row,
                            start_col, direction);
}

// ---------------------------------------------------------------------------
// Candidate search.

std::vector<Candidate> CrosswordEngine::_generate_candidates(const std::u32string& word, const GridState& grid) const {
  return _generate_candidates(word, LayoutIndex::from_grid(grid));
}

std::vector<Candidate> CrosswordEngine::_generate_candidates(const std::u32string& word,
                                                             const LayoutIndex& index) const {
  std::vector<Candidate> candidates;
  _for_each_candidate(word, index, [&candidates](const Candidate& c) { candidates.push_back(c); });
  return candidates;
}

template <typename Sink>
void CrosswordEngine::_for_each_candidate(const std::u32string& word, const LayoutIndex& index, Sink&& sink) const {
  if (index.empty()) return;
  const Bounds& bounds = index.bounds();
  const auto cell_at = [&index](int r, int c) { return index.at(r, c); };
  const int n = static_cast<int>(word.size());
  for (int i = 0; i < n; ++i) {
    const std::vector<CellPos>* anchors = index.positions(word[static_cast<size_t>(i)]);
    if (!anchors) continue;
    for (const CellPos& anchor : *anchors) {
      const std::uint8_t anchor_directions = index.at(anchor.row, anchor.col).directions;
      for (const Direction d : {Direction::ACROSS, Direction::DOWN}) {
        // A word running through the anchor in this direction already
        // refuses the placement: the evaluation would end the same way.
        if (anchor_directions & LayoutIndex::direction_bit(d)) continue;
        const int row = d == Direction::ACROSS ? anchor.row : anchor.row - i;
        const int col = d == Direction::ACROSS ? anchor.col - i : anchor.col;
        if (auto c =
                evaluate_with(word, row, col, d, cell_at, [&] { return compactness_in_box(bounds, n, row, col, d); }))
          sink(*c);
      }
    }
  }
}

std::optional<Candidate> CrosswordEngine::_best_placement(const std::u32string& word, const GridState& grid) const {
  return _best_placement(word, LayoutIndex::from_grid(grid));
}

std::optional<Candidate> CrosswordEngine::_best_placement(const std::u32string& word, const LayoutIndex& index) const {
  // The first of the candidates that no later one outranks; on equal
  // crossings and score, across before down.
  std::optional<Candidate> best;
  _for_each_candidate(word, index, [&best](const Candidate& c) {
    if (!best || ranks_before(c, *best) ||
        (!ranks_before(*best, c) && c.direction == Direction::ACROSS && best->direction != Direction::ACROSS))
      best = c;
  });
  return best;
}

std::vector<Candidate> CrosswordEngine::_ranked_candidates_stochastic(const std::u32string& word,
                                                                      const GridState& grid) const {
  std::vector<Candidate> candidates = _generate_candidates(word, grid);
  std::stable_sort(candidates.begin(), candidates.end(), ranks_before);
  return candidates;
}

std::optional<Candidate> CrosswordEngine::_best_placement_stochastic(const std::u32string& word, const GridState& grid,
                                                                     LayoutRandom& rng) const {
  return _best_placement_stochastic(word, LayoutIndex::from_grid(grid), rng);
}

std::optional<Candidate> CrosswordEngine::_best_placement_stochastic(const std::u32string& word,
                                                                     const LayoutIndex& index,
                                                                     LayoutRandom& rng) const {
  // The first three of the stable ranking, kept as the candidates come:
  // a candidate goes after every kept one that it does not outrank.
  std::vector<Candidate> top;
  top.reserve(4);
  _for_each_candidate(word, index, [&top](const Candidate& c) {
    auto at = std::find_if(top.begin(), top.end(), [&c](const Candidate& kept) { return ranks_before(c, kept); });
    if (at == top.end() && top.size() == 3) return;
    top.insert(at, c);
    if (top.size() > 3) top.pop_back();
  });
  if (top.empty()) return std::nullopt;
  return rng.choice(top);
}

// ---------------------------------------------------------------------------
// Layouts.

LayoutResult CrosswordEngine::build(const QStringList& phrases, int color_offset) const {
  std::vector<Entry> clean = accept_phrases(phrases);
  std::vector<const Entry*> order;
  order.reserve(clean.size());
  for (const Entry& e : clean) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(),
                   [](const Entry* a, const Entry* b) { return a->letters.size() > b->letters.size(); });
  const Plan plan = plan_layout(
      order, [this](const std::u32string& word, const LayoutIndex& index) { return _best_placement(word, index); });
  return realize(plan, color_offset);
}

LayoutResult CrosswordEngine::build_with_seed(const QStringList& phrases, std::int64_t seed, int color_offset) const {
  return _build_shuffled(phrases, seed, color_offset);
}

namespace {
// The plan of one seeded layout of accepted entries.
Plan plan_shuffled(const CrosswordEngine& engine, const std::vector<Entry>& clean, std::int64_t seed) {
  LayoutRandom rng(seed);
  if (clean.empty()) return Plan();
  return plan_layout(shuffled_order(clean, rng), [&engine, &rng](const std::u32string& word, const LayoutIndex& index) {
    return engine._best_placement_stochastic(word, index, rng);
  });
}
}  // namespace

LayoutResult CrosswordEngine::_build_shuffled(const QStringList& phrases, std::int64_t seed, int color_offset) const {
  const std::vector<Entry> clean = accept_phrases(phrases);
  return realize(plan_shuffled(*this, clean, seed), color_offset);
}

double CrosswordEngine::_layout_density(const GridState& grid) {
  if (grid.cells().empty()) return 0.0;
  return density_of(grid.cells().size(), grid.get_bounds());
}

ShakeResult CrosswordEngine::shake(const QStringList& phrases, int trials) const {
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
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    for (size_t t = next++; t < seeds.size(); t = next++) plans[t] = plan_shuffled(*this, clean, seeds[t]);
  };
  const size_t threads = std::min<size_t>(seeds.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (size_t i = 1; i < threads; ++i) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();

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
