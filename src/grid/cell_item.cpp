#include "grid/cell_item.h"

#include "common/text.h"
#include "grid/cell_scene.h"

#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Below this the cell is too small to see; its shadow is not drawn and its
// bounding rectangle stops growing.
constexpr qreal MIN_SCREEN_SCALE = 1.0 / 64;

}  // namespace

QString word_colour(const Theme& theme, int color_index) {
  const int palette_len = static_cast<int>(theme.word_palette.size());
  return palette_len > 0 ? QString(theme.word_palette[floored_mod(color_index, palette_len)]) : theme.cell_bg;
}

CellColours cell_colours(const QColor& fill, const QColor& border, bool lit) {
  if (!lit) return {fill, border};
  return {fill.lighter(115), border.lighter(130)};
}

QPointF cell_origin(int row, int col) {
  return QPointF(static_cast<qreal>(col) * CELL_PITCH, static_cast<qreal>(row) * CELL_PITCH);
}

QRectF squares_rect(int first_row, int first_col, int last_row, int last_col) {
  return QRectF(cell_origin(first_row, first_col), cell_origin(last_row, last_col) + QPointF(CELL_SIZE, CELL_SIZE));
}

qreal cell_pitch_on_device(const QTransform& to_device) {
  const QPointF origin = to_device.map(QPointF(0, 0));
  return std::min(QLineF(origin, to_device.map(QPointF(CELL_PITCH, 0))).length(),
                  QLineF(origin, to_device.map(QPointF(0, CELL_PITCH))).length());
}

std::pair<long long, long long> squares_meeting(qreal low, qreal high, qreal reach, int first, int last) {
  // Square i spans [i * pitch, i * pitch + size].
  const auto from = static_cast<long long>(std::floor((low - reach - CELL_SIZE) / CELL_PITCH)) + 1;
  const auto to = static_cast<long long>(std::ceil((high + reach) / CELL_PITCH)) - 1;
  return {std::max<long long>(from, first), std::min<long long>(to, last)};
}

void paint_in_parts(QPainter* painter, const QRectF& area, const QRegion& parts,
                    const std::function<void(const QRectF&)>& paint_part) {
  const QTransform to_device = painter->worldTransform();
  if (parts.rectCount() < 2 || !to_device.isInvertible()) {
    paint_part(area);
    return;
  }
  const QTransform from_device = to_device.inverted();
  for (const QRect& part : parts) {
    const QRectF part_area = from_device.mapRect(QRectF(part)) & area;
    if (part_area.isEmpty()) continue;
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setClipRect(part, Qt::IntersectClip);
    painter->setWorldTransform(to_device);
    paint_part(part_area);
    painter->restore();
  }
}

QuarterPixel to_quarter_pixel(const QPointF& device_point) {
  constexpr int PHASES = QuarterPixel::PHASES;
  const auto quarter_x = static_cast<long long>(std::floor(device_point.x() * PHASES + 0.5));
  const auto quarter_y = static_cast<long long>(std::floor(device_point.y() * PHASES + 0.5));
  const auto phase_x = floored_mod<long long>(quarter_x, PHASES);
  const auto phase_y = floored_mod<long long>(quarter_y, PHASES);
  // Exact divisions: the phase is the remainder.
  return {(quarter_x - phase_x) / PHASES, (quarter_y - phase_y) / PHASES, static_cast<int>(phase_x),
          static_cast<int>(phase_y)};
}

namespace {

// The scale and place of a cell's images on a widget that shows the scene
// at a plain scale, in device pixels; none anywhere else.
struct ScreenPlace {
  qreal ratio;
  qreal scale;
  QuarterPixel place;
};

std::optional<ScreenPlace> screen_place(QPainter* painter, const QTransform& world) {
  QPaintDevice* device = painter->device();
  if (!device || device->devType() != QInternal::Widget) return std::nullopt;
  if (world.type() > QTransform::TxScale || world.m11() <= 0 || world.m11() != world.m22()) return std::nullopt;
  const qreal ratio = device->devicePixelRatioF();
  return ScreenPlace{ratio, world.m11() * ratio, to_quarter_pixel(world.map(QPointF(0, 0)) * ratio)};
}

// The image of a cell's square for its look, scale and quarter pixel.
const QPixmap& body_pixmap(CellPaintCache& cache, const QColor& fill, const QColor& border, qreal radius,
                           const ScreenPlace& at) {
  return cache.body(fill, border, radius, at.scale, at.ratio, at.place.phase_x, at.place.phase_y);
}

// Draws the body image with the painter's transform already reset.
void draw_body_pixmap(QPainter* painter, const QPixmap& image, const ScreenPlace& at) {
  painter->drawPixmap(
      QPointF(static_cast<qreal>(at.place.pixel_x - 1), static_cast<qreal>(at.place.pixel_y - 1)) / at.ratio, image);
}

}  // namespace

