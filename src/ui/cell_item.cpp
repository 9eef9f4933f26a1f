#include "ui/cell_item.h"

#include "crossword/text.h"
#include "ui/crossword_scene.h"

#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

CellItem::CellItem(const QString& ch, int row, int col, const QString& color_hex,
                   const Theme& theme, int number, bool show_number, int num_font_pt,
                   QGraphicsItem* parent)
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
  setCacheMode(QGraphicsItem::DeviceCoordinateCache);
  auto* shadow = new QGraphicsDropShadowEffect;
  shadow->setBlurRadius(10);
  shadow->setOffset(2, 2);
  shadow->setColor(ThemeManager::color(_theme.cell_shadow));
  setGraphicsEffect(shadow);  // the item owns the effect from here on
}

QRectF CellItem::boundingRect() const { return QRectF(0, 0, CELL_SIZE, CELL_SIZE); }

void CellItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing);

  const qreal radius = _theme.cell_radius;
  QPainterPath path;
  path.addRoundedRect(QRectF(1, 1, CELL_SIZE - 2, CELL_SIZE - 2), radius, radius,
                      Qt::AbsoluteSize);

  QColor fill(_color_hex);
  if (_is_hovered) fill = fill.lighter(115);
  painter->fillPath(path, QBrush(fill));

  QColor border(_theme.cell_border);
  if (_is_hovered) border = border.lighter(130);
  painter->setPen(QPen(border, 0.8));
  painter->drawPath(path);

  const bool with_number = number_drawn();
  if (with_number) {
    // Sizes are scene units (one "point" per unit), so the grid keeps its
    // proportions on every screen and page whatever the device's DPI.
    QFont font(QStringLiteral("Quicksand"));
    font.setPixelSize(std::max(1, _num_font_pt));
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(QColor(_theme.cell_text));
    painter->drawText(QRectF(3, 2, CELL_SIZE - 6, 18), Qt::AlignLeft | Qt::AlignTop,
                      QString::number(_number));
  }

  if (!_hide_letter) {
    QFont font(QStringLiteral("Quicksand"));
    font.setPixelSize(20);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(QColor(_theme.cell_text));
    painter->drawText(QRectF(0, with_number ? 6 : 0, CELL_SIZE, CELL_SIZE - 6), Qt::AlignCenter,
                      _char);
  }
}

void CellItem::update_theme(const Theme& theme, const QString& color_hex) {
  _theme = theme;
  _color_hex = color_hex;
  if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect()))
    shadow->setColor(ThemeManager::color(_theme.cell_shadow));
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

void CellItem::set_lit_through_scene(bool lit) {
  _is_hovered = lit;
  update();
  if (auto* crossword_scene = qobject_cast<CrosswordScene*>(scene()))
    crossword_scene->highlight_words(_word_ids, lit);
}

void CellItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
  set_lit_through_scene(true);
  QGraphicsObject::hoverEnterEvent(event);
}

void CellItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
  set_lit_through_scene(false);
  QGraphicsObject::hoverLeaveEvent(event);
}
