#pragma once
// The placement search of the layout engine: whether an entry may lie at one
// place of a grid, how good that place is, and the search for the best place
// (or, in a seeded layout, one of the three best) among the places where the
// entry crosses a letter already on the grid.

#include "crossword/grid.h"
#include "crossword/layout_index.h"
#include "crossword/layout_random.h"

#include <optional>
#include <string>
#include <vector>

// One possible placement of one entry.
struct Candidate {
  int row = 0;
  int col = 0;
  Direction direction = Direction::ACROSS;
  double score = 0.0;
  int intersections = 0;
};

namespace placement {

// Points for each crossing letter, and further points for each (a crossing is
// always perpendicular).
constexpr int INTERSECTION_SCORE = 10;
constexpr int PERPENDICULAR_BONUS = 5;

// Whether a letter of an entry running in `direction` may stand in the empty
// cell (row, col): no letter above and below an across entry, none left and
// right of a down entry.
bool adjacency_ok(int row, int col, Direction direction, const GridState& grid);

// The placement of `word` from (start_row, start_col), or none when it breaks
// a rule: 15 points per crossing letter plus the compactness bonus. `bounds`
// is the grid's box; without it the grid is asked.
std::optional<Candidate> evaluate(const std::u32string& word, int start_row, int start_col, Direction direction,
                                  const GridState& grid, const std::optional<Bounds>& bounds = std::nullopt);
// Favours places near the centre of the box and places that make it squarer;
// 0.0 on a grid without cells.
double compactness_bonus(const std::u32string& word, int start_row, int start_col, Direction direction,
                         const GridState& grid, const std::optional<Bounds>& bounds = std::nullopt);

// Every legal placement that crosses a letter of the grid, in generation
// order: by letter of the word, then by the grid's cell order, across before
// down. A placement crossing k letters is listed k times.
std::vector<Candidate> generate_candidates(const std::u32string& word, const GridState& grid);
std::vector<Candidate> generate_candidates(const std::u32string& word, const LayoutIndex& index);

// The deterministic choice: most crossings, then the highest score, then
// across before down, then the first generated.
std::optional<Candidate> best_placement(const std::u32string& word, const GridState& grid);
std::optional<Candidate> best_placement(const std::u32string& word, const LayoutIndex& index);

// The candidates as the seeded search ranks them: most crossings first, then
// the highest score; equal ones keep their generation order.
std::vector<Candidate> ranked_candidates_stochastic(const std::u32string& word, const GridState& grid);
// The seeded choice: one of the first three of that ranking, drawn from `rng`
// (no draw when there is no candidate).
std::optional<Candidate> best_placement_stochastic(const std::u32string& word, const GridState& grid,
                                                   LayoutRandom& rng);
std::optional<Candidate> best_placement_stochastic(const std::u32string& word, const LayoutIndex& index,
                                                   LayoutRandom& rng);

}  // namespace placement
