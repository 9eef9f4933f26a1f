#include "ui/empty_squares_item.h"

#include "ui/cell_item.h"
#include "ui/grid_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int PITCH = CELL_SIZE + CELL_GAP;

// Squares closer together on screen than this are not told apart: the
// painted area is filled instead, which looks the same at that size and
// keeps a far-away view of a huge box from visiting every square.
constexpr qreal MIN_PITCH_PIXELS = 2.0;

// The range of rows (or columns) of [first, last] whose squares meet the
// span [low, high) of scene coordinates.
std::pair<long long, long long> index_range(qreal low, qreal high, int first, int last) {
  const auto from = static_cast<long long>(std::floor((low - CELL_SIZE) / PITCH)) + 1;
  const auto to = static_cast<long long>(std::ceil(high / PITCH)) - 1;
  return {std::max<long long>(from, first), std::min<long long>(to, last)};
}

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
  const QPointF start = CrosswordView::_grid_to_scene(_bounds.min_row, _bounds.min_col);
  const QPointF end = CrosswordView::_grid_to_scene(_bounds.max_row, _bounds.max_col);
  return QRectF(start, end + QPointF(CELL_SIZE, CELL_SIZE));
}

bool EmptySquaresItem::is_empty_square(int row, int col) const {
  if (_grid->is_empty()) return false;
  if (row < _bounds.min_row || row > _bounds.max_row || col < _bounds.min_col || col > _bounds.max_col) return false;
  return !_grid->cells().contains(CellPos{row, col});
}

bool EmptySquaresItem::contains(const QPointF& point) const {
  const auto col = static_cast<long long>(std::floor(point.x() / PITCH));
  const auto row = static_cast<long long>(std::floor(point.y() / PITCH));
  if (point.x() - static_cast<qreal>(col) * PITCH >= CELL_SIZE) return false;  // in the gap
  if (point.y() - static_cast<qreal>(row) * PITCH >= CELL_SIZE) return false;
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

void EmptySquaresItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
  _last_drawn = 0;
  if (_grid->is_empty()) return;
  const QRectF area = option->exposedRect.intersected(boundingRect());
  if (area.isEmpty()) return;
  painter->setPen(pen());
  painter->setBrush(brush());

  const QTransform& to_device = painter->worldTransform();
  const qreal pitch_pixels = std::min(QLineF(to_device.map(QPointF(0, 0)), to_device.map(QPointF(PITCH, 0))).length(),
                                      QLineF(to_device.map(QPointF(0, 0)), to_device.map(QPointF(0, PITCH))).length());
  if (!(pitch_pixels >= MIN_PITCH_PIXELS)) {
    painter->fillRect(area, brush());
    return;
  }

  const auto [first_row, last_row] = index_range(area.top(), area.bottom(), _bounds.min_row, _bounds.max_row);
  const auto [first_col, last_col] = index_range(area.left(), area.right(), _bounds.min_col, _bounds.max_col);
  const CellMap& cells = _grid->cells();
  for (long long row = first_row; row <= last_row; ++row) {
    for (long long col = first_col; col <= last_col; ++col) {
      if (cells.contains(CellPos{static_cast<int>(row), static_cast<int>(col)})) continue;
      painter->fillRect(QRectF(static_cast<qreal>(col) * PITCH, static_cast<qreal>(row) * PITCH, CELL_SIZE, CELL_SIZE),
                        brush());
      ++_last_drawn;
    }
  }
}
