#pragma once
// The scene as the letter cells see it: what they share between paints,
// whether the grid is in motion, and the lighting of the words through the
// cell under the pointer. The grid view's scene (CrosswordScene) is one, and
// the cells know it only as this.

#include "grid/cell_paint_cache.h"

#include <QGraphicsScene>
#include <QSet>

#include <memory>

class QGraphicsItem;

class CellScene : public QGraphicsScene {
  Q_OBJECT

 public:
  explicit CellScene(QObject* parent = nullptr);
  ~CellScene() override;

  // Lights (or unlights) every cell on the scene that shares at least one
  // word id with word_ids, and repaints it; other cells are left as they are.
  virtual void highlight_words(const QSet<int>& word_ids, bool highlight) = 0;

  // Whether the grid view's transition is under way, so that its frames
  // come one after the other at ever new scales: cells then draw their text
  // the way that suits that (draw_cell_text).
  bool in_motion() const { return _in_motion; }
  void set_in_motion(bool moving) { _in_motion = moving; }

  // What the cells on the scene keep between paints (shadows, fonts, laid
  // out texts); it goes with the scene.
  CellPaintCache& paint_cache() const { return *_paint_cache; }
  // The cache of the cell scene that `item` is on; off such a scene, the
  // item's `own`, made at its first use.
  static CellPaintCache& paint_cache_of(const QGraphicsItem& item, std::unique_ptr<CellPaintCache>& own);

 private:
  bool _in_motion = false;
  std::unique_ptr<CellPaintCache> _paint_cache;
};
