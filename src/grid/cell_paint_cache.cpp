#include "grid/cell_paint_cache.h"

#include "grid/grid_geometry.h"
#include "ui/app_font.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>
#include <utility>

// Qt's blur, the one behind its drop-shadow effect; exported by Qt Widgets
// without a public header.
// NOLINTNEXTLINE(readability-identifier-naming): Qt's own name and signature
void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly, int transposed);

namespace {

// Generations are handed out to every cache of the process from one count,
// so that no two caches, and no cache before and after it drops its
// layouts, share one.
quint64 next_generation() {
  static std::atomic<quint64> count{0};
  return ++count;
}

std::atomic<int> g_caches{0};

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

// What a cell's body image depends on: its colours, corner radius, size on
// the device and where it falls within a device pixel (in quarters each way).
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

struct CellTextKeyHash {
  size_t operator()(const CellTextKey& key) const {
    return qHashMulti(0, key.text, key.family, key.pixel_size, key.weight, key.flags, key.rect.x(), key.rect.y(),
                      key.rect.width(), key.rect.height());
  }
};

}  // namespace

const QList<QGlyphRun>& LaidOutText::glyph_runs(const QFont& font) {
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

QStaticText& LaidOutText::for_transform(const QTransform& to_device) {
  ++uses;
  for (int i = 0; i < placed_count; ++i) {
    Placed& p = placed[static_cast<size_t>(i)];
    if (p.m11 == to_device.m11() && p.m12 == to_device.m12() && p.m21 == to_device.m21() && p.m22 == to_device.m22()) {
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

struct CellPaintCache::Store {
  // The last outline made: every cell of a theme has the same.
  qreal path_radius = -1;
  QPainterPath path;
  QHash<ShadowKey, CellShadow> shadows;
  QHash<BodyKey, QPixmap> bodies;
  qint64 body_bytes = 0;
  QHash<int, QFont> fonts;
  QHash<int, qreal> number_heights;
  std::unordered_map<CellTextKey, LaidOutText, CellTextKeyHash> texts;
};

CellPaintCache::CellPaintCache() : _store(std::make_unique<Store>()), _generation(next_generation()) { ++g_caches; }

CellPaintCache::~CellPaintCache() { --g_caches; }

int CellPaintCache::count() { return g_caches; }

const QPainterPath& CellPaintCache::cell_path(qreal radius) {
  if (radius != _store->path_radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, CELL_SIZE - 2, CELL_SIZE - 2), radius, radius, Qt::AbsoluteSize);
    _store->path = path;
    _store->path_radius = radius;
  }
  return _store->path;
}

const CellShadow& CellPaintCache::shadow(const QColor& color, qreal radius, qreal scale, bool on_screen) {
  const int pad = static_cast<int>(SHADOW_BLUR_RADIUS);
  // Looked up for every cell at every frame, so by numbers rather than by a
  // text key; a transition's zoom makes a few dozen sizes at most.
  QHash<ShadowKey, CellShadow>& cache = _store->shadows;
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
    const QPainterPath& path = cell_path(radius);
    painter.fillPath(path, Qt::black);
    painter.setPen(QPen(Qt::black, 0.8));
    painter.drawPath(path);
  }
  QImage blurred(mask.size(), QImage::Format_ARGB32_Premultiplied);
  blurred.fill(Qt::transparent);
  {
    QPainter painter(&blurred);
    qt_blurImage(&painter, mask, SHADOW_BLUR_RADIUS, false, true, 0);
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
  CellShadow made{QPixmap::fromImage(std::move(blurred)), ink};
  return *cache.insert(key, made);
}

const QPixmap& CellPaintCache::body(const QColor& fill, const QColor& border, qreal radius, qreal scale, qreal ratio,
                                    int phase_x, int phase_y) {
  // A frame of a transition that zooms asks for every colour on every
  // quarter pixel at a new scale, and for more scales while cells grow and
  // shrink: the images are kept up to a size in bytes, not a count.
  QHash<BodyKey, QPixmap>& cache = _store->bodies;
  constexpr qint64 MAX_BYTES = 32 << 20;
  constexpr int PHASES = 4;
  const BodyKey key{fill.rgba(), border.rgba(), radius, scale, phase_x, phase_y};
  auto it = cache.constFind(key);
  if (it == cache.constEnd()) {
    // One pixel of margin each way for the outline's antialiased edge.
    const int side = static_cast<int>(std::ceil(CELL_SIZE * scale)) + 3;
    const qint64 bytes = static_cast<qint64>(side) * side * 4;
    if (_store->body_bytes + bytes > MAX_BYTES) {
      cache.clear();
      _store->body_bytes = 0;
    }
    _store->body_bytes += bytes;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(1 + static_cast<qreal>(phase_x) / PHASES, 1 + static_cast<qreal>(phase_y) / PHASES);
    painter.scale(scale, scale);
    const QPainterPath& path = cell_path(radius);
    painter.fillPath(path, QBrush(fill));
    painter.setPen(QPen(border, 0.8));
    painter.drawPath(path);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    it = cache.insert(key, pixmap);
  }
  return *it;
}

const QFont& CellPaintCache::font(int pixel_size) {
  // Made once per size: a font is asked for twice per cell at every frame.
  QHash<int, QFont>& fonts = _store->fonts;
  auto it = fonts.constFind(pixel_size);
  if (it == fonts.constEnd()) it = fonts.insert(pixel_size, ui_pixel_font(pixel_size, QFont::Bold));
  return *it;
}

qreal CellPaintCache::number_line_height(int num_font_pt) {
  QHash<int, qreal>& heights = _store->number_heights;
  auto it = heights.constFind(num_font_pt);
  if (it == heights.constEnd())
    it = heights.insert(num_font_pt, QFontMetricsF(ui_pixel_font(std::max(1, num_font_pt), QFont::Bold)).height());
  return *it;
}

LaidOutText& CellPaintCache::text_layout(const QRectF& rect, int flags, const QString& text, const QFont& font) {
  auto& cache = _store->texts;
  constexpr size_t MAX_ENTRIES = 4096;
  const CellTextKey key{text, font.family(), font.pixelSize(), font.weight(), flags, rect};
  auto it = cache.find(key);
  if (it == cache.end()) {
    if (cache.size() >= MAX_ENTRIES) {
      cache.clear();
      _generation = next_generation();
    }
    LaidOutText laid_out;
    laid_out.source = text;
    laid_out.bounds = QFontMetricsF(font).boundingRect(rect, flags, text);
    laid_out.clipped = !rect.contains(laid_out.bounds);
    it = cache.emplace(key, std::move(laid_out)).first;
  }
  return it->second;
}
