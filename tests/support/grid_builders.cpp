/*
 * Builds grids from short word lists by giving each word an id and a position and adding it to a
 * GridState. The phrase-based builders go through phrase_word, which derives the grid text from
 * the shown phrase. grid_of and ladder_of number the words once all are placed, while
 * grid_with_numbers keeps the numbers it is handed. long_grid makes its own answers and passes
 * them to ladder_of.
 */
#include "support/grid_builders.h"

#include <QSet>

namespace fixtures {

// Number and colour are not set here; callers that need them fill them in before adding the word,
// as grid_of does with color_index.
PlacedWord make_word(const QString& text, int id, int row, int col, Direction direction) {
  PlacedWord w;
  w.text = text;
  w.word_id = id;
  w.start_row = row;
  w.start_col = col;
  w.direction = direction;
  w.display_text = text;
  return w;
}

namespace {

// The phrase `display` as a word of `grid`, under its next id, its grid text
// being the phrase without blanks.
PlacedWord phrase_word(GridState& grid, const QString& display, int row, int col, Direction direction) {
  PlacedWord w = make_word(display, grid.next_id(), row, col, direction);
  // Only the plain space is removed; hyphens or other blanks would stay in the grid text.
  // display_text keeps the phrase whole.
  w.text.remove(u' ');
  return w;
}

}  // namespace

std::shared_ptr<GridState> grid_of(std::initializer_list<Entry> words) {
  auto grid = std::make_shared<GridState>();
  for (const Entry& def : words) {
    PlacedWord w = phrase_word(*grid, def.display, def.row, def.col, def.direction);
    w.color_index = def.color_index;
    grid->add_word(w);
  }
  grid->assign_numbers();
  return grid;
}

std::shared_ptr<GridState> crossing_pair() {
  return grid_of({{"CAT", 0, 0, Direction::ACROSS, 0}, {"COW", 0, 0, Direction::DOWN, 3}});
}

// The crossings rely on shared letters: MUD starts at row -2, so its D lands on the D of GARDEN at
// (0, 3), and WREN in row 3 takes the W of GLOW and the E of ROSE. Changing a word or a start can
// break them.
std::shared_ptr<GridState> small_layout() {
  return grid_of({{"GARDEN", 0, 0, Direction::ACROSS, 0},
                  {"GLOW", 0, 0, Direction::DOWN, 1},
                  {"ROSE", 0, 2, Direction::DOWN, 2},
                  {"MUD", -2, 3, Direction::DOWN, 5},
                  {"NEST", 0, 5, Direction::DOWN, 3},
                  {"WREN", 3, 0, Direction::ACROSS, 4}});
}

std::shared_ptr<GridState> ladder_of(const QStringList& answers, int across) {
  auto grid = std::make_shared<GridState>();
  for (int i = 0; i < answers.size(); ++i) {
    const bool is_across = i < across;
    // With across = 2, answers 0 and 1 go to rows 0 and 2, and answers 2 and 3 to columns 20 and
    // 22. Across answers need fewer than 20 letters to stay clear of the down columns.
    grid->add_word(phrase_word(*grid, answers[i], is_across ? 2 * i : 0, is_across ? 0 : 20 + 2 * (i - across),
                               is_across ? Direction::ACROSS : Direction::DOWN));
  }
  grid->assign_numbers();
  return grid;
}

std::shared_ptr<GridState> long_grid(int across, int down, ClueMap* clues) {
  QStringList answers;
  for (int i = 0; i < across + down; ++i) {
    QString w = QStringLiteral("WORD");
    // Appends i in base 26, lowest digit first. The size test forces one letter for i = 0, giving
    // WORDA; 25 gives WORDZ and 26 gives WORDAB.
    for (int n = i; n > 0 || w.size() == 4; n /= 26) w += QChar(u'A' + n % 26);
    answers << w;
  }
  if (clues) {
    for (int i = 0; i < answers.size(); ++i) {
      QString clue = QStringLiteral("Clue number %1").arg(i);
      if (i % 3 == 0)
        clue += QStringLiteral(", which goes on for long enough to wrap onto a second line of its column");
      clues->insert_or_assign(answers[i], clue);
    }
  }
  return ladder_of(answers, across);
}

QStringList made_up_words(int count) {
  static const char* const parts[] = {"ba", "ce", "di", "fo", "gu", "ha", "ke", "li", "mo", "nu", "pa", "re"};
  QStringList words;
  QSet<QString> taken;
  for (int i = 0; words.size() < count; ++i) {
    QString word;
    // Base 12 with two-letter digits, lowest first, padded to four letters: 0 gives BABA, 1 gives
    // CEBA and 12 gives BACE.
    for (int k = i; word.size() < 4 || k > 0; k /= 12) word += QString::fromLatin1(parts[k % 12]);
    word = word.toUpper();
    if (!taken.contains(word)) {
      taken.insert(word);
      words << word;
    }
  }
  return words;
}

GridState grid_with_numbers(const QList<NumberedWord>& words) {
  GridState grid;
  int row = 0;
  for (const NumberedWord& n : words) {
    PlacedWord w = phrase_word(grid, n.display, row, 0, n.direction);
    if (!n.text.isEmpty()) w.text = n.text;
    // assign_numbers is not called in this builder, as it would replace the numbers the caller
    // chose.
    w.number = n.number;
    grid.add_word(w);
    row += 20;
  }
  return grid;
}

}  // namespace fixtures
