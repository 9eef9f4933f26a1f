// Measures the pointer over a big crossword in the real main window, driven
// offscreen: for each list size, in a fresh process of its own, a project of
// that many distinct made-up words is opened, and once the grid is still the
// pointer is moved over it, as a window system hands a move to the window
// (a mouse-move event posted to it, delivered by the event loop):
//
//   - "sweep": across the grid's middle rows, a few pixels a move, as a hand
//     sweeps the pointer over it;
//   - "jump": to places anywhere on the grid, far apart.
//
// Only the moves that change what is lit are counted (one that stays over
// the same cell, or over no cell, paints nothing). For each:
//
//   - "to pixels": from the move handed to the window until the grid view
//     has painted the change (its paint event has ended: the pixels are in
//     the window's image);
//   - "busy": the time the window's thread spent on it: the move's delivery
//     and the painting.
//
// `lorvi_measure_hover` measures 3,000 and 10,000 words in a 1280 x 800
// window; other sizes as arguments (`lorvi_measure_hover 2000`), another
// window with `--window 1920x1080`.
#include "app.h"
#include "bench_project.h"
#include "bench_window.h"
#include "bench_words.h"
#include "clue_text/clues_preview.h"
#include "grid/grid_view.h"
#include "grid/large_grid_item.h"
#include "main.h"
#include "ui/dialog_provider.h"
#include "word_list/word_entry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace {

const QString CHILD = QStringLiteral("--hover-child");
const QByteArray WINDOW = "--window";
constexpr int SWEEP_STEP_PIXELS = 3;
constexpr int JUMPS = 60;

// Nanoseconds of the calling thread's CPU time, which a busy machine does
// not stretch.
qint64 thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Times the window's mouse moves and the grid view's paintings, each from
// its start to its end, on one clock.
class Watch : public QObject {
 public:
  Watch(QWindow* window, QWidget* viewport) : _window(window), _viewport(viewport) {
    _window->installEventFilter(this);
    _viewport->installEventFilter(this);
    clock.start();
  }
  QElapsedTimer clock;
  // Nanoseconds on `clock`: the end of the last painting, and the time spent
  // in moves and paintings since reset().
  qint64 last_paint_end = -1;
  qint64 busy = 0;
  // Of which the paintings, and the CPU time of both.
  qint64 painting = 0;
  qint64 cpu = 0;
  void reset() {
    last_paint_end = -1;
    busy = 0;
    painting = 0;
    cpu = 0;
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    const bool move = object == _window && event->type() == QEvent::MouseMove;
    const bool paint = object == _viewport && event->type() == QEvent::Paint;
    if (!move && !paint) return false;
    const qint64 start = clock.nsecsElapsed();
    const qint64 cpu_start = thread_cpu_ns();
    object->removeEventFilter(this);
    QCoreApplication::sendEvent(object, event);
    object->installEventFilter(this);
    const qint64 end = clock.nsecsElapsed();
    busy += end - start;
    cpu += thread_cpu_ns() - cpu_start;
    if (paint) {
      last_paint_end = end;
      painting += end - start;
    }
    return true;
  }

 private:
  QWindow* _window;
  QWidget* _viewport;
};

struct Samples {
  std::vector<double> to_pixels, busy, cpu;
};

// Moves the pointer to `at` (in the viewport) and, when that changes what
// is lit, waits for the painting and notes its figures.
void move_to(QWidget* viewport, Watch& watch, const QPoint& at, Samples& out) {
  auto* view = qobject_cast<CrosswordView*>(viewport->parentWidget());
  const LargeGridItem* item = view->large_grid_item();
  // The cell under the pointer is one of the lit words' cells: moving from
  // cell to cell of the same words changes nothing on screen.
  const auto lit_now = [&] { return item->lit_words(); };
  const auto before = lit_now();
  QWindow* window = viewport->window()->windowHandle();
  const QPointF local = viewport->mapTo(viewport->window(), QPointF(at));
  watch.reset();
  const qint64 start = watch.clock.nsecsElapsed();
  const qint64 cpu_start = thread_cpu_ns();
  QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseMove, local, window->mapToGlobal(local),
                                                      Qt::NoButton, Qt::NoButton, Qt::NoModifier));
  // The move is delivered, and then the painting it asks for.
  QCoreApplication::processEvents();
  if (lit_now() == before) return;
  QElapsedTimer limit;
  limit.start();
  while (watch.last_paint_end < 0 && limit.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  if (watch.last_paint_end < 0) {
    std::fprintf(stderr, "a move changed what is lit but nothing was painted\n");
    return;
  }
  if (watch.last_paint_end - start > 16'000'000)
    std::fprintf(stderr,
                 "  move %zu to (%d, %d): %.1f ms to pixels (the window's thread %.1f ms on the CPU meanwhile), "
                 "%.1f ms busy (%.1f painting, %.1f on the CPU)\n",
                 out.to_pixels.size(), at.x(), at.y(), static_cast<double>(watch.last_paint_end - start) / 1e6,
                 static_cast<double>(thread_cpu_ns() - cpu_start) / 1e6, static_cast<double>(watch.busy) / 1e6,
                 static_cast<double>(watch.painting) / 1e6, static_cast<double>(watch.cpu) / 1e6);
  out.to_pixels.push_back(static_cast<double>(watch.last_paint_end - start) / 1e6);
  out.busy.push_back(static_cast<double>(watch.busy) / 1e6);
  out.cpu.push_back(static_cast<double>(watch.cpu) / 1e6);
  // Settled before the next move.
  QTest::qWait(5);
}

QString figures_line(const std::vector<double>& v) {
  QStringList parts;
  for (const double x : v) parts << QString::number(x, 'f', 2);
  return parts.join(QLatin1Char(','));
}

