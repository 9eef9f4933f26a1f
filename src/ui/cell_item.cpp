#include "ui/cell_item.h"

#include "common/text.h"
#include "ui/app_font.h"
#include "ui/crossword_scene.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QStaticText>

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

// The cell's outline: a rounded square inset by one unit. The last one
// made is kept, since every cell of a theme has the same.
QPainterPath cell_path(qreal radius) {
  static qreal cached_radius = -1;
  static QPainterPath cached;
  if (radius != cached_radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, CELL_SIZE - 2, CELL_SIZE - 2), radius, radius, Qt::AbsoluteSize);
    cached = path;
    cached_radius = radius;
  }
  return cached;
}

// What a shadow image depends on: colour, corner radius and on-screen
// scale (in thousandths).
struct ShadowKey {
  QRgb rgba;
  qreal radius;
  int scale;
  bool operator==(const ShadowKey& other) const {
    return rgba == other.rgba && radius == other.radius && scale == other.scale;
  }
};

// NOLINTNEXTLINE(readability-identifier-naming): found by QHash under this name
size_t qHash(const ShadowKey& key, size_t seed = 0) { return qHashMulti(seed, key.rgba, key.radius, key.scale); }

// The blurred shadow of a cell shown at `scale` screen pixels per unit, in
// screen pixels: the cell's outline (border included) in `color`, blurred
// with the shadow's radius, on an image that reaches one radius beyond the
// cell's square on every side. Shared by every cell of the same look.
QPixmap shadow_pixmap(const QColor& color, qreal radius, qreal scale) {
  const int pad = static_cast<int>(CellItem::SHADOW_BLUR_RADIUS);
  // Looked up for every cell at every frame, so by numbers rather than by a
  // text key; a transition's zoom makes a few dozen sizes at most.
  static QHash<ShadowKey, QPixmap> cache;
  constexpr qsizetype MAX_ENTRIES = 64;
  const ShadowKey key{color.rgba(), radius, qRound(scale * 1000)};
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  if (cache.size() >= MAX_ENTRIES) cache.clear();
  QPixmap cached;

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
  cache.insert(key, cached);
  return cached;
}

// Where a text goes and how it is laid out: the text, its font, the
// rectangle and the alignment that drawText would be given.
struct CellTextKey {
  QString text;
  QString family;
  int pixel_size;
  int weight;
  int flags;
  QRectF rect;
  bool operator==(const CellTextKey& other) const {
    return text == other.text && family == other.family && pixel_size == other.pixel_size && weight == other.weight &&
           flags == other.flags && rect == other.rect;
  }
};

// NOLINTNEXTLINE(readability-identifier-naming): found by QHash under this name
size_t qHash(const CellTextKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.text, key.family, key.pixel_size, key.weight, key.flags, key.rect.x(), key.rect.y(),
                    key.rect.width(), key.rect.height());
}

// A text laid out once, where drawText would put it, and whether drawText
// would clip it to its rectangle.
struct LaidOutText {
  QStaticText text;
  QRectF bounds;
  bool clipped = false;
};

}  // namespace

namespace {

// What a cell's body image depends on: its colours, corner radius, size on
// the device (in thousandths) and where it falls within a device pixel (in
// quarters each way).
struct BodyKey {
  QRgb fill;
  QRgb border;
  qreal radius;
  int scale;
  int phase_x;
  int phase_y;
  bool operator==(const BodyKey& other) const {
    return fill == other.fill && border == other.border && radius == other.radius && scale == other.scale &&
           phase_x == other.phase_x && phase_y == other.phase_y;
  }
};

// NOLINTNEXTLINE(readability-identifier-naming): found by QHash under this name
size_t qHash(const BodyKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.fill, key.border, key.radius, key.scale, key.phase_x, key.phase_y);
}

}  // namespace

QString word_colour(const Theme& theme, int color_index) {
  const int palette_len = static_cast<int>(theme.word_palette.size());
  return palette_len > 0 ? QString(theme.word_palette[floored_mod(color_index, palette_len)]) : theme.cell_bg;
}

