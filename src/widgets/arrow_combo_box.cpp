/*
 * Strokes the arrow after the base class has painted, since the box would otherwise cover it.
 */
#include "widgets/arrow_combo_box.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

void ArrowComboBox::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor color = palette().color(QPalette::ButtonText);
  if (!isEnabled()) color.setAlphaF(0.4F);
  QPen pen(color, 1.6);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  // A chevron 8 pixels wide and 4 high, in the middle of the drop-down part.
  const QPointF centre(width() - DROP_DOWN_WIDTH / 2.0 - 2, height() / 2.0);
  // In a box 100 wide and 26 high the centre is (88, 13), so the stroke runs (84, 11), (88, 15),
  // (92, 11).
  QPainterPath chevron;
  chevron.moveTo(centre + QPointF(-4, -2));
  chevron.lineTo(centre + QPointF(0, 2));
  chevron.lineTo(centre + QPointF(4, -2));
  painter.drawPath(chevron);
}
