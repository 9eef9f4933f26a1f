/*
 * Keeps words and the cells they fill in step: add_word and remove_word change both maps, and a
 * cell lives as long as one word id is left in it. Both drop the cached bounds, which get_bounds
 * then works out anew. Crossword numbers do not follow such changes; assign_numbers has to run
 * after them before words_by_number gives a meaningful order.
 */
#include "crossword/grid.h"

#include "common/text.h"

#include <algorithm>
#include <map>

QString direction_text(Direction d) {
  return d == Direction::ACROSS ? QStringLiteral("across") : QStringLiteral("down");
}

int PlacedWord::length() const { return static_cast<int>(text::length(text)); }

int PlacedWord::end_row() const { return direction == Direction::DOWN ? start_row + length() - 1 : start_row; }

int PlacedWord::end_col() const { return direction == Direction::ACROSS ? start_col + length() - 1 : start_col; }

std::vector<CellPos> PlacedWord::cells() const {
  const int n = length();
  std::vector<CellPos> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (direction == Direction::ACROSS)
      out.push_back({start_row, start_col + i});
    else
      out.push_back({start_row + i, start_col});
  }
  return out;
}

void GridState::add_word(const PlacedWord& word) {
  _words.insert_or_assign(word.word_id, word);
  _bounds_cache.reset();
  const int dr = word.direction == Direction::DOWN ? 1 : 0;
  const int dc = word.direction == Direction::ACROSS ? 1 : 0;
  int i = 0;
  for (char32_t ch : text::to_u32(word.text)) {
    const CellPos pos{word.start_row + i * dr, word.start_col + i * dc};
    // A crossing adds only its id and the letter already there stays, so the caller must place
    // words whose letters agree at shared cells.
    if (Letter* cell = _cells.find(pos)) {
      cell->word_ids.insert(word.word_id);
    } else {
      Letter letter;
      letter.ch = ch;
      letter.row = pos.row;
      letter.col = pos.col;
      letter.word_ids.insert(word.word_id);
      _cells.insert_or_assign(pos, std::move(letter));
    }
    ++i;
  }
}

std::optional<PlacedWord> GridState::remove_word(int word_id) {
  PlacedWord removed;
  if (!_words.take(word_id, removed)) return std::nullopt;
  _bounds_cache.reset();
  for (const CellPos& pos : removed.cells()) {
    if (Letter* cell = _cells.find(pos)) {
      cell->word_ids.remove(word_id);
      // A crossing cell still holds the other word's id and stays; only a cell that no word uses
      // any more goes.
      if (cell->word_ids.isEmpty()) _cells.erase(pos);
    }
  }
  return removed;
}

Bounds GridState::get_bounds() const {
  // An empty grid gives the same box as a single cell at row 0, column 0, so callers that must
  // tell them apart test for cells first.
  if (_cells.empty()) return Bounds{0, 0, 0, 0};
  if (_bounds_cache) return *_bounds_cache;
  auto it = _cells.begin();
  Bounds b{it->first.row, it->first.col, it->first.row, it->first.col};
  for (; it != _cells.end(); ++it) {
    b.min_row = std::min(b.min_row, it->first.row);
    b.min_col = std::min(b.min_col, it->first.col);
    b.max_row = std::max(b.max_row, it->first.row);
    b.max_col = std::max(b.max_col, it->first.col);
  }
  _bounds_cache = b;
  return b;
}

void GridState::clear() {
  _cells.clear();
  _words.clear();
  _next_id = 0;
  _bounds_cache.reset();
}

// Words that start in the same cell share a number. With starts at (0,2) across, (0,2) down and
// (1,0), the map sorts by row, then column, and the numbers are 1, 1 and 2.
void GridState::assign_numbers() {
  // Start cells in reading order; the keys are distinct, so order is total.
  std::map<CellPos, std::vector<PlacedWord*>> starts;
  for (auto& entry : _words) {
    PlacedWord& w = entry.second;
    starts[CellPos{w.start_row, w.start_col}].push_back(&w);
  }
  int number = 1;
  for (auto& [pos, list] : starts) {
    for (PlacedWord* w : list) w->number = number;
    ++number;
  }
}

DenseArray GridState::to_dense_array() const {
  DenseArray out;
  if (_cells.empty()) {
    out.grid.emplace_back();
    return out;
  }
  const Bounds b = get_bounds();
  // Both ends count: rows -2 to 1 make 4 rows, and index 0 of the copy then stands for row -2,
  // which offset_row records.
  const int rows = b.max_row - b.min_row + 1;
  const int cols = b.max_col - b.min_col + 1;
  out.grid.assign(static_cast<size_t>(rows), std::vector<std::optional<char32_t>>(static_cast<size_t>(cols)));
  for (const auto& [pos, letter] : _cells)
    out.grid[static_cast<size_t>(pos.row - b.min_row)][static_cast<size_t>(pos.col - b.min_col)] = letter.ch;
  out.offset_row = b.min_row;
  out.offset_col = b.min_col;
  return out;
}

QString letter_count_suffix(const QString& display_text) {
  const QStringList words = text::split_ws(display_text);
  if (words.isEmpty()) return QString();
  QStringList lengths;
  for (const QString& w : words) lengths.append(QString::number(text::length(w)));
  return QStringLiteral("(") + lengths.join(QLatin1Char(',')) + QStringLiteral(")");
}

// The pointers lead into the grid's own word map, so they are for use only while the grid lives
// and stays unchanged.
std::vector<const PlacedWord*> words_in_direction(const GridState& grid, Direction direction) {
  std::vector<const PlacedWord*> out;
  for (const auto& [id, word] : grid.words())
    if (word.direction == direction) out.push_back(&word);
  return out;
}

std::vector<const PlacedWord*> words_by_number(const GridState& grid, Direction direction) {
  std::vector<const PlacedWord*> out = words_in_direction(grid, direction);
  // While the numbers are all still 0, the stable sort leaves placement order.
  std::stable_sort(out.begin(), out.end(),
                   [](const PlacedWord* a, const PlacedWord* b) { return a->number < b->number; });
  return out;
}
