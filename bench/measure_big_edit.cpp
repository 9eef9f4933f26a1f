// Measures how a big crossword answers in the real main window, driven
// offscreen: for each list size, in a fresh process of its own, a project of
// that many distinct made-up words (with a clue each) is opened, and then
//
//   - a new word is typed and Return pressed, three times;
//   - "↻ Shake Up" is clicked, three times;
//   - Undo (Ctrl+Z) is pressed three times, taking the three words out, and
//     Redo (Ctrl+Shift+Z) three times, bringing them back;
//   - the project is opened again with File > Open Crossword..., once;
//
// and for each action:
//
//   - "on show": the time from the key or click until the grid view first
//     paints the new layout;
//   - "still": the time until the grid, the word panel and the clue preview
//     all show the new layout and nothing moves (no transition runs, the
//     preview is painted from its latest text);
//   - "longest silence": the longest gap between two ticks of a 10 ms timer
//     on the window's thread from the key or click until 300 ms after the
//     window is still (a tick is late by as long as the window is busy,
//     nested event loops included).
//
// With `--batches`, for each size N, the project holds N/2 - 1 words and a
// CSV of N/2 + 1 more is imported with "Import CSV"; then
//
//   - Undo is pressed twice (the title the import set, then the import), and
//     the import's Undo, its Redo and the Undo again are measured;
//   - the import is redone, "Clear All" clicked, and its Undo measured;
//   - a word is added, and Undo and Redo pressed in turn, ten presses 10 ms
//     apart (from a timer, as keys come), measured from the first press.
//
// `lorvi_measure_edit` measures 3,000 and 10,000 words; other sizes as
// arguments (`lorvi_measure_edit 1000 5000`). With `--stalls` it also lists,
// on standard error, every event of the window's thread that took longer
// than 40 ms during an action: its receiver, its type and its start and end
// on the system's monotonic clock (as `perf record -k mono` stamps samples),
// to find what the window spent the time on, with the CPU time the window's
// thread spent on it (which a busy machine does not stretch); and every
// silence longer than 40 ms (the gap between two ticks), with its CPU time
// and its start and end on that clock.
#include "app.h"
#include "bench_project.h"
#include "bench_window.h"
#include "bench_words.h"
#include "clue_text/clues_preview.h"
#include "grid/grid_view.h"
#include "main.h"
#include "project/project_manager.h"
#include "ui/dialog_provider.h"
#include "word_list/word_entry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

const QString CHILD = QStringLiteral("--edit-child");
const QString STALLS = QStringLiteral("--stalls");
const QString BATCHES = QStringLiteral("--batches");
constexpr int ACTIONS = 3;

// Nanoseconds on the system's monotonic clock.
long long monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Nanoseconds of the calling thread's CPU time, which a busy machine does
// not stretch.
long long thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The application, noting while asked to every event of the window's
// thread delivered from the event loop that takes longer than 40 ms
// (deliveries nested in another are part of it).
class StallApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool noting = false;

  bool notify(QObject* receiver, QEvent* event) override {
    if (!noting || _depth > 0 || QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
    const QString what = QStringLiteral("%1(%2) event %3")
                             .arg(QString::fromLatin1(receiver->metaObject()->className()), receiver->objectName())
                             .arg(static_cast<int>(event->type()));
    const long long start = monotonic_ns();
    const long long cpu_start = thread_cpu_ns();
    ++_depth;
    const bool result = QApplication::notify(receiver, event);
    --_depth;
    const long long end = monotonic_ns();
    if (end - start > 40'000'000)
      std::fprintf(stderr, "  stall %.0f ms (%.0f ms on the CPU): %s [%.6f-%.6f]\n",
                   static_cast<double>(end - start) / 1e6, static_cast<double>(thread_cpu_ns() - cpu_start) / 1e6,
                   qPrintable(what), static_cast<double>(start) / 1e9, static_cast<double>(end) / 1e9);
    return result;
  }

 private:
  int _depth = 0;
};

// What the word panel's counter says: "N words".
QString count_text(const MainWindow& w) {
  const auto* pill = w.findChild<QPushButton*>(QStringLiteral("wordCountPill"));
  return pill ? pill->text() : QString();
}

