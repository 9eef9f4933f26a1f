#pragma once
// A grid too large for one item per letter cell (one phrase of many
// thousands of letters), drawn by a single item straight from the layout.

#include "crossword/grid.h"
#include "ui/theme.h"

#include <QGraphicsItem>
#include <QRegion>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class CellItem;
class CellPaintCache;

// Paints the cells of the area being painted, each as a letter cell would
// paint itself; from far away, where cells are a few pixels or less, each
// phrase is one bar in its colour. Neither its memory nor the cost of a
// frame grows with the number of cells off screen. It has no animation.
//
// The pointer lights the cell under it and every cell of the words through
// that cell, as it lights letter cells (bars: the words' bars): the cell is
// found in the grid's own index, and only the cells whose look changes are
// repainted.
class LargeGridItem : public QGraphicsItem {
 public:
  LargeGridItem(GridStatePtr grid, const Theme& theme, bool show_numbers);
  ~LargeGridItem() override;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;
  // Paints the part of the grid in `area` (in the item's coordinates), the
  // cells with what `cache` keeps. `parts`, when given, are the rectangles
  // of the device that need painting (as a view's paint event gives them):
  // only those are painted, each on its own, rather than every cell of the
  // area around them all.
  void paint_area(QPainter* painter, const QRectF& area, CellPaintCache& cache, const QRegion& parts = QRegion());

  const GridStatePtr& grid() const { return _grid; }
  const Theme& theme() const { return _theme; }
  bool show_numbers() const { return _show_numbers; }
  qreal view_scale() const { return _view_scale; }
  // The rectangle of the cells' squares, without the shadows' reach.
  QRectF cells_rect() const;

  void set_show_numbers(bool show);
  void set_hide_letters(bool hide);
  void set_number_font_pt(int pt);
  // The scale at which the view shows the scene, for the shadows' reach.
  void set_view_scale(qreal scale);

  // The letter cell whose square holds `pos` (in the item's coordinates),
  // if any: the gap between squares belongs to no cell.
  std::optional<CellPos> cell_at(const QPointF& pos) const;
  // The cell under the pointer, if any, and the words through it, which
  // are drawn lit.
  const std::optional<CellPos>& hovered_cell() const { return _hovered; }
  const QSet<int>& lit_words() const { return _lit_words; }

  // How many cells the last paint drew one by one, and how many phrases it
  // drew as bars.
  qint64 last_cells_drawn() const { return _last_cells; }
  qint64 last_bars_drawn() const { return _last_bars; }

 protected:
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

 private:
  QString _colour_of(const Letter& letter) const;
  int _number_at(const Letter& letter) const;
  bool _is_lit(const Letter& letter) const;
  // From far away, each phrase as a bar; up close, the cells one by one.
  void _paint_bars(QPainter* painter, const QRectF& area, const QRegion& parts);
  void _paint_cells(QPainter* painter, const QRectF& area, CellPaintCache& cache);
  // Puts the pointer over `cell` (none: over no cell) and repaints the
  // cells that go from lit to unlit or back.
  void _hover(const std::optional<CellPos>& cell);

  GridStatePtr _grid;
  Theme _theme;
  Bounds _bounds;
  bool _show_numbers;
  bool _hide_letters = false;
  int _number_font_pt;
  qreal _view_scale = 1.0;
  // Set up for each cell in turn and asked to paint itself.
  std::unique_ptr<CellItem> _painter_cell;
  // For an item on no crossword scene.
  std::unique_ptr<CellPaintCache> _own_paint_cache;
  // Each phrase's bar, in placement order; made at the first paint from far
  // away.
  struct Bar {
    int word_id;
    int color_index;
    QRectF rect;
  };
  std::vector<Bar> _bars;
  std::optional<CellPos> _hovered;
  QSet<int> _lit_words;
  qint64 _last_cells = 0;
  qint64 _last_bars = 0;
};
