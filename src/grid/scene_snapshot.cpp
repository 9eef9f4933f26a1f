/*
 * Copies the scene of a crossword view into plain values and later paints that copy with no view
 * at hand. SceneSnapshot::take turns each visible top-level item into one Item holding one of four
 * forms: a cell, a large grid, a shape or a recorded picture. A Drawing then builds the objects
 * that do the painting, in vectors that run parallel to the snapshot's items, so one index finds
 * both. Its render passes over the items from the bottom up, asks _bounds whether an item reaches
 * into the source and hands it to _paint_item. Even a const render changes the shared cell item
 * and the paint cache, so two renders of one Drawing must not overlap.
 */
#include "grid/scene_snapshot.h"

#include "grid/cell_item.h"
#include "grid/cell_paint_cache.h"
#include "grid/empty_squares_item.h"
#include "grid/grid_view.h"
#include "grid/large_grid_item.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPicture>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Below this an item is not drawn at all, as in a scene.
constexpr qreal MIN_OPACITY = 0.001;

// Lets the item paint itself into a QPicture at its full bounds, in its own coordinates. The
// item's transform and opacity are not in the recording; render applies them when it plays the
// picture.
SceneSnapshot::Recorded record(QGraphicsItem& item) {
  SceneSnapshot::Recorded recorded;
  recorded.bounds = item.boundingRect();
  QPicture picture;
  QPainter painter(&picture);
  QStyleOptionGraphicsItem option;
  option.rect = recorded.bounds.toAlignedRect();
  option.exposedRect = recorded.bounds;
  item.paint(&painter, &option, nullptr);
  // The painter must end before the bytes are read, as the picture is complete only then.
  painter.end();
  // A deep copy, since the picture and its buffer go when the function returns.
  recorded.picture = QByteArray(picture.data(), static_cast<qsizetype>(picture.size()));
  return recorded;
}

// What a rectangle item covers: its rectangle and half its outline.
QRectF rect_bounds(const SceneSnapshot::Shape& shape) {
  // The outline is centred on the rectangle's edge, so half of it lies outside: a 10 by 10
  // rectangle with a pen of width 2 covers 12 by 12.
  const qreal half_pen = shape.pen.style() == Qt::NoPen ? 0.0 : shape.pen.widthF() / 2;
  return shape.rect.adjusted(-half_pen, -half_pen, half_pen, half_pen);
}

}  // namespace

SceneSnapshot::SceneSnapshot() = default;

SceneSnapshot::~SceneSnapshot() = default;

// Works in two passes: the other items come from the scene, the letter cells from the grid the
// view shows. The view must have a scene, as the pointer is followed unchecked.
std::shared_ptr<const SceneSnapshot> SceneSnapshot::take(const CrosswordView& view) {
  auto snapshot = std::make_shared<SceneSnapshot>();
  const QGraphicsScene& scene = *view.scene();
  snapshot->_background = scene.backgroundBrush();
  snapshot->_foreground = scene.foregroundBrush();
  snapshot->_letter_cells = view.letter_cells_bounding_rect();

  snapshot->_items.reserve(view.current_cells().size() + 4);

  // Everything but the letter cells, as the scene stacks it.
  for (QGraphicsItem* item : scene.items(Qt::AscendingOrder)) {
    // The grid view's items stand alone.
    if (item->parentItem() || !item->isVisible() || item->opacity() < MIN_OPACITY) continue;
    // The second pass adds the letter cells; copying them here too would draw them twice.
    if (dynamic_cast<const CellItem*>(item)) continue;
    Item copy;
    copy.to_scene = item->sceneTransform();
    copy.opacity = item->opacity();
    copy.z = item->zValue();
    if (const auto* large = dynamic_cast<const LargeGridItem*>(item)) {
      copy.large = Large{large->grid(), snapshot->_theme_index(large->theme()), large->show_numbers()};
    } else if (const auto* squares = dynamic_cast<const EmptySquaresItem*>(item)) {
      copy.shape = Shape{Shape::Kind::EMPTY_SQUARES, QRectF(), squares->grid(), squares->brush(), squares->pen()};
    } else if (const auto* rect = dynamic_cast<const QGraphicsRectItem*>(item);
               rect && rect->type() == QGraphicsRectItem::Type) {
      // Reached only by an item whose type() is the plain rectangle's. A subclass with a type of
      // its own is recorded instead, as its rectangle, brush and pen may not tell all that it
      // paints.
      copy.shape = Shape{Shape::Kind::RECT, rect->rect(), nullptr, rect->brush(), rect->pen()};
    } else {
      copy.recorded = record(*item);
    }
    snapshot->_items.push_back(std::move(copy));
  }

  // The letter cells of the crossword, whole and in its order: neither a
  // transition cut short nor the order in which cells came and went shows.
  if (const GridStatePtr& grid = view.current_grid()) {
    for (const auto& [key, letter] : grid->cells()) {
      const CellItem* cell = view.cell_at(key.row, key.col);
      // A letter for which the view has no cell item is left out of the copy.
      if (!cell) continue;
      const QPointF at = CrosswordView::_grid_to_scene(key.row, key.col);
      Item copy;
      // The place is worked out from row and column, and the opacity stays at its default of 1, so
      // a cell caught while moving or fading is copied at rest.
      copy.to_scene = QTransform::fromTranslate(at.x(), at.y());
      copy.z = cell->zValue();
      copy.cell = Cell{cell->character(), cell->color_hex(), snapshot->_theme_index(cell->theme()), cell->number(),
                       cell->show_number()};
      snapshot->_items.push_back(std::move(copy));
    }
  }
  // Lower items first; at one height the cells come above the others. The
  // grid view's own items stand below its cells, already in order.
  auto lower = [](const Item& a, const Item& b) { return a.z < b.z; };
  // The sort has to be stable: items of equal z keep the order of the two passes, which puts cells
  // above the others. With z values 0, 1 and then cells at 1, the list is already sorted and the
  // check saves the sort.
  if (!std::is_sorted(snapshot->_items.begin(), snapshot->_items.end(), lower))
    std::stable_sort(snapshot->_items.begin(), snapshot->_items.end(), lower);
  return snapshot;
}

