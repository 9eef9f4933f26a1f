#include "grid/crossword_scene.h"

#include "grid/cell_item.h"

CrosswordScene::CrosswordScene(QObject* parent) : CellScene(parent) {
  // A few hundred cells that appear, scale and vanish at every edit: a
  // spatial index would be rebuilt all the time and gains nothing over a
  // plain walk of the items.
  setItemIndexMethod(QGraphicsScene::NoIndex);
}

CrosswordScene::~CrosswordScene() = default;

void CrosswordScene::highlight_words(const QSet<int>& word_ids, bool highlight) {
  for (const auto& [key, cell] : _cells) {
    if (!cell->word_ids().intersects(word_ids)) continue;
    cell->set_hovered(highlight);
    cell->update();
  }
}

void CrosswordScene::register_cell(CellItem* cell) { _cells[cell->grid_key()] = cell; }
