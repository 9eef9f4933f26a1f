// Measures how the real main window answers while "Export Crossword" is
// opened and given up at once, driven offscreen with a big crossword (10,000
// made-up words, the import limit, imported from a CSV; another size as the
// argument: `lorvi_measure_export 3000`). For each way of leaving the dialog
// (its Cancel button, Escape, the close button) and each moment (300 ms after
// the dialog shows, while the text sizes are fitted to the page; as soon as
// its first pages are on show, while the others are drawn; and, for the
// whole of a dialog's life, once every page is on show), in portrait and in
// landscape, it prints:
//
//   - what the dialog was doing when it was left (its fit, or its pages);
//   - the time from the key or click until the window is back in its event
//     loop (the first tick after the dialog has gone of a 10 ms timer on the
//     window's thread);
//   - the window's longest silence (the longest gap between two ticks of that
//     timer) from the click on "Export Crossword" until the dialog has gone;
//   - the time from the key or click until the work that the dialog left
//     running (its fit or its pages, asked to stop) has ended.
//
// First (or alone: `lorvi_measure_export long-clue`) a crossword of four
// words one of whose clues is 40,000 characters of many scripts
// (mixed_clue.h), on an X server of its own (Xvfb) where there is one: from
// the click on "Export Crossword" until the text sizes are fitted, until the
// dialog's first pages are on show and until every page of the preview is on
// show, with the window's longest silence meanwhile; then the window's
// longest silence while the pages are zoomed in step by step to 400%,
// scrolled through, the answer key shown and the pages fitted again.
//
// Each part runs in a fresh process with a scratch HOME.
#include "app.h"
#include "bench_project.h"
#include "bench_window.h"
#include "bench_words.h"
#include "export_dialog/export_dialog.h"
#include "export_dialog/export_preview_panel.h"
#include "main.h"
#include "mixed_clue.h"
#include "ui/dialog_provider.h"
#include "ui/long_task.h"
#include "ui/session.h"
#include "word_list/word_entry.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

const QString CHILD = QStringLiteral("--export-child");
const QString LONG_CLUE_CHILD = QStringLiteral("--long-clue-child");
const QString LONG_CLUE = QStringLiteral("long-clue");
constexpr int LONG_CLUE_LENGTH = 40000;

// The ticks of a 10 ms timer on the window's thread.
class Ticks {
 public:
  Ticks() {
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      const qint64 t = clock.nsecsElapsed();
      if (_last >= 0) _longest = std::max(_longest, t - _last);
      _last = t;
      if (on_tick) on_tick(t);
    });
    clock.start();
  }
  void start() {
    _last = clock.nsecsElapsed();
    _longest = 0;
    _timer.start(10);
  }
  double longest_ms() const { return static_cast<double>(_longest) / 1e6; }
  qint64 now() const { return clock.nsecsElapsed(); }

  QElapsedTimer clock;
  std::function<void(qint64)> on_tick;

 private:
  QTimer _timer;
  qint64 _last = -1;
  qint64 _longest = 0;
};

enum class Leave { CANCEL, ESCAPE, CLOSE };

struct Outcome {
  QString doing;  // "fit" or "pages"
  double back_ms = -1;
  double silence_ms = -1;
  double ended_ms = -1;  // until the work the dialog let go has ended
};

// When the dialog is left: this long after it shows, (ON_PAGES) as soon as
// its first pages are on show, or (ON_READY) once every page is.
constexpr int ON_PAGES = -1;
constexpr int ON_READY = -2;

