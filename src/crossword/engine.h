#pragma once
// The layout engine: deterministic build, seeded build and the Shake.

#include "crossword/grid.h"
#include "crossword/layout_index.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// One possible placement of one entry (internal to the engine).
struct Candidate {
  int row = 0;
  int col = 0;
  Direction direction = Direction::ACROSS;
  double score = 0.0;
  int intersections = 0;
};

// The generator of one seeded layout: the reference 32-bit Mersenne Twister,
// seeded with init_by_array from the seed's absolute value cut into 32-bit
// words (least significant first).
class LayoutRandom {
 public:
  explicit LayoutRandom(std::int64_t seed);

  std::uint32_t genrand_int32();
  double random();  // genrand_res53: [0, 1) from two outputs
  double uniform(double lo, double hi);
  // Index in [0, n) by bit-length rejection; always draws at least once.
  std::size_t choice_index(std::size_t n);
  template <typename T>
  const T& choice(const std::vector<T>& items) {
    return items[choice_index(items.size())];
  }

 private:
  void _init_genrand(std::uint32_t s);
  void _init_by_array(const std::vector<std::uint32_t>& key);
  std::uint32_t _getrandbits(int k);

  std::array<std::uint32_t, 624> _mt{};
  int _mti = 625;
};

struct LayoutResult {
  GridState grid;
  QStringList unplaced;
};

struct ShakeResult {
  GridState grid;
  QStringList unplaced;
  std::int64_t seed = 0;
};

// The process-wide source of Shake seeds: a uniformly distributed integer
// from 0 to 2147483647 per call. Seeded from system entropy; tests may
// replace it.
using SeedSource = std::function<std::int64_t()>;
SeedSource default_seed_source();
void set_seed_source(SeedSource source);  // an empty source restores the default

class CrosswordEngine {
 public:
  static constexpr int INTERSECTION_SCORE = 10;
  static constexpr int PERPENDICULAR_BONUS = 5;
  // Phrases of more letters than this, far beyond any crossword answer, are
  // left out of every layout and listed as unplaced, so that the time and
  // memory of a layout stay bounded whatever a word list holds.
  static constexpr std::size_t MAX_PHRASE_LETTERS = 500;

  LayoutResult build(const QStringList& phrases, int color_offset = 0) const;
  // Seeded layouts with `trials` fresh seeds (drawn in order, then laid out
  // in parallel): the one that places the most words wins, among those the
  // densest, on a tie the earliest.
  ShakeResult shake(const QStringList& phrases, int trials = 10) const;
  LayoutResult build_with_seed(const QStringList& phrases, std::int64_t seed, int color_offset = 0) const;

  // Internal operations, public so that their exact results can be tested.
  LayoutResult _build_shuffled(const QStringList& phrases, std::int64_t seed, int color_offset = 0) const;
  std::optional<Candidate> _best_placement_stochastic(const std::u32string& word, const GridState& grid,
                                                      LayoutRandom& rng) const;
  std::optional<Candidate> _best_placement_stochastic(const std::u32string& word, const LayoutIndex& index,
                                                      LayoutRandom& rng) const;
  static double _layout_density(const GridState& grid);
  std::optional<Candidate> _best_placement(const std::u32string& word, const GridState& grid) const;
  std::optional<Candidate> _best_placement(const std::u32string& word, const LayoutIndex& index) const;
  std::optional<Candidate> _evaluate(const std::u32string& word, int start_row, int start_col, Direction direction,
                                     const GridState& grid, const std::optional<Bounds>& bounds = std::nullopt) const;
  double _compactness_bonus(const std::u32string& word, int start_row, int start_col, Direction direction,
                            const GridState& grid, const std::optional<Bounds>& bounds = std::nullopt) const;
  bool _adjacency_ok(int row, int col, Direction direction, const GridState& grid) const;

  // All candidates of a word in generation order (shared by both searches).
  std::vector<Candidate> _generate_candidates(const std::u32string& word, const GridState& grid) const;
  std::vector<Candidate> _generate_candidates(const std::u32string& word, const LayoutIndex& index) const;
  // The candidates as the seeded search ranks them: most intersections first,
  // then highest score; equal ones keep their generation order.
  std::vector<Candidate> _ranked_candidates_stochastic(const std::u32string& word, const GridState& grid) const;

 private:
  // Hands every legal placement of the word to `sink`, in generation order.
  template <typename Sink>
  void _for_each_candidate(const std::u32string& word, const LayoutIndex& index, Sink&& sink) const;
};
