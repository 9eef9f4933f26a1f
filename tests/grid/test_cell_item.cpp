// The letter cell and the scene's hover highlight.

#include "grid/cell_item.h"
#include "grid/crossword_scene.h"
#include "grid/grid_fixtures.h"
#include "ui/app_font.h"
#include "ui/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

using fixtures::near_color;

namespace {

// The cell painted on its own (no cache) onto a transparent image the size of
// its square.
QImage paint_cell(CellItem& cell) {
  QImage image(CELL_SIZE, CELL_SIZE, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QStyleOptionGraphicsItem option;
  cell.paint(&painter, &option);
  painter.end();
  return image;
}

// Pixels in the area that differ clearly from the fill colour.
QList<QPoint> ink(const QImage& image, const QRect& area, QColor fill) {
  QList<QPoint> out;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (!near_color(image.pixelColor(x, y), fill, 40)) out.append(QPoint(x, y));
  return out;
}

double mean_y(const QList<QPoint>& points) {
  double sum = 0;
  for (const QPoint& p : points) sum += p.y();
  return points.isEmpty() ? 0 : sum / points.size();
}

const QRect NUMBER_AREA(3, 2, 14, 17);   // where a one-digit number is drawn
const QRect LETTER_AREA(18, 8, 16, 38);  // a narrow column through the letter
const QPoint FILL_SAMPLE(8, 46);         // inside the square, clear of text

void hover(QGraphicsScene& scene, CellItem* cell, bool enter) {
  QGraphicsSceneHoverEvent event(enter ? QEvent::GraphicsSceneHoverEnter : QEvent::GraphicsSceneHoverLeave);
  scene.sendEvent(cell, &event);
}

// One white cell per letter of the CAT/COW crossing, with its word ids,
// added to the scene and to its map.
void add_crossing_pair(CrosswordScene& scene) {
  const auto grid = fixtures::crossing_pair();
  for (const auto& [key, letter] : grid->cells()) {
    auto* cell = new CellItem("X", key.row, key.col, "#FFFFFF", CLASSIC);
    cell->set_word_ids(letter.word_ids);
    scene.addItem(cell);
    scene.register_cell(cell);
  }
}

// The ink of a drawing of dark text on white: its total darkness and the
// centre of that darkness (x, y).
std::array<double, 3> ink_weight(const QImage& image) {
  double total = 0, x_sum = 0, y_sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const double dark = 255 - qGray(image.pixel(x, y));
      total += dark;
      x_sum += dark * x;
      y_sum += dark * y;
    }
  }
  return std::array<double, 3>{total, x_sum / total, y_sum / total};
}

}  // namespace

class TestCellItem : public QObject {
  Q_OBJECT

 private slots:
  void constants() {
    QCOMPARE(CELL_SIZE, 52);
    QCOMPARE(CELL_SIZE + CELL_GAP, 56);
    QCOMPARE(CellItem::DEFAULT_NUM_FONT_PT, 14);
  }

