#include "grid/grid_view.h"

#include "common/text.h"
#include "grid/empty_squares_item.h"
#include "grid/large_grid_item.h"
#include "grid/painted_region.h"
#include "ui/session.h"

#include <QAbstractGraphicsShapeItem>
#include <QEasingCurve>
#include <QGraphicsRectItem>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QSet>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr int FADE_OUT_MS = 250;
constexpr int FADE_IN_MS = 300;
constexpr double NEW_CELL_SCALE = 0.3;
// The margin that fitInView leaves inside the viewport, in pixels.
constexpr int FIT_VIEWPORT_MARGIN = 2;

double g_animation_time_scale = 1.0;

int scaled_duration(int ms) { return std::max(1, static_cast<int>(std::lround(ms * g_animation_time_scale))); }

QString style_sheet_for(const Theme& theme) {
  return QStringLiteral("background-color: ") + theme.grid_bg + QStringLiteral("; border: none;");
}

// The largest multiple of the pitch not greater than the coordinate truncated
// toward zero.
qreal dot_start(qreal coordinate) {
  const qreal clamped = std::clamp<qreal>(coordinate, -1e15, 1e15);
  const auto truncated = static_cast<long long>(clamped);
  return static_cast<qreal>(truncated - floored_mod<long long>(truncated, CELL_PITCH));
}

// The background dots' radius, in scene units.
constexpr qreal DOT_RADIUS = 1.5;

// The side of the image of a dot of `radius` device pixels: even, with room
// for a quarter pixel's move and the antialiased edge.
int dot_image_side(qreal radius) { return 2 * (static_cast<int>(std::ceil(radius)) + 2); }

// One antialiased dot of `radius` device pixels in `colour`, its centre in
// the middle of an image of even side moved right and down by the given
// quarters of a pixel.

QImage dot_image(const QColor& colour, qreal radius, int phase_x, int phase_y) {
  const int side = dot_image_side(radius);
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  const int middle = side / 2;
  const QPointF centre(middle + static_cast<qreal>(phase_x) / QuarterPixel::PHASES,
                       middle + static_cast<qreal>(phase_y) / QuarterPixel::PHASES);
  painter.drawEllipse(centre, radius, radius);
  painter.end();
  return image;
}

}  // namespace

CrosswordView::CrosswordView(QWidget* parent)
    : QGraphicsView(parent), _scene(new CrosswordScene(this)), _theme(ThemeManager::instance()->current()) {
  setScene(_scene);
  setRenderHint(QPainter::Antialiasing);
  setRenderHint(QPainter::SmoothPixmapTransform);
  setDragMode(QGraphicsView::ScrollHandDrag);
  setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  // The view takes the focus (its scroll keys): a screen reader names it,
  // and its viewport, which passes the focus on to it.
  setAccessibleName(QStringLiteral("Crossword grid"));
  viewport()->setAccessibleName(accessibleName());
  // Every item sets the pen, brush and font it draws with and puts back
  // anything else it changes, so the painter's state need not be saved
  // around each of thousands of cells.
  setOptimizationFlag(QGraphicsView::DontSavePainterState);
  _apply_theme(_theme);
  connect(ThemeManager::instance(), &ThemeManager::theme_changed, this, &CrosswordView::_on_theme_changed);
}

CrosswordView::~CrosswordView() {
  // Stop the transition before the scene and its cells go, so that no
  // animation step or finish handler runs against a half-destroyed view.
  if (_animation_group) {
    disconnect(_animation_group, nullptr, this, nullptr);
    _animation_group->stop();
    delete _animation_group;
    _animation_group = nullptr;
  }
  _pending_removal.clear();
  _current_cells.clear();
  _scene->clear_cells();
  _remove_large_grid();
}

void CrosswordView::set_session(SessionManager* session) { _session = session; }

void CrosswordView::set_animation_time_scale(double scale) { g_animation_time_scale = scale > 0 ? scale : 1.0; }

double CrosswordView::animation_time_scale() { return g_animation_time_scale; }

QPointF CrosswordView::_grid_to_scene(int row, int col) { return cell_origin(row, col); }

bool CrosswordView::transition_running() const {
  return _animation_group && _animation_group->state() == QAbstractAnimation::Running;
}

void CrosswordView::finish_transition() {
  if (transition_running()) _animation_group->setCurrentTime(_animation_group->totalDuration());
}

