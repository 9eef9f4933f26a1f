#include "grid/cell_item.h"

#include "common/text.h"
#include "grid/crossword_scene.h"
#include "ui/app_font.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QStaticText>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>

// Qt's blur, the one behind its drop-shadow effect; exported by Qt Widgets
// without a public header.
// NOLINTNEXTLINE(readability-identifier-naming): Qt's own name and signature
void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly, int transposed);

namespace {

// Below this the cell is too small to see; its shadow is not drawn and its
// bounding rectangle stops growing.
constexpr qreal MIN_SCREEN_SCALE = 1.0 / 64;

// Every cache below is kept per thread: cells are painted on the window's
// thread and, in copies of the scene, on the export's worker, and what one
// thread drew before never changes what another draws.

// The cell's outline: a rounded square inset by one unit. The last one
// made is kept, since every cell of a theme has the same.
QPainterPath cell_path(qreal radius) {
  thread_local qreal cached_radius = -1;
  thread_local QPainterPath cached;
  if (radius != cached_radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, CELL_SIZE - 2, CELL_SIZE - 2), radius, radius, Qt::AbsoluteSize);
    cached = path;
    cached_radius = radius;
  }
  return cached;
}

// What a shadow image depends on: colour, corner radius and scale. On
// screen the scale counts in thousandths, so that the frames of a zoom share
// images; on a page it counts exactly (`exact` holds it, -1 on screen), so
// that a page never takes an image made for another scale.
struct ShadowKey {
  QRgb rgba;
  qreal radius;
  int scale;
  qreal exact;
  bool operator==(const ShadowKey& other) const {
    return rgba == other.rgba && radius == other.radius && scale == other.scale && exact == other.exact;
  }
};

// NOLINTNEXTLINE(readability-identifier-naming): found by QHash under this name
size_t qHash(const ShadowKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.rgba, key.radius, key.scale, key.exact);
}

// The blurred shadow of a cell shown at `scale` screen pixels per unit, in
// screen pixels: the cell's outline (border included) in `color`, blurred
// with the shadow's radius, on an image that reaches one radius beyond the
// cell's square on every side. Shared by every cell of the same look.
const CellShadow& shadow_pixmap(const QColor& color, qreal radius, qreal scale, bool on_screen) {
  const int pad = static_cast<int>(CellItem::SHADOW_BLUR_RADIUS);
  // Looked up for every cell at every frame, so by numbers rather than by a
  // text key; a transition's zoom makes a few dozen sizes at most.
  thread_local QHash<ShadowKey, CellShadow> cache;
  constexpr qsizetype MAX_ENTRIES = 64;
  const ShadowKey key{color.rgba(), radius, qRound(scale * 1000), on_screen ? -1.0 : scale};
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  if (cache.size() >= MAX_ENTRIES) cache.clear();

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
  // The blur fades to nothing before the image's edge: copies leave out
  // the clear margin.
  QRect ink;
  for (int y = 0; y < blurred.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(blurred.constScanLine(y));
    for (int x = 0; x < blurred.width(); ++x)
      if (line[x] != 0) ink |= QRect(x, y, 1, 1);
  }
  CellShadow cached{QPixmap::fromImage(std::move(blurred)), ink};
  return *cache.insert(key, cached);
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

}  // namespace

// A text laid out once, where drawText would put it, and whether drawText
// would clip it to its rectangle. A static text keeps its glyphs placed on
// the device for one transform (without the translation) and places them
// again whenever it is drawn under another one: a transition draws the
// same text under a few transforms at each frame (the settled cells, those
// growing in, those shrinking away), so each of them has a copy of its own.
struct LaidOutText {
  struct Placed {
    qreal m11 = 0, m12 = 0, m21 = 0, m22 = 0;
    QStaticText text;
    quint64 last_use = 0;
  };
  static constexpr int TRANSFORMS = 4;
  QString source;
  QRectF bounds;
  bool clipped = false;
  std::array<Placed, TRANSFORMS> placed;
  int placed_count = 0;
  // The same text as glyphs placed once in scene units, for frames of a
  // transition; made when first asked for.
  std::optional<QList<QGlyphRun>> runs;

  const QList<QGlyphRun>& glyph_runs(const QFont& font) {
    if (!runs) {
      QTextLayout layout(source, font);
      QTextOption option;
      option.setWrapMode(QTextOption::NoWrap);
      layout.setTextOption(option);
      layout.beginLayout();
      QTextLine line = layout.createLine();
      line.setPosition(QPointF(0, 0));
      layout.endLayout();
      runs = layout.glyphRuns();
    }
    return *runs;
  }