bool paint_cell_body_image(QPainter* painter, CellPaintCache& cache, const QColor& fill, const QColor& border,
                           qreal radius) {
  // Only on screen: pages keep the outline as a shape.
  const QTransform world = painter->worldTransform();
  const std::optional<ScreenPlace> at = screen_place(painter, world);
  if (!at) return false;
  const QPixmap& image = body_pixmap(cache, fill, border, radius, *at);
  painter->setWorldTransform(QTransform());
  draw_body_pixmap(painter, image, *at);
  painter->setWorldTransform(world);
  return true;
}

QRectF number_box(CellPaintCache& cache, int num_font_pt) {
  // 18 units hold the default size; larger numbers get the height of their
  // line, so that no size the export offers (up to 24) loses its bottom.
  return QRectF(3, 2, CELL_SIZE - 6, std::max<qreal>(18, cache.number_line_height(num_font_pt)));
}

void draw_cell_text(QPainter* painter, CellPaintCache& cache, const QRectF& rect, int flags, const QString& text,
                    const QFont& font, bool in_motion, CellTextSlot* slot) {
  LaidOutText* found = nullptr;
  if (slot && slot->laid_out && slot->generation == cache.generation() && slot->flags == flags && slot->rect == rect &&
      slot->text == text && slot->font == font) {
    found = slot->laid_out;
  } else {
    found = &cache.text_layout(rect, flags, text, font);
    if (slot) *slot = CellTextSlot{found, cache.generation(), text, font, rect, flags};
  }
  LaidOutText& laid_out = *found;
  if (in_motion && !laid_out.clipped && painter->device() && painter->device()->devType() == QInternal::Widget) {
    for (const QGlyphRun& run : laid_out.glyph_runs(font)) painter->drawGlyphRun(laid_out.bounds.topLeft(), run);
    return;
  }
  painter->setFont(font);
  QStaticText& placed = laid_out.for_transform(painter->combinedTransform());
  if (laid_out.clipped) {
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->drawStaticText(laid_out.bounds.topLeft(), placed);
    painter->restore();
  } else {
    painter->drawStaticText(laid_out.bounds.topLeft(), placed);
  }
}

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
      _num_font_pt(num_font_pt),
      _shadow_color(ThemeManager::color(theme.cell_shadow)),
      _number_text(QString::number(number)) {
  _take_colours();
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

QColor CellItem::shadow_color() const { return _shadow_color; }

void CellItem::set_view_scale(qreal scale) {
  if (scale == _view_scale) return;
  prepareGeometryChange();
  _view_scale = scale;
}

const CellShadow* CellItem::_shadow_for(CellPaintCache& cache, qreal screen_scale, bool on_screen) const {
  if (_shadow_color.alpha() == 0 || screen_scale < MIN_SCREEN_SCALE) return nullptr;
  return &cache.shadow(_shadow_color, _theme.cell_radius, screen_scale, on_screen);
}

void CellItem::_paint_shadow(QPainter* painter, CellPaintCache& cache) const {
  const QTransform world = painter->worldTransform();
  const CellShadow* shadow = _shadow_for(cache, std::hypot(world.m11(), world.m12()), false);
  if (!shadow) return;
  // On whole pixels the image is copied rather than resampled; half a pixel
  // is nothing in a blur of ten.
  const QPointF origin = world.map(QPointF(0, 0));
  painter->save();
  painter->setWorldTransform(QTransform::fromTranslate(std::round(origin.x()), std::round(origin.y())));
  const qreal at = SHADOW_OFFSET - SHADOW_BLUR_RADIUS;
  painter->drawPixmap(QPointF(at, at), shadow->pixmap);
  painter->restore();
}

bool CellItem::_paint_images_on_screen(QPainter* painter, CellPaintCache& cache, const QColor& fill,
                                       const QColor& border) const {
  const QTransform world = painter->worldTransform();
  const std::optional<ScreenPlace> at = screen_place(painter, world);
  if (!at) return false;
  const CellShadow* shadow = _shadow_for(cache, std::hypot(world.m11(), world.m12()), true);
  const QPixmap& body = body_pixmap(cache, fill, border, _theme.cell_radius, *at);
  // Both images land on whole device pixels, so smoothing would change
  // nothing; without it the painter copies them by its fast path.
  const bool unsmoothed = at->ratio == 1 && painter->testRenderHint(QPainter::SmoothPixmapTransform);
  if (unsmoothed) painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter->setWorldTransform(QTransform());
  if (shadow) {
    const QPointF origin = world.map(QPointF(0, 0));
    const qreal offset = SHADOW_OFFSET - SHADOW_BLUR_RADIUS;
    const QPointF corner(std::round(origin.x()) + offset, std::round(origin.y()) + offset);
    // Where the image is copied pixel for pixel, its clear margin is left
    // out; scaled to a denser screen, it is drawn whole as before.
    if (at->ratio != 1)
      painter->drawPixmap(corner, shadow->pixmap);
    else if (!shadow->ink.isEmpty())
      painter->drawPixmap(corner + shadow->ink.topLeft(), shadow->pixmap, shadow->ink);
  }
  draw_body_pixmap(painter, body, *at);
  painter->setWorldTransform(world);
  if (unsmoothed) painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  return true;
}

void CellItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const auto* cell_scene = qobject_cast<const CellScene*>(scene());
  paint_with(painter, CellScene::paint_cache_of(*this, _own_paint_cache), cell_scene && cell_scene->in_motion());
}