CellItem* CrosswordView::cell_at(int row, int col) const {
  auto it = _current_cells.find(CellPos{row, col});
  return it == _current_cells.end() ? nullptr : it->second;
}

QList<CellItem*> CrosswordView::pending_removal() const {
  QList<CellItem*> out;
  for (const auto& cell : _pending_removal)
    if (cell) out.append(cell.data());
  return out;
}

// ---------------------------------------------------------------------------
// Grid update and animation

void CrosswordView::_remove_and_destroy(CellItem* cell) {
  if (!cell) return;
  if (cell->scene() == _scene) _scene->removeItem(cell);
  const auto& index = _scene->cells();
  auto it = index.find(cell->grid_key());
  if (it != index.end() && it->second == cell) _scene->unregister_cell(cell->grid_key());
  delete cell;
}

void CrosswordView::_retire_transition() {
  if (!_animation_group) return;
  // Disconnect before stopping: a group stopped exactly at its end would
  // otherwise still report that it finished.
  disconnect(_animation_group, nullptr, this, nullptr);
  _animation_group->stop();
  // Its animations go with it, before their cells. The group lets them go
  // from its last one back, each found among its children by a walk from
  // the first: the cells' animations were put in at the front of the group
  // (update_grid), so that each is then the first child, found at once, and
  // the transition of thousands of cells goes in time in proportion to
  // them, not to their square.
  delete _animation_group;
  _animation_group = nullptr;
  _scene->set_in_motion(false);
  const auto pending = std::exchange(_pending_removal, {});
  for (const auto& cell : pending) _remove_and_destroy(cell.data());
}

void CrosswordView::_cleanup(const QList<QPointer<CellItem>>& removed_cells) {
  for (const auto& cell : removed_cells) _remove_and_destroy(cell.data());
  _pending_removal.clear();
}

