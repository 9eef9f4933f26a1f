#include "grid/crossword_scene.h"

#include "grid/cell_item.h"

CrosswordScene::CrosswordScene(QObject* parent)
    : QGraphicsScene(parent), _paint_cache(std::make_unique<CellPaintCache>()) {
  // A few hundred cells that appear, scale and vanish at every edit: a
  // spatial index would be rebuilt all the time and gains nothing over a
  // plain walk of the items.
  setItemIndexMethod(QGraphicsScene::NoIndex);
}

CrosswordScene::~CrosswordScene() = default;

CellPaintCache& CrosswordScene::paint_cache_of(const QGraphicsItem& item, std::unique_ptr<CellPaintCache>& own) {
  if (const auto* scene = qobject_cast<const CrosswordScene*>(item.scene())) return scene->paint_cache();
  if (!own) own = std::make_unique<CellPaintCache>();
  return *own;
}

void CrosswordScene::highlight_words(const QSet<int>& word_ids, bool highlight) {
  for (const auto& [key, cell] : _cells) {
    if (!cell->word_ids().intersects(word_ids)) continue;
    cell->set_hovered(highlight);
    cell->update();
  }
}

void CrosswordScene::register_cell(CellItem* cell) { _cells[cell->grid_key()] = cell; }
