#include "crossword/layout_index.h"

#include <algorithm>

LayoutIndex LayoutIndex::from_grid(const GridState& grid) {
  LayoutIndex index;
  if (grid.cells().empty()) return index;
  const Bounds b = grid.get_bounds();
  index._reserve(b.min_row, b.min_col, b.max_row, b.max_col);
  for (const auto& [pos, letter] : grid.cells()) {
    std::uint8_t directions = 0;
    for (int wid : letter.word_ids)
      if (const PlacedWord* w = grid.words().find(wid)) directions |= direction_bit(w->direction);
    index._mark(pos.row, pos.col, letter.ch, directions);
  }
  return index;
}

void LayoutIndex::add_word(const std::u32string& letters, int start_row, int start_col, Direction direction) {
  const int n = static_cast<int>(letters.size());
  if (n == 0) return;
  const int dr = direction == Direction::DOWN ? 1 : 0;
  const int dc = direction == Direction::ACROSS ? 1 : 0;
  _reserve(start_row, start_col, start_row + (n - 1) * dr, start_col + (n - 1) * dc);
  for (int i = 0; i < n; ++i)
    _mark(start_row + i * dr, start_col + i * dc, letters[static_cast<std::size_t>(i)], direction_bit(direction));
}

const std::vector<CellPos>* LayoutIndex::positions(char32_t ch) const {
  auto it = _positions.find(ch);
  return it == _positions.end() ? nullptr : &it->second;
}

void LayoutIndex::_mark(int row, int col, char32_t ch, std::uint8_t directions) {
  Cell& cell = _cells[static_cast<std::size_t>(row - _row0) * static_cast<std::size_t>(_cols) +
                      static_cast<std::size_t>(col - _col0)];
  cell.directions |= directions;
  if (cell.ch) return;  // the first entry through a cell keeps its letter
  cell.ch = ch;
  _positions[ch].push_back(CellPos{row, col});
  if (_count == 0) {
    _bounds = Bounds{row, col, row, col};
  } else {
    _bounds.min_row = std::min(_bounds.min_row, row);
    _bounds.min_col = std::min(_bounds.min_col, col);
    _bounds.max_row = std::max(_bounds.max_row, row);
    _bounds.max_col = std::max(_bounds.max_col, col);
  }
  ++_count;
}

// Makes the array cover the box, growing it with room to spare on every side
// so that a layout reallocates only a few times.
void LayoutIndex::_reserve(int min_row, int min_col, int max_row, int max_col) {
  if (_rows > 0 && min_row >= _row0 && min_col >= _col0 && max_row < _row0 + _rows && max_col < _col0 + _cols) return;
  int lo_r = min_row, lo_c = min_col, hi_r = max_row, hi_c = max_col;
  if (_rows > 0) {
    lo_r = std::min(lo_r, _row0);
    lo_c = std::min(lo_c, _col0);
    hi_r = std::max(hi_r, _row0 + _rows - 1);
    hi_c = std::max(hi_c, _col0 + _cols - 1);
  }
  const int margin_r = std::max(8, (hi_r - lo_r + 1) / 2);
  const int margin_c = std::max(8, (hi_c - lo_c + 1) / 2);
  const int row0 = lo_r - margin_r;
  const int col0 = lo_c - margin_c;
  const int rows = hi_r - lo_r + 1 + 2 * margin_r;
  const int cols = hi_c - lo_c + 1 + 2 * margin_c;
  std::vector<Cell> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  for (int r = 0; r < _rows; ++r)
    std::copy_n(_cells.begin() + static_cast<std::ptrdiff_t>(r) * _cols, _cols,
                cells.begin() + static_cast<std::ptrdiff_t>(r + _row0 - row0) * cols + (_col0 - col0));
  _cells = std::move(cells);
  _row0 = row0;
  _col0 = col0;
  _rows = rows;
  _cols = cols;
}
