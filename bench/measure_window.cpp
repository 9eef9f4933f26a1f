// Measures what a user waits for in the real main window, driven offscreen,
// and prints one table: each figure's median and 90th percentile with 200
// and with 1,000 words (for frame rates the 10th percentile, the slow end).
//
//   - Return in the word input until its handler returns;
//   - Return until the first frame that repaints the grid;
//   - Return until the first frame in which every cell of the new word is at
//     least 95 % opaque ("new word 95 % visible");
//   - the transition's frame rate, one sample per gap between two of its
//     frames: from the first frame after Return to the first one after the
//     transition has ended;
//   - how long one frame of the grid takes to paint;
//   - the longest main-thread stall (the longest single event delivery,
//     painting included) from Return until the window is still again, and
//     the longest one that ends after the transition has ended;
//   - "↻ Shake Up": the same figures for the shaken layout;
//   - start-up: from the start of a fresh process until the first frame in
//     which every cell is at least 95 % opaque, one process per sample.
// Every run uses a scratch HOME.
#include "app.h"
#include "bench_project.h"
#include "bench_window.h"
#include "bench_words.h"
#include "grid/cell_item.h"
#include "grid/grid_view.h"
#include "main.h"
#include "project/project_manager.h"
#include "ui/app_font.h"
#include "ui/dialog_provider.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A cell counts as visible from this opacity on.
constexpr double VISIBLE_OPACITY = 0.95;
const QString STARTUP_CHILD = QStringLiteral("--startup-child");

// Milliseconds on one clock for the whole process.
double now_ms() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Nanoseconds on the system's monotonic clock, shared by every process.
long long monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The value below which `fraction` of the samples lie, interpolated between
// the two nearest ranks; NaN without samples.
double percentile(std::vector<double> v, double fraction) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  const double at = fraction * static_cast<double>(v.size() - 1);
  const auto below = static_cast<size_t>(std::floor(at));
  const size_t above = std::min(below + 1, v.size() - 1);
  return v[below] + (v[above] - v[below]) * (at - static_cast<double>(below));
}

// The application with a watch on the main thread: while recording, notes
// the start and end of every event delivered there from the event loop
// (deliveries nested in another are part of it; other threads' events are
// not the window's). The longest of them is the longest time the window
// could not answer the user.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  struct Busy {
    double start;
    double end;
  };

  // Starts (and forgets what was noted before) or stops recording.
  void record(bool on) {
    if (on) busy.clear();
    _recording = on;
  }
  // The longest delivery that ends after `after`.
  double longest_stall(double after = -1e300) const {
    double longest = 0;
    for (const Busy& b : busy)
      if (b.end > after) longest = std::max(longest, b.end - b.start);
    return longest;
  }

  std::vector<Busy> busy;

  bool notify(QObject* receiver, QEvent* event) override {
    if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
    if (!_recording || _depth > 0) return nested(receiver, event);
    const double start = now_ms();
    const bool result = nested(receiver, event);
    busy.push_back({start, now_ms()});
    return result;
  }

 private:
  bool nested(QObject* receiver, QEvent* event) {
    struct Depth {
      int& depth;
      explicit Depth(int& d) : depth(d) { ++depth; }
      ~Depth() { --depth; }
      Depth(const Depth&) = delete;
      Depth& operator=(const Depth&) = delete;
    } depth(_depth);
    return QApplication::notify(receiver, event);
  }

  bool _recording = false;
  int _depth = 0;
};

TimedApplication* timed_app() { return static_cast<TimedApplication*>(QCoreApplication::instance()); }

// Notes the end of every frame of the window, whether the grid view was
// repainted in it and how long the painting took: the window's update
// request is delivered here, painted, and timed when the painting is done.
// A repaint of the grid view on its own, outside an update request, counts
// as a frame of the grid too. `on_grid_frame` is called at the end of each
// frame of the grid, with its time, while what it showed is still in place.
class FrameClock : public QObject {
 public:
  FrameClock(QWidget* window, QWidget* viewport) : _window(window), _viewport(viewport) {
    _window->installEventFilter(this);
    _viewport->installEventFilter(this);
  }
  void reset() {
    grid_frames.clear();
    any_frames.clear();
    paint_ms.clear();
  }
  std::vector<double> grid_frames;  // end times (ms) of frames that repainted the grid view
  std::vector<double> any_frames;
  std::vector<double> paint_ms;  // how long each frame of grid_frames took to paint
  std::function<void(double)> on_grid_frame;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == _viewport && event->type() == QEvent::Paint) {
      _viewport_painted = true;
      if (!_inside) return timed(_viewport, event);
    }
    if (object == _window && event->type() == QEvent::UpdateRequest && !_inside) return timed(_window, event);
    return false;
  }

 private:
  bool timed(QWidget* receiver, QEvent* event) {
    _inside = true;
    _viewport_painted = false;
    const double begun = now_ms();
    QCoreApplication::sendEvent(receiver, event);
    const double t = now_ms();
    any_frames.push_back(t);
    if (_viewport_painted) {
      grid_frames.push_back(t);
      paint_ms.push_back(t - begun);
      if (on_grid_frame) on_grid_frame(t);
    }
    _inside = false;
    return true;
  }

  QWidget* _window;
  QWidget* _viewport;
  bool _inside = false;
  bool _viewport_painted = false;
};

