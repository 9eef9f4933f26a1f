// Grid mode's empty squares: drawn from the layout for the painted area
// only, whatever the size of the layout's box.

#include "grid/empty_squares_item.h"
#include "grid/grid_fixtures.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTest>

using fixtures::grid_of;

namespace {

constexpr int PITCH = 56;

// Paints the item's `area` (scene units) onto an image at `scale` pixels per
// unit and returns how many squares it drew.
qint64 paint_area(EmptySquaresItem& item, const QRectF& area, qreal scale, QImage* out = nullptr) {
  QImage image((area.size() * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.scale(scale, scale);
  painter.translate(-area.topLeft());
  QStyleOptionGraphicsItem option;
  option.exposedRect = area;
  item.paint(&painter, &option);
  painter.end();
  if (out) *out = image;
  return item.last_drawn();
}

}  // namespace

class TestEmptySquaresItem : public QObject {
  Q_OBJECT

 private slots:
  // Two crossing words of 3,001 letters: a box of 9 million squares, of
  // which a view of a few squares draws a few.
  void a_huge_box_draws_only_what_is_exposed() {
    const QString word(3001, QLatin1Char('A'));
    EmptySquaresItem item(grid_of({{word, 1500, 0, Direction::ACROSS}, {word, 0, 1500, Direction::DOWN}}));
    item.setBrush(Qt::black);
    QCOMPARE(item.boundingRect(), QRectF(0, 0, 3000 * PITCH + 52, 3000 * PITCH + 52));

    // Rows and columns 10..12 hold nine empty squares.
    QImage image;
    QCOMPARE(paint_area(item, QRectF(10 * PITCH, 10 * PITCH, 3 * PITCH, 3 * PITCH), 1.0, &image), 9);
    QCOMPARE(image.pixelColor(26, 26), QColor(Qt::black));
    QCOMPARE(image.pixelColor(54, 26), QColor(Qt::white));  // the gap

    // Around the crossing: the two words' squares are skipped.
    QCOMPARE(paint_area(item, QRectF(1499 * PITCH, 1499 * PITCH, 3 * PITCH, 3 * PITCH), 1.0), 4);
  }

  // A square that the exposed area only touches is drawn; the gap alone
  // draws nothing.
  void partial_squares_at_the_edges() {
    EmptySquaresItem item(grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"COW", 0, 0, Direction::DOWN}}));
    item.setBrush(Qt::black);
    QCOMPARE(paint_area(item, QRectF(PITCH + 10, PITCH + 10, 10, 10), 1.0), 1);
    QCOMPARE(paint_area(item, QRectF(PITCH + 50, PITCH + 50, 10, 10), 1.0), 4);
    QCOMPARE(paint_area(item, QRectF(PITCH + 52.5, PITCH + 10, 3, 3), 1.0), 0);
    QCOMPARE(paint_area(item, QRectF(0, 0, 3 * PITCH, 3 * PITCH), 1.0), 4);
  }

  // From far away the squares are too small to tell apart: the area is
  // filled without visiting them.
  void far_away_fills_the_area() {
    const QString word(3001, QLatin1Char('A'));
    EmptySquaresItem item(grid_of({{word, 1500, 0, Direction::ACROSS}, {word, 0, 1500, Direction::DOWN}}));
    item.setBrush(Qt::black);
    QImage image;
    QCOMPARE(paint_area(item, item.boundingRect(), 0.5 / PITCH, &image), 0);
    QCOMPARE(image.pixelColor(10, 10), QColor(Qt::black));
  }
};

QTEST_MAIN(TestEmptySquaresItem)
#include "test_empty_squares_item.moc"
