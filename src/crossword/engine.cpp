#include "crossword/engine.h"

#include "common/text.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <unordered_map>
#include <unordered_set>

// ---------------------------------------------------------------------------
// LayoutRandom: the reference MT19937 with init_by_array seeding.

namespace {
constexpr int kN = 624;
constexpr int kM = 397;
constexpr std::uint32_t kMatrixA = 0x9908b0dfU;
constexpr std::uint32_t kUpperMask = 0x80000000U;
constexpr std::uint32_t kLowerMask = 0x7fffffffU;
}  // namespace

LayoutRandom::LayoutRandom(std::int64_t seed) {
  // The absolute value, without overflow for the most negative seed.
  const std::uint64_t magnitude =
      seed < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(seed) : static_cast<std::uint64_t>(seed);
  std::vector<std::uint32_t> key;
  key.push_back(static_cast<std::uint32_t>(magnitude & 0xffffffffU));
  if (magnitude >> 32) key.push_back(static_cast<std::uint32_t>(magnitude >> 32));
  init_by_array(key);
}

void LayoutRandom::init_genrand(std::uint32_t s) {
  mt_[0] = s;
  for (mti_ = 1; mti_ < kN; ++mti_) {
    const std::uint32_t prev = mt_[static_cast<size_t>(mti_ - 1)];
    mt_[static_cast<size_t>(mti_)] = 1812433253U * (prev ^ (prev >> 30)) + static_cast<std::uint32_t>(mti_);
  }
}

void LayoutRandom::init_by_array(const std::vector<std::uint32_t>& key) {
  init_genrand(19650218U);
  const int key_length = static_cast<int>(key.size());
  int i = 1;
  int j = 0;
  for (int k = std::max(kN, key_length); k; --k) {
    const std::uint32_t prev = mt_[static_cast<size_t>(i - 1)];
    mt_[static_cast<size_t>(i)] = (mt_[static_cast<size_t>(i)] ^ ((prev ^ (prev >> 30)) * 1664525U)) +
                                  key[static_cast<size_t>(j)] + static_cast<std::uint32_t>(j);
    ++i;
    ++j;
    if (i >= kN) {
      mt_[0] = mt_[kN - 1];
      i = 1;
    }
    if (j >= key_length) j = 0;
  }
  for (int k = kN - 1; k; --k) {
    const std::uint32_t prev = mt_[static_cast<size_t>(i - 1)];
    mt_[static_cast<size_t>(i)] =
        (mt_[static_cast<size_t>(i)] ^ ((prev ^ (prev >> 30)) * 1566083941U)) - static_cast<std::uint32_t>(i);
    ++i;
    if (i >= kN) {
      mt_[0] = mt_[kN - 1];
      i = 1;
    }
  }
  mt_[0] = 0x80000000U;
  mti_ = kN;
}

