// Measures a big CSV import in the real main window, driven offscreen: for
// each list size, in a fresh process of its own, "Import CSV" of that many
// distinct made-up words (with a clue each) into an empty project, and
//
//   - the time from the click until the word list shows every row, the
//     crossword is laid out and the window answers again ("ready");
//   - the longest time the window did not answer while it worked: the
//     longest gap between two ticks of a 10 ms timer on the main thread
//     (a tick is late by as long as the window is busy, nested event loops
//     included);
//   - the memory the import added (resident set after the import, less the
//     one before it), per listed row, and the peak resident set.
//
// `lorvi_measure_import` measures 1,000, 5,000 and 10,000 words;
// `lorvi_measure_import 50000` (any sizes as arguments) measures those.
// A size past the program's limit of listed words is refused with a
// message, which the table notes.
#include "app.h"
#include "bench_window.h"
#include "bench_words.h"
#include "main.h"
#include "ui/dialog_provider.h"
#include "word_list/word_entry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const QString CHILD = QStringLiteral("--import-child");

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); -1 if absent.
long status_kb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
  return -1;
}

// Hands the import its file, answers questions with Discard and notes every
// warning (on standard error too).
class BenchDialogs : public DialogProvider {
 public:
  QString csv_path;
  int warnings = 0;

  QString get_open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return csv_path; }
  QMessageBox::StandardButton question(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                       QMessageBox::StandardButton) override {
    return QMessageBox::Discard;
  }
  void warning(QWidget*, const QString& title, const QString& text) override {
    ++warnings;
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
  }
};

// In a fresh process: imports `count` words and prints
// "ready_ms longest_gap_ms kb_per_row peak_mb refused".
int import_child(int argc, char** argv, int count) {
  prepare_environment();
  QApplication app(argc, argv);
  set_up_application();

  const QString csv_path = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("words.csv"));
  if (!write_made_up_csv(csv_path, count)) return 1;

  BenchDialogs dialogs;
  dialogs.csv_path = csv_path;
  MainWindow w(&dialogs);
  w.resize(1280, 800);
  w.show();
  QTest::qWait(500);
  QPushButton* import_button = button_named(w, QStringLiteral("Import CSV"));
  if (!import_button) return 1;

  QElapsedTimer clock;
  qint64 last_tick = -1;
  qint64 longest_gap = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 t = clock.elapsed();
    if (last_tick >= 0) longest_gap = std::max(longest_gap, t - last_tick);
    last_tick = t;
  });

  const long rss_before = status_kb("VmRSS");
  clock.start();
  ticker.start(10);
  // The click is delivered from the event loop, as a user's would be.
  QTimer::singleShot(0, import_button, [import_button] { import_button->click(); });
  // Ready: the import's handler has returned (so the list is complete), the
  // window has answered since, and nothing is pending.
  qint64 ready = -1;
  int warnings_seen = 0;
  bool clicked = false;
  QTimer::singleShot(0, &w, [&] { clicked = true; });
  const qint64 limit_ms = 20 * 60 * 1000;
  while (clock.elapsed() < limit_ms) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    if (!clicked) continue;
    if (dialogs.warnings > warnings_seen) {
      warnings_seen = dialogs.warnings;
      ready = clock.elapsed();
      break;
    }
    if (shown_rows(w) >= count) {
      // The first tick after the rows are all on show.
      const qint64 shown_at = clock.elapsed();
      while (last_tick < shown_at) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
      ready = last_tick;
      break;
    }
  }
  // The window settles (preview, transitions, deletions) before memory is read.
  QTest::qWait(1500);
  ticker.stop();
  const long rss_after = status_kb("VmRSS");
  const long peak = status_kb("VmHWM");
  const bool refused = dialogs.warnings > 0;
  const double kb_per_row = refused ? 0.0 : static_cast<double>(rss_after - rss_before) / count;
  std::printf("%lld %lld %.1f %.0f %d\n", static_cast<long long>(ready), static_cast<long long>(longest_gap),
              kb_per_row, static_cast<double>(peak) / 1024.0, refused ? 1 : 0);
  std::fflush(stdout);
  w.close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  for (int i = 1; i + 1 < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == CHILD) return import_child(argc, argv, QByteArray(argv[i + 1]).toInt());

  QCoreApplication app(argc, argv);
  QList<int> sizes;
  for (int i = 1; i < argc; ++i)
    if (const int n = QByteArray(argv[i]).toInt(); n > 0) sizes << n;
  if (sizes.isEmpty()) sizes = {1000, 5000, 10000};

  std::printf(
      "\nImport CSV of N distinct words into an empty project, offscreen in a 1280 x 800 window,\n"
      "one fresh process per size.\n\n");
  std::printf("%8s %12s %22s %14s %10s\n", "words", "ready, s", "longest no answer, s", "KB per row", "peak MB");
  for (const int count : sizes) {
    const std::optional<QByteArray> printed = run_in_fresh_home({CHILD, QString::number(count)}, 25 * 60 * 1000);
    if (!printed) {
      std::printf("%8d %12s\n", count, "not ready after 25 min");
      continue;
    }
    const QList<QByteArray> f = printed->trimmed().split(' ');
    if (f.size() < 5) {
      std::printf("%8d %12s\n", count, "failed");
      continue;
    }
    if (f[4].toInt()) {
      std::printf("%8d %12.1f %22.1f %14s %10s   refused with a message\n", count, f[0].toDouble() / 1000.0,
                  f[1].toDouble() / 1000.0, "-", f[3].constData());
      continue;
    }
    std::printf("%8d %12.1f %22.1f %14s %10s\n", count, f[0].toDouble() / 1000.0, f[1].toDouble() / 1000.0,
                f[2].constData(), f[3].constData());
    std::fflush(stdout);
  }
  return 0;
}
