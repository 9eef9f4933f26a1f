// Measures what a user waits for in the real main window, driven offscreen:
//   - Return in the word input until the handler returns,
//   - Return until the first frame in which the grid view is repainted,
//   - the frames per second of the transition that follows, from its first
//     frame to the last one before it ends, and the painting time per frame,
//   - the same handler with 1,000 words,
//   - start-up with a 200-word project, until the first frame of the window.
// Every run uses a scratch HOME. Figures are medians over three word lists
// with eight additions each (start-up: three starts).
#include "app.h"
#include "bench_words.h"
#include "main.h"
#include "project/project_manager.h"
#include "ui/dialog_provider.h"
#include "ui/grid_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// Pronounceable made-up words of 4 to 9 letters, none of them in `avoid`.
QStringList made_up_words(int count, unsigned seed, const QStringList& avoid) {
  static const char* consonants = "BCDFGHKLMNPRSTVZ";
  static const char* vowels = "AEIOU";
  std::mt19937 rng(seed);
  QSet<QString> seen(avoid.cbegin(), avoid.cend());
  QStringList out;
  while (out.size() < count) {
    const int length = 4 + static_cast<int>(rng() % 6);
    QString w;
    for (int i = 0; i < length; ++i) w += QLatin1Char(i % 2 ? vowels[rng() % 5] : consonants[rng() % 16]);
    if (seen.contains(w)) continue;
    seen.insert(w);
    out << w;
  }
  return out;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Notes the end of every frame of the window, whether the grid view was
// repainted in it and how long the painting took: the window's update
// request is delivered here, painted, and timed when the painting is done.
// A repaint of the grid view on its own, outside an update request, counts
// as a frame of the grid too.
class FrameClock : public QObject {
 public:
  FrameClock(QWidget* window, QWidget* viewport) : _window(window), _viewport(viewport) {
    _window->installEventFilter(this);
    _viewport->installEventFilter(this);
    _clock.start();
  }
  double now() const { return static_cast<double>(_clock.nsecsElapsed()) / 1e6; }
  void reset() {
    grid_frames.clear();
    any_frames.clear();
    paint_ms.clear();
  }
  std::vector<double> grid_frames;  // end times (ms) of frames that repainted the grid view
  std::vector<double> any_frames;
  std::vector<double> paint_ms;  // how long each frame of grid_frames took to paint

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == _viewport && event->type() == QEvent::Paint) {
      _viewport_painted = true;
      if (!_inside) return timed(_viewport, event, false);
    }
    if (object == _window && event->type() == QEvent::UpdateRequest && !_inside) return timed(_window, event, true);
    return false;
  }

 private:
  bool timed(QWidget* receiver, QEvent* event, bool whole_window) {
    _inside = true;
    _viewport_painted = false;
    const double begun = now();
    QCoreApplication::sendEvent(receiver, event);
    const double t = now();
    if (whole_window) any_frames.push_back(t);
    if (_viewport_painted) {
      grid_frames.push_back(t);
      paint_ms.push_back(t - begun);
    }
    _inside = false;
    return true;
  }

 private:
  QWidget* _window;
  QWidget* _viewport;
  QElapsedTimer _clock;
  bool _inside = false;
  bool _viewport_painted = false;
};

// Runs the event loop until the grid view has been still for `quiet_ms`
// after its last frame, or for `limit_ms` in all.
void settle(FrameClock& clock, double start, double quiet_ms = 150, double limit_ms = 2000) {
  QTimer tick;
  tick.start(2);
  while (true) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double t = clock.now();
    const double last = clock.grid_frames.empty() ? start : clock.grid_frames.back();
    if (t - last > quiet_ms || t - start > limit_ms) break;
  }
}

QLineEdit* word_input(MainWindow& w) {
  for (QLineEdit* edit : w.findChildren<QLineEdit*>())
    if (edit->placeholderText() == QStringLiteral("Type a word or phrase...")) return edit;
  return nullptr;
}

struct EditFigures {
  std::vector<double> handler, first_frame, fps, paint_ms;
};

bool g_print_frames = false;

// A project file holding `words`, opened at the next start.
void prepare_project(const QString& home, const QStringList& words) {
  const QString path = QDir(home).filePath(QStringLiteral("Documents/Crosswords/Bench.lvx"));
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile::remove(path);
  {
    ProjectManager project;
    project.new_project(path);
    WordList list;
    for (const QString& w : words) list.append(WordPair{w, QStringLiteral("Clue for ") + w.toLower()});
    project.batch_import(list);
    project.save_project();
    project.close_project();
  }
  const QString session = QDir(home).filePath(QStringLiteral(".lorvis_crosswords/session.json"));
  QDir().mkpath(QFileInfo(session).absolutePath());
  QFile f(session);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(QStringLiteral("{\n  \"project\": {\n    \"last_path\": \"%1\"\n  }\n}\n").arg(path).toUtf8());
}

// Answers the unsaved-changes question at closing with Discard, and warns
// on standard error instead of in a message box.
class QuietDialogs : public DialogProvider {
 public:
  QMessageBox::StandardButton question(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                       QMessageBox::StandardButton) override {
    return QMessageBox::Discard;
  }
  void warning(QWidget*, const QString& title, const QString& text) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
  }
};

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

