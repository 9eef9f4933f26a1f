#include "crossword/placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace placement {

namespace {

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
      score = score + static_cast<double>(INTERSECTION_SCORE + PERPENDICULAR_BONUS);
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

// Hands every legal placement of `word` on the anchor (a letter of the grid,
// on which letter i of the word would lie) to `sink`.
template <typename Sink>
void consider_anchor(const std::u32string& word, int i, const CellPos& anchor, Direction d, const LayoutIndex& index,
                     Sink& sink) {
  const int n = static_cast<int>(word.size());
  const int row = d == Direction::ACROSS ? anchor.row : anchor.row - i;
  const int col = d == Direction::ACROSS ? anchor.col - i : anchor.col;
  const Bounds& bounds = index.bounds();
  if (auto c = evaluate_with(
          word, row, col, d, [&index](int r, int c) { return index.at(r, c); },
          [&] { return compactness_in_box(bounds, n, row, col, d); }))
    sink(*c);
}

// The search on a big grid, where the index keeps the room of each cell: it
// leaves out only the anchors where the placement with that letter on them
// would be refused, so the candidates and their order stay the same. Kept out
// of line, so that the search over every cell below, which small grids use,
// stays small enough for the compiler to fold the sink into it.
template <typename Sink>
[[gnu::noinline]] void for_each_candidate_with_room(const std::u32string& word, const LayoutIndex& index, Sink& sink) {
  index.for_each_anchor_with_room(word, [&](std::size_t i, const CellPos& anchor, Direction d) {
    consider_anchor(word, static_cast<int>(i), anchor, d, index, sink);
  });
}

// Hands every legal placement of the word to `sink`, in generation order.
template <typename Sink>
void for_each_candidate(const std::u32string& word, const LayoutIndex& index, Sink&& sink) {
  if (index.empty()) return;
  if (index.keeps_room(word.size())) {
    for_each_candidate_with_room(word, index, sink);
    return;
  }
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

}  // namespace

// ---------------------------------------------------------------------------
// Placement legality and scoring.

bool adjacency_ok(int row, int col, Direction direction, const GridState& grid) {
  return sides_free([&grid](int r, int c) { return grid_cell(grid, r, c); }, row, col, direction);
}

std::optional<Candidate> evaluate(const std::u32string& word, int start_row, int start_col, Direction direction,
                                  const GridState& grid, const std::optional<Bounds>& bounds) {
  return evaluate_with(
      word, start_row, start_col, direction, [&grid](int r, int c) { return grid_cell(grid, r, c); },
      [&] { return compactness_bonus(word, start_row, start_col, direction, grid, bounds); });
}

double compactness_bonus(const std::u32string& word, int start_row, int start_col, Direction direction,
                         const GridState& grid, const std::optional<Bounds>& bounds) {
  if (grid.cells().empty()) return 0.0;
  return compactness_in_box(bounds ? *bounds : grid.get_bounds(), static_cast<std::int64_t>(word.size()), start_row,
                            start_col, direction);
}

// ---------------------------------------------------------------------------
// Candidate search.

std::vector<Candidate> generate_candidates(const std::u32string& word, const GridState& grid) {
  return generate_candidates(word, LayoutIndex::from_grid(grid));
}

std::vector<Candidate> generate_candidates(const std::u32string& word, const LayoutIndex& index) {
  std::vector<Candidate> candidates;
  for_each_candidate(word, index, [&candidates](const Candidate& c) { candidates.push_back(c); });
  return candidates;
}

std::optional<Candidate> best_placement(const std::u32string& word, const GridState& grid) {
  return best_placement(word, LayoutIndex::from_grid(grid));
}

std::optional<Candidate> best_placement(const std::u32string& word, const LayoutIndex& index) {
  // The first of the candidates that no later one outranks; on equal
  // crossings and score, across before down.
  std::optional<Candidate> best;
  for_each_candidate(word, index, [&best](const Candidate& c) {
    if (!best || ranks_before(c, *best) ||
        (!ranks_before(*best, c) && c.direction == Direction::ACROSS && best->direction != Direction::ACROSS))
      best = c;
  });
  return best;
}

std::vector<Candidate> ranked_candidates_stochastic(const std::u32string& word, const GridState& grid) {
  std::vector<Candidate> candidates = generate_candidates(word, grid);
  std::stable_sort(candidates.begin(), candidates.end(), ranks_before);
  return candidates;
}

std::optional<Candidate> best_placement_stochastic(const std::u32string& word, const GridState& grid,
                                                   LayoutRandom& rng) {
  return best_placement_stochastic(word, LayoutIndex::from_grid(grid), rng);
}

std::optional<Candidate> best_placement_stochastic(const std::u32string& word, const LayoutIndex& index,
                                                   LayoutRandom& rng) {
  // The first three of the stable ranking, kept as the candidates come:
  // a candidate goes after every kept one that it does not outrank.
  std::vector<Candidate> top;
  top.reserve(4);
  for_each_candidate(word, index, [&top](const Candidate& c) {
    auto at = std::find_if(top.begin(), top.end(), [&c](const Candidate& kept) { return ranks_before(c, kept); });
    if (at == top.end() && top.size() == 3) return;
    top.insert(at, c);
    if (top.size() > 3) top.pop_back();
  });
  if (top.empty()) return std::nullopt;
  return rng.choice(top);
}

}  // namespace placement
