/*
 * Ties one paint cache to each scene's lifetime, with a caller-held cache as the fallback.
 */
#include "grid/cell_scene.h"

#include <QGraphicsItem>

CellScene::CellScene(QObject* parent) : QGraphicsScene(parent), _paint_cache(std::make_unique<CellPaintCache>()) {}

CellScene::~CellScene() = default;

CellPaintCache& CellScene::paint_cache_of(const QGraphicsItem& item, std::unique_ptr<CellPaintCache>& own) {
  // An item on no scene gives null, which qobject_cast passes through, so it falls to `own`.
  if (const auto* scene = qobject_cast<const CellScene*>(item.scene())) return scene->paint_cache();
  if (!own) own = std::make_unique<CellPaintCache>();
  return *own;
}
