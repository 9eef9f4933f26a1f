#pragma once
// Hand-made words and grids for the tests: one builder for each way a test
// needs its words placed.

#include "clue_text/clue_map.h"
#include "crossword/grid.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>

namespace fixtures {

// One word, its grid text and display text both `text`.
PlacedWord make_word(const QString& text, int id, int row, int col, Direction direction);

struct Entry {
  QString display;  // the phrase as shown, blanks kept
  int row;
  int col;
  Direction direction;
  int color_index = 0;
};

// The words placed as given (ids in order, from 0; grid text = the phrase
// without blanks) and numbered in reading order.
std::shared_ptr<GridState> grid_of(std::initializer_list<Entry> words);

// CAT across at (0, 0) and COW down at (0, 0), sharing the C.
std::shared_ptr<GridState> crossing_pair();

// Six crossing words, one reaching into negative rows.
std::shared_ptr<GridState> small_layout();

// The answers in a ladder (ids in order, from 0): the first `across` of them
// across on every other row from (0, 0), the rest down in every other column
// from (0, 20); numbered in reading order.
std::shared_ptr<GridState> ladder_of(const QStringList& answers, int across);

// A long crossword that no page holds: `across` words on every other row
// and `down` words in columns to the right, each with a clue, some of them
// long enough to wrap.
std::shared_ptr<GridState> long_grid(int across, int down, ClueMap* clues = nullptr);

// `count` distinct made-up words of letters, at least four each, as a big
// import brings them.
QStringList made_up_words(int count);

struct NumberedWord {
  QString display;
  Direction direction;
  int number;
  QString text = QString();  // grid text; the display without blanks when empty
};

// A grid holding exactly the given words with the given numbers, each word
// 20 rows below the one before, at column 0.
GridState grid_with_numbers(const QList<NumberedWord>& words);

}  // namespace fixtures
