// The grid view: cell placement, transitions, numbers, grid mode, theme
// following, fitting and the surface that the export renders.

#include "grid/empty_squares_item.h"
#include "grid/grid_fixtures.h"
#include "grid/grid_view.h"
#include "ui/session.h"
#include "ui/theme.h"

#include <QAbstractGraphicsShapeItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneHoverEvent>
#include <QImage>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <set>

using fixtures::grid_of;
using fixtures::near_color;

namespace {

// Finds the theme by exact name with a linear walk of ALL_THEMES. An unknown name ends the whole
// test program, because qFatal does not return; that is why no return follows the loop.
const Theme& theme_named(const QString& name) {
  for (const Theme* t : ALL_THEMES)
    if (t->name == name) return *t;
  qFatal("no theme %s", qPrintable(name));
}

// A theme called "Classic" whose empty-cell colour is not black, so that the
// shading preference shows.
const Theme& shaded_classic() {
  // A function-local static, built on the first call, so the returned reference stays valid until
  // the program ends. Because it copies CLASSIC and changes one colour, code that tells Classic by
  // its name treats this theme the same way.
  static const Theme theme = [] {
    Theme t = CLASSIC;
    t.empty_cell_bg = QStringLiteral("#777777");
    return t;
  }();
  return theme;
}

// Collects the positions and drops the item pointers. The overload below does the same for a
// GridState, so a test can compare what the view shows with what the layout holds, whatever order
// either container iterates in.
std::set<CellPos> keys_of(const CrosswordView::CellMap& cells) {
  std::set<CellPos> out;
  for (const auto& [key, cell] : cells) out.insert(key);
  return out;
}

std::set<CellPos> keys_of(const GridState& grid) {
  std::set<CellPos> out;
  for (const auto& [key, letter] : grid.cells()) out.insert(key);
  return out;
}

// Looks the item up by address among the scene's items. The const_cast is there because items()
// returns a list of non-const pointers; the item itself is not modified.
bool in_scene(const CrosswordView& view, const QGraphicsItem* item) {
  return view.crossword_scene()->items().contains(const_cast<QGraphicsItem*>(item));
}

// Runs the running transition to its end, as the animation timer would.
void finish_transition(CrosswordView& view) {
  // Setting the group's time to its total duration ends it within this call, so whatever the view
  // does at the end of a transition, such as deleting the leaving cells, has happened on return. A
  // null group or one that is already stopped is left alone, so calling this twice does no harm.
  QParallelAnimationGroup* group = view.animation_group();
  if (group && group->state() == QAbstractAnimation::Running) group->setCurrentTime(group->totalDuration());
}

// mapToScene gives a polygon, since a view may be rotated; its bounding rectangle is the part of
// the scene the viewport shows, in scene units.
QRectF visible_scene_rect(const CrosswordView& view) { return view.mapToScene(view.viewport()->rect()).boundingRect(); }

// How many times the grown rectangle fits the visible area on its tighter axis.
double fit_ratio(const CrosswordView& view, const QRectF& grown) {
  // Above 1 there is room to spare on both axes, below 1 something is cut off. For example, a 372
  // x 260 rectangle fitted into a 500 x 400 viewport gets the scale 500 / 372 = 1.344; the visible
  // area is then 372 x 297.6, and the ratio is min(1.0, 1.14) = 1.0.
  const QRectF visible = visible_scene_rect(view);
  return std::min(visible.width() / grown.width(), visible.height() / grown.height());
}

// True when the grown rectangle just fills the visible area on its tighter axis.
bool fits_snugly(const CrosswordView& view, const QRectF& grown) {
  // Allows 3 percent either way, so whole-pixel scroll positions and viewport sizes do not fail
  // the check. The margins told apart by these tests, 52 and 104 units around a 164-unit box, give
  // 268 against 372, far outside that tolerance.
  return std::abs(fit_ratio(view, grown) - 1.0) < 0.03;
}

// Shows the view at the given size; true once it is on screen.
bool show_at(CrosswordView& view, int width, int height) {
  // The size is set before the view is shown, so the first exposure already has it. The wait runs
  // the event loop and gives false on a timeout, which is why callers wrap this in QVERIFY.
  view.resize(width, height);
  view.show();
  return QTest::qWaitForWindowExposed(&view);
}

// The item must exist: a key missing from black_cells() yields a null pointer, and this reads
// through it.
QColor brush_color(const QAbstractGraphicsShapeItem* item) { return item->brush().color(); }

// The children that leave the watched object, in the order they leave.
class ChildRemovals : public QObject {
 public:
  // Addresses for comparison with an earlier list of children. The objects are being destroyed
  // when they are recorded, so these pointers must not be dereferenced.
  QObjectList removed;

 protected:
  // Notes the child and returns false, so the watched object still handles the event itself.
  // ChildRemoved is delivered directly, not queued, so the list follows the true order of removal.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ChildRemoved) removed.append(static_cast<QChildEvent*>(event)->child());
    return false;
  }
};

}  // namespace

// Qt Test runs the private slots in the order declared, and calls a slot once for every row its
// "_data" partner adds. Most tests build their own view, bring it to rest with finish_transition
// and then look at its state; the theme and the animation time scale are shared by the whole
// process, which is why they are reset between tests.
class TestGridView : public QObject {
  Q_OBJECT

  QTemporaryDir _home;

 private slots:
  // Runs once, before the first test. The home directory has to be replaced before a test creates
  // a SessionManager. The small time scale keeps tests that wait for the real timer short; tests
  // that check durations in milliseconds set the scale to 1.0 themselves.
  void initTestCase() {
    QVERIFY(_home.isValid());
    qputenv("HOME", _home.path().toUtf8());  // keep preference writes away from the real home
    CrosswordView::set_animation_time_scale(0.02);
  }

  // Runs after every test function and data row, including one that failed and returned early, so
  // a theme or time scale set in one test does not reach the next. The test's local views are
  // already destroyed by then.
  void cleanup() {
    ThemeManager::instance()->set_theme(FLOWER_GARDEN);
    CrosswordView::set_animation_time_scale(0.02);
  }

  // --- construction and frame -------------------------------------------------

  void construction() {
    // The state of a view that was given nothing. As the first test it runs before cleanup has set
    // a theme, so the Flower Garden name also checks the theme the program starts with.
    CrosswordView view;
    QVERIFY(view.scene() == view.crossword_scene());
    QVERIFY(view.crossword_scene()->parent() == &view);
    QCOMPARE(view.theme().name, QString("Flower Garden"));
    QVERIFY(view.show_numbers());
    QVERIFY(!view.grid_mode());
    QVERIFY(!view.current_grid());
    QVERIFY(!view.animation_group());
    QVERIFY(view.renderHints().testFlag(QPainter::Antialiasing));
    QVERIFY(view.renderHints().testFlag(QPainter::SmoothPixmapTransform));
    QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
    QCOMPARE(view.transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view.frameShape(), QFrame::NoFrame);
    QCOMPARE(view.styleSheet(), QString("background-color: #FCE8F3; border: none;"));
    QCOMPARE(view.crossword_scene()->backgroundBrush().color(), QColor("#FCE8F3"));
  }

  // Dots lie at multiples of 56 on both axes. The first one is at or before the near edge: -100.7
  // starts at -112, so a dot just outside is still visited. A dot on the far edge is left out: 224
  // = 4 * 56 ends the second row at 168. A top of -112.5 starts at -112 and not at -168, so the
  // half unit does not pull in another row of dots.
  void dot_lattice_data() {
    QTest::addColumn<QRectF>("exposed");
    QTest::addColumn<QList<qreal>>("columns");
    QTest::addColumn<QList<qreal>>("rows");
    QTest::newRow("negative left") << QRectF(QPointF(-100.7, 0), QPointF(10.0, 1.0)) << QList<qreal>{-112, -56, 0}
                                   << QList<qreal>{0};
    QTest::newRow("right edge excluded") << QRectF(QPointF(130.2, -112.5), QPointF(224, -56)) << QList<qreal>{112, 168}
                                         << QList<qreal>{-112};
  }
  void dot_lattice() {
    QFETCH(QRectF, exposed);
    QFETCH(QList<qreal>, columns);
    QFETCH(QList<qreal>, rows);
    QList<QPointF> expected;
    // Columns are the outer loop, so the expected list runs down one column before moving to the
    // next. QCOMPARE on the lists checks this order along with the positions, and
    // dot_rows_are_the_dots_one_by_one depends on it.
    for (qreal x : columns)
      for (qreal y : rows) expected.append(QPointF(x, y));
    QList<QPointF> visited;
    CrosswordView::for_each_dot(exposed, [&](const QPointF& centre) { visited.append(centre); });
    QCOMPARE(visited, expected);
  }

