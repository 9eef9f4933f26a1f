#pragma once
// Test helpers: a grid drawn as text rows ('.' for an empty cell), and its
// words listed one a line, so that a failing layout test shows the whole
// picture.

#include "common/text.h"
#include "crossword/grid.h"

#include <QStringList>

inline QString grid_picture(const GridState& grid) {
  const DenseArray dense = grid.to_dense_array();
  QStringList rows;
  for (const auto& row : dense.grid) {
    QString line;
    for (const auto& cell : row) line += cell ? text::from_u32(*cell) : QStringLiteral(".");
    rows << line;
  }
  return rows.join(QLatin1Char('\n'));
}

inline QString words_summary(const GridState& grid) {
  QStringList out;
  for (const auto& [id, w] : grid.words())
    out << QStringLiteral("%1 id%2 (%3,%4) %5 c%6 n%7")
               .arg(w.display_text)
               .arg(id)
               .arg(w.start_row)
               .arg(w.start_col)
               .arg(direction_text(w.direction))
               .arg(w.color_index)
               .arg(w.number);
  return out.join(QLatin1Char('\n'));
}
