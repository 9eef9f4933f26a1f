#pragma once
// The grid view: the laid-out crossword drawn as one item per letter cell,
// animated from layout to layout, with grid mode, hover highlight and a fit
// of the whole grid into the widget. The export renders its scene.

#include "crossword/grid.h"
#include "grid/cell_item.h"
#include "grid/crossword_scene.h"
#include "ui/theme.h"

#include <QGraphicsView>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>

class LargeGridItem;
class QAbstractGraphicsShapeItem;
class QParallelAnimationGroup;
class QVariantAnimation;
class SessionManager;

class CrosswordView : public QGraphicsView {
  Q_OBJECT

 public:
  using CellMap = std::unordered_map<CellPos, CellItem*, CellPosHash>;
  // Grid-mode items: ("bg", 0) the box under the layout, ("path", 0) the
  // empty squares (an EmptySquaresItem).
  using BlackCellMap = QMap<QPair<QString, int>, QAbstractGraphicsShapeItem*>;

  // Above this many letter cells the grid is drawn by one item, without a
  // transition, instead of one animated item per cell: no real crossword
  // comes near it, but an imported list of a few thousand words does (some
  // 2,000 words), and one pasted phrase of a hundred thousand letters. Each
  // frame of a transition touches every cell, and making the items of
  // tens of thousands of cells, or of each frame of their transition, keeps
  // the window silent for longer than a user waits for a keystroke.
  static constexpr std::size_t LARGE_GRID_CELLS = 10000;

  explicit CrosswordView(QWidget* parent = nullptr);
  ~CrosswordView() override;

  // The preferences store (borrowed); only the shading of empty cells is read.
  void set_session(SessionManager* session);

  // Shows a new layout with a fade-and-scale transition, during which the
  // view also moves from its framing to the fit of the new layout, and keeps
  // it as the current grid.
  void update_grid(GridStatePtr grid);
  // Removes every cell at once and forgets the current grid.
  void clear_grid();
  void set_show_numbers(bool show);
  void set_grid_mode(bool show);

  // For rendering the scene onto pages: letters hidden or shown, the number
  // size (the default size when none is given), and the rectangle of the
  // current letter cells in scene coordinates.
  void set_hide_letters(bool hide);
  void set_number_font_pt(std::optional<int> pt);
  QRectF letter_cells_bounding_rect() const;

  CrosswordScene* crossword_scene() const { return _scene; }

  // The scene position of a grid cell's top-left corner.
  static QPointF _grid_to_scene(int row, int col);
  // Visits the centres of the background dots for an exposed scene area, one
  // at a time: the lattice of cell positions from the point at or before the
  // top-left corner, strictly left of the right edge and above the bottom edge.
  static void for_each_dot(const QRectF& exposed, const std::function<void(const QPointF&)>& visit);
  // Draws the dots of the exposed area in the theme's dot colour and returns
  // how many it drew: none when the painter shows them closer together than
  // a few pixels, where they would only blur the background.
  qint64 draw_dots(QPainter* painter, const QRectF& exposed) const;

  // Scale applied to every transition duration; 1.0 for users. Tests set a
  // small value to run transitions quickly.
  static void set_animation_time_scale(double scale);
  static double animation_time_scale();

  // Read-only state.
  const GridStatePtr& current_grid() const { return _current_grid; }
  const CellMap& current_cells() const { return _current_cells; }
  // The item that draws a large grid, when one is shown.
  LargeGridItem* large_grid_item() const { return _large_item; }
  CellItem* cell_at(int row, int col) const;
  QList<CellItem*> pending_removal() const;
  // The transition of the last update (running or ended), or none.
  QParallelAnimationGroup* animation_group() const { return _animation_group; }
  // Whether a transition is under way.
  bool transition_running() const;
  // Brings a running transition to its end at once, as if its time had run
  // out: every cell stands whole in its place and the view at its fit.
  void finish_transition();

 signals:
  // A transition came to its end (one replaced by the next does not).
  void transition_finished();

 public:
  const BlackCellMap& black_cells() const { return _black_cells; }
  bool show_numbers() const { return _show_numbers; }
  bool grid_mode() const { return _grid_mode; }
  const Theme& theme() const { return _theme; }

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _update_black_cells(const GridStatePtr& grid);
  void _clear_black_cells();
  void _auto_fit();
  // The rectangle the fit frames: the squares of the current cells and the
  // grid-mode items, grown by the margin; null when no cell is shown.
  QRectF _fit_rect() const;
  // Fits `rect` at once (as fitInView does).
  void _apply_fit(const QRectF& rect);
  // One step of the transition's move from the framing it started from to
  // the fit of the new layout; `progress` runs from 0 to 1.
  void _zoom_step(qreal progress);
  // Tells every cell on the scene the scale of the view.
  void _sync_cell_view_scale();
  void _apply_theme(const Theme& theme);
  void _on_theme_changed(const Theme& theme);
  void _retire_transition();
  void _cleanup(const QList<QPointer<CellItem>>& removed_cells);
  void _remove_and_destroy(CellItem* cell);
  void _show_large_grid(const GridStatePtr& grid);
  void _remove_large_grid();
  QString _empty_cell_color() const;
  void _set_scene_background();

  CrosswordScene* _scene;
  Theme _theme;
  QParallelAnimationGroup* _animation_group = nullptr;
  CellMap _current_cells;
  bool _show_numbers = true;
  bool _grid_mode = false;
  BlackCellMap _black_cells;
  GridStatePtr _current_grid;
  QPointer<SessionManager> _session;
  QList<QPointer<CellItem>> _pending_removal;
  LargeGridItem* _large_item = nullptr;
  // The move of the view that is part of the running transition, and the
  // framing (scale and centre) it started from.
  QPointer<QVariantAnimation> _zoom;
  qreal _zoom_from_scale = 1.0;
  QPointF _zoom_from_centre;
};