  // Dots are drawn only where they are far enough apart on screen to be seen:
  // a grid fitted from far away (one very long word) paints no dots at all,
  // however large its exposed area.
  void dots_follow_the_painter_scale_data() {
    // The pitch on screen is 56 times the scale. At 1:1 the area has dots at x = 0, 56, 112, 168
    // and y = 0, 56, which makes 8. At 0.1 it has 36 columns, because 2000 / 56 = 35.7, and 18
    // rows. At 0.01 the pitch is about half a pixel and nothing is drawn.
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QRectF>("exposed");
    QTest::addColumn<qint64>("drawn");
    QTest::newRow("1:1") << 1.0 << QRectF(0, 0, 200, 100) << qint64(4 * 2);
    QTest::newRow("pitch of 5.6 pixels") << 0.1 << QRectF(0, 0, 2000, 1000) << qint64(36 * 18);
    QTest::newRow("pitch of 0.56 pixels") << 0.01 << QRectF(0, 0, 20000, 10000) << qint64(0);
    QTest::newRow("100000 cells wide") << 1280.0 / 5.6e6 << QRectF(-112, -1.75e6, 5.6e6, 3.5e6) << qint64(0);
  }
  void dots_follow_the_painter_scale() {
    QFETCH(qreal, scale);
    QFETCH(QRectF, exposed);
    QFETCH(qint64, drawn);
    // Ocean is a theme with dots; under Classic the background has none. The theme is set before
    // the view is built, so the view starts with it.
    ThemeManager::instance()->set_theme_by_name("Ocean");
    CrosswordView view;
    QImage image(200, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(-exposed.topLeft());
    // The view is not shown and its own transform is untouched, so the number of dots can follow
    // only from the scale set on the painter. The translation puts the exposed area's corner at
    // the image's origin.
    QCOMPARE(view.draw_dots(&painter, exposed), drawn);
  }

  // The dots are copies of one prepared image, placed to a quarter of a
  // pixel: they look as if each were drawn as a circle of its own.
  void dots_look_like_circles_data() {
    // The offset is in pixels and moves the dots off whole pixel positions. When zoomed out, the
    // radius is 1.5 * 0.17 = 0.255 pixels, which is the case that needs the wide ink tolerance.
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QPointF>("offset");
    // How far the overall ink may differ; a circle of a quarter pixel is
    // rasterized with less ink than its area by Qt's own drawing.
    QTest::addColumn<double>("ink_tolerance");
    QTest::newRow("1:1") << 1.0 << QPointF(0, 0) << 0.05;
    QTest::newRow("1:1 between pixels") << 1.0 << QPointF(0.3, 0.55) << 0.05;
    QTest::newRow("zoomed out") << 0.17 << QPointF(0.1, 0.9) << 0.5;
    QTest::newRow("zoomed in") << 2.3 << QPointF(0.7, 0.2) << 0.05;
  }
  // Draws the same area twice, once through draw_dots and once with an antialiased ellipse for
  // each dot, and compares the two images by alpha. Both start from a transparent image, so the
  // alpha of a pixel is exactly the ink the dots left there.
  void dots_look_like_circles() {
    QFETCH(qreal, scale);
    QFETCH(QPointF, offset);
    QFETCH(double, ink_tolerance);
    ThemeManager::instance()->set_theme_by_name("Ocean");
    CrosswordView view;
    // Dividing the image size by the scale makes the area fill the 400 x 300 image at any zoom.
    // Starting at -30 keeps the dot at the origin 30 units inside the image instead of cutting it
    // at the corner.
    const QRectF exposed(-30, -30, 400 / scale, 300 / scale);
    qint64 drawn = 0;
    const auto draw = [&](bool reference) -> QImage {
      QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      // Painter transforms apply to coordinates in reverse order of the calls. Set before the
      // scale, the offset is therefore in device pixels; set after it, 0.3 would be multiplied by
      // the zoom and the sub-pixel case would change with the scale.
      painter.translate(offset);
      painter.scale(scale, scale);
      painter.translate(-exposed.topLeft());
      // The reference repeats what a dot is: a circle of radius 1.5 scene units in the theme's
      // cell border colour at alpha 25, with no outline. If the view's dot changes, these numbers
      // must change with it.
      if (reference) {
        QColor dot(theme_named("Ocean").cell_border);
        dot.setAlpha(25);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        CrosswordView::for_each_dot(exposed, [&](const QPointF& c) { painter.drawEllipse(c, 1.5, 1.5); });
      } else {
        drawn = view.draw_dots(&painter, exposed);
      }
      painter.end();
      return image;
    };
    const QImage ours = draw(false);
    const QImage reference = draw(true);
    // Without this, an area in which no dot is visited would give two empty images, and the
    // comparison below would pass without testing anything.
    QVERIFY(drawn > 0);
    // Two measures, because each misses what the other finds. The worst pixel shows a dot that is
    // misplaced or missing; the total shows dots that are slightly too faint or too strong
    // throughout, where no single pixel differs much.
    int worst = 0;
    qint64 ours_total = 0, reference_total = 0;
    for (int y = 0; y < ours.height(); ++y) {
      for (int x = 0; x < ours.width(); ++x) {
        const int a = qAlpha(ours.pixel(x, y)), b = qAlpha(reference.pixel(x, y));
        worst = std::max(worst, std::abs(a - b));
        ours_total += a;
        reference_total += b;
      }
    }
    // Alpha is at most 25 in a dot; a quarter-pixel shift moves a little of
    // it to the neighbouring pixel.
    QVERIFY2(worst <= 8, qPrintable(QString::number(worst)));
    // The tolerance is multiplied by the reference total, not used in a division, so a reference
    // without ink cannot cause a division by zero. A tolerance of 0.05 on a total of 10,000 allows
    // a difference of 500.
    QVERIFY2(std::abs(ours_total - reference_total) <= ink_tolerance * reference_total,
             qPrintable(QStringLiteral("%1 vs %2").arg(ours_total).arg(reference_total)));
  }

  // A row of dots is copied as one strip: it leaves exactly the pixels the
  // dots leave when copied one at a time (a column at a time here).
  void dot_rows_are_the_dots_one_by_one_data() {
    // The scales cover a whole-unit pitch, a pitch of about 5 pixels (56 * 0.0893 = 5.0008), where
    // many small dots share a row, and a zoomed-in view with few large dots. The offsets keep the
    // dots between pixels.
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QPointF>("offset");
    QTest::newRow("1:1 between pixels") << 1.0 << QPointF(0.3, 0.55);
    QTest::newRow("fitted far") << 0.0893 << QPointF(0.6, 0.2);
    QTest::newRow("zoomed in") << 2.3 << QPointF(0.7, 0.2);
  }
  void dot_rows_are_the_dots_one_by_one() {
    QFETCH(qreal, scale);
    QFETCH(QPointF, offset);
    ThemeManager::instance()->set_theme_by_name("Ocean");
    CrosswordView view;
    const QRectF exposed(-30, -30, 400 / scale, 300 / scale);
    // Draws the given areas one after another with the same transform and returns the image with
    // the total count. The background is opaque and coloured, so a difference in how the dots are
    // blended shows in the pixels, as would a dot that is drawn twice.
    const auto draw = [&](const QList<QRectF>& areas) {
      QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
      image.fill(QColor("#203040"));
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.translate(offset);
      painter.scale(scale, scale);
      painter.translate(-exposed.topLeft());
      qint64 drawn = 0;
      for (const QRectF& area : areas) drawn += view.draw_dots(&painter, area);
      painter.end();
      return std::make_pair(image, drawn);
    };
    QList<QRectF> columns;
    // Builds one area per column of dots. It relies on for_each_dot finishing a column before
    // starting the next: a change of x then marks a new column. An area is 1 unit wide and starts
    // on the dots, so the next column, 56 units on, is outside it. All keep the top and height of
    // the full area and thus the same rows.
    CrosswordView::for_each_dot(exposed, [&](const QPointF& c) {
      if (columns.isEmpty() || columns.back().left() != c.x())
        columns.append(QRectF(c.x(), exposed.top(), 1, exposed.height()));
    });
    // With fewer columns a row would hardly be a strip at all. At 1:1 the area from -30 to 370 has
    // eight, from -56 to 336; at 2.3 it has four, from -56 to 112.
    QVERIFY(columns.size() > 2);
    const auto [whole, whole_drawn] = draw({exposed});
    const auto [by_column, column_drawn] = draw(columns);
    // Equal counts show that the column areas cover the same dots as the whole area, without
    // repeats or gaps. Only then does the exact comparison of the images, which has no tolerance,
    // say something about the strips.
    QCOMPARE(whole_drawn, column_drawn);
    QVERIFY(whole_drawn > 0);
    QVERIFY(whole == by_column);
  }

  // The background behind the scene: grid_bg, with faint dots except in Classic.
  void background_per_theme_data() {
    // Rows come from ALL_THEMES, so a theme added there is tested without a change here. It is
    // expected to have dots unless it is named Classic.
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("dots");
    for (const Theme* t : ALL_THEMES) QTest::newRow(qPrintable(t->name)) << t->name << (t->name != "Classic");
  }
  void background_per_theme() {
    QFETCH(QString, theme);
    QFETCH(bool, dots);
    ThemeManager::instance()->set_theme_by_name(theme);
    const Theme& record = theme_named(theme);
    // drawBackground is protected in QGraphicsView; the using declaration makes it callable here,
    // so the background can be painted on an image without a window or a paint event.
    struct Exposed : CrosswordView {
      using CrosswordView::drawBackground;
    } view;
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.drawBackground(&painter, QRectF(0, 0, 120, 120));
    painter.end();
    // (28, 28) is halfway between four dots, which lie at multiples of 56, so it shows the plain
    // background. (56, 56), read below, is the centre of a dot.
    QCOMPARE(image.pixelColor(28, 28), QColor(record.grid_bg));
    QColor dot(record.cell_border);
    dot.setAlpha(25);
    QColor blended = QColor(record.grid_bg);
    // Source-over blending of a colour at alpha 25 on an opaque one: the background keeps 255 - 25
    // = 230 parts, and adding 127 rounds to the nearest value. A background of 255 under a dot of
    // 0 gives (58650 + 127) / 255 = 230.
    const auto mix = [](int a, int b) { return (a * 230 + b * 25 + 127) / 255; };
    blended.setRgb(mix(blended.red(), dot.red()), mix(blended.green(), dot.green()), mix(blended.blue(), dot.blue()));
    const QColor centre = image.pixelColor(56, 56);
    QVERIFY2(near_color(centre, dots ? blended : QColor(record.grid_bg), 3), qPrintable(fixtures::describe(centre)));
  }

  // An ignored wheel event goes on to the parent widget, so both the unaccepted event and the
  // unmoved view matter. The grid is shown and settled first, so that the scale and the centre
  // being compared are those of a fitted layout. Control is held because that combination commonly
  // means zooming.
  void wheel_is_ignored() {
    CrosswordView view;
    QVERIFY(show_at(view, 400, 300));
    view.update_grid(fixtures::small_layout());
    finish_transition(view);
    const QTransform before = view.transform();
    const QPointF centre_before = visible_scene_rect(view).center();
    QWheelEvent wheel(QPointF(200, 150), view.mapToGlobal(QPoint(200, 150)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    QVERIFY(!wheel.isAccepted());
    QCOMPARE(view.transform(), before);
    QCOMPARE(visible_scene_rect(view).center(), centre_before);
  }

  // --- placement, colours, numbers --------------------------------------------

  void cell_positions_data() {
    // Positions that hold a letter in the small layout, which spans rows -2 to 3 and columns 0 to
    // 5; "far" is its last corner. Rows and columns differ in most cases, so swapping the two axes
    // would be noticed.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::newRow("origin") << 0 << 0;
    QTest::newRow("right") << 0 << 3;
    QTest::newRow("down") << 2 << 0;
    QTest::newRow("negative row") << -2 << 3;
    QTest::newRow("far") << 3 << 5;
  }
  void cell_positions() {
    QFETCH(int, row);
    QFETCH(int, col);
    CrosswordView view;
    view.update_grid(fixtures::small_layout());
    finish_transition(view);
    // The same cell has to be found in three ways: by cell_at, by its position in the scene and in
    // the scene's own map. Columns run along x and rows along y, so row 3, column 5 is at (280,
    // 168).
    CellItem* cell = view.cell_at(row, col);
    QVERIFY(cell);
    QCOMPARE(cell->pos(), QPointF(56.0 * col, 56.0 * row));
    QCOMPARE(CrosswordView::_grid_to_scene(row, col), QPointF(56.0 * col, 56.0 * row));
    QCOMPARE(cell->grid_key(), (CellPos{row, col}));
    QCOMPARE(view.crossword_scene()->cells().at(CellPos{row, col}), cell);
  }

  // At scale 1.0 the durations are the real 300 ms. Five cells with an opacity and a growth
  // animation each make ten; the first layout adds no animation for moving the view, unlike a
  // later update that changes the fit.
  void first_update_fades_and_grows_every_cell_in() {
    CrosswordView::set_animation_time_scale(1.0);
    CrosswordView view;
    const auto grid = fixtures::crossing_pair();
    view.update_grid(grid);
    QCOMPARE(keys_of(view.current_cells()), keys_of(*grid));
    QVERIFY(view.current_grid() == grid);
    QParallelAnimationGroup* group = view.animation_group();
    QVERIFY(group);
    QCOMPARE(group->state(), QAbstractAnimation::Running);
    QCOMPARE(group->animationCount(), 2 * 5);
    QCOMPARE(group->duration(), 300);
    for (int i = 0; i < group->animationCount(); ++i) {
      auto* a = qobject_cast<QPropertyAnimation*>(group->animationAt(i));
      QVERIFY(a);
      QCOMPARE(a->duration(), 300);
      if (a->propertyName() == "item_opacity") {
        QCOMPARE(a->startValue().toDouble(), 0.0);
        QCOMPARE(a->endValue().toDouble(), 1.0);
        QCOMPARE(a->easingCurve().type(), QEasingCurve::OutCubic);
      } else {
        QCOMPARE(a->propertyName(), QByteArray("scale_factor"));
        QCOMPARE(a->startValue().toDouble(), 0.3);
        QCOMPARE(a->endValue().toDouble(), 1.0);
        QCOMPARE(a->easingCurve().type(), QEasingCurve::OutBack);
      }
    }
    // The start values are already applied when update_grid returns, before the timer has ticked,
    // so a new cell does not flash at full size for a frame.
    CellItem* cell = view.cell_at(0, 0);
    QCOMPARE(cell->opacity(), 0.0);
    QCOMPARE(cell->scale(), 0.3);
    // Growth overshoots before it settles.
    group->setCurrentTime(200);
    // OutBack at two thirds of the time is about 1.089, so the scale is 0.3 + 0.7 * 1.089 = 1.06.
    QVERIFY(cell->scale() > 1.0);
    finish_transition(view);
    QCOMPARE(cell->property("item_opacity").toDouble(), 1.0);
    QCOMPARE(cell->scale(), 1.0);
    QCOMPARE(cell->opacity(), 1.0);
  }

  // The fifth value of a word is its colour index, taken modulo the palette size. The crossing
  // cell (0, 0) belongs to both words and takes the colour of CAT, the first one. word_ids holds
  // the words' places in the list, 0 and 1, and not the colour indices 13 and 3.
  void crossing_cells_take_the_first_words_colour() {
    CrosswordView view;
    view.update_grid(grid_of({{"CAT", 0, 0, Direction::ACROSS, 13}, {"COW", 0, 0, Direction::DOWN, 3}}));
    const QStringList& palette = FLOWER_GARDEN.word_palette;
    QCOMPARE(view.cell_at(0, 0)->color_hex(), palette[1]);  // 13 wraps to 1
    QCOMPARE(view.cell_at(0, 2)->color_hex(), palette[1]);
    QCOMPARE(view.cell_at(2, 0)->color_hex(), palette[3]);
    QCOMPARE(view.cell_at(0, 0)->word_ids(), (QSet<int>{0, 1}));
    QCOMPARE(view.cell_at(2, 0)->word_ids(), (QSet<int>{1}));
    QCOMPARE(view.cell_at(1, 0)->character(), QString("O"));
  }

  // A number of 0 means that no word starts in the cell. The number and its visibility are
  // separate: hiding the numbers leaves the value 1 in the first cell.
  void numbers_per_cell() {
    CrosswordView view;
    view.update_grid(fixtures::crossing_pair());
    QCOMPARE(view.cell_at(0, 0)->number(), 1);  // starts both words: one number
    QCOMPARE(view.cell_at(0, 1)->number(), 0);
    QCOMPARE(view.cell_at(2, 0)->number(), 0);
    for (const auto& [key, cell] : view.current_cells()) QVERIFY(cell->show_number());

    view.set_show_numbers(false);
    for (const auto& [key, cell] : view.current_cells()) QVERIFY(!cell->show_number());
    QCOMPARE(view.cell_at(0, 0)->number(), 1);
    finish_transition(view);
    // TOE brings in new cells while the numbers are hidden. They must come up hidden too, so the
    // setting belongs to the view and outlives an update, unlike the number size and the hidden
    // letters tested further down.
    view.update_grid(
        grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"COW", 0, 0, Direction::DOWN}, {"TOE", 0, 2, Direction::DOWN}}));
    QVERIFY(view.cell_at(2, 2));
    for (const auto& [key, cell] : view.current_cells()) QVERIFY(!cell->show_number());
    QCOMPARE(view.cell_at(0, 2)->number(), 2);

    view.set_show_numbers(true);
    for (const auto& [key, cell] : view.current_cells()) QVERIFY(cell->show_number());
  }