std::uint32_t LayoutRandom::genrand_int32() {
  static constexpr std::uint32_t mag01[2] = {0x0U, kMatrixA};
  std::uint32_t y;
  if (mti_ >= kN) {
    int kk = 0;
    for (; kk < kN - kM; ++kk) {
      y = (mt_[static_cast<size_t>(kk)] & kUpperMask) | (mt_[static_cast<size_t>(kk + 1)] & kLowerMask);
      mt_[static_cast<size_t>(kk)] = mt_[static_cast<size_t>(kk + kM)] ^ (y >> 1) ^ mag01[y & 0x1U];
    }
    for (; kk < kN - 1; ++kk) {
      y = (mt_[static_cast<size_t>(kk)] & kUpperMask) | (mt_[static_cast<size_t>(kk + 1)] & kLowerMask);
      mt_[static_cast<size_t>(kk)] = mt_[static_cast<size_t>(kk + (kM - kN))] ^ (y >> 1) ^ mag01[y & 0x1U];
    }
    y = (mt_[kN - 1] & kUpperMask) | (mt_[0] & kLowerMask);
    mt_[kN - 1] = mt_[kM - 1] ^ (y >> 1) ^ mag01[y & 0x1U];
    mti_ = 0;
  }
  y = mt_[static_cast<size_t>(mti_++)];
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

std::uint32_t LayoutRandom::getrandbits(int k) { return genrand_int32() >> (32 - k); }

std::size_t LayoutRandom::choice_index(std::size_t n) {
  int k = 0;
  for (std::size_t v = n; v; v >>= 1) ++k;
  std::uint32_t r = getrandbits(k);
  while (r >= n) r = getrandbits(k);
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
QString _strip(const QString& phrase) {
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
    const QString grid_text = _strip(display);
    std::u32string letters = text::to_u32(grid_text);
    if (letters.size() < 2) continue;
    if (!std::all_of(letters.begin(), letters.end(), text::is_letter)) continue;
    if (seen.count(letters)) continue;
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

void place_first(GridState& grid, const Entry& e, int color_offset) {
  const int length = static_cast<int>(e.letters.size());
  place(grid, e, 0, -(length / 2), Direction::ACROSS, color_offset);
}

// Places the entries in the given order: the first across on row 0, every
// further one where the search puts it, or in the unplaced list; then numbers.
template <typename Search>
LayoutResult lay_out(const std::vector<const Entry*>& order, int color_offset, Search search) {
  LayoutResult result;
  if (order.empty()) return result;
  place_first(result.grid, *order.front(), color_offset);
  for (size_t k = 1; k < order.size(); ++k) {
    const Entry& e = *order[k];
    const std::optional<Candidate> c = search(e.letters, result.grid);
    if (!c) {
      result.unplaced.append(e.display);
      continue;
    }
    place(result.grid, e, c->row, c->col, c->direction, color_offset);
  }
  result.grid.assign_numbers();
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Placement legality and scoring.

bool CrosswordEngine::_adjacency_ok(int row, int col, Direction direction, const GridState& grid) const {
  if (direction == Direction::ACROSS) {
    if (grid.get_char(row - 1, col)) return false;
    if (grid.get_char(row + 1, col)) return false;
  } else {
    if (grid.get_char(row, col - 1)) return false;
    if (grid.get_char(row, col + 1)) return false;
  }
  return true;
}

std::optional<Candidate> CrosswordEngine::_evaluate(const std::u32string& word, int start_row, int start_col,
                                                    Direction direction, const GridState& grid,
                                                    const std::optional<Bounds>& bounds) const {
  const int dr = direction == Direction::DOWN ? 1 : 0;
  const int dc = direction == Direction::ACROSS ? 1 : 0;
  double score = 0.0;
  int intersections = 0;
  const int n = static_cast<int>(word.size());
  for (int i = 0; i < n; ++i) {
    const int r = start_row + i * dr;
    const int c = start_col + i * dc;
    const Letter* existing = grid.cells().find(CellPos{r, c});
    if (existing) {
      if (existing->ch != word[static_cast<size_t>(i)]) return std::nullopt;
      for (int wid : existing->word_ids) {
        const PlacedWord* pw = grid.words().find(wid);
        if (pw && pw->direction == direction) return std::nullopt;
      }
      score = score + static_cast<double>(_INTERSECTION_SCORE + _PERPENDICULAR_BONUS);
      ++intersections;
    } else if (!_adjacency_ok(r, c, direction, grid)) {
      return std::nullopt;
    }
  }
  if (grid.get_char(start_row - dr, start_col - dc)) return std::nullopt;
  if (grid.get_char(start_row + n * dr, start_col + n * dc)) return std::nullopt;
  score = score + _compactness_bonus(word, start_row, start_col, direction, grid, bounds);
  return Candidate{start_row, start_col, direction, score, intersections};
}

double CrosswordEngine::_compactness_bonus(const std::u32string& word, int start_row, int start_col,
                                           Direction direction, const GridState& grid,
                                           const std::optional<Bounds>& bounds) const {
  if (grid.cells().empty()) return 0.0;
  const Bounds b = bounds ? *bounds : grid.get_bounds();
  const std::int64_t min_r = b.min_row, min_c = b.min_col, max_r = b.max_row, max_c = b.max_col;

  const double centroid_r = static_cast<double>(min_r + max_r) / 2.0;
  const double centroid_c = static_cast<double>(min_c + max_c) / 2.0;

  const std::int64_t dr = direction == Direction::DOWN ? 1 : 0;
  const std::int64_t dc = direction == Direction::ACROSS ? 1 : 0;
  const std::int64_t n = static_cast<std::int64_t>(word.size());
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
  const double cur_aspect =
      static_cast<double>(std::max(cur_h, cur_w)) / static_cast<double>(std::min(cur_h, cur_w));

  const std::int64_t new_min_r = std::min<std::int64_t>(min_r, start_row);
  const std::int64_t new_max_r = std::max<std::int64_t>(max_r, end_r);
  const std::int64_t new_min_c = std::min<std::int64_t>(min_c, start_col);
  const std::int64_t new_max_c = std::max<std::int64_t>(max_c, end_c);
  const std::int64_t new_h = std::max(new_max_r - new_min_r + 1, std::int64_t{1});
  const std::int64_t new_w = std::max(new_max_c - new_min_c + 1, std::int64_t{1});
  const double new_aspect =
      static_cast<double>(std::max(new_h, new_w)) / static_cast<double>(std::min(new_h, new_w));

  const double aspect_score = (cur_aspect - new_aspect) * 4.0;
  return proximity_bonus + aspect_score;
}

// ---------------------------------------------------------------------------
// Candidate search.

std::vector<Candidate> CrosswordEngine::_generate_candidates(const std::u32string& word,
                                                             const GridState& grid) const {
  std::vector<Candidate> candidates;
  if (grid.cells().empty()) return candidates;
  std::unordered_map<char32_t, std::vector<CellPos>> char_positions;
  for (const auto& [pos, letter] : grid.cells()) char_positions[letter.ch].push_back(pos);
  const std::optional<Bounds> bounds = grid.get_bounds();
  const int n = static_cast<int>(word.size());
  for (int i = 0; i < n; ++i) {
    auto it = char_positions.find(word[static_cast<size_t>(i)]);
    if (it == char_positions.end()) continue;
    for (const CellPos& anchor : it->second) {
      if (auto c = _evaluate(word, anchor.row, anchor.col - i, Direction::ACROSS, grid, bounds))
        candidates.push_back(*c);
      if (auto c = _evaluate(word, anchor.row - i, anchor.col, Direction::DOWN, grid, bounds))
        candidates.push_back(*c);
    }
  }
  return candidates;
}

std::optional<Candidate> CrosswordEngine::_best_placement(const std::u32string& word, const GridState& grid) const {
  std::vector<Candidate> candidates = _generate_candidates(word, grid);
  if (candidates.empty()) return std::nullopt;
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.intersections != b.intersections) return a.intersections > b.intersections;
    if (a.score != b.score) return a.score > b.score;
    const bool a_across = a.direction == Direction::ACROSS;
    const bool b_across = b.direction == Direction::ACROSS;
    return a_across && !b_across;
  });
  return candidates.front();
}

std::vector<Candidate> CrosswordEngine::_ranked_candidates_stochastic(const std::u32string& word,
                                                                      const GridState& grid) const {
  std::vector<Candidate> candidates = _generate_candidates(word, grid);
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.intersections != b.intersections) return a.intersections > b.intersections;
    return a.score > b.score;
  });
  return candidates;
}

