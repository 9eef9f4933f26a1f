// The copy of the grid view's scene that the export draws away from the
// window's thread: drawn on a worker it gives the pixels of the scene, its
// cells come from the crossword alone, and what a drawing keeps goes with it.

#include "grid/cell_paint_cache.h"
#include "grid/grid_fixtures.h"
#include "grid/grid_view.h"
#include "grid/scene_snapshot.h"
#include "ui/theme.h"

#include <QGraphicsEllipseItem>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using fixtures::grid_of;

namespace {

// PLANET across and ORBIT down through its T, in two colours.
std::shared_ptr<GridState> planet_and_orbit() {
  return grid_of({{"PLANET", 0, 0, Direction::ACROSS, 0}, {"ORBIT", -4, 5, Direction::DOWN, 3}});
}

// One phrase too long for an item per cell.
std::shared_ptr<GridState> long_phrase() {
  QString text;
  for (int i = 0; i <= static_cast<int>(CrosswordView::LARGE_GRID_CELLS); ++i) text += QChar(u'A' + i % 26);
  return grid_of({{text, 0, 0, Direction::ACROSS, 1}});
}

// A view that shows `grid` with its transition over.
std::unique_ptr<CrosswordView> view_of(const GridStatePtr& grid) {
  auto view = std::make_unique<CrosswordView>();
  view->resize(500, 400);
  view->update_grid(grid);
  view->finish_transition();
  return view;
}

// `source` (scene units) drawn at `scale` pixels per unit by `draw`.
QImage drawn(const QRectF& source, qreal scale, const std::function<void(QPainter&, const QRectF&)>& draw) {
  QImage image((source.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
  painter.end();
  return image;
}

// The copy drawn on a thread of its own, as the export draws it.
QImage drawn_on_worker(const SceneSnapshot& copy, const QRectF& source, qreal scale, const CellLook& look = {}) {
  QImage image;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    image = drawn(source, scale,
                  [&](QPainter& painter, const QRectF& target) { copy.render(&painter, target, source, look); });
  }));
  worker->start();
  worker->wait();
  return image;
}

// The cells' squares grown by a cell each way: shadows and all.
QRectF around(const CrosswordView& view) {
  return view.letter_cells_bounding_rect().adjusted(-CELL_SIZE, -CELL_SIZE, CELL_SIZE, CELL_SIZE);
}

}  // namespace

