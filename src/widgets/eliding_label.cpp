#include "widgets/eliding_label.h"

#include "widgets/keycaps.h"
#include "widgets/plain_tooltip.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// `text` laid out on one line in `font` on `device`, its keycap sequences
// drawn whole and clear of what is beside them.
std::unique_ptr<QTextLayout> keycap_line(const QString& text, const QFont& font, QPaintDevice* device) {
  auto layout = std::make_unique<QTextLayout>(text, font, device);
  layout->setFormats(keycaps::layout_formats(text, font, device));
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->beginLayout();
  layout->createLine();
  layout->endLayout();
  return layout;
}

}  // namespace

int ElidingLabel::_keycap_room(const QString& text) const {
  if (keycaps::spans(text).isEmpty()) return 0;
  const qreal padded = keycap_line(text, font(), const_cast<ElidingLabel*>(this))->lineAt(0).naturalTextWidth();
  return std::max(0, int(std::ceil(padded)) - fontMetrics().horizontalAdvance(text));
}

QString ElidingLabel::shown_text() const {
  QString whole = text();
  const int width = contentsRect().width();
  const int room = _keycap_room(whole);
  if (room > 0 && fontMetrics().horizontalAdvance(whole) + room <= width) return whole;
  return fontMetrics().elidedText(whole, Qt::ElideRight, width - room);
}

QSize ElidingLabel::sizeHint() const {
  // Room for the keycaps' boxes, which the label's own measure leaves out.
  return QLabel::sizeHint() + QSize(_keycap_room(text()), 0);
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
  const bool with_keycaps = !keycaps::spans(shown).isEmpty();
  if (shown == text() && !with_keycaps) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(foregroundRole()));
  const QRect area = contentsRect();
  if (!with_keycaps) {
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
    return;
  }
  // Qt draws a keycap's box in a face apart from its digit, over what
  // follows it: the line is laid out with the keycaps in their face.
  const auto layout = keycap_line(shown, font(), this);
  const QTextLine line = layout->lineAt(0);
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  qreal x = area.left();
  if (align & Qt::AlignRight) x = area.right() + 1 - line.naturalTextWidth();
  if (align & Qt::AlignHCenter) x = area.left() + (area.width() - line.naturalTextWidth()) / 2;
  qreal y = area.top() + (area.height() - line.height()) / 2;
  if (align & Qt::AlignTop) y = area.top();
  if (align & Qt::AlignBottom) y = area.bottom() + 1 - line.height();
  layout->draw(&painter, QPointF(x, y));
}