// Opens the export dialog with the toolbar's button, leaves it at `after_ms`
// and waits until the window is back in its loop.
Outcome leave_export(MainWindow& w, Leave how, int after_ms) {
  auto* export_button = w.findChild<QPushButton*>(QStringLiteral("exportCrosswordButton"));
  Outcome outcome;
  if (!export_button) return outcome;
  Ticks ticks;
  qint64 shown_at = -1;
  qint64 left_at = -1;
  qint64 gone_at = -1;
  qint64 back_at = -1;
  QPointer<ExportDialog> dialog;
  QTimer look;
  // Looked at every millisecond, from inside the dialog's own event loop.
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!dialog) {
      dialog = w.findChild<ExportDialog*>();
      if (!dialog) return;
      QObject::connect(dialog, &QObject::destroyed, [&] { gone_at = ticks.now(); });
    }
    if (shown_at < 0 && dialog->isVisible()) shown_at = ticks.now();
    if (shown_at < 0 || left_at >= 0) return;
    const auto* preview = dialog->findChild<ExportPreviewPanel*>(QStringLiteral("exportPreview"));
    const bool pages_shown = preview && !preview->pages().empty();
    const bool ready = preview && preview->pages().complete() && !dialog->busy();
    if (after_ms == ON_PAGES   ? !pages_shown
        : after_ms == ON_READY ? !ready
                               : ticks.now() - shown_at < after_ms * 1'000'000LL)
      return;
    outcome.doing = pages_shown ? QStringLiteral("pages") : QStringLiteral("fit");
    if (!dialog->busy()) outcome.doing = QStringLiteral("nothing");
    left_at = ticks.now();
    switch (how) {
      case Leave::CANCEL:
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        break;
      case Leave::ESCAPE:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
      case Leave::CLOSE:
        dialog->close();
        break;
    }
    look.stop();
  });
  ticks.on_tick = [&](qint64 t) {
    if (gone_at >= 0 && back_at < 0) back_at = t;
  };
  ticks.start();
  look.start(1);
  QTimer::singleShot(0, export_button, [export_button] { export_button->click(); });
  QElapsedTimer limit;
  limit.start();
  while (back_at < 0 && limit.elapsed() < 120'000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  if (back_at < 0) return outcome;
  outcome.back_ms = static_cast<double>(back_at - left_at) / 1e6;
  outcome.silence_ms = ticks.longest_ms();
  // Measured last, since it waits on the window's thread.
  BackgroundJob::wait_for_work_let_go();
  outcome.ended_ms = static_cast<double>(ticks.now() - left_at) / 1e6;
  return outcome;
}

int export_child(int argc, char** argv, int count) {
  prepare_environment();
  QApplication app(argc, argv);
  set_up_application();

  const QString csv_path = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("words.csv"));
  if (!write_made_up_csv(csv_path, count)) return 1;
  QuietDialogs dialogs;
  dialogs.open_answer = csv_path;
  MainWindow w(&dialogs);
  w.resize(1280, 800);
  w.show();
  QTest::qWait(500);
  QPushButton* import_button = button_named(w, QStringLiteral("Import CSV"));
  if (!import_button) return 1;
  QTimer::singleShot(0, import_button, [import_button] { import_button->click(); });
  QElapsedTimer limit;
  limit.start();
  while (shown_rows(w) < count && limit.elapsed() < 20 * 60 * 1000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  QTest::qWait(2000);  // the grid's transition and the clue preview settle
  auto* session = w.findChild<SessionManager*>();
  if (!session) return 1;

  for (const char* orientation : {"portrait", "landscape"}) {
    for (const int after_ms : {300, ON_PAGES, ON_READY}) {
      for (const auto& [how, name] : {std::pair(Leave::CANCEL, "Cancel"), std::pair(Leave::ESCAPE, "Escape"),
                                      std::pair(Leave::CLOSE, "close button")}) {
        session->set("settings.export_orientation", QString::fromLatin1(orientation));
        const Outcome o = leave_export(w, how, after_ms);
        const QString when = after_ms == ON_PAGES   ? QStringLiteral("first pages")
                             : after_ms == ON_READY ? QStringLiteral("every page")
                                                    : QStringLiteral("%1 ms").arg(after_ms);
        std::printf("%s|%s|%s|%s|%.1f|%.1f|%.1f\n", orientation, name, qPrintable(when), qPrintable(o.doing), o.back_ms,
                    o.silence_ms, o.ended_ms);
        std::fflush(stdout);
        // The work the last dialog left running has ended (see leave_export);
        // the window settles before the next one opens.
        QTest::qWait(1000);
      }
    }
  }
  w.close();
  return 0;
}

