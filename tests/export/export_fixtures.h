#pragma once
// Crosswords, views and dialog stand-ins for the export tests.

#include "app/fake_dialogs.h"
#include "crossword/grid.h"
#include "export/export_source.h"
#include "ui/grid_view.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QPen>

#include <initializer_list>
#include <memory>

namespace fixtures {

struct Entry {
  QString display;  // the phrase as shown, blanks kept
  int row;
  int col;
  Direction direction;
};

// The entries placed as given (grid text = the phrase without blanks) and
// numbered in reading order.
inline std::shared_ptr<GridState> grid_of(std::initializer_list<Entry> entries) {
  auto grid = std::make_shared<GridState>();
  for (const Entry& e : entries) {
    PlacedWord w;
    w.display_text = e.display;
    w.text = QString(e.display).remove(u' ');
    w.word_id = grid->next_id();
    w.start_row = e.row;
    w.start_col = e.col;
    w.direction = e.direction;
    grid->add_word(w);
  }
  grid->assign_numbers();
  return grid;
}

// A long crossword that no page holds: `across` words on every other row
// and `down` words in columns to the right, each with a clue, some of them
// long enough to wrap.
inline std::shared_ptr<GridState> long_grid(int across, int down, ClueMap* clues = nullptr) {
  auto grid = std::make_shared<GridState>();
  auto word_for = [](int i) {
    QString w = QStringLiteral("WORD");
    for (int n = i; n > 0 || w.size() == 4; n /= 26) w += QChar(u'A' + n % 26);
    return w;
  };
  for (int i = 0; i < across + down; ++i) {
    PlacedWord w;
    w.display_text = word_for(i);
    w.text = w.display_text;
    w.word_id = grid->next_id();
    const bool is_across = i < across;
    w.start_row = is_across ? 2 * i : 0;
    w.start_col = is_across ? 0 : 20 + 2 * (i - across);
    w.direction = is_across ? Direction::ACROSS : Direction::DOWN;
    grid->add_word(w);
    if (clues) {
      QString clue = QStringLiteral("Clue number %1").arg(i);
      if (i % 3 == 0)
        clue += QStringLiteral(", which goes on for long enough to wrap onto a second line of its column");
      clues->insert_or_assign(w.display_text, clue);
    }
  }
  grid->assign_numbers();
  return grid;
}

inline ClueMap clues_of(std::initializer_list<std::pair<QString, QString>> pairs) {
  ClueMap clues;
  for (const auto& [k, v] : pairs) clues.insert_or_assign(k, v);
  return clues;
}

// A grid view showing `grid` with its cells in place at once.
inline std::unique_ptr<CrosswordView> view_of(const GridStatePtr& grid) {
  CrosswordView::set_animation_time_scale(0.001);
  auto view = std::make_unique<CrosswordView>();
  view->resize(600, 400);
  view->update_grid(grid);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 50) QCoreApplication::processEvents();
  return view;
}

// A view without cells whose scene holds one unpainted rectangle, so that
// its letter-cell rectangle is exactly `cells` (scene units).
inline std::unique_ptr<CrosswordView> view_with_cells_rect(const QRectF& cells) {
  auto view = std::make_unique<CrosswordView>();
  auto* item = view->scene()->addRect(cells, QPen(Qt::NoPen));
  item->setBrush(Qt::NoBrush);
  return view;
}

inline ExportSource source_of(const GridStatePtr& grid, const ClueMap& clues, const QString& title,
                              CrosswordView* view = nullptr, const Theme& theme = FLOWER_GARDEN) {
  ExportSource s;
  s.grid = grid;
  s.clues = clues;
  s.title = title;
  s.view = view;
  s.theme = theme;
  return s;
}

// `across` and `down` answers in Devanagari, unclued: rows as tall as their
// numbers where no face for the script is as tall as the typeface.
inline ExportSource devanagari_source(int across, int down) {
  auto grid = std::make_shared<GridState>();
  for (int i = 0; i < across + down; ++i) {
    PlacedWord w;
    w.display_text = QStringLiteral("नमस") + QChar(char16_t(0x0915 + i % 33)) + QString(i / 33 + 1, QChar(0x0924));
    w.text = w.display_text;
    w.word_id = grid->next_id();
    const bool is_across = i < across;
    w.direction = is_across ? Direction::ACROSS : Direction::DOWN;
    w.start_row = is_across ? 2 * i : 0;
    w.start_col = is_across ? 0 : 20 + 2 * (i - across);
    grid->add_word(w);
  }
  grid->assign_numbers();
  return fixtures::source_of(grid, {}, QStringLiteral("Devanagari"));
}

}  // namespace fixtures
