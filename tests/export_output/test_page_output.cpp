// The PDF and PNG writers, the page painters' hold on the grid view, the
// grid's text in scene units, and pages that are the same on every screen.

#include "export/export_documents.h"
#include "export/export_error.h"
#include "export/export_fixtures.h"
#include "export/render_state.h"
#include "export_output/page_output.h"
#include "export_output/page_painters.h"
#include "ui/long_task.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// An item that fails while it is drawn.
QString pdfinfo(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {path});
  if (!p.waitForFinished(20000)) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The child mode of this program: with PAGES_DIR_VAR set, it writes the pages
// of one crossword into that folder (PDF and PNG, both orientations) and the
// screen's device pixel ratio into "ratio.txt", instead of running the tests.
const char* const PAGES_DIR_VAR = "LORVI_TEST_PAGES_DIR";

int write_pages(const QString& folder) {
  const auto grid = fixtures::grid_of({{"GARDEN", 0, 0, Direction::ACROSS},
                                       {"GLOW", 0, 0, Direction::DOWN},
                                       {"ROSE", 0, 2, Direction::DOWN},
                                       {"NEST", 0, 5, Direction::DOWN},
                                       {"WREN", 3, 0, Direction::ACROSS}});
  const ClueMap clues = fixtures::clues_of({{"GARDEN", "Where the roses grow"},
                                            {"GLOW", "Warm light of embers"},
                                            {"ROSE", "Flower with thorns"},
                                            {"NEST", "Home of a songbird"},
                                            {"WREN", "Small brown bird"}});
  const auto view = fixtures::view_of(grid);
  const ExportSource source = fixtures::source_of(grid, clues, QStringLiteral("Garden Birds"), view.get());
  // And a crossword whose lists run on over further pages.
  ClueMap long_clues;
  const ExportSource long_source =
      fixtures::source_of(fixtures::long_grid(36, 36, &long_clues), long_clues, QStringLiteral("Long"), view.get());
  ExportOptions options;
  options.clue_font_pt = 40;
  options.answer_font_pt = 40;
  try {
    for (const bool portrait : {true, false}) {
      const QString stem = portrait ? QStringLiteral("portrait") : QStringLiteral("landscape");
      const Orientation orientation = portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE;
      write_pdf(source, options, orientation, folder + QLatin1Char('/') + stem + QStringLiteral(".pdf"));
      write_png_set(source, options, orientation, folder, stem);
      write_png_set(long_source, options, orientation, folder, stem + QStringLiteral("_long"));
    }
  } catch (const ExportError& e) {
    qWarning("%s", qPrintable(e.message()));
    return 1;
  }
  QFile ratio(folder + QStringLiteral("/ratio.txt"));
  if (!ratio.open(QIODevice::WriteOnly)) return 1;
  ratio.write(QByteArray::number(qApp->devicePixelRatio()));
  return 0;
}

// Runs this program in its child mode at the screen scale `scale`.
bool write_pages_at_scale(const QString& folder, const QString& scale) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
  env.insert(QString::fromLatin1(PAGES_DIR_VAR), folder);
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {});
  return child.waitForFinished(120000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// The text of a whole PDF as pdftotext reads it, in reading order unless
// `options` say otherwise ("-raw", pages "-f 2 -l 2").
QString pdf_text(const QString& pdf, const QStringList& options = {}) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), options + QStringList{pdf, QStringLiteral("-")});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// What `qpdf --check` finds wrong with a PDF; empty when nothing.
QString qpdf_faults(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
  if (!p.waitForFinished(60000)) return QStringLiteral("qpdf did not finish");
  if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A word of a PDF as `pdftotext -bbox` places it: its page (from 1) and box,
// in points from the page's top-left corner.
struct PdfWord {
  int page = 0;
  QRectF box;
  QString text;
};

QList<PdfWord> pdf_words(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  QList<PdfWord> words;
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return words;
  static const QRegularExpression tag(QStringLiteral(
      "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  int page = 0;
  for (auto it = tag.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(0) == QStringLiteral("<page ")) {
      ++page;
      continue;
    }
    const QPointF top_left(m.captured(1).toDouble(), m.captured(2).toDouble());
    const QPointF bottom_right(m.captured(3).toDouble(), m.captured(4).toDouble());
    words.append(PdfWord{page, QRectF(top_left, bottom_right), m.captured(5)});
  }
  return words;
}

// The first of the numbered pieces (and letter counts) that lies past the
// bottom margin of its page, or none.
std::optional<QString> piece_past_the_margin(const QList<PdfWord>& words, const ExportOptions& options,
                                             Orientation orientation) {
  const double points_per_pixel = 72.0 / 300.0;
  const double bottom = (page_height(orientation) - options.margin_v) * points_per_pixel;
  static const QRegularExpression piece(QStringLiteral("^(w\\d{4}|\\(\\d+\\))$"));
  for (const PdfWord& w : words)
    if (piece.match(w.text).hasMatch() && w.box.bottom() > bottom + 0.5)
      return w.text + QStringLiteral(" on page %1 reaches %2 pt").arg(w.page).arg(w.box.bottom());
  return std::nullopt;
}

// A clue of `count` numbered pieces, each `filler` after its number.
QString numbered_clue(int count, const QString& filler = QString()) {
  QStringList pieces;
  for (int i = 1; i <= count; ++i) pieces << QStringLiteral("w%1").arg(i, 4, 10, QChar(u'0')) + filler;
  return pieces.join(u' ');
}

// How often each of the `count` numbered pieces occurs in `text`, as a word
// of its own: the first piece not seen exactly once, or none.
std::optional<QString> piece_not_once(const QString& text, int count) {
  QHash<QString, int> seen;
  static const QRegularExpression piece(QStringLiteral("\\bw\\d{4}\\b"));
  for (auto it = piece.globalMatch(text); it.hasNext();) ++seen[it.next().captured()];
  for (int i = 1; i <= count; ++i) {
    const QString name = QStringLiteral("w%1").arg(i, 4, 10, QChar(u'0'));
    if (seen.value(name) != 1) return name + QStringLiteral(" seen %1 times").arg(seen.value(name));
  }
  return std::nullopt;
}

// The pages of a PDF as images, at 100 dots per inch.
QList<QImage> pdf_pages(const QString& pdf, const QString& folder) {
  QProcess p;
  p.start(QStringLiteral("pdftoppm"),
          {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), pdf, folder + QStringLiteral("/page")});
  QList<QImage> pages;
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return pages;
  QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name))
    pages.append(QImage(dir.filePath(name)));
  return pages;
}

}  // namespace