  // The event goes straight to the item through the scene, so no window or mouse is needed. The
  // crossing cell belongs to both words, and so its hover lights all five cells and its leave
  // event puts all five out.
  void hover_through_the_view_lights_both_words() {
    CrosswordView view;
    view.update_grid(fixtures::crossing_pair());
    finish_transition(view);
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    view.crossword_scene()->sendEvent(view.cell_at(0, 0), &enter);
    for (const auto& [key, cell] : view.current_cells()) QVERIFY(cell->is_hovered());
    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    view.crossword_scene()->sendEvent(view.cell_at(0, 0), &leave);
    for (const auto& [key, cell] : view.current_cells()) QVERIFY(!cell->is_hovered());
  }

  // What the screen shows: hovering a cell redraws every cell of its word
  // lighter, and leaving it draws them as before.
  void hover_is_drawn_on_screen() {
    CrosswordView view;
    QVERIFY(show_at(view, 400, 400));
    view.update_grid(fixtures::crossing_pair());
    finish_transition(view);
    const QColor across(FLOWER_GARDEN.word_palette[0]);
    const QColor down(FLOWER_GARDEN.word_palette[3]);
    // Takes a new picture of the viewport on each call, so it sees the current state. The point
    // (8, 44) is near the lower left corner of the 52-unit cell, on plain fill away from the
    // letter. The picture is in device pixels, hence the factor of the pixel ratio.
    auto fill_at = [&](int row, int col) {
      const QImage shot = view.viewport()->grab().toImage();
      const QPoint p = view.mapFromScene(CrosswordView::_grid_to_scene(row, col) + QPointF(8, 44));
      return shot.pixelColor(p * shot.devicePixelRatio());
    };
    QVERIFY(near_color(fill_at(0, 1), across, 4));

    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    // This time the hovered cell (0, 2) is in CAT alone. The crossing cell lights up with it,
    // while (2, 0), which belongs only to COW, must keep its colour.
    view.crossword_scene()->sendEvent(view.cell_at(0, 2), &enter);
    QVERIFY2(near_color(fill_at(0, 1), across.lighter(115), 4), qPrintable(fixtures::describe(fill_at(0, 1))));
    QVERIFY(near_color(fill_at(0, 0), across.lighter(115), 4));
    QVERIFY(near_color(fill_at(2, 0), down, 4));

    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    view.crossword_scene()->sendEvent(view.cell_at(0, 2), &leave);
    QVERIFY(near_color(fill_at(0, 1), across, 4));
    QVERIFY(near_color(fill_at(0, 0), across, 4));
  }

