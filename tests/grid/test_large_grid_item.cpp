// A grid too large for one item per cell: drawn by one item, for the area
// being painted only, and shown by the grid view without a transition.

#include "grid/cell_item.h"
#include "grid/grid_fixtures.h"
#include "grid/grid_view.h"
#include "grid/large_grid_item.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionGraphicsItem>
#include <QTest>

#include <cmath>
#include <functional>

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

// A crossword of more than LARGE_GRID_CELLS cells, packed tight: a phrase
// across each of DENSE_ROWS rows from column 0, DENSE_COLS letters long but
// the last row, which stops short of DOWN_COL, and one phrase down column
// DOWN_COL through every row (with empty squares beside its foot). All in
// one colour.
constexpr int DENSE_ROWS = 76;
constexpr int DENSE_COLS = 134;
constexpr int DOWN_COL = 57;

int dense_row_length(int row) { return row == DENSE_ROWS - 1 ? DOWN_COL - 7 : DENSE_COLS; }

std::shared_ptr<GridState> dense_grid() {
  const auto letter = [](int row, int col) { return QChar(u'A' + (row + col) % 26); };
  auto grid = std::make_shared<GridState>();
  for (int row = 0; row < DENSE_ROWS; ++row) {
    QString text;
    for (int col = 0; col < dense_row_length(row); ++col) text += letter(row, col);
    grid->add_word(fixtures::make_word(text, row, row, 0, Direction::ACROSS));
  }
  QString down;
  for (int row = 0; row < DENSE_ROWS; ++row) down += letter(row, DOWN_COL);
  grid->add_word(fixtures::make_word(down, DENSE_ROWS, 0, DOWN_COL, Direction::DOWN));
  grid->assign_numbers();
  return grid;
}

// Where in a cell's square its colour is read: clear of its border, its
// number and its letter, and of the shadows of the cells painted after it.
const QPointF FILL_SAMPLE(8, 22);

