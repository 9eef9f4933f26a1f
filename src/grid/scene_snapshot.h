#pragma once
// A still copy of the grid view's scene, for drawing it away from the
// window's thread. It is taken on the window's thread, in one go, from the
// items as they stand (a cell half faded in stays half faded in, a lit cell
// stays lit), and holds no pointer into the live scene: the view may change
// or go while the copy is drawn. Drawing builds a scene of its own from the
// copy, on the thread that draws, with the cells' own items and paint code,
// so that every pixel is the one the live scene would give.

#include "crossword/grid.h"
#include "ui/theme.h"

#include <QBrush>
#include <QPen>
#include <QPicture>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class CrosswordView;
class QGraphicsItem;
class QGraphicsScene;
class QPainter;

// How the cells are drawn: letters hidden or shown, and the size of their
// numbers (the cells' default size when none is given).
struct CellLook {
  bool hide_letters = false;
  std::optional<int> num_font_pt;
};

class SceneSnapshot {
 public:
  // What every item shares: where it stands and how it is seen.
  struct Placement {
    QPointF pos;
    qreal scale = 1;
    qreal rotation = 0;
    QTransform transform;
    QPointF origin;  // the transform origin point
    qreal opacity = 1;
    qreal z = 0;
    bool visible = true;
  };
  struct Cell {
    QString character;
    int row = 0;
    int col = 0;
    QString color_hex;
    Theme theme;
    int number = 0;
    bool show_number = true;
    qreal view_scale = 1;
    bool lit = false;
  };
  struct Large {
    GridStatePtr grid;
    Theme theme;
    bool show_numbers = true;
    qreal view_scale = 1;
  };
  struct Shape {
    enum class Kind { RECT, EMPTY_SQUARES };
    Kind kind = Kind::RECT;
    QRectF rect;        // RECT
    GridStatePtr grid;  // EMPTY_SQUARES
    QBrush brush;
    QPen pen;
  };
  // Any other item, recorded as it painted itself.
  struct Recorded {
    QRectF bounds;
    QPicture picture;
  };
  struct Item {
    Placement placement;
    std::optional<Cell> cell;
    std::optional<Large> large;
    std::optional<Shape> shape;
    std::optional<Recorded> recorded;
  };

  // The view's scene as it is now; on the window's thread.
  static std::shared_ptr<const SceneSnapshot> take(const CrosswordView& view);
  // A snapshot of nothing: an empty scene.
  SceneSnapshot() = default;

  // The rectangle of the letter cells' squares, in scene units, as the view
  // gave it when the copy was taken.
  QRectF letter_cells_rect() const { return _letter_cells; }

  // A scene built from the copy on the calling thread, with the cells drawn
  // in `look`; it belongs to that thread and draws as the live scene drew.
  class Drawing {
   public:
    Drawing(const SceneSnapshot& snapshot, const CellLook& look);
    ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    // As QGraphicsScene::render.
    void render(QPainter* painter, const QRectF& target, const QRectF& source,
                Qt::AspectRatioMode mode = Qt::KeepAspectRatio) const;

   private:
    std::unique_ptr<QGraphicsScene> _scene;
  };

  // Builds a drawing and renders it once.
  void render(QPainter* painter, const QRectF& target, const QRectF& source, const CellLook& look,
              Qt::AspectRatioMode mode = Qt::KeepAspectRatio) const;

  const std::vector<Item>& items() const { return _items; }

 private:
  QBrush _background;
  QBrush _foreground;
  QRectF _letter_cells;
  std::vector<Item> _items;  // in the order they are drawn, bottom first
};
using SceneSnapshotPtr = std::shared_ptr<const SceneSnapshot>;
