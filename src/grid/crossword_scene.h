#pragma once
// The graphics scene of the grid view: the letter cells, a map from grid
// position to cell, and the highlight of the words under the pointer.

#include "crossword/grid.h"
#include "grid/cell_scene.h"

#include <QSet>

#include <unordered_map>

class CellItem;

class CrosswordScene : public CellScene {
  Q_OBJECT

 public:
  using CellIndex = std::unordered_map<CellPos, CellItem*, CellPosHash>;

  explicit CrosswordScene(QObject* parent = nullptr);
  ~CrosswordScene() override;

  // Lights (or unlights) every registered cell that shares at least one word
  // id with word_ids, and repaints it; other cells are left as they are.
  void highlight_words(const QSet<int>& word_ids, bool highlight) override;

  // The map from grid position to cell. It owns nothing: the scene owns the
  // items and the grid view keeps the map in step with them.
  const CellIndex& cells() const { return _cells; }
  void register_cell(CellItem* cell);
  void unregister_cell(const CellPos& key) { _cells.erase(key); }
  void clear_cells() { _cells.clear(); }

 private:
  CellIndex _cells;
};