QRectF squares_rect(int first_row, int first_col, int last_row, int last_col) {
  const QPointF start(static_cast<qreal>(first_col) * CELL_PITCH, static_cast<qreal>(first_row) * CELL_PITCH);
  const QPointF end(static_cast<qreal>(last_col) * CELL_PITCH, static_cast<qreal>(last_row) * CELL_PITCH);
  return QRectF(start, end + QPointF(CELL_SIZE, CELL_SIZE));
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

bool paint_cell_body_image(QPainter* painter, const QColor& fill, const QColor& border, qreal radius) {
  // Only on screen: pages keep the outline as a shape.
  QPaintDevice* device = painter->device();
  if (!device || device->devType() != QInternal::Widget) return false;
  const QTransform world = painter->worldTransform();
  if (world.type() > QTransform::TxScale || world.m11() <= 0 || world.m11() != world.m22()) return false;
  const qreal ratio = device->devicePixelRatioF();
  const qreal scale = world.m11() * ratio;
  const QuarterPixel place = to_quarter_pixel(world.map(QPointF(0, 0)) * ratio);

  static QHash<BodyKey, QPixmap> cache;
  constexpr qsizetype MAX_ENTRIES = 512;
  const BodyKey key{fill.rgba(), border.rgba(), radius, qRound(scale * 1000), place.phase_x, place.phase_y};
  auto it = cache.constFind(key);
  if (it == cache.constEnd()) {
    if (cache.size() >= MAX_ENTRIES) cache.clear();
    // One pixel of margin each way for the outline's antialiased edge.
    const int side = static_cast<int>(std::ceil(CELL_SIZE * scale)) + 3;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter body(&image);
    body.setRenderHint(QPainter::Antialiasing);
    body.translate(1 + static_cast<qreal>(place.phase_x) / QuarterPixel::PHASES,
                   1 + static_cast<qreal>(place.phase_y) / QuarterPixel::PHASES);
    body.scale(scale, scale);
    const QPainterPath path = cell_path(radius);
    body.fillPath(path, QBrush(fill));
    body.setPen(QPen(border, 0.8));
    body.drawPath(path);
    body.end();
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    it = cache.insert(key, pixmap);
  }
  painter->save();
  painter->setWorldTransform(QTransform());
  painter->drawPixmap(QPointF(static_cast<qreal>(place.pixel_x - 1), static_cast<qreal>(place.pixel_y - 1)) / ratio,
                      *it);
  painter->restore();
  return true;
}

QRectF number_box(int num_font_pt) {
  // 18 units hold the default size; larger numbers get the height of their
  // line, so that no size the export offers (up to 24) loses its bottom.
  static QHash<int, qreal> heights;
  auto it = heights.find(num_font_pt);
  if (it == heights.end())
    it = heights.insert(num_font_pt, QFontMetricsF(ui_pixel_font(std::max(1, num_font_pt), QFont::Bold)).height());
  return QRectF(3, 2, CELL_SIZE - 6, std::max<qreal>(18, *it));
}

void draw_cell_text(QPainter* painter, const QRectF& rect, int flags, const QString& text, const QFont& font) {
  static QHash<CellTextKey, LaidOutText> cache;
  constexpr qsizetype MAX_ENTRIES = 4096;
  const CellTextKey key{text, font.family(), font.pixelSize(), font.weight(), flags, rect};
  auto it = cache.find(key);
  if (it == cache.end()) {
    if (cache.size() >= MAX_ENTRIES) cache.clear();
    LaidOutText laid_out;
    laid_out.text.setText(text);
    laid_out.text.setTextFormat(Qt::PlainText);
    laid_out.text.setPerformanceHint(QStaticText::AggressiveCaching);
    laid_out.bounds = QFontMetricsF(font).boundingRect(rect, flags, text);
    laid_out.clipped = !rect.contains(laid_out.bounds);
    it = cache.insert(key, laid_out);
  }
  painter->setFont(font);
  if (it->clipped) {
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->drawStaticText(it->bounds.topLeft(), it->text);
    painter->restore();
  } else {
    painter->drawStaticText(it->bounds.topLeft(), it->text);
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
      _shadow_color(ThemeManager::color(theme.cell_shadow)) {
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

void CellItem::_paint_shadow(QPainter* painter, qreal radius) const {
  const QColor color = shadow_color();
  if (color.alpha() == 0) return;
  const QTransform world = painter->worldTransform();
  const qreal screen_scale = std::hypot(world.m11(), world.m12());
  if (screen_scale < MIN_SCREEN_SCALE) return;
  const QPixmap shadow = shadow_pixmap(color, radius, screen_scale);
  // On whole pixels the image is copied rather than resampled; half a pixel
  // is nothing in a blur of ten.
  const QPointF origin = world.map(QPointF(0, 0));
  painter->save();
  painter->setWorldTransform(QTransform::fromTranslate(std::round(origin.x()), std::round(origin.y())));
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
  QColor border(_theme.cell_border);
  if (_is_hovered) border = border.lighter(130);
  if (!paint_cell_body_image(painter, fill, border, radius)) {
    painter->fillPath(path, QBrush(fill));
    painter->setPen(QPen(border, 0.8));
    painter->drawPath(path);
  }

  const bool with_number = _number_drawn();
  if (with_number) {
    // Sizes are scene units (one "point" per unit), so the grid keeps its
    // proportions on every screen and page whatever the device's DPI.
    const QFont font = ui_pixel_font(std::max(1, _num_font_pt), QFont::Bold);
    painter->setPen(QColor(_theme.cell_text));
    draw_cell_text(painter, number_box(_num_font_pt), Qt::AlignLeft | Qt::AlignTop, QString::number(_number), font);
  }

  if (!_hide_letter) {
    const QFont font = ui_pixel_font(20, QFont::Bold);
    painter->setPen(QColor(_theme.cell_text));
    draw_cell_text(painter, QRectF(0, with_number ? 6 : 0, CELL_SIZE, CELL_SIZE - 6), Qt::AlignCenter, _char, font);
  }
}

void CellItem::update_theme(const Theme& theme, const QString& color_hex) {
  _theme = theme;
  _shadow_color = ThemeManager::color(theme.cell_shadow);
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