// Watches the window's thread with a 10 ms timer and the grid view's
// paintings.
class Watch : public QObject {
 public:
  Watch(QWidget* viewport) : _viewport(viewport) {
    _viewport->installEventFilter(this);
    connect(&_ticker, &QTimer::timeout, this, [this] {
      const qint64 t = clock.elapsed();
      if (last_tick >= 0) longest_gap = std::max(longest_gap, t - last_tick);
      const long long now = monotonic_ns();
      const long long cpu = thread_cpu_ns();
      if (noting_gaps && last_tick >= 0 && t - last_tick > 40)
        std::fprintf(stderr, "  silence %lld ms (%.0f ms on the CPU) [%.6f-%.6f]\n", t - last_tick,
                     static_cast<double>(cpu - _last_cpu) / 1e6, static_cast<double>(_last_ns) / 1e9,
                     static_cast<double>(now) / 1e9);
      last_tick = t;
      _last_ns = now;
      _last_cpu = cpu;
    });
    clock.start();
    _ticker.start(10);
  }
  void reset() {
    last_tick = clock.elapsed();
    longest_gap = 0;
    _last_ns = monotonic_ns();
    _last_cpu = thread_cpu_ns();
  }
  // Whether each silence longer than 40 ms is listed on standard error.
  bool noting_gaps = false;
  // Called after each painting of the grid view.
  std::function<void()> on_paint;
  QElapsedTimer clock;
  qint64 last_tick = -1;
  qint64 longest_gap = 0;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == _viewport && event->type() == QEvent::Paint) {
      _viewport->removeEventFilter(this);
      QCoreApplication::sendEvent(_viewport, event);
      _viewport->installEventFilter(this);
      if (on_paint) on_paint();
      return true;
    }
    return false;
  }

 private:
  QWidget* _viewport;
  QTimer _ticker;
  long long _last_ns = 0;   // the last tick on the monotonic clock
  long long _last_cpu = 0;  // and the thread's CPU time then
};

struct Figures {
  std::vector<double> on_show, still, silence;
};

// Whether `grid` places `word`.
bool holds(const GridState& grid, const QString& word) {
  return std::any_of(grid.words().begin(), grid.words().end(),
                     [&](const auto& entry) { return entry.second.clue_key() == word; });
}

// Waits until the window has opened its project (`rows` rows on show, the
// grid still, the preview painted; two minutes at the most), then a second
// more.
void wait_until_open(MainWindow& w, Watch& watch, int rows) {
  auto* view = w.findChild<CrosswordView*>();
  auto* preview = w.findChild<CluesPreviewWidget*>();
  const qint64 limit = watch.clock.elapsed() + 120000;
  while (watch.clock.elapsed() < limit &&
         !(shown_rows(w) == rows && view->current_grid() && !view->transition_running() && preview->is_current()))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  QTest::qWait(1000);
}

// One action, from `act` until 300 ms after the window is still.
void measure(MainWindow& w, Watch& watch, const std::function<void()>& act,
             const std::function<bool(const GridState&)>& is_new, int rows_wanted, Figures& out) {
  auto* view = w.findChild<CrosswordView*>();
  auto* preview = w.findChild<CluesPreviewWidget*>();
  qint64 on_show = -1;
  watch.on_paint = [&] {
    if (on_show < 0 && view->current_grid() && is_new(*view->current_grid())) on_show = watch.clock.elapsed();
  };
  bool acted = false;
  auto* app = static_cast<StallApplication*>(QCoreApplication::instance());
  app->noting = app->arguments().contains(STALLS);
  watch.noting_gaps = app->noting;
  if (app->noting) std::fprintf(stderr, "action at %.6f\n", static_cast<double>(monotonic_ns()) / 1e9);
  watch.reset();
  const qint64 start = watch.clock.elapsed();
  // The key or click is delivered from the event loop, as a user's would be.
  QTimer::singleShot(0, &w, [&] {
    act();
    acted = true;
  });
  const qint64 limit = start + 60000;
  qint64 still = -1;
  while (watch.clock.elapsed() < limit) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    if (!acted || on_show < 0) continue;
    const GridStatePtr& grid = view->current_grid();
    if (grid && is_new(*grid) && !view->transition_running() && preview->is_current() &&
        count_text(w) == QStringLiteral("%1 words").arg(rows_wanted) && w.current_grid() == grid) {
      still = watch.clock.elapsed();
      break;
    }
  }
  const qint64 settle_until = watch.clock.elapsed() + 300;
  while (watch.clock.elapsed() < settle_until) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  watch.on_paint = nullptr;
  app->noting = false;
  watch.noting_gaps = false;
  // The rows (a search through every widget) only once the rest says that
  // the window is still.
  if (still >= 0 && shown_rows(w) != rows_wanted)
    std::fprintf(stderr, "the word list shows %d rows, not %d\n", shown_rows(w), rows_wanted);
  if (still < 0) {
    const GridStatePtr& grid = view->current_grid();
    std::fprintf(stderr,
                 "an action did not settle within 60 s: acted %d, on show %d, new grid %d, in motion %d, "
                 "preview current %d, the counter \"%s\", the window's grid on show %d\n",
                 acted, on_show >= 0, grid && is_new(*grid), view->transition_running(), preview->is_current(),
                 qPrintable(count_text(w)), w.current_grid() == grid);
    return;
  }
  out.on_show.push_back(static_cast<double>(on_show - start));
  out.still.push_back(static_cast<double>(still - start));
  out.silence.push_back(static_cast<double>(watch.longest_gap));
}