// Opens the export dialog of a crossword with one long clue of many scripts
// and waits until every page of its preview is on show; prints the times
// from the click and the longest silence.
// Opens the export dialog of a crossword with one long clue of many scripts
// with the toolbar's button and waits until every page of its preview is on
// show; then zooms its pages in step by step to the most, scrolls through
// them, shows the other tab and fits the pages to the window again, each
// step once the dialog is idle. Prints the times from the click and the
// longest silences, opening and viewing.
int long_clue_child(int argc, char** argv) {
  prepare_environment();
  QApplication app(argc, argv);
  set_up_application();
  const QString clue = mixed_script_clue(LONG_CLUE_LENGTH);
  prepare_project(qEnvironmentVariable("HOME"), {WordPair{QStringLiteral("CROSSWORD"), clue},
                                                 WordPair{QStringLiteral("WORDS"), QStringLiteral("Short clue")},
                                                 WordPair{QStringLiteral("CLUE"), QStringLiteral("Short clue")},
                                                 WordPair{QStringLiteral("SCRIPT"), QStringLiteral("Short clue")}});
  QuietDialogs dialogs;
  MainWindow w(&dialogs);
  w.resize(1280, 800);
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) return 1;
  QTest::qWait(2000);  // the grid's transition and the clue preview settle
  auto* export_button = w.findChild<QPushButton*>(QStringLiteral("exportCrosswordButton"));
  if (!export_button) return 1;

  Ticks ticks;
  qint64 fitted_at = -1;
  qint64 first_pages_at = -1;
  qint64 ready_at = -1;
  double opening_silence = -1;
  double viewing_silence = -1;
  size_t pages = 0;
  QPointer<ExportDialog> dialog;
  // What is done once the preview is ready, a step at a time.
  std::vector<std::function<void(ExportDialog&)>> steps;
  for (int i = 0; i < 12; ++i)
    steps.emplace_back([](ExportDialog& d) { d.findChild<QPushButton*>(QStringLiteral("zoomInButton"))->click(); });
  for (int i = 1; i <= 8; ++i)
    steps.emplace_back([i](ExportDialog& d) {
      auto* area = qobject_cast<QScrollArea*>(d.findChild<QTabWidget*>(QStringLiteral("previewTabs"))->widget(0));
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() * i / 8);
    });
  steps.emplace_back(
      [](ExportDialog& d) { d.findChild<QTabWidget*>(QStringLiteral("previewTabs"))->setCurrentIndex(1); });
  steps.emplace_back([](ExportDialog& d) { d.findChild<QPushButton*>(QStringLiteral("zoomFitButton"))->click(); });
  size_t next = 0;
  QTimer look;
  // Looked at every millisecond, from inside the dialog's own event loop.
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!dialog) dialog = w.findChild<ExportDialog*>();
    if (!dialog) return;
    const auto* preview = dialog->findChild<ExportPreviewPanel*>(QStringLiteral("exportPreview"));
    const auto* clue_size = dialog->findChild<QSlider*>(QStringLiteral("clueSizeSlider"));
    if (fitted_at < 0 && clue_size && clue_size->isEnabled()) fitted_at = ticks.now();
    if (first_pages_at < 0 && preview && !preview->pages().empty()) first_pages_at = ticks.now();
    if (ready_at < 0) {
      if (!preview || !preview->pages().complete() || dialog->busy()) return;
      ready_at = ticks.now();
      pages = preview->pages().puzzle.size() + preview->pages().answers.size();
      opening_silence = ticks.longest_ms();
      ticks.start();
      return;
    }
    if (dialog->busy()) return;
    if (next < steps.size()) {
      steps[next++](*dialog);
      return;
    }
    viewing_silence = ticks.longest_ms();
    look.stop();
    dialog->reject();
  });
  ticks.start();
  look.start(1);
  const qint64 clicked_at = ticks.now();
  QTimer::singleShot(0, export_button, [export_button] { export_button->click(); });
  QElapsedTimer limit;
  limit.start();
  while (viewing_silence < 0 && limit.elapsed() < 600'000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  if (viewing_silence < 0) return 1;
  auto ms = [&](qint64 at) { return at < 0 ? -1.0 : static_cast<double>(at - clicked_at) / 1e6; };
  std::printf("%d|%zu|%.1f|%.1f|%.1f|%.1f|%.1f\n", LONG_CLUE_LENGTH, pages, ms(fitted_at), ms(first_pages_at),
              ms(ready_at), opening_silence, viewing_silence);
  std::fflush(stdout);
  QTest::qWait(500);
  w.close();
  return 0;
}

