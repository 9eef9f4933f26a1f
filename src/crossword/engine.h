#pragma once
// The layout engine: deterministic build, seeded build and the Shake.

#include "crossword/grid.h"
#include "crossword/placement.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <stop_token>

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

// Thrown by a layout whose stop was requested before it was done: a layout
// let go (the program ends, a newer one overtakes it) ends at the next word
// it would place, in each of its trials, instead of running to its end.
class LayoutStopped : public std::runtime_error {
 public:
  LayoutStopped() : std::runtime_error("the layout was stopped") {}
};

class CrosswordEngine {
 public:
  static constexpr int INTERSECTION_SCORE = placement::INTERSECTION_SCORE;
  static constexpr int PERPENDICULAR_BONUS = placement::PERPENDICULAR_BONUS;
  // Phrases of more letters than this, far beyond any crossword answer, are
  // left out of every layout and listed as unplaced, so that the time and
  // memory of a layout stay bounded whatever a word list holds.
  static constexpr std::size_t MAX_PHRASE_LETTERS = 500;

  // Each layout throws LayoutStopped once `stop` is requested; without a
  // stop token it runs to its end.
  LayoutResult build(const QStringList& phrases, int color_offset = 0, const std::stop_token& stop = {}) const;
  // Seeded layouts with `trials` fresh seeds (drawn in order, then laid out
  // in parallel): the one that places the most words wins, among those the
  // densest, on a tie the earliest.
  ShakeResult shake(const QStringList& phrases, int trials = 10, const std::stop_token& stop = {}) const;
  LayoutResult build_with_seed(const QStringList& phrases, std::int64_t seed, int color_offset = 0,
                               const std::stop_token& stop = {}) const;

  // The share of the cells of the grid's box that hold a letter; 0.0 for a
  // grid without cells.
  static double layout_density(const GridState& grid);

 private:
  LayoutResult _build_shuffled(const QStringList& phrases, std::int64_t seed, int color_offset,
                               const std::stop_token& stop) const;
};
