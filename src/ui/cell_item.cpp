#include "ui/cell_item.h"

#include "common/text.h"
#include "ui/app_font.h"
#include "ui/crossword_scene.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

// Qt's blur, the one behind its drop-shadow effect; exported by Qt Widgets
// without a public header.
// NOLINTNEXTLINE(readability-identifier-naming): Qt's own name and signature
void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly, int transposed);

namespace {

// Below this the cell is too small to see; its shadow is not drawn and its
// bounding rectangle stops growing.
constexpr qreal MIN_SCREEN_SCALE = 1.0 / 64;

// The cell's outline: a rounded square inset by one unit.
QPainterPath cell_path(qreal radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(1, 1, CELL_SIZE - 2, CELL_SIZE - 2), radius, radius, Qt::AbsoluteSize);
  return path;
}

// The blurred shadow of a cell shown at `scale` screen pixels per unit, in
// screen pixels: the cell's outline (border included) in `color`, blurred
// with the shadow's radius, on an image that reaches one radius beyond the
// cell's square on every side. Shared by every cell of the same look.
QPixmap shadow_pixmap(const QColor& color, qreal radius, qreal scale) {
  const int pad = static_cast<int>(CellItem::SHADOW_BLUR_RADIUS);
  const QString key =
      QStringLiteral("lorvi-cell-shadow:%1:%2:%3").arg(color.rgba(), 0, 16).arg(radius).arg(qRound(scale * 1000));
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached;

  const int side = static_cast<int>(std::ceil(CELL_SIZE * scale)) + 2 * pad;
  QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(pad, pad);
    painter.scale(scale, scale);
    const QPainterPath path = cell_path(radius);
    painter.fillPath(path, Qt::black);
    painter.setPen(QPen(Qt::black, 0.8));
    painter.drawPath(path);
  }
  QImage blurred(mask.size(), QImage::Format_ARGB32_Premultiplied);
  blurred.fill(Qt::transparent);
  {
    QPainter painter(&blurred);
    qt_blurImage(&painter, mask, CellItem::SHADOW_BLUR_RADIUS, false, true, 0);
  }
  {
    QPainter painter(&blurred);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(blurred.rect(), color);
  }
  cached = QPixmap::fromImage(std::move(blurred));
  QPixmapCache::insert(key, cached);
  return cached;
}

}  // namespace

CellItem::CellItem(const QString& ch, int row, int col, const QString& color_hex, const Theme& theme, int number,
                   bool show_number, int num_font_pt, QGraphicsItem* parent)
    : QGraphicsObject(parent),
      _char(text::upper(ch)),
      _grid_row(row),
      _grid_col(col),
      _color_hex(color_hex),
      _theme(theme),
      _number(number),
      _show_number(show_number),
      _num_font_pt(num_font_pt) {
  setAcceptHoverEvents(true);
  // No per-item cache: a transition rescales the view and moves or scales
  // nearly every cell at each frame, so a cached image would be redrawn and
  // then copied each time; painting directly is cheaper.
  setCacheMode(QGraphicsItem::NoCache);
}

QRectF CellItem::boundingRect() const {
  // The shadow reaches one blur radius and the offset beyond the square, in
  // screen pixels, and one pixel more for the antialiased edge.
  const qreal screen_scale = std::max(std::abs(_view_scale * scale()), MIN_SCREEN_SCALE);
  const qreal reach = (SHADOW_BLUR_RADIUS + SHADOW_OFFSET + 1) / screen_scale;
  return square_rect().adjusted(-reach, -reach, reach, reach);
}

QPainterPath CellItem::shape() const {
  QPainterPath path;
  path.addRect(square_rect());
  return path;
}

QColor CellItem::shadow_color() const { return ThemeManager::color(_theme.cell_shadow); }

void CellItem::set_view_scale(qreal scale) {
  if (scale == _view_scale) return;
  prepareGeometryChange();
  _view_scale = scale;
}

void CellItem::_paint_shadow(QPainter* painter, qreal radius) const {
  const QColor color = shadow_color();
  if (color.alpha() == 0) return;
  const QTransform world = painter->worldTransform();
  const qreal screen_scale = std::hypot(world.m11(), world.m12());
  if (screen_scale < MIN_SCREEN_SCALE) return;
  const QPixmap shadow = shadow_pixmap(color, radius, screen_scale);
  const QPointF origin = world.map(QPointF(0, 0));
  painter->save();
  painter->setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()));
  const qreal at = SHADOW_OFFSET - SHADOW_BLUR_RADIUS;
  painter->drawPixmap(QPointF(at, at), shadow);
  painter->restore();
}

void CellItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing);

  const qreal radius = _theme.cell_radius;
  _paint_shadow(painter, radius);
  const QPainterPath path = cell_path(radius);

  QColor fill(_color_hex);
  if (_is_hovered) fill = fill.lighter(115);
  painter->fillPath(path, QBrush(fill));

  QColor border(_theme.cell_border);
  if (_is_hovered) border = border.lighter(130);
  painter->setPen(QPen(border, 0.8));
  painter->drawPath(path);

  const bool with_number = _number_drawn();
  if (with_number) {
    // Sizes are scene units (one "point" per unit), so the grid keeps its
    // proportions on every screen and page whatever the device's DPI.
    const QFont font = ui_pixel_font(std::max(1, _num_font_pt), QFont::Bold);
    painter->setFont(font);
    painter->setPen(QColor(_theme.cell_text));
    painter->drawText(QRectF(3, 2, CELL_SIZE - 6, 18), Qt::AlignLeft | Qt::AlignTop, QString::number(_number));
  }

  if (!_hide_letter) {
    const QFont font = ui_pixel_font(20, QFont::Bold);
    painter->setFont(font);
    painter->setPen(QColor(_theme.cell_text));
    painter->drawText(QRectF(0, with_number ? 6 : 0, CELL_SIZE, CELL_SIZE - 6), Qt::AlignCenter, _char);
  }
}

void CellItem::update_theme(const Theme& theme, const QString& color_hex) {
  _theme = theme;
  _color_hex = color_hex;
  update();
}

void CellItem::set_number(int number, bool show) {
  _number = number;
  _show_number = show;
  update();
}

void CellItem::set_num_font_pt(int pt) {
  _num_font_pt = pt;
  update();
}

void CellItem::set_hide_letter(bool hide) {
  _hide_letter = hide;
  update();
}

void CellItem::_set_item_opacity(double val) {
  _opacity = val;
  setOpacity(val);
  update();
}

void CellItem::_set_scale_factor(double val) {
  _scale_factor = val;
  setScale(val);
  update();
}

void CellItem::_set_lit_through_scene(bool lit) {
  _is_hovered = lit;
  update();
  if (auto* crossword_scene = qobject_cast<CrosswordScene*>(scene())) crossword_scene->highlight_words(_word_ids, lit);
}

void CellItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
  _set_lit_through_scene(true);
  QGraphicsObject::hoverEnterEvent(event);
}

void CellItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
  _set_lit_through_scene(false);
  QGraphicsObject::hoverLeaveEvent(event);
}