// Start-up: from the window's construction to the end of its first frame
// that shows the grid.
double measure_startup(const QString& home, const QStringList& words) {
  prepare_project(home, words);
  QElapsedTimer timer;
  timer.start();
  auto w = std::make_unique<MainWindow>(&dialogs());
  auto* view = w->findChild<CrosswordView*>();
  FrameClock clock(w.get(), view->viewport());
  const double offset = static_cast<double>(timer.nsecsElapsed()) / 1e6 - clock.now();
  w->resize(1280, 800);
  w->show();
  settle(clock, clock.now(), 300, 3000);
  const double first = clock.grid_frames.empty() ? -1.0 : clock.grid_frames.front() + offset;
  w->close();
  return first;
}

void measure_edits(const QString& home, const QStringList& words, const QStringList& additions, EditFigures& out) {
  prepare_project(home, words);
  auto w = open_window();
  auto* view = w->findChild<CrosswordView*>();
  FrameClock clock(w.get(), view->viewport());
  settle(clock, clock.now(), 300, 3000);
  QLineEdit* input = word_input(*w);
  double transition_end = -1;
  QObject::connect(view, &CrosswordView::transition_finished, view, [&] { transition_end = clock.now(); });
  for (const QString& word : additions) {
    clock.reset();
    transition_end = -1;
    input->setText(word);
    const double start = clock.now();
    QTest::keyClick(input, Qt::Key_Return);
    const double returned = clock.now();
    settle(clock, start);
    out.handler.push_back(returned - start);
    const auto& f = clock.grid_frames;
    if (f.empty()) continue;
    out.first_frame.push_back(f.front() - start);
    out.paint_ms.insert(out.paint_ms.end(), clock.paint_ms.begin(), clock.paint_ms.end());
    // The transition's frames: from the first to the last one painted by the
    // time the transition reports its end (the window paints its final
    // state before it goes on to other work).
    size_t last = f.size() - 1;
    if (transition_end >= 0) {
      last = 0;
      for (size_t i = 0; i < f.size(); ++i)
        if (f[i] <= transition_end) last = i;
    }
    if (last > 0) out.fps.push_back(static_cast<double>(last) * 1000.0 / (f[last] - f.front()));
    if (g_print_frames) {
      std::fprintf(stderr, "frames (ms after Return, painting ms):");
      for (size_t i = 0; i < f.size(); ++i) std::fprintf(stderr, " %.1f (%.1f)", f[i] - start, clock.paint_ms[i]);
      std::fprintf(stderr, "; transition ended at %.1f\n", transition_end - start);
    }
  }
  w->close();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  prepare_environment();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lorvi's Crosswords"));
  QApplication::setOrganizationName(QStringLiteral("LorvisCrosswords"));
  register_application_fonts(application_fonts_dir());
  QFont font(QStringLiteral("Quicksand"), 13);
  font.setStyleStrategy(QFont::PreferAntialias);
  QApplication::setFont(font);

  const QStringList real = bench_words();
  const QStringList extra = made_up_words(1200, 7, real);
  QStringList reversed(real.crbegin(), real.crend());
  const QList<QStringList> lists{real.mid(0, 200), reversed.mid(0, 200), extra.mid(0, 200)};
  const QStringList additions = extra.mid(1100, 8);

  // --shot FILE: a picture of the window with the 200-word project, to see
  // what was measured.
  const QStringList args = QCoreApplication::arguments();
  // --frames: every addition's frame times on standard error.
  g_print_frames = args.contains(QStringLiteral("--frames"));
  const qsizetype shot_at = args.indexOf(QStringLiteral("--shot"));
  if (shot_at > 0 && shot_at + 1 < args.size()) {
    prepare_project(home.path(), lists[0]);
    auto w = open_window();
    auto* view = w->findChild<CrosswordView*>();
    FrameClock clock(w.get(), view->viewport());
    settle(clock, clock.now(), 300, 3000);
    w->grab().save(args.at(shot_at + 1));
    return 0;
  }

  std::vector<double> startup;
  for (int i = 0; i < 3; ++i) startup.push_back(measure_startup(home.path(), lists[0]));

  EditFigures at200;
  for (const QStringList& list : lists) measure_edits(home.path(), list, additions, at200);

  EditFigures at1000;
  measure_edits(home.path(), (real + extra).mid(0, 1000), additions.mid(0, 3), at1000);

  std::printf("start-up, 200-word project (first / median of 3): %.1f / %.1f ms\n", startup.front(), median(startup));
  std::printf("200 words: Return -> handler returned  %.1f ms (median of %zu)\n", median(at200.handler),
              at200.handler.size());
  std::printf("200 words: Return -> first grid frame  %.1f ms\n", median(at200.first_frame));
  std::printf("200 words: transition                  %.1f frames/s\n", median(at200.fps));
  std::printf("200 words: painting one grid frame     %.1f ms\n", median(at200.paint_ms));
  std::printf("1,000 words: Return -> handler returned %.1f ms (median of %zu)\n", median(at1000.handler),
              at1000.handler.size());
  std::printf("1,000 words: Return -> first grid frame %.1f ms\n", median(at1000.first_frame));
  return 0;
}