// Whether every one of `cells` is drawn at least VISIBLE_OPACITY opaque (and
// there is at least one).
bool all_visible(const std::vector<QPointer<CellItem>>& cells) {
  if (cells.empty()) return false;
  return std::all_of(cells.cbegin(), cells.cend(),
                     [](const QPointer<CellItem>& cell) { return cell && cell->opacity() >= VISIBLE_OPACITY; });
}

std::vector<QPointer<CellItem>> current_cells(const CrosswordView& view) {
  std::vector<QPointer<CellItem>> cells;
  for (const auto& [key, cell] : view.current_cells()) cells.emplace_back(cell);
  return cells;
}

// Runs the event loop until the window has painted nothing for `quiet_ms`
// and `done` holds, or for `limit_ms` in all.
void settle(const FrameClock& clock, double start, const std::function<bool()>& done, double quiet_ms = 150,
            double limit_ms = 6000) {
  QTimer tick;
  tick.start(2);
  while (true) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double t = now_ms();
    const double last = std::max(start, clock.any_frames.empty() ? start : clock.any_frames.back());
    if ((t - last > quiet_ms && done()) || t - start > limit_ms) break;
  }
}

QLineEdit* word_input(MainWindow& w) {
  for (QLineEdit* edit : w.findChildren<QLineEdit*>())
    if (edit->placeholderText() == QStringLiteral("Type a word or phrase...")) return edit;
  return nullptr;
}

QPushButton* shake_button(MainWindow& w) { return button_named(w, QStringLiteral("\u21BB Shake Up")); }

// The samples of one kind of action (adding a word, shaking), in ms or
// frames per second.
struct ActionFigures {
  std::vector<double> handler, first_frame, visible, fps, paint_ms, stall, stall_after;
};

bool g_print_frames = false;

QuietDialogs& dialogs() {
  static QuietDialogs instance;
  return instance;
}

std::unique_ptr<MainWindow> open_window() {
  auto w = std::make_unique<MainWindow>(&dialogs());
  w->resize(1280, 800);
  w->show();
  return w;
}

// One action in the open window, from `act` (which starts it) until the
// window is still again; `target` names the cells whose visibility is timed
// once the action's handler has returned.
void measure_action(MainWindow& w, FrameClock& clock, const std::function<void()>& act,
                    const std::function<std::vector<QPointer<CellItem>>()>& target, ActionFigures& out) {
  auto* view = w.findChild<CrosswordView*>();
  double transition_end = -1;
  std::vector<QPointer<CellItem>> cells;
  double visible_at = -1;
  clock.on_grid_frame = [&](double t) {
    if (visible_at < 0 && all_visible(cells)) visible_at = t;
  };
  clock.reset();
  timed_app()->record(true);
  const double start = now_ms();
  act();
  const double returned = now_ms();
  cells = target();
  // The transition's end, before anything that waits for it runs: the group
  // reports its new state before it reports that it finished.
  QMetaObject::Connection ended;
  if (view->transition_running())
    ended = QObject::connect(view->animation_group(), &QAbstractAnimation::stateChanged, view,
                             [&](QAbstractAnimation::State now) {
                               if (now == QAbstractAnimation::Stopped && transition_end < 0) transition_end = now_ms();
                             });
  settle(clock, start, [&] { return transition_end >= 0 || !view->transition_running(); });
  timed_app()->record(false);
  clock.on_grid_frame = nullptr;
  QObject::disconnect(ended);

  out.handler.push_back(returned - start);
  out.stall.push_back(timed_app()->longest_stall());
  if (transition_end >= 0) out.stall_after.push_back(timed_app()->longest_stall(transition_end));
  if (visible_at >= 0) out.visible.push_back(visible_at - start);
  const auto& f = clock.grid_frames;
  if (f.empty()) return;
  out.first_frame.push_back(f.front() - start);
  out.paint_ms.insert(out.paint_ms.end(), clock.paint_ms.begin(), clock.paint_ms.end());
  // The transition's frames: up to the first one painted once it had ended,
  // which shows the settled grid.
  size_t last = f.size() - 1;
  if (transition_end >= 0)
    for (size_t i = 0; i < f.size(); ++i)
      if (f[i] >= transition_end) {
        last = i;
        break;
      }
  for (size_t i = 1; i <= last; ++i)
    if (f[i] > f[i - 1]) out.fps.push_back(1000.0 / (f[i] - f[i - 1]));
  if (g_print_frames) {
    std::fprintf(stderr, "frames (ms after start, painting ms):");
    for (size_t i = 0; i < f.size(); ++i) std::fprintf(stderr, " %.1f (%.1f)", f[i] - start, clock.paint_ms[i]);
    std::fprintf(stderr, "; transition ended at %.1f; stalls over 20 ms:", transition_end - start);
    for (const auto& b : timed_app()->busy)
      if (b.end - b.start > 20) std::fprintf(stderr, " %.1f-%.1f", b.start - start, b.end - start);
    std::fprintf(stderr, "\n");
  }
}