// The fill of a letter cell item in `colour`, lit or not, as it paints
// itself.
QColor cell_item_fill(const Theme& theme, const QString& colour, bool lit) {
  CellItem cell(QStringLiteral("W"), 0, 0, colour, theme, 12);
  cell.set_hovered(lit);
  QImage image(CELL_SIZE, CELL_SIZE, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  QStyleOptionGraphicsItem option;
  cell.paint(&painter, &option);
  painter.end();
  return image.pixelColor(FILL_SAMPLE.toPoint());
}

// What the window shows now: its pixels as they were last painted.
QImage on_screen(QWidget* window) { return window->screen()->grabWindow(window->winId()).toImage(); }

// The cells of `grid` whose colour on `shot` (of `view`'s window) is not
// that of their lit state (`lit`): lit ones `lit_fill`, others `fill`;
// cells `skipped` are not looked at. The colour is read at `sample` within
// each cell. Empty when every cell shows its state.
QString cells_not_showing(const QImage& shot, const CrosswordView& view, const GridState& grid, const QPointF& sample,
                          const std::function<bool(const CellPos&)>& lit,
                          const std::function<bool(const CellPos&)>& skipped, const QColor& fill,
                          const QColor& lit_fill) {
  const QPoint viewport_at = view.viewport()->mapTo(view.window(), QPoint(0, 0));
  const QTransform to_viewport = view.viewportTransform();
  QStringList wrong;
  int looked_at = 0;
  for (const auto& [pos, letter] : grid.cells()) {
    if (skipped(pos)) continue;
    const QPointF at = to_viewport.map(CrosswordView::_grid_to_scene(pos.row, pos.col) + sample);
    const QPoint pixel =
        QPoint(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))) + viewport_at;
    if (!QRect(viewport_at, view.viewport()->size()).contains(pixel)) return QStringLiteral("cells out of sight");
    ++looked_at;
    const QColor seen = shot.pixelColor(pixel);
    const QColor wanted = lit(pos) ? lit_fill : fill;
    if (!fixtures::near_color(seen, wanted) && wrong.size() < 5)
      wrong << QStringLiteral("(%1, %2) %3 not %4")
                   .arg(pos.row)
                   .arg(pos.col)
                   .arg(fixtures::describe(seen), fixtures::describe(wanted));
  }
  if (looked_at < 1000) return QStringLiteral("only %1 cells looked at").arg(looked_at);
  return wrong.join(QStringLiteral("; "));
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

  // The pointer over a cell lights that cell and every cell of the words
  // through it, in the letter cells' hover colour, up close (cells) and from
  // far away (bars), with the empty squares of grid mode or without; moving
  // to an empty square or off the view puts them all back as they were.
  void pointer_lights_the_cell_and_its_words_data() {
    QTest::addColumn<QSize>("view_size");
    QTest::addColumn<bool>("grid_mode");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("down_lit");
    QTest::addColumn<bool>("off_the_view");
    const QSize close(1800, 1000);
    const QSize far(400, 240);
    QTest::newRow("crossing cell, up close") << close << false << 30 << DOWN_COL << true << false;
    QTest::newRow("crossing cell, up close, grid mode") << close << true << 30 << DOWN_COL << true << false;
    QTest::newRow("across only, up close") << close << false << 41 << 100 << false << true;
    QTest::newRow("crossing cell, far away") << far << false << 12 << DOWN_COL << true << true;
    QTest::newRow("across only, far away, grid mode") << far << true << 60 << 20 << false << false;
  }
  void pointer_lights_the_cell_and_its_words() {
    QFETCH(QSize, view_size);
    QFETCH(bool, grid_mode);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(bool, down_lit);
    QFETCH(bool, off_the_view);
    const Theme& theme = ThemeManager::instance()->current();
    const auto grid = dense_grid();
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* view = new CrosswordView;
    auto* beside = new QWidget;
    beside->setFixedWidth(60);
    layout->addWidget(view);
    layout->addWidget(beside);
    window.resize(view_size + QSize(60, 0));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->set_grid_mode(grid_mode);
    view->update_grid(grid);
    QVERIFY(view->large_grid_item());
    QCOMPARE(view->black_cells().size(), grid_mode ? 2 : 0);

    const bool bars = view->transform().m11() * CELL_PITCH < 4;
    QCOMPARE(bars, view_size.width() < 1000);
    // A bar is read in its middle; the down phrase's bar blurs into the
    // columns beside it.
    const QPointF sample = bars ? QPointF(CELL_SIZE / 2.0, CELL_SIZE / 2.0) : FILL_SAMPLE;
    const auto skipped = [&](const CellPos& pos) { return bars && std::abs(pos.col - DOWN_COL) == 1; };
    const QString colour = word_colour(theme, 0);
    const QColor fill = cell_item_fill(theme, colour, false);
    const QColor lit_fill = cell_item_fill(theme, colour, true);
    QVERIFY(!fixtures::near_color(fill, lit_fill, 10));
    const auto none_lit = [](const CellPos&) { return false; };
    const auto shows = [&](const std::function<bool(const CellPos&)>& lit) {
      return cells_not_showing(on_screen(&window), *view, *grid, sample, lit, skipped, fill, lit_fill);
    };
    const auto centre_of = [&](int r, int c) {
      return view->mapFromScene(CrosswordView::_grid_to_scene(r, c) + QPointF(CELL_SIZE / 2.0, CELL_SIZE / 2.0));
    };
    const QPoint empty_square = centre_of(DENSE_ROWS - 1, DENSE_COLS - 3);
    // In the view first, where no cell is: entering the view repaints it.
    QTest::mouseMove(view->viewport(), empty_square);
    // Generous: the first painting of ten thousand cells is slow under the
    // sanitizers.
    constexpr int WAIT_MS = 30000;
    QTRY_COMPARE_WITH_TIMEOUT(shows(none_lit), QString(), WAIT_MS);
    const QImage unlit = on_screen(&window);

    QTest::mouseMove(view->viewport(), centre_of(row, col));
    QTRY_COMPARE_WITH_TIMEOUT(
        shows([&](const CellPos& pos) { return pos.row == row || (down_lit && pos.col == DOWN_COL); }), QString(),
        WAIT_MS);

    if (off_the_view)
      QTest::mouseMove(beside, beside->rect().center());
    else
      QTest::mouseMove(view->viewport(), empty_square);
    QTRY_COMPARE_WITH_TIMEOUT(shows(none_lit), QString(), WAIT_MS);
    // Back as it was to the pixel: the parts painted again leave no trace.
    QTRY_VERIFY_WITH_TIMEOUT(on_screen(&window) == unlit, WAIT_MS);
  }
};

QTEST_MAIN(TestLargeGridItem)
#include "test_large_grid_item.moc"
