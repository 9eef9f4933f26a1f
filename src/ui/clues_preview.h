#pragma once
// The read-only live preview of the Across/Down clue lists as the export
// lays them out, on the theme's grid background.

#include "crossword/grid.h"
#include "ui/clue_map.h"
#include "ui/theme.h"

#include <QTextBrowser>

class CluesPreviewWidget : public QTextBrowser {
  Q_OBJECT

 public:
  explicit CluesPreviewWidget(QWidget* parent = nullptr);

  // Keeps the grid and the clues and shows them at once.
  void update_preview(GridStatePtr grid, const ClueMap& clues);
  void update_preview(const GridState& grid, const ClueMap& clues);

 private slots:
  void _on_theme_changed(const Theme& theme);

 private:
  void _render();

  GridStatePtr _grid;
  ClueMap _clues;
  const Theme* _theme = nullptr;

  friend class TestCluesPreview;
};
