#pragma once
// Crosswords, views and dialog stand-ins for the export tests.

#include "app/fake_dialogs.h"
#include "export/export_source.h"
#include "grid/grid_view.h"
#include "support/grid_builders.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QPen>

#include <initializer_list>
#include <memory>

namespace fixtures {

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

// The crossword with a copy of `view`'s scene as it stands now.
inline ExportSource source_of(const GridStatePtr& grid, const ClueMap& clues, const QString& title,
                              const CrosswordView* view = nullptr, const Theme& theme = FLOWER_GARDEN) {
  ExportSource s;
  s.grid = grid;
  s.clues = clues;
  s.title = title;
  s.scene = view ? SceneSnapshot::take(*view) : nullptr;
  s.theme = theme;
  return s;
}

// `across` and `down` answers in Devanagari, unclued: rows as tall as their
// numbers where no face for the script is as tall as the typeface.
inline ExportSource devanagari_source(int across, int down) {
  QStringList answers;
  for (int i = 0; i < across + down; ++i)
    answers << QStringLiteral("नमस") + QChar(char16_t(0x0915 + i % 33)) + QString(i / 33 + 1, QChar(0x0924));
  return fixtures::source_of(ladder_of(answers, across), {}, QStringLiteral("Devanagari"));
}

}  // namespace fixtures
