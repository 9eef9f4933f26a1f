// The export dialog: its controls and value labels, the preferences it reads
// and writes, the fit of text sizes and grid share in both orientations, the
// live preview with its continuation pages, sizing, zoom and debounce, the
// note on what leaves the page, a failing render, the styling and the Export
// button's road. The tests drive the dialog through its widgets' object
// names and what they show; what is not drawn as such is read through narrow
// seams: the preview panel's unscaled pages, zoom and page room, and the page
// painters a test puts in place of the export's. The dialog fits, draws and
// writes on a worker thread: a test waits until it is idle before it reads
// what a change did.

#include "app/fake_dialogs.h"
#include "crossword/engine.h"
#include "export/export_documents.h"
#include "export/export_error.h"
#include "export/export_fit.h"
#include "export/export_fixtures.h"
#include "export/render_state.h"
#include "export_dialog/export_dialog.h"
#include "export_dialog/export_option_table.h"
#include "export_dialog/export_options_panel.h"
#include "export_dialog/export_preview_panel.h"
#include "export_dialog/preview_page_column.h"
#include "export_output/page_output.h"
#include "export_output/page_painters.h"
#include "grid/grid_fixtures.h"
#include "grid/grid_view.h"
#include "mixed_clue.h"
#include "support/under_sanitizers.h"
#include "support/x_server.h"
#include "ui/dialog_provider.h"
#include "ui/long_task.h"
#include "ui/session.h"
#include "ui/theme.h"
#include "widgets/eliding_label.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFloat16>  // QCOMPARE of JSON values weighs its qfloat16 overload
#include <QGraphicsDropShadowEffect>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// How long a test waits for the dialog's work: generous, for slow machines
// and the sanitizers.
constexpr int IDLE_DEADLINE_MS = 60000;

// The page painters a test puts in place of the export's: they count how
// often the preview draws, or fail part way through a page. They run on the
// dialog's worker thread.
std::atomic<int> g_paints{0};
void counting_painter(QPainter&, const ExportSource&, const ExportOptions&, const RenderState&, int) { ++g_paints; }
void failing_painter(QPainter&, const ExportSource&, const ExportOptions&, const RenderState&, int) {
  throw ExportError(QStringLiteral("page could not be drawn"));
}

// A painter that counts, counts the pages drawn with the title rule, and
// holds the worker inside the first page of index g_hold_at until the test
// lets it go (or a deadline passes, so that a failed test never hangs).
std::atomic<int> g_ruled_paints{0};
std::atomic<int> g_hold_at{-1};
std::atomic<bool> g_held{false};
std::atomic<bool> g_released{false};
std::atomic<bool> g_hold_left{false};  // the held page has ended
void holding_painter(QPainter&, const ExportSource&, const ExportOptions& options, const RenderState&, int index) {
  ++g_paints;
  if (options.show_title_rule) ++g_ruled_paints;
  int hold = index;
  if (!g_hold_at.compare_exchange_strong(hold, -1)) return;
  g_held = true;
  QDeadlineTimer deadline(IDLE_DEADLINE_MS);
  while (!g_released && !deadline.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_hold_left = true;
}

// Holds the worker in holding_painter at the next page of `index` drawn,
// until release() or the end of the scope.
class PageHold {
 public:
  explicit PageHold(int index) {
    g_held = false;
    g_released = false;
    g_hold_left = false;
    g_hold_at = index;
  }
  ~PageHold() { release(); }
  PageHold(const PageHold&) = delete;
  PageHold& operator=(const PageHold&) = delete;
  // Whether the worker has come to the page and waits there.
  [[nodiscard]] static bool wait_held() {
    return QTest::qWaitFor([] { return g_held.load(); }, IDLE_DEADLINE_MS);
  }
  // The same without running the event loop: what the worker handed over
  // before it came to the page waits in the queue.
  [[nodiscard]] static bool wait_held_quietly() {
    const QDeadlineTimer deadline(IDLE_DEADLINE_MS);
    while (!g_held && !deadline.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_held;
  }
  static void release() {
    g_hold_at = -1;
    g_released = true;
  }
};

ClueMap clues_for(const GridState& grid) {
  ClueMap clues;
  for (const auto& [id, w] : grid.words()) clues.insert_or_assign(w.clue_key(), QStringLiteral("A clue"));
  return clues;
}

bool all_cells(const CrosswordView& view, bool hidden, int num_pt) {
  for (const auto& [pos, cell] : view.current_cells())
    if (cell->hide_letter() != hidden || cell->num_font_pt() != num_pt) return false;
  return !view.current_cells().empty();
}

// Pixels near `text` in the drop-down part at the right of a combo box.
int arrow_pixels(const QImage& box, QColor text) {
  int count = 0;
  for (int y = 0; y < box.height(); ++y)
    for (int x = box.width() - 24; x < box.width(); ++x) count += fixtures::near_color(box.pixelColor(x, y), text, 40);
  return count;
}

// The translucent red of the margin guides over the page.
bool is_guide(QColor c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; }

// The dialog's widgets, found by their object names.
template <typename W>
W* named(const QWidget* d, const QString& name) {
  W* w = d->findChild<W*>(name);
  if (!w) qFatal("no widget named %s", qPrintable(name));
  return w;
}
QCheckBox* box(const QWidget* d, const char* name) { return named<QCheckBox>(d, QLatin1String(name)); }
QComboBox* combo(const QWidget* d, const char* name) { return named<QComboBox>(d, QLatin1String(name)); }
QPushButton* button(const QWidget* d, const char* name) { return named<QPushButton>(d, QLatin1String(name)); }
// A slider row's slider, name and value label.
QSlider* slider(const QWidget* d, const QString& row) { return named<QSlider>(d, row + QStringLiteral("Slider")); }
QLabel* name_label(const QWidget* d, const QString& row) { return named<QLabel>(d, row + QStringLiteral("Name")); }
QLabel* value_label(const QWidget* d, const QString& row) { return named<QLabel>(d, row + QStringLiteral("Value")); }
QWidget* options_panel(const QWidget* d) { return named<QWidget>(d, QStringLiteral("exportOptions")); }
ExportPreviewPanel* preview(const QWidget* d) { return named<ExportPreviewPanel>(d, QStringLiteral("exportPreview")); }
QTabWidget* tabs(const QWidget* d) { return named<QTabWidget>(d, QStringLiteral("previewTabs")); }
ElidingLabel* notice(const QWidget* d) { return named<ElidingLabel>(d, QStringLiteral("previewNotice")); }
// The timer that holds the redraw back while sliders move.
QTimer* debounce(const QWidget* d) { return named<QTimer>(d, QStringLiteral("previewDebounce")); }
// The title alignment buttons: Left, Centre, Right.
QList<QAbstractButton*> align_buttons(const QWidget* d) {
  return {named<QAbstractButton>(d, QStringLiteral("alignLeft")),
          named<QAbstractButton>(d, QStringLiteral("alignCentre")),
          named<QAbstractButton>(d, QStringLiteral("alignRight"))};
}
// The pages of a tab (0 the puzzle, 1 the answer key), top to bottom.
PreviewPageColumn* column(const QWidget* d, int tab) {
  return named<PreviewPageColumn>(d, tab == 0 ? QStringLiteral("puzzlePages") : QStringLiteral("answerPages"));
}
size_t pages_shown(const QWidget* d, int tab) { return column(d, tab)->page_count(); }
// What a page shows, scaled for the preview; none where it is not scaled.
QImage page(const QWidget* d, int tab, size_t index) { return column(d, tab)->scaled(index); }
// The scroll area of a tab's pages.
QScrollArea* page_area(const QWidget* d, int tab) {
  return qobject_cast<QScrollArea*>(named<QTabWidget>(d, QStringLiteral("previewTabs"))->widget(tab));
}
// The pages of a tab in its scroll area's view: the first, and the one past
// the last.
std::pair<size_t, size_t> in_view(const QWidget* d, int tab) {
  const QWidget* viewport = page_area(d, tab)->viewport();
  return column(d, tab)->pages_in(QRect(column(d, tab)->mapFrom(viewport, QPoint(0, 0)), viewport->size()));
}

// The ways out of the dialog, as rows of a test's data.
void add_ways_to_leave() {
  QTest::addColumn<QString>("way");
  QTest::newRow("Cancel") << QStringLiteral("Cancel");
  QTest::newRow("Escape") << QStringLiteral("Escape");
  QTest::newRow("close button") << QStringLiteral("close");
}

// Leaves the dialog the way a row of add_ways_to_leave names.
void leave(QDialog* d, const QString& way) {
  if (way == QStringLiteral("Cancel"))
    QTest::mouseClick(button(d, "cancelButton"), Qt::LeftButton);
  else if (way == QStringLiteral("Escape"))
    QTest::keyClick(d, Qt::Key_Escape);
  else
    QVERIFY(d->close());
}

// What an export left in `folder`, named by `stem`: the names of finished
// files only (no temporary file), a PDF that qpdf finds whole and PNG
// images that read whole.
void verify_whole_files(const QDir& folder, const QString& stem) {
  const QRegularExpression finished_name(
      QStringLiteral("^%1(\\.pdf|_(puzzle|answers)(_[0-9]+)?\\.png|_(clues|empty)\\.png)$").arg(stem));
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    QVERIFY2(finished_name.match(name).hasMatch(), qPrintable(name));
    if (name.endsWith(QStringLiteral(".pdf"))) {
      QProcess check;
      check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), folder.filePath(name)});
      QVERIFY(check.waitForFinished(IDLE_DEADLINE_MS));
      QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
               check.readAllStandardOutput().constData());
    } else {
      QImageReader reader(folder.filePath(name));
      QVERIFY2(!reader.read().isNull(), qPrintable(name + QStringLiteral(": ") + reader.errorString()));
    }
  }
}

// Set in the environment of the test program run again as the child that
// opens the dialog on a real X screen.
const char* const X_SCREEN_CHILD = "LORVI_TEST_EXPORT_DIALOG_ON_X";
// The longest the window's thread may go without answering.
constexpr int LONGEST_SILENCE_MS = 250;

// The child: a window whose button opens the export dialog of a crossword
// with one clue of 40,000 characters of many scripts, as the main window
// does, on the X screen it is given, with two cores (the same on every
// machine, and where work that holds the window still shows most). It
// prints the longest gap between the ticks of a 10 ms timer on the window's
// thread from the click until the preview is ready ("opening"), and then
// while the pages are zoomed in step by step to the most, scrolled through
// to the last page, the other tab shown and the pages fitted to the window
// again ("viewing").
int x_screen_child() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 2) {
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &two);
        ++taken;
      }
    sched_setaffinity(0, sizeof(two), &two);
  }
  int argc = 1;
  char name[] = "test_export_dialog";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  CrosswordView::set_animation_time_scale(0.0);
  CrosswordView view;
  view.resize(600, 400);
  const GridStatePtr grid = fixtures::small_layout();
  view.update_grid(grid);
  ClueMap clues = clues_for(*grid);
  clues.insert_or_assign(grid->words().begin()->second.clue_key(), mixed_script_clue(40000));

  QWidget window;
  auto* open = new QPushButton(QStringLiteral("Export Crossword"), &window);
  window.resize(400, 200);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 2;

  QElapsedTimer clock;
  clock.start();
  qint64 last_tick = 0;
  qint64 longest = 0;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last_tick);
    last_tick = now;
  });
  const auto restart = [&] {
    last_tick = clock.elapsed();
    longest = 0;
  };
  qint64 opening = -1;
  qint64 viewing = -1;
  QObject::connect(open, &QPushButton::clicked, [&] {
    ExportDialog dialog(grid, clues, &view, &window, QStringLiteral("Long"));
    // What is done once the preview is ready, one step at a time, each once
    // the dialog has nothing left to do.
    std::vector<std::function<void()>> steps;
    for (int i = 0; i < 12; ++i) steps.emplace_back([&] { button(&dialog, "zoomInButton")->click(); });
    for (int i = 1; i <= 8; ++i)
      steps.emplace_back([&dialog, i] {
        QScrollBar* bar = page_area(&dialog, 0)->verticalScrollBar();
        bar->setValue(bar->maximum() * i / 8);
      });
    steps.emplace_back([&] { tabs(&dialog)->setCurrentIndex(1); });
    steps.emplace_back([&] { button(&dialog, "zoomFitButton")->click(); });
    size_t next = 0;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
      if (dialog.busy()) return;
      if (next == steps.size()) {
        viewing = longest;
        step.stop();
        dialog.reject();
        return;
      }
      steps[next++]();
    });
    QObject::connect(&dialog, &ExportDialog::preview_ready, [&] {
      if (opening >= 0) return;
      opening = longest;
      restart();
      step.start(100);
    });
    dialog.exec();
  });
  QTimer::singleShot(0, open, [&] {
    restart();
    ticks.start(10);
    open->click();
    std::printf("opening %lld\nviewing %lld\n", opening, viewing);
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  return QApplication::exec();
}

// Reads one option's value as the slider holds it (hundredths for the
// fractional ones). A type of its own: Qt's data rows need a type whose name
// is already in Qt's normal form.
using OptionReader = std::function<int(const ExportOptions&)>;

}  // namespace