QString figures_line(const std::vector<double>& v) {
  QStringList parts;
  for (const double x : v) parts << QString::number(x, 'f', 0);
  return parts.join(QLatin1Char(','));
}

// One action's line: "action on_show still silence", each figure a
// comma-separated list of samples.
void print_figures(const char* action, const Figures& f) {
  std::printf("%s %s %s %s\n", action, qPrintable(figures_line(f.on_show)), qPrintable(figures_line(f.still)),
              qPrintable(figures_line(f.silence)));
}

// In a fresh process: opens a project of `count` words, adds and shakes,
// and prints "add on_show still silence" and "shake on_show still silence"
// lines, each figure a comma-separated list of samples.
int edit_child(int argc, char** argv, int count) {
  prepare_environment();
  StallApplication app(argc, argv);
  set_up_application();

  const QStringList words = made_up_word_list(count, 11);
  prepare_project(qEnvironmentVariable("HOME"), words);
  QSet<QString> listed(words.cbegin(), words.cend());
  QStringList additions;
  for (const QString& word : made_up_word_list(count + 50, 12))
    if (!listed.contains(word) && additions.size() < ACTIONS) additions << word;

  QuietDialogs dialogs;
  MainWindow w(&dialogs);
  w.resize(1280, 800);
  w.show();
  auto* view = w.findChild<CrosswordView*>();
  Watch watch(view->viewport());
  wait_until_open(w, watch, count);

  QLineEdit* input = w.findChild<QLineEdit*>(QStringLiteral("wordInput"));
  QPushButton* shake = button_named(w, QStringLiteral("\u21BB Shake Up"));
  if (!input || !shake) return 1;

  Figures added, shaken, undone, redone, opened;
  int rows = count;
  for (const QString& word : additions) {
    ++rows;
    input->setText(word.toLower());
    measure(
        w, watch, [&] { QTest::keyClick(input, Qt::Key_Return); },
        [&](const GridState& grid) { return holds(grid, word); }, rows, added);
  }
  for (int i = 0; i < ACTIONS; ++i) {
    const GridState* before = view->current_grid().get();
    measure(
        w, watch, [&] { QTest::mouseClick(shake, Qt::LeftButton); },
        [&](const GridState& grid) { return &grid != before; }, rows, shaken);
  }
  // The keys as the window's shortcuts take them.
  QAction* undo = w.findChild<QAction*>(QStringLiteral("undoAction"));
  QAction* redo = w.findChild<QAction*>(QStringLiteral("redoAction"));
  if (!undo || !redo) return 1;
  for (qsizetype i = additions.size() - 1; i >= 0; --i) {
    --rows;
    const QString word = additions.at(i);
    measure(
        w, watch, [&] { undo->trigger(); }, [&](const GridState& grid) { return !holds(grid, word); }, rows, undone);
  }
  for (const QString& word : additions) {
    ++rows;
    measure(
        w, watch, [&] { redo->trigger(); }, [&](const GridState& grid) { return holds(grid, word); }, rows, redone);
  }
  QAction* open = w.findChild<QAction*>(QStringLiteral("fileOpenAction"));
  if (!open) return 1;
  dialogs.open_answer = bench_project_path(qEnvironmentVariable("HOME"));
  const GridState* before = view->current_grid().get();
  measure(
      w, watch, [&] { open->trigger(); },
      [&](const GridState& grid) { return &grid != before && static_cast<int>(grid.words().size()) > 0; }, rows,
      opened);

  print_figures("add", added);
  print_figures("shake", shaken);
  print_figures("undo", undone);
  print_figures("redo", redone);
  print_figures("open", opened);
  std::fflush(stdout);
  w.close();
  return 0;
}

