#pragma once
// The crossword model: a sparse, unbounded grid of letters and the entries
// placed on it, with crossword numbering and letter-count texts.

#include "common/ordered_map.h"

#include <QSet>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

enum class Direction { ACROSS, DOWN };

// "across" or "down".
QString direction_text(Direction d);

// A cell address (row, column); rows grow downward, columns to the right.
struct CellPos {
  int row = 0;
  int col = 0;
  friend bool operator==(const CellPos&, const CellPos&) = default;
  friend auto operator<=>(const CellPos&, const CellPos&) = default;
};

struct CellPosHash {
  std::size_t operator()(const CellPos& p) const noexcept {
    const auto r = static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.row));
    const auto c = static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.col));
    return std::hash<std::uint64_t>{}((r << 32) ^ c);
  }
};

// One occupied cell.
struct Letter {
  char32_t ch = 0;  // the character of the entry that first occupied the cell
  int row = 0;
  int col = 0;
  QSet<int> word_ids;  // ids of the entries through this cell

  bool is_intersection() const { return word_ids.size() > 1; }
};

// One entry placed on the grid.
struct PlacedWord {
  QString text;  // grid text: upper case, letters only, one per cell
  int word_id = 0;
  int start_row = 0;
  int start_col = 0;
  Direction direction = Direction::ACROSS;
  int color_index = 0;
  QString display_text;  // the phrase trimmed and upper-cased, blanks kept
  int number = 0;        // crossword number; 0 until the grid is numbered

  int length() const;  // characters (code points) of text
  // The phrase the entry is listed and clued under: the display text, or the
  // grid text when there is none.
  const QString& clue_key() const { return display_text.isEmpty() ? text : display_text; }
  int end_row() const;
  int end_col() const;
  std::vector<CellPos> cells() const;
};

// (min row, min column, max row, max column) of the occupied cells.
struct Bounds {
  int min_row = 0;
  int min_col = 0;
  int max_row = 0;
  int max_col = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// A rectangular copy of the grid.
struct DenseArray {
  std::vector<std::vector<std::optional<char32_t>>> grid;
  int offset_row = 0;
  int offset_col = 0;
};

using CellMap = OrderedMap<CellPos, Letter, CellPosHash>;
using WordMap = OrderedMap<int, PlacedWord>;

class GridState {
 public:
  GridState() = default;

  // Read-only views of the live maps, in insertion order.
  const WordMap& words() const { return _words; }
  const CellMap& cells() const { return _cells; }
  bool is_empty() const { return _words.empty(); }

  int next_id() { return _next_id++; }
  void add_word(const PlacedWord& word);
  std::optional<PlacedWord> remove_word(int word_id);
  std::optional<char32_t> get_char(int row, int col) const {
    const Letter* l = _cells.find(CellPos{row, col});
    if (!l) return std::nullopt;
    return l->ch;
  }
  Bounds get_bounds() const;
  void clear();

  // Numbers the start cells in reading order, writing PlacedWord::number.
  void assign_numbers();
  DenseArray to_dense_array() const;

 private:
  CellMap _cells;
  WordMap _words;
  int _next_id = 0;
  mutable std::optional<Bounds> _bounds_cache;
};

// A grid kept by a reader (the main window, the grid view) is shared and only read.
using GridStatePtr = std::shared_ptr<const GridState>;

// The placed words of one direction, in placement order.
std::vector<const PlacedWord*> words_in_direction(const GridState& grid, Direction direction);
// The placed words of one direction in crossword-number order (placement
// order among equal numbers), as clue lists print them.
std::vector<const PlacedWord*> words_by_number(const GridState& grid, Direction direction);

// The letter-count text of a phrase: "(6)" for one word, "(3,3)" for two,
// the empty text when the phrase has no word.
QString letter_count_suffix(const QString& display_text);