// Searches from the back and compares by value. With themes A and B stored, B is found at once as
// 1, A next as 0, and a new C is appended as 2. Indices handed out earlier stay valid because
// themes are only appended.
int SceneSnapshot::_theme_index(const Theme& theme) {
  // Every cell has the view's theme: the last one found is nearly always it.
  for (size_t i = _themes.size(); i-- > 0;)
    if (_themes[i] == theme) return static_cast<int>(i);
  _themes.push_back(theme);
  return static_cast<int>(_themes.size() - 1);
}

// Keeps a reference to the snapshot, which must therefore outlive the drawing. The three vectors
// get a slot for each item and stay null where the item is of another form; _bounds and
// _paint_item rely on those nulls.
SceneSnapshot::Drawing::Drawing(const SceneSnapshot& snapshot, const CellLook& look)
    : _snapshot(snapshot), _cache(std::make_unique<CellPaintCache>()) {
  const Theme theme = snapshot._themes.empty() ? Theme() : snapshot._themes.front();
  // The text, numbers and theme given here are placeholders: _cell_shows starts as null, so the
  // first _paint_cell sets them all. The look set below is not touched again and holds for all the
  // cells.
  _cell = std::make_unique<CellItem>(QString(), 0, 0, theme.cell_bg, theme);
  _cell->set_hide_letter(look.hide_letters);
  const int num_pt = look.num_font_pt.value_or(CellItem::DEFAULT_NUM_FONT_PT);
  _cell->set_num_font_pt(num_pt);
  _large.resize(snapshot._items.size());
  _squares.resize(snapshot._items.size());
  _pictures.resize(snapshot._items.size());
  for (size_t i = 0; i < snapshot._items.size(); ++i) {
    const Item& item = snapshot._items[i];
    if (item.large) {
      _large[i] = std::make_unique<LargeGridItem>(
          item.large->grid, snapshot._themes[static_cast<size_t>(item.large->theme)], item.large->show_numbers);
      _large[i]->set_hide_letters(look.hide_letters);
      _large[i]->set_number_font_pt(num_pt);
    } else if (item.shape && item.shape->kind == Shape::Kind::EMPTY_SQUARES) {
      _squares[i] = std::make_unique<EmptySquaresItem>(item.shape->grid);
      _squares[i]->setBrush(item.shape->brush);
      _squares[i]->setPen(item.shape->pen);
    } else if (item.recorded) {
      _pictures[i] = std::make_unique<QPicture>();
      // setData copies the bytes, so playing this picture leaves the snapshot's own bytes alone.
      _pictures[i]->setData(item.recorded->picture.constData(), static_cast<uint>(item.recorded->picture.size()));
    }
  }
}

// Defined here, where the types behind the unique_ptr members are complete; the header only
// declares them.
SceneSnapshot::Drawing::~Drawing() = default;