void CrosswordView::update_grid(GridStatePtr grid) {
  if (!grid) grid = std::make_shared<const GridState>();

  // The previous transition ends before anything else changes.
  _retire_transition();
  if (grid->cells().size() > LARGE_GRID_CELLS) {
    _show_large_grid(grid);
    return;
  }
  if (_large_item) clear_grid();

  // The new transition: one group of animations for every cell.
  auto* anim_group = new QParallelAnimationGroup(this);
  CellMap new_cells;
  const Theme theme = _theme;

  // Each cell's word colour, word ids and number.
  std::unordered_map<CellPos, QString, CellPosHash> cell_colors;
  std::unordered_map<CellPos, QSet<int>, CellPosHash> cell_word_ids;
  std::unordered_map<CellPos, int, CellPosHash> cell_numbers;
  for (const auto& [word_id, word] : grid->words()) {
    const QString color = word_colour(theme, word.color_index);
    for (const CellPos& key : word.cells()) {
      cell_colors.try_emplace(key, color);
      cell_word_ids[key].insert(word_id);
    }
    if (word.number > 0) cell_numbers[CellPos{word.start_row, word.start_col}] = word.number;
  }
  auto color_of = [&](const CellPos& key) {
    auto it = cell_colors.find(key);
    return it == cell_colors.end() ? theme.cell_bg : it->second;
  };
  auto word_ids_of = [&](const CellPos& key) {
    auto it = cell_word_ids.find(key);
    return it == cell_word_ids.end() ? QSet<int>() : it->second;
  };
  auto number_of = [&](const CellPos& key) {
    auto it = cell_numbers.find(key);
    return it == cell_numbers.end() ? 0 : it->second;
  };
  auto animate = [&](CellItem* cell, const char* property, double from, double to, int ms, QEasingCurve::Type curve) {
    auto* animation = new QPropertyAnimation(cell, property, this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(scaled_duration(ms));
    animation->setEasingCurve(curve);
    // At the front, the reverse of the order of the group's children: see
    // _retire_transition. The order the animations run in within a frame
    // changes nothing on screen.
    anim_group->insertAnimation(0, animation);
  };

  const bool had_cells = !_current_cells.empty();
  const qreal view_scale = transform().m11();

  // Cells whose place the new grid no longer uses fade out and shrink.
  // Walked from the highest address down: the scene keeps its items in a
  // list sorted by address, which then loses each one near its end when
  // the transition is over, with less of the list to move.
  std::vector<CellItem*> leaving;
  for (const auto& [key, cell] : _current_cells)
    if (!grid->cells().contains(key)) leaving.push_back(cell);
  std::sort(leaving.begin(), leaving.end(), std::greater<>());
  QList<QPointer<CellItem>> removed_cells;
  removed_cells.reserve(static_cast<qsizetype>(leaving.size()));
  for (CellItem* cell : leaving) {
    removed_cells.append(QPointer<CellItem>(cell));
    animate(cell, "item_opacity", 1.0, 0.0, FADE_OUT_MS, QEasingCurve::InQuad);
    animate(cell, "scale_factor", 1.0, NEW_CELL_SCALE, FADE_OUT_MS, QEasingCurve::InQuad);
  }
  _pending_removal = removed_cells;

  // Kept cells take their new content at once; new cells fade in and
  // grow at their place. Walked in the grid's cell order.
  for (const auto& [key, letter] : grid->cells()) {
    const QString ch = text::from_u32(letter.ch);
    auto old = _current_cells.find(key);
    if (old != _current_cells.end()) {
      CellItem* cell = old->second;
      if (ch != cell->character()) {
        cell->set_character(ch);
        cell->update();
      }
      cell->update_theme(theme, color_of(key));
      cell->set_word_ids(word_ids_of(key));
      cell->set_number(number_of(key), _show_numbers);
      cell->_set_item_opacity(1.0);
      cell->_set_scale_factor(1.0);
      new_cells[key] = cell;
      continue;
    }
    auto* cell = new CellItem(ch, key.row, key.col, color_of(key), theme, number_of(key), _show_numbers);
    cell->set_word_ids(word_ids_of(key));
    cell->set_view_scale(view_scale);
    cell->setPos(_grid_to_scene(key.row, key.col));
    cell->setOpacity(0.0);
    cell->setScale(NEW_CELL_SCALE);
    _scene->addItem(cell);
    _scene->register_cell(cell);
    animate(cell, "item_opacity", 0.0, 1.0, FADE_IN_MS, QEasingCurve::OutCubic);
    animate(cell, "scale_factor", NEW_CELL_SCALE, 1.0, FADE_IN_MS, QEasingCurve::OutBack);
    new_cells[key] = cell;
  }

  // The view moves to the fit of the new layout along with the cells, from
  // wherever the last transition left it. A view that showed nothing has
  // nothing to move from and is fitted at once.
  if (had_cells && anim_group->animationCount() > 0) {
    auto* zoom = new QVariantAnimation(this);
    zoom->setStartValue(0.0);
    zoom->setEndValue(1.0);
    zoom->setDuration(anim_group->duration());
    zoom->setEasingCurve(QEasingCurve::OutCubic);
    _zoom_from_scale = view_scale;
    _zoom_from_centre = mapToScene(viewport()->rect()).boundingRect().center();
    connect(zoom, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { _zoom_step(value.toReal()); });
    anim_group->addAnimation(zoom);
    _zoom = zoom;
  }

  // The transition starts; the scene is in motion until it ends, when the
  // leaving cells go. A group with nothing to animate ends inside start().
  _animation_group = anim_group;
  connect(anim_group, &QAbstractAnimation::finished, this, [this, removed_cells]() {
    _scene->set_in_motion(false);
    _cleanup(removed_cells);
    emit transition_finished();
  });
  _scene->set_in_motion(true);
  anim_group->start();
  _current_cells = std::move(new_cells);
  _current_grid = grid;

  // The empty squares of the new grid, and the view fitted to it.
  _update_black_cells(grid);
  _auto_fit();
}

void CrosswordView::_show_large_grid(const GridStatePtr& grid) {
  clear_grid();
  _large_item = new LargeGridItem(grid, _theme, _show_numbers);
  _large_item->set_view_scale(transform().m11());
  _scene->addItem(_large_item);
  _current_grid = grid;
  _update_black_cells(grid);
  _apply_fit(_fit_rect());
}

void CrosswordView::_remove_large_grid() {
  if (!_large_item) return;
  _scene->removeItem(_large_item);
  delete std::exchange(_large_item, nullptr);
}

void CrosswordView::clear_grid() {
  _remove_large_grid();
  const CellMap cells = std::exchange(_current_cells, {});
  _scene->clear_cells();

  // Drop the destroyed cells' animations from a running transition; the cells
  // it is fading out go on and leave when it ends.
  if (_animation_group) {
    std::unordered_set<const QObject*> doomed;
    for (const auto& [key, cell] : cells) doomed.insert(cell);
    QList<QAbstractAnimation*> drop;
    for (int i = 0; i < _animation_group->animationCount(); ++i) {
      auto* animation = qobject_cast<QPropertyAnimation*>(_animation_group->animationAt(i));
      if (animation && doomed.contains(animation->targetObject())) drop.append(animation);
    }
    for (QAbstractAnimation* animation : drop) delete animation;
  }
  for (const auto& [key, cell] : cells) _remove_and_destroy(cell);

  _clear_black_cells();
  _current_grid.reset();
  _set_scene_background();
}

void CrosswordView::set_show_numbers(bool show) {
  _show_numbers = show;
  for (const auto& [key, cell] : _current_cells) cell->set_number(cell->number(), show);
  if (_large_item) _large_item->set_show_numbers(show);
}

// ---------------------------------------------------------------------------
// Export render surface

void CrosswordView::set_hide_letters(bool hide) {
  for (const auto& [key, cell] : _current_cells) cell->set_hide_letter(hide);
  if (_large_item) _large_item->set_hide_letters(hide);
}

void CrosswordView::set_number_font_pt(std::optional<int> pt) {
  const int size = pt.value_or(CellItem::DEFAULT_NUM_FONT_PT);
  for (const auto& [key, cell] : _current_cells) cell->set_num_font_pt(size);
  if (_large_item) _large_item->set_number_font_pt(size);
}

QRectF CrosswordView::letter_cells_bounding_rect() const {
  if (_large_item) return _large_item->cells_rect();
  if (_current_cells.empty()) return _scene->itemsBoundingRect();
  bool first = true;
  qreal min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (const auto& [key, cell] : _current_cells) {
    const QPointF p = cell->pos();
    if (first) {
      min_x = max_x = p.x();
      min_y = max_y = p.y();
      first = false;
      continue;
    }
    min_x = std::min(min_x, p.x());
    max_x = std::max(max_x, p.x());
    min_y = std::min(min_y, p.y());
    max_y = std::max(max_y, p.y());
  }
  return QRectF(min_x, min_y, max_x - min_x + CELL_SIZE, max_y - min_y + CELL_SIZE);
}

// ---------------------------------------------------------------------------
// Grid mode

void CrosswordView::set_grid_mode(bool show) {
  _grid_mode = show;
  _update_black_cells(_current_grid);
  _auto_fit();
}

void CrosswordView::_set_scene_background() { _scene->setBackgroundBrush(QBrush(QColor(_theme.grid_bg))); }

void CrosswordView::_clear_black_cells() {
  const BlackCellMap items = std::exchange(_black_cells, {});
  for (QAbstractGraphicsShapeItem* item : items) {
    _scene->removeItem(item);
    delete item;
  }
  _set_scene_background();
  setStyleSheet(style_sheet_for(_theme));
}

QString CrosswordView::_empty_cell_color() const {
  if (_theme.name != QStringLiteral("Classic")) return _theme.empty_cell_bg;
  const Json* value = _session ? _session->find({"view", "shade_empty_cells"}) : nullptr;
  const bool shade = value && json_truthy(*value);
  return shade ? _theme.empty_cell_bg : QStringLiteral("#000000");
}

void CrosswordView::_update_black_cells(const GridStatePtr& grid) {
  _clear_black_cells();
  if (!_grid_mode || !grid || grid->is_empty()) return;

  const Bounds b = grid->get_bounds();
  auto* background = new QGraphicsRectItem(squares_rect(b.min_row, b.min_col, b.max_row, b.max_col));
  background->setBrush(QBrush(QColor(_theme.empty_grid_bg)));
  background->setPen(Qt::NoPen);
  background->setZValue(-2);
  _scene->addItem(background);
  _black_cells.insert({QStringLiteral("bg"), 0}, background);

  const long long box_squares = static_cast<long long>(b.max_row - b.min_row + 1) * (b.max_col - b.min_col + 1);
  if (box_squares == static_cast<long long>(grid->cells().size())) return;  // every square holds a letter
  auto* squares = new EmptySquaresItem(grid);
  squares->setBrush(QBrush(QColor(_empty_cell_color())));
  squares->setPen(Qt::NoPen);
  squares->setZValue(-1);
  _scene->addItem(squares);
  _black_cells.insert({QStringLiteral("path"), 0}, squares);
}

// ---------------------------------------------------------------------------
// Frame: theme, fit, background dots, wheel and resize

void CrosswordView::_apply_theme(const Theme& theme) {
  _theme = theme;
  setStyleSheet(style_sheet_for(theme));
  _set_scene_background();
}

void CrosswordView::_on_theme_changed(const Theme& theme) {
  _apply_theme(theme);
  if (_current_grid)
    update_grid(_current_grid);
  else
    viewport()->update();
}

void CrosswordView::_auto_fit() {
  if (_current_cells.empty() && !_large_item) return;
  // A running transition brings the view to the fit itself.
  if (_zoom && _zoom->state() == QAbstractAnimation::Running) return;
  _apply_fit(_fit_rect());
}

QRectF CrosswordView::_fit_rect() const {
  if (_current_cells.empty() && !_large_item) return QRectF();
  // The grid-mode box is the box of the cells, so the cells' squares frame
  // everything the layout shows.
  const qreal margin = _grid_mode ? CELL_SIZE : 2 * CELL_SIZE;
  return letter_cells_bounding_rect().adjusted(-margin, -margin, margin, margin);
}

void CrosswordView::_apply_fit(const QRectF& rect) {
  if (rect.isNull()) return;
  resetTransform();
  // The scene's own rectangle only ever grows; left to it, a view whose
  // layout shrank would stay centred on where the old cells were.
  setSceneRect(rect);
  fitInView(rect, Qt::KeepAspectRatio);
  _sync_cell_view_scale();
}

void CrosswordView::_zoom_step(qreal progress) {
  const QRectF target = _fit_rect();
  if (target.isNull()) return;
  if (progress >= 1.0) {
    _apply_fit(target);
    return;
  }
  const QRectF room =
      QRectF(viewport()->rect())
          .adjusted(FIT_VIEWPORT_MARGIN, FIT_VIEWPORT_MARGIN, -FIT_VIEWPORT_MARGIN, -FIT_VIEWPORT_MARGIN);
  if (room.isEmpty() || target.isEmpty()) return;
  const qreal to_scale = std::min(room.width() / target.width(), room.height() / target.height());
  const qreal from_scale = _zoom_from_scale > 0 ? _zoom_from_scale : to_scale;
  // Scale by equal factors per step, so zooming in and out feel alike.
  const qreal scale = from_scale * std::pow(to_scale / from_scale, progress);
  const QPointF centre = _zoom_from_centre + (target.center() - _zoom_from_centre) * progress;
  const QSizeF visible(viewport()->width() / scale, viewport()->height() / scale);
  setTransform(QTransform::fromScale(scale, scale));
  setSceneRect(QRectF(centre - QPointF(visible.width() / 2, visible.height() / 2), visible));
  centerOn(centre);
  _sync_cell_view_scale();
}

void CrosswordView::_sync_cell_view_scale() {
  const qreal scale = transform().m11();
  for (const auto& [key, cell] : _scene->cells()) cell->set_view_scale(scale);
  for (const auto& cell : _pending_removal)
    if (cell) cell->set_view_scale(scale);
  if (_large_item) _large_item->set_view_scale(scale);
}

void CrosswordView::for_each_dot(const QRectF& exposed, const std::function<void(const QPointF&)>& visit) {
  const qreal left = dot_start(exposed.left());
  const qreal top = dot_start(exposed.top());
  for (qreal x = left; x < exposed.right(); x += CELL_PITCH)
    for (qreal y = top; y < exposed.bottom(); y += CELL_PITCH) visit(QPointF(x, y));
}

qint64 CrosswordView::draw_dots(QPainter* painter, const QRectF& exposed) const {
  // Dots closer together on screen than this blur into the background: a
  // grid fitted from far away would otherwise ask for millions of them.
  constexpr qreal MIN_PITCH_PIXELS = 4.0;
  const QTransform to_device = painter->worldTransform();
  if (!(cell_pitch_on_device(to_device) >= MIN_PITCH_PIXELS)) return 0;
  QColor dot(_theme.cell_border);
  dot.setAlpha(25);
  qint64 drawn = 0;

  // A view that only scales and moves the scene: each dot is a copy of one
  // small image, drawn at its place on the device (to a quarter of a pixel).
  if (to_device.type() <= QTransform::TxScale && to_device.m11() > 0 && to_device.m22() > 0) {
    // In device pixels, which a high-density screen has more of than the
    // painter's logical ones.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const qreal scale = to_device.m11() * ratio;
    const qreal radius = DOT_RADIUS * scale;
    constexpr int PHASES = QuarterPixel::PHASES;
    // One image per quarter pixel, in device pixels; drawn on the device
    // with its ratio.
    std::array<QImage, static_cast<size_t>(PHASES * PHASES)> images;
    const auto image_for = [&](const QuarterPixel& place, bool on_device) -> QImage {
      QImage& image = images[static_cast<size_t>(place.phase_y * PHASES + place.phase_x)];
      if (image.isNull()) image = dot_image(dot, radius, place.phase_x, place.phase_y);
      if (!on_device) return image;
      QImage shown = image;
      shown.setDevicePixelRatio(ratio);
      return shown;
    };
    // Where each column and each row of dots falls on the device.
    std::vector<QuarterPixel> columns;
    std::vector<QuarterPixel> rows;
    const qreal left = dot_start(exposed.left());
    const qreal top = dot_start(exposed.top());
    for (qreal x = left; x < exposed.right(); x += CELL_PITCH)
      columns.push_back(to_quarter_pixel(to_device.map(QPointF(x, top)) * ratio));
    for (qreal y = top; y < exposed.bottom(); y += CELL_PITCH)
      rows.push_back(to_quarter_pixel(to_device.map(QPointF(left, y)) * ratio));
    if (columns.empty() || rows.empty()) return 0;
    const int side = dot_image_side(radius);
    const int half = side / 2;

    painter->save();
    painter->setWorldTransform(QTransform());
    // Copies land on whole device pixels, where smoothing changes nothing.
    if (ratio == 1) painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    const qreal device_pitch = static_cast<qreal>(CELL_PITCH) * scale;
    if (device_pitch >= 2 * radius + 3 && columns.size() > 1) {
      // Dots far enough apart that no two of them colour the same pixel: a
      // row of them is one strip, the same for every row on the same
      // quarter pixel, and a strip's clear pixels leave the device as it is.
      const long long origin_x = columns.front().pixel_x - half;
      const long long width = columns.back().pixel_x - half + side - origin_x;
      std::array<QImage, PHASES> strips;
      for (const QuarterPixel& row : rows) {
        QImage& strip = strips[static_cast<size_t>(row.phase_y)];
        if (strip.isNull()) {
          strip = QImage(static_cast<int>(width), side, QImage::Format_ARGB32_Premultiplied);
          strip.fill(Qt::transparent);
          QPainter on_strip(&strip);
          for (const QuarterPixel& column : columns) {
            const QuarterPixel place{column.pixel_x, row.pixel_y, column.phase_x, row.phase_y};
            on_strip.drawImage(static_cast<int>(column.pixel_x - half - origin_x), 0, image_for(place, false));
          }
          on_strip.end();
          strip.setDevicePixelRatio(ratio);
        }
        painter->drawImage(QPointF(static_cast<qreal>(origin_x), static_cast<qreal>(row.pixel_y - half)) / ratio,
                           strip);
        drawn += static_cast<qint64>(columns.size());
      }
    } else {
      for (const QuarterPixel& column : columns) {
        for (const QuarterPixel& row : rows) {
          const QuarterPixel place{column.pixel_x, row.pixel_y, column.phase_x, row.phase_y};
          const QPointF corner(static_cast<qreal>(column.pixel_x - half), static_cast<qreal>(row.pixel_y - half));
          painter->drawImage(corner / ratio, image_for(place, true));
          ++drawn;
        }
      }
    }
    painter->restore();
    return drawn;
  }

  painter->setPen(Qt::NoPen);
  painter->setBrush(QBrush(dot));
  for_each_dot(exposed, [&](const QPointF& centre) {
    painter->drawEllipse(centre, DOT_RADIUS, DOT_RADIUS);
    ++drawn;
  });
  return drawn;
}

void CrosswordView::drawBackground(QPainter* painter, const QRectF& rect) {
  QGraphicsView::drawBackground(painter, rect);
  if (_theme.name == QStringLiteral("Classic")) return;
  draw_dots(painter, rect);
}

void CrosswordView::paintEvent(QPaintEvent* event) {
  // The items that draw many squares draw those of the rectangles asked for.
  const PaintedRegion painting(viewport(), event->region());
  QGraphicsView::paintEvent(event);
}

void CrosswordView::wheelEvent(QWheelEvent* event) { event->ignore(); }

void CrosswordView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  _auto_fit();
}