int hover_child(int argc, char** argv, int count, const QSize& window_size) {
  prepare_environment();
  QApplication app(argc, argv);
  set_up_application();
  prepare_project(qEnvironmentVariable("HOME"), made_up_word_list(count, 11));

  QuietDialogs dialogs;
  MainWindow w(&dialogs);
  w.resize(window_size);
  w.show();
  auto* view = w.findChild<CrosswordView*>();
  QElapsedTimer opened;
  opened.start();
  auto* preview = w.findChild<CluesPreviewWidget*>();
  while (opened.elapsed() < 120000 &&
         !(shown_rows(w) == count && view->current_grid() && !view->transition_running() && preview->is_current()))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  QTest::qWait(1000);
  if (!view->large_grid_item()) {
    std::fprintf(stderr, "%d words are drawn one item per cell\n", count);
    return 1;
  }

  QWidget* viewport = view->viewport();
  Watch watch(w.windowHandle(), viewport);
  // The grid's squares on screen, within the viewport.
  const QRect grid_on_screen =
      view->mapFromScene(view->large_grid_item()->cells_rect()).boundingRect() & viewport->rect();
  std::fprintf(stderr, "%d words: the grid shows %d x %d px, %.2f px from one cell to the next\n", count,
               grid_on_screen.width(), grid_on_screen.height(), view->transform().m11() * CELL_PITCH);

  Samples sweep, jump;
  // Sweeps along rows a fifth, two fifths and three fifths of the way down.
  for (int band = 1; band <= 3; ++band) {
    const int y = grid_on_screen.top() + grid_on_screen.height() * band / 5;
    for (int x = grid_on_screen.left(); x <= grid_on_screen.right(); x += SWEEP_STEP_PIXELS)
      move_to(viewport, watch, QPoint(x, y), sweep);
  }
  // Jumps to cells anywhere on the grid.
  std::mt19937 rng(7);
  const auto cells = view->large_grid_item()->grid()->cells();
  std::vector<CellPos> positions;
  for (const auto& [pos, letter] : cells) positions.push_back(pos);
  for (int i = 0; i < JUMPS; ++i) {
    const CellPos pos = positions[rng() % positions.size()];
    const QPoint at =
        view->mapFromScene(CrosswordView::_grid_to_scene(pos.row, pos.col) + QPointF(CELL_SIZE / 2.0, CELL_SIZE / 2.0));
    move_to(viewport, watch, at, jump);
  }
  for (const auto& [name, samples] : {std::pair{"sweep", &sweep}, std::pair{"jump", &jump}})
    std::printf("%s %s %s %s\n", name, qPrintable(figures_line(samples->to_pixels)),
                qPrintable(figures_line(samples->busy)), qPrintable(figures_line(samples->cpu)));
  std::fflush(stdout);
  w.close();
  return 0;
}

// The window's size: the argument after --window ("1920x1080"), or 1280 x 800.
QSize window_size_in(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) != WINDOW) continue;
    const QList<QByteArray> sides = QByteArray(argv[i + 1]).split('x');
    if (sides.size() == 2 && sides[0].toInt() > 0 && sides[1].toInt() > 0)
      return QSize(sides[0].toInt(), sides[1].toInt());
  }
  return QSize(1280, 800);
}

// "median / p90 / max" of a comma-separated list of samples.
QString spread_of(const QByteArray& samples) {
  std::vector<double> v;
  for (const QByteArray& s : samples.split(','))
    if (!s.isEmpty()) v.push_back(s.toDouble());
  if (v.empty()) return QStringLiteral("-");
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)]; };
  return QStringLiteral("%1 / %2 / %3")
      .arg(QString::number(at(0.5), 'f', 1), QString::number(at(0.9), 'f', 1), QString::number(v.back(), 'f', 1));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  for (int i = 1; i + 1 < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == CHILD)
      return hover_child(argc, argv, QByteArray(argv[i + 1]).toInt(), window_size_in(argc, argv));

  QCoreApplication app(argc, argv);
  const QSize window_size = window_size_in(argc, argv);
  QList<int> sizes;
  for (int i = 1; i < argc; ++i)
    if (const int n = QByteArray(argv[i]).toInt(); n > 0 && QByteArray(argv[i - 1]) != WINDOW) sizes << n;
  if (sizes.isEmpty()) sizes = {3000, 10000};

  std::printf(
      "\nThe pointer moved over the grid of a project of N made-up words, offscreen in a %d x %d\n"
      "window, one fresh process per size; the moves that change what is lit: median / p90 / max, in ms.\n\n",
      window_size.width(), window_size.height());
  std::printf("%8s %-6s %6s %22s %22s %22s\n", "words", "moves", "count", "to pixels", "busy", "busy on the CPU");
  for (const int count : sizes) {
    const std::optional<QByteArray> printed =
        run_in_fresh_home({CHILD, QString::number(count), QString::fromLatin1(WINDOW),
                           QStringLiteral("%1x%2").arg(window_size.width()).arg(window_size.height())},
                          15 * 60 * 1000);
    if (!printed) {
      std::printf("%8d %s\n", count, "did not end within 15 min");
      continue;
    }
    bool any = false;
    for (const QByteArray& line : printed->trimmed().split('\n')) {
      const QList<QByteArray> f = line.split(' ');
      if (f.size() < 4) continue;
      any = true;
      std::printf("%8d %-6s %6lld %22s %22s %22s\n", count, f[0].constData(),
                  static_cast<long long>(f[1].count(',') + (f[1].isEmpty() ? 0 : 1)), qPrintable(spread_of(f[1])),
                  qPrintable(spread_of(f[2])), qPrintable(spread_of(f[3])));
    }
    if (!any) std::printf("%8d %s\n", count, "failed");
    std::fflush(stdout);
  }
  return 0;
}
