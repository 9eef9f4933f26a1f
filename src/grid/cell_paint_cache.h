#pragma once
// What the drawing of letter cells keeps from one cell to the next: the
// outline, the blurred shadows, the images of the squares, the fonts and the
// laid-out texts.

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QTransform>

#include <array>
#include <memory>
#include <optional>

// A cell's blurred shadow, and the part of it that is not clear.
struct CellShadow {
  QPixmap pixmap;
  QRect ink;
};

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
  quint64 uses = 0;
  // The same text as glyphs placed once in scene units, for frames of a
  // transition; made when first asked for.
  std::optional<QList<QGlyphRun>> runs;

  const QList<QGlyphRun>& glyph_runs(const QFont& font);
  // The copy for `to_device`'s scale and turn: the one last drawn under it,
  // or the least recently used one laid out anew.
  QStaticText& for_transform(const QTransform& to_device);
};

// Everything the cells of one drawing share, made when first asked for and
// kept as long as the cache: the grid view's scene holds one for the cells
// on screen, and each drawing of a copy of the scene one of its own, made
// and dropped with it on the thread that draws. A cache is used by one
// thread at a time.
class CellPaintCache {
 public:
  // The blur of a cell's shadow, in device pixels.
  static constexpr qreal SHADOW_BLUR_RADIUS = 10;

  CellPaintCache();
  ~CellPaintCache();
  CellPaintCache(const CellPaintCache&) = delete;
  CellPaintCache& operator=(const CellPaintCache&) = delete;

  // The cell's outline: a rounded square inset by one unit.
  const QPainterPath& cell_path(qreal radius);

  // The blurred shadow of a cell shown at `scale` device pixels per unit:
  // the cell's outline (border included) in `color`, blurred with the
  // shadow's radius, on an image that reaches one radius beyond the cell's
  // square on every side. On screen the scale counts in thousandths, so that
  // the frames of a zoom share images; on a page it counts exactly.
  const CellShadow& shadow(const QColor& color, qreal radius, qreal scale, bool on_screen);

  // The image of a cell's square (fill and outline) at `scale` device pixels
  // per unit, moved right and down by the given quarters of a pixel, for a
  // device of `ratio` device pixels per logical one.
  const QPixmap& body(const QColor& fill, const QColor& border, qreal radius, qreal scale, qreal ratio, int phase_x,
                      int phase_y);

  // The bold application typeface at `pixel_size` units.
  const QFont& font(int pixel_size);
  // The height of a line of numbers of `num_font_pt` units.
  qreal number_line_height(int num_font_pt);

  // The layout of `text` in `font`, as drawText(rect, flags, text) places it.
  // Layouts stay in place in memory until they are all dropped at once,
  // which changes generation().
  LaidOutText& text_layout(const QRectF& rect, int flags, const QString& text, const QFont& font);
  // Tells this cache's layouts apart from those of any other cache, and from
  // the ones it dropped.
  quint64 generation() const { return _generation; }

  // How many caches there are in the process.
  static int count();

 private:
  struct Store;
  std::unique_ptr<Store> _store;
  quint64 _generation;
};