void CellItem::paint_with(QPainter* painter, CellPaintCache& cache, bool in_motion) {
  // Nothing of a cell outside the painter's clip shows (a big image drawn a
  // band of rows at a time paints every cell for each band).
  if (painter->hasClipping() && !painter->clipBoundingRect().intersects(boundingRect())) return;
  painter->setRenderHint(QPainter::Antialiasing);

  const auto [fill, border] = cell_colours(_fill, _border, _is_hovered);
  if (!_paint_images_on_screen(painter, cache, fill, border)) {
    _paint_shadow(painter, cache);
    // Filled and outlined in one go: a PDF holds the outline once.
    painter->setPen(QPen(border, 0.8));
    painter->setBrush(fill);
    painter->drawPath(cache.cell_path(_theme.cell_radius));
    // The view does not restore the painter between items: no brush is left
    // for the next to fill its outlines with.
    painter->setBrush(Qt::NoBrush);
  }

  const bool with_number = _number_drawn();
  // Number and letter share the pen.
  if (with_number || !_hide_letter) painter->setPen(_text_pen);
  if (with_number) {
    // Sizes are scene units (one "point" per unit), so the grid keeps its
    // proportions on every screen and page whatever the device's DPI.
    draw_cell_text(painter, cache, number_box(cache, _num_font_pt), Qt::AlignLeft | Qt::AlignTop, _number_text,
                   cache.font(std::max(1, _num_font_pt)), in_motion, &_number_slot);
  }

  if (!_hide_letter) {
    draw_cell_text(painter, cache, QRectF(0, with_number ? 6 : 0, CELL_SIZE, CELL_SIZE - 6), Qt::AlignCenter, _char,
                   cache.font(LETTER_PIXELS), in_motion, &_letter_slot);
  }
}

void CellItem::update_theme(const Theme& theme, const QString& color_hex) {
  _theme = theme;
  _shadow_color = ThemeManager::color(theme.cell_shadow);
  _color_hex = color_hex;
  _take_colours();
  update();
}

void CellItem::_take_colours() {
  _fill = QColor(_color_hex);
  _border = QColor(_theme.cell_border);
  _text_pen = QPen(QColor(_theme.cell_text));
}

void CellItem::set_number(int number, bool show) {
  if (number != _number) _number_text = QString::number(number);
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
  if (auto* cell_scene = qobject_cast<CellScene*>(scene())) cell_scene->highlight_words(_word_ids, lit);
}

void CellItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
  _set_lit_through_scene(true);
  QGraphicsObject::hoverEnterEvent(event);
}

void CellItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
  _set_lit_through_scene(false);
  QGraphicsObject::hoverLeaveEvent(event);
}
