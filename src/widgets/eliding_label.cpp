#include "widgets/eliding_label.h"

#include "widgets/plain_tooltip.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

QString ElidingLabel::shown_text() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidingLabel::minimumSizeHint() const {
  const QSize full = QLabel::minimumSizeHint();
  return {std::min(full.width(), fontMetrics().horizontalAdvance(QStringLiteral("Mm\u2026"))), full.height()};
}

void ElidingLabel::_update_tooltip() {
  // The text may have changed since the last look (setText is not virtual).
  const QString tip = is_elided() ? plain_tooltip(text()) : QString();
  if (toolTip() != tip) setToolTip(tip);
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  _update_tooltip();
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
  _update_tooltip();
  const QString shown = shown_text();
  if (shown == text()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shown);
}