  // --- transitions -----------------------------------------------------------

  void removed_cells_leave_after_the_transition() {
    // Going from CAT and COW to CAT alone drops two cells, O and W. With nothing arriving, the
    // transition takes the 250 ms of a fade-out.
    CrosswordView::set_animation_time_scale(1.0);
    CrosswordView view;
    view.update_grid(fixtures::crossing_pair());
    finish_transition(view);
    CellItem* kept_shared = view.cell_at(0, 0);
    CellItem* leaving = view.cell_at(2, 0);
    // The raw pointer would dangle once the view deletes the cell. QPointer turns null at that
    // moment, so the test can ask whether the cell still exists.
    QPointer<CellItem> leaving_guard(leaving);

    const auto only_cat = grid_of({{"CAT", 0, 0, Direction::ACROSS, 0}});
    view.update_grid(only_cat);
    QParallelAnimationGroup* group = view.animation_group();
    QCOMPARE(group->duration(), 250);
    // Two animations per leaving cell, and the view's move to the new fit.
    QCOMPARE(group->animationCount(), 2 * 2 + 1);
    for (int i = 0; i < group->animationCount(); ++i) {
      auto* a = qobject_cast<QPropertyAnimation*>(group->animationAt(i));
      // The view's move is not a QPropertyAnimation, so the cast gives null for it, and only its
      // duration is checked.
      if (!a) {
        QCOMPARE(group->animationAt(i)->duration(), 250);
        continue;
      }
      QCOMPARE(a->duration(), 250);
      QCOMPARE(a->easingCurve().type(), QEasingCurve::InQuad);
      QCOMPARE(a->startValue().toDouble(), 1.0);
      QCOMPARE(a->endValue().toDouble(), a->propertyName() == "item_opacity" ? 0.0 : 0.3);
    }
    QCOMPARE(view.pending_removal().size(), 2);
    QVERIFY(in_scene(view, leaving));
    // During the transition the two maps differ on purpose: the scene still knows the leaving
    // cell, while the view's current cells already match the new layout.
    QVERIFY(view.crossword_scene()->cells().count(CellPos{2, 0}));
    QCOMPARE(keys_of(view.current_cells()), keys_of(*only_cat));
    QCOMPARE(view.cell_at(0, 0), kept_shared);
    // A kept cell is the same object with its words brought up to date at once. Without that,
    // hovering it during the fade would still refer to COW.
    QCOMPARE(kept_shared->word_ids(), (QSet<int>{0}));

    finish_transition(view);
    QVERIFY(leaving_guard.isNull());
    QVERIFY(view.pending_removal().isEmpty());
    QVERIFY(!view.crossword_scene()->cells().count(CellPos{2, 0}));
    QCOMPARE(view.crossword_scene()->cells().size(), size_t(3));
    QVERIFY(view.animation_group());  // an ended group stays until the next update
  }

