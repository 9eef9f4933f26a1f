#pragma once
// The empty squares of grid mode: one square at every position of the
// layout's box that holds no letter.

#include "crossword/grid.h"

#include <QAbstractGraphicsShapeItem>

// Draws the squares of the area being painted one by one, straight from the
// layout, so neither its memory nor the cost of a frame grows with the size
// of the box: only with what is on screen. Painted as one path, thousands of
// squares made every frame of a big crossword's transition crawl.
class EmptySquaresItem : public QAbstractGraphicsShapeItem {
 public:
  explicit EmptySquaresItem(GridStatePtr grid, QGraphicsItem* parent = nullptr);

  QRectF boundingRect() const override;
  // Whether the scene point lies inside one of the empty squares.
  bool contains(const QPointF& point) const override;
  QPainterPath shape() const override;
  // Nothing under the item is hidden by all of it.
  QPainterPath opaqueArea() const override { return {}; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

  const GridStatePtr& grid() const { return _grid; }
  // Whether the layout leaves the square at (row, col) of its box empty.
  bool is_empty_square(int row, int col) const;
  // How many squares the last paint drew.
  qint64 last_drawn() const { return _last_drawn; }

 private:
  GridStatePtr _grid;
  Bounds _bounds;
  qint64 _last_drawn = 0;
};