class TestSceneSnapshot : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Flower Garden"));
    CrosswordView::set_animation_time_scale(0.01);
  }

  // The copy, drawn on a worker with its own paint code and no scene, gives
  // every pixel that the live scene gives: cells with their letters hidden
  // or shown and numbers at any size, the squares of grid mode, the item of
  // a large grid, and an item of a kind the copy does not know, turned and
  // half transparent.
  void copy_draws_what_the_scene_draws_data() {
    QTest::addColumn<bool>("large");
    QTest::addColumn<bool>("grid_mode");
    QTest::addColumn<bool>("hide_letters");
    QTest::addColumn<std::optional<int>>("num_font_pt");
    QTest::addColumn<bool>("foreign_item");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("cells") << false << false << false << std::optional<int>() << false << 1.0;
    QTest::newRow("letters hidden, numbers at 22") << false << false << true << std::optional<int>(22) << false << 2.5;
    QTest::newRow("grid mode, between pixels") << false << true << false << std::optional<int>(9) << false << 0.73;
    QTest::newRow("large grid") << true << true << true << std::optional<int>(18) << false << 1.6;
    QTest::newRow("foreign item") << false << false << false << std::optional<int>() << true << 1.2;
  }
  void copy_draws_what_the_scene_draws() {
    QFETCH(bool, large);
    QFETCH(bool, grid_mode);
    QFETCH(bool, hide_letters);
    QFETCH(std::optional<int>, num_font_pt);
    QFETCH(bool, foreign_item);
    QFETCH(qreal, scale);
    const auto view = view_of(large ? long_phrase() : planet_and_orbit());
    view->set_grid_mode(grid_mode);
    if (foreign_item) {
      auto* ellipse = view->scene()->addEllipse(QRectF(0, 0, 90, 40), QPen(Qt::blue, 3), QBrush(Qt::red));
      ellipse->setPos(150, -60);
      ellipse->setRotation(30);
      ellipse->setOpacity(0.5);
      ellipse->setZValue(1);
    }
    // Part of a large grid; the whole of a small one, from a point between
    // scene units.
    const QRectF source = large ? QRectF(-30.5, -40, 700, 150) : around(*view).translated(0.37, -0.21);
    const SceneSnapshotPtr copy = SceneSnapshot::take(*view);
    const QImage ours = drawn_on_worker(*copy, source, scale, CellLook{hide_letters, num_font_pt});

    view->set_hide_letters(hide_letters);
    view->set_number_font_pt(num_font_pt);
    const QImage scene = drawn(source, scale, [&](QPainter& painter, const QRectF& target) {
      view->scene()->render(&painter, target, source);
    });
    view->set_hide_letters(false);
    view->set_number_font_pt(std::nullopt);
    QVERIFY(scene != QImage(scene.size(), scene.format()));
    QCOMPARE(ours, scene);
  }

  // The cells of the copy are those of the crossword the view shows, whole,
  // in their places and the crossword's order, however the view came to
  // them: built a word at a time (cells that stayed lie under the newer
  // ones), taken in the middle of a transition, or with a word lit under the
  // pointer. At one pixel per unit each cell's shadow reaches over the edge
  // of its neighbours, so the order of the cells shows.
  void cells_come_from_the_crossword_alone_data() {
    QTest::addColumn<QString>("history");
    QTest::newRow("built in two steps") << "steps";
    QTest::newRow("taken during a transition") << "transition";
    QTest::newRow("a word lit under the pointer") << "lit";
  }
  void cells_come_from_the_crossword_alone() {
    QFETCH(QString, history);
    const std::shared_ptr<GridState> full = planet_and_orbit();
    const auto at_once = view_of(full);
    const QRectF source = around(*at_once);
    const QImage expected = drawn_on_worker(*SceneSnapshot::take(*at_once), source, 1.0);

    auto view = view_of(grid_of({{"ORBIT", -4, 5, Direction::DOWN, 3}}));
    SceneSnapshotPtr copy;
    if (history == QStringLiteral("steps")) {
      view->update_grid(full);
      view->finish_transition();
      copy = SceneSnapshot::take(*view);
    } else if (history == QStringLiteral("transition")) {
      CrosswordView::set_animation_time_scale(1.0);
      view->update_grid(full);
      CrosswordView::set_animation_time_scale(0.01);
      QVERIFY(view->transition_running());
      copy = SceneSnapshot::take(*view);
    } else {
      view = view_of(full);
      view->show();
      QVERIFY(QTest::qWaitForWindowExposed(view.get()));
      const QPoint on_planet = view->mapFromScene(CrosswordView::_grid_to_scene(0, 1) + QPointF(26, 26));
      QTest::mouseMove(view->viewport(), on_planet);
      QTRY_VERIFY(view->cell_at(0, 0)->is_hovered());
      copy = SceneSnapshot::take(*view);
    }
    QCOMPARE(drawn_on_worker(*copy, source, 1.0), expected);
  }

  // Drawings of one copy on several threads at once, as when the pages'
  // job still draws while the export starts: an item the copy recorded is
  // drawn whole by each.
  void drawings_at_once_each_draw_a_recorded_item_whole() {
    const auto view = view_of(planet_and_orbit());
    auto* ellipse = view->scene()->addEllipse(QRectF(0, 0, 90, 40), QPen(Qt::blue, 3), QBrush(Qt::red));
    ellipse->setPos(400, 100);
    const QRectF source = around(*view).united(QRectF(390, 90, 110, 60));
    const SceneSnapshotPtr copy = SceneSnapshot::take(*view);
    const QImage expected = drawn_on_worker(*copy, source, 1.5);
    QCOMPARE(expected.pixelColor(((QPointF(445, 120) - source.topLeft()) * 1.5).toPoint()), QColor(Qt::red));
    constexpr int THREADS = 4;
    constexpr int RUNS = 20;
    std::vector<QImage> images(THREADS * RUNS);
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < THREADS; ++t) {
      workers.emplace_back(QThread::create([&, t] {
        for (int run = 0; run < RUNS; ++run) {
          images[static_cast<size_t>(t * RUNS + run)] = drawn(
              source, 1.5,
              [&](QPainter& painter, const QRectF& target) { copy->render(&painter, target, source, CellLook{}); });
        }
      }));
    }
    for (auto& worker : workers) worker->start();
    for (auto& worker : workers) worker->wait();
    for (const QImage& image : images) QCOMPARE(image, expected);
  }

  // A drawing made on a worker keeps its shadows, fonts and laid-out texts
  // itself: once the thread has been waited for, nothing of it is left to
  // go later, after whoever waited (or the application) has gone.
  void drawing_keeps_nothing_past_its_thread() {
    const auto view = view_of(planet_and_orbit());
    const SceneSnapshotPtr copy = SceneSnapshot::take(*view);
    const int before = CellPaintCache::count();
    for (int run = 0; run < 50; ++run) {
      QImage image;
      std::unique_ptr<QThread> worker(QThread::create([&] {
        image = drawn(around(*view), 2.0, [&](QPainter& painter, const QRectF& target) {
          copy->render(&painter, target, around(*view), CellLook{});
        });
      }));
      worker->start();
      worker->wait();
      const int after = CellPaintCache::count();
      QVERIFY(image != QImage(image.size(), image.format()));
      QCOMPARE(after, before);
    }
  }
};

QTEST_MAIN(TestSceneSnapshot)
#include "test_scene_snapshot.moc"