  // The copy for `to_device`'s scale and turn: the one last drawn under it,
  // or the least recently used one laid out anew.
  QStaticText& for_transform(const QTransform& to_device) {
    thread_local quint64 uses = 0;
    ++uses;
    for (int i = 0; i < placed_count; ++i) {
      Placed& p = placed[static_cast<size_t>(i)];
      if (p.m11 == to_device.m11() && p.m12 == to_device.m12() && p.m21 == to_device.m21() &&
          p.m22 == to_device.m22()) {
        p.last_use = uses;
        return p.text;
      }
    }
    Placed* slot = nullptr;
    if (placed_count < TRANSFORMS) {
      slot = &placed[static_cast<size_t>(placed_count++)];
    } else {
      slot = &*std::min_element(placed.begin(), placed.end(),
                                [](const Placed& a, const Placed& b) { return a.last_use < b.last_use; });
    }
    slot->m11 = to_device.m11();
    slot->m12 = to_device.m12();
    slot->m21 = to_device.m21();
    slot->m22 = to_device.m22();
    slot->last_use = uses;
    slot->text = QStaticText(source);
    slot->text.setTextFormat(Qt::PlainText);
    slot->text.setPerformanceHint(QStaticText::AggressiveCaching);
    return slot->text;
  }
};

namespace {

// What a cell's body image depends on: its colours, corner radius, size on
// the device (in thousandths) and where it falls within a device pixel (in
// quarters each way).
struct BodyKey {
  QRgb fill;
  QRgb border;
  qreal radius;
  qreal scale;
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
const QPixmap& body_pixmap(const QColor& fill, const QColor& border, qreal radius, const ScreenPlace& at) {
  // A frame of a transition that zooms asks for every colour on every
  // quarter pixel at a new scale, and for more scales while cells grow and
  // shrink: the images are kept up to a size in bytes, not a count.
  thread_local QHash<BodyKey, QPixmap> cache;
  thread_local qint64 cached_bytes = 0;
  constexpr qint64 MAX_BYTES = 32 << 20;
  const qreal scale = at.scale;
  const QuarterPixel& place = at.place;
  const BodyKey key{fill.rgba(), border.rgba(), radius, scale, place.phase_x, place.phase_y};
  auto it = cache.constFind(key);
  if (it == cache.constEnd()) {
    // One pixel of margin each way for the outline's antialiased edge.
    const int side = static_cast<int>(std::ceil(CELL_SIZE * scale)) + 3;
    const qint64 bytes = static_cast<qint64>(side) * side * 4;
    if (cached_bytes + bytes > MAX_BYTES) {
      cache.clear();
      cached_bytes = 0;
    }
    cached_bytes += bytes;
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
    pixmap.setDevicePixelRatio(at.ratio);
    it = cache.insert(key, pixmap);
  }
  return *it;
}

// Draws the body image with the painter's transform already reset.
void draw_body_pixmap(QPainter* painter, const QPixmap& image, const ScreenPlace& at) {
  painter->drawPixmap(
      QPointF(static_cast<qreal>(at.place.pixel_x - 1), static_cast<qreal>(at.place.pixel_y - 1)) / at.ratio, image);
}

}  // namespace

bool paint_cell_body_image(QPainter* painter, const QColor& fill, const QColor& border, qreal radius) {
  // Only on screen: pages keep the outline as a shape.
  const QTransform world = painter->worldTransform();
  const std::optional<ScreenPlace> at = screen_place(painter, world);
  if (!at) return false;
  const QPixmap& image = body_pixmap(fill, border, radius, *at);
  painter->setWorldTransform(QTransform());
  draw_body_pixmap(painter, image, *at);
  painter->setWorldTransform(world);
  return true;
}

const QFont& cell_font(int pixel_size) {
  // Made once per size: a font is asked for twice per cell at every frame.
  thread_local QHash<int, QFont> fonts;
  auto it = fonts.constFind(pixel_size);
  if (it == fonts.constEnd()) it = fonts.insert(pixel_size, ui_pixel_font(pixel_size, QFont::Bold));
  return *it;
}

QRectF number_box(int num_font_pt) {
  // 18 units hold the default size; larger numbers get the height of their
  // line, so that no size the export offers (up to 24) loses its bottom.
  thread_local QHash<int, qreal> heights;
  auto it = heights.find(num_font_pt);
  if (it == heights.end())
    it = heights.insert(num_font_pt, QFontMetricsF(ui_pixel_font(std::max(1, num_font_pt), QFont::Bold)).height());
  return QRectF(3, 2, CELL_SIZE - 6, std::max<qreal>(18, *it));
}

namespace {

struct CellTextKeyHash {
  size_t operator()(const CellTextKey& key) const { return qHash(key); }
};

// The shared layouts, and a count of the times they were all dropped: a
// cell's memory of a layout holds only while the count is the same.
// Entries keep their place in memory until the next drop.
std::unordered_map<CellTextKey, LaidOutText, CellTextKeyHash>& text_layouts() {
  thread_local std::unordered_map<CellTextKey, LaidOutText, CellTextKeyHash> layouts;
  return layouts;
}
thread_local quint64 g_text_layouts_generation = 1;

LaidOutText& find_text_layout(const QRectF& rect, int flags, const QString& text, const QFont& font) {
  auto& cache = text_layouts();
  constexpr size_t MAX_ENTRIES = 4096;
  const CellTextKey key{text, font.family(), font.pixelSize(), font.weight(), flags, rect};
  auto it = cache.find(key);
  if (it == cache.end()) {
    if (cache.size() >= MAX_ENTRIES) {
      cache.clear();
      ++g_text_layouts_generation;
    }
    LaidOutText laid_out;
    laid_out.source = text;
    laid_out.bounds = QFontMetricsF(font).boundingRect(rect, flags, text);
    laid_out.clipped = !rect.contains(laid_out.bounds);
    it = cache.emplace(key, std::move(laid_out)).first;
  }
  return it->second;
}

}  // namespace

void draw_cell_text(QPainter* painter, const QRectF& rect, int flags, const QString& text, const QFont& font,
                    bool in_motion, CellTextSlot* slot) {
  LaidOutText* found = nullptr;
  if (slot && slot->laid_out && slot->generation == g_text_layouts_generation && slot->flags == flags &&
      slot->rect == rect && slot->text == text && slot->font == font) {
    found = slot->laid_out;
  } else {
    found = &find_text_layout(rect, flags, text, font);
    if (slot) *slot = CellTextSlot{found, g_text_layouts_generation, text, font, rect, flags};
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

const CellShadow* CellItem::_shadow_for(qreal screen_scale, bool on_screen) const {
  if (_shadow_color.alpha() == 0 || screen_scale < MIN_SCREEN_SCALE) return nullptr;
  return &shadow_pixmap(_shadow_color, _theme.cell_radius, screen_scale, on_screen);
}

void CellItem::_paint_shadow(QPainter* painter) const {
  const QTransform world = painter->worldTransform();
  const CellShadow* shadow = _shadow_for(std::hypot(world.m11(), world.m12()), false);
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

bool CellItem::_paint_images_on_screen(QPainter* painter, const QColor& fill, const QColor& border) const {
  const QTransform world = painter->worldTransform();
  const std::optional<ScreenPlace> at = screen_place(painter, world);
  if (!at) return false;
  const CellShadow* shadow = _shadow_for(std::hypot(world.m11(), world.m12()), true);
  const QPixmap& body = body_pixmap(fill, border, _theme.cell_radius, *at);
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
  // Nothing of a cell outside the painter's clip shows (a big image drawn a
  // band of rows at a time paints every cell for each band).
  if (painter->hasClipping() && !painter->clipBoundingRect().intersects(boundingRect())) return;
  painter->setRenderHint(QPainter::Antialiasing);

  const QColor fill = _is_hovered ? _fill.lighter(115) : _fill;
  const QColor border = _is_hovered ? _border.lighter(130) : _border;
  if (!_paint_images_on_screen(painter, fill, border)) {
    _paint_shadow(painter);
    // Filled and outlined in one go: a PDF holds the outline once.
    painter->setPen(QPen(border, 0.8));
    painter->setBrush(fill);
    painter->drawPath(cell_path(_theme.cell_radius));
    // The view does not restore the painter between items: no brush is left
    // for the next to fill its outlines with.
    painter->setBrush(Qt::NoBrush);
  }

  const auto* crossword_scene = qobject_cast<const CrosswordScene*>(scene());
  const bool in_motion = crossword_scene && crossword_scene->in_motion();
  const bool with_number = _number_drawn();
  // Number and letter share the pen.
  if (with_number || !_hide_letter) painter->setPen(_text_pen);
  if (with_number) {
    // Sizes are scene units (one "point" per unit), so the grid keeps its
    // proportions on every screen and page whatever the device's DPI.
    draw_cell_text(painter, number_box(_num_font_pt), Qt::AlignLeft | Qt::AlignTop, _number_text,
                   cell_font(std::max(1, _num_font_pt)), in_motion, &_number_slot);
  }

  if (!_hide_letter) {
    draw_cell_text(painter, QRectF(0, with_number ? 6 : 0, CELL_SIZE, CELL_SIZE - 6), Qt::AlignCenter, _char,
                   cell_font(LETTER_PIXELS), in_motion, &_letter_slot);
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