// Answers Clear All's question with Yes, and File > Open and Import CSV
// with the files they are told.
class BatchDialogs : public QuietDialogs {
 public:
  QMessageBox::StandardButton question(QWidget*, const QString& title, const QString&, QMessageBox::StandardButtons,
                                       QMessageBox::StandardButton) override {
    return title == QStringLiteral("Clear All") ? QMessageBox::Yes : QMessageBox::Discard;
  }
};

// In a fresh process: the batches of a project of `count` words (see the
// top of this file), printed as lines like edit_child's.
int batch_child(int argc, char** argv, int count) {
  prepare_environment();
  StallApplication app(argc, argv);
  set_up_application();

  const QStringList words = made_up_word_list(count, 11);
  // One word more imported than kept (5,001 into 4,999 of 10,000): the
  // import's Undo takes more rows away than it keeps.
  const QStringList kept = words.mid(0, count / 2 - 1);
  const QStringList imported = words.mid(count / 2 - 1);
  prepare_project(qEnvironmentVariable("HOME"), kept);
  const QString csv_path = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("words.csv"));
  {
    QFile csv(csv_path);
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    csv.write("word,clue\n");
    for (const QString& word : imported) csv.write(word.toUtf8() + ",Clue for " + word.toLower().toUtf8() + '\n');
  }
  QString addition;
  for (const QString& word : made_up_word_list(count + 50, 12))
    if (!words.contains(word)) addition = word;

  BatchDialogs dialogs;
  dialogs.open_answer = csv_path;
  MainWindow w(&dialogs);
  w.resize(1280, 800);
  w.show();
  auto* view = w.findChild<CrosswordView*>();
  Watch watch(view->viewport());
  wait_until_open(w, watch, static_cast<int>(kept.size()));

  QPushButton* import_button = button_named(w, QStringLiteral("Import CSV"));
  QPushButton* clear_button = button_named(w, QStringLiteral("Clear All"));
  QAction* undo = w.findChild<QAction*>(QStringLiteral("undoAction"));
  QAction* redo = w.findChild<QAction*>(QStringLiteral("redoAction"));
  QLineEdit* input = w.findChild<QLineEdit*>(QStringLiteral("wordInput"));
  if (!import_button || !clear_button || !undo || !redo || !input) return 1;

  // More words are placed than half the list holds, and fewer without the
  // import.
  const qsizetype half = kept.size();
  const auto has_import = [half](const GridState& grid) { return qsizetype(grid.words().size()) > half; };
  const auto lacks_import = [half](const GridState& grid) { return qsizetype(grid.words().size()) <= half; };
  Figures setup, import_undone, import_redone, clear_undone, alternated;
  measure(
      w, watch, [&] { import_button->click(); }, has_import, count, setup);
  undo->trigger();  // the title the import set
  QTest::qWait(300);
  measure(
      w, watch, [&] { undo->trigger(); }, lacks_import, kept.size(), import_undone);
  measure(
      w, watch, [&] { redo->trigger(); }, has_import, count, import_redone);
  measure(
      w, watch, [&] { undo->trigger(); }, lacks_import, kept.size(), import_undone);
  measure(
      w, watch, [&] { redo->trigger(); }, has_import, count, setup);
  // Cleared: no grid, and no row in the list.
  clear_button->click();
  const qint64 cleared_limit = watch.clock.elapsed() + 60000;
  while (watch.clock.elapsed() < cleared_limit &&
         !(count_text(w) == QStringLiteral("No words yet") && w.current_grid()->words().empty() && shown_rows(w) == 0))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  QTest::qWait(1000);
  measure(
      w, watch, [&] { undo->trigger(); }, [&](const GridState& grid) { return !grid.words().empty(); }, count,
      clear_undone);
  input->setText(addition.toLower());
  const GridState* before = view->current_grid().get();
  measure(
      w, watch, [&] { QTest::keyClick(input, Qt::Key_Return); }, [&](const GridState& grid) { return &grid != before; },
      count + 1, setup);
  // Ten presses 10 ms apart, Undo first: the word is back after the last,
  // and the layout after it is on show.
  int presses = 0;
  QTimer presser;
  presser.setInterval(10);
  QObject::connect(&presser, &QTimer::timeout, [&] {
    // Below a few thousand words the layout is shown within the press.
    if (presses == 9) before = view->current_grid().get();
    (presses % 2 ? redo : undo)->trigger();
    if (++presses == 10) presser.stop();
  });
  measure(
      w, watch, [&] { presser.start(); }, [&](const GridState& grid) { return presses == 10 && &grid != before; },
      count + 1, alternated);

  print_figures("import-undo", import_undone);
  print_figures("import-redo", import_redone);
  print_figures("clear-undo", clear_undone);
  print_figures("undo-redo-x10", alternated);
  std::fflush(stdout);
  w.close();
  return 0;
}