class TestPageOutput : public QObject {
  Q_OBJECT

 private:
  std::shared_ptr<GridState> _grid;
  std::unique_ptr<CrosswordView> _view;

  ExportSource source(const QString& title = QString()) const {
    return fixtures::source_of(_grid, fixtures::clues_of({{"CRANE", "Tall wading bird"}}), title, _view.get());
  }

  void check_view_restored() const {
    QVERIFY(!_view->current_cells().empty());
    for (const auto& [pos, cell] : _view->current_cells()) {
      QVERIFY(!cell->hide_letter());
      QCOMPARE(cell->num_font_pt(), CellItem::DEFAULT_NUM_FONT_PT);
    }
  }

 private slots:
  void init() {
    // One five-letter word across, columns -2 to 2: cells (-112, 0, 276, 52).
    _grid = fixtures::grid_of({{"CRANE", 0, -2, Direction::ACROSS}});
    _view = fixtures::view_of(_grid);
  }

  void cleanup() { _view.reset(); }

  void pdf_has_two_a4_pages_data() {
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<QString>("size");
    QTest::newRow("portrait") << true << "595 x 842 pts (A4)";
    QTest::newRow("landscape") << false << "842 x 595 pts (A4)";
  }

  void pdf_has_two_a4_pages() {
    QFETCH(bool, portrait);
    QFETCH(QString, size);
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty()) QFAIL("pdfinfo (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath("crossword.pdf");
    ExportOptions options;
    options.num_font_pt = 20;
    write_pdf(source("Birds"), options, portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE, path);
    const QString info = pdfinfo(path);
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+2\\n")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+" + QRegularExpression::escape(size))), qPrintable(info));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"crossword.pdf"});
    check_view_restored();
  }

  void png_set_sizes_data() {
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<QString>("title");
    QTest::newRow("portrait, no title") << true << "";
    QTest::newRow("landscape, title") << false << "Birds";
  }

  void png_set_sizes() {
    QFETCH(bool, portrait);
    QFETCH(QString, title);
    QTemporaryDir dir;
    const ExportSource s = source(title);
    const ExportOptions options;
    write_png_set(s, options, portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE, dir.path(), "crossword");
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, (QStringList{"crossword_answers.png", "crossword_clues.png", "crossword_empty.png",
                                 "crossword_puzzle.png"}));
    const QSize page = portrait ? QSize(2480, 3508) : QSize(3508, 2480);
    QCOMPARE(QImage(dir.filePath("crossword_puzzle.png")).size(), page);
    QCOMPARE(QImage(dir.filePath("crossword_answers.png")).size(), page);
    QCOMPARE(QImage(dir.filePath("crossword_empty.png")).size(), QSize(906, 234));
    const RenderState state = build_render_state(s, options, portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE);
    const int strip_h = int(state.title_h + state.title_gap + state.clues_doc->size().height() + 300);
    QCOMPARE(QImage(dir.filePath("crossword_clues.png")).size(), QSize(page.width(), strip_h));
    // The page is painted in the theme's background, edge to edge.
    const QImage puzzle(dir.filePath("crossword_puzzle.png"));
    QCOMPARE(puzzle.pixelColor(0, 0), QColor(FLOWER_GARDEN.grid_bg));
    QCOMPARE(puzzle.pixelColor(page.width() - 1, page.height() - 1), QColor(FLOWER_GARDEN.grid_bg));
    // Every image says it is drawn for 300 dpi, so that it is placed at A4.
    for (const QString& file : files) {
      const QImage image(dir.filePath(file));
      QCOMPARE(image.dotsPerMeterX(), 11811);
      QCOMPARE(image.dotsPerMeterY(), 11811);
    }
    check_view_restored();
  }

  // The background reaches the paper's edges: A4 in whole points is a little
  // larger than the page pixels in one direction.
  void pdf_background_reaches_the_paper_edge_data() {
    QTest::addColumn<bool>("portrait");
    QTest::newRow("portrait") << true;
    QTest::newRow("landscape") << false;
  }

  void pdf_background_reaches_the_paper_edge() {
    QFETCH(bool, portrait);
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) QFAIL("pdftoppm (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath("crossword.pdf");
    const ExportSource dark =
        fixtures::source_of(_grid, fixtures::clues_of({{"CRANE", "Tall wading bird"}}), QString(), _view.get(), OCEAN);
    write_pdf(dark, ExportOptions(), portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE, path);
    // The bottom-right corner of the first page at 1200 dpi.
    const int w = portrait ? 9916 : 14033;  // whole pixels of 595 x 842 points
    const int h = portrait ? 14033 : 9916;
    QProcess p;
    p.start("pdftoppm",
            {"-r", "1200", "-f", "1", "-l", "1", "-x", QString::number(w - 20), "-y", QString::number(h - 20), "-W",
             "20", "-H", "20", "-png", "-singlefile", path, dir.filePath("corner")});
    QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    const QImage corner(dir.filePath("corner.png"));
    QVERIFY(!corner.isNull());
    const QColor background(OCEAN.grid_bg);
    for (int y = 0; y < corner.height(); ++y) {
      for (int x = 0; x < corner.width(); ++x) {
        const QColor c = corner.pixelColor(x, y);
        const int off = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                        std::abs(c.blue() - background.blue());
        QVERIFY2(off <= 6, qPrintable(QString("pixel %1,%2 is %3").arg(x).arg(y).arg(c.name())));
      }
    }
  }

  void long_lists_add_pages_data() {
    QTest::addColumn<bool>("portrait");
    QTest::newRow("portrait") << true;
    QTest::newRow("landscape") << false;
  }

  void long_lists_add_pages() {
    QFETCH(bool, portrait);
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty()) QFAIL("pdfinfo (poppler-utils) is not installed");
    ClueMap clues;
    const ExportSource s = fixtures::source_of(fixtures::long_grid(40, 40, &clues), clues, "Long", _view.get());
    ExportOptions options;
    options.clue_font_pt = 30;
    options.answer_font_pt = 30;
    const RenderState state = build_render_state(s, options, portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE);
    const int puzzle_pages = state.puzzle_page_count();
    const int answer_pages = state.answer_page_count();
    QVERIFY(puzzle_pages > 1 && answer_pages > 1);

    QTemporaryDir dir;
    write_pdf(s, options, portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE, dir.filePath("crossword.pdf"));
    const QString info = pdfinfo(dir.filePath("crossword.pdf"));
    QVERIFY2(info.contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(puzzle_pages + answer_pages))),
             qPrintable(info));

    write_png_set(s, options, portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE, dir.path(), "crossword");
    QStringList expected = {"crossword.pdf", "crossword_clues.png", "crossword_empty.png"};
    for (int i = 0; i < puzzle_pages; ++i)
      expected << (i == 0 ? QString("crossword_puzzle.png") : QString("crossword_puzzle_%1.png").arg(i + 1));
    for (int i = 0; i < answer_pages; ++i)
      expected << (i == 0 ? QString("crossword_answers.png") : QString("crossword_answers_%1.png").arg(i + 1));
    expected.sort();
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, expected);
    const QSize page = portrait ? QSize(2480, 3508) : QSize(3508, 2480);
    // Each page as the page painters draw it.
    for (int i = 0; i < puzzle_pages; ++i) {
      const QImage written(
          dir.filePath(i == 0 ? QString("crossword_puzzle.png") : QString("crossword_puzzle_%1.png").arg(i + 1)));
      QCOMPARE(written.size(), page);
      QImage painted(page, QImage::Format_ARGB32_Premultiplied);
      painted.fill(QColor(FLOWER_GARDEN.grid_bg));
      QPainter painter(&painted);
      painter.setRenderHint(QPainter::Antialiasing);
      paint_puzzle_page(painter, s, options, state, i);
      painter.end();
      QVERIFY(written.convertToFormat(QImage::Format_ARGB32_Premultiplied) == painted);
    }
    check_view_restored();
  }

  // The export writes on a thread made for it. The same crossword and
  // options give the same PNG bytes every time: whatever the window's thread
  // drew before (a bare grid, pages in the other orientation, the grid at
  // the many scales of a transition), and in a fresh process.
  void png_set_bytes_do_not_depend_on_what_was_drawn_before_data() {
    QTest::addColumn<bool>("portrait");
    QTest::newRow("portrait") << true;
    QTest::newRow("landscape") << false;
  }

  void png_set_bytes_do_not_depend_on_what_was_drawn_before() {
    QFETCH(bool, portrait);
    const Orientation orientation = portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE;
    ClueMap clues;
    const GridStatePtr grid = fixtures::long_grid(40, 40, &clues);
    const auto view = fixtures::view_of(grid);
    const ExportSource s = fixtures::source_of(grid, clues, "Long", view.get());
    ExportOptions options;
    options.clue_font_pt = 30;
    options.answer_font_pt = 30;
    auto write_on_worker = [&](const QString& folder) {
      QStringList written;
      std::unique_ptr<QThread> worker(
          QThread::create([&] { written = write_png_set(s, options, orientation, folder, "c"); }));
      worker->start();
      worker->wait();
      return written;
    };
    // The fresh process's part: it writes the set where it is told.
    if (const QString into = qEnvironmentVariable("LORVI_TEST_PNG_SET_INTO"); !into.isEmpty()) {
      QVERIFY(!write_on_worker(into).isEmpty());
      return;
    }
    QTemporaryDir first;
    const QStringList names = write_on_worker(first.path());
    QVERIFY(names.size() > 4);

    // Meanwhile, on this thread: a bare grid, the pages the other way round,
    // the scene at a transition's scales.
    render_empty_grid_image(s, s.scene->letter_cells_rect());
    const Orientation other = portrait ? Orientation::LANDSCAPE : Orientation::PORTRAIT;
    QTemporaryDir scratch;
    write_png_set(s, options, other, scratch.path(), "o");
    for (double scale = 0.2; scale < 3; scale *= 1.37) {
      QImage frame(400, 300, QImage::Format_ARGB32_Premultiplied);
      QPainter painter(&frame);
      painter.scale(scale, scale);
      view->scene()->render(&painter);
    }
    QTemporaryDir again;
    write_on_worker(again.path());

    QTemporaryDir fresh;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LORVI_TEST_PNG_SET_INTO"), fresh.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("png_set_bytes_do_not_depend_on_what_was_drawn_before:") +
                 QString::fromLatin1(QTest::currentDataTag())});
    QVERIFY(child.waitForFinished(120'000));
    QCOMPARE(child.exitCode(), 0);

    auto bytes_of = [](const QString& path) {
      QFile file(path);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const QString& path : names) {
      const QString name = QFileInfo(path).fileName();
      const QByteArray bytes = bytes_of(path);
      QVERIFY(!bytes.isEmpty());
      QVERIFY2(bytes == bytes_of(again.filePath(name)), qPrintable(name + " again"));
      QVERIFY2(bytes == bytes_of(fresh.filePath(name)), qPrintable(name + " in a fresh process"));
    }
  }

  // An export asked to stop throws ExportStopped at its next page and
  // leaves nothing half written: no file, no temporary file.
  void stopped_export_leaves_nothing_data() {
    QTest::addColumn<bool>("pdf");
    QTest::newRow("PDF") << true;
    QTest::newRow("PNG set") << false;
  }

  void stopped_export_leaves_nothing() {
    QFETCH(bool, pdf);
    std::stop_source stop;
    stop.request_stop();
    QTemporaryDir dir;
    if (pdf)
      QVERIFY_THROWS_EXCEPTION(ExportStopped, write_pdf(source("Birds"), ExportOptions(), Orientation::PORTRAIT,
                                                        dir.filePath("c.pdf"), stop.get_token()));
    else
      QVERIFY_THROWS_EXCEPTION(ExportStopped, write_png_set(source("Birds"), ExportOptions(), Orientation::PORTRAIT,
                                                            dir.path(), "c", stop.get_token()));
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  }

  // A row that does not fit its page goes on the next page and only there:
  // the text of the PDF holds every clue and every answer exactly once.
  void every_entry_once_in_the_pdf_text_data() {
    QTest::addColumn<int>("words");
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("line_spacing");
    QTest::newRow("120 words, portrait") << 120 << true << 30 << 1.0;
    QTest::newRow("120 words, landscape") << 120 << false << 30 << 0.9;
    QTest::newRow("150 words, portrait") << 150 << true << 40 << 0.8;
    QTest::newRow("150 words, landscape") << 150 << false << 28 << 0.8;
  }

  void every_entry_once_in_the_pdf_text() {
    QFETCH(int, words);
    QFETCH(bool, portrait);
    QFETCH(int, size);
    QFETCH(double, line_spacing);
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QFAIL("pdftotext (poppler-utils) is not installed");
    ClueMap clues;
    const auto grid = fixtures::long_grid(words / 2, words - words / 2, &clues);
    // The grid shown is another one, so that its letters are not read as answers.
    const ExportSource s = fixtures::source_of(grid, clues, "Long", _view.get());
    ExportOptions options;
    options.clue_font_pt = size;
    options.answer_font_pt = size;
    options.clue_line_spacing = line_spacing;
    options.answer_line_spacing = line_spacing;
    const RenderState state = build_render_state(s, options, portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE);
    QVERIFY(state.puzzle_page_count() > 1 && state.answer_page_count() > 1);
    QTemporaryDir dir;
    write_pdf(s, options, portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE, dir.filePath("long.pdf"));
    const QString text = pdf_text(dir.filePath("long.pdf"));
    QVERIFY(!text.isEmpty());
    for (const auto& [id, w] : grid->words()) {
      // A clue's first words never wrap; the rest of a long one may.
      const QString clue = clues.find(w.display_text)->section(u',', 0, 0);
      QCOMPARE(text.count(QRegularExpression("\\b" + QRegularExpression::escape(clue) + "\\b")), 1);
      QCOMPARE(text.count(QRegularExpression("\\b" + w.display_text + "\\b")), 1);
    }
  }

  // A clue longer than a page goes on over continuation pages, among short
  // clues: the PDF's text holds each of its pieces once, in both of
  // poppler's orders, its letter count after the last, and qpdf finds the
  // file sound.
  void a_clue_longer_than_a_page_reads_whole_in_the_pdf_data() {
    QTest::addColumn<bool>("portrait");
    QTest::newRow("portrait") << true;
    QTest::newRow("landscape") << false;
  }

  void a_clue_longer_than_a_page_reads_whole_in_the_pdf() {
    QFETCH(bool, portrait);
    for (const char* tool : {"pdftotext", "qpdf"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) QFAIL(tool);
    ClueMap clues;
    const auto grid = fixtures::long_grid(20, 20, &clues);
    // 2,000 numbered pieces, about 60,000 characters.
    const int pieces = 2000;
    const QString clue = numbered_clue(pieces, QStringLiteral(" of the very longest clue"));
    QVERIFY(clue.size() > 55000);
    clues.insert_or_assign(QStringLiteral("WORDE"), clue);
    const ExportSource s = fixtures::source_of(grid, clues, "Long", _view.get());
    ExportOptions options;
    options.clue_font_pt = 25;
    const Orientation orientation = portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("long.pdf");
    write_pdf(s, options, orientation, pdf);
    const QString faults = qpdf_faults(pdf);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    const std::optional<QString> past = piece_past_the_margin(pdf_words(pdf), options, orientation);
    QVERIFY2(!past, qPrintable(past.value_or(QString())));
    for (const QStringList& order : {QStringList{}, QStringList{QStringLiteral("-raw")}}) {
      const QString text = pdf_text(pdf, order);
      const std::optional<QString> missed = piece_not_once(text, pieces);
      QVERIFY2(!missed, qPrintable(missed.value_or(QString())));
      QVERIFY(text.contains(QRegularExpression("w2000\\s+of\\s+the\\s+very\\s+longest\\s+clue\\s+\\(5\\)")));
      // The short clues around it, each once.
      for (const int i : {0, 3, 5, 39})
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("\\bClue number %1\\b").arg(i))), 1);
    }
  }

  // A clue of one page's worth and one word more: the word and the letter
  // count come on a continuation page, after the rest of the clue.
  void one_word_past_a_page_goes_on_with_its_letter_count() {
    for (const char* tool : {"pdftotext", "qpdf"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) QFAIL(tool);
    ClueMap clues;
    const auto grid = fixtures::long_grid(1, 3, &clues);  // WORDA, the one across
    ExportOptions options;
    options.clue_font_pt = 25;
    const int content_w = A4_SHORT_PX - 2 * options.margin_h;
    const int content_h = A4_LONG_PX - 2 * options.margin_v;
    // The most words the clue list holds within a page's height from its top.
    auto fits_a_page = [&](int words) {
      clues.insert_or_assign(QStringLiteral("WORDA"), numbered_clue(words));
      const DocPtr doc = build_clues_document(fixtures::source_of(grid, clues, "Long"), options, content_w, 25);
      const QTextBlock clue = doc->find(QStringLiteral("w0001")).block();
      return doc->documentLayout()->blockBoundingRect(clue).bottom() <= content_h;
    };
    int low = 1;
    int high = 9999;
    QVERIFY(fits_a_page(low) && !fits_a_page(high));
    while (high - low > 1) {
      const int mid = (low + high) / 2;
      (fits_a_page(mid) ? low : high) = mid;
    }
    const int words = low + 1;
    clues.insert_or_assign(QStringLiteral("WORDA"), numbered_clue(words));
    const ExportSource s = fixtures::source_of(grid, clues, "Long", _view.get());
    const RenderState state = build_render_state(s, options, Orientation::PORTRAIT);
    const int puzzle_pages = state.puzzle_page_count();
    QVERIFY(puzzle_pages >= 2);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("long.pdf");
    write_pdf(s, options, Orientation::PORTRAIT, pdf);
    const QString faults = qpdf_faults(pdf);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    const std::optional<QString> missed = piece_not_once(pdf_text(pdf), words);
    QVERIFY2(!missed, qPrintable(missed.value_or(QString())));
    // Every line whole within the margins, the last word and the letter
    // count on the last page of the clues, after the rest of the clue.
    const QList<PdfWord> placed = pdf_words(pdf);
    const std::optional<QString> past = piece_past_the_margin(placed, options, Orientation::PORTRAIT);
    QVERIFY2(!past, qPrintable(past.value_or(QString())));
    const QString last_word = QStringLiteral("w%1").arg(words, 4, 10, QChar(u'0'));
    const auto at = [&](const QString& text) {
      return std::find_if(placed.begin(), placed.end(), [&](const PdfWord& w) { return w.text == text; });
    };
    const auto last = at(last_word);
    QVERIFY(last != placed.end() && std::next(last) != placed.end());
    QCOMPARE(last->page, puzzle_pages);
    const PdfWord& count = *std::next(last);
    QCOMPARE(count.text, QStringLiteral("(5)"));
    QCOMPARE(count.page, puzzle_pages);
    QVERIFY(at(QStringLiteral("w0001"))->page < puzzle_pages);
  }

  void clue_strip_without_title_starts_at_the_margin() {
    const ExportSource s = source();
    auto clues = new_export_document();
    clues->setHtml("<p>x</p>");
    clues->setTextWidth(100);
    auto title = new_export_document();
    const QImage strip = render_clues_image(s, ExportOptions(), 2480, 150, *title, 0, 0, *clues);
    QCOMPARE(strip.height(), int(clues->size().height() + 300));
  }

  // The clue strip is drawn and written a band of rows at a time; every
  // pixel is the one a drawing of the whole strip gives, also where a band
  // ends in the middle of a line of text and where lines overlap.
  void banded_clue_strip_matches_the_whole_data() {
    QTest::addColumn<int>("band_rows");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("title_pt");
    QTest::addColumn<int>("clue_pt");
    QTest::addColumn<double>("line_spacing");
    QTest::addColumn<int>("words");  // across, and as many down
    // Text from 64 pixels up is filled as outlines, which the edges of the
    // bands cut through. Bands of one row cut every line at every row, and
    // each draws the text a glyph's height around it: a few words are enough.
    QTest::newRow("one row, largest title and clues") << 1 << "Garden Birds" << 120 << 80 << 1.2 << 4;
    QTest::newRow("7 rows, tight lines") << 7 << "" << 60 << 40 << 0.8 << 14;
    QTest::newRow("37 rows, wide lines") << 37 << "Garden Birds" << 90 << 25 << 2.0 << 14;
    QTest::newRow("1024 rows") << 1024 << "Garden Birds" << 60 << 30 << 1.2 << 14;
  }

  void banded_clue_strip_matches_the_whole() {
    QFETCH(int, band_rows);
    QFETCH(QString, title);
    QFETCH(int, title_pt);
    QFETCH(int, clue_pt);
    QFETCH(double, line_spacing);
    QFETCH(int, words);
    ClueMap clues;
    const ExportSource s = fixtures::source_of(fixtures::long_grid(words, words, &clues), clues, title, _view.get());
    ExportOptions options;
    options.clue_font_pt = clue_pt;
    options.clue_line_spacing = line_spacing;
    options.title_pt = title_pt;
    const RenderState state = build_render_state(s, options, Orientation::PORTRAIT);
    auto draw_whole = [&] {
      return render_clues_image(s, options, 2480, state.margins.h, *state.title_doc, state.title_h, state.title_gap,
                                *state.clues_doc);
    };
    // The first time a size is drawn, Qt may fill its large glyphs a shade
    // differently; in an export the pages have drawn the strip's text before.
    draw_whole();
    const QImage whole = draw_whole();
    QVERIFY(whole.height() > 1000);
    QTemporaryDir dir;
    write_clues_png(s, options, 2480, state.margins.h, *state.title_doc, state.title_h, state.title_gap,
                    *state.clues_doc, dir.filePath("clues.png"), band_rows);
    const QImage written(dir.filePath("clues.png"));
    QCOMPARE(written.size(), whole.size());
    QVERIFY(written == whole.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(written.dotsPerMeterX(), 11811);
  }

  // The bare grid is drawn and written a band of rows at a time; every pixel
  // is the one a drawing of the whole grid gives, with grid-mode squares
  // and numbers, at any band height and any fraction of the source.
  void banded_bare_grid_matches_the_whole_data() {
    QTest::addColumn<int>("band_rows");
    QTest::addColumn<QRectF>("source_rect");
    const QRectF crossing(-140, -40, 330, 250);
    QTest::newRow("one row") << 1 << crossing;
    QTest::newRow("7 rows") << 7 << crossing;
    QTest::newRow("7 rows, fractional source") << 7 << QRectF(-139.7, -40.3, 329.9, 250.45);
    QTest::newRow("one band") << 512 << crossing;
  }

  void banded_bare_grid_matches_the_whole() {
    QFETCH(int, band_rows);
    QFETCH(QRectF, source_rect);
    _grid = fixtures::grid_of({{"CRANE", 0, -2, Direction::ACROSS}, {"HERON", -1, 1, Direction::DOWN}});
    _view = fixtures::view_of(_grid);
    _view->set_grid_mode(true);
    const ExportSource s = source();
    const QImage whole = render_empty_grid_image(s, source_rect);
    // The scene's own drawing of the whole, letters hidden.
    QImage scene_drawn(whole.size(), QImage::Format_ARGB32_Premultiplied);
    scene_drawn.fill(QColor(FLOWER_GARDEN.grid_bg));
    {
      _view->set_hide_letters(true);
      QPainter painter(&scene_drawn);
      painter.setRenderHint(QPainter::Antialiasing);
      _view->scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(whole.size())), source_rect);
      painter.end();
      _view->set_hide_letters(false);
    }
    QVERIFY(whole.convertToFormat(QImage::Format_ARGB32_Premultiplied) == scene_drawn);
    QTemporaryDir dir;
    write_empty_grid_png(s, source_rect, dir.filePath("empty.png"), band_rows);
    const QImage written(dir.filePath("empty.png"));
    QCOMPARE(written.size(), whole.size());
    QCOMPARE(written.format(), QImage::Format_RGB32);  // no alpha channel stored
    QVERIFY(written == whole.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(written.dotsPerMeterX(), 11811);
    check_view_restored();
  }

  void tiny_source_still_gives_a_pixel() {
    QCOMPARE(render_empty_grid_image(source(), QRectF(0, 0, 0.2, 0.2)).size(), QSize(1, 1));
  }

  void unwritable_folder_raises() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("locked");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QFile probe(folder + "/probe");
    if (probe.open(QIODevice::WriteOnly)) {
      probe.remove();
      QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      QSKIP("folder permissions do not bind this user (super-user)");
    }
    QVERIFY_THROWS_EXCEPTION(ExportError,
                             write_pdf(source(), ExportOptions(), Orientation::PORTRAIT, folder + "/c.pdf"));
    QVERIFY_THROWS_EXCEPTION(ExportError, write_png_set(source(), ExportOptions(), Orientation::PORTRAIT, folder, "c"));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    check_view_restored();
  }

  void blocked_target_raises_and_keeps_what_was_there() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("c.pdf"));
    QVERIFY(QDir(dir.path()).mkdir("c_clues.png"));
    QVERIFY_THROWS_EXCEPTION(ExportError,
                             write_pdf(source(), ExportOptions(), Orientation::PORTRAIT, dir.filePath("c.pdf")));
    QVERIFY(QFileInfo(dir.filePath("c.pdf")).isDir());
    QVERIFY_THROWS_EXCEPTION(ExportError,
                             write_png_set(source(), ExportOptions(), Orientation::PORTRAIT, dir.path(), "c"));
    // The pages written before the failure stay; nothing after it is written.
    QVERIFY(QFileInfo::exists(dir.filePath("c_puzzle.png")));
    QVERIFY(!QFileInfo::exists(dir.filePath("c_empty.png")));
  }

  // The pages draw a copy of the scene taken when the source was made: an
  // item of a kind the copy does not know is drawn as it painted itself,
  // and what happens to the live scene afterwards changes nothing.
  void pages_draw_the_scene_as_it_was_taken() {
    ExportOptions options;
    const QRectF cells = _view->letter_cells_bounding_rect();
    auto* mark = _view->scene()->addEllipse(QRectF(cells.left() + 2, cells.top() + 2, 10, 10), QPen(Qt::NoPen),
                                            QBrush(QColor(255, 0, 0)));
    mark->setZValue(10);
    const ExportSource with_mark = source("Birds");
    const RenderState state = build_render_state(with_mark, options, Orientation::PORTRAIT);
    delete mark;  // gone from the live scene before the page is drawn
    auto draw = [&](const ExportSource& s) {
      QImage image(page_width(Orientation::PORTRAIT) / 4, page_height(Orientation::PORTRAIT) / 4,
                   QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.scale(0.25, 0.25);
      paint_answer_page(painter, s, options, state);
      return image;
    };
    auto red_pixels = [](const QImage& image) {
      int count = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == QColor(255, 0, 0);
      return count;
    };
    QVERIFY(red_pixels(draw(with_mark)) > 4);
    QCOMPARE(red_pixels(draw(source("Birds"))), 0);
    check_view_restored();
  }

  // The numbers are drawn at the options' size; the live view keeps its own.
  void painted_grid_uses_the_number_size_option() {
    const ExportSource s = source();
    const RenderState state = build_render_state(s, ExportOptions(), Orientation::PORTRAIT);
    // The top-left corner of the first cell, where its number stands.
    const QRectF number_corner(state.grid_source_rect.left() + GRID_PAD, state.grid_source_rect.top() + GRID_PAD, 26,
                               26);
    auto corner_ink = [&](int num_pt) {
      ExportOptions options;
      options.num_font_pt = num_pt;
      QImage image(260, 260, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      s.scene->render(&painter, QRectF(0, 0, 260, 260), number_corner, CellLook{true, options.num_font_pt});
      painter.end();
      int ink = 0;
      const QColor text(FLOWER_GARDEN.cell_text);
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          ink += std::abs(image.pixelColor(x, y).lightness() - text.lightness()) < 40;
      return ink;
    };
    const int small = corner_ink(9);
    const int large = corner_ink(22);
    QVERIFY2(small > 0 && large > 2 * small, qPrintable(QStringLiteral("%1 %2").arg(small).arg(large)));
    check_view_restored();
  }

  void grid_text_is_in_scene_units() {
    // The letter of a cell is 20 units high in the scene, on any device: the
    // cap height of Quicksand's "C" is about 0.7 of that, 14 scene units.
    _view->set_show_numbers(false);
    const QRectF cell(-112, 0, 52, 52);  // the cell of the C
    const int zoom = 8;
    QImage image(52 * zoom, 52 * zoom, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      _view->scene()->render(&painter, QRectF(0, 0, image.width(), image.height()), cell);
    }
    const QColor ink(FLOWER_GARDEN.cell_text);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 60) {
          if (top < 0) top = y;
          bottom = y;
        }
      }
    }
    QVERIFY(top >= 0);
    const double cap_height = double(bottom - top + 1) / zoom;
    QVERIFY2(cap_height > 12.5 && cap_height < 16.0, qPrintable(QString::number(cap_height)));
  }

  void pages_are_the_same_at_every_screen_scale() {
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) QFAIL("pdftoppm (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString at_one = dir.filePath("scale-1");
    const QString at_one_and_a_half = dir.filePath("scale-1.5");
    QVERIFY(QDir().mkpath(at_one) && QDir().mkpath(at_one_and_a_half));
    QVERIFY(write_pages_at_scale(at_one, "1"));
    QVERIFY(write_pages_at_scale(at_one_and_a_half, "1.5"));
    auto read_ratio = [](const QString& folder) {
      QFile f(folder + "/ratio.txt");
      return f.open(QIODevice::ReadOnly) ? f.readAll().toDouble() : 0.0;
    };
    QCOMPARE(read_ratio(at_one), 1.0);
    QCOMPARE(read_ratio(at_one_and_a_half), 1.5);

    const QStringList images = QDir(at_one).entryList({"*.png"}, QDir::Files, QDir::Name);
    QVERIFY(images.contains("portrait_long_puzzle_2.png") && images.contains("landscape_long_answers_2.png"));
    QCOMPARE(QDir(at_one_and_a_half).entryList({"*.png"}, QDir::Files, QDir::Name), images);
    for (const QString& name : images) {
      const QImage a(at_one + "/" + name);
      const QImage b(at_one_and_a_half + "/" + name);
      QVERIFY2(!a.isNull() && a == b, qPrintable(name));
    }
    for (const QString stem : {"portrait", "landscape"}) {
      const QString pdf_a = dir.filePath(QString("pdf-a-") + stem);
      const QString pdf_b = dir.filePath(QString("pdf-b-") + stem);
      QVERIFY(QDir().mkpath(pdf_a) && QDir().mkpath(pdf_b));
      const QList<QImage> a = pdf_pages(at_one + "/" + stem + ".pdf", pdf_a);
      const QList<QImage> b = pdf_pages(at_one_and_a_half + "/" + stem + ".pdf", pdf_b);
      QCOMPARE(a.size(), 2);
      QVERIFY2(a == b, qPrintable(stem));
    }
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString pages_dir = qEnvironmentVariable(PAGES_DIR_VAR);
  if (!pages_dir.isEmpty()) return write_pages(pages_dir);
  TestPageOutput test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "test_page_output.moc"