std::optional<Candidate> CrosswordEngine::_best_placement_stochastic(const std::u32string& word,
                                                                     const GridState& grid,
                                                                     LayoutRandom& rng) const {
  std::vector<Candidate> candidates = _ranked_candidates_stochastic(word, grid);
  if (candidates.empty()) return std::nullopt;
  if (candidates.size() > 3) candidates.resize(3);
  return rng.choice(candidates);
}

// ---------------------------------------------------------------------------
// Layouts.

LayoutResult CrosswordEngine::build(const QStringList& phrases, int color_offset) const {
  std::vector<Entry> clean = accept_phrases(phrases);
  std::vector<const Entry*> order;
  for (const Entry& e : clean) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(),
                   [](const Entry* a, const Entry* b) { return a->letters.size() > b->letters.size(); });
  return lay_out(order, color_offset,
                 [this](const std::u32string& word, const GridState& grid) { return _best_placement(word, grid); });
}

LayoutResult CrosswordEngine::build_with_seed(const QStringList& phrases, std::int64_t seed, int color_offset) const {
  return _build_shuffled(phrases, seed, color_offset);
}

LayoutResult CrosswordEngine::_build_shuffled(const QStringList& phrases, std::int64_t seed, int color_offset) const {
  LayoutRandom rng(seed);
  const std::vector<Entry> clean = accept_phrases(phrases);
  if (clean.empty()) return LayoutResult();

  std::vector<std::pair<double, const Entry*>> indexed;
  indexed.reserve(clean.size());
  for (const Entry& e : clean) {
    const double u = rng.uniform(-2.0, 2.0);
    indexed.emplace_back(static_cast<double>(e.letters.size()) + u, &e);
  }
  std::stable_sort(indexed.begin(), indexed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });

  std::vector<const Entry*> order;
  for (const auto& [priority, entry] : indexed) order.push_back(entry);
  return lay_out(order, color_offset, [this, &rng](const std::u32string& word, const GridState& grid) {
    return _best_placement_stochastic(word, grid, rng);
  });
}

double CrosswordEngine::_layout_density(const GridState& grid) {
  if (grid.cells().empty()) return 0.0;
  const Bounds b = grid.get_bounds();
  const std::int64_t area = (static_cast<std::int64_t>(b.max_row) - b.min_row + 1) *
                            (static_cast<std::int64_t>(b.max_col) - b.min_col + 1);
  return static_cast<double>(grid.cells().size()) / static_cast<double>(area);
}

ShakeResult CrosswordEngine::shake(const QStringList& phrases, int trials) const {
  ShakeResult best;
  best.unplaced = phrases;
  double best_density = -1.0;
  for (int t = 0; t < trials; ++t) {
    const std::int64_t seed = draw_shake_seed();
    LayoutResult trial = _build_shuffled(phrases, seed);
    const double density = _layout_density(trial.grid);
    if (density > best_density) {
      best_density = density;
      best.grid = std::move(trial.grid);
      best.unplaced = std::move(trial.unplaced);
      best.seed = seed;
    }
  }
  return best;
}
