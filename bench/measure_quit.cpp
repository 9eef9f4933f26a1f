// Measures how soon the program is gone when the session ends with a big
// crossword open: for each list size and each action, several times, a
// fresh process of the real main window (offscreen, with the program's own
// handling of the end of the session) opens a project of that many
// distinct made-up words (with a clue each), waits until every row is on
// show, the grid still and the clue preview painted, then
//
//   - types a new word and presses Return ("word"), or
//   - clicks "↻ Shake Up" ("shake"),
//
// and 200 ms later is sent SIGTERM. It prints the time from the signal
// until the process has ended, and whether every run ended in order: status
// 0, the project's lock gone and, after a word, the word in the file.
//
// `lorvi_measure_quit` measures 10,000 words, five runs of each action;
// other sizes as arguments (`lorvi_measure_quit 3000 10000`), another number
// of runs with `--runs N`.
#include "app.h"
#include "bench_project.h"
#include "bench_window.h"
#include "bench_words.h"
#include "clue_text/clues_preview.h"
#include "common/quit_signals.h"
#include "grid/grid_view.h"
#include "main.h"
#include "project/project_lock.h"
#include "project/project_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <vector>

namespace {

const QString CHILD = QStringLiteral("--quit-child");
const QString RUNS = QStringLiteral("--runs");

// The word the "word" action adds: not among the made-up words, which
// alternate consonants and vowels.
const QString NEW_WORD = QStringLiteral("STRENGTH");

// In a fresh process: the real window on the project of `count` words, as
// the program runs it, and once the list is on show the action; "ready" on
// standard output right after it.
int quit_child(int argc, char** argv, int count, const QString& action) {
  prepare_environment();
  QApplication app(argc, argv);
  QuitSignals quit_signals;
  set_up_application();
  prepare_project(qEnvironmentVariable("HOME"), made_up_word_list(count, 11));

  QuietDialogs dialogs;
  MainWindow window(&dialogs);
  window.resize(1280, 800);
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, &window, [&] {
    const auto* pill = window.findChild<QPushButton*>(QStringLiteral("wordCountPill"));
    const auto* view = window.findChild<CrosswordView*>();
    const auto* preview = window.findChild<CluesPreviewWidget*>();
    if (!pill || pill->text() != QStringLiteral("%1 words").arg(count) || !view->current_grid() ||
        view->transition_running() || !preview->is_current())
      return;
    poll.stop();
    if (action == QLatin1String("word")) {
      auto* input = window.findChild<QLineEdit*>(QStringLiteral("wordInput"));
      input->setFocus();
      QTest::keyClicks(input, NEW_WORD);
      QTest::keyClick(input, Qt::Key_Return);
    } else {
      if (QPushButton* shake = button_named(window, QStringLiteral("\u21BB Shake Up"))) shake->click();
    }
    std::cout << "ready" << std::endl;
  });
  poll.start();
  return run_main_window(window, quit_signals);
}

// Whether the project file holds `word`, read on a connection of its own.
bool holds_word(const QString& path, const QString& word) {
  ProjectManager project;
  try {
    project.open_project(path);
  } catch (const std::exception&) {
    return false;
  }
  const WordList words = project.get_words();
  const bool found =
      std::any_of(words.begin(), words.end(), [&](const WordPair& pair) { return pair.display_text == word; });
  project.close_project();
  return found;
}

struct Run {
  double gone_ms = -1;  // from SIGTERM until the process ended; -1: it did not end
  bool in_order = false;
};

// One run in a fresh home: the child started, SIGTERM 200 ms after its
// action.
Run run_once(int count, const QString& action) {
  Run run;
  QTemporaryDir home;
  QProcess child;
  start_in_fresh_home(child, home, {CHILD, QString::number(count), action});
  QElapsedTimer waiting;
  waiting.start();
  bool ready = false;
  while (!ready && waiting.elapsed() < 10 * 60 * 1000 && child.state() != QProcess::NotRunning) {
    child.waitForReadyRead(100);
    while (child.canReadLine())
      if (child.readLine().trimmed() == "ready") ready = true;
  }
  if (!ready) {
    child.kill();
    child.waitForFinished();
    return run;
  }
  QThread::msleep(200);
  QElapsedTimer since_signal;
  since_signal.start();
  ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
  if (!child.waitForFinished(60'000)) {
    child.kill();
    child.waitForFinished();
    return run;
  }
  run.gone_ms = static_cast<double>(since_signal.nsecsElapsed()) / 1e6;
  const QString project = bench_project_path(home.path());
  run.in_order = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                 !QFile::exists(project_lock_path(project)) &&
                 (action != QLatin1String("word") || holds_word(project, NEW_WORD));
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  for (int i = 1; i + 2 < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == CHILD)
      return quit_child(argc, argv, QByteArray(argv[i + 1]).toInt(), QString::fromLocal8Bit(argv[i + 2]));

  QCoreApplication app(argc, argv);
  QList<int> sizes;
  int runs = 5;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == RUNS && i + 1 < args.size()) {
      runs = std::max(1, args[++i].toInt());
      continue;
    }
    if (const int n = args[i].toInt(); n > 0) sizes << n;
  }
  if (sizes.isEmpty()) sizes = {10000};

  std::printf(
      "\nSIGTERM 200 ms after a word typed and Return, or after \"Shake Up\", in a project of N made-up\n"
      "words, offscreen in a 1280 x 800 window, one fresh process per run (%d runs); the time from\n"
      "the signal until the process has ended, in ms, and how many runs ended in order (status 0,\n"
      "lock gone, the word stored).\n\n",
      runs);
  std::printf("%8s %-8s %10s %10s %10s %10s\n", "words", "action", "min", "median", "max", "in order");
  for (const int count : sizes) {
    for (const QString& action : {QStringLiteral("word"), QStringLiteral("shake")}) {
      std::vector<double> gone;
      int in_order = 0;
      int failed = 0;
      for (int r = 0; r < runs; ++r) {
        const Run run = run_once(count, action);
        if (run.gone_ms < 0) {
          ++failed;
          continue;
        }
        gone.push_back(run.gone_ms);
        if (run.in_order) ++in_order;
      }
      std::sort(gone.begin(), gone.end());
      if (gone.empty()) {
        std::printf("%8d %-8s %s\n", count, qPrintable(action), "no run ended");
        continue;
      }
      std::printf("%8d %-8s %10.0f %10.0f %10.0f %7d/%d%s\n", count, qPrintable(action), gone.front(),
                  gone[gone.size() / 2], gone.back(), in_order, runs, failed ? " (some did not end)" : "");
      std::fflush(stdout);
    }
  }
  return 0;
}