// Adds each of `additions` to a window showing `words`, then shakes it
// `shakes` times.
void measure_edits(const QString& home, const QStringList& words, const QStringList& additions, int shakes,
                   ActionFigures& added, ActionFigures& shaken) {
  prepare_project(home, words);
  auto w = open_window();
  auto* view = w->findChild<CrosswordView*>();
  FrameClock clock(w.get(), view->viewport());
  settle(
      clock, now_ms(), [] { return true; }, 300);
  QLineEdit* input = word_input(*w);
  for (const QString& word : additions) {
    input->setText(word);
    const auto new_word_cells = [&] {
      std::vector<QPointer<CellItem>> cells;
      const GridStatePtr& grid = view->current_grid();
      if (!grid) return cells;
      for (const auto& [id, placed] : grid->words())
        if (placed.clue_key() == word)
          for (const CellPos& key : placed.cells()) cells.emplace_back(view->cell_at(key.row, key.col));
      return cells;
    };
    measure_action(
        *w, clock, [&] { QTest::keyClick(input, Qt::Key_Return); }, new_word_cells, added);
  }
  QPushButton* shake = shake_button(*w);
  for (int i = 0; i < shakes && shake; ++i)
    measure_action(
        *w, clock, [&] { QTest::mouseClick(shake, Qt::LeftButton); }, [&] { return current_cells(*view); }, shaken);
  w->close();
}

// In a fresh process (this program, started again): the program's own
// start with the project of HOME, as its entry function makes it; prints the
// monotonic time of the first frame in which every cell is at least 95 %
// opaque, or -1 when none comes within 30 s.
int startup_child(int argc, char** argv) {
  prepare_environment();
  QApplication app(argc, argv);
  set_up_application();

  MainWindow window(&dialogs());
  auto* view = window.findChild<CrosswordView*>();
  FrameClock clock(&window, view->viewport());
  long long visible_ns = -1;
  clock.on_grid_frame = [&](double) {
    if (visible_ns >= 0 || view->current_cells().empty() || !all_visible(current_cells(*view))) return;
    visible_ns = monotonic_ns();
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
  };
  QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(1); });
  window.show();
  QApplication::exec();
  std::printf("%lld\n", visible_ns);
  std::fflush(stdout);
  window.close();
  return 0;
}

// Start-up of `runs` fresh processes with the project of `home`, in ms.
std::vector<double> measure_startups(const QString& home, const QStringList& words, int runs) {
  prepare_project(home, words);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home);
  std::vector<double> out;
  for (int i = 0; i < runs; ++i) {
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const long long started = monotonic_ns();
    child.start(QCoreApplication::applicationFilePath(), {STARTUP_CHILD});
    if (!child.waitForFinished(60000)) {
      child.kill();
      child.waitForFinished();
      continue;
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    const long long visible = lines.isEmpty() ? -1 : lines.last().trimmed().toLongLong();
    if (visible > started) out.push_back(static_cast<double>(visible - started) / 1e6);
  }
  return out;
}

// The printed table: one row per figure, its median and 90th percentile
// (the 10th for figures where more is better) with 200 and 1,000 words.
class Report {
 public:
  enum class Better { LOWER, HIGHER };

  void add(const QString& label, Better better, const std::vector<double>& at200, const std::vector<double>& at1000) {
    _rows.push_back({label, better, at200, at1000});
  }