Q_DECLARE_METATYPE(OptionReader)

class TestExportDialog : public QObject {
  Q_OBJECT

 public:
  static void initMain() {
    if (qEnvironmentVariableIsSet(X_SCREEN_CHILD)) std::exit(x_screen_child());
  }

 private:
  QTemporaryDir _home;
  std::unique_ptr<CrosswordView> _view;
  GridStatePtr _grid;
  std::unique_ptr<SessionManager> _session;
  GridStatePtr _long_grid;
  ClueMap _long_clues;
  // A crossword of 3,000 words as the layout engine lays them out, shown in
  // a view of its own; made by the first test that needs it.
  GridStatePtr _big_grid;
  std::unique_ptr<CrosswordView> _big_view;

  // A dialog on the short crossword. It opens at once: its fit and pages
  // follow on a worker (see idle()).
  std::unique_ptr<ExportDialog> open(const QString& title = QString(), SessionManager* session = nullptr) {
    return std::make_unique<ExportDialog>(_grid, clues_for(*_grid), _view.get(), nullptr, title, session);
  }

  // A dialog on a crossword of `words` words, too long for one page.
  // The crossword of the last such dialog is kept in _long_grid and _long_clues.
  std::unique_ptr<ExportDialog> open_long(int words, SessionManager* session = nullptr,
                                          const PagePainters& painters = export_page_painters()) {
    _long_clues = {};
    _long_grid = fixtures::long_grid(words / 2, words - words / 2, &_long_clues);
    return std::make_unique<ExportDialog>(_long_grid, _long_clues, _view.get(), nullptr, QStringLiteral("Long"),
                                          session, painters);
  }

  // What the last long crossword's pages are made from.
  ExportSource long_source() const {
    return fixtures::source_of(_long_grid, _long_clues, QStringLiteral("Long"), _view.get());
  }

  // Waits until the dialog has nothing left to do: no fit, pages or export
  // on its worker and no slider move held back. False when the deadline
  // passed first.
  [[nodiscard]] static bool idle(const ExportDialog* d) {
    return QTest::qWaitFor([d] { return !d->busy() && !debounce(d)->isActive(); }, IDLE_DEADLINE_MS);
  }

