// A grid too large for one item per cell: drawn by one item, for the area
// being painted only, and shown by the grid view without a transition.

#include "grid/cell_item.h"
#include "grid/grid_fixtures.h"
#include "grid/grid_view.h"
#include "grid/large_grid_item.h"
#include "ui/theme.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

using fixtures::grid_of;

namespace {

constexpr int PITCH = CELL_SIZE + CELL_GAP;

// One phrase of `length` letters across row 0 from column 0, cycling A to Z.
std::shared_ptr<GridState> long_word(int length) {
  QString text;
  text.reserve(length);
  for (int i = 0; i < length; ++i) text += QChar(u'A' + i % 26);
  return grid_of({{text, 0, 0, Direction::ACROSS, 2}});
}

// Paints `area` (scene units) of the item at `scale` pixels per unit.
QImage paint_area(LargeGridItem& item, const QRectF& area, qreal scale) {
  QImage image((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.scale(scale, scale);
  painter.translate(-area.topLeft());
  QStyleOptionGraphicsItem option;
  option.exposedRect = area;
  item.paint(&painter, &option);
  painter.end();
  return image;
}

}  // namespace

class TestLargeGridItem : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { ThemeManager::instance()->set_theme_by_name("Ocean"); }

  // Up close each cell is painted exactly as its own cell item paints it.
  void close_up_cells_look_like_cell_items() {
    const Theme& theme = ThemeManager::instance()->current();
    const auto grid = long_word(30000);
    LargeGridItem item(grid, theme, true);
    const QRectF area(-20, -20, 3 * PITCH + 40, PITCH + 40);
    const QImage ours = paint_area(item, area, 1.0);
    QCOMPARE(item.last_cells_drawn(), 4);  // the fourth cell's shadow reaches in

    QImage reference(ours.size(), ours.format());
    reference.fill(Qt::white);
    QPainter painter(&reference);
    painter.translate(-area.topLeft());
    const QString colour = theme.word_palette[2];
    QStyleOptionGraphicsItem option;
    for (int col = 0; col < 4; ++col) {
      CellItem cell(QString(QChar(u'A' + col)), 0, col, colour, theme, col == 0 ? 1 : 0);
      painter.save();
      painter.translate(col * PITCH, 0);
      cell.paint(&painter, &option);
      painter.restore();
    }
    painter.end();
    QCOMPARE(ours, reference);
  }

  // From far away the phrase is one bar in its colour, whatever its length.
  void far_away_one_bar() {
    const Theme& theme = ThemeManager::instance()->current();
    LargeGridItem item(long_word(100000), theme, true);
    QCOMPARE(item.cells_rect(), QRectF(0, 0, 99999 * PITCH + CELL_SIZE, CELL_SIZE));
    const qreal width = item.cells_rect().width();
    const qreal scale = 1000.0 / width;
    const QImage image = paint_area(item, QRectF(0, -width / 8, width, width / 4), scale);
    QCOMPARE(item.last_bars_drawn(), 1);
    QCOMPARE(item.last_cells_drawn(), 0);
    // A line a pixel thick, though the phrase is far thinner at this scale.
    int coloured_rows = 0;
    for (int y = 0; y < image.height(); ++y) {
      const QColor pixel = image.pixelColor(500, y);
      if (pixel == QColor(Qt::white)) continue;
      QCOMPARE(pixel, QColor(theme.word_palette[2]));
      ++coloured_rows;
    }
    QCOMPARE(coloured_rows, 1);
  }

  // The view shows a large grid through the one item, at once, and goes
  // back to cell items for a grid of ordinary size.
  void view_switches_between_cells_and_one_item() {
    CrosswordView view;
    view.resize(600, 400);
    view.update_grid(long_word(static_cast<int>(CrosswordView::LARGE_GRID_CELLS) + 1));
    QVERIFY(view.large_grid_item());
    QVERIFY(view.current_cells().empty());
    QVERIFY(!view.transition_running());
    QCOMPARE(view.crossword_scene()->items().size(), 1);
    QCOMPARE(view.letter_cells_bounding_rect(), view.large_grid_item()->cells_rect());
    view.set_show_numbers(false);
    view.set_grid_mode(true);
    QCOMPARE(view.crossword_scene()->items().size(), 2);  // the grid-mode box: no empty squares

    view.update_grid(fixtures::crossing_pair());
    QVERIFY(!view.large_grid_item());
    QCOMPARE(view.current_cells().size(), size_t(5));

    view.update_grid(long_word(30000));
    QVERIFY(view.large_grid_item());
    QVERIFY(view.current_cells().empty());
    view.clear_grid();
    QVERIFY(!view.large_grid_item());
    QVERIFY(view.crossword_scene()->items().isEmpty());
  }
};

QTEST_MAIN(TestLargeGridItem)
#include "test_large_grid_item.moc"
