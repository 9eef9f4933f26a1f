#pragma once
// The graphics scene of the grid view: the letter cells, a map from grid
// position to cell, and the highlight of the words under the pointer.

#include "crossword/grid.h"
#include "grid/cell_paint_cache.h"

#include <QGraphicsScene>
#include <QSet>

#include <memory>
#include <unordered_map>

class CellItem;
class QGraphicsItem;

class CrosswordScene : public QGraphicsScene {
  Q_OBJECT

 public:
  using CellIndex = std::unordered_map<CellPos, CellItem*, CellPosHash>;

  explicit CrosswordScene(QObject* parent = nullptr);
  ~CrosswordScene() override;

  // Lights (or unlights) every cell that shares at least one word id with
  // word_ids, and repaints it; other cells are left as they are.
  void highlight_words(const QSet<int>& word_ids, bool highlight);

  // The map from grid position to cell. It owns nothing: the scene owns the
  // items and the grid view keeps the map in step with them.
  const CellIndex& cells() const { return _cells; }
  void register_cell(CellItem* cell);
  void unregister_cell(const CellPos& key) { _cells.erase(key); }
  void clear_cells() { _cells.clear(); }

  // Whether the grid view's transition is under way, so that its frames
  // come one after the other at ever new scales: cells then draw their text
  // the way that suits that (draw_cell_text).
  bool in_motion() const { return _in_motion; }
  void set_in_motion(bool moving) { _in_motion = moving; }

  // What the cells on the scene keep between paints (shadows, fonts, laid
  // out texts); it goes with the scene.
  CellPaintCache& paint_cache() const { return *_paint_cache; }
  // The cache of the crossword scene that `item` is on; off such a scene,
  // the item's `own`, made at its first use.
  static CellPaintCache& paint_cache_of(const QGraphicsItem& item, std::unique_ptr<CellPaintCache>& own);

 private:
  CellIndex _cells;
  bool _in_motion = false;
  std::unique_ptr<CellPaintCache> _paint_cache;
};