  // COW leaves and TOE arrives in one update: the transition takes the
  // longer 300 ms; the leaving cells are invisible from 250 ms and go at 300.
  void removal_and_addition_in_one_update() {
    // O and W of COW leave, O and E of TOE arrive, and C, A and T stay: four animations for the
    // leaving cells, four for the arriving ones and one for the view make nine.
    CrosswordView::set_animation_time_scale(1.0);
    CrosswordView view;
    view.update_grid(fixtures::crossing_pair());
    finish_transition(view);
    QPointer<CellItem> leaving = view.cell_at(2, 0);
    view.update_grid(grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"TOE", 0, 2, Direction::DOWN}}));
    QParallelAnimationGroup* group = view.animation_group();
    QCOMPARE(group->duration(), 300);
    QCOMPARE(group->animationCount(), 2 * 2 + 2 * 2 + 1);  // and the view's move
    group->setCurrentTime(250);
    QVERIFY(leaving);
    QCOMPARE(leaving->opacity(), 0.0);
    QCOMPARE(leaving->scale(), 0.3);
    QVERIFY(in_scene(view, leaving));
    QVERIFY(view.cell_at(2, 2)->opacity() < 1.0);
    group->setCurrentTime(300);
    QVERIFY(leaving.isNull());
    QCOMPARE(view.cell_at(2, 2)->opacity(), 1.0);
    // C, A, T, O and E. The leaving cells are gone from the scene itself, not just invisible in
    // it.
    QCOMPARE(view.crossword_scene()->items().size(), 5);
  }

  // Cells draw their text the quick way only while a transition runs: the
  // frames before and after it are drawn exactly as still frames.
  void scene_is_in_motion_only_during_a_transition() {
    CrosswordView::set_animation_time_scale(1.0);
    CrosswordView view;
    QVERIFY(show_at(view, 300, 300));
    CrosswordScene* scene = view.crossword_scene();
    QVERIFY(!scene->in_motion());
    view.update_grid(fixtures::crossing_pair());
    QVERIFY(scene->in_motion());
    // The picture is taken after the transition has ended and serves twice below as the expected
    // still frame, compared exactly. A cell left drawing in the quick way, or a view that came
    // back to a different fit, would make it differ.
    const QImage settled_before = [&] {
      finish_transition(view);
      return view.viewport()->grab().toImage();
    }();
    QVERIFY(!scene->in_motion());

    // The same grid again animates nothing and ends at once.
    view.update_grid(view.current_grid());
    QVERIFY(!scene->in_motion());
    QCOMPARE(view.viewport()->grab().toImage(), settled_before);

    // Retired by the next update, then ended; and a view emptied mid-way.
    view.update_grid(fixtures::small_layout());
    // Retiring the first transition must not leave the flag off for the one that replaces it, and
    // the end of the second must still switch it off.
    view.update_grid(fixtures::crossing_pair());
    QVERIFY(scene->in_motion());
    finish_transition(view);
    QVERIFY(!scene->in_motion());
    QCOMPARE(view.viewport()->grab().toImage(), settled_before);
    view.update_grid(fixtures::small_layout());
    view.clear_grid();
    QVERIFY(scene->in_motion());  // the leaving cells go on fading
    finish_transition(view);
    QVERIFY(!scene->in_motion());
  }

  // The one test of transitions in which the event loop does the work that finish_transition does
  // elsewhere. The first check runs before any event is processed, so the leaving cells are still
  // pending; QTRY_VERIFY then processes events until they are gone or its time is up.
  void transition_runs_on_the_animation_timer() {
    CrosswordView view;
    view.update_grid(fixtures::small_layout());
    view.update_grid(fixtures::crossing_pair());
    QVERIFY(!view.pending_removal().isEmpty());
    QTRY_VERIFY(view.pending_removal().isEmpty());
    QCOMPARE(view.animation_group()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(view.crossword_scene()->items().size(), 5);
  }

  void same_grid_again_animates_nothing() {
    CrosswordView view;
    const auto grid = fixtures::crossing_pair();
    view.update_grid(grid);
    finish_transition(view);
    // A copy of the positions with their item pointers. Comparing it with the copy taken
    // afterwards shows that the cells are the same objects, not equal replacements.
    std::map<CellPos, CellItem*> before(view.current_cells().begin(), view.current_cells().end());
    view.update_grid(grid);
    QParallelAnimationGroup* group = view.animation_group();
    QCOMPARE(group->animationCount(), 0);
    QCOMPARE(group->state(), QAbstractAnimation::Stopped);
    QVERIFY(view.pending_removal().isEmpty());
    std::map<CellPos, CellItem*> after(view.current_cells().begin(), view.current_cells().end());
    QCOMPARE(after, before);
  }

  void empty_grid_fades_everything_out() {
    CrosswordView view;
    view.update_grid(fixtures::crossing_pair());
    finish_transition(view);
    view.update_grid(std::make_shared<GridState>());
    QVERIFY(view.current_cells().empty());
    QCOMPARE(view.pending_removal().size(), 5);
    finish_transition(view);
    QVERIFY(view.crossword_scene()->items().isEmpty());
  }

  void kept_cell_takes_its_new_letter() {
    CrosswordView view;
    view.update_grid(grid_of({{"CAT", 0, 0, Direction::ACROSS}}));
    finish_transition(view);
    CellItem* middle = view.cell_at(0, 1);
    view.update_grid(grid_of({{"COT", 0, 0, Direction::ACROSS}}));
    QCOMPARE(view.cell_at(0, 1), middle);
    QCOMPARE(middle->character(), QString("O"));
    QCOMPARE(view.animation_group()->animationCount(), 0);
  }

  // Three layouts in a row: the second drops T and adds O and W, the third drops W again. Cutting
  // the running transition short must finish the old fade-out at once, bring the arriving cells to
  // their final state and only then start the new fade-out.
  void update_in_the_middle_of_a_transition() {
    CrosswordView::set_animation_time_scale(1.0);
    CrosswordView view;
    view.update_grid(grid_of({{"CAT", 0, 0, Direction::ACROSS}}));
    finish_transition(view);
    QPointer<CellItem> fading_out = view.cell_at(0, 2);
    // T leaves, COW arrives.
    view.update_grid(grid_of({{"CA", 0, 0, Direction::ACROSS}, {"COW", 0, 0, Direction::DOWN}}));
    view.animation_group()->setCurrentTime(100);
    CellItem* fading_in_kept = view.cell_at(1, 0);
    QPointer<CellItem> fading_in_dropped = view.cell_at(2, 0);
    QVERIFY(fading_in_kept->opacity() < 1.0);
    QVERIFY(fading_out);

    view.update_grid(grid_of({{"CA", 0, 0, Direction::ACROSS}, {"CO", 0, 0, Direction::DOWN}}));
    QVERIFY(fading_out.isNull());  // cut short: gone at once
    QCOMPARE(view.cell_at(1, 0), fading_in_kept);
    QCOMPARE(fading_in_kept->opacity(), 1.0);
    QCOMPARE(fading_in_kept->scale(), 1.0);
    // The animated property and the item's real scale are both checked. If only the scale were
    // reset, the next animation could start from an old value.
    QCOMPARE(fading_in_kept->property("scale_factor").toDouble(), 1.0);
    QVERIFY(fading_in_dropped);
    // Only W is pending. T belonged to the transition that was cut short and must not be carried
    // into the new one, where it would already be a deleted cell.
    QCOMPARE(view.pending_removal(), QList<CellItem*>{fading_in_dropped.data()});
    QCOMPARE(fading_in_dropped->opacity(), 1.0);  // its fade-out starts at full opacity
    QVERIFY(!view.crossword_scene()->cells().count(CellPos{0, 2}));
    QTRY_VERIFY(fading_in_dropped.isNull());
  }

  // A transition of many cells cut short by the next layout goes in time in
  // proportion to its cells. Deleting the group of animations, Qt finds
  // each one that leaves it among the group's children by a walk from the
  // first: the positions they are found at add up to that walk.
  void retiring_a_transition_goes_in_proportion_to_its_cells_data() {
    QTest::addColumn<int>("words");
    QTest::newRow("20 words") << 20;
    QTest::newRow("300 words") << 300;
  }
  void retiring_a_transition_goes_in_proportion_to_its_cells() {
    QFETCH(int, words);
    CrosswordView::set_animation_time_scale(1.0);
    CrosswordView view;
    view.update_grid(fixtures::crossing_pair());
    finish_transition(view);
    const auto ladder = fixtures::ladder_of(fixtures::made_up_words(words), words);
    view.update_grid(ladder);
    QParallelAnimationGroup* group = view.animation_group();
    // Copied now because the update below deletes the group, after which it cannot be asked. The
    // list of children is taken for the same reason, and after the transition has started, so that
    // it is complete.
    const qsizetype animations = group->animationCount();
    QVERIFY(animations > 2 * words);
    group->setCurrentTime(100);
    QObjectList children = group->children();
    ChildRemovals log;
    group->installEventFilter(&log);

    view.update_grid(fixtures::crossing_pair());
    QCOMPARE(log.removed.size(), children.size());
    qsizetype walked = 0;
    // Replays the removals on the copied list and adds up the index of each child when it leaves.
    // Removing from the front costs 0 each time; removing 600 from the back would cost 599 + 598 +
    // ... + 0 = 179,700.
    for (QObject* child : std::as_const(log.removed)) {
      const qsizetype at = children.indexOf(child);
      QVERIFY(at >= 0);
      walked += at;
      children.removeAt(at);
    }
    // At most one step per animation on average, which keeps the total proportional to the number
    // of cells. The check counts steps and not time, so a slow machine does not affect it.
    QVERIFY2(walked <= animations,
             qPrintable(QStringLiteral("%1 steps for %2 animations").arg(walked).arg(animations)));
    // Where each cell ends up: the crossing pair whole, the ladder's other
    // cells gone.
    finish_transition(view);
    QCOMPARE(keys_of(view.current_cells()), keys_of(*fixtures::crossing_pair()));
    for (const auto& [key, cell] : view.current_cells()) {
      QCOMPARE(cell->opacity(), 1.0);
      QCOMPARE(cell->scale(), 1.0);
    }
    QCOMPARE(view.crossword_scene()->items().size(), 5);
  }

  // The two kinds of moving cells are treated differently by a clear: (2, 2), just arriving with
  // TOE, goes at once together with the kept cells, while (2, 0), already leaving, finishes its
  // fade in the group that goes on running.
  void clear_in_the_middle_of_a_transition() {
    CrosswordView::set_animation_time_scale(1.0);
    CrosswordView view;
    view.update_grid(fixtures::crossing_pair());
    finish_transition(view);
    QPointer<CellItem> leaving = view.cell_at(2, 0);
    view.update_grid(grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"TOE", 0, 2, Direction::DOWN}}));
    QPointer<CellItem> arriving = view.cell_at(2, 2);
    view.animation_group()->setCurrentTime(100);

    view.clear_grid();
    QVERIFY(arriving.isNull());
    QVERIFY(view.current_cells().empty());
    QVERIFY(view.crossword_scene()->cells().empty());
    QVERIFY(!view.current_grid());
    QVERIFY(leaving);  // still fading out
    QCOMPARE(view.animation_group()->state(), QAbstractAnimation::Running);
    view.animation_group()->setCurrentTime(200);
    QVERIFY(leaving->opacity() < 1.0);
    finish_transition(view);
    QVERIFY(leaving.isNull());
    QVERIFY(view.crossword_scene()->items().isEmpty());

    // The view has to be usable after a clear, with nothing left over from the old transition
    // among its current cells.
    view.update_grid(fixtures::crossing_pair());
    QCOMPARE(view.current_cells().size(), size_t(5));
  }

  // Alternates layouts and clears without letting the event loop run, so transitions are
  // interrupted again and again. In the end the scene must hold just the five cells of the last
  // layout, with no leaving cell stranded by a group that was replaced.
  void clear_then_update_before_the_transition_ends() {
    CrosswordView view;
    view.update_grid(fixtures::small_layout());
    view.update_grid(fixtures::crossing_pair());
    view.clear_grid();
    view.update_grid(fixtures::small_layout());
    view.clear_grid();
    view.update_grid(fixtures::crossing_pair());
    QTRY_COMPARE(view.animation_group()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(view.crossword_scene()->items().size(), 5);
  }

  // A change of theme ends the running transition instead of continuing it: leaving cells go
  // immediately, kept and arriving ones jump to full size and opacity, and the group that follows
  // has nothing to animate. The cell (-2, 3) exists only in the small layout, so it is sure to be
  // leaving.
  void theme_change_in_the_middle_of_a_transition() {
    CrosswordView view;
    view.update_grid(fixtures::small_layout());
    finish_transition(view);
    QPointer<CellItem> leaving = view.cell_at(-2, 3);
    view.update_grid(fixtures::crossing_pair());
    QVERIFY(leaving);
    ThemeManager::instance()->set_theme_by_name("Ocean");
    QVERIFY(leaving.isNull());
    QVERIFY(view.pending_removal().isEmpty());
    QCOMPARE(view.animation_group()->animationCount(), 0);
    QCOMPARE(view.cell_at(0, 0)->color_hex(), OCEAN.word_palette[0]);
    QCOMPARE(view.cell_at(2, 0)->color_hex(), OCEAN.word_palette[3]);
    QCOMPARE(view.cell_at(0, 0)->theme().name, QString("Ocean"));
    for (const auto& [key, cell] : view.current_cells()) {
      QCOMPARE(cell->opacity(), 1.0);
      QCOMPARE(cell->scale(), 1.0);
    }
  }

  // The pointer lets the test destroy the view at a chosen moment, while cells are still fading.
  // An animation that outlived the view would reach deleted cells during the wait.
  void view_destroyed_in_the_middle_of_a_transition() {
    auto view = std::make_unique<CrosswordView>();
    view->update_grid(fixtures::small_layout());
    view->update_grid(fixtures::crossing_pair());
    view.reset();
    QTest::qWait(30);  // the animation timer keeps ticking without the view
  }

  // A null grid leaves an empty GridState behind, so current_grid() is not null afterwards. This
  // differs from clear_grid, after which it is null.
  void null_grid_counts_as_empty() {
    CrosswordView view;
    view.update_grid(fixtures::crossing_pair());
    view.update_grid(nullptr);
    QVERIFY(view.current_cells().empty());
    QVERIFY(view.current_grid());
    QVERIFY(view.current_grid()->is_empty());
  }

  // The view paints its items without saving the painter around each one:
  // every frame, at rest and during a transition, is the frame drawn with
  // the state saved, whatever the theme, grid mode or lit cells.
  void frames_are_those_drawn_with_the_painter_saved_data() {
    // The rows vary what an item could leave set on the painter: the theme's colours and, in grid
    // mode, the box and squares painted beneath the cells.
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("grid_mode");
    QTest::newRow("Flower Garden") << "Flower Garden" << false;
    QTest::newRow("Classic in grid mode") << "Classic" << true;
    QTest::newRow("Ocean in grid mode") << "Ocean" << true;
  }
  void frames_are_those_drawn_with_the_painter_saved() {
    QFETCH(QString, theme);
    QFETCH(bool, grid_mode);
    ThemeManager::instance()->set_theme_by_name(theme);
    CrosswordView::set_animation_time_scale(1.0);
    CrosswordView view;
    QVERIFY(show_at(view, 420, 360));
    QVERIFY(view.optimizationFlags().testFlag(QGraphicsView::DontSavePainterState));
    view.set_grid_mode(grid_mode);
    view.update_grid(fixtures::small_layout());
    finish_transition(view);
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    view.crossword_scene()->sendEvent(view.current_cells().begin()->second, &enter);
    // Grabs the same moment twice, first with Qt saving the painter around each item and then
    // without, and leaves the view with its usual setting. An item that changes the pen, opacity
    // or transform and does not put it back would spoil the next one in the second picture only.
    const auto both_ways = [&] {
      view.setOptimizationFlag(QGraphicsView::DontSavePainterState, false);
      const QImage saved = view.viewport()->grab().toImage();
      view.setOptimizationFlag(QGraphicsView::DontSavePainterState, true);
      const QImage ours = view.viewport()->grab().toImage();
      QVERIFY(saved != QImage(saved.size(), saved.format()));
      QCOMPARE(ours, saved);
    };
    both_ways();
    // A failed check inside the lambda returns from the lambda alone. Without this line the test
    // would go on to the second half after a failure.
    if (QTest::currentTestFailed()) return;
    view.update_grid(fixtures::crossing_pair());  // cells leave and arrive
    view.animation_group()->setCurrentTime(120);
    both_ways();
  }

  // --- themes ----------------------------------------------------------------

  void theme_change_restyles_and_recolours_data() {
    QTest::addColumn<QString>("theme");
    for (const Theme* t : ALL_THEMES) QTest::newRow(qPrintable(t->name)) << t->name;
  }
  void theme_change_restyles_and_recolours() {
    QFETCH(QString, theme);
    // Starts from a different theme in every row, so that setting the theme is a real change:
    // Classic starts from Ocean and the others from Classic.
    ThemeManager::instance()->set_theme_by_name(theme == "Classic" ? "Ocean" : "Classic");
    CrosswordView view;
    // A view without a layout has to follow the theme too, taking the new background but not
    // gaining a grid or cells by it.
    CrosswordView idle;
    const auto grid = grid_of({{"CAT", 0, 0, Direction::ACROSS, 2}, {"COW", 0, 0, Direction::DOWN, 5}});
    view.update_grid(grid);
    finish_transition(view);
    CellItem* shared = view.cell_at(0, 0);

    ThemeManager::instance()->set_theme_by_name(theme);
    const Theme& record = theme_named(theme);
    for (CrosswordView* v : {&view, &idle}) {
      QCOMPARE(v->theme().name, theme);
      QCOMPARE(v->styleSheet(), "background-color: " + record.grid_bg + "; border: none;");
      QCOMPARE(v->crossword_scene()->backgroundBrush().color(), QColor(record.grid_bg));
    }
    QVERIFY(idle.current_cells().empty());
    QVERIFY(!idle.current_grid());
    QVERIFY(view.current_grid() == grid);
    // The cell is recoloured in place, not rebuilt. Its colour comes from the same index, 2 or 5,
    // in the new theme's palette.
    QCOMPARE(view.cell_at(0, 0), shared);
    QCOMPARE(view.cell_at(0, 1)->color_hex(), record.word_palette[2]);
    QCOMPARE(view.cell_at(2, 0)->color_hex(), record.word_palette[5]);
    QCOMPARE(shared->shadow_color(), ThemeManager::color(record.cell_shadow));
  }

  // --- grid mode -------------------------------------------------------------

  void grid_mode_box_and_squares_data() {
    // A box spans whole cells from first to last: (n - 1) * 56 + 52 for n of them. HELLO gives 4 *
    // 56 + 52 = 276 and the crossing pair 2 * 56 + 52 = 164. In the last row the words cover three
    // places of a 2 x 2 box, which leaves row -2, column -4 empty, at (-224, -112).
    QTest::addColumn<std::shared_ptr<GridState>>("grid");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QList<QPointF>>("squares");
    QTest::newRow("one word across -2..2")
        << grid_of({{"HELLO", 0, -2, Direction::ACROSS}}) << QRectF(-112, 0, 276, 52) << QList<QPointF>{};
    QTest::newRow("crossing pair") << fixtures::crossing_pair() << QRectF(0, 0, 164, 164)
                                   << QList<QPointF>{{56, 56}, {112, 56}, {56, 112}, {112, 112}};
    QTest::newRow("negative rows and columns")
        << grid_of({{"AB", -3, -4, Direction::ACROSS}, {"BC", -3, -3, Direction::DOWN}}) << QRectF(-224, -168, 108, 108)
        << QList<QPointF>{{-224, -112}};
  }
  void grid_mode_box_and_squares() {
    QFETCH(std::shared_ptr<GridState>, grid);
    QFETCH(QRectF, box);
    QFETCH(QList<QPointF>, squares);
    CrosswordView view;
    view.set_grid_mode(true);
    view.update_grid(grid);

    const auto& items = view.black_cells();
    // value() gives null for a missing key and dynamic_cast passes null on, so a missing box fails
    // the QVERIFY instead of crashing. The box at z -2 lies under the squares at -1, and both lie
    // under the cells.
    auto* background = dynamic_cast<QGraphicsRectItem*>(items.value({"bg", 0}));
    QVERIFY(background);
    QCOMPARE(background->rect(), box);
    QCOMPARE(background->zValue(), -2.0);
    QCOMPARE(background->pen().style(), Qt::NoPen);
    QCOMPARE(background->pos(), QPointF(0, 0));
    QCOMPARE(view.letter_cells_bounding_rect(), box);

    auto* empty = dynamic_cast<EmptySquaresItem*>(items.value({"path", 0}));
    // The item for the empty squares exists only when there are some; a single word fills its box
    // and leaves just the background.
    QCOMPARE(items.size(), squares.isEmpty() ? 1 : 2);
    QCOMPARE(empty != nullptr, !squares.isEmpty());
    if (!empty) return;
    QCOMPARE(empty->zValue(), -1.0);
    QCOMPARE(empty->pen().style(), Qt::NoPen);
    QCOMPARE(empty->boundingRect(), box);
    // Exactly the empty positions, each a full 52-unit square.
    for (qreal y = box.top(); y < box.bottom(); y += 56) {
      // Probes every place of the box, with a letter or without, in the middle and half a unit
      // inside two opposite corners. A square that is too small, shifted or drawn under a letter
      // fails one of the three. The point at 54 lies in the 4-unit gap between squares.
      for (qreal x = box.left(); x < box.right(); x += 56) {
        const bool is_empty = squares.contains(QPointF(x, y));
        QCOMPARE(empty->contains(QPointF(x + 26, y + 26)), is_empty);
        QCOMPARE(empty->contains(QPointF(x + 0.5, y + 0.5)), is_empty);
        QCOMPARE(empty->contains(QPointF(x + 51.5, y + 51.5)), is_empty);
        QVERIFY(!empty->contains(QPointF(x + 54, y + 26)));  // the gap
      }
    }

    // Painted, it fills exactly those squares in its colour.
    const QRectF area = box.adjusted(-8, -8, 8, 8);
    // The area is 8 units larger than the box on each side and is rendered at one pixel per unit,
    // so a scene position minus the area's corner is the pixel position.
    QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.crossword_scene()->render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    painter.end();
    const QColor square_colour = empty->brush().color();
    for (const QPointF& square : squares)
      QCOMPARE(image.pixelColor((square - area.topLeft() + QPointF(26, 26)).toPoint()), square_colour);
  }

  // A repaint of a few places far apart draws the empty squares under
  // them, not every square of the box between them.
  void a_repaint_draws_only_the_squares_asked_for() {
    CrosswordView view;
    QVERIFY(show_at(view, 800, 800));
    view.set_grid_mode(true);
    // A box of 5 x 5 with its 16 squares right and below the two words empty.
    view.update_grid(grid_of({{"HELLO", 0, 0, Direction::ACROSS}, {"HAPPY", 0, 0, Direction::DOWN}}));
    finish_transition(view);
    // Handles paint events that are still waiting, so that they do not mix with the repaints below
    // and change the count.
    QCoreApplication::processEvents();
    auto* empty = dynamic_cast<EmptySquaresItem*>(view.black_cells().value({"path", 0}));
    QVERIFY(empty);
    // A spot of 4 x 4 pixels around the middle of a square, small enough not to touch its
    // neighbours.
    const auto spot_in = [&](int row, int col) {
      const QPoint centre = view.mapFromScene(CrosswordView::_grid_to_scene(row, col) + QPointF(26, 26));
      return QRect(centre - QPoint(2, 2), QSize(4, 4));
    };
    const QRect first = spot_in(1, 1);
    const QRect last = spot_in(4, 4);

    // repaint() paints before it returns, so last_drawn() tells of this very call. The region
    // consists of two separate rectangles; their bounding rectangle, repainted next, runs from the
    // middle of (1, 1) to the middle of (4, 4) and so touches all 4 x 4 = 16 empty squares.
    view.viewport()->repaint(QRegion(first) + QRegion(last));
    QCOMPARE(empty->last_drawn(), qint64(2));
    view.viewport()->repaint(first.united(last));
    QCOMPARE(empty->last_drawn(), qint64(16));
  }

  void grid_mode_colours_per_theme_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("squares");
    QTest::newRow("Flower Garden") << "Flower Garden"
                                   << "#E8D98C"
                                   << "#FFF4B3";
    QTest::newRow("Classic") << "Classic"
                             << "#000000"
                             << "#000000";
    QTest::newRow("Sunset") << "Sunset"
                            << "#111111"
                            << "#1C1C1C";
    QTest::newRow("Ocean") << "Ocean"
                           << "#111111"
                           << "#1C1C1C";
  }
  void grid_mode_colours_per_theme() {
    QFETCH(QString, theme);
    QFETCH(QString, box);
    QFETCH(QString, squares);
    CrosswordView view;
    view.set_grid_mode(true);
    view.update_grid(fixtures::crossing_pair());
    // The theme is set after the layout, so this also checks that the items of grid mode take new
    // colours while they are shown. The colour behind the scene stays the theme's grid_bg.
    ThemeManager::instance()->set_theme_by_name(theme);
    QCOMPARE(brush_color(view.black_cells().value({"bg", 0})), QColor(box));
    QCOMPARE(brush_color(view.black_cells().value({"path", 0})), QColor(squares));
    QCOMPARE(view.crossword_scene()->backgroundBrush().color(), QColor(theme_named(theme).grid_bg));
  }

  void shading_preference_under_classic_data() {
    // The stored value counts by being empty or not, whatever its type: false, null, zero, an
    // empty text and an empty list leave the squares black, anything else shades them. So the text
    // "no" and the list [0] switch shading on.
    QTest::addColumn<QByteArray>("stored");  // JSON text, empty for no key
    QTest::addColumn<bool>("shaded");
    QTest::newRow("absent") << QByteArray() << false;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("zero") << QByteArray("0") << false;
    QTest::newRow("zero float") << QByteArray("0.0") << false;
    QTest::newRow("empty text") << QByteArray("\"\"") << false;
    QTest::newRow("empty list") << QByteArray("[]") << false;
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("one") << QByteArray("1") << true;
    QTest::newRow("text") << QByteArray("\"no\"") << true;
    QTest::newRow("list") << QByteArray("[0]") << true;
  }
  void shading_preference_under_classic() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, shaded);
    SessionManager session;
    // The row without a key writes nothing. It is also the first row, which matters because the
    // rows share one home directory for the whole run.
    if (!stored.isEmpty()) QVERIFY(session.set_keys({"view", "shade_empty_cells"}, Json::parse(stored.toStdString())));
    // The usual Classic could not tell the two cases apart: its squares are black either way. With
    // #777777 in its place a shaded square can be recognised.
    ThemeManager::instance()->set_theme(shaded_classic());
    CrosswordView view;
    view.set_session(&session);
    view.set_grid_mode(true);
    view.update_grid(fixtures::crossing_pair());
    QCOMPARE(brush_color(view.black_cells().value({"path", 0})), QColor(shaded ? "#777777" : "#000000"));
  }

  // A stored false would give black squares under Classic; Flower Garden shows its own colour
  // regardless.
  void shading_preference_is_ignored_outside_classic() {
    SessionManager session;
    QVERIFY(session.set_keys({"view", "shade_empty_cells"}, false));
    CrosswordView view;
    view.set_session(&session);
    view.set_grid_mode(true);
    view.update_grid(fixtures::crossing_pair());
    QCOMPARE(brush_color(view.black_cells().value({"path", 0})), QColor("#FFF4B3"));
    // No store handed over under Classic: black squares.
    ThemeManager::instance()->set_theme(shaded_classic());
    CrosswordView bare;
    bare.set_grid_mode(true);
    bare.update_grid(fixtures::crossing_pair());
    QCOMPARE(brush_color(bare.black_cells().value({"path", 0})), QColor("#000000"));
  }

  // Switching the mode changes both the items and the fit: the margin around the cells is 52 units
  // in grid mode and 104 otherwise. In a view 300 pixels high, the 164-unit box is therefore shown
  // at 300 / 268 = 1.12 in grid mode and at 300 / 372 = 0.81 without it.
  void grid_mode_switching() {
    CrosswordView view;
    QVERIFY(show_at(view, 400, 300));
    const QTransform initial = view.transform();
    view.set_grid_mode(true);  // nothing shown yet: nothing drawn, no fit
    QVERIFY(view.black_cells().isEmpty());
    QCOMPARE(view.transform(), initial);

    view.update_grid(fixtures::crossing_pair());
    finish_transition(view);
    QCOMPARE(view.black_cells().size(), 2);
    const QRectF cells(0, 0, 164, 164);
    QVERIFY(fits_snugly(view, cells.adjusted(-52, -52, 52, 52)));

    view.set_grid_mode(false);
    QVERIFY(view.black_cells().isEmpty());
    QCOMPARE(view.crossword_scene()->items().size(), 5);
    QCOMPARE(view.crossword_scene()->backgroundBrush().color(), QColor(FLOWER_GARDEN.grid_bg));
    QVERIFY(fits_snugly(view, cells.adjusted(-104, -104, 104, 104)));

    view.set_grid_mode(true);
    view.set_grid_mode(true);  // rebuilt, not added twice
    QCOMPARE(view.black_cells().size(), 2);
    // Five letter cells, the box and the item for the empty squares. Two more would mean that the
    // second call had added its items to the first ones.
    QCOMPARE(view.crossword_scene()->items().size(), 7);
    QVERIFY(fits_snugly(view, cells.adjusted(-52, -52, 52, 52)));

    view.clear_grid();
    QVERIFY(view.black_cells().isEmpty());
    QVERIFY(view.crossword_scene()->items().isEmpty());
  }

  // --- fitting ---------------------------------------------------------------

  void resize_fits_only_when_cells_are_shown() {
    CrosswordView view;
    QVERIFY(show_at(view, 400, 300));
    // Sets a scale that no fit has chosen. If an empty view fitted itself on a resize, this scale
    // would be lost.
    view.scale(2, 2);
    const QTransform scaled = view.transform();
    view.resize(500, 300);
    // The window system may deliver the new size later, so the test waits for it before looking at
    // the transform.
    QTRY_COMPARE(view.viewport()->width(), 500);
    QCOMPARE(view.transform(), scaled);

    view.update_grid(fixtures::crossing_pair());
    finish_transition(view);
    view.resize(300, 500);
    QTRY_COMPARE(view.viewport()->width(), 300);
    // Equal factors on both axes keep the cells square. In the 300 x 500 window the width is the
    // tighter side for the square rectangle, and the scale is 300 / 372 = 0.81.
    QCOMPARE(view.transform().m11(), view.transform().m22());
    const QRectF grown = QRectF(0, 0, 164, 164).adjusted(-104, -104, 104, 104);
    QVERIFY(fits_snugly(view, grown));
    QVERIFY(visible_scene_rect(view).contains(grown.adjusted(2, 2, -2, -2)));
  }

  // The view moves to the fit of the new layout along with the cells, in
  // steps from where it was, and does not move again once the transition
  // has ended.
  void view_moves_to_the_new_fit_with_the_transition() {
    CrosswordView::set_animation_time_scale(1.0);
    CrosswordView view;
    QVERIFY(show_at(view, 500, 400));
    view.update_grid(fixtures::small_layout());
    finish_transition(view);
    const qreal before = view.transform().m11();
    view.update_grid(grid_of({{"CAT", 0, 0, Direction::ACROSS}}));
    const QRectF final_grown = QRectF(0, 0, 164, 52).adjusted(-104, -104, 104, 104);
    // The small layout, grown to 540 x 540, is shown at 400 / 540 = 0.74, so about 675 x 540 units
    // are visible. For the new 372 x 260 rectangle the ratio is min(675 / 372, 540 / 260) = 1.81:
    // the view is still at the old fit and has a visible way to go.
    QVERIFY(fit_ratio(view, final_grown) > 1.5);
    QCOMPARE(view.transform().m11(), before);

    view.animation_group()->setCurrentTime(100);
    const qreal early = view.transform().m11();
    view.animation_group()->setCurrentTime(200);
    const qreal later = view.transform().m11();
    // Strictly increasing steps show that the view glides in. A jump at the first step would make
    // the two scales equal.
    QVERIFY(before < early && early < later);
    QVERIFY(fit_ratio(view, final_grown) > 1.0);

    finish_transition(view);
    QVERIFY(fits_snugly(view, final_grown));
    QVERIFY(visible_scene_rect(view).contains(final_grown.adjusted(2, 2, -2, -2)));
    const QTransform settled = view.transform();
    // The cells have been told the scale at which the view came to rest. A value from an earlier
    // step of the move would differ from it.
    for (const auto& [key, cell] : view.current_cells()) QCOMPARE(cell->view_scale(), settled.m11());
    QTest::qWait(50);
    QCOMPARE(view.transform(), settled);
  }

  // New cells start at 0.3 of their size. A fit to what the scene holds at that moment would come
  // out too close, so the fit has to use the rectangle the cells will fill once grown.
  void new_cells_are_framed_at_full_size_when_they_have_grown() {
    CrosswordView::set_animation_time_scale(1.0);
    CrosswordView view;
    QVERIFY(show_at(view, 500, 400));
    view.update_grid(grid_of({{"CAT", 0, 0, Direction::ACROSS}}));
    finish_transition(view);
    const QRectF grown = QRectF(0, 0, 164, 52).adjusted(-104, -104, 104, 104);
    QVERIFY(fits_snugly(view, grown));
  }

  // --- export render surface -------------------------------------------------

  void letter_cells_rect_data() {
    // The rectangle depends on neither grid mode nor the running transition. The small layout
    // covers rows -2 to 3 and columns 0 to 5: six each way, 5 * 56 + 52 = 332 units, starting at y
    // = -112.
    QTest::addColumn<std::shared_ptr<GridState>>("grid");
    QTest::addColumn<bool>("grid_mode");
    QTest::addColumn<QRectF>("expected");
    const auto hello = grid_of({{"HELLO", 0, -2, Direction::ACROSS}});
    QTest::newRow("five letters") << hello << false << QRectF(-112, 0, 276, 52);
    QTest::newRow("five letters, grid mode") << hello << true << QRectF(-112, 0, 276, 52);
    QTest::newRow("crossing pair") << fixtures::crossing_pair() << false << QRectF(0, 0, 164, 164);
    QTest::newRow("small layout") << fixtures::small_layout() << true << QRectF(0, -112, 332, 332);
  }
  void letter_cells_rect() {
    QFETCH(std::shared_ptr<GridState>, grid);
    QFETCH(bool, grid_mode);
    QFETCH(QRectF, expected);
    CrosswordView view;
    view.set_grid_mode(grid_mode);
    view.update_grid(grid);  // mid-transition: new cells are still small
    QCOMPARE(view.letter_cells_bounding_rect(), expected);
    finish_transition(view);
    QCOMPARE(view.letter_cells_bounding_rect(), expected);
  }

  // Setting the letters or the number size without any cells must do nothing. The rectangle is
  // null while the scene is empty, but once a cleared layout is still fading it falls back to the
  // bounds of the items that remain.
  void surface_without_cells() {
    CrosswordView view;
    QVERIFY(view.letter_cells_bounding_rect().isNull());
    view.set_hide_letters(true);
    view.set_number_font_pt(20);
    QVERIFY(view.crossword_scene()->items().isEmpty());
    // After a clear, cells still fading out are what the scene holds.
    view.update_grid(fixtures::crossing_pair());
    finish_transition(view);
    view.update_grid(grid_of({{"CAT", 0, 0, Direction::ACROSS}}));
    view.clear_grid();
    QCOMPARE(view.letter_cells_bounding_rect(), view.crossword_scene()->itemsBoundingRect());
    QVERIFY(!view.letter_cells_bounding_rect().isNull());
  }

  void number_size_and_restore() {
    CrosswordView view;
    view.update_grid(fixtures::crossing_pair());
    view.set_number_font_pt(20);
    for (const auto& [key, cell] : view.current_cells()) QCOMPARE(cell->num_font_pt(), 20);
    // Zero is a size of its own and is stored as 0. It is the missing value, std::nullopt, that
    // brings back the default of 14.
    view.set_number_font_pt(0);
    for (const auto& [key, cell] : view.current_cells()) QCOMPARE(cell->num_font_pt(), 0);
    view.set_number_font_pt(std::nullopt);
    for (const auto& [key, cell] : view.current_cells()) QCOMPARE(cell->num_font_pt(), 14);
    // Kept cells keep their size; new cells start at the default.
    view.set_number_font_pt(9);
    finish_transition(view);
    view.update_grid(
        grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"COW", 0, 0, Direction::DOWN}, {"TOE", 0, 2, Direction::DOWN}}));
    QCOMPARE(view.cell_at(0, 2)->num_font_pt(), 9);
    QCOMPARE(view.cell_at(2, 2)->num_font_pt(), 14);
  }

  // Hiding letters acts on the cells present at the time and is not remembered for later ones: the
  // new cell (2, 2) shows its letter while the kept cells stay hidden.
  void hidden_letters_survive_updates_only_on_kept_cells() {
    CrosswordView view;
    view.update_grid(fixtures::crossing_pair());
    finish_transition(view);
    view.set_hide_letters(true);
    for (const auto& [key, cell] : view.current_cells()) QVERIFY(cell->hide_letter());
    view.update_grid(
        grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"COW", 0, 0, Direction::DOWN}, {"TOE", 0, 2, Direction::DOWN}}));
    QVERIFY(!view.cell_at(2, 2)->hide_letter());
    QVERIFY(view.cell_at(0, 0)->hide_letter());
    QVERIFY(view.cell_at(2, 0)->hide_letter());
    view.set_hide_letters(false);
    for (const auto& [key, cell] : view.current_cells()) QVERIFY(!cell->hide_letter());
  }

  // The export crops the scene to the letter cells plus a quarter cell and
  // renders it with the letters hidden, then restores the view.
  void rendering_the_cropped_scene() {
    CrosswordView view;
    view.set_grid_mode(true);
    view.update_grid(fixtures::crossing_pair());
    finish_transition(view);
    // A quarter of a 52-unit cell is 13, which makes 164 + 2 * 13 = 190 units a side. Rendered
    // onto 190 pixels, one unit is one pixel.
    const QRectF source = view.letter_cells_bounding_rect().adjusted(-13, -13, 13, 13);
    QCOMPARE(source, QRectF(-13, -13, 190, 190));

    auto render = [&] {
      QImage image(190, 190, QImage::Format_ARGB32);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      // Rendering the scene directly leaves out the view's drawBackground, and with it the dots.
      // What lies behind the cells is the scene's background brush.
      view.scene()->render(&painter, QRectF(0, 0, 190, 190), source);
      painter.end();
      return image;
    };
    // Converts scene units to pixels: the margin puts the scene's origin at pixel (13, 13), so
    // (138, 138), the middle of the empty square at row 2, column 2, is read at (151, 151).
    auto at = [](const QImage& image, qreal x, qreal y) { return image.pixelColor(int(x + 13), int(y + 13)); };
    view.set_hide_letters(true);
    view.set_number_font_pt(6);
    const QImage puzzle = render();
    view.set_hide_letters(false);
    view.set_number_font_pt(std::nullopt);
    const QImage answers = render();

    QCOMPARE(at(puzzle, 172, 140), QColor("#FCE8F3"));  // grid_bg, no dots
    QCOMPARE(at(puzzle, 172, 168), QColor("#FCE8F3"));  // where a dot would be
    // x = 110 is between the end of one column at 108 and the start of the next at 112, so the box
    // shows through.
    QCOMPARE(at(puzzle, 110, 84), QColor("#E8D98C"));   // the box, in a gap
    QCOMPARE(at(puzzle, 138, 138), QColor("#FFF4B3"));  // an empty square
    const QColor cell_fill(FLOWER_GARDEN.word_palette[0]);
    QVERIFY(near_color(at(puzzle, 120, 40), cell_fill));

    // The letter column of cell (1, 0) is plain fill on the puzzle page only.
    const QRect letter_column(13 + 20, 13 + 56 + 14, 12, 30);
    const QColor down_fill(FLOWER_GARDEN.word_palette[3]);
    int puzzle_ink = 0, answer_ink = 0;
    for (int y = letter_column.top(); y <= letter_column.bottom(); ++y)
      for (int x = letter_column.left(); x <= letter_column.right(); ++x) {
        // Counts the pixels that are clearly not the fill colour, over 12 x 30 = 360 of them.
        // QRect's right() and bottom() are the last pixels inside it, so the loops include them.
        puzzle_ink += !near_color(puzzle.pixelColor(x, y), down_fill, 30);
        answer_ink += !near_color(answers.pixelColor(x, y), down_fill, 30);
      }
    QCOMPARE(puzzle_ink, 0);
    QVERIFY(answer_ink > 20);
    // The puzzle page was rendered with hidden letters and small numbers; both settings must be
    // fully undone on the cells, back to visible letters and a size of 14.
    for (const auto& [key, cell] : view.current_cells()) {
      QVERIFY(!cell->hide_letter());
      QCOMPARE(cell->num_font_pt(), 14);
    }
  }
};

QTEST_MAIN(TestGridView)
#include "test_grid_view.moc"
