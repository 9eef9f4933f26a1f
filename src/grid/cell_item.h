#pragma once
// One letter square of the grid view.

#include "crossword/grid.h"
#include "grid/cell_paint_cache.h"
#include "grid/grid_geometry.h"
#include "ui/theme.h"

#include <QColor>
#include <QFont>
#include <QGraphicsObject>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QRegion>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

// The remainder of a / b that takes the sign of b (b != 0), as opposed to
// C++'s %, which truncates toward zero.
template <typename Int>
constexpr Int floored_mod(Int a, Int b) {
  const Int r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

// The colour of a word's cells in `theme`: its palette entry, or the plain
// cell colour for a theme without a palette.
QString word_colour(const Theme& theme, int color_index);

// The colours a cell is drawn in: its fill (the word colour) and its
// border, both lighter while the cell is lit (under the pointer, or of a
// word through the cell under it). Whatever draws cells draws the lit ones
// by this.
struct CellColours {
  QColor fill;
  QColor border;
};
CellColours cell_colours(const QColor& fill, const QColor& border, bool lit);

// The scene position of the top-left corner of the square at (row, col).
QPointF cell_origin(int row, int col);

// The scene rectangle covering the squares from (first_row, first_col) to
// (last_row, last_col).
QRectF squares_rect(int first_row, int first_col, int last_row, int last_col);

// The distance on the device from a cell to its neighbour under
// `to_device`, the shorter way.
qreal cell_pitch_on_device(const QTransform& to_device);

// The rows (or columns) within [first, last] whose squares meet the scene
// span [low, high) grown by `reach` on both sides, as [from, to]; empty
// when from > to.
std::pair<long long, long long> squares_meeting(qreal low, qreal high, qreal reach, int first, int last);

// Paints `area` (in the painter's current coordinates) a part at a time:
// for each rectangle of `parts` (device pixels, not overlapping, as a
// view's paint event gives them) that meets it, `paint_part` with the part
// of `area` under it and the painter clipped to it, so that each pixel is
// painted once. With fewer than two parts, `area` whole. A view painting a
// few places far apart (the cells the pointer lit, and those it left) then
// visits the squares of those places rather than all between them.
void paint_in_parts(QPainter* painter, const QRectF& area, const QRegion& parts,
                    const std::function<void(const QRectF&)>& paint_part);

// A device point rounded to a quarter of a pixel: the whole pixel at or
// before it, and the quarters (0-3) beyond that pixel, each way. Small
// images prepared for each quarter stand in for shapes drawn in place.
struct QuarterPixel {
  static constexpr int PHASES = 4;
  long long pixel_x;
  long long pixel_y;
  int phase_x;
  int phase_y;
};
QuarterPixel to_quarter_pixel(const QPointF& device_point);

// What a cell remembers of the text it drew last: the shared layout it used
// and what it was asked for, so that drawing the same text again skips the
// look-up of its layout.
struct CellTextSlot {
  LaidOutText* laid_out = nullptr;
  quint64 generation = 0;
  QString text;
  QFont font;
  QRectF rect;
  int flags = 0;
};

// Draws `text` in `font` as QPainter::drawText(rect, flags, text) would, from
// a layout in `cache` shared by every cell that shows the same text in the
// same place: laying the text out again at each paint was a third of a
// cell's cost.
//
// `in_motion` is for frames of a transition on screen, where the view's
// scale changes at every frame: the glyphs are then placed once, in scene
// units, rather than anew for each scale, which looks the same but for the
// antialiasing of a few pixels. Pages and still frames ignore it.
//
// `slot`, when given, is the caller's memory of its last text (see
// CellTextSlot).
void draw_cell_text(QPainter* painter, CellPaintCache& cache, const QRectF& rect, int flags, const QString& text,
                    const QFont& font, bool in_motion = false, CellTextSlot* slot = nullptr);

// The box in the top-left corner of a cell where its number is drawn, for a
// number of `num_font_pt` units.
QRectF number_box(CellPaintCache& cache, int num_font_pt);

// On a widget shown at a plain scale, draws a cell's rounded square (fill and
// outline) as a copy of an image prepared for that look, scale and quarter
// of a pixel, and returns true; anywhere else (pages, other transforms)
// draws nothing and returns false, and the caller draws the shapes.
bool paint_cell_body_image(QPainter* painter, CellPaintCache& cache, const QColor& fill, const QColor& border,
                           qreal radius);

// A rounded square in its word colour with the crossword number in its
// top-left corner and the letter in the middle, over a soft drop shadow.
// Opacity and scale are Qt properties so that the grid view can animate them
// by name.
//
// The shadow is drawn by the cell itself from a blurred image shared by all
// cells of the same look (shadow colour, corner radius, size on screen): its
// blur and offset are measured in screen pixels, whatever the zoom. What the
// cells share is kept by the cell scene they are on (the grid view's is one;
// a cell on no such scene keeps its own), or handed to paint_with by whoever
// draws the cell. Its reach beyond the square is part of the cell's bounding
// rectangle, so the cell must know the scale at which the view shows the
// scene (set_view_scale).
class CellItem : public QGraphicsObject {
  Q_OBJECT
  Q_PROPERTY(double item_opacity READ _get_item_opacity WRITE _set_item_opacity)
  Q_PROPERTY(double scale_factor READ _get_scale_factor WRITE _set_scale_factor)

 public:
  static constexpr int DEFAULT_NUM_FONT_PT = ::DEFAULT_NUM_FONT_PT;
  // The size of the letter, in scene units.
  static constexpr int LETTER_PIXELS = 20;
  // The drop shadow, in screen pixels.
  static constexpr qreal SHADOW_BLUR_RADIUS = CellPaintCache::SHADOW_BLUR_RADIUS;
  static constexpr qreal SHADOW_OFFSET = 2;

  CellItem(const QString& ch, int row, int col, const QString& color_hex, const Theme& theme, int number = 0,
           bool show_number = true, int num_font_pt = DEFAULT_NUM_FONT_PT, QGraphicsItem* parent = nullptr);

  // The square (0, 0, CELL_SIZE, CELL_SIZE) and the reach of its shadow.
  QRectF boundingRect() const override;
  // The square alone, without the shadow.
  static QRectF square_rect() { return QRectF(0, 0, CELL_SIZE, CELL_SIZE); }
  // The square: what the pointer hovers, without the shadow's reach.
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;
  // Paints the cell with what `cache` keeps; `in_motion` as for
  // draw_cell_text.
  void paint_with(QPainter* painter, CellPaintCache& cache, bool in_motion = false);

  CellPos grid_key() const { return CellPos{_grid_row, _grid_col}; }

  void update_theme(const Theme& theme, const QString& color_hex);
  void set_number(int number, bool show);
  void set_num_font_pt(int pt);
  void set_hide_letter(bool hide);
  // The scale of the view that shows the cell (1.0 at first).
  void set_view_scale(qreal scale);
  qreal view_scale() const { return _view_scale; }
  QColor shadow_color() const;

  double _get_item_opacity() const { return _opacity; }
  void _set_item_opacity(double val);
  double _get_scale_factor() const { return _scale_factor; }
  void _set_scale_factor(double val);

  // The letter and the words through the cell; the grid view rewrites both
  // on a kept cell (the letter without a repaint of its own).
  const QString& character() const { return _char; }
  void set_character(const QString& ch) { _char = ch; }
  const QSet<int>& word_ids() const { return _word_ids; }
  void set_word_ids(const QSet<int>& ids) { _word_ids = ids; }

  // The lit state, set by the cell's hover and by the scene's highlight.
  bool is_hovered() const { return _is_hovered; }
  void set_hovered(bool lit) { _is_hovered = lit; }

  int number() const { return _number; }
  bool show_number() const { return _show_number; }
  int num_font_pt() const { return _num_font_pt; }
  bool hide_letter() const { return _hide_letter; }
  const QString& color_hex() const { return _color_hex; }
  const Theme& theme() const { return _theme; }

 protected:
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

 private:
  bool _number_drawn() const { return _number > 0 && _show_number; }
  void _set_lit_through_scene(bool lit);
  void _take_colours();
  // The shadow image for a cell shown at `screen_scale` pixels per unit, on
  // screen or on a page, or none when no shadow is drawn.
  const CellShadow* _shadow_for(CellPaintCache& cache, qreal screen_scale, bool on_screen) const;
  void _paint_shadow(QPainter* painter, CellPaintCache& cache) const;
  // On a widget shown at a plain scale: the shadow and the square as copies
  // of prepared images, and true; elsewhere nothing, and false.
  bool _paint_images_on_screen(QPainter* painter, CellPaintCache& cache, const QColor& fill,
                               const QColor& border) const;
  // The cache of the scene the cell is on, or the cell's own.

  QString _char;
  int _grid_row;
  int _grid_col;
  QString _color_hex;
  Theme _theme;
  int _number;
  bool _show_number;
  int _num_font_pt;
  bool _hide_letter = false;
  double _opacity = 1.0;
  double _scale_factor = 1.0;
  bool _is_hovered = false;
  QSet<int> _word_ids;
  qreal _view_scale = 1.0;
  QColor _shadow_color;
  // Worked out when the look changes rather than at every paint.
  QString _number_text;
  QColor _fill;
  QColor _border;
  CellTextSlot _number_slot;
  CellTextSlot _letter_slot;
  // For a cell on no crossword scene.
  std::unique_ptr<CellPaintCache> _own_paint_cache;
  // Made once rather than at each paint; a painter given the pen it has
  // already skips it.
  QPen _text_pen;
};