  void floored_remainder_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("positive") << 13 << 12 << 1;
    QTest::newRow("exact") << 24 << 12 << 0;
    QTest::newRow("negative dividend") << -101 << 56 << 11;
    QTest::newRow("negative multiple") << -112 << 56 << 0;
    QTest::newRow("negative divisor") << 5 << -3 << -1;
  }
  void floored_remainder() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, expected);
    QCOMPARE(floored_mod(a, b), expected);
  }

  void construction() {
    CellItem cell("q", -2, 5, "#F2829C", FLOWER_GARDEN);
    QCOMPARE(cell.character(), QString("Q"));
    QCOMPARE(cell.grid_key(), (CellPos{-2, 5}));
    // The square and the reach of the shadow: 10 + 2 + 1 pixels at scale 1.
    QCOMPARE(cell.boundingRect(), QRectF(-13, -13, 78, 78));
    QCOMPARE(cell.number(), 0);
    QVERIFY(cell.show_number());
    QCOMPARE(cell.num_font_pt(), 14);
    QVERIFY(cell.acceptHoverEvents());
    QCOMPARE(cell.cacheMode(), QGraphicsItem::NoCache);
    QCOMPARE(int(cell.flags() &
                 (QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsFocusable)),
             0);
    QVERIFY(!cell.graphicsEffect());
    QCOMPARE(cell.shadow_color(), QColor(180, 80, 120, 45));
  }

  // The shadow is measured in screen pixels: its reach in cell units grows as
  // the view or the cell itself is scaled down.
  void shadow_reach_follows_the_scale() {
    CellItem cell("A", 0, 0, "#FFFFFF", FLOWER_GARDEN);
    cell.set_view_scale(0.5);
    QCOMPARE(cell.boundingRect(), QRectF(-26, -26, 104, 104));
    cell.setScale(0.5);
    QCOMPARE(cell.boundingRect(), QRectF(-52, -52, 156, 156));
  }

  // The pointer finds a cell on its square only: not in the gap beside it,
  // where its shadow falls, nor on the neighbour the shadow reaches.
  void pointer_finds_the_square_not_the_shadow() {
    QGraphicsScene scene;
    auto* left = new CellItem("A", 0, 0, "#FFFFFF", FLOWER_GARDEN);
    auto* right = new CellItem("B", 0, 1, "#FFFFFF", FLOWER_GARDEN);
    right->setPos(56, 0);
    scene.addItem(left);
    scene.addItem(right);
    QCOMPARE(scene.items(QPointF(50, 26)), QList<QGraphicsItem*>{left});
    QVERIFY(scene.items(QPointF(54, 26)).isEmpty());
    QCOMPARE(scene.items(QPointF(58, 26)), QList<QGraphicsItem*>{right});
    QVERIFY(scene.items(QPointF(26, 58)).isEmpty());
  }

  // The shadow the cell draws matches the one Qt's drop-shadow effect (blur
  // 10, offset (2, 2)) casts from the same square, at any zoom: compared
  // around the square, where only the shadow shows.
  void shadow_looks_like_the_drop_shadow_effect_data() {
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1:1") << 1.0;
    QTest::newRow("zoomed out") << 0.45;
    QTest::newRow("zoomed in") << 1.7;
  }

  void shadow_looks_like_the_drop_shadow_effect() {
    QFETCH(qreal, scale);
    Theme theme = FLOWER_GARDEN;
    theme.cell_shadow = QStringLiteral("rgba(20, 40, 160, 0.9)");  // strong, to show any difference
    const QRectF area(-30, -30, 112, 112);
    const QSize size((area.size() * scale).toSize());
    auto render = [&](QGraphicsItem* item) {
      QGraphicsScene scene;
      scene.setItemIndexMethod(QGraphicsScene::NoIndex);
      scene.addItem(item);
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), area);
      painter.end();
      return image;
    };

    auto* cell = new CellItem("A", 0, 0, "#F2829C", theme);
    cell->set_view_scale(scale);
    const QImage ours = render(cell);

    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, 50, 50), theme.cell_radius, theme.cell_radius);
    auto* reference = new QGraphicsPathItem(path);
    reference->setBrush(QColor("#F2829C"));
    reference->setPen(QPen(QColor(theme.cell_border), 0.8));
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setBlurRadius(10);
    effect->setOffset(2, 2);
    effect->setColor(ThemeManager::color(theme.cell_shadow));
    reference->setGraphicsEffect(effect);
    const QImage expected = render(reference);

    const QRect square =
        QRectF((QRectF(0, 0, 52, 52).translated(-area.topLeft())).topLeft() * scale, QSizeF(52, 52) * scale)
            .toAlignedRect()
            .adjusted(-2, -2, 2, 2);
    int worst = 0;
    int shaded = 0;
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        if (square.contains(x, y)) continue;
        const QColor a = ours.pixelColor(x, y), b = expected.pixelColor(x, y);
        worst = std::max(
            {worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
        if (b.red() < 235) ++shaded;
      }
    }
    QVERIFY2(shaded > 40, qPrintable(QStringLiteral("shaded %1, worst %2").arg(shaded).arg(worst)));
    QVERIFY2(worst <= 16, qPrintable(QString::number(worst)));
  }

  void properties_by_name() {
    QGraphicsScene scene;  // outlives the cell, which leaves it when destroyed
    CellItem cell("A", 0, 0, "#FFFFFF", CLASSIC);
    QVERIFY(cell.setProperty("item_opacity", 0.4));
    QVERIFY(cell.setProperty("scale_factor", 0.3));
    QCOMPARE(cell.opacity(), 0.4);
    QCOMPARE(cell.scale(), 0.3);
    // The property keeps the last value written through it.
    cell.setOpacity(0.0);
    QCOMPARE(cell.property("item_opacity").toDouble(), 0.4);
    // Scaling acts about the top-left corner.
    scene.addItem(&cell);
    cell.setPos(112, 56);
    QCOMPARE(cell.mapRectToScene(CellItem::square_rect()), QRectF(112, 56, 52 * 0.3, 52 * 0.3));
  }

  void paint_fill_and_lit_state_data() {
    QTest::addColumn<bool>("lit");
    QTest::newRow("normal") << false;
    QTest::newRow("lit") << true;
  }
  void paint_fill_and_lit_state() {
    QFETCH(bool, lit);
    CellItem cell("W", 0, 0, "#80CCE0", FLOWER_GARDEN, 1);
    cell.set_hovered(lit);
    const QImage image = paint_cell(cell);
    const QColor expected = lit ? QColor("#80CCE0").lighter(115) : QColor("#80CCE0");
    QVERIFY2(near_color(image.pixelColor(FILL_SAMPLE), expected),
             qPrintable(fixtures::describe(image.pixelColor(FILL_SAMPLE))));
    // The 0.8-unit border along x = 1, magnified tenfold so that its middle
    // is a solid run of pixels.
    QImage magnified(CELL_SIZE * 10, CELL_SIZE * 10, QImage::Format_ARGB32_Premultiplied);
    magnified.fill(Qt::transparent);
    QPainter painter(&magnified);
    painter.scale(10, 10);
    QStyleOptionGraphicsItem option;
    cell.paint(&painter, &option);
    painter.end();
    const QColor border = lit ? QColor(FLOWER_GARDEN.cell_border).lighter(130) : QColor(FLOWER_GARDEN.cell_border);
    const QColor on_border = magnified.pixelColor(10, 400);
    QVERIFY2(near_color(on_border, border), qPrintable(fixtures::describe(on_border)));
    // The letter keeps the text colour when lit.
    bool text_colour_found = false;
    for (const QPoint& p : ink(image, LETTER_AREA, expected))
      text_colour_found |= near_color(image.pixelColor(p), QColor(FLOWER_GARDEN.cell_text), 8);
    QVERIFY(text_colour_found);
  }

  void corner_radius_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("corner_filled");
    QTest::newRow("rounded, radius 10") << "Flower Garden" << false;
    QTest::newRow("square, radius 0") << "Classic" << true;
    QTest::newRow("default radius 8") << "Sunset" << false;
  }
  void corner_radius() {
    QFETCH(QString, theme);
    QFETCH(bool, corner_filled);
    const Theme* record = nullptr;
    for (const Theme* t : ALL_THEMES)
      if (t->name == theme) record = t;
    QVERIFY(record);
    CellItem cell("A", 0, 0, "#808080", *record);
    const QImage image = paint_cell(cell);
    QCOMPARE(image.pixelColor(2, 2).alpha() > 200, corner_filled);
  }

  void number_and_letter_placement_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("number_drawn");
    QTest::newRow("number shown") << 7 << true << true;
    QTest::newRow("number hidden") << 7 << false << false;
    QTest::newRow("zero") << 0 << true << false;
    QTest::newRow("negative") << -3 << true << false;
  }
  void number_and_letter_placement() {
    QFETCH(int, number);
    QFETCH(bool, show);
    QFETCH(bool, number_drawn);
    const QColor fill("#FFFFFF");
    CellItem cell("I", 0, 0, fill.name(), CLASSIC, number, show);
    CellItem bare("I", 0, 0, fill.name(), CLASSIC, 0, true);
    const QImage image = paint_cell(cell);
    QCOMPARE(!ink(image, NUMBER_AREA, fill).isEmpty(), number_drawn);
    // The letter sits 6 units lower when a number is drawn.
    const double shift = mean_y(ink(image, LETTER_AREA, fill)) - mean_y(ink(paint_cell(bare), LETTER_AREA, fill));
    QVERIFY2(std::abs(shift - (number_drawn ? 6.0 : 0.0)) < 0.75, qPrintable(QString::number(shift)));
  }

  // Every number size the export offers is drawn whole: the ink of the
  // cell's number is that of the digits drawn without any box.
  void number_is_whole_at_every_size_data() {
    QTest::addColumn<int>("size");
    for (int size : {6, 14, 18, 20, 24}) QTest::newRow(qPrintable(QString::number(size))) << size;
  }
  void number_is_whole_at_every_size() {
    QFETCH(int, size);
    const QColor fill("#FFFFFF");
    CellItem cell("I", 0, 0, fill.name(), CLASSIC, 69, true, size);
    cell.set_hide_letter(true);
    const QImage image = paint_cell(cell);
    QImage unboxed(image.size(), QImage::Format_ARGB32_Premultiplied);
    unboxed.fill(Qt::transparent);
    QPainter painter(&unboxed);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(CLASSIC.cell_text));
    painter.setFont(ui_pixel_font(size, QFont::Bold));
    painter.drawText(QRectF(3, 2, CELL_SIZE - 6, CELL_SIZE), Qt::AlignLeft | Qt::AlignTop, "69");
    painter.end();
    const QRect area(0, 0, CELL_SIZE, CELL_SIZE);
    const QList<QPoint> expected = ink(unboxed, area, Qt::transparent);
    QVERIFY(!expected.isEmpty());
    for (const QPoint& p : expected) {
      QVERIFY2(!near_color(image.pixelColor(p), fill, 40),
               qPrintable(QString("no ink at %1,%2").arg(p.x()).arg(p.y())));
    }
  }

  // The cell's text comes from a shared layout; it must land exactly where
  // drawText puts it, at any zoom.
  void shared_text_layout_matches_draw_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixel_size");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("flags");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("exact");
    const int centre = Qt::AlignCenter;
    const int corner = Qt::AlignLeft | Qt::AlignTop;
    QTest::newRow("letter 1:1") << "W" << 20 << QRectF(0, 6, 52, 46) << centre << 1.0 << true;
    QTest::newRow("letter zoomed out") << "Q" << 20 << QRectF(0, 0, 52, 46) << centre << 0.37 << false;
    QTest::newRow("letter far out") << "M" << 20 << QRectF(0, 6, 52, 46) << centre << 0.17 << false;
    QTest::newRow("letter zoomed in") << "Ä" << 20 << QRectF(0, 6, 52, 46) << centre << 2.6 << true;
    QTest::newRow("number") << "17" << 14 << QRectF(3, 2, 46, 18) << corner << 1.0 << true;
    QTest::newRow("number zoomed out") << "8" << 14 << QRectF(3, 2, 46, 18) << corner << 0.45 << false;
    // Larger than its corner: clipped to it, as drawText does.
    QTest::newRow("number for the page") << "123" << 30 << QRectF(3, 2, 46, 18) << corner << 4.1 << true;
  }
  void shared_text_layout_matches_draw_text() {
    QFETCH(QString, text);
    QFETCH(int, pixel_size);
    QFETCH(QRectF, rect);
    QFETCH(int, flags);
    QFETCH(qreal, scale);
    QFETCH(bool, exact);
    const QFont font = ui_pixel_font(pixel_size, QFont::Bold);
    const auto draw = [&](bool shared) {
      const int side = static_cast<int>(std::ceil(CELL_SIZE * scale));
      QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.translate(0.3, 0.6);
      painter.scale(scale, scale);
      painter.setPen(Qt::black);
      painter.setFont(font);
      CellPaintCache cache;
      for (int i = 0; i < 2; ++i) {  // the second time from the shared layout
        if (shared)
          draw_cell_text(&painter, cache, rect, flags, text, font);
        else
          painter.drawText(rect, flags, text);
      }
      painter.end();
      return image;
    };
    const QImage reference = draw(false);
    const QImage shared = draw(true);
    QVERIFY(reference != QImage(reference.size(), reference.format()));
    if (exact) {
      QCOMPARE(shared, reference);
      return;
    }
    // Text a few pixels high is hinted a little differently on Qt's two
    // ways of drawing it: the same ink, in the same place.
    const auto ours = ink_weight(shared);
    const auto theirs = ink_weight(reference);
    QVERIFY2(std::abs(ours[0] - theirs[0]) <= 0.2 * theirs[0], qPrintable(QString::number(ours[0] / theirs[0])));
    QVERIFY2(std::abs(ours[1] - theirs[1]) <= 0.5, qPrintable(QString::number(ours[1] - theirs[1])));
    QVERIFY2(std::abs(ours[2] - theirs[2]) <= 0.5, qPrintable(QString::number(ours[2] - theirs[2])));
  }

  // Frames of a transition draw text from glyphs placed once: on screen the
  // same ink in the same place as the still frames' text; on a page exactly
  // the still text.
  void text_in_motion_looks_like_the_still_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixel_size");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("flags");
    QTest::addColumn<qreal>("scale");
    const int centre = Qt::AlignCenter;
    const int corner = Qt::AlignLeft | Qt::AlignTop;
    QTest::newRow("letter 1:1") << "W" << 20 << QRectF(0, 6, 52, 46) << centre << 1.0;
    QTest::newRow("letter fitted far") << "M" << 20 << QRectF(0, 0, 52, 46) << centre << 0.21;
    QTest::newRow("letter zoomed in") << "Ä" << 20 << QRectF(0, 6, 52, 46) << centre << 2.6;
    QTest::newRow("number") << "17" << 14 << QRectF(3, 2, 46, 18) << corner << 1.0;
    QTest::newRow("number growing in") << "348" << 14 << QRectF(3, 2, 46, 18) << corner << 0.37;
  }
  void text_in_motion_looks_like_the_still_text() {
    QFETCH(QString, text);
    QFETCH(int, pixel_size);
    QFETCH(QRectF, rect);
    QFETCH(int, flags);
    QFETCH(qreal, scale);
    const QFont font = ui_pixel_font(pixel_size, QFont::Bold);
    CellPaintCache cache;
    const auto draw_text = [&](QPainter& painter, bool in_motion) {
      painter.fillRect(QRect(0, 0, 200, 200), Qt::white);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.translate(0.3, 0.6);
      painter.scale(scale, scale);
      painter.setPen(Qt::black);
      draw_cell_text(&painter, cache, rect, flags, text, font, in_motion);
    };
    struct Canvas : QWidget {
      std::function<void(QPainter&)> draw;
      void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        draw(painter);
      }
    } canvas;
    const int side = static_cast<int>(std::ceil(CELL_SIZE * scale)) + 2;
    canvas.resize(side, side);
    const auto on_screen = [&](bool in_motion) {
      canvas.draw = [&](QPainter& painter) { draw_text(painter, in_motion); };
      return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto on_page = [&](bool in_motion) {
      QImage image(side, side, QImage::Format_RGB32);
      QPainter painter(&image);
      draw_text(painter, in_motion);
      painter.end();
      return image;
    };
    QCOMPARE(on_page(true), on_page(false));

    const QImage still = on_screen(false);
    const QImage moving = on_screen(true);
    QCOMPARE(still, on_page(false));
    const auto ours = ink_weight(moving);
    const auto theirs = ink_weight(still);
    QVERIFY(theirs[0] > 0);
    QVERIFY2(std::abs(ours[0] - theirs[0]) <= 0.1 * theirs[0], qPrintable(QString::number(ours[0] / theirs[0])));
    QVERIFY2(std::abs(ours[1] - theirs[1]) <= 0.25, qPrintable(QString::number(ours[1] - theirs[1])));
    QVERIFY2(std::abs(ours[2] - theirs[2]) <= 0.25, qPrintable(QString::number(ours[2] - theirs[2])));
  }

  // On screen the square is a copy of a prepared image placed to a quarter
  // of a pixel; it must look like the shapes drawn one by one.
  void body_image_looks_like_the_shapes_data() {
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QPointF>("offset");
    QTest::newRow("1:1") << 1.0 << QPointF(0, 0);
    QTest::newRow("1:1 between pixels") << 1.0 << QPointF(3.3, 7.55);
    QTest::newRow("fitted far") << 0.167 << QPointF(5.1, 2.9);
    QTest::newRow("zoomed in") << 2.4 << QPointF(1.7, 0.2);
  }
  void body_image_looks_like_the_shapes() {
    QFETCH(qreal, scale);
    QFETCH(QPointF, offset);
    struct Canvas : QWidget {
      qreal scale = 1;
      QPointF offset;
      bool image = false;
      bool drew_image = false;
      void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(offset);
        painter.scale(scale, scale);
        const QColor fill("#FFB3C6"), border("#8B4A5C");
        CellPaintCache cache;
        drew_image = image && paint_cell_body_image(&painter, cache, fill, border, 8);
        if (image) return;
        QPainterPath path;
        path.addRoundedRect(QRectF(1, 1, CELL_SIZE - 2, CELL_SIZE - 2), 8, 8, Qt::AbsoluteSize);
        painter.fillPath(path, fill);
        painter.setPen(QPen(border, 0.8));
        painter.drawPath(path);
      }
    } canvas;
    const int side = static_cast<int>(CELL_SIZE * scale) + 16;
    canvas.resize(side, side);
    canvas.scale = scale;
    canvas.offset = offset;
    const QImage shapes = canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    canvas.image = true;
    const QImage copy = canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QVERIFY(canvas.drew_image);
    int worst = 0;
    qint64 total = 0;
    for (int y = 0; y < shapes.height(); ++y) {
      for (int x = 0; x < shapes.width(); ++x) {
        const QRgb a = shapes.pixel(x, y), b = copy.pixel(x, y);
        const int d =
            std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        worst = std::max(worst, d);
        total += d;
      }
    }
    // Edges move by an eighth of a pixel at most: a little of their
    // antialiasing changes (under 16 levels on average along the outline),
    // nothing else.
    QVERIFY2(worst <= 48, qPrintable(QString::number(worst)));
    const double outline_pixels = 4 * CELL_SIZE * scale;
    QVERIFY2(static_cast<double>(total) <= 16 * outline_pixels, qPrintable(QString::number(total)));
    // The middle of the square is the fill.
    QCOMPARE(copy.pixelColor((offset + QPointF(26, 26) * scale).toPoint()), QColor("#FFB3C6"));
  }

  // On screen a cell is painted from images and shared text layouts that a
  // transition asks for under several transforms in one frame (the settled
  // cells, those growing in, those shrinking away): cells drawn one after
  // the other at different scales each look exactly as when drawn alone,
  // and the painter is left as it was found.
  void cells_at_several_scales_in_one_frame() {
    // Slot i of the canvas shows cell i % 2 at scales[i]; `shown` picks the
    // slots painted.
    struct Canvas : QWidget {
      std::array<CellItem*, 2> cells{};
      std::array<qreal, 4> scales{1.0, 0.61, 1.0, 0.61};
      std::vector<int> shown;
      QTransform transform_after;
      bool smooth_after = false;
      void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QStyleOptionGraphicsItem option;
        for (const int i : shown) {
          const QTransform at = QTransform::fromTranslate(14.3 + 80 * i, 12.6)
                                    .scale(scales[static_cast<size_t>(i)], scales[static_cast<size_t>(i)]);
          painter.setWorldTransform(at);
          cells[static_cast<size_t>(i % 2)]->paint(&painter, &option);
          QCOMPARE(painter.worldTransform(), at);
          QVERIFY(painter.testRenderHint(QPainter::SmoothPixmapTransform));
        }
      }
    } canvas;
    CellItem a("W", 0, 0, "#F2829C", FLOWER_GARDEN, 7), b("Q", 0, 0, "#8ED1C6", FLOWER_GARDEN, 12);
    canvas.cells = {&a, &b};
    canvas.resize(4 * 80, 80);
    canvas.shown = {0, 1, 2, 3};
    const QImage together = canvas.grab().toImage();
    for (int i = 0; i < 4; ++i) {
      canvas.shown = {i};
      const QRect slot(80 * i, 0, 80, 80);
      QCOMPARE(together.copy(slot), canvas.grab().toImage().copy(slot));
    }
    QVERIFY(together.copy(0, 0, 80, 80) != together.copy(80, 0, 80, 80));
  }

  // On screen the shadow is copied without its clear margin: around the
  // square it is exactly the shadow a page gets.
  void shadow_on_screen_is_the_shadow_on_a_page_data() {
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1:1") << 1.0;
    QTest::newRow("fitted far") << 0.09;
    QTest::newRow("zoomed out") << 0.45;
  }
  void shadow_on_screen_is_the_shadow_on_a_page() {
    QFETCH(qreal, scale);
    Theme theme = FLOWER_GARDEN;
    theme.cell_shadow = QStringLiteral("rgba(20, 40, 160, 0.9)");  // strong, to show any difference
    CellItem cell("A", 0, 0, "#F2829C", theme);
    const QPointF at(30.4, 29.7);
    struct Canvas : QWidget {
      CellItem* cell = nullptr;
      qreal scale = 1;
      QPointF at;
      void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(at);
        painter.scale(scale, scale);
        QStyleOptionGraphicsItem option;
        cell->paint(&painter, &option);
      }
    } canvas;
    canvas.cell = &cell;
    canvas.scale = scale;
    canvas.at = at;
    const int side = static_cast<int>(CELL_SIZE * scale) + 60;
    canvas.resize(side, side);
    const QImage screen = canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage page(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
      QPainter painter(&page);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.translate(at);
      painter.scale(scale, scale);
      QStyleOptionGraphicsItem option;
      cell.paint(&painter, &option);
    }
    page = page.convertToFormat(QImage::Format_ARGB32);
    const QRect square = QRectF(at, QSizeF(CELL_SIZE, CELL_SIZE) * scale).toAlignedRect().adjusted(-1, -1, 1, 1);
    int shaded = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        if (square.contains(x, y)) continue;
        QCOMPARE(screen.pixel(x, y), page.pixel(x, y));
        shaded += qBlue(page.pixel(x, y)) < 250;
      }
    }
    QVERIFY(shaded > 20);
  }

  // On a page a cell's shadow is made for the page's own scale, whatever
  // scale near it was drawn before on the same thread (a bare grid at 3
  // pixels per unit, then a page at 3.0004): the same crossword gives the
  // same pixels whatever came before.
  void page_shadow_is_made_for_its_own_scale() {
    Theme theme = FLOWER_GARDEN;
    theme.cell_shadow = QStringLiteral("rgba(20, 40, 160, 0.9)");
    auto draw = [&](qreal scale) {
      CellItem cell("A", 0, 0, "#F2829C", theme);
      QImage page(200, 200, QImage::Format_ARGB32_Premultiplied);
      page.fill(Qt::white);
      QPainter painter(&page);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.translate(20.3, 20.6);
      painter.scale(scale, scale);
      QStyleOptionGraphicsItem option;
      cell.paint(&painter, &option);
      return page;
    };
    // Each on a thread of its own, whose caches start empty.
    auto on_new_thread = [](const std::function<void()>& work) {
      std::unique_ptr<QThread> thread(QThread::create(work));
      thread->start();
      thread->wait();
    };
    QImage alone;
    on_new_thread([&] { alone = draw(3.0004); });
    QImage after_another;
    on_new_thread([&] {
      draw(3.0);
      after_another = draw(3.0004);
    });
    QVERIFY(!alone.isNull());
    QVERIFY(after_another == alone);
  }

  // Off screen (pages) the square stays a shape.
  void body_image_only_on_screen() {
    QImage page(60, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&page);
    CellPaintCache cache;
    QVERIFY(!paint_cell_body_image(&painter, cache, Qt::red, Qt::black, 8));
  }

  void hidden_letter_keeps_fill_and_number() {
    const QColor fill("#FFFFFF");
    CellItem cell("M", 0, 0, fill.name(), CLASSIC, 4);
    QVERIFY(!ink(paint_cell(cell), LETTER_AREA, fill).isEmpty());
    cell.set_hide_letter(true);
    const QImage image = paint_cell(cell);
    QVERIFY(ink(image, LETTER_AREA, fill).isEmpty());
    QVERIFY(!ink(image, NUMBER_AREA, fill).isEmpty());
    QVERIFY(near_color(image.pixelColor(FILL_SAMPLE), fill));
  }

  void number_size_changes_only_the_number() {
    const QColor fill("#FFFFFF");
    CellItem cell("I", 0, 0, fill.name(), CLASSIC, 8);
    cell.set_num_font_pt(6);
    const QImage small = paint_cell(cell);
    cell.set_num_font_pt(24);
    QCOMPARE(cell.num_font_pt(), 24);
    const QImage large = paint_cell(cell);
    const QRect number_rect(3, 2, 18, 18);
    const auto small_ink = ink(small, number_rect, fill).size();
    const auto large_ink = ink(large, number_rect, fill).size();
    QVERIFY2(large_ink > 2 * small_ink, qPrintable(QString("%1 vs %2").arg(large_ink).arg(small_ink)));
    const QRect letter_core(23, 22, 6, 24);
    QVERIFY(!ink(large, letter_core, fill).isEmpty());
    QCOMPARE(large.copy(letter_core), small.copy(letter_core));
  }

  void update_theme_keeps_state() {
    CellItem cell("B", 0, 0, "#F2829C", FLOWER_GARDEN, 3);
    cell.set_hovered(true);
    cell.set_word_ids({1, 2});
    cell.update_theme(SUNSET, "#FF6B6B");
    QVERIFY(cell.is_hovered());
    QCOMPARE(cell.number(), 3);
    QCOMPARE(cell.character(), QString("B"));
    QCOMPARE(cell.word_ids(), (QSet<int>{1, 2}));
    QCOMPARE(cell.color_hex(), QString("#FF6B6B"));
    QCOMPARE(cell.theme().name, QString("Sunset"));
    QCOMPARE(cell.shadow_color(), QColor(255, 140, 50, 30));
  }

  // CAT across and COW down share (0, 0); the scene maps all five cells.
  void hover_lights_the_words_through_the_cell_data() {
    QTest::addColumn<int>("hovered_col");
    QTest::addColumn<int>("hovered_row");
    QTest::addColumn<QList<CellPos>>("lit");
    const QList<CellPos> across{{0, 0}, {0, 1}, {0, 2}};
    const QList<CellPos> both{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}};
    QTest::newRow("crossing cell") << 0 << 0 << both;
    QTest::newRow("across only") << 2 << 0 << across;
  }
  void hover_lights_the_words_through_the_cell() {
    QFETCH(int, hovered_col);
    QFETCH(int, hovered_row);
    QFETCH(QList<CellPos>, lit);
    CrosswordScene scene;
    add_crossing_pair(scene);
    auto* bystander = new CellItem("Z", 5, 5, "#FFFFFF", CLASSIC);  // no word ids
    scene.addItem(bystander);
    scene.register_cell(bystander);

    CellItem* hovered = scene.cells().at(CellPos{hovered_row, hovered_col});
    hover(scene, hovered, true);
    for (const auto& [key, cell] : scene.cells()) QCOMPARE(cell->is_hovered(), lit.contains(key));
    hover(scene, hovered, false);
    for (const auto& [key, cell] : scene.cells()) QVERIFY(!cell->is_hovered());
  }

  void moving_from_one_word_to_a_crossing_one() {
    CrosswordScene scene;
    add_crossing_pair(scene);
    const auto& cells = scene.cells();
    hover(scene, cells.at({0, 2}), true);
    hover(scene, cells.at({0, 2}), false);
    hover(scene, cells.at({2, 0}), true);
    for (const auto& [key, cell] : cells) QCOMPARE(cell->is_hovered(), key.col == 0);
  }

  void highlight_edge_cases() {
    CrosswordScene empty_scene;
    empty_scene.highlight_words({1}, true);  // nothing to visit

    CrosswordScene scene;
    auto* a = new CellItem("A", 0, 0, "#FFFFFF", CLASSIC);
    a->set_word_ids({1});
    auto* b = new CellItem("B", 0, 1, "#FFFFFF", CLASSIC);
    scene.addItem(a);
    scene.addItem(b);
    scene.register_cell(a);
    scene.register_cell(b);
    scene.highlight_words({}, true);
    QVERIFY(!a->is_hovered());
    QVERIFY(!b->is_hovered());
    scene.highlight_words({1, 2}, true);
    QVERIFY(a->is_hovered());
    QVERIFY(!b->is_hovered());  // a cell without words is lit only by its own hover
    scene.highlight_words({1}, false);
    QVERIFY(!a->is_hovered());
  }

  void hover_outside_a_crossword_scene_lights_only_the_cell() {
    QGraphicsScene plain;
    auto* a = new CellItem("A", 0, 0, "#FFFFFF", CLASSIC);
    auto* b = new CellItem("B", 0, 1, "#FFFFFF", CLASSIC);
    a->set_word_ids({1});
    b->set_word_ids({1});
    plain.addItem(a);
    plain.addItem(b);
    hover(plain, a, true);
    QVERIFY(a->is_hovered());
    QVERIFY(!b->is_hovered());
    hover(plain, a, false);
    QVERIFY(!a->is_hovered());
  }
};

QTEST_MAIN(TestCellItem)
#include "test_cell_item.moc"