  void print() const {
    std::printf(
        "\nMeasured offscreen in a 1280 x 800 window; median and 90th percentile of the samples\n"
        "(for rates the 10th percentile, the slow end); n = samples with 200 / 1,000 words.\n\n");
    std::printf("%-52s %21s %21s\n", "", "200 words", "1,000 words");
    std::printf("%-52s %10s %10s %10s %10s   %s\n", "figure", "median", "p90", "median", "p90", "n");
    for (const Row& row : _rows) {
      const double tail = row.better == Better::LOWER ? 0.9 : 0.1;
      const QString label = row.better == Better::HIGHER ? row.label + QStringLiteral(" (p10)") : row.label;
      std::printf("%-52s %10s %10s %10s %10s   %zu / %zu\n", qPrintable(label),
                  qPrintable(cell(percentile(row.at200, 0.5))), qPrintable(cell(percentile(row.at200, tail))),
                  qPrintable(cell(percentile(row.at1000, 0.5))), qPrintable(cell(percentile(row.at1000, tail))),
                  row.at200.size(), row.at1000.size());
    }
  }

 private:
  struct Row {
    QString label;
    Better better;
    std::vector<double> at200, at1000;
  };
  static QString cell(double value) { return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', 1); }

  std::vector<Row> _rows;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  for (int i = 1; i < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == STARTUP_CHILD) return startup_child(argc, argv);

  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  prepare_environment();
  TimedApplication app(argc, argv);
  set_up_application();

  const QStringList real = bench_words();
  const QStringList extra = made_up_word_list(1200, 7, 9, real);
  const QStringList reversed(real.crbegin(), real.crend());
  const QList<QStringList> lists200{real.mid(0, 200), reversed.mid(0, 200), extra.mid(0, 200)};
  const QList<QStringList> lists1000{(real + extra).mid(0, 1000), (reversed + extra.mid(200)).mid(0, 1000)};
  const QStringList additions = extra.mid(1100, 8);

  const QStringList args = QCoreApplication::arguments();
  // --frames: every action's frame times and long stalls on standard error.
  g_print_frames = args.contains(QStringLiteral("--frames"));
  // --shot FILE: a picture of the window with the 200-word project, to see
  // what was measured.
  const qsizetype shot_at = args.indexOf(QStringLiteral("--shot"));
  if (shot_at > 0 && shot_at + 1 < args.size()) {
    prepare_project(home.path(), lists200[0]);
    auto w = open_window();
    auto* view = w->findChild<CrosswordView*>();
    FrameClock clock(w.get(), view->viewport());
    settle(
        clock, now_ms(), [] { return true; }, 300);
    w->grab().save(args.at(shot_at + 1));
    return 0;
  }

  ActionFigures added200, shaken200, added1000, shaken1000;
  for (const QStringList& list : lists200) measure_edits(home.path(), list, additions, 2, added200, shaken200);
  for (const QStringList& list : lists1000)
    measure_edits(home.path(), list, additions.mid(0, 6), 2, added1000, shaken1000);
  const std::vector<double> startup200 = measure_startups(home.path(), lists200[0], 5);
  const std::vector<double> startup1000 = measure_startups(home.path(), lists1000[0], 5);

  using Better = Report::Better;
  Report report;
  report.add(QStringLiteral("Return -> handler returned, ms"), Better::LOWER, added200.handler, added1000.handler);
  report.add(QStringLiteral("Return -> first grid frame, ms"), Better::LOWER, added200.first_frame,
             added1000.first_frame);
  report.add(QStringLiteral("Return -> new word 95 % visible, ms"), Better::LOWER, added200.visible, added1000.visible);
  report.add(QStringLiteral("transition frame rate, frames/s"), Better::HIGHER, added200.fps, added1000.fps);
  report.add(QStringLiteral("painting one grid frame, ms"), Better::LOWER, added200.paint_ms, added1000.paint_ms);
  report.add(QStringLiteral("longest stall, Return to still, ms"), Better::LOWER, added200.stall, added1000.stall);
  report.add(QStringLiteral("longest stall after the transition, ms"), Better::LOWER, added200.stall_after,
             added1000.stall_after);
  report.add(QStringLiteral("Shake Up -> handler returned, ms"), Better::LOWER, shaken200.handler, shaken1000.handler);
  report.add(QStringLiteral("Shake Up -> layout 95 % visible, ms"), Better::LOWER, shaken200.visible,
             shaken1000.visible);
  report.add(QStringLiteral("Shake Up frame rate, frames/s"), Better::HIGHER, shaken200.fps, shaken1000.fps);
  report.add(QStringLiteral("Shake Up: longest stall after the transition, ms"), Better::LOWER, shaken200.stall_after,
             shaken1000.stall_after);
  report.add(QStringLiteral("start-up, process start -> all cells visible, ms"), Better::LOWER, startup200,
             startup1000);
  report.print();
  return 0;
}