void SceneSnapshot::Drawing::render(QPainter* painter, const QRectF& target, const QRectF& source,
                                    Qt::AspectRatioMode mode) const {
  // The source needs a width and height other than zero, as both are divisors. A 200 by 100 source
  // in a 100 by 100 target gives 0.5 and 1: KeepAspectRatio uses 0.5 for both,
  // KeepAspectRatioByExpanding uses 1, and otherwise the two stay apart.
  qreal x_ratio = target.width() / source.width();
  qreal y_ratio = target.height() / source.height();
  if (mode == Qt::KeepAspectRatio)
    x_ratio = y_ratio = std::min(x_ratio, y_ratio);
  else if (mode == Qt::KeepAspectRatioByExpanding)
    x_ratio = y_ratio = std::max(x_ratio, y_ratio);

  painter->save();
  // Set before the transform, since the target is in the caller's coordinates. It narrows the
  // caller's own clip and cuts off what the expanding mode would paint beyond the target.
  painter->setClipRect(target, Qt::IntersectClip);
  // The last call applies to a point first. With the source at (50, 20), a ratio of 2 and the
  // target at (10, 10), the point (60, 20) becomes (10, 0), then (20, 0), then (30, 10). The final
  // true keeps the caller's transform on top.
  painter->setWorldTransform(QTransform()
                                 .translate(target.left(), target.top())
                                 .scale(x_ratio, y_ratio)
                                 .translate(-source.left(), -source.top()),
                             true);
  const QTransform to_device = painter->worldTransform();
  const qreal opacity = painter->opacity();
  if (_snapshot._background.style() != Qt::NoBrush) {
    painter->save();
    painter->setBrushOrigin(0, 0);
    painter->fillRect(source, _snapshot._background);
    painter->restore();
  }
  // As the scene draws them: the items that reach into the source, lowest
  // first, each under its own transform and opacity, each with the
  // painter as it was before (no item leaves its pen or brush to the next).
  for (size_t i = 0; i < _snapshot._items.size(); ++i) {
    const Item& item = _snapshot._items[i];
    const QTransform item_to_device = item.to_scene * to_device;
    // The length of the item's horizontal unit on the device, which a rotation does not change: a
    // quarter turn at double size has m11 0 and m12 2, and still gives 2.
    const qreal scale = std::hypot(item_to_device.m11(), item_to_device.m12());
    if (!source.intersects(item.to_scene.mapRect(_bounds(i, scale)))) continue;
    painter->save();
    // Replaces the transform rather than adding to it, as item_to_device already contains the
    // caller's.
    painter->setWorldTransform(item_to_device);
    painter->setOpacity(opacity * item.opacity);
    _paint_item(painter, i);
    painter->restore();
  }
  if (_snapshot._foreground.style() != Qt::NoBrush) {
    painter->save();
    painter->setBrushOrigin(0, 0);
    painter->fillRect(source, _snapshot._foreground);
    painter->restore();
  }
  painter->restore();
}

// Besides measuring, this sets the scale on the object that will paint the item. For a large grid,
// _paint_item asks for the bounding rectangle again and depends on that scale, so render calls
// this first for the same index.
QRectF SceneSnapshot::Drawing::_bounds(size_t index, qreal scale) const {
  const Item& item = _snapshot._items[index];
  // The cells' shadows reach a few device pixels beyond their squares,
  // whatever the scale.
  if (item.cell) {
    _cell->set_view_scale(scale);
    return _cell->boundingRect();
  }
  if (item.large) {
    _large[index]->set_view_scale(scale);
    return _large[index]->boundingRect();
  }
  // Must come before the shape test: empty squares have a shape as well, but its rectangle is
  // empty and would have them skipped.
  if (_squares[index]) return _squares[index]->boundingRect();
  if (item.shape) return rect_bounds(*item.shape);
  if (item.recorded) return item.recorded->bounds;
  return {};
}

void SceneSnapshot::Drawing::_paint_item(QPainter* painter, size_t index) const {
  const Item& item = _snapshot._items[index];
  if (item.cell) {
    _paint_cell(painter, *item.cell);
  } else if (item.large) {
    LargeGridItem& large = *_large[index];
    // The scene hands an item its whole rectangle as the part to paint.
    large.paint_area(painter, large.boundingRect(), *_cache);
  } else if (_squares[index]) {
    EmptySquaresItem& squares = *_squares[index];
    QStyleOptionGraphicsItem option;
    option.exposedRect = squares.boundingRect();
    option.rect = option.exposedRect.toAlignedRect();
    squares.paint(painter, &option, nullptr);
  } else if (item.shape) {
    // Pen and brush are left set; the save and restore around _paint_item in render undo them.
    painter->setPen(item.shape->pen);
    painter->setBrush(item.shape->brush);
    painter->drawRect(item.shape->rect);
  } else if (_pictures[index]) {
    painter->drawPicture(QPointF(0, 0), *_pictures[index]);
  }
}

void SceneSnapshot::Drawing::_paint_cell(QPainter* painter, const Cell& cell) const {
  // One cell item stands in for all the cells, and _cell_shows remembers by address which one it
  // was last set up for. Painting that same cell again skips the setup; another cell always gets
  // its character and number, but its theme only when theme or colour differs.
  CellItem& painted = *_cell;
  if (_cell_shows != &cell) {
    // Most neighbours share their theme, and many their colour.
    if (!_cell_shows || _cell_shows->theme != cell.theme || _cell_shows->color_hex != cell.color_hex)
      painted.update_theme(_snapshot._themes[static_cast<size_t>(cell.theme)], cell.color_hex);
    painted.set_character(cell.character);
    painted.set_number(cell.number, cell.show_number);
    _cell_shows = &cell;
  }
  painted.paint_with(painter, *_cache);
}

void SceneSnapshot::render(QPainter* painter, const QRectF& target, const QRectF& source, const CellLook& look,
                           Qt::AspectRatioMode mode) const {
  // The drawing and its cache go when this returns, so a caller with several renders to make saves
  // work by keeping one Drawing.
  const Drawing drawing(*this, look);
  drawing.render(painter, target, source, mode);
}