  // A store whose settings hold `settings` (JSON text).
  SessionManager* store_with(const char* settings) {
    QDir().mkpath(_home.filePath(QStringLiteral(".lorvis_crosswords")));
    QFile f(_home.filePath(QStringLiteral(".lorvis_crosswords/session.json")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QByteArray("{\"settings\": ") + settings + "}");
    f.close();
    _session = std::make_unique<SessionManager>();
    _session->load();
    return _session.get();
  }

 private slots:
  void initTestCase() {
    QVERIFY(_home.isValid());
    qputenv("HOME", QFile::encodeName(_home.path()));
    CrosswordView::set_animation_time_scale(0.0);
    _view = std::make_unique<CrosswordView>();
    _view->resize(600, 400);
    _grid = fixtures::small_layout();
    _view->update_grid(_grid);
    QTRY_VERIFY(!_view->current_cells().empty());
  }

  void cleanup() {
    _session.reset();
    // Work left by a dialog that went ends before the next test counts pages.
    PageHold::release();
    BackgroundJob::wait_for_work_let_go();
    g_paints = 0;
    g_ruled_paints = 0;
    ThemeManager::instance()->set_theme(FLOWER_GARDEN);
  }

  // ------------------------------------------------------------ controls

  void opening_in_landscape_fits_only_the_clue_size() {
    auto d = open(QString(), store_with(R"({"export_format": "pdf", "export_orientation": "landscape"})"));
    QVERIFY(idle(d.get()));
    QCOMPARE(d->windowTitle(), QStringLiteral("Export Crossword"));
    QVERIFY(box(d.get(), "formatPdf")->isChecked());
    QVERIFY(!box(d.get(), "formatPng")->isChecked() && !box(d.get(), "formatCsv")->isChecked() &&
            !box(d.get(), "formatTxt")->isChecked());
    QCOMPARE(combo(d.get(), "orientation")->currentText(), QStringLiteral("Landscape"));
    const ExportOptions o = d->options();
    QCOMPARE(o.margin_h, 150);
    QCOMPARE(o.margin_v, 150);
    QCOMPARE(o.grid_pct, 0.7);
    QCOMPARE(o.title_pt, 60);
    QCOMPARE(o.title_align, QStringLiteral("center"));
    QCOMPARE(o.show_title_rule, false);
    QCOMPARE(o.clue_font_pt, 60);  // both short lists fit their column at the largest size
    QCOMPARE(o.clue_line_spacing, 1.2);
    QCOMPARE(o.answer_font_pt, 18);
    QCOMPARE(o.export_font, QStringLiteral("Quicksand"));
    QCOMPARE(o.num_font_pt, 14);
    QCOMPARE(o.anchor_title, 0);
    QCOMPARE(o.anchor_grid, 0);
    QCOMPARE(o.anchor_clues, 0);
    QCOMPARE(o.anchor_answers, 0);
    QCOMPARE(o.answer_line_spacing, 1.1);
    QVERIFY(!box(d.get(), "marginGuides")->isChecked());
    const QStringList labels = {
        value_label(d.get(), "titleSize")->text(),     value_label(d.get(), "gridSize")->text(),
        value_label(d.get(), "numberSize")->text(),    value_label(d.get(), "clueSize")->text(),
        value_label(d.get(), "clueSpacing")->text(),   value_label(d.get(), "answerSize")->text(),
        value_label(d.get(), "answerSpacing")->text(), value_label(d.get(), "marginH")->text(),
        value_label(d.get(), "marginV")->text(),       value_label(d.get(), "anchorTitle")->text(),
        value_label(d.get(), "anchorAnswers")->text()};
    QCOMPARE(labels, (QStringList{"60 pt", "70%", "14 pt", "60 pt", "1.2x", "18 pt", "1.1x", "150", "150", "0", "0"}));
    QCOMPARE(preview(d.get())->zoom(), 1.0);
    QCOMPARE(tabs(d.get())->tabText(0), QStringLiteral("Puzzle"));
    QCOMPARE(tabs(d.get())->tabText(1), QStringLiteral("Answer Key"));
    QCOMPARE(button(d.get(), "exportButton")->text(), QStringLiteral("Export\u2026"));
    QCOMPARE(button(d.get(), "zoomOutButton")->text(), QStringLiteral("\u2212"));
    QCOMPARE(combo(d.get(), "typeface")->count(), 5);
    QCOMPARE(combo(d.get(), "typeface")->itemText(4), QStringLiteral("Didot"));
  }

  // Each slider covers the range its option is laid out for, steps by its
  // single step under the arrow keys and sets its own option: the value the
  // pages are made with (fractions in hundredths) and the value label.
  void slider_ranges_and_steps_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("label");  // at min + step
    using O = ExportOptions;
    const auto whole = [](int O::*field) { return OptionReader([field](const O& o) { return o.*field; }); };
    const auto hundredths = [](double O::*field) {
      return OptionReader([field](const O& o) { return int(std::lround(o.*field * 100)); });
    };
    QTest::addColumn<OptionReader>("option");
    QTest::newRow("title") << "titleSize" << 20 << 120 << 2 << "22 pt" << whole(&O::title_pt);
    QTest::newRow("grid") << "gridSize" << 30 << 90 << 5 << "35%" << hundredths(&O::grid_pct);
    QTest::newRow("numbers") << "numberSize" << 6 << 24 << 1 << "7 pt" << whole(&O::num_font_pt);
    QTest::newRow("clue size") << "clueSize" << 7 << 60 << 1 << "8 pt" << whole(&O::clue_font_pt);
    QTest::newRow("clue spacing") << "clueSpacing" << 80 << 200 << 5 << "0.8x" << hundredths(&O::clue_line_spacing);
    QTest::newRow("answer size") << "answerSize" << 7 << 60 << 1 << "8 pt" << whole(&O::answer_font_pt);
    QTest::newRow("answer spacing") << "answerSpacing" << 80 << 200 << 5 << "0.8x"
                                    << hundredths(&O::answer_line_spacing);
    QTest::newRow("margin l/r") << "marginH" << 50 << 500 << 10 << "60" << whole(&O::margin_h);
    QTest::newRow("margin t/b") << "marginV" << 50 << 500 << 10 << "60" << whole(&O::margin_v);
    QTest::newRow("anchor title") << "anchorTitle" << -300 << 300 << 10 << "-290" << whole(&O::anchor_title);
    QTest::newRow("anchor grid") << "anchorGrid" << -300 << 300 << 10 << "-290" << whole(&O::anchor_grid);
    QTest::newRow("anchor clues") << "anchorClues" << -300 << 300 << 10 << "-290" << whole(&O::anchor_clues);
    QTest::newRow("anchor answers") << "anchorAnswers" << -300 << 300 << 10 << "-290" << whole(&O::anchor_answers);
  }
  void slider_ranges_and_steps() {
    QFETCH(QString, row);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, step);
    QFETCH(QString, label);
    QFETCH(OptionReader, option);
    auto d = open();
    QVERIFY(idle(d.get()));
    QSlider* s = slider(d.get(), row);
    QCOMPARE(s->minimum(), min);
    QCOMPARE(s->maximum(), max);
    // The arrow keys move by the single step.
    s->setValue(min);
    s->setFocus();
    QTest::keyClick(s, Qt::Key_Right);
    QCOMPARE(s->value(), min + step);
    QCOMPARE(option(d->options()), min + step);
    QCOMPARE(value_label(d.get(), row)->text(), label);
  }

  void spacing_labels_round_half_to_even_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    const std::pair<int, const char*> rows[] = {
        {80, "0.8x"},  {85, "0.8x"},  {90, "0.9x"},  {95, "0.9x"},  {100, "1.0x"}, {105, "1.1x"}, {110, "1.1x"},
        {115, "1.1x"}, {120, "1.2x"}, {125, "1.2x"}, {130, "1.3x"}, {135, "1.4x"}, {140, "1.4x"}, {145, "1.4x"},
        {150, "1.5x"}, {155, "1.6x"}, {160, "1.6x"}, {165, "1.6x"}, {170, "1.7x"}, {175, "1.8x"}, {180, "1.8x"},
        {185, "1.9x"}, {190, "1.9x"}, {195, "1.9x"}, {200, "2.0x"}};
    for (const auto& [value, text] : rows) QTest::newRow(text) << value << QString::fromLatin1(text);
  }
  void spacing_labels_round_half_to_even() {
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(spacing_text(value), text);
  }

  void handlers_write_their_own_labels() {
    auto d = open();
    QVERIFY(idle(d.get()));
    slider(d.get(), "titleSize")->setValue(61);
    slider(d.get(), "gridSize")->setValue(30);
    slider(d.get(), "clueSpacing")->setValue(135);
    slider(d.get(), "answerSpacing")->setValue(175);
    slider(d.get(), "marginH")->setValue(151);
    slider(d.get(), "anchorClues")->setValue(-300);
    slider(d.get(), "anchorTitle")->setValue(10);
    QCOMPARE(value_label(d.get(), "titleSize")->text(), QStringLiteral("61 pt"));
    QCOMPARE(value_label(d.get(), "gridSize")->text(), QStringLiteral("30%"));
    QCOMPARE(d.get()->options().grid_pct, 0.3);
    QCOMPARE(value_label(d.get(), "clueSpacing")->text(), QStringLiteral("1.4x"));
    QCOMPARE(d.get()->options().clue_line_spacing, 1.35);
    QCOMPARE(value_label(d.get(), "answerSpacing")->text(), QStringLiteral("1.8x"));
    QCOMPARE(value_label(d.get(), "marginH")->text(), QStringLiteral("151"));
    // Each anchor row writes its own label only.
    QCOMPARE(value_label(d.get(), "anchorClues")->text(), QStringLiteral("-300"));
    QCOMPARE(value_label(d.get(), "anchorTitle")->text(), QStringLiteral("10"));
    QCOMPARE(value_label(d.get(), "anchorGrid")->text(), QStringLiteral("0"));
    QCOMPARE(value_label(d.get(), "anchorAnswers")->text(), QStringLiteral("0"));
    QCOMPARE(d->options().anchor_clues, -300);

    combo(d.get(), "typeface")->setCurrentIndex(3);
    QCOMPARE(d.get()->options().export_font, QStringLiteral("Georgia"));
    QAbstractButton* left = align_buttons(d.get()).at(0);
    QTest::mouseClick(left, Qt::LeftButton);
    QTest::mouseClick(left, Qt::LeftButton);
    QCOMPARE(d.get()->options().title_align, QStringLiteral("left"));
    QVERIFY(left->isChecked());
  }

  // Scrolling the option column with the wheel moves no slider and changes
  // no drop-down box on the way; one that was clicked or tabbed to takes the
  // wheel.
  void wheel_scrolls_the_column_unless_a_control_has_focus() {
    auto d = open();
    QVERIFY(idle(d.get()));
    d->resize(d->width(), 520);
    d->show();
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d.get()));
    QScrollBar* column = options_panel(d.get())->findChild<QScrollArea*>()->verticalScrollBar();
    QTRY_VERIFY(column->maximum() > 0);
    // A turn of the wheel over a slider, as the window system delivers it.
    const auto wheel_over = [](QWidget* w) {
      const QPointF at = QRectF(w->rect()).center();
      QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QSpontaneKeyEvent::setSpontaneous(&event);
      QApplication::instance()->notify(w, &event);
    };
    const auto value_of = [](QWidget* w) {
      if (auto* box = qobject_cast<QComboBox*>(w)) return box->currentIndex();
      return qobject_cast<QSlider*>(w)->value();
    };
    QList<QWidget*> controls = {combo(d.get(), "orientation"), slider(d.get(), "titleSize"), combo(d.get(), "typeface"),
                                slider(d.get(), "marginH")};
    for (QWidget* control : controls) {
      // Brought into view first: the wheel can only be turned over what is shown.
      options_panel(d.get())->findChild<QScrollArea*>()->ensureWidgetVisible(control, 0, 0);
      column->setValue(std::max(0, column->value() - 1));
      const int value = value_of(control);
      const int scrolled = column->value();
      wheel_over(control);
      QCOMPARE(value_of(control), value);
      QVERIFY(!control->hasFocus());
      QVERIFY2(column->value() > scrolled, qPrintable(control->objectName()));
    }
    QComboBox* typeface = combo(d.get(), "typeface");
    typeface->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(typeface->hasFocus());
    const int index = typeface->currentIndex();
    wheel_over(typeface);
    QVERIFY(typeface->currentIndex() != index);

    QSlider* focused = slider(d.get(), "marginH");
    focused->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(focused->hasFocus());
    const int value = focused->value();
    const int scrolled = column->value();
    wheel_over(focused);
    QVERIFY(focused->value() < value);
    QCOMPARE(value_label(d.get(), "marginH")->text(), QString::number(focused->value()));
    QCOMPARE(column->value(), scrolled);
  }

  // The typeface has a group of its own; the grid share, which only portrait
  // pages use, is disabled in landscape and says why.
  void typeface_labelled_and_grid_share_for_portrait_only() {
    auto d = open();
    QVERIFY(idle(d.get()));
    auto* column = qobject_cast<QVBoxLayout*>(combo(d.get(), "typeface")->parentWidget()->layout());
    auto* heading = qobject_cast<QLabel*>(column->itemAt(column->indexOf(combo(d.get(), "typeface")) - 1)->widget());
    QVERIFY(heading);
    QCOMPARE(heading->text(), QStringLiteral("Typeface"));
    QCOMPARE(heading->buddy(), combo(d.get(), "typeface"));

    const QList<QWidget*> grid_row = {name_label(d.get(), "gridSize"), slider(d.get(), "gridSize"),
                                      value_label(d.get(), "gridSize")};
    for (QWidget* w : grid_row) QVERIFY(w->isEnabled() && w->toolTip().isEmpty());
    combo(d.get(), "orientation")->setCurrentIndex(1);
    for (QWidget* w : grid_row) {
      QVERIFY(!w->isEnabled());
      QCOMPARE(w->toolTip(),
               QStringLiteral("Applies to portrait pages: a landscape page fits the crossword to its column"));
    }
    // The number size applies to both orientations.
    QVERIFY(slider(d.get(), "numberSize")->isEnabled());
    combo(d.get(), "orientation")->setCurrentIndex(0);
    for (QWidget* w : grid_row) QVERIFY(w->isEnabled() && w->toolTip().isEmpty());
    // A dialog that opens in landscape starts with the row disabled.
    auto ls = open(QString(), store_with(R"({"export_orientation": "landscape"})"));
    QVERIFY(idle(ls.get()));
    QVERIFY(!slider(ls.get(), "gridSize")->isEnabled());
    QVERIFY(!value_label(ls.get(), "gridSize")->toolTip().isEmpty());
  }

  // ------------------------------------------------------------ preferences

  void preselects_format_and_orientation_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<bool>("png");
    QTest::addColumn<int>("orientation");
    QTest::newRow("png landscape") << QByteArray(R"({"export_format": "png", "export_orientation": "landscape"})")
                                   << false << true << 1;
    QTest::newRow("other case") << QByteArray(R"({"export_format": "PNG", "export_orientation": "Landscape"})") << true
                                << false << 0;
    QTest::newRow("not text") << QByteArray(R"({"export_format": 3, "export_orientation": null})") << true << false
                              << 0;
    QTest::newRow("settings not a map") << QByteArray("[1, 2]") << true << false << 0;
  }
  void preselects_format_and_orientation() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, pdf);
    QFETCH(bool, png);
    QFETCH(int, orientation);
    auto d = open(QString(), store_with(settings.constData()));
    QVERIFY(idle(d.get()));
    QCOMPARE(box(d.get(), "formatPdf")->isChecked(), pdf);
    QCOMPARE(box(d.get(), "formatPng")->isChecked(), png);
    QVERIFY(!box(d.get(), "formatCsv")->isChecked() && !box(d.get(), "formatTxt")->isChecked());
    QCOMPARE(combo(d.get(), "orientation")->currentIndex(), orientation);
  }

  void open_folder_box_follows_its_preference() {
    // Absent: ticked, and opening writes nothing.
    SessionManager* s = store_with("{}");
    {
      auto d = open(QString(), s);
      QVERIFY(idle(d.get()));
      QVERIFY(box(d.get(), "openFolder")->isChecked());
      QVERIFY(!s->find({"settings", "open_folder_after_export"}));
      QVERIFY(!s->save_pending());
      box(d.get(), "openFolder")->setChecked(false);
      QCOMPARE(s->get("settings.open_folder_after_export"), Json(false));
    }
    auto reopened = open(QString(), s);
    QVERIFY(idle(reopened.get()));
    QVERIFY(!box(reopened.get(), "openFolder")->isChecked());
    // Without a store the box starts ticked and toggles go nowhere.
    auto bare = open();
    QVERIFY(idle(bare.get()));
    QVERIFY(box(bare.get(), "openFolder")->isChecked());
    box(bare.get(), "openFolder")->setChecked(false);
  }

  // ------------------------------------------------------------ fit

  void fit_at_opening_sets_sliders_silently() {
    auto d = open(QStringLiteral("Garden Birds"));
    // The fitted values reach the sliders once the fit has run: no change
    // is told of, and the pages are drawn once, after the fit.
    auto* panel = named<ExportOptionsPanel>(d.get(), QStringLiteral("exportOptions"));
    QSignalSpy moved(panel, &ExportOptionsPanel::slider_moved);
    QSignalSpy changed(panel, &ExportOptionsPanel::option_changed);
    QSignalSpy ready(d.get(), &ExportDialog::preview_ready);
    QVERIFY(idle(d.get()));
    QCOMPARE(moved.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(ready.count(), 1);
    // A short list fits at the largest sizes and the first spacings.
    QCOMPARE(d.get()->options().clue_font_pt, 60);
    QCOMPARE(value_label(d.get(), "clueSize")->text(), QStringLiteral("60 pt"));
    QCOMPARE(value_label(d.get(), "clueSpacing")->text(), QStringLiteral("1.2x"));
    QCOMPARE(value_label(d.get(), "answerSize")->text(),
             QString::number(d.get()->options().answer_font_pt) + QStringLiteral(" pt"));
    QVERIFY(d.get()->options().answer_font_pt > 18);
    QCOMPARE(value_label(d.get(), "answerSpacing")->text(), QStringLiteral("1.1x"));
    QCOMPARE(value_label(d.get(), "gridSize")->text(),
             QString::number(slider(d.get(), "gridSize")->value()) + QStringLiteral("%"));
    // Without a title the grid gets the title's room and its gap.
    auto untitled = open();
    QVERIFY(idle(untitled.get()));
    QVERIFY(slider(untitled.get(), "gridSize")->value() > slider(d.get(), "gridSize")->value());
    QCOMPARE(untitled.get()->options().clue_font_pt, 60);

    // Lists that fit keep to one page in each tab.
    QCOMPARE(preview(d.get())->pages().puzzle.size(), size_t(1));
    QCOMPARE(preview(d.get())->pages().answers.size(), size_t(1));
    QVERIFY(pages_shown(d.get(), 0) == 1 && pages_shown(d.get(), 1) == 1);

    // The portrait fit does not run again when the orientation changes.
    auto ls = open(QString(), store_with(R"({"export_orientation": "landscape"})"));
    QVERIFY(idle(ls.get()));
    slider(ls.get(), "clueSize")->setValue(33);
    combo(ls.get(), "orientation")->setCurrentIndex(0);
    QVERIFY(idle(ls.get()));
    QCOMPARE(ls.get()->options().clue_font_pt, 33);
    QCOMPARE(value_label(ls.get(), "gridSize")->text(), QStringLiteral("70%"));
  }

  // The fit passes over sizes whose lists are too tall by far without
  // laying them out; it finds what laying out every size it tries finds.
  void fit_finds_what_laying_out_every_size_finds_data() {
    QTest::addColumn<int>("words");
    QTest::newRow("fits at the largest size") << 12;
    QTest::newRow("fits at a middle size") << 30;
    QTest::newRow("fits at a smaller spacing") << 46;
    QTest::newRow("fits at the smallest spacing") << 55;
    QTest::newRow("fits nowhere") << 90;
  }

  void fit_finds_what_laying_out_every_size_finds() {
    QFETCH(int, words);
    ClueMap clues;
    const GridStatePtr grid = fixtures::long_grid(words / 2, words - words / 2, &clues);
    const ExportDialog d(grid, clues, _view.get(), nullptr, QStringLiteral("Long"), nullptr);
    QVERIFY(idle(&d));
    ExportSource source = fixtures::source_of(grid, clues, QStringLiteral("Long"), _view.get());
    const ExportOptions base;
    const int content_w = 2480 - 2 * base.margin_h;
    const auto clue_height = [&](int pt, int spacing) {
      ExportOptions trial = base;
      trial.clue_line_spacing = spacing / 100.0;
      return build_clues_document(source, trial, content_w, pt)->size().height();
    };
    const auto answer_height = [&](int pt, int spacing) {
      ExportOptions trial = base;
      trial.answer_line_spacing = spacing / 100.0;
      return build_answer_document_at_size(source, trial, content_w, pt)->size().height();
    };
    const double title_h = build_title_document(source, base, content_w)->size().height();
    const export_fit::TextFit plain =
        export_fit::fit_text_sizes(3508 - 2 * base.margin_v, base.margin_v, true, title_h, clue_height, answer_height);
    QCOMPARE(d.options().clue_font_pt, plain.clue_pt);
    QCOMPARE(slider(&d, "clueSpacing")->value(), plain.clue_spacing_x100);
    QCOMPARE(slider(&d, "gridSize")->value(), plain.grid_pct);
    QCOMPARE(d.options().answer_font_pt, plain.answer_pt);
    QCOMPARE(slider(&d, "answerSpacing")->value(), plain.answer_spacing_x100);
  }

  void landscape_fit_runs_on_each_switch_to_landscape() {
    auto d = open_long(40);
    QVERIFY(idle(d.get()));
    // Switched to landscape: the largest size, up to 60, at which the column
    // holds both lists, set without a change of its own.
    QSignalSpy moved(named<ExportOptionsPanel>(d.get(), QStringLiteral("exportOptions")),
                     &ExportOptionsPanel::slider_moved);
    combo(d.get(), "orientation")->setCurrentIndex(1);
    QVERIFY(idle(d.get()));
    const int fitted = d.get()->options().clue_font_pt;
    QCOMPARE(value_label(d.get(), "clueSize")->text(), QString::number(fitted) + QStringLiteral(" pt"));
    QCOMPARE(moved.count(), 0);
    const ExportSource source = long_source();
    const ExportOptions at_fit = d->options();
    const double room = landscape_clue_room(source, at_fit);
    QVERIFY(landscape_clue_lists_height(source, at_fit, fitted) <= room);
    if (fitted < 60) QVERIFY(landscape_clue_lists_height(source, at_fit, fitted + 1) > room);
    QVERIFY(fitted > 25);
    const RenderState state = build_render_state(source, at_fit, Orientation::LANDSCAPE);
    QVERIFY(!state.continued_clues);
    QCOMPARE(state.ls_data->across_doc->defaultFont().pointSize(), fitted);

    // The user's size stays until the next switch to landscape.
    slider(d.get(), "clueSize")->setValue(fitted + 5);
    combo(d.get(), "orientation")->setCurrentIndex(0);
    QVERIFY(idle(d.get()));
    QCOMPARE(d.get()->options().clue_font_pt, fitted + 5);
    combo(d.get(), "orientation")->setCurrentIndex(1);
    QVERIFY(idle(d.get()));
    QCOMPARE(d.get()->options().clue_font_pt, fitted);

    // A list that no size holds: the readable floor, and it runs on.
    auto longer = open_long(160, store_with(R"({"export_orientation": "landscape"})"));
    QVERIFY(idle(longer.get()));
    QCOMPARE(longer.get()->options().clue_font_pt, 25);
    QVERIFY(preview(longer.get())->pages().puzzle.size() > 1);
  }

  // A switch to landscape while the pages are drawn: the pages under way
  // stop, the landscape fit follows (the clue size waits for it), then the
  // landscape pages.
  void landscape_switch_while_drawing_fits_then_draws() {
    auto d = open_long(120);
    QVERIFY(idle(d.get()));
    slider(d.get(), "clueSize")->setValue(7);
    QVERIFY(idle(d.get()));
    box(d.get(), "marginGuides")->setChecked(true);
    QVERIFY(d->busy());  // the pages job runs
    combo(d.get(), "orientation")->setCurrentIndex(1);
    QVERIFY(!slider(d.get(), QStringLiteral("clueSize"))->isEnabled());
    QVERIFY(button(d.get(), "exportButton")->isEnabled());
    QVERIFY(idle(d.get()));
    const int fitted = fit_landscape_clues(long_source(), d->options());
    QVERIFY(fitted != 7);
    QCOMPARE(d->options().clue_font_pt, fitted);
    QCOMPARE(value_label(d.get(), "clueSize")->text(), QString::number(fitted) + QStringLiteral(" pt"));
    QVERIFY(button(d.get(), "exportButton")->isEnabled());
    // The pages shown are the landscape pages of the options of now.
    const PreviewPages& shown = preview(d.get())->pages();
    QVERIFY(shown.complete());
    const RenderState state = build_render_state(long_source(), d->options(), Orientation::LANDSCAPE);
    QCOMPARE(int(shown.puzzle.size()), state.puzzle_page_count());
    QCOMPARE(int(shown.answers.size()), state.answer_page_count());
    for (const std::vector<QImage>* tab_pages : {&shown.puzzle, &shown.answers})
      for (const QImage& image : *tab_pages) QCOMPARE(image.size(), QSize(1754, 1240));
    QCOMPARE(pages_shown(d.get(), 0), shown.puzzle.size());
    QVERIFY(page(d.get(), 0, 0).width() > page(d.get(), 0, 0).height());
    // As a dialog that opened in landscape fits.
    auto ls = open_long(120, store_with(R"({"export_orientation": "landscape"})"));
    QVERIFY(idle(ls.get()));
    QCOMPARE(ls->options().clue_font_pt, fitted);
  }

  void preview_shows_every_page() {
    auto d = open_long(120);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(idle(d.get()));
    const auto& pages = preview(d.get())->pages();
    QVERIFY(pages.puzzle.size() > 1);
    QVERIFY(pages.answers.size() > 1);
    QCOMPARE(pages_shown(d.get(), 0), pages.puzzle.size());
    QCOMPARE(pages_shown(d.get(), 1), pages.answers.size());
    // One page under the other, each at the display size of the first; the
    // last once it is scrolled to.
    const QSize shown = ExportPreviewPanel::display_size(preview(d.get())->page_room(), QSize(1240, 1754), 1.0);
    QScrollBar* bar = page_area(d.get(), 0)->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTRY_COMPARE(page(d.get(), 0, pages.puzzle.size() - 1).size(), shown);
    // The first page first and the last last.
    const auto scaled = [&](const QImage& image) {
      return image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    QCOMPARE(page(d.get(), 0, 0), scaled(pages.puzzle.front()));
    QCOMPARE(page(d.get(), 0, pages.puzzle.size() - 1), scaled(pages.puzzle.back()));
    for (const QImage& page : pages.puzzle) QCOMPARE(page.size(), QSize(1240, 1754));
    // A continuation page shows rows from its top margin on.
    const QImage& more = pages.puzzle.back();
    const QRgb bg = QColor(FLOWER_GARDEN.grid_bg).rgb();
    int ink = 0;
    for (int y = 75; y < 175; ++y)
      for (int x = 75; x < 1165; ++x) ink += more.pixel(x, y) != bg;
    QVERIFY2(ink > 500, qPrintable(QString::number(ink)));

    // When the list fits again, the extra pages go.
    slider(d.get(), "clueSize")->setValue(7);
    slider(d.get(), "answerSize")->setValue(7);
    QVERIFY(idle(d.get()));
    QCOMPARE(preview(d.get())->pages().puzzle.size(), size_t(1));
    QCOMPARE(preview(d.get())->pages().answers.size(), size_t(1));
    QVERIFY(pages_shown(d.get(), 0) == 1 && pages_shown(d.get(), 1) == 1);
  }

  void keycaps_keep_clear_on_the_pages_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("after");
    const QList<std::pair<const char*, QString>> followers = {{"comma", QStringLiteral(", ok")},
                                                              {"full stop", QStringLiteral(". ok")},
                                                              {"exclamation mark", QStringLiteral("! ok")},
                                                              {"parenthesis", QStringLiteral(") ok")},
                                                              {"blank", QStringLiteral(" ok")}};
    for (const QString& output : {QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("preview")})
      for (const auto& [name, after] : followers) QTest::addRow("%s, %s", qPrintable(output), name) << output << after;
  }

  // The title on the puzzle page, set on the left, draws a keycap whole and
  // nothing that follows it inside the keycap's box: the title drawn up to
  // the keycap is drawn alike, to the box's last column, with the rest
  // after it; in the PDF, the PNG and the preview.
  void keycaps_keep_clear_on_the_pages() {
    QFETCH(QString, output);
    QFETCH(QString, after);
    if (output == QLatin1String("pdf") && QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
      QFAIL("pdftoppm (poppler-utils) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The band of the puzzle page that holds the title.
    const auto title_band = [&](const QString& title) -> QImage {
      ExportOptions options;
      options.title_align = QStringLiteral("left");
      const ExportSource source = fixtures::source_of(_grid, clues_for(*_grid), title, _view.get());
      const RenderState state = build_render_state(source, options, Orientation::PORTRAIT);
      QImage page;
      double scale = 1;  // image pixels per page pixel
      if (output == QLatin1String("preview")) {
        PreviewPages pages;
        QStringList notes;
        if (!render_preview_pages(source, options, Orientation::PORTRAIT, false, export_page_painters(), pages, notes))
          return {};
        page = pages.puzzle.front();
        scale = RENDER_SCALE;
      } else if (output == QLatin1String("png")) {
        const QStringList written = write_png_set(source, options, Orientation::PORTRAIT, dir.path(), "keycap");
        for (const QString& path : written)
          if (path.endsWith(QStringLiteral("keycap_puzzle.png"))) page = QImage(path);
      } else {
        const QString pdf = dir.filePath(QStringLiteral("keycap.pdf"));
        write_pdf(source, options, Orientation::PORTRAIT, pdf);
        QProcess render;
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"), QStringLiteral("1"),
                      QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                      pdf, dir.filePath(QStringLiteral("page"))});
        if (!render.waitForFinished(60000) || render.exitCode() != 0) return {};
        page = QImage(dir.filePath(QStringLiteral("page.png")));
        scale = 150.0 / 300.0;
      }
      const int top = static_cast<int>(std::floor(state.margins.v * scale));
      const int height = static_cast<int>(std::ceil(state.title_h * scale));
      return page.convertToFormat(QImage::Format_RGB32).copy(0, top, page.width(), height);
    };
    const QString keycap = QStringLiteral("Press 1\uFE0F\u20E3");
    const QImage alone = title_band(keycap);
    const QImage followed = title_band(keycap + after);
    QVERIFY(!alone.isNull() && !followed.isNull());
    QCOMPARE(followed.size(), alone.size());
    const QColor paper = alone.pixelColor(0, 0);
    const auto inked = [&](const QImage& image, int x) {
      for (int y = 0; y < image.height(); ++y)
        if (!fixtures::near_color(image.pixelColor(x, y), paper, 30)) return true;
      return false;
    };
    // The last column of the keycap's box.
    int edge = alone.width() - 1;
    while (edge > 0 && !inked(alone, edge)) --edge;
    QVERIFY(edge > 0);
    QVERIFY2(followed.copy(0, 0, edge + 1, followed.height()) == alone.copy(0, 0, edge + 1, alone.height()),
             "what follows the keycap is drawn inside its box");
    // The rest is drawn, after the box.
    bool rest = false;
    for (int x = edge + 1; x < followed.width() && !rest; ++x) rest = inked(followed, x);
    QVERIFY(rest);
  }

  void notice_names_what_leaves_the_page() {
    auto d = open(QStringLiteral("Garden Birds"));
    QVERIFY(idle(d.get()));
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(notice(d.get())->isHidden());
    slider(d.get(), "marginV")->setValue(50);
    slider(d.get(), "anchorTitle")->setValue(-300);
    QVERIFY(idle(d.get()));
    QVERIFY(!notice(d.get())->isHidden());
    QCOMPARE(notice(d.get())->text(), QStringLiteral("The title is above the top edge of the page"));
    // In the theme's colours, under the preview.
    QVERIFY(notice(d.get())->y() > tabs(d.get())->y() + tabs(d.get())->height() - 1);
    QTRY_COMPARE(d->grab().toImage().pixelColor(notice(d.get())->mapTo(d.get(), QPoint(4, 4))),
                 QColor(FLOWER_GARDEN.accent));
    slider(d.get(), "anchorGrid")->setValue(-300);
    QVERIFY(idle(d.get()));
    QCOMPARE(notice(d.get())->text(), QStringLiteral("The title is above the top edge of the page. "
                                                     "The crossword is above the top edge of the page"));
    slider(d.get(), "anchorTitle")->setValue(0);
    slider(d.get(), "anchorGrid")->setValue(0);
    QVERIFY(idle(d.get()));
    QVERIFY(notice(d.get())->isHidden());
  }

  // ------------------------------------------------------------ preview

  void preview_images_are_half_pages() {
    auto d = open(QStringLiteral("Birds"));
    QVERIFY(idle(d.get()));
    QCOMPARE(preview(d.get())->pages().puzzle.front().size(), QSize(1240, 1754));
    QCOMPARE(preview(d.get())->pages().answers.front().size(), QSize(1240, 1754));
    const QColor bg(FLOWER_GARDEN.grid_bg);
    QCOMPARE(preview(d.get())->pages().puzzle.front().pixelColor(2, 2), bg);
    QCOMPARE(preview(d.get())->pages().answers.front().pixelColor(1237, 1751), bg);
    QVERIFY(!page(d.get(), 0, 0).isNull());
    // The grid is drawn on the page, letters hidden or not.
    QVERIFY(preview(d.get())->pages().puzzle.front() != preview(d.get())->pages().answers.front());

    combo(d.get(), "orientation")->setCurrentIndex(1);
    QVERIFY(idle(d.get()));
    QCOMPARE(preview(d.get())->pages().puzzle.front().size(), QSize(1754, 1240));
    QCOMPARE(preview(d.get())->pages().answers.front().size(), QSize(1754, 1240));
  }

  void margin_guides_only_when_asked_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("margin_h");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<QList<int>>("ys");
    QTest::newRow("portrait") << 0 << 150 << QList<int>{75, 1165} << QList<int>{75, 1679};
    QTest::newRow("landscape") << 1 << 150 << QList<int>{75, 1679} << QList<int>{75, 1165};
    QTest::newRow("odd margin") << 0 << 155 << QList<int>{77, 1162} << QList<int>{75, 1679};
  }
  void margin_guides_only_when_asked() {
    QFETCH(int, orientation);
    QFETCH(int, margin_h);
    QFETCH(QList<int>, xs);
    QFETCH(QList<int>, ys);
    auto d = open();
    QVERIFY(idle(d.get()));
    d->set_page_painters({counting_painter, counting_painter});  // empty pages: only guides are drawn
    combo(d.get(), "orientation")->setCurrentIndex(orientation);
    slider(d.get(), "marginH")->setValue(margin_h);
    box(d.get(), "marginGuides")->setChecked(true);
    QVERIFY(idle(d.get()));
    const QColor bg(FLOWER_GARDEN.grid_bg);
    for (const QImage& img : {preview(d.get())->pages().puzzle.front(), preview(d.get())->pages().answers.front()}) {
      for (int x : xs) {
        QVERIFY2(is_guide(img.pixelColor(x, 300)), qPrintable(fixtures::describe(img.pixelColor(x, 300))));
        QCOMPARE(img.pixelColor(x + 1, 300), bg);
      }
      for (int y : ys) {
        QVERIFY(is_guide(img.pixelColor(300, y)));
        QCOMPARE(img.pixelColor(300, y + 1), bg);
      }
    }
    box(d.get(), "marginGuides")->setChecked(false);
    QVERIFY(idle(d.get()));
    for (int x : xs) QCOMPARE(preview(d.get())->pages().puzzle.front().pixelColor(x, 300), bg);
  }

  void first_size_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("size");
    QTest::newRow("no screen, portrait") << QRect() << QSize(1240, 1754) << QSize(886, 810);
    QTest::newRow("no screen, landscape") << QRect() << QSize(1754, 1240) << QSize(1360, 810);
    QTest::newRow("1440x875 portrait") << QRect(0, 0, 1440, 875) << QSize(1240, 1754) << QSize(869, 787);
    QTest::newRow("1440x875 landscape") << QRect(0, 0, 1440, 875) << QSize(1754, 1240) << QSize(1370, 787);
    QTest::newRow("800x600, both floors") << QRect(0, 0, 800, 600) << QSize(1240, 1754) << QSize(700, 550);
  }
  void first_size() {
    QFETCH(QRect, screen);
    QFETCH(QSize, image);
    QFETCH(QSize, size);
    QCOMPARE(ExportDialog::initial_size(screen, 290, image), size);
  }

  void only_the_first_good_render_sizes_the_dialog() {
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    auto d = open();
    QVERIFY(idle(d.get()));
    QCOMPARE(d->size(), ExportDialog::initial_size(avail, 290, QSize(1240, 1754)));
    d->resize(1000, 700);
    combo(d.get(), "orientation")->setCurrentIndex(1);
    QVERIFY(idle(d.get()));
    QCOMPARE(preview(d.get())->pages().puzzle.front().size(), QSize(1754, 1240));
    QCOMPARE(d->size(), QSize(1000, 700));
    QCOMPARE(options_panel(d.get())->width(), 290);
  }

  void display_size_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("portrait") << QSize(560, 650) << QSize(1240, 1754) << 1.0 << QSize(459, 650);
    QTest::newRow("portrait 125%") << QSize(560, 650) << QSize(1240, 1754) << 1.25 << QSize(574, 812);
    QTest::newRow("landscape") << QSize(560, 650) << QSize(1754, 1240) << 1.0 << QSize(560, 395);
    QTest::newRow("tiny room") << QSize(60, -20) << QSize(1240, 1754) << 1.0 << QSize(70, 100);
  }
  void display_size() {
    QFETCH(QSize, room);
    QFETCH(QSize, image);
    QFETCH(double, zoom);
    QFETCH(QSize, shown);
    QCOMPARE(ExportPreviewPanel::display_size(room, image, zoom), shown);
  }

  // At "Fit" a page is shown whole, as large as the tab's visible area
  // allows, and the tab shows no scroll bar for it.
  void fit_shows_the_page_whole_data() {
    QTest::addColumn<QByteArray>("orientation");
    QTest::addColumn<int>("words");   // 0: the short crossword
    QTest::addColumn<QSize>("size");  // empty: the first size
    QTest::newRow("portrait") << QByteArray("portrait") << 0 << QSize();
    QTest::newRow("landscape") << QByteArray("landscape") << 0 << QSize();
    QTest::newRow("landscape, narrow") << QByteArray("landscape") << 0 << QSize(900, 900);
    QTest::newRow("portrait, continued") << QByteArray("portrait") << 120 << QSize();
    QTest::newRow("landscape, narrow, continued") << QByteArray("landscape") << 160 << QSize(900, 900);
  }
  void fit_shows_the_page_whole() {
    QFETCH(QByteArray, orientation);
    QFETCH(int, words);
    QFETCH(QSize, size);
    SessionManager* s = store_with(("{\"export_orientation\": \"" + orientation + "\"}").constData());
    auto d = words ? open_long(words, s) : open(QString(), s);
    QVERIFY(idle(d.get()));
    if (size.isValid()) d->resize(size);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    const bool continued = preview(d.get())->pages().puzzle.size() > 1;
    QCOMPARE(continued, words > 0);
    auto* area = qobject_cast<QScrollArea*>(tabs(d.get())->currentWidget());
    // The page with its padding within the visible area, filling it across
    // or down to the pixel; no scroll bar but the one of pages that run on.
    QString seen;
    const auto fitted = [&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      const QSize room = area->viewport()->size();
      const QSize page =
          column(d.get(), 0)->page_size() + QSize(2 * PreviewPageColumn::PADDING, 2 * PreviewPageColumn::PADDING);
      const bool across = area->horizontalScrollBar()->isVisible();
      const bool down = area->verticalScrollBar()->isVisible();
      seen = QStringLiteral("page %1x%2 in %3x%4, scroll bars across %5, down %6")
                 .arg(page.width())
                 .arg(page.height())
                 .arg(room.width())
                 .arg(room.height())
                 .arg(across)
                 .arg(down);
      return page.width() <= room.width() && page.height() <= room.height() &&
             (room.width() - page.width() <= 1 || room.height() - page.height() <= 1) && !across && down == continued;
    };
    QTRY_VERIFY2(fitted(), qPrintable(seen));
  }

  void zoom_steps_a_quarter_between_fit_and_400() {
    auto d = open();
    QVERIFY(idle(d.get()));
    QStringList texts;
    for (int i = 0; i < 13; ++i) {
      QTest::mouseClick(button(d.get(), "zoomInButton"), Qt::LeftButton);
      texts.append(button(d.get(), "zoomFitButton")->text());
    }
    QCOMPARE(texts, (QStringList{"125%", "150%", "175%", "200%", "225%", "250%", "275%", "300%", "325%", "350%", "375%",
                                 "400%", "400%"}));
    QVERIFY(idle(d.get()));
    QCOMPARE(page(d.get(), 0, 0).size(),
             ExportPreviewPanel::display_size(preview(d.get())->page_room(), QSize(1240, 1754), 4.0));
    // Orientation changes keep the zoom.
    combo(d.get(), "orientation")->setCurrentIndex(1);
    QVERIFY(idle(d.get()));
    QCOMPARE(preview(d.get())->pages().puzzle.front().size(), QSize(1754, 1240));
    QCOMPARE(button(d.get(), "zoomFitButton")->text(), QStringLiteral("400%"));
    QTest::mouseClick(button(d.get(), "zoomFitButton"), Qt::LeftButton);
    QCOMPARE(button(d.get(), "zoomFitButton")->text(), QStringLiteral("Fit"));
    QTest::mouseClick(button(d.get(), "zoomInButton"), Qt::LeftButton);
    QTest::mouseClick(button(d.get(), "zoomOutButton"), Qt::LeftButton);
    QTest::mouseClick(button(d.get(), "zoomOutButton"), Qt::LeftButton);
    QCOMPARE(preview(d.get())->zoom(), 1.0);
    QCOMPARE(button(d.get(), "zoomFitButton")->text(), QStringLiteral("Fit"));
  }

  // Each page is shown as its image scaled smoothly to the display size,
  // continuation pages included, at "Fit" and zoomed in.
  void shown_pages_are_the_images_scaled_smoothly() {
    auto d = open_long(150);
    QVERIFY(idle(d.get()));
    QVERIFY(preview(d.get())->pages().puzzle.size() > 1);
    for (int zoom_steps : {0, 3}) {
      for (int i = 0; i < zoom_steps; ++i) QTest::mouseClick(button(d.get(), "zoomInButton"), Qt::LeftButton);
      QVERIFY(idle(d.get()));
      const QSize size = ExportPreviewPanel::display_size(
          preview(d.get())->page_room(), preview(d.get())->pages().puzzle.front().size(), preview(d.get())->zoom());
      auto expected = [&](const QImage& image) {
        return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      };
      QCOMPARE(page(d.get(), 0, 0), expected(preview(d.get())->pages().puzzle[0]));
      QCOMPARE(page(d.get(), 0, 1), expected(preview(d.get())->pages().puzzle[1]));
      QCOMPARE(page(d.get(), 1, 0), expected(preview(d.get())->pages().answers[0]));
    }
  }

  // Zooming scales the pages on a worker: the click returns at once, each
  // click's scaling gives way to the next, and once done every page in view
  // shows the last zoom, told of once.
  void zooming_scales_off_the_window_thread() {
    auto d = open_long(150);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(idle(d.get()));
    const size_t count = preview(d.get())->pages().puzzle.size();
    QVERIFY(count > 1);
    const QSize fit = page(d.get(), 0, 0).size();
    QSignalSpy updated(preview(d.get()), &ExportPreviewPanel::display_updated);
    for (int i = 0; i < 3; ++i) QTest::mouseClick(button(d.get(), "zoomInButton"), Qt::LeftButton);
    QVERIFY(preview(d.get())->scaling());
    QVERIFY(d->busy());
    QCOMPARE(page(d.get(), 0, 0).size(), fit);  // shown as it was until its scaled page comes
    QVERIFY(idle(d.get()));
    QCOMPARE(updated.count(), 1);
    const QSize size = ExportPreviewPanel::display_size(preview(d.get())->page_room(),
                                                        preview(d.get())->pages().puzzle.front().size(), 1.75);
    QCOMPARE(pages_shown(d.get(), 0), count);
    for (int tab : {0, 1}) {
      const auto [first, last] = in_view(d.get(), tab);
      QVERIFY(first < last);
      for (size_t i = first; i < last; ++i) QCOMPARE(page(d.get(), tab, i).size(), size);
    }
  }

  // Only the pages in view, and the next ones, are scaled: a page brought
  // into view by a scroll is scaled then, and the scaled images of pages
  // far from the view are let go, so that a long list costs what is on
  // screen.
  void only_pages_near_the_view_are_scaled() {
    auto d = open_long(1000, nullptr, {counting_painter, counting_painter});
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(idle(d.get()));
    const size_t count = pages_shown(d.get(), 0);
    QVERIFY2(count >= 8, qPrintable(QString::number(count)));
    const QSize size = column(d.get(), 0)->page_size();
    QCOMPARE(page(d.get(), 0, 0).size(), size);
    QVERIFY(page(d.get(), 0, count - 1).isNull());
    // Scrolled to the last page: it comes, and the first goes.
    QScrollBar* bar = page_area(d.get(), 0)->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTRY_COMPARE(page(d.get(), 0, count - 1).size(), size);
    QVERIFY(idle(d.get()));
    QVERIFY(page(d.get(), 0, 0).isNull());
    const auto [first, last] = in_view(d.get(), 0);
    QCOMPARE(last, count);
    for (size_t i = first; i < last; ++i) QCOMPARE(page(d.get(), 0, i).size(), size);
  }

  // Every page is drawn as a label showing it with a soft drop shadow under
  // it would draw it, pixel for pixel, pages that run on and zoomed pages
  // included; and a part of the column painted alone (as a scroll or a
  // page that comes paints it) is drawn as that part of the whole.
  void pages_look_as_labels_with_a_drop_shadow_data() {
    QTest::addColumn<int>("words");  // 0: the short crossword
    QTest::addColumn<int>("zoom_steps");
    QTest::newRow("one page") << 0 << 0;
    QTest::newRow("pages that run on") << 150 << 0;
    QTest::newRow("zoomed in") << 150 << 3;
  }
  void pages_look_as_labels_with_a_drop_shadow() {
    QFETCH(int, words);
    QFETCH(int, zoom_steps);
    auto d = words ? open_long(words) : open();
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(idle(d.get()));
    for (int i = 0; i < zoom_steps; ++i) QTest::mouseClick(button(d.get(), "zoomInButton"), Qt::LeftButton);
    QVERIFY(idle(d.get()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    PreviewPageColumn* pages = column(d.get(), 0);
    QCOMPARE(pages->page_count(), preview(d.get())->pages().puzzle.size());

    // The same pages as labels with the shadow, one under the other, on the
    // preview's grey.
    QWidget labels;
    labels.setAutoFillBackground(true);
    QPalette grey = labels.palette();
    grey.setColor(QPalette::Window, QColor(0xEB, 0xEB, 0xEB));
    labels.setPalette(grey);
    auto* stack = new QVBoxLayout(&labels);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (size_t i = 0; i < pages->page_count(); ++i) {
      auto* label = new QLabel;
      label->setAlignment(Qt::AlignCenter);
      label->setContentsMargins(12, 12, 12, 12);
      label->setPixmap(QPixmap::fromImage(pages->scaled(i)));
      auto* shadow = new QGraphicsDropShadowEffect(label);
      shadow->setBlurRadius(20);
      shadow->setOffset(0, 4);
      shadow->setColor(QColor(0, 0, 0, 80));
      label->setGraphicsEffect(shadow);
      stack->addWidget(label);
    }
    labels.resize(pages->size());
    stack->activate();
    const QImage expected = labels.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = pages->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(drawn.size(), expected.size());
    QVERIFY(drawn == expected);

    // A part across the foot of the first page, its shadow and what lies
    // below it.
    const QRect first = pages->page_rect(0);
    const QRect part = QRect(first.left() - 30, first.bottom() - 40, first.width() / 2, 100) & pages->rect();
    QCOMPARE(pages->grab(part).toImage().convertToFormat(QImage::Format_RGB32), drawn.copy(part));
  }

  void resizing_rescales_on_the_next_turn() {
    auto d = open();
    QVERIFY(idle(d.get()));
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->set_page_painters({counting_painter, counting_painter});
    d->resize(d->width() + 200, d->height() + 100);
    QTRY_COMPARE(page(d.get(), 0, 0).size(),
                 ExportPreviewPanel::display_size(preview(d.get())->page_room(), QSize(1240, 1754), 1.0));
    QVERIFY(!d->busy());
    QCOMPARE(g_paints.load(), 0);
  }

  void slider_moves_redraw_once_after_they_stop() {
    auto d = open();
    QVERIFY(idle(d.get()));
    d->set_page_painters({counting_painter, counting_painter});
    // A drag over two sliders: each value updates its label at once.
    for (int v = 0; v < 20; ++v) {
      slider(d.get(), "anchorGrid")->setValue(v * 10);
      slider(d.get(), "clueSize")->setValue(10 + v);
    }
    QCOMPARE(value_label(d.get(), "anchorGrid")->text(), QStringLiteral("190"));
    QCOMPARE(value_label(d.get(), "clueSize")->text(), QStringLiteral("29 pt"));
    QVERIFY(debounce(d.get())->isActive());
    QVERIFY(!d->busy());
    QCOMPARE(g_paints.load(), 0);
    QVERIFY(idle(d.get()));
    QCOMPARE(g_paints.load(), 2);  // one refresh: both pages
    QCOMPARE(d->options().anchor_grid, 190);
    QCOMPARE(d->options().clue_font_pt, 29);

    // Other controls redraw at once; the format boxes not at all.
    box(d.get(), "titleRule")->setChecked(true);
    QVERIFY(d->busy() && !debounce(d.get())->isActive());
    QVERIFY(idle(d.get()));
    QCOMPARE(g_paints.load(), 4);
    combo(d.get(), "typeface")->setCurrentIndex(1);
    QVERIFY(d->busy() && !debounce(d.get())->isActive());
    QVERIFY(idle(d.get()));
    QCOMPARE(g_paints.load(), 6);
    box(d.get(), "formatPng")->setChecked(true);
    QVERIFY(!d->busy() && !debounce(d.get())->isActive());
    QCOMPARE(g_paints.load(), 6);
  }

  // A change made while the pages are drawn stops them at the next page;
  // one whole refresh follows, drawn with the options of now.
  void change_while_drawing_is_followed_by_one_whole_refresh() {
    auto d = open_long(120);
    QVERIFY(idle(d.get()));
    d->set_page_painters({holding_painter, holding_painter});  // empty pages: only guides are drawn
    const int pages = int(preview(d.get())->pages().puzzle.size() + preview(d.get())->pages().answers.size());
    QVERIFY(pages > 2);
    QSignalSpy ready(d.get(), &ExportDialog::preview_ready);
    PageHold hold(0);
    box(d.get(), "titleRule")->setChecked(true);
    QVERIFY(PageHold::wait_held());  // the worker is in the first page, drawn with the rule
    // Meanwhile: the rule off again and the guides on.
    box(d.get(), "titleRule")->setChecked(false);
    box(d.get(), "marginGuides")->setChecked(true);
    QVERIFY(d->busy());
    PageHold::release();
    QVERIFY(idle(d.get()));
    QCOMPARE(g_paints.load(), 1 + pages);  // the page under way, then every page once
    QCOMPARE(g_ruled_paints.load(), 1);
    QCOMPARE(ready.count(), 1);
    // Every page shown is the refresh's: with the guides.
    const PreviewPages& shown = preview(d.get())->pages();
    QCOMPARE(int(shown.puzzle.size() + shown.answers.size()), pages);
    for (const std::vector<QImage>* tab_pages : {&shown.puzzle, &shown.answers})
      for (const QImage& image : *tab_pages) QVERIFY(is_guide(image.pixelColor(75, 300)));
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(idle(d.get()));
    for (int tab : {0, 1}) {
      const auto [first, last] = in_view(d.get(), tab);
      for (size_t i = first; i < last; ++i) QVERIFY(!page(d.get(), tab, i).isNull());
    }
  }

  // A switch to landscape before the opening fit has ended: the landscape
  // fit follows it, as it follows any other switch to landscape.
  void landscape_switch_during_the_opening_fit_fits_landscape() {
    auto d = open_long(40);
    QVERIFY(d->busy());  // the opening fit
    combo(d.get(), "orientation")->setCurrentIndex(1);
    QVERIFY(idle(d.get()));
    const int fitted = fit_landscape_clues(long_source(), d->options());
    QVERIFY(fitted != fit_portrait_pages(long_source(), d->options()).clue_pt);
    QCOMPARE(d->options().clue_font_pt, fitted);
    QCOMPARE(preview(d.get())->pages().puzzle.front().size(), QSize(1754, 1240));
  }

  // A switch back to portrait before the landscape fit has ended: portrait
  // keeps the user's sizes, as it does when the switch back comes before
  // the fit has begun.
  void portrait_switch_during_the_landscape_fit_keeps_the_size() {
    auto d = open_long(40);
    QVERIFY(idle(d.get()));
    slider(d.get(), "clueSize")->setValue(33);
    QVERIFY(idle(d.get()));
    QVERIFY(fit_landscape_clues(long_source(), d->options()) != 33);
    combo(d.get(), "orientation")->setCurrentIndex(1);
    QVERIFY(d->busy());  // the landscape fit
    combo(d.get(), "orientation")->setCurrentIndex(0);
    QVERIFY(idle(d.get()));
    QCOMPARE(d->options().clue_font_pt, 33);
    QCOMPARE(value_label(d.get(), "clueSize")->text(), QStringLiteral("33 pt"));
  }

  // The first page of each tab is shown as soon as it is drawn, before the
  // pages that carry on; unless the options changed meanwhile.
  void first_pages_shown_at_once_unless_out_of_date() {
    auto d = open_long(120);
    QVERIFY(idle(d.get()));
    d->set_page_painters({holding_painter, holding_painter});  // empty pages: only guides are drawn
    const qint64 opened = page(d.get(), 0, 0).cacheKey();
    {
      PageHold hold(1);
      box(d.get(), "marginGuides")->setChecked(true);
      QVERIFY(PageHold::wait_held());  // the worker is in the second puzzle page
      QTRY_VERIFY(page(d.get(), 0, 0).cacheKey() != opened);
      QVERIFY(!preview(d.get())->pages().complete());
      QVERIFY(is_guide(preview(d.get())->pages().puzzle.front().pixelColor(75, 300)));
      QVERIFY(is_guide(preview(d.get())->pages().answers.front().pixelColor(75, 300)));
    }
    QVERIFY(idle(d.get()));
    QVERIFY(preview(d.get())->pages().complete());

    // First pages that are out of date when they arrive are not shown.
    const qint64 shown = page(d.get(), 0, 0).cacheKey();
    const QImage before = preview(d.get())->pages().puzzle.front();
    PageHold hold(1);
    box(d.get(), "marginGuides")->setChecked(false);
    QVERIFY(PageHold::wait_held_quietly());  // the first pages wait in the queue
    combo(d.get(), "typeface")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QCOMPARE(page(d.get(), 0, 0).cacheKey(), shown);
    QCOMPARE(preview(d.get())->pages().puzzle.front(), before);
    PageHold::release();
    QVERIFY(idle(d.get()));
    QVERIFY(preview(d.get())->pages().complete());
    QVERIFY(!is_guide(preview(d.get())->pages().puzzle.front().pixelColor(75, 300)));
  }

  // Leaving the dialog while its pages are drawn (Cancel, Escape, the close
  // button) closes it at once, and it goes without waiting for the page
  // being drawn: the pages stop on their own, drawing none after it.
  void leaving_while_drawing_does_not_wait_data() { add_ways_to_leave(); }

  void leaving_while_drawing_does_not_wait() {
    QFETCH(QString, way);
    const PageHold hold(0);
    auto d = open_long(120, nullptr, {holding_painter, holding_painter});
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(PageHold::wait_held());  // fitted; the first page is being drawn
    leave(d.get(), way);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Rejected));
    d.reset();
    QVERIFY(!g_hold_left);  // gone while its page is still being drawn
    const int drawn = g_paints;
    PageHold::release();
    BackgroundJob::wait_for_work_let_go();
    QVERIFY(g_hold_left);
    QCOMPARE(g_paints.load(), drawn);
  }

  // The dialog opens at once: its constructor returns before any page is
  // drawn, and the window's events run while the fit and the pages are made.
  void window_answers_while_the_dialog_opens() {
    const ExportDialog* opened = nullptr;
    bool answered = false;
    bool pages_when_answered = true;
    QTimer::singleShot(0, [&] {
      answered = true;
      pages_when_answered = !opened || !preview(opened)->pages().empty();
    });
    auto d = open_long(120, nullptr, {counting_painter, counting_painter});
    opened = d.get();
    QVERIFY(!answered);
    QCOMPARE(g_paints.load(), 0);
    QVERIFY(preview(d.get())->pages().empty());
    QVERIFY(d->busy());
    QVERIFY(idle(d.get()));
    QVERIFY(answered);
    QVERIFY(!pages_when_answered);
    QVERIFY(!preview(d.get())->pages().empty());
    QVERIFY(g_paints.load() > 2);
  }

  // On a real X screen the window answers all along, from the click that
  // opens the dialog of a crossword with a clue of 40,000 characters of many
  // scripts until its preview is ready, and while its pages are zoomed in
  // step by step, scrolled through and shown again at "Fit": painting costs
  // what is on screen, and the rest runs away from the window's thread,
  // never where the window's own painting waits for it (Qt's global pool).
  void window_answers_on_an_x_screen_with_a_long_clue() {
#if defined(LORVI_UNDER_ASAN)
    QSKIP("the sanitizers' slowness says nothing of how soon the window answers");
#endif
    const fixtures::XServer x(QSize(1920, 1080));
    QVERIFY2(!x.name().isEmpty(), "Xvfb (installed by scripts/install-deps) did not start");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.name());
    env.insert(QString::fromLatin1(X_SCREEN_CHILD), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(240'000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QString said = QString::fromLatin1(child.readAllStandardOutput());
    const QRegularExpressionMatch opening = QRegularExpression(QStringLiteral("opening (-?\\d+)")).match(said);
    const QRegularExpressionMatch viewing = QRegularExpression(QStringLiteral("viewing (-?\\d+)")).match(said);
    QVERIFY2(opening.hasMatch() && viewing.hasMatch(), qPrintable(said));
    QVERIFY2(opening.captured(1).toInt() >= 0 && viewing.captured(1).toInt() >= 0, qPrintable(said));
    QVERIFY2(opening.captured(1).toInt() <= LONGEST_SILENCE_MS, qPrintable(said));
    QVERIFY2(viewing.captured(1).toInt() <= LONGEST_SILENCE_MS, qPrintable(said));
  }

  // A page that fails keeps the pages shown before; the grid view the pages
  // are drawn from is never touched.
  void failing_render_keeps_the_last_preview_and_the_view() {
    auto d = open();
    QVERIFY(idle(d.get()));
    QVERIFY(all_cells(*_view, false, CellItem::DEFAULT_NUM_FONT_PT));
    const QImage before = preview(d.get())->pages().puzzle.front();
    const qint64 shown = page(d.get(), 0, 0).cacheKey();
    QSignalSpy ready(d.get(), &ExportDialog::preview_ready);
    d->set_page_painters({paint_puzzle_page, failing_painter});
    box(d.get(), "titleRule")->setChecked(true);
    QVERIFY(idle(d.get()));
    QCOMPARE(ready.count(), 1);
    QVERIFY(all_cells(*_view, false, CellItem::DEFAULT_NUM_FONT_PT));
    QCOMPARE(preview(d.get())->pages().puzzle.front(), before);
    QCOMPARE(page(d.get(), 0, 0).cacheKey(), shown);
    QVERIFY(column(d.get(), 0)->message().isEmpty());
    // The status line says that the new preview is not there.
    auto* status = named<QLabel>(d.get(), QStringLiteral("exportStatus"));
    QCOMPARE(status->text(), QStringLiteral("Preview not available"));

    // Still usable: the next good render shows the new pages.
    d->set_page_painters(export_page_painters());
    box(d.get(), "titleRule")->setChecked(false);
    QVERIFY(idle(d.get()));
    QVERIFY(page(d.get(), 0, 0).cacheKey() != shown);
    QVERIFY(status->text().startsWith(QStringLiteral("Preview ready: ")));
    QVERIFY(all_cells(*_view, false, CellItem::DEFAULT_NUM_FONT_PT));
  }

  // The dialog is sized for its pages when it is made, before any is drawn,
  // so that nothing moves under the pointer when they come; no render, good
  // or failed, resizes it afterwards.
  void failing_first_render_shows_a_note_and_keeps_the_size() {
    // A dialog whose first render fails opens with a note in both tabs.
    auto d = std::make_unique<ExportDialog>(_grid, clues_for(*_grid), _view.get(), nullptr, QString(), nullptr,
                                            PagePainters{failing_painter, paint_answer_page});
    QCOMPARE(d->size(),
             ExportDialog::initial_size(QGuiApplication::primaryScreen()->availableGeometry(), 290, QSize(1240, 1754)));
    QCOMPARE(column(d.get(), 0)->message(), QStringLiteral("Preparing the preview\u2026"));
    d->resize(710, 560);  // the user's size
    box(d.get(), "marginGuides")->setChecked(true);
    QVERIFY(idle(d.get()));
    QCOMPARE(column(d.get(), 0)->message(), QStringLiteral("Preview not available"));
    QCOMPARE(column(d.get(), 1)->message(), QStringLiteral("Preview not available"));
    QCOMPARE(d->size(), QSize(710, 560));
    QVERIFY(all_cells(*_view, false, CellItem::DEFAULT_NUM_FONT_PT));
    // Zooming with nothing stored does nothing.
    QTest::mouseClick(button(d.get(), "zoomInButton"), Qt::LeftButton);
    QCOMPARE(pages_shown(d.get(), 0), size_t(0));

    // The first good render shows its pages in the size the user left.
    d->set_page_painters(export_page_painters());
    box(d.get(), "marginGuides")->setChecked(false);
    QVERIFY(idle(d.get()));
    QCOMPARE(d->size(), QSize(710, 560));
    QVERIFY(!page(d.get(), 0, 0).isNull());
  }

  // ------------------------------------------------------------ styling

  void styled_in_the_theme_it_opened_with_data() {
    QTest::addColumn<int>("theme");
    for (int i = 0; i < 4; ++i) QTest::newRow(qPrintable(ALL_THEMES[size_t(i)]->name)) << i;
  }
  void styled_in_the_theme_it_opened_with() {
    QFETCH(int, theme);
    const Theme& t = *ALL_THEMES[size_t(theme)];
    ThemeManager::instance()->set_theme(t);
    auto d = open();
    QVERIFY(idle(d.get()));
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    ThemeManager::instance()->set_theme(theme == 0 ? CLASSIC : FLOWER_GARDEN);  // not followed
    // The pointer away from the dialog: no control shows its hover colours.
    QCursor::setPos(d->frameGeometry().bottomRight() + QPoint(40, 40));
    auto* scroll = qobject_cast<QScrollArea*>(tabs(d.get())->widget(0));
    const QList<QAbstractButton*> align = align_buttons(d.get());
    struct Spot {
      const char* what;
      QWidget* widget;
      QPoint at;
      QColor expected;
    };
    const auto left_middle = [](QWidget* w) { return QPoint(6, w->height() / 2); };
    const Spot spots[] = {
        {"Export button (accent)", button(d.get(), "exportButton"), left_middle(button(d.get(), "exportButton")),
         QColor(t.accent)},
        {"Cancel button (chip_bg)", button(d.get(), "cancelButton"), left_middle(button(d.get(), "cancelButton")),
         QColor(t.chip_bg)},
        {"checked Centre button (accent)", align[1], left_middle(align[1]), QColor(t.accent)},
        {"unchecked Right button (chip_bg)", align[2], left_middle(align[2]), QColor(t.chip_bg)},
        {"option panel (window_bg)", options_panel(d.get()), QPoint(4, 4), QColor(t.window_bg)},
        {"preview surround (#EBEBEB)", scroll->viewport(), QPoint(2, 2), QColor(QStringLiteral("#EBEBEB"))},
        {"zoom button (white)", button(d.get(), "zoomInButton"), QPoint(4, 13), QColor(Qt::white)},
    };
    // Each spot as the dialog shows it (only that pixel is drawn), and each
    // drop-down with its arrow in the text colour.
    const auto wrong = [&] {
      QStringList found;
      for (const Spot& spot : spots) {
        const QPoint at = spot.widget->mapTo(d.get(), spot.at);
        const QColor seen = d->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
        if (seen != spot.expected)
          found << QStringLiteral("%1 is %2, not %3%4")
                       .arg(QString::fromLatin1(spot.what), seen.name(), spot.expected.name(),
                            spot.widget->underMouse() ? QStringLiteral(" (under the pointer)") : QString());
      }
      for (QComboBox* box : {combo(d.get(), "orientation"), combo(d.get(), "typeface")}) {
        const int arrow = arrow_pixels(box->grab().toImage(), QColor(t.text_primary));
        if (arrow < 6) found << QStringLiteral("%1 shows %2 arrow pixels").arg(box->currentText()).arg(arrow);
      }
      return found.join(QStringLiteral("; "));
    };
    QString mismatches;
    QTRY_VERIFY2_WITH_TIMEOUT((mismatches = wrong()).isEmpty(), qPrintable(mismatches), 10000);

    // The alignment chosen next takes the accent; the one before gives it up.
    align[2]->click();
    QTRY_VERIFY2_WITH_TIMEOUT((mismatches = wrong()).contains(QStringLiteral("checked Centre button")) &&
                                  mismatches.contains(QStringLiteral("unchecked Right button")),
                              qPrintable(mismatches), 10000);
  }

  // File dialogs and message boxes opened over the export dialog are its
  // children, yet they keep the application's look, not the theme's.
  void child_dialogs_keep_the_application_look_data() {
    QTest::addColumn<int>("theme");
    for (int i = 0; i < 4; ++i) QTest::newRow(qPrintable(ALL_THEMES[size_t(i)]->name)) << i;
  }
  void child_dialogs_keep_the_application_look() {
    QFETCH(int, theme);
    ThemeManager::instance()->set_theme(*ALL_THEMES[size_t(theme)]);
    auto d = open();
    QVERIFY(idle(d.get()));
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Birds")));

    // What the open chooser shows: its file list and side bar.
    QStringList wrong;
    bool looked = false;
    QTimer::singleShot(0, this, [&] {
      QFileDialog* chooser = nullptr;
      const bool shown =
          QTest::qWaitFor([&] { return (chooser = d->findChild<QFileDialog*>()) && chooser->isVisible(); }, 10000);
      if (!chooser) return;
      if (shown && QTest::qWaitForWindowExposed(chooser)) {
        looked = true;
        for (const char* name : {"treeView", "listView", "sidebar"}) {
          auto* view = chooser->findChild<QAbstractItemView*>(QString::fromLatin1(name));
          if (!view || !view->isVisible()) continue;
          const QPalette normal = QApplication::palette(view);
          QWidget* area = view->viewport();
          const QColor seen = area->grab(QRect(area->width() - 3, area->height() - 3, 1, 1)).toImage().pixelColor(0, 0);
          if (seen != normal.color(QPalette::Base))
            wrong << QStringLiteral("%1 background %2, not %3")
                         .arg(name, seen.name(), normal.color(QPalette::Base).name());
          if (view->palette().color(QPalette::Text) != normal.color(QPalette::Text))
            wrong << QStringLiteral("%1 text %2").arg(name, view->palette().color(QPalette::Text).name());
        }
        // The column headers, drawn from the button colours.
        if (auto* header = chooser->findChild<QHeaderView*>(); header && header->isVisible()) {
          const QPalette normal = QApplication::palette(header);
          for (QPalette::ColorRole role : {QPalette::Button, QPalette::ButtonText})
            if (header->palette().color(role) != normal.color(role))
              wrong << QStringLiteral("header colour %1").arg(header->palette().color(role).name());
        }
      }
      chooser->reject();
    });
    default_dialog_provider().get_existing_directory(d.get(), QStringLiteral("Choose export folder"), folder.path());
    QVERIFY(looked);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));

    // A message box likewise.
    looked = false;
    QTimer::singleShot(0, this, [&] {
      QMessageBox* box = nullptr;
      const bool shown =
          QTest::qWaitFor([&] { return (box = d->findChild<QMessageBox*>()) && box->isVisible(); }, 10000);
      if (!box) return;
      looked = shown;
      for (QLabel* label : box->findChildren<QLabel*>())
        if (label->palette().color(QPalette::WindowText) != QApplication::palette(label).color(QPalette::WindowText))
          wrong << QStringLiteral("message text %1").arg(label->palette().color(QPalette::WindowText).name());
      if (box->palette().color(QPalette::Window) != QApplication::palette(box).color(QPalette::Window))
        wrong << QStringLiteral("message background %1").arg(box->palette().color(QPalette::Window).name());
      box->accept();
    });
    default_dialog_provider().information(d.get(), QStringLiteral("Export Successful"), QStringLiteral("Saved."));
    QVERIFY(looked);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
  }

  // ------------------------------------------------------------ export

  void export_button_runs_the_export() {
    FakeDialogs dialogs;
    auto d = open(QStringLiteral("Garden Birds"));
    QVERIFY(idle(d.get()));
    d->set_dialog_provider(&dialogs);
    QSignalSpy finished(d.get(), &ExportDialog::export_finished);
    box(d.get(), "formatPdf")->setChecked(false);
    QTest::mouseClick(button(d.get(), "exportButton"), Qt::LeftButton);
    QCOMPARE(dialogs.warnings.size(), 1);
    QCOMPARE(dialogs.warnings.first().title, QStringLiteral("Nothing selected"));
    QVERIFY(!d->busy());
    QCOMPARE(d->result(), int(QDialog::Rejected));

    // A cancelled folder choice writes nothing and keeps the dialog open.
    box(d.get(), "formatTxt")->setChecked(true);
    box(d.get(), "openFolder")->setChecked(false);
    QTest::mouseClick(button(d.get(), "exportButton"), Qt::LeftButton);
    QCOMPARE(dialogs.file_captions, QStringList{QStringLiteral("Choose export folder")});
    QVERIFY(!d->busy());
    QCOMPARE(d->result(), int(QDialog::Rejected));

    // A format that fails is reported and the dialog stays open.
    QTemporaryDir blocked;
    const QString not_a_folder = blocked.filePath(QStringLiteral("file"));
    QFile(not_a_folder).open(QIODevice::WriteOnly);
    dialogs.folder_answers.enqueue(not_a_folder);
    QTest::mouseClick(button(d.get(), "exportButton"), Qt::LeftButton);
    QVERIFY(idle(d.get()));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.takeFirst().at(0).toBool(), false);
    QCOMPARE(dialogs.criticals.size(), 1);
    QCOMPARE(dialogs.criticals.first().title, QStringLiteral("Export errors"));
    QVERIFY(dialogs.informations.isEmpty());
    QCOMPARE(d->result(), int(QDialog::Rejected));
    QVERIFY(options_panel(d.get())->isEnabled() && button(d.get(), "exportButton")->isEnabled());

    QTemporaryDir out;
    dialogs.folder_answers.enqueue(out.path());
    QTest::mouseClick(button(d.get(), "exportButton"), Qt::LeftButton);
    QVERIFY(idle(d.get()));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.takeFirst().at(0).toBool(), true);
    QVERIFY(QFile::exists(out.filePath(QStringLiteral("Garden_Birds_clues.txt"))));
    QCOMPARE(dialogs.informations.size(), 1);
    QCOMPARE(dialogs.informations.first().title, QStringLiteral("Export Successful"));
    QCOMPARE(d->result(), int(QDialog::Accepted));
  }

  // Under the options the dialog says what it prepares and how far it has
  // got, in a line that a screen reader reads, with a bar: the fit of the
  // text to the page in percent, rising to 100, then the pages drawn of how
  // many, then that the preview is ready. While the fit runs, the sliders
  // it sets take nothing and say why, and "Export…" says what a press does.
  void status_says_what_the_dialog_prepares() {
    PageHold hold(1);
    auto d = open_long(120, nullptr, {holding_painter, holding_painter});
    auto* status = named<QLabel>(d.get(), QStringLiteral("exportStatus"));
    auto* bar = named<QProgressBar>(d.get(), QStringLiteral("exportProgress"));
    QVERIFY2(status->text().startsWith(QStringLiteral("Fitting the text to the page\u2026 ")),
             qPrintable(status->text()));
    QVERIFY(!bar->isHidden());
    QList<int> fitted_percent;
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
      if (status->text().startsWith(QStringLiteral("Fitting"))) fitted_percent << value;
    });
    for (const char* row : {"clueSize", "clueSpacing", "gridSize", "answerSize", "answerSpacing"}) {
      QVERIFY2(!slider(d.get(), QLatin1String(row))->isEnabled(), row);
      QCOMPARE(slider(d.get(), QLatin1String(row))->toolTip(), QStringLiteral("Being fitted to the page"));
      QCOMPARE(slider(d.get(), QLatin1String(row))->accessibleDescription(),
               QStringLiteral("Being fitted to the page"));
    }
    QVERIFY(slider(d.get(), QStringLiteral("titleSize"))->isEnabled());
    QVERIFY(button(d.get(), "exportButton")->isEnabled());
    QVERIFY(!button(d.get(), "exportButton")->accessibleDescription().isEmpty());

    // Held in the second puzzle page: the first two pages are drawn.
    QVERIFY(PageHold::wait_held());
    const RenderState state = build_render_state(long_source(), d->options(), Orientation::PORTRAIT);
    const int pages = state.puzzle_page_count() + state.answer_page_count();
    QVERIFY(pages > 2);
    QTRY_COMPARE(status->text(), QStringLiteral("Drawing the pages: 2 of %1").arg(pages));
    QCOMPARE(bar->maximum(), pages);
    QCOMPARE(bar->value(), 2);
    QVERIFY(slider(d.get(), QStringLiteral("clueSize"))->isEnabled());
    QVERIFY(button(d.get(), "exportButton")->accessibleDescription().isEmpty());
    QVERIFY(!fitted_percent.isEmpty());
    QVERIFY(std::is_sorted(fitted_percent.begin(), fitted_percent.end()));
    QCOMPARE(fitted_percent.last(), 100);

    PageHold::release();
    QVERIFY(idle(d.get()));
    QCOMPARE(status->text(), QStringLiteral("Preview ready: %1 pages").arg(pages));
    QVERIFY(bar->isHidden());
    // A screen reader reads the line as it is.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(status);
    QVERIFY(read);
    QCOMPARE(read->text(QAccessible::Name), status->text());
  }

  // "Export…" pressed while the text is fitted to the page is taken: where
  // to write is asked at once, the button and the status say that the
  // export waits, and the files are written once the fit is done, with the
  // sizes it found.
  void export_pressed_while_fitting_writes_once_fitted() {
    FakeDialogs dialogs;
    QTemporaryDir out;
    dialogs.folder_answers.enqueue(out.path());
    auto d = open_long(120);
    d->set_dialog_provider(&dialogs);
    box(d.get(), "openFolder")->setChecked(false);
    auto* status = named<QLabel>(d.get(), QStringLiteral("exportStatus"));
    QVERIFY(d->busy());
    QVERIFY(status->text().startsWith(QStringLiteral("Fitting")));
    QSignalSpy finished(d.get(), &ExportDialog::export_finished);
    QTest::mouseClick(button(d.get(), "exportButton"), Qt::LeftButton);
    QCOMPARE(dialogs.file_captions, QStringList{QStringLiteral("Choose export folder")});
    QCOMPARE(button(d.get(), "exportButton")->text(), QStringLiteral("Exporting\u2026"));
    QVERIFY(!button(d.get(), "exportButton")->isEnabled());
    QVERIFY(!named<QWidget>(d.get(), QStringLiteral("formatPdf"))->isEnabled());
    QVERIFY2(status->text().endsWith(QStringLiteral("The export starts as soon as it is done.")),
             qPrintable(status->text()));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, IDLE_DEADLINE_MS);
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(d->result(), int(QDialog::Accepted));

    // Written with the fitted sizes: as many pages as they make, which the
    // sizes the dialog opened with do not.
    const export_fit::TextFit fit = fit_portrait_pages(long_source(), ExportOptions());
    QCOMPARE(d->options().clue_font_pt, fit.clue_pt);
    QCOMPARE(d->options().answer_font_pt, fit.answer_pt);
    const auto page_count = [&](const ExportOptions& options) {
      const RenderState state = build_render_state(long_source(), options, Orientation::PORTRAIT);
      return state.puzzle_page_count() + state.answer_page_count();
    };
    QVERIFY(page_count(d->options()) != page_count(ExportOptions()));
    QProcess pages;
    pages.start(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), out.filePath(QStringLiteral("Long.pdf"))});
    QVERIFY(pages.waitForFinished(IDLE_DEADLINE_MS));
    QCOMPARE(pages.readAllStandardOutput().trimmed().toInt(), page_count(d->options()));
  }

  // A clue in Thaana (which Qt 6.4 alone draws as empty boxes, in a face
  // without a name) is fitted, previewed and exported to the PDF and the
  // PNG set without a crash, and reads back from the PDF as typed.
  void a_thaana_clue_exports_data() {
    QTest::addColumn<QString>("clue");
    QTest::newRow("a word") << QStringLiteral("\u078B\u07A8\u0788\u07AC\u0780\u07A8");
    QTest::newRow("one letter") << QStringLiteral("\u078B");
  }

  void a_thaana_clue_exports() {
    QFETCH(QString, clue);
    ClueMap clues = clues_for(*_grid);
    for (auto& [key, text] : clues) text = clue;
    FakeDialogs dialogs;
    auto d = std::make_unique<ExportDialog>(_grid, clues, _view.get(), nullptr, QStringLiteral("Dhivehi"));
    QVERIFY(idle(d.get()));
    d->set_dialog_provider(&dialogs);
    QSignalSpy finished(d.get(), &ExportDialog::export_finished);
    box(d.get(), "formatPdf")->setChecked(true);
    box(d.get(), "formatPng")->setChecked(true);
    box(d.get(), "openFolder")->setChecked(false);
    QTemporaryDir out;
    dialogs.folder_answers.enqueue(out.path());
    QTest::mouseClick(button(d.get(), "exportButton"), Qt::LeftButton);
    QVERIFY(idle(d.get()));
    QCOMPARE(finished.count(), 1);
    QVERIFY2(finished.takeFirst().at(0).toBool(),
             qPrintable(dialogs.criticals.isEmpty() ? QString() : dialogs.criticals.first().text));
    for (const char* name : {"Dhivehi.pdf", "Dhivehi_puzzle.png", "Dhivehi_answers.png", "Dhivehi_clues.png"})
      QVERIFY2(QFileInfo(out.filePath(QLatin1String(name))).size() > 0, name);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) return;
    for (const QStringList& order : {QStringList{QStringLiteral("-raw")}, QStringList{}}) {
      QProcess reader;
      reader.start(QStringLiteral("pdftotext"),
                   order + QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                       out.filePath(QStringLiteral("Dhivehi.pdf")), QStringLiteral("-")});
      QVERIFY(reader.waitForFinished(60000) && reader.exitCode() == 0);
      // Without the directional marks that readers add.
      const QString text = QString::fromUtf8(reader.readAllStandardOutput())
                               .remove(QRegularExpression(QStringLiteral("[\\x{200F}\\x{202A}-\\x{202E}]")));
      QVERIFY2(text.contains(clue), qPrintable(text));
    }
  }

  // While the files are written nothing starts a second export or changes
  // what they are made of: the option column and "Export…" (which says it is
  // exporting) take no press, by click or by a screen reader's action;
  // Cancel still does. The dialog closes once the files are written.
  void export_runs_alone() {
    FakeDialogs dialogs;
    QTemporaryDir out;
    dialogs.folder_answers.enqueue(out.path());
    auto d = open_long(160);
    d->set_dialog_provider(&dialogs);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(idle(d.get()));
    QVERIFY(box(d.get(), "formatPdf")->isChecked());
    box(d.get(), "openFolder")->setChecked(false);
    QSignalSpy finished(d.get(), &ExportDialog::export_finished);
    QPushButton* export_button = button(d.get(), "exportButton");
    QTest::mouseClick(export_button, Qt::LeftButton);
    QCOMPARE(dialogs.file_captions, QStringList{QStringLiteral("Choose export folder")});
    QVERIFY(d->busy());
    QVERIFY(!slider(d.get(), "clueSize")->isEnabled());
    QVERIFY(!box(d.get(), "formatPng")->isEnabled());
    QVERIFY(!box(d.get(), "openFolder")->isEnabled());
    QVERIFY(!export_button->isEnabled());
    QCOMPARE(export_button->text(), QStringLiteral("Exporting\u2026"));
    QVERIFY(button(d.get(), "cancelButton")->isEnabled());

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(export_button);
    QVERIFY(access && access->actionInterface());
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::mouseClick(export_button, Qt::LeftButton);
    QVERIFY(d->isVisible());
    QVERIFY(d->busy());

    QVERIFY(idle(d.get()));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(dialogs.file_captions.size(), 1);
    QCOMPARE(dialogs.informations.size(), 1);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Long.pdf")});
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QVERIFY(!d->isVisible());
  }

  // Cancel, Escape and the close button while the files of a crossword of
  // 3,000 words are written: the dialog goes at once, before the writing
  // has ended, and nothing is told; the writing stops at its next page or
  // band, long before it would have ended (the bare grid, written last, is
  // never written), leaving each file whole or not there and no temporary
  // file.
  void leaving_while_writing_stops_it_data() { add_ways_to_leave(); }

  void leaving_while_writing_stops_it() {
    QFETCH(QString, way);
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) QFAIL("qpdf is not installed");
    if (!_big_view) {
      const LayoutResult layout = CrosswordEngine().build(fixtures::made_up_words(3000));
      _big_grid = std::make_shared<const GridState>(layout.grid);
      QVERIFY(_big_grid->words().size() > 2000);
      _big_view = std::make_unique<CrosswordView>();
      _big_view->resize(600, 400);
      _big_view->update_grid(_big_grid);
    }
    FakeDialogs dialogs;
    QTemporaryDir out;
    dialogs.folder_answers.enqueue(out.path());
    auto d = std::make_unique<ExportDialog>(_big_grid, clues_for(*_big_grid), _big_view.get(), nullptr,
                                            QStringLiteral("Big"));
    d->set_dialog_provider(&dialogs);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(idle(d.get()));
    box(d.get(), "formatPng")->setChecked(true);
    box(d.get(), "openFolder")->setChecked(false);
    QVERIFY(idle(d.get()));
    QSignalSpy finished(d.get(), &ExportDialog::export_finished);
    QTest::mouseClick(button(d.get(), "exportButton"), Qt::LeftButton);
    const auto in_folder = [&] {
      return QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };
    // Under way: the PDF is written, the PNG set begun.
    QVERIFY(QTest::qWaitFor([&] { return in_folder().contains(QStringLiteral("Big.pdf")) || !d->busy(); },
                            IDLE_DEADLINE_MS));
    QVERIFY2(d->busy(), "the export ended before the dialog could be left");

    leave(d.get(), way);
    // Gone before the event loop has run again, while the writing was
    // still under way.
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Rejected));
    QVERIFY(d->busy());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(QTest::qWaitFor([&] { return !d->busy(); }, IDLE_DEADLINE_MS));
    qInfo("the writing stopped %lld ms after the dialog went", clock.elapsed());

    const QStringList names = in_folder();
    QVERIFY2(!names.contains(QStringLiteral("Big_empty.png")), qPrintable(names.join(QStringLiteral(", "))));
    QVERIFY(names.contains(QStringLiteral("Big.pdf")));
    verify_whole_files(QDir(out.path()), QStringLiteral("Big"));
    if (QTest::currentTestFailed()) return;
    QCOMPARE(finished.count(), 0);
    QVERIFY(dialogs.informations.isEmpty() && dialogs.criticals.isEmpty());
  }

  // An export asked for while the pages are drawn stops them; when it
  // fails, the dialog stays open on whole pages of its options.
  void failed_export_while_drawing_leaves_a_whole_preview() {
    FakeDialogs dialogs;
    QTemporaryDir blocked;
    const QString not_a_folder = blocked.filePath(QStringLiteral("file"));
    QFile(not_a_folder).open(QIODevice::WriteOnly);
    dialogs.folder_answers.enqueue(not_a_folder);
    auto d = open_long(120);
    QVERIFY(idle(d.get()));
    d->set_dialog_provider(&dialogs);
    d->set_page_painters({holding_painter, holding_painter});  // empty pages: only guides are drawn
    box(d.get(), "openFolder")->setChecked(false);
    PageHold hold(1);
    box(d.get(), "marginGuides")->setChecked(true);
    QVERIFY(PageHold::wait_held());
    QTRY_VERIFY(!preview(d.get())->pages().complete());  // the first pages are shown
    QTest::mouseClick(button(d.get(), "exportButton"), Qt::LeftButton);
    QCOMPARE(dialogs.file_captions.size(), 1);
    PageHold::release();
    QVERIFY(idle(d.get()));
    QCOMPARE(dialogs.criticals.size(), 1);
    QCOMPARE(d->result(), int(QDialog::Rejected));
    const PreviewPages& shown = preview(d.get())->pages();
    QVERIFY(shown.complete());
    for (const std::vector<QImage>* tab_pages : {&shown.puzzle, &shown.answers})
      for (const QImage& image : *tab_pages) QVERIFY(is_guide(image.pixelColor(75, 300)));
  }

  // The dialog may go while its files are written (the program leaving its
  // event loops): it goes at once, and the writing stops on its own at its
  // next page, before it would have ended; each file is either whole or not
  // there, and no temporary file is left.
  void dialog_gone_while_writing_leaves_whole_files_or_none() {
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) QFAIL("qpdf is not installed");
    FakeDialogs dialogs;
    QTemporaryDir out;
    dialogs.folder_answers.enqueue(out.path());
    auto d = open_long(300);
    d->set_dialog_provider(&dialogs);
    QVERIFY(idle(d.get()));
    // The largest text: many pages to write.
    slider(d.get(), "clueSize")->setValue(60);
    slider(d.get(), "answerSize")->setValue(60);
    box(d.get(), "formatPng")->setChecked(true);
    box(d.get(), "openFolder")->setChecked(false);
    QVERIFY(idle(d.get()));
    QTest::mouseClick(button(d.get(), "exportButton"), Qt::LeftButton);
    QVERIFY(d->busy());
    const auto in_folder = [&] {
      return QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };
    // Under way: the PDF is written and the PNG set begun.
    QVERIFY(QTest::qWaitFor([&] { return in_folder().size() >= 2 || !d->busy(); }, IDLE_DEADLINE_MS));
    QVERIFY2(d->busy(), "the export ended before the dialog could go");
    QElapsedTimer clock;
    clock.start();
    d.reset();
    const qint64 took = clock.elapsed();
    BackgroundJob::wait_for_work_let_go();
    const QStringList names = in_folder();
    // Stopped, not waited for: the bare grid, written last, is not there.
    QVERIFY2(
        !names.contains(QStringLiteral("Long_empty.png")),
        qPrintable(QStringLiteral("gone after %1 ms, leaving %2").arg(took).arg(names.join(QStringLiteral(", ")))));
    QVERIFY2(took < IDLE_DEADLINE_MS / 4, qPrintable(QString::number(took)));
    QVERIFY(names.contains(QStringLiteral("Long.pdf")));
    verify_whole_files(QDir(out.path()), QStringLiteral("Long"));
    if (QTest::currentTestFailed()) return;
    QVERIFY(dialogs.informations.isEmpty() && dialogs.criticals.isEmpty());
  }
};

QTEST_MAIN(TestExportDialog)
#include "test_export_dialog.moc"