// "min-max" of a comma-separated list of samples.
QString range_of(const QByteArray& samples) {
  std::vector<double> v;
  for (const QByteArray& s : samples.split(',')) v.push_back(s.toDouble());
  if (v.empty()) return QStringLiteral("-");
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return *lo == *hi ? QString::number(*lo, 'f', 0)
                    : QStringLiteral("%1-%2").arg(QString::number(*lo, 'f', 0), QString::number(*hi, 'f', 0));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  for (int i = 1; i + 1 < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == CHILD) {
      const int count = QByteArray(argv[i + 1]).toInt();
      for (int j = 1; j < argc; ++j)
        if (QString::fromLocal8Bit(argv[j]) == BATCHES) return batch_child(argc, argv, count);
      return edit_child(argc, argv, count);
    }

  QCoreApplication app(argc, argv);
  QList<int> sizes;
  for (int i = 1; i < argc; ++i)
    if (const int n = QByteArray(argv[i]).toInt(); n > 0) sizes << n;
  if (sizes.isEmpty()) sizes = {3000, 10000};

  const bool batches = QCoreApplication::arguments().contains(BATCHES);
  if (batches)
    std::printf(
        "\nIn a project of N/2-1 made-up words with N/2+1 more imported from a CSV: the import's Undo (twice)\n"
        "and Redo, the Undo of Clear All, and Undo and Redo pressed in turn ten times 10 ms apart after a\n"
        "word is added, offscreen in a 1280 x 800 window, one fresh process per size; ranges over the\n"
        "samples, in ms.\n\n");
  else
    std::printf(
        "\nA word typed and Return, \"Shake Up\", Undo and Redo (%d of each) and the project opened again\n"
        "(once), in a project of N made-up words, offscreen in a 1280 x 800 window, one fresh process\n"
        "per size; ranges over the samples, in ms.\n\n",
        ACTIONS);
  std::printf("%8s %-13s %16s %16s %18s\n", "words", "action", "on show", "still", "longest silence");
  for (const int count : sizes) {
    QStringList child_args{CHILD, QString::number(count)};
    if (QCoreApplication::arguments().contains(STALLS)) child_args << STALLS;
    if (batches) child_args << BATCHES;
    const std::optional<QByteArray> printed = run_in_fresh_home(child_args, 15 * 60 * 1000);
    if (!printed) {
      std::printf("%8d %s\n", count, "did not end within 15 min");
      continue;
    }
    bool any = false;
    for (const QByteArray& line : printed->trimmed().split('\n')) {
      const QList<QByteArray> f = line.split(' ');
      if (f.size() < 4) continue;
      any = true;
      std::printf("%8d %-13s %16s %16s %18s\n", count, f[0].constData(), qPrintable(range_of(f[1])),
                  qPrintable(range_of(f[2])), qPrintable(range_of(f[3])));
    }
    if (!any) std::printf("%8d %s\n", count, "failed");
    std::fflush(stdout);
  }
  return 0;
}
