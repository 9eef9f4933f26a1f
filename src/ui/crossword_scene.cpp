/*
 * Finds the cells of given words among those registered here and switches their hover state.
 */
#include "ui/crossword_scene.h"

#include "ui/cell_item.h"

CrosswordScene::CrosswordScene(QObject* parent) : QGraphicsScene(parent) {}

void CrosswordScene::highlight_words(const QSet<int>& word_ids, bool highlight) {
  for (const auto& [key, cell] : _cells) {
    if (!cell->word_ids().intersects(word_ids)) continue;
    cell->set_hovered(highlight);
    cell->update();
  }
}

// A later cell with the same key replaces the earlier one.
void CrosswordScene::register_cell(CellItem* cell) { _cells[cell->grid_key()] = cell; }
