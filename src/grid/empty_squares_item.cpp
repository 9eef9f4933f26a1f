#include "grid/empty_squares_item.h"

#include "grid/cell_item.h"
#include "grid/painted_region.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Squares closer together on screen than this are not told apart: the
// painted area is filled instead, which looks the same at that size and
// keeps a far-away view of a huge box from visiting every square.
constexpr qreal MIN_PITCH_PIXELS = 2.0;

}  // namespace

EmptySquaresItem::EmptySquaresItem(GridStatePtr grid, QGraphicsItem* parent)
    : QAbstractGraphicsShapeItem(parent), _grid(std::move(grid)) {
  if (!_grid) _grid = std::make_shared<const GridState>();
  if (!_grid->is_empty()) _bounds = _grid->get_bounds();
  // The area being painted reaches paint() in the style option.
  setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

QRectF EmptySquaresItem::boundingRect() const {
  if (_grid->is_empty()) return QRectF();
  return squares_rect(_bounds.min_row, _bounds.min_col, _bounds.max_row, _bounds.max_col);
}

bool EmptySquaresItem::is_empty_square(int row, int col) const {
  if (_grid->is_empty()) return false;
  if (row < _bounds.min_row || row > _bounds.max_row || col < _bounds.min_col || col > _bounds.max_col) return false;
  return !_grid->cells().contains(CellPos{row, col});
}

bool EmptySquaresItem::contains(const QPointF& point) const {
  const auto col = static_cast<long long>(std::floor(point.x() / CELL_PITCH));
  const auto row = static_cast<long long>(std::floor(point.y() / CELL_PITCH));
  if (point.x() - static_cast<qreal>(col) * CELL_PITCH >= CELL_SIZE) return false;  // in the gap
  if (point.y() - static_cast<qreal>(row) * CELL_PITCH >= CELL_SIZE) return false;
  if (row < _bounds.min_row || row > _bounds.max_row || col < _bounds.min_col || col > _bounds.max_col) return false;
  return is_empty_square(static_cast<int>(row), static_cast<int>(col));
}

QPainterPath EmptySquaresItem::shape() const {
  // Only the view's own painting uses the squares; as a shape for the
  // scene's look-ups the box is enough.
  QPainterPath path;
  path.addRect(boundingRect());
  return path;
}

void EmptySquaresItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
  _last_drawn = 0;
  if (_grid->is_empty()) return;
  const QRectF area = option->exposedRect.intersected(boundingRect());
  if (area.isEmpty()) return;
  painter->setPen(pen());
  painter->setBrush(brush());

  if (!(cell_pitch_on_device(painter->worldTransform()) >= MIN_PITCH_PIXELS)) {
    painter->fillRect(area, brush());
    return;
  }

  const CellMap& cells = _grid->cells();
  paint_in_parts(painter, area, PaintedRegion::of(widget), [&](const QRectF& part) {
    const auto [first_row, last_row] = squares_meeting(part.top(), part.bottom(), 0, _bounds.min_row, _bounds.max_row);
    const auto [first_col, last_col] = squares_meeting(part.left(), part.right(), 0, _bounds.min_col, _bounds.max_col);
    for (long long row = first_row; row <= last_row; ++row) {
      for (long long col = first_col; col <= last_col; ++col) {
        if (cells.contains(CellPos{static_cast<int>(row), static_cast<int>(col)})) continue;
        painter->fillRect(
            squares_rect(static_cast<int>(row), static_cast<int>(col), static_cast<int>(row), static_cast<int>(col)),
            brush());
        ++_last_drawn;
      }
    }
  });
}
