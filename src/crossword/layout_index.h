#pragma once
// The engine's view of the grid while one layout is being built: the cells in
// a growable dense array (character and the directions of the entries
// through each cell) and, per letter, the positions holding it in the order
// the grid's cell map lists them. Both are kept up to date word by word, so
// a placement search never rebuilds them.
//
// An index made for a layout also keeps the room at each cell where an entry
// may cross: how far the run of cells along the entry's direction that an
// entry could fill (each one empty with no letter at its sides, or a letter
// that no entry of that direction runs through) reaches back and on from the
// cell. An entry cannot lie with a letter on a cell whose run does not reach
// far enough back and on for the rest of the entry, so a search visits only
// the cells that reach far enough, listed by their reach; as the grid fills,
// most cells inside it keep little room. The room changes only near a new
// entry, so it too is kept up to date word by word, from the time the grid
// is big enough for it to pay.

#include "crossword/grid.h"

#include <algorithm>
#include <cstddef>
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
  // An index that keeps the room of each cell, for entries of up to
  // `longest` letters, or MAX_ROOM when that is fewer (0: no room is kept).
  // A search for a longer entry visits every cell of its letters.
  explicit LayoutIndex(std::size_t longest);
  static constexpr std::size_t MAX_ROOM = 15;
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

  // Whether the room is kept for entries of `length` letters.
  bool keeps_room(std::size_t length) const { return _rooms_kept && length <= _longest; }
  // With the room kept for entries as long as `word`: for each letter i of
  // `word` in turn, calls visit(i, position, direction) for each cell holding
  // that letter on which it might lie, the entry running in `direction`: no
  // entry of that direction runs through the cell, and its run reaches at
  // least i cells back and (length - 1 - i) cells on. In the grid's cell
  // order, across before down. A cell left out has no legal placement of the
  // entry with that letter on it.
  template <typename Visit>
  void for_each_anchor_with_room(const std::u32string& word, Visit&& visit) const {
    thread_local std::vector<std::uint64_t> keys;
    const std::size_t length = word.size();
    for (std::size_t i = 0; i < length; ++i) {
      const auto it = _rooms.find(word[i]);
      if (it == _rooms.end()) continue;
      keys.clear();
      for (std::size_t back = i; back <= _longest; ++back)
        for (std::size_t on = length - 1 - i; on <= _longest; ++on) {
          const std::vector<std::uint64_t>& list = it->second[_reach_index(back, on)];
          keys.insert(keys.end(), list.begin(), list.end());
        }
      std::sort(keys.begin(), keys.end());
      for (const std::uint64_t key : keys)
        visit(i, _order[static_cast<std::size_t>(key >> 1)], (key & 1) ? Direction::DOWN : Direction::ACROSS);
    }
  }

 private:
  // Per cell: its place in the grid's cell order and, across and down, where
  // it is listed by its reach (0: nowhere, where no entry of that direction
  // may cross; else 1 + the index of its reach).
  struct Slot {
    std::uint32_t seq = 0;
    std::uint16_t listed[2] = {0, 0};
    std::uint32_t place[2] = {0, 0};  // in the list of its letter and reach
  };

  // The list of the cells whose run reaches `back` cells back (up or left)
  // and `on` cells on (down or right), each counted up to _longest.
  std::size_t _reach_index(std::size_t back, std::size_t on) const { return back * (_longest + 1) + on; }

  std::size_t _offset(int row, int col) const {
    return static_cast<std::size_t>(row - _row0) * static_cast<std::size_t>(_cols) +
           static_cast<std::size_t>(col - _col0);
  }
  void _mark(int row, int col, char32_t ch, std::uint8_t directions);
  void _reserve(int min_row, int min_col, int max_row, int max_col);
  bool _passable(Direction d, int row, int col) const;
  void _measure(Direction d, int line, int from, int to);
  void _set_room(Direction d, int row, int col, std::size_t back, std::size_t on);
  void _keep_rooms();

  // On a small grid a search costs less than keeping the room up to date:
  // the room is measured once the grid has this many cells.
  static constexpr std::size_t ROOMS_FROM_CELLS = 2048;

  std::vector<Cell> _cells;
  std::vector<Slot> _slots;  // beside _cells, once the room is kept
  int _row0 = 0;
  int _col0 = 0;
  int _rows = 0;
  int _cols = 0;
  std::size_t _count = 0;
  Bounds _bounds;
  std::unordered_map<char32_t, std::vector<CellPos>> _positions;
  std::size_t _longest = 0;
  bool _rooms_kept = false;     // from ROOMS_FROM_CELLS cells on
  std::vector<CellPos> _order;  // the cells in the grid's order (with the room)
  // Per letter and reach: the cells holding that letter whose run reaches
  // that far, in no order, as keys (place in the cell order) * 2 + (0 across,
  // 1 down).
  std::unordered_map<char32_t, std::vector<std::vector<std::uint64_t>>> _rooms;
};
