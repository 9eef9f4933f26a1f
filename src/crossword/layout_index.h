#pragma once
// The engine's view of the grid while one layout is being built: the cells in
// a growable dense array (character and the directions of the entries
// through each cell) and, per letter, the positions holding it in the order
// the grid's cell map lists them. Both are kept up to date word by word, so
// a placement search never rebuilds them.

#include "crossword/grid.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class LayoutIndex {
 public:
  // One cell: ch is 0 for an empty cell (0 is never a letter).
  struct Cell {
    char32_t ch = 0;
    std::uint8_t directions = 0;  // bit 1: an across entry runs through it, bit 2: a down entry
  };

  static constexpr std::uint8_t direction_bit(Direction d) { return d == Direction::ACROSS ? 1 : 2; }

  LayoutIndex() = default;
  // The index of an existing grid, cells in the grid's order.
  static LayoutIndex from_grid(const GridState& grid);

  // Records an entry just added to the grid (after GridState::add_word with
  // the same letters, start and direction), so that new cells follow the
  // grid's insertion order.
  void add_word(const std::u32string& letters, int start_row, int start_col, Direction direction);

  Cell at(int row, int col) const {
    const int r = row - _row0;
    const int c = col - _col0;
    if (r < 0 || c < 0 || r >= _rows || c >= _cols) return Cell{};
    return _cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(_cols) + static_cast<std::size_t>(c)];
  }

  bool empty() const { return _count == 0; }
  std::size_t size() const { return _count; }  // occupied cells
  // The box of the occupied cells, as GridState::get_bounds gives it.
  const Bounds& bounds() const { return _bounds; }
  // The positions of a letter, in the grid's cell order; nullptr when absent.
  const std::vector<CellPos>* positions(char32_t ch) const;

 private:
  void _mark(int row, int col, char32_t ch, std::uint8_t directions);
  void _reserve(int min_row, int min_col, int max_row, int max_col);

  std::vector<Cell> _cells;
  int _row0 = 0;
  int _col0 = 0;
  int _rows = 0;
  int _cols = 0;
  std::size_t _count = 0;
  Bounds _bounds;
  std::unordered_map<char32_t, std::vector<CellPos>> _positions;
};
