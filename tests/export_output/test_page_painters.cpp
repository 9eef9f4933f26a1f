// Where the page painters put the title, the grid and the text documents.

#include "export/export_fixtures.h"
#include "export_output/page_painters.h"

#include <QBrush>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A document that draws one solid block with its top-left corner at the
// document's origin.
DocPtr marker_document(const QColor& color, int w = 20, int h = 20) {
  DocPtr doc = new_export_document();
  doc->setDocumentMargin(0);
  QImage block(w, h, QImage::Format_ARGB32_Premultiplied);
  block.fill(color);
  doc->addResource(QTextDocument::ImageResource, QUrl("block"), block);
  doc->setHtml("<img src='block'>");
  return doc;
}

// A document of `rows` paragraphs, each a solid block `row_h` high, one
// under the other from the document's origin: a list whose rows a page cuts
// between.
DocPtr marker_rows_document(const QColor& color, int w, int rows, int row_h) {
  DocPtr doc = new_export_document();
  doc->setDocumentMargin(0);
  QImage block(w, row_h, QImage::Format_ARGB32_Premultiplied);
  block.fill(color);
  doc->addResource(QTextDocument::ImageResource, QUrl("row"), block);
  QString html;
  for (int r = 0; r < rows; ++r)
    html += QString("<p style='margin: 0;'><img src='row' width='%1' height='%2'></p>").arg(w).arg(row_h);
  doc->setHtml(html);
  return doc;
}

// The top-left pixel of the colour on the page.
QPoint first_pixel(const QImage& image, const QColor& color) {
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((line[x] & 0xFFFFFF) == (color.rgb() & 0xFFFFFF)) return QPoint(x, y);
  }
  return QPoint(-1, -1);
}

// A page that notes where each piece of text is drawn, in the order drawn
// (as a PDF's content holds it, and as a viewer reads its text).
class TextOrderPage : public QPaintDevice {
 public:
  const std::vector<double>& tops() const { return _engine.tops; }
  QPaintEngine* paintEngine() const override { return &_engine; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
      case PdmHeight:
        return 4000;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 72;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return QPaintDevice::metric(metric);
    }
  }

 private:
  struct Engine : QPaintEngine {
    std::vector<double> tops;
    bool begin(QPaintDevice* /*device*/) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& /*state*/) override {}
    void drawPixmap(const QRectF& /*r*/, const QPixmap& /*pm*/, const QRectF& /*sr*/) override {}
    void drawTextItem(const QPointF& p, const QTextItem& /*item*/) override {
      tops.push_back(painter()->transform().map(p).y());
    }
    Type type() const override { return User; }
  };
  mutable Engine _engine;
};

const QColor TITLE_RED(255, 0, 0);
const QColor CLUES_GREEN(0, 255, 0);
const QColor GRID_BLUE(0, 0, 255);
const QColor DOWN_YELLOW(255, 255, 0);

}  // namespace

class TestPagePainters : public QObject {
  Q_OBJECT

 private:
  // A view whose scene holds one solid blue rectangle: the letter cells.
  static std::unique_ptr<CrosswordView> blue_view(const QRectF& cells) {
    auto view = fixtures::view_with_cells_rect(cells);
    auto* item = static_cast<QGraphicsRectItem*>(view->scene()->items().first());
    item->setBrush(GRID_BLUE);
    return view;
  }

  static QImage page(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
  }

