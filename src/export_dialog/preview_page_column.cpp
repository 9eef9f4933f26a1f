#include "export_dialog/preview_page_column.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cstdint>

namespace {

// The shadow under a page: soft, a little below it.
void add_page_shadow(QWidget* widget) {
  auto* shadow = new QGraphicsDropShadowEffect(widget);
  shadow->setBlurRadius(20);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 80));
  widget->setGraphicsEffect(shadow);
}

// The room kept around a page for its shadow, more than the shadow takes.
constexpr int SHADOW_MARGIN = 40;
// A page of either side up to twice this is given its own shadow; a larger
// one the shadow of a page of that size (and of the same evenness, which the
// blur's halving of the image tells apart), whose middle lines stand for
// the rest: this far into a page its shadow's edges no longer change.
constexpr int SHADOW_HALF = 128;
// The shadows kept, the oldest going first.
constexpr size_t MAX_SHADOWS = 8;

int shadow_side(int side) { return side <= 2 * SHADOW_HALF ? side : 2 * SHADOW_HALF + side % 2; }

// Where along a side of `length` of the page a place `at` (measured from
// the page's edge, outside it too) comes from in a shadow drawn for a side
// of `small`: the first half of the small side as it is, its last half
// counted from the far edge, and the length between them from the last
// line of the first half.
int shadow_source(int at, int length, int small) {
  const int first = small / 2;
  const int last = length - (small - first);
  if (at < first) return at;
  if (at >= last) return at - length + small;
  return first - 1;
}

// Qt's box layouts share room in fixed point, eight bits after the point,
// and round halves up.
using Fixed = std::int64_t;
int fixed_round(Fixed v) { return v % 256 < 128 ? static_cast<int>(v / 256) : static_cast<int>(1 + v / 256); }

}  // namespace

PreviewPageColumn::PreviewPageColumn(QWidget* parent) : QWidget(parent) {
  _message = new QLabel(this);
  _message->setObjectName(QStringLiteral("previewMessage"));
  _message->setAlignment(Qt::AlignCenter);
  add_page_shadow(_message);
  _message->hide();
}

void PreviewPageColumn::set_page_size(QSize size) {
  if (size == _page_size) return;
  _page_size = size;
  updateGeometry();
  update();
}

void PreviewPageColumn::set_pages(const std::vector<QImage>& pages) {
  const bool count_changed = pages.size() != _pages.size();
  _pages.resize(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) _pages[i].unscaled = pages[i];
  if (count_changed) updateGeometry();
  update();
}

QImage PreviewPageColumn::set_scaled(size_t index, QImage image) {
  if (index >= _pages.size()) return image;
  std::swap(_pages[index].scaled, image);
  if (_message->isHidden())
    update(page_rect(index).adjusted(-SHADOW_MARGIN, -SHADOW_MARGIN, SHADOW_MARGIN, SHADOW_MARGIN));
  return image;
}

void PreviewPageColumn::set_message(const QString& text) {
  if (text == message()) return;
  _message->setText(text);
  _message->setVisible(!text.isEmpty());
  _place_message();
  updateGeometry();
  update();
}

void PreviewPageColumn::_place_message() {
  // As small as its text, so that its shadow costs little, in the middle.
  QRect place(QPoint(), _message->sizeHint());
  place.moveCenter(rect().center());
  _message->setGeometry(place);
}

QString PreviewPageColumn::message() const { return !_message->isHidden() ? _message->text() : QString(); }

QSize PreviewPageColumn::sizeHint() const {
  if (!_message->isHidden() || _pages.empty() || _page_size.isEmpty()) return _message->sizeHint();
  return {_page_size.width() + 2 * PADDING, static_cast<int>(_pages.size()) * _cell_height()};
}

QSize PreviewPageColumn::minimumSizeHint() const { return sizeHint(); }

int PreviewPageColumn::_cell_top(size_t index) const {
  const auto count = static_cast<Fixed>(_pages.size());
  if (count == 0 || height() <= count * _cell_height()) return static_cast<int>(index) * _cell_height();
  // Each cell is given an equal share of the whole height; what a rounded
  // share leaves over goes to the next.
  const Fixed share = Fixed(height()) * 256 / count;
  return fixed_round(static_cast<Fixed>(index) * share);
}

QRect PreviewPageColumn::page_rect(size_t index) const {
  const int top = _cell_top(index);
  const int cell = _cell_top(index + 1) - top;
  // Centred in the cell less its padding, each half rounded down on its own.
  const int inner_w = width() - 2 * PADDING;
  const int inner_h = cell - 2 * PADDING;
  return {PADDING + inner_w / 2 - _page_size.width() / 2, top + PADDING + inner_h / 2 - _page_size.height() / 2,
          _page_size.width(), _page_size.height()};
}

std::pair<size_t, size_t> PreviewPageColumn::pages_in(const QRect& area) const {
  const size_t count = _pages.size();
  if (count == 0 || _page_size.isEmpty() || area.isEmpty()) return {0, 0};
  const int cell = _cell_height();
  if (height() <= static_cast<int>(count) * cell) {
    const int first = std::max(0, area.top() / cell);
    const int last = std::max(0, area.bottom() / cell + 1);
    return {std::min(count, static_cast<size_t>(first)), std::min(count, static_cast<size_t>(last))};
  }
  // Every cell is on show, each taller than its page.
  size_t first = 0;
  while (first < count && _cell_top(first + 1) <= area.top()) ++first;
  size_t last = first;
  while (last < count && _cell_top(last) <= area.bottom()) ++last;
  return {first, last};
}

void PreviewPageColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _place_message();
}

const PreviewPageColumn::Shadow& PreviewPageColumn::_shadow(bool odd_x, bool odd_y) {
  const double dpr = devicePixelRatioF();
  const QSize small(shadow_side(_page_size.width()), shadow_side(_page_size.height()));
  // Pages larger than the small size (as they are once zoomed in) share
  // the shadows of their evenness.
  for (const Shadow& kept : _shadows)
    if (kept.small == small && kept.odd_x == odd_x && kept.odd_y == odd_y && kept.dpr == dpr) return kept;
  if (_shadows.size() >= MAX_SHADOWS) _shadows.erase(_shadows.begin());
  Shadow& s = _shadows.emplace_back();
  s.small = small;
  s.odd_x = odd_x;
  s.odd_y = odd_y;
  s.dpr = dpr;
  s.margin = SHADOW_MARGIN;
  // Drawn by the very effect that a label showing the page over its cell
  // would have, on a page of the small size the same evenness from the
  // label's edges, in a widget of its own, on nothing.
  QWidget holder;
  holder.resize(s.small + QSize(2 * s.margin, 2 * s.margin));
  auto* page = new QLabel(&holder);
  page->setContentsMargins(PADDING + odd_x, PADDING + odd_y, PADDING, PADDING);
  page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPixmap blank(s.small);
  blank.fill(Qt::white);
  page->setPixmap(blank);
  add_page_shadow(page);
  page->setGeometry(s.margin - PADDING - odd_x, s.margin - PADDING - odd_y, s.small.width() + 2 * PADDING + odd_x,
                    s.small.height() + 2 * PADDING + odd_y);
  s.image = QImage(holder.size() * dpr, QImage::Format_ARGB32_Premultiplied);
  s.image.setDevicePixelRatio(dpr);
  s.image.fill(Qt::transparent);
  QPainter painter(&s.image);
  holder.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  painter.end();
  return s;
}

void PreviewPageColumn::_paint_shadow(QPainter& painter, const QRect& page, const Shadow& s) {
  const int m = s.margin;
  const int w = page.width();
  const int h = page.height();
  // The four bands around the page, in the page's coordinates: above and
  // below it the whole width, beside it its height.
  const QRect bands[] = {QRect(-m, -m, w + 2 * m, m), QRect(-m, h, w + 2 * m, m), QRect(-m, 0, m, h),
                         QRect(w, 0, m, h)};
  // Cut where the small page's shadow is taken as it is and where it is
  // stretched: its first half, the stretch, its last half.
  const int xs[] = {-m, std::min(s.small.width() / 2, w), std::max(w - (s.small.width() - s.small.width() / 2), 0),
                    w + m};
  const int ys[] = {-m, std::min(s.small.height() / 2, h), std::max(h - (s.small.height() - s.small.height() / 2), 0),
                    h + m};
  const QRect clip = painter.clipBoundingRect().toAlignedRect().translated(-page.topLeft());
  for (const QRect& band : bands) {
    for (int col = 0; col < 3; ++col) {
      for (int row = 0; row < 3; ++row) {
        const QRect piece = QRect(QPoint(xs[col], ys[row]), QPoint(xs[col + 1] - 1, ys[row + 1] - 1)) & band;
        if (piece.isEmpty() || (!clip.isEmpty() && !piece.intersects(clip))) continue;
        // The piece's first line in the small page's shadow; a stretched
        // piece is one line wide or high there.
        const int sx = shadow_source(piece.left(), w, s.small.width()) + m;
        const int sy = shadow_source(piece.top(), h, s.small.height()) + m;
        const int sw = col == 1 ? 1 : piece.width();
        const int sh = row == 1 ? 1 : piece.height();
        painter.drawImage(QRectF(piece.translated(page.topLeft())), s.image,
                          QRectF(sx * s.dpr, sy * s.dpr, sw * s.dpr, sh * s.dpr));
      }
    }
  }
}

void PreviewPageColumn::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The column's background, as its style sheet gives it.
  QStyleOption option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  if (!_message->isHidden()) return;
  const QRect area = event->rect();
  const auto [first, last] = pages_in(area.adjusted(-SHADOW_MARGIN, -SHADOW_MARGIN, SHADOW_MARGIN, SHADOW_MARGIN));
  painter.setClipRect(area);
  for (size_t i = first; i < last; ++i) {
    const QImage& image = _pages[i].scaled.isNull() ? _pages[i].unscaled : _pages[i].scaled;
    if (image.isNull()) continue;
    const QRect page = page_rect(i);
    _paint_shadow(painter, page, _shadow(page.left() % 2 != 0, (page.top() - _cell_top(i)) % 2 != 0));
    if (image.size() == page.size())
      painter.drawImage(page.topLeft(), image);
    else
      painter.drawImage(page, image);
  }
}
