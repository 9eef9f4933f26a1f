#pragma once
// Hand-built layouts and image helpers for the grid view tests.

#include "crossword/grid.h"
#include "crossword/grid_test_util.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace fixtures {

struct WordDef {
  QString text;
  int row;
  int col;
  Direction direction;
  int color_index = 0;
};

// A grid with the words placed as given (ids in order, from 0) and numbered.
inline std::shared_ptr<GridState> make_grid(std::initializer_list<WordDef> words, bool numbered = true) {
  auto grid = std::make_shared<GridState>();
  for (const WordDef& def : words) {
    PlacedWord w = make_word(def.text, grid->next_id(), def.row, def.col, def.direction);
    w.color_index = def.color_index;
    grid->add_word(w);
  }
  if (numbered) grid->assign_numbers();
  return grid;
}

// CAT across at (0, 0) and COW down at (0, 0), sharing the C.
inline std::shared_ptr<GridState> crossing_pair() {
  return make_grid({{"CAT", 0, 0, Direction::ACROSS, 0}, {"COW", 0, 0, Direction::DOWN, 3}});
}

// Six crossing words, one reaching into negative rows.
inline std::shared_ptr<GridState> small_layout() {
  return make_grid({{"GARDEN", 0, 0, Direction::ACROSS, 0},
                    {"GLOW", 0, 0, Direction::DOWN, 1},
                    {"ROSE", 0, 2, Direction::DOWN, 2},
                    {"MUD", -2, 3, Direction::DOWN, 5},
                    {"NEST", 0, 5, Direction::DOWN, 3},
                    {"WREN", 3, 0, Direction::ACROSS, 4}});
}

inline bool near_color(QColor a, QColor b, int tolerance = 2) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline QString describe(QColor c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace fixtures
