#pragma once
// A still copy of the grid view's scene, for drawing it away from the
// window's thread. It is taken on the window's thread, in one go, and holds
// no pointer into the live scene: the view may change or go while the copy
// is drawn. The letter cells are those of the crossword the view shows, each
// whole, in its place by row and column and in the crossword's own order,
// however the view came to show them (a transition cut short, cells lit
// under the pointer, the order in which cells entered the scene): a drawing
// of the copy depends on the crossword and the view's settings alone.
//
// A drawing paints the copied items one by one with their own paint code,
// as the scene would, without a scene of its own: a scene belongs to Qt's
// list of every scene, which the window's thread walks.

#include "crossword/grid.h"
#include "ui/theme.h"

#include <QBrush>
#include <QByteArray>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class CellItem;
class CellPaintCache;
class CrosswordView;
class EmptySquaresItem;
class LargeGridItem;
class QPainter;
class QPicture;

// How the cells are drawn: letters hidden or shown, and the size of their
// numbers (the cells' default size when none is given).
struct CellLook {
  bool hide_letters = false;
  std::optional<int> num_font_pt;
};

class SceneSnapshot {
 public:
  struct Cell {
    QString character;
    QString color_hex;
    int theme = 0;  // index into the snapshot's themes
    int number = 0;
    bool show_number = true;
  };
  struct Large {
    GridStatePtr grid;
    int theme = 0;  // index into the snapshot's themes
    bool show_numbers = true;
  };
  struct Shape {
    enum class Kind { RECT, EMPTY_SQUARES };
    Kind kind = Kind::RECT;
    QRectF rect;        // RECT
    GridStatePtr grid;  // EMPTY_SQUARES
    QBrush brush;
    QPen pen;
  };
  // Any other item, recorded as it painted itself: the bytes of a
  // QPicture. Each drawing plays a picture of its own, made from them, as
  // playing a picture moves through its buffer, which its copies share.
  struct Recorded {
    QRectF bounds;
    QByteArray picture;
  };
  struct Item {
    QTransform to_scene;  // from the item's coordinates to the scene's
    qreal opacity = 1;
    qreal z = 0;
    std::optional<Cell> cell;
    std::optional<Large> large;
    std::optional<Shape> shape;
    std::optional<Recorded> recorded;
  };

  // The view's scene as it is now; on the window's thread.
  static std::shared_ptr<const SceneSnapshot> take(const CrosswordView& view);
  // A snapshot of nothing: an empty scene.
  SceneSnapshot();
  ~SceneSnapshot();
  SceneSnapshot(const SceneSnapshot&) = delete;
  SceneSnapshot& operator=(const SceneSnapshot&) = delete;

  // The rectangle of the letter cells' squares, in scene units, as the view
  // gave it when the copy was taken.
  QRectF letter_cells_rect() const { return _letter_cells; }

  // What draws the copy with the cells in `look`, on the thread that makes
  // it, which alone uses it. It keeps what the cells share (shadows, fonts,
  // laid-out texts) from one render to the next, and lets it go with it.
  class Drawing {
   public:
    Drawing(const SceneSnapshot& snapshot, const CellLook& look);
    ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    // As QGraphicsScene::render of the scene the copy was taken from: the
    // source rectangle (in scene units) scaled into the target rectangle.
    void render(QPainter* painter, const QRectF& target, const QRectF& source,
                Qt::AspectRatioMode mode = Qt::KeepAspectRatio) const;

   private:
    // The rectangle item `index` covers, in its own units, drawn at `scale`
    // device pixels per unit.
    QRectF _bounds(size_t index, qreal scale) const;
    void _paint_item(QPainter* painter, size_t index) const;
    void _paint_cell(QPainter* painter, const Cell& cell) const;

    const SceneSnapshot& _snapshot;
    // What the drawing keeps from one render to the next; drawing changes it.
    std::unique_ptr<CellPaintCache> _cache;
    // Set up for each cell in turn and asked to paint itself.
    std::unique_ptr<CellItem> _cell;
    mutable const Cell* _cell_shows = nullptr;  // the cell `_cell` was last set up for
    // The items that draw a large grid or the empty squares, by the index
    // of the item of the copy they draw (none for the other items).
    std::vector<std::unique_ptr<LargeGridItem>> _large;
    std::vector<std::unique_ptr<EmptySquaresItem>> _squares;
    // The recorded items' pictures, by index likewise.
    std::vector<std::unique_ptr<QPicture>> _pictures;
  };

  // Builds a drawing and renders it once.
  void render(QPainter* painter, const QRectF& target, const QRectF& source, const CellLook& look,
              Qt::AspectRatioMode mode = Qt::KeepAspectRatio) const;

  // The items, bottom first.
  const std::vector<Item>& items() const { return _items; }

 private:
  QBrush _background;
  QBrush _foreground;
  QRectF _letter_cells;
  // The index in _themes of `theme`, added when it is not there.
  int _theme_index(const Theme& theme);

  std::vector<Theme> _themes;  // the themes of the cells, each once
  std::vector<Item> _items;    // in the order they are drawn, bottom first
};
using SceneSnapshotPtr = std::shared_ptr<const SceneSnapshot>;
