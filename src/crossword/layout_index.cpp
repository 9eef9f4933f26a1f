#include "crossword/layout_index.h"

#include <algorithm>

LayoutIndex::LayoutIndex(std::size_t longest) : _longest(std::min(longest, MAX_ROOM)) {}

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
  const int end_row = start_row + (n - 1) * dr;
  const int end_col = start_col + (n - 1) * dc;
  _reserve(start_row, start_col, end_row, end_col);
  for (int i = 0; i < n; ++i)
    _mark(start_row + i * dr, start_col + i * dc, letters[static_cast<std::size_t>(i)], direction_bit(direction));
  if (_longest == 0) return;
  if (!_rooms_kept) {
    if (_count >= ROOMS_FROM_CELLS) _keep_rooms();
    return;
  }
  // The entry's cells, and the cells beside them, may have become passable
  // or not in either direction: measure the runs through them again.
  const Direction other = direction == Direction::ACROSS ? Direction::DOWN : Direction::ACROSS;
  const int line = direction == Direction::ACROSS ? start_row : start_col;
  const int first = direction == Direction::ACROSS ? start_col : start_row;
  const int last = direction == Direction::ACROSS ? end_col : end_row;
  for (int l = line - 1; l <= line + 1; ++l) _measure(direction, l, first, last);
  for (int x = first - 1; x <= last + 1; ++x) _measure(other, x, line, line);
}

// Measures the room of every cell, once.
void LayoutIndex::_keep_rooms() {
  _rooms_kept = true;
  _slots.assign(_cells.size(), Slot{});
  for (std::size_t seq = 0; seq < _order.size(); ++seq)
    _slots[_offset(_order[seq].row, _order[seq].col)].seq = static_cast<std::uint32_t>(seq);
  for (int row = _bounds.min_row; row <= _bounds.max_row; ++row)
    _measure(Direction::ACROSS, row, _bounds.min_col, _bounds.max_col);
  for (int col = _bounds.min_col; col <= _bounds.max_col; ++col)
    _measure(Direction::DOWN, col, _bounds.min_row, _bounds.max_row);
}

// Whether an entry running in `d` could fill the cell: an empty cell with no
// letter at its sides, or a letter that no entry of that direction runs
// through.
bool LayoutIndex::_passable(Direction d, int row, int col) const {
  const Cell cell = at(row, col);
  if (cell.ch) return !(cell.directions & direction_bit(d));
  if (d == Direction::ACROSS) return !at(row - 1, col).ch && !at(row + 1, col).ch;
  return !at(row, col - 1).ch && !at(row, col + 1).ch;
}

// Measures again the room, in direction `d`, of the cells on one line (a row
// for across, a column for down) whose run passes through or ends beside the
// positions `from` to `to` of that line, where cells may have become passable
// or not. Reaches beyond `_longest` count as `_longest`, so only the cells up
// to one more than that away from those positions can change, and a run is
// followed twice that far beyond them.
void LayoutIndex::_measure(Direction d, int line, int from, int to) {
  const int reach = static_cast<int>(_longest);
  const auto passable = [this, d, line](int x) {
    return d == Direction::ACROSS ? _passable(d, line, x) : _passable(d, x, line);
  };
  int scan_from = from - 1;
  for (int steps = 0; steps <= 2 * reach + 1 && passable(scan_from); ++steps) --scan_from;
  int scan_to = to + 1;
  for (int steps = 0; steps <= 2 * reach + 1 && passable(scan_to); ++steps) ++scan_to;
  const int keep_from = from - reach - 1;
  const int keep_to = to + reach + 1;
  const auto cell_of = [d, line](int x) { return d == Direction::ACROSS ? CellPos{line, x} : CellPos{x, line}; };
  const auto capped = [this](int n) { return std::min<std::size_t>(static_cast<std::size_t>(n), _longest); };
  int x = scan_from;
  while (x <= scan_to) {
    if (!passable(x)) {
      // A letter that an entry of this direction runs through has no room.
      const CellPos p = cell_of(x);
      if (x >= keep_from && x <= keep_to && at(p.row, p.col).ch) _set_room(d, p.row, p.col, 0, 0);
      ++x;
      continue;
    }
    const int run_from = x;
    while (x <= scan_to && passable(x)) ++x;
    // A run cut by the ends of the scan reaches more than `_longest` from
    // every cell that is kept.
    for (int y = std::max(run_from, keep_from); y < std::min(x, keep_to + 1); ++y) {
      const CellPos q = cell_of(y);
      if (at(q.row, q.col).ch) _set_room(d, q.row, q.col, capped(y - run_from), capped(x - 1 - y));
    }
  }
}

// `back` and `on`: how far the run reaches from the cell, or 0 and 0 where no
// entry of that direction may cross.
void LayoutIndex::_set_room(Direction d, int row, int col, std::size_t back, std::size_t on) {
  Slot& slot = _slots[_offset(row, col)];
  const std::size_t di = d == Direction::ACROSS ? 0 : 1;
  const Cell cell = at(row, col);
  const bool anchor = cell.ch && !(cell.directions & direction_bit(d));
  const std::size_t listed = anchor ? 1 + _reach_index(back, on) : 0;
  if (slot.listed[di] == listed) return;
  std::vector<std::vector<std::uint64_t>>& by_reach = _rooms[cell.ch];
  if (by_reach.empty()) by_reach.resize((_longest + 1) * (_longest + 1));
  if (slot.listed[di]) {
    // Out of its list: the last key of the list takes its place.
    std::vector<std::uint64_t>& list = by_reach[slot.listed[di] - 1];
    const std::uint64_t moved = list.back();
    list[slot.place[di]] = moved;
    const CellPos at_moved = _order[static_cast<std::size_t>(moved >> 1)];
    _slots[_offset(at_moved.row, at_moved.col)].place[moved & 1] = slot.place[di];
    list.pop_back();
  }
  if (listed) {
    std::vector<std::uint64_t>& list = by_reach[listed - 1];
    slot.place[di] = static_cast<std::uint32_t>(list.size());
    list.push_back(std::uint64_t{slot.seq} * 2 + di);
  }
  slot.listed[di] = static_cast<std::uint16_t>(listed);
}

const std::vector<CellPos>* LayoutIndex::positions(char32_t ch) const {
  auto it = _positions.find(ch);
  return it == _positions.end() ? nullptr : &it->second;
}

void LayoutIndex::_mark(int row, int col, char32_t ch, std::uint8_t directions) {
  Cell& cell = _cells[_offset(row, col)];
  cell.directions |= directions;
  if (cell.ch) return;  // the first entry through a cell keeps its letter
  cell.ch = ch;
  _positions[ch].push_back(CellPos{row, col});
  if (_longest) {
    if (_rooms_kept) _slots[_offset(row, col)].seq = static_cast<std::uint32_t>(_order.size());
    _order.push_back(CellPos{row, col});
  }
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
  if (_rooms_kept) {
    std::vector<Slot> grown_slots(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    for (int r = 0; r < _rows; ++r)
      std::copy_n(_slots.begin() + static_cast<std::ptrdiff_t>(r) * _cols, _cols,
                  grown_slots.begin() + static_cast<std::ptrdiff_t>(r + _row0 - row0) * cols + (_col0 - col0));
    _slots = std::move(grown_slots);
  }
  _row0 = row0;
  _col0 = col0;
  _rows = rows;
  _cols = cols;
}
