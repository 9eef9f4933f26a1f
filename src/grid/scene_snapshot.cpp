#include "grid/scene_snapshot.h"

#include "grid/cell_item.h"
#include "grid/empty_squares_item.h"
#include "grid/grid_view.h"
#include "grid/large_grid_item.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <mutex>
#include <utility>

namespace {

// Qt keeps every scene of the process in one list, unguarded: scenes made
// for drawing are made and dropped one at a time, whatever their thread.
// (The window's thread makes none while they are drawn.)
std::mutex& scene_list_mutex() {
  static std::mutex mutex;
  return mutex;
}

SceneSnapshot::Placement placement_of(const QGraphicsItem& item) {
  SceneSnapshot::Placement p;
  p.pos = item.pos();
  p.scale = item.scale();
  p.rotation = item.rotation();
  p.transform = item.transform();
  p.origin = item.transformOriginPoint();
  p.opacity = item.opacity();
  p.z = item.zValue();
  p.visible = item.isVisible();
  return p;
}

void place(QGraphicsItem& item, const SceneSnapshot::Placement& p) {
  item.setPos(p.pos);
  item.setTransformOriginPoint(p.origin);
  item.setScale(p.scale);
  item.setRotation(p.rotation);
  item.setTransform(p.transform);
  item.setOpacity(p.opacity);
  item.setZValue(p.z);
  item.setVisible(p.visible);
}

// An item the copy does not know by type, drawn from what it painted.
class RecordedItem : public QGraphicsItem {
 public:
  explicit RecordedItem(const SceneSnapshot::Recorded& recorded) : _recorded(recorded) {}
  QRectF boundingRect() const override { return _recorded.bounds; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    painter->drawPicture(QPointF(0, 0), _recorded.picture);
  }

 private:
  const SceneSnapshot::Recorded& _recorded;
};

SceneSnapshot::Recorded record(QGraphicsItem& item) {
  SceneSnapshot::Recorded recorded;
  recorded.bounds = item.boundingRect();
  QPainter painter(&recorded.picture);
  QStyleOptionGraphicsItem option;
  option.rect = recorded.bounds.toAlignedRect();
  option.exposedRect = recorded.bounds;
  item.paint(&painter, &option, nullptr);
  return recorded;
}

QGraphicsItem* copy_of(const SceneSnapshot::Item& item, const CellLook& look) {
  const int num_pt = look.num_font_pt.value_or(CellItem::DEFAULT_NUM_FONT_PT);
  if (item.cell) {
    const SceneSnapshot::Cell& c = *item.cell;
    auto* cell = new CellItem(c.character, c.row, c.col, c.color_hex, c.theme, c.number, c.show_number, num_pt);
    cell->set_character(c.character);
    cell->set_hide_letter(look.hide_letters);
    cell->set_view_scale(c.view_scale);
    cell->set_hovered(c.lit);
    return cell;
  }
  if (item.large) {
    auto* large = new LargeGridItem(item.large->grid, item.large->theme, item.large->show_numbers);
    large->set_hide_letters(look.hide_letters);
    large->set_number_font_pt(num_pt);
    large->set_view_scale(item.large->view_scale);
    return large;
  }
  if (item.shape) {
    const SceneSnapshot::Shape& s = *item.shape;
    QAbstractGraphicsShapeItem* shape = nullptr;
    if (s.kind == SceneSnapshot::Shape::Kind::EMPTY_SQUARES)
      shape = new EmptySquaresItem(s.grid);
    else
      shape = new QGraphicsRectItem(s.rect);
    shape->setBrush(s.brush);
    shape->setPen(s.pen);
    return shape;
  }
  if (item.recorded) return new RecordedItem(*item.recorded);
  return nullptr;
}

}  // namespace

std::shared_ptr<const SceneSnapshot> SceneSnapshot::take(const CrosswordView& view) {
  auto snapshot = std::make_shared<SceneSnapshot>();
  const QGraphicsScene& scene = *view.scene();
  snapshot->_background = scene.backgroundBrush();
  snapshot->_foreground = scene.foregroundBrush();
  snapshot->_letter_cells = view.letter_cells_bounding_rect();
  const QList<QGraphicsItem*> items = scene.items(Qt::AscendingOrder);
  snapshot->_items.reserve(static_cast<size_t>(items.size()));
  for (QGraphicsItem* item : items) {
    if (item->parentItem()) continue;  // the grid view's items stand alone
    Item copy;
    copy.placement = placement_of(*item);
    if (const auto* cell = dynamic_cast<const CellItem*>(item)) {
      copy.cell = Cell{cell->character(), cell->grid_key().row, cell->grid_key().col, cell->color_hex(), cell->theme(),
                       cell->number(),    cell->show_number(),  cell->view_scale(),   cell->is_hovered()};
    } else if (const auto* large = dynamic_cast<const LargeGridItem*>(item)) {
      copy.large = Large{large->grid(), large->theme(), large->show_numbers(), large->view_scale()};
    } else if (const auto* squares = dynamic_cast<const EmptySquaresItem*>(item)) {
      copy.shape = Shape{Shape::Kind::EMPTY_SQUARES, QRectF(), squares->grid(), squares->brush(), squares->pen()};
    } else if (const auto* rect = dynamic_cast<const QGraphicsRectItem*>(item);
               rect && rect->type() == QGraphicsRectItem::Type) {
      copy.shape = Shape{Shape::Kind::RECT, rect->rect(), nullptr, rect->brush(), rect->pen()};
    } else {
      copy.recorded = record(*item);
    }
    snapshot->_items.push_back(std::move(copy));
  }
  return snapshot;
}

SceneSnapshot::Drawing::Drawing(const SceneSnapshot& snapshot, const CellLook& look) {
  {
    const std::lock_guard lock(scene_list_mutex());
    _scene = std::make_unique<QGraphicsScene>();
  }
  // Drawn once or a few times: an index would cost more than it saves.
  _scene->setItemIndexMethod(QGraphicsScene::NoIndex);
  _scene->setBackgroundBrush(snapshot._background);
  _scene->setForegroundBrush(snapshot._foreground);
  // Added bottom first, so that items at the same height stack as they did.
  for (const Item& item : snapshot._items) {
    QGraphicsItem* copy = copy_of(item, look);
    if (!copy) continue;
    place(*copy, item.placement);
    _scene->addItem(copy);
  }
}

SceneSnapshot::Drawing::~Drawing() {
  const std::lock_guard lock(scene_list_mutex());
  _scene.reset();
}

void SceneSnapshot::Drawing::render(QPainter* painter, const QRectF& target, const QRectF& source,
                                    Qt::AspectRatioMode mode) const {
  _scene->render(painter, target, source, mode);
}

void SceneSnapshot::render(QPainter* painter, const QRectF& target, const QRectF& source, const CellLook& look,
                           Qt::AspectRatioMode mode) const {
  const Drawing drawing(*this, look);
  drawing.render(painter, target, source, mode);
}