// Runs the long clue's child on an X server of its own (Xvfb) when there is
// one, else offscreen, and prints its line.
int measure_long_clue() {
  QProcess x_server;
  x_server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1080x24")});
  QString display;
  if (x_server.waitForStarted(10'000) && x_server.waitForReadyRead(30'000))
    display = QStringLiteral(":") + QString::fromLatin1(x_server.readLine().trimmed());
  std::printf(
      "\n\"Export Crossword\" with four words, one clue of %d characters of many scripts,\n"
      "in a 1280 x 800 window %s: from the click until the text sizes\n"
      "are fitted, until the first pages are on show and until every page of the preview is\n"
      "on show, with the window's longest silence meanwhile (gaps between ticks of a 10 ms\n"
      "timer); then its longest silence while the pages are zoomed in to 400%% a step at a\n"
      "time, scrolled through, the answer key shown and the pages fitted again.\n\n",
      LONG_CLUE_LENGTH, display.isEmpty() ? "offscreen" : "on an X server (Xvfb, 1920 x 1080)");
  std::printf("%-7s %6s %11s %16s %18s %18s %18s\n", "clue", "pages", "fitted, ms", "first pages, ms",
              "preview ready, ms", "silence open, ms", "silence view, ms");
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  if (!display.isEmpty()) {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
  }
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {LONG_CLUE_CHILD});
  const bool ended = child.waitForFinished(900'000);
  if (!ended) child.kill();
  const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split('|');
  x_server.kill();
  x_server.waitForFinished();
  if (!ended || f.size() < 7) {
    std::printf("(the dialog did not get ready)\n");
    return 1;
  }
  std::printf("%-7s %6s %11.0f %16.0f %18.0f %18.0f %18.0f\n", f[0].constData(), f[1].constData(), f[2].toDouble(),
              f[3].toDouble(), f[4].toDouble(), f[5].toDouble(), f[6].toDouble());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  for (int i = 1; i + 1 < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == CHILD) return export_child(argc, argv, QByteArray(argv[i + 1]).toInt());
  for (int i = 1; i < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == LONG_CLUE_CHILD) return long_clue_child(argc, argv);

  QCoreApplication app(argc, argv);
  int count = 10000;
  bool long_clue_only = false;
  for (int i = 1; i < argc; ++i) {
    if (QString::fromLocal8Bit(argv[i]) == LONG_CLUE) long_clue_only = true;
    if (const int n = QByteArray(argv[i]).toInt(); n > 0) count = n;
  }
  const int long_clue_status = measure_long_clue();
  if (long_clue_only) return long_clue_status;

  std::printf(
      "\n\"Export Crossword\" with %d made-up words, left at once, offscreen in a 1280 x 800 window:\n"
      "from the key or click until the window is back in its loop, its longest silence from the\n"
      "click on \"Export Crossword\" until the dialog has gone (gaps between ticks of a 10 ms timer),\n"
      "and from the key or click until the work the dialog left running has ended.\n\n",
      count);
  std::printf("%-10s %-13s %-12s %-7s %17s %20s %15s\n", "pages", "left by", "when", "doing", "back in loop, ms",
              "longest silence, ms", "work ended, ms");
  QTemporaryDir home;
  QProcess child;
  start_in_fresh_home(child, home, {CHILD, QString::number(count)});
  if (!child.waitForStarted()) return 1;
  QByteArray pending;
  while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
    child.waitForReadyRead(1000);
    pending += child.readAllStandardOutput();
    qsizetype eol = 0;
    while ((eol = pending.indexOf('\n')) >= 0) {
      const QList<QByteArray> f = pending.left(eol).split('|');
      pending.remove(0, eol + 1);
      if (f.size() < 7) continue;
      std::printf("%-10s %-13s %-12s %-7s %17.0f %20.0f %15.0f\n", f[0].constData(), f[1].constData(), f[2].constData(),
                  f[3].constData(), f[4].toDouble(), f[5].toDouble(), f[6].toDouble());
      std::fflush(stdout);
    }
  }
  return child.exitCode();
}