 private slots:
  void portrait_puzzle_page_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("anchor_title");
    QTest::addColumn<int>("anchor_grid");
    QTest::addColumn<int>("anchor_clues");
    QTest::addColumn<QPoint>("title_at");
    QTest::addColumn<QPoint>("grid_at");
    QTest::addColumn<QPoint>("clues_at");
    // Title at (150, 150), grid into (440, 405, 1600, 1200), clues at (150, 1755).
    QTest::newRow("worked example") << "Farm" << 0 << 0 << 0 << QPoint(150, 150) << QPoint(440, 405)
                                    << QPoint(150, 1755);
    QTest::newRow("each anchor moves its own element")
        << "Farm" << -40 << 100 << 30 << QPoint(150, 110) << QPoint(440, 505) << QPoint(150, 1785);
    QTest::newRow("no title") << "" << 0 << 0 << 0 << QPoint(-1, -1) << QPoint(440, 150) << QPoint(150, 1500);
  }

  void portrait_puzzle_page() {
    QFETCH(QString, title);
    QFETCH(int, anchor_title);
    QFETCH(int, anchor_grid);
    QFETCH(int, anchor_clues);
    QFETCH(QPoint, title_at);
    QFETCH(QPoint, grid_at);
    QFETCH(QPoint, clues_at);
    // Source 400 x 300 scene units drawn 1600 x 1200: 4 pixels per unit; the
    // cells start a quarter cell (13 units, 52 pixels) inside.
    const auto view = blue_view(QRectF(13, 13, 374, 274));
    const ExportSource source = fixtures::source_of(fixtures::grid_of({}), {}, title, view.get());
    ExportOptions options;
    options.anchor_title = anchor_title;
    options.anchor_grid = anchor_grid;
    options.anchor_clues = anchor_clues;
    QImage image = page(2480, 3508);
    QPainter painter(&image);
    const DocPtr title_doc = marker_document(TITLE_RED);
    const PageGeometry geometry{.margins = {150, 150},
                                .content_w = 2180,
                                .grid_w = 1600,
                                .grid_h = 1200,
                                .grid_source = QRectF(0, 0, 400, 300),
                                .title_doc = title_doc.get(),
                                .title_h = title.isEmpty() ? 0.0 : 180.0,
                                .title_gap = title.isEmpty() ? 0.0 : 75.0};
    render_puzzle_page(painter, source, options, geometry, *marker_document(CLUES_GREEN));
    painter.end();
    QCOMPARE(first_pixel(image, TITLE_RED), title_at);
    QCOMPARE(first_pixel(image, GRID_BLUE), grid_at + QPoint(52, 52));
    QCOMPARE(first_pixel(image, CLUES_GREEN), clues_at);
  }

  void a_continued_list_shows_its_parts_data() {
    QTest::addColumn<bool>("portrait");
    QTest::newRow("portrait") << true;
    QTest::newRow("landscape") << false;
  }

  void a_continued_list_shows_its_parts() {
    QFETCH(bool, portrait);
    // A list of eight rows 30 high (images are laid out at 72 dpi) of which
    // the puzzle page shows the top two and a continuation page the next
    // one, moved 30 to the right. The puzzle page's region reaches 10 into
    // the third row, which belongs to the next page and is not drawn at all.
    const auto view = blue_view(QRectF(13, 13, 374, 274));
    const ExportSource source = fixtures::source_of(fixtures::grid_of({}), {}, "", view.get());
    const DocPtr list = marker_rows_document(CLUES_GREEN, 20, 8, 40);
    QCOMPARE(list->size().height(), 240.0);
    const PageSlices first = {{list.get(), QRectF(0, 0, 20, 70), QPointF(0, 0)}};
    const PageSlices more = {{list.get(), QRectF(0, 60, 20, 30), QPointF(30, 0)}};
    auto green_rows = [](const QImage& image) {
      const QPoint top = first_pixel(image, CLUES_GREEN);
      int rows = 0;
      for (int y = 0; y < image.height(); ++y) rows += image.pixelColor(top.x(), y) == CLUES_GREEN;
      return std::pair(top, rows);
    };

    QImage image = portrait ? page(2480, 3508) : page(3508, 2480);
    QPainter painter(&image);
    if (portrait) {
      // Without a title the list starts at 2 x 150 + the grid's 1200.
      const DocPtr title_doc = marker_document(TITLE_RED);
      const PageGeometry geometry{.margins = {150, 150},
                                  .content_w = 2180,
                                  .grid_w = 1600,
                                  .grid_h = 1200,
                                  .grid_source = QRectF(0, 0, 400, 300),
                                  .title_doc = title_doc.get()};
      render_puzzle_page(painter, source, ExportOptions(), geometry, *list, &first);
    } else {
      LandscapeLayout ls;
      ls.clue_col_w = 1200;
      ls.col_gap = 150;
      ls.grid_col_w = 1850;
      ls.ls_grid_w = 1500;
      ls.ls_grid_h = 1400;
      ls.across_doc = marker_document(DOWN_YELLOW);
      ls.down_doc = marker_document(DOWN_YELLOW);
      const PageGeometry geometry{
          .margins = {150, 150}, .content_w = 3208, .content_h = 2180, .grid_source = QRectF(0, 0, 300, 280)};
      render_puzzle_page_landscape(painter, source, ExportOptions(), geometry, ls, &first);
      QCOMPARE(first_pixel(image, DOWN_YELLOW), QPoint(-1, -1));  // the whole lists are not drawn
    }
    painter.end();
    QCOMPARE(green_rows(image), std::pair(portrait ? QPoint(150, 1500) : QPoint(150, 150), 60));

    QImage next = page(2480, 3508);
    QPainter next_painter(&next);
    render_continuation_page(next_painter, PageMargins{150, 160}, more);
    next_painter.end();
    QCOMPARE(green_rows(next), std::pair(QPoint(180, 160), 30));
  }

  void landscape_answer_page() {
    // Answers at (150, 150), grid into (1675, 540, 1500, 1400): 5 pixels per unit.
    const auto view = blue_view(QRectF(13, 13, 274, 254));
    const ExportSource source = fixtures::source_of(fixtures::grid_of({}), {}, "Farm", view.get());
    LandscapeLayout ls;
    ls.clue_col_w = 1200;
    ls.col_gap = 150;
    ls.grid_col_w = 1850;
    ls.ls_grid_w = 1500;
    ls.ls_grid_h = 1400;
    ls.ls_answer_doc = marker_document(CLUES_GREEN);
    const DocPtr title = marker_document(TITLE_RED);
    QImage image = page(3508, 2480);
    QPainter painter(&image);
    const PageGeometry geometry{.margins = {150, 150},
                                .content_w = 3208,
                                .content_h = 2180,
                                .grid_source = QRectF(0, 0, 300, 280),
                                .title_doc = title.get(),
                                .title_h = 180,
                                .title_gap = 75};
    render_answer_page(painter, source, ExportOptions(), geometry, nullptr, &ls);
    painter.end();
    QCOMPARE(first_pixel(image, CLUES_GREEN), QPoint(150, 150));
    QCOMPARE(first_pixel(image, GRID_BLUE), QPoint(1675 + 65, 540 + 65));
    QCOMPARE(first_pixel(image, TITLE_RED), QPoint(-1, -1));  // no title on the landscape answer page
  }

  void portrait_answer_page_answers_start_half_way() {
    const auto view = blue_view(QRectF(13, 13, 374, 274));
    const ExportSource source = fixtures::source_of(fixtures::grid_of({}), {}, "Farm", view.get());
    ExportOptions options;
    options.anchor_answers = -20;
    const DocPtr title = marker_document(TITLE_RED);
    QImage image = page(2480, 3508);
    QPainter painter(&image);
    const PageGeometry geometry{.margins = {150, 150},
                                .content_w = 2180,
                                .content_h = 3208,
                                .grid_w = 800,
                                .grid_h = 600,
                                .grid_source = QRectF(0, 0, 400, 300),
                                .title_doc = title.get(),
                                .title_h = 180,
                                .title_gap = 75};
    render_answer_page(painter, source, options, geometry, marker_document(CLUES_GREEN).get());
    painter.end();
    QCOMPARE(first_pixel(image, TITLE_RED), QPoint(150, 150));
    QCOMPARE(first_pixel(image, GRID_BLUE), QPoint(150 + 690 + 26, 405 + 26));
    QCOMPARE(first_pixel(image, CLUES_GREEN), QPoint(150, 150 + 1604 - 20));
  }

  void landscape_puzzle_page_gap_between_the_lists_data() {
    QTest::addColumn<int>("margin_v");
    QTest::addColumn<int>("gap");
    QTest::newRow("153") << 153 << 61;
    QTest::newRow("155") << 155 << 62;
  }

  void landscape_puzzle_page_gap_between_the_lists() {
    QFETCH(int, margin_v);
    QFETCH(int, gap);
    const auto view = blue_view(QRectF(13, 13, 274, 254));
    const ExportSource source = fixtures::source_of(fixtures::grid_of({}), {}, "Farm", view.get());
    LandscapeLayout ls;
    ls.clue_col_w = 1200;
    ls.col_gap = margin_v;
    ls.grid_col_w = 1850;
    ls.ls_grid_w = 1500;
    ls.ls_grid_h = 1400;
    ls.ls_title_doc = marker_document(TITLE_RED);
    ls.ls_title_h = 100;
    ls.ls_title_gap = 40;
    ls.across_doc = marker_document(CLUES_GREEN, 20, 300);
    ls.down_doc = marker_document(DOWN_YELLOW);
    ExportOptions options;
    options.anchor_clues = 25;
    QImage image = page(3508, 2480);
    QPainter painter(&image);
    const PageGeometry geometry{.margins = {150, margin_v},
                                .content_w = 3208,
                                .content_h = 2480.0 - 2 * margin_v,
                                .grid_source = QRectF(0, 0, 300, 280)};
    render_puzzle_page_landscape(painter, source, options, geometry, ls);
    painter.end();
    QCOMPARE(first_pixel(image, TITLE_RED), QPoint(150, margin_v));
    const QPoint across = first_pixel(image, CLUES_GREEN);
    QCOMPARE(across, QPoint(150, margin_v + 140 + 25));
    QCOMPARE(first_pixel(image, DOWN_YELLOW), across + QPoint(0, qRound(ls.across_doc->size().height()) + gap));
  }

  // A paragraph cut between its lines (a clue longer than a page): each
  // part shows its own lines as the whole paragraph draws them, and nothing
  // of the others.
  void a_paragraph_cut_between_its_lines_draws_each_line_once_data() {
    QTest::addColumn<double>("line_height");
    QTest::newRow("spaced") << 1.5;
    QTest::newRow("tight") << 0.8;
  }

  void a_paragraph_cut_between_its_lines_draws_each_line_once() {
    QFETCH(double, line_height);
    DocPtr doc = new_export_document();
    doc->setDefaultFont(QFont("Quicksand", 30));
    QStringList words;
    for (int i = 0; i < 120; ++i) words << QString("word%1").arg(i);
    doc->setHtml(QString("<p style='color: #305080; line-height: %1;'>%2</p>")
                     .arg(QString::number(line_height * 100) + "%", words.join(' ')));
    doc->setTextWidth(600);
    const QTextLayout* layout = doc->begin().layout();
    QVERIFY(layout->lineCount() > 6);
    const QSize size = doc->size().toSize();
    auto image = [&] {
      QImage i(size, QImage::Format_ARGB32_Premultiplied);
      i.fill(Qt::white);
      return i;
    };
    QImage whole = image();
    {
      QPainter painter(&whole);
      draw_document_at(painter, *doc, 0, 0);
    }
    // Cut half way between the middles of lines 3 and 4: the first part
    // shows lines 0 to 3, the second the rest, each where the whole has it.
    const double cut = (layout->lineAt(3).rect().center().y() + layout->lineAt(4).rect().center().y()) / 2;
    const QRectF top_part(0, 0, size.width(), cut);
    const QRectF bottom_part(0, cut, size.width(), size.height() - cut);
    for (const QRectF& part : {top_part, bottom_part}) {
      QImage drawn = image();
      {
        QPainter painter(&drawn);
        draw_slices(painter, {DocSlice{doc.get(), part, part.topLeft()}}, QPointF(0, 0));
      }
      for (int l = 0; l < layout->lineCount(); ++l) {
        const QRect line = layout->lineAt(l).rect().toAlignedRect().intersected(whole.rect());
        // The rows of the line that no other line reaches into.
        const int top =
            l > 0 ? std::max(line.top(), int(std::ceil(layout->lineAt(l - 1).rect().bottom()))) : line.top();
        const int bottom = l + 1 < layout->lineCount()
                               ? std::min(line.bottom(), int(std::floor(layout->lineAt(l + 1).rect().top())) - 1)
                               : line.bottom();
        const QRect own(line.left(), top, line.width(), bottom - top + 1);
        const bool here = part.contains(QPointF(line.center()));
        const QImage expected = here ? whole.copy(own) : image().copy(own);
        QVERIFY2(drawn.copy(own) == expected, qPrintable(QString("line %1, part at %2").arg(l).arg(part.top())));
      }
    }
  }
  // A clue that goes on from the page before is drawn (and read) before the
  // rows under it, whichever way the clue and the row are cut.
  void a_cut_paragraph_is_drawn_before_the_rows_under_it() {
    DocPtr doc = new_export_document();
    doc->setDefaultFont(QFont("Quicksand", 30));
    QStringList words;
    for (int i = 0; i < 60; ++i) words << QString("word%1").arg(i);
    doc->setHtml(QString("<p>%1</p><p>after</p><p>%1</p>").arg(words.join(' ')));
    doc->setTextWidth(600);
    const QTextLayout* first = doc->begin().layout();
    const QTextLayout* last = doc->lastBlock().layout();
    QVERIFY(first->lineCount() > 6);
    // From half way through the first paragraph to half way through the
    // last: both cut, the short one between them whole.
    const auto between = [](const QTextLayout* layout, int line) {
      return layout->position().y() +
             (layout->lineAt(line).rect().center().y() + layout->lineAt(line + 1).rect().center().y()) / 2;
    };
    const double top = between(first, 3);
    const double bottom = between(last, 3);
    const QRectF part(0, top, doc->size().width(), bottom - top);
    TextOrderPage page;
    {
      QPainter painter(&page);
      draw_slices(painter, {DocSlice{doc.get(), part, QPointF(0, 0)}}, QPointF(0, 0));
    }
    const std::vector<double>& tops = page.tops();
    // The first paragraph's lines below the cut, "after", and the last
    // paragraph's lines above its cut.
    QCOMPARE(tops.size(), size_t(first->lineCount() - 4 + 1 + 4));
    QVERIFY2(std::is_sorted(tops.begin(), tops.end()), "the text is drawn out of its order down the page");
  }
};

QTEST_MAIN(TestPagePainters)
#include "test_page_painters.moc"
