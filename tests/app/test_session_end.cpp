// The end of the desktop session, in a fresh process of the real window:
// SIGTERM, SIGHUP and SIGINT, alone or several together as logout sends
// them, end the program in order: the clue being typed is written, a running
// export leaves its file whole or absent, a Shake Up being listed stores its
// seed, the project's lock goes, and the status is 0. A signal ignored at
// the start stays ignored; Ctrl+C pressed twice ends at once. A session
// manager's checkpoint writes the clue being typed, its shutdown ends the
// program in order, asking only when allowed. A clipboard manager gets the
// text copied, and one that never answers does not hold the end. When the
// display's connection breaks, the clue is written and the program leaves
// with status 1, also during an export or with a question open.

#include "app.h"
#include "clipboard_manager.h"
#include "clue_text/clues_preview.h"
#include "common/quit_signals.h"
#include "crossword/engine.h"
#include "export_dialog/export_dialog.h"
#include "fake_dialogs.h"
#include "grid/grid_view.h"
#include "main.h"
#include "project/project_lock.h"
#include "project/project_manager.h"
#include "support/under_sanitizers.h"
#include "ui/dialog_provider.h"
#include "ui/session.h"
#include "word_list/word_entry.h"
#include "xsmp_manager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <utility>

namespace {

// The child: this program started again with these variables set.
// "type", "type busy" (then the window's thread works for two seconds),
// "type busy long" (for longer than SQLite waits for a busy file),
// "type busy past the bound" (for longer than the program stays once its
// display has gone),
// "export" (ready once the files are being written), "export fit" (ready as
// the dialog opens and fits), "export pages" (ready as the preview's pages
// are drawn again), "big word", "big shake" or "big undo" (once a long list
// is wholly on show, a word added, Shake Up clicked or its import undone),
// "import" (the CSV file of CHILD_FILE imported, and SIGTERM raised as its
// words are being listed), "shake listing" (once the words of the project
// opened at start are listed, Shake Up, and SIGTERM raised as the shaken
// layout's rows are being listed), "shake listing, writes fail" (the same,
// with every write to the project failing from the Shake on), "export,
// overwrite asked" (ready once Qt's own "File already exists" question is
// up), "copy" or "copy, quit" (the clue typed is copied with the keys;
// then Quit), or "raise <SIG> <SIG>..."
constexpr const char* CHILD_MODE = "LORVI_TEST_SESSION_END";
constexpr const char* CHILD_IGNORES = "LORVI_TEST_IGNORE_HUP";  // "1": SIGHUP ignored from the start
constexpr const char* CHILD_FOLDER = "LORVI_TEST_EXPORT_FOLDER";
constexpr const char* CHILD_FILE = "LORVI_TEST_IMPORT_FILE";

const QString WORD = QStringLiteral("WATER");
const QString CLUE = QStringLiteral("Liquid of life");

// The words of the long list the "big" modes open, and of the list that
// "shake listing" opens.
constexpr int BIG_LIST = 10'000;
constexpr int SHAKEN_LIST = 3'000;
// How long "type busy long" keeps the window's thread busy: longer than
// SQLite waits for a file that another program holds (5 s).
constexpr unsigned long LONG_BUSY_MS = 6'000;
// How soon the process is gone once its display has gone, however busy the
// window's thread; "type busy past the bound" keeps it busy for longer.
constexpr int DISPLAY_GONE_WITHIN_MS = 10'000;
// The bound the program gives itself once its display has gone (the
// README's): the tests above leave room beyond it for a busy machine.
constexpr int DISPLAY_GONE_BOUND_MS = 8'000;
constexpr unsigned long PAST_THE_BOUND_MS = 30'000;

#if defined(LORVI_UNDER_ASAN)
constexpr int END_WITHIN_MS = 20'000;
#else
constexpr int END_WITHIN_MS = 5'000;
#endif
// How soon the process is gone after SIGTERM whatever the size of the
// crossword: what is left to do then does not grow with the list.
#if defined(LORVI_UNDER_ASAN)
constexpr int GONE_WITHIN_MS = 6'000;
#else
constexpr int GONE_WITHIN_MS = 1'500;
#endif

QPushButton* toolbar_button(MainWindow& window, const QString& text) {
  for (QPushButton* button : window.findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

QLineEdit* word_input(MainWindow& window) { return window.findChild<QLineEdit*>(QStringLiteral("wordInput")); }

void say(const char* line) { std::cout << line << std::endl; }

// The child's dialogs: every question and warning is told on standard
// output. A question is answered Cancel; or left open (its loop running,
// as a message box's does) until its loop returns unanswered; or asked in
// Qt's own message box, which nobody answers.
class TellingDialogs : public FakeDialogs {
 public:
  enum class Questions { ANSWERED, STAY_OPEN, QTS_OWN };
  explicit TellingDialogs(Questions questions) : _questions(questions) {}

  QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                       QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton default_button) override {
    say(qPrintable(QStringLiteral("asked ") + title));
    if (_questions == Questions::QTS_OWN)
      return default_dialog_provider().question(parent, title, text, buttons, default_button);
    if (_questions == Questions::STAY_OPEN) {
      QEventLoop open;
      open.exec();
      return QMessageBox::NoButton;
    }
    return FakeDialogs::question(parent, title, text, buttons, default_button);
  }

  void warning(QWidget* parent, const QString& title, const QString& text) override {
    say(qPrintable(QStringLiteral("told ") + title));
    FakeDialogs::warning(parent, title, text);
  }

 private:
  Questions _questions;
};

// What tells one layout from another: each placed word's phrase, place and
// direction, in placement order.
QByteArray layout_digest(const GridState& grid) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  for (const auto& [id, word] : grid.words())
    hash.addData(QStringLiteral("%1 %2 %3 %4\n")
                     .arg(word.clue_key())
                     .arg(word.start_row)
                     .arg(word.start_col)
                     .arg(word.direction == Direction::ACROSS ? QLatin1Char('A') : QLatin1Char('D'))
                     .toUtf8());
  return hash.result().toHex();
}

// Plays the user in the child, from the window's event loop, and says
// "ready" once the state to be ended is reached.
class ChildUser : public QObject {
 public:
  ChildUser(MainWindow& window, FakeDialogs& dialogs, QByteArray mode)
      : _window(window), _dialogs(dialogs), _mode(std::move(mode)) {
    QTimer::singleShot(0, this, [this] { _start(); });
  }

 private:
  void _start() {
    QApplication::setActiveWindow(&_window);
    QLineEdit* input = word_input(_window);
    if (!input) return say("no word input");
    if (_mode.startsWith("big")) return _when_listed(BIG_LIST, [this, input] { _act_on_big_list(input); });
    if (_mode.startsWith("shake listing")) return _when_listed(SHAKEN_LIST, [this] { _shake_and_end(); });
    if (_mode == "import") return _import_and_end();
    input->setFocus();
    QTest::keyClicks(input, WORD);
    QTest::keyClick(input, Qt::Key_Return);
    QLineEdit* clue = nullptr;
    if (_mode.startsWith("type") || _mode.startsWith("copy")) {
      // Tab goes from the word input to the clue field of the newest row.
      QTest::keyClick(input, Qt::Key_Tab);
      clue = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    } else {
      // Among many rows, the user clicks into the new word's clue field.
      for (WordEntry* entry : _window.findChildren<WordEntry*>())
        if (entry->word_key() == WORD) QTest::mouseClick(entry->clue_input(), Qt::LeftButton);
      clue = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    }
    auto* entry = clue ? qobject_cast<WordEntry*>(clue->parentWidget()) : nullptr;
    if (!entry || entry->word_key() != WORD) return say("not in the clue field of the new word");
    QTest::keyClicks(clue, CLUE);
    if (_mode.startsWith("copy")) {
      QTest::keyClick(clue, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(clue, Qt::Key_C, Qt::ControlModifier);
      say("ready");
      if (_mode == "copy, quit")
        QTimer::singleShot(0, this, [this] {
          _dialogs.question_answers.enqueue(QMessageBox::Discard);
          _window.findChild<QAction*>(QStringLiteral("quitAction"))->trigger();
        });
      return;
    }
    if (_mode.startsWith("type busy")) {
      // The window's thread then works without answering, as under a long
      // layout, or for longer than SQLite waits for a file another program
      // holds, or for longer still.
      const unsigned long busy_ms = _mode == "type busy"        ? 2'000
                                    : _mode == "type busy long" ? LONG_BUSY_MS
                                                                : PAST_THE_BOUND_MS;
      QTimer::singleShot(0, this, [busy_ms] {
        say("ready");
        QThread::msleep(busy_ms);
      });
      return;
    }
    if (_mode == "type" || _mode == "type, others log late" || _mode == "type, question stays open")
      return say("ready");
    if (_mode == "export, overwrite asked") {
      // The question comes once "Export…" is pressed: a PDF of that name is
      // in the folder already.
      QFile earlier(QDir(qEnvironmentVariable(CHILD_FOLDER)).filePath(QStringLiteral("Untitled.pdf")));
      if (!earlier.open(QIODevice::WriteOnly)) return say("no earlier export");
    }
    _dialogs.run_dialog = [this](QDialog& dialog) { return _export(dialog); };
    QPushButton* command = toolbar_button(_window, QStringLiteral("Export Crossword"));
    if (!command) return say("no export command");
    command->click();
  }

  // Runs `act` once every row of the list of `words` is on show, the grid
  // still and the clue preview painted from its latest text.
  void _when_listed(int words, const std::function<void()>& act) {
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, this, [this, poll, act, words] {
      const auto* count = _window.findChild<QPushButton*>(QStringLiteral("wordCountPill"));
      const auto* view = _window.findChild<CrosswordView*>();
      const auto* preview = _window.findChild<CluesPreviewWidget*>();
      if (!count || count->text() != QStringLiteral("%1 words").arg(words) || !view->current_grid() ||
          view->transition_running() || !preview->is_current())
        return;
      poll->stop();
      act();
    });
    poll->start();
  }

  // Import CSV clicked; once the new layout is on show and its words are
  // being listed, "ready", and SIGTERM as the system sends it.
  void _import_and_end() {
    auto* poll = new QTimer(this);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, this, [this, poll] {
      const auto* count = _window.findChild<QPushButton*>(QStringLiteral("wordCountPill"));
      const auto* view = _window.findChild<CrosswordView*>();
      if (!count->text().startsWith(QStringLiteral("Listing")) || !view->current_grid() ||
          view->current_grid()->is_empty())
        return;
      poll->stop();
      say("ready");
      ::raise(SIGTERM);
    });
    poll->start();
    QPushButton* command = _window.findChild<QPushButton*>(QStringLiteral("importButton"));
    if (!command) return say("no import command");
    command->click();
  }

  // Shake Up clicked; once its layout is on show and its rows are being
  // listed, the layout shown is told, "ready", and SIGTERM as the system
  // sends it.
  void _shake_and_end() {
    const GridStatePtr before = _window.current_grid();
    if (_mode.endsWith("writes fail")) {
      // Triggers of the window's own connection, which the file never holds.
      ProjectDB* db = _window.findChild<ProjectManager*>()->db();
      for (const char* table : {"words", "project_meta", "undo_history"})
        for (const char* op : {"INSERT", "UPDATE", "DELETE"})
          db->connection().exec(QStringLiteral("CREATE TEMP TRIGGER fail_%1_%2 BEFORE %2 ON main.%1 "
                                               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                                    .arg(QLatin1String(table), QLatin1String(op))
                                    .toUtf8()
                                    .constData());
    }
    auto* poll = new QTimer(this);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, this, [this, poll, before] {
      const auto* count = _window.findChild<QPushButton*>(QStringLiteral("wordCountPill"));
      if (_window.current_grid() == before || !count->text().startsWith(QStringLiteral("Listing"))) return;
      poll->stop();
      say("shown " + layout_digest(*_window.current_grid()));
      say("ready");
      ::raise(SIGTERM);
    });
    poll->start();
    QPushButton* shake = toolbar_button(_window, QStringLiteral("\u21BB Shake Up"));
    if (!shake) return say("no Shake Up");
    shake->click();
  }

  // A new word typed and Return pressed, Shake Up clicked, or Undo; "ready"
  // at once.
  void _act_on_big_list(QLineEdit* input) {
    if (_mode == "big word") {
      input->setFocus();
      QTest::keyClicks(input, WORD);
      QTest::keyClick(input, Qt::Key_Return);
    } else if (_mode == "big undo") {
      auto* undo = _window.findChild<QAction*>(QStringLiteral("undoAction"));
      if (!undo || !undo->isEnabled()) return say("no Undo");
      undo->trigger();
    } else {
      QPushButton* shake = toolbar_button(_window, QStringLiteral("\u21BB Shake Up"));
      if (!shake) return say("no Shake Up");
      shake->click();
    }
    say("ready");
  }

  // "Export…" as soon as it takes a press; "ready" once the files are being
  // written, or as the dialog opens.
  int _export(QDialog& dialog) {
    auto* export_dialog = qobject_cast<ExportDialog*>(&dialog);
    if (_mode == "export, overwrite asked") {
      // "Export…" once it takes a press, and "ready" once Qt's own question
      // box is up and the X server has taken all it was sent (a timer of
      // its own: the press runs until the question is answered).
      auto* button = dialog.findChild<QPushButton*>(QStringLiteral("exportButton"));
      auto* press = new QTimer(&dialog);
      auto* asked = new QTimer(&dialog);
      press->setInterval(2);
      asked->setInterval(2);
      QObject::connect(asked, &QTimer::timeout, &dialog, [asked] {
        const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        asked->stop();
        QApplication::sync();
        say("ready");
      });
      QObject::connect(press, &QTimer::timeout, &dialog, [press, asked, button] {
        if (!button->isEnabled()) return;
        press->stop();
        asked->start();
        button->click();
      });
      press->start();
      return dialog.exec();
    }
    if (_mode == "export fit") {
      QTimer::singleShot(0, &dialog, [] { say("ready"); });
      return dialog.exec();
    }
    if (_mode == "export pages") {
      // Once the first pages are on show, a new option draws them again.
      auto* rule = dialog.findChild<QCheckBox*>(QStringLiteral("titleRule"));
      bool clicked = false;
      QObject::connect(export_dialog, &ExportDialog::preview_ready, &dialog, [&] {
        if (std::exchange(clicked, true)) return;
        rule->click();
        say(export_dialog->busy() ? "ready" : "no pages drawn for a new option");
      });
      return dialog.exec();
    }
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("exportButton"));
    QTimer script;
    script.setInterval(2);
    bool pressed = false;
    QObject::connect(&script, &QTimer::timeout, &dialog, [&] {
      if (!pressed && button->isEnabled()) {
        pressed = true;
        button->click();
      }
      if (pressed && export_dialog->busy()) {
        script.stop();
        say("ready");
      }
    });
    script.start();
    return dialog.exec();
  }

  MainWindow& _window;
  FakeDialogs& _dialogs;
  QByteArray _mode;
};

// The child's program: the signals at their default actions, as in a
// fresh process started from a terminal (SIGHUP ignored when asked, as
// under nohup), then the program's own start with the real window.
int session_child() {
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) std::signal(number, SIG_DFL);
  if (qgetenv(CHILD_IGNORES) == "1") std::signal(SIGHUP, SIG_IGN);
  const QByteArray mode = qgetenv(CHILD_MODE);
  int argc = 1;
  char name[] = "test_session_end";
  char* argv[] = {name, nullptr};
  if (mode.startsWith("raise ")) {
    // The signals, one after the other, before the event loop has run; then
    // the loop answers.
    QCoreApplication app(argc, argv);
    QuitSignals quit_signals;
    QObject::connect(&quit_signals, &QuitSignals::quit_requested, [](int) { say("answered"); });
    for (const QByteArray& word : mode.mid(6).split(' ')) {
      ::raise(word == "INT" ? SIGINT : word == "HUP" ? SIGHUP : SIGTERM);
      say("raised");
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    say("went on");
    return 3;
  }
  prepare_environment();
  if (mode == "type, others log late") {
    // A message from any thread but the main one reaches the program's own
    // handler half a second late: the window's thread is then the first to
    // find the display gone, and Qt's other threads log while it writes.
    static const QtMessageHandler printing = qInstallMessageHandler(nullptr);
    static const Qt::HANDLE main_thread = QThread::currentThreadId();
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
      if (QThread::currentThreadId() != main_thread) QThread::msleep(500);
      printing(type, context, message);
    });
  }
  QApplication app(argc, argv);
  QuitSignals quit_signals;
  set_up_application();
  CrosswordView::set_animation_time_scale(0.01);
  TellingDialogs dialogs(mode == "type, question stays open" ? TellingDialogs::Questions::STAY_OPEN
                         : mode == "export, overwrite asked" ? TellingDialogs::Questions::QTS_OWN
                                                             : TellingDialogs::Questions::ANSWERED);
  dialogs.folder_answers.enqueue(qEnvironmentVariable(CHILD_FOLDER));
  dialogs.file_answers.enqueue(qEnvironmentVariable(CHILD_FILE));
  MainWindow window(&dialogs);
  ChildUser user(window, dialogs, mode);
  return run_main_window(window, quit_signals);
}

// The clue of `word` in the project file at `path`, read on a connection of
// its own ("<absent>" without such a row).
QString stored_clue(const QString& path, const QString& word) {
  sqlite3* db = nullptr;
  QString clue = QStringLiteral("<absent>");
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT clue FROM words WHERE display_text = ?", -1, &statement, nullptr) == SQLITE_OK) {
      const QByteArray key = word.toUtf8();
      sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW)
        clue = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db);
  return clue;
}

// The number of words in the project file at `path` (-1 when it cannot be
// read).
int stored_word_count(const QString& path) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM words", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db);
  return count;
}

// `count` made-up words of six to ten letters, consonants and vowels in
// turn, each distinct (its first three syllables are its number).
QStringList made_up_words(int count) {
  static const QString consonants = QStringLiteral("BCDFGHKLMNPRSTVZ");
  static const QString vowels = QStringLiteral("AEIOU");
  const auto syllable = [](int k) { return QString(consonants[k % 80 / 5]) + vowels[k % 5]; };
  QStringList words;
  for (int i = 0; i < count; ++i) {
    QString word = syllable(i) + syllable(i / 80) + syllable(i / 6400);
    for (int extra = 0; extra < i % 3; ++extra) word += syllable(i * 7 + extra);
    words.append(word);
  }
  return words;
}

// Made-up words of three syllables from `consonants` and `vowels`, `count`
// of them, each distinct.
QStringList words_of(const QString& consonants, const QString& vowels, int count) {
  const auto syllables = static_cast<int>(consonants.size() * vowels.size());
  const auto syllable = [&](int k) {
    return QString(consonants[k % syllables / vowels.size()]) + vowels[k % vowels.size()];
  };
  QStringList words;
  for (int i = 0; i < count; ++i)
    words.append(syllable(i) + syllable(i / syllables) + syllable(i / syllables / syllables));
  return words;
}

// The layout the project file at `path` opens in: its words laid out with
// its stored seed, or without one when none is stored.
GridState stored_layout(const QString& path) {
  ProjectManager manager;
  manager.open_project(path);
  QStringList words;
  for (const WordPair& pair : manager.get_words()) words.append(pair.display_text);
  const std::optional<std::int64_t> seed = manager.db()->get_layout_seed();
  manager.close_project();
  const CrosswordEngine engine;
  return seed ? engine.build_with_seed(words, *seed).grid : engine.build(words).grid;
}

// The actions of the undo history in the project file at `path`, oldest
// first, and its title.
struct StoredHistory {
  QStringList actions;
  QString title;
};

StoredHistory stored_history(const QString& path) {
  StoredHistory history;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT action_type FROM undo_history WHERE undone = 0 ORDER BY id", -1, &statement,
                           nullptr) == SQLITE_OK)
      while (sqlite3_step(statement) == SQLITE_ROW)
        history.actions.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM project_meta WHERE key = 'title'", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      history.title = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db);
  return history;
}

// Xvfb on a display of its own, for the tests that need a real X server.
class XServer {
 public:
  XServer() {
    _server.setProcessChannelMode(QProcess::SeparateChannels);
    _server.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
         QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    if (_server.waitForStarted(10'000) && _server.waitForReadyRead(30'000))
      _number = QString::fromLatin1(_server.readLine().trimmed());
  }
  ~XServer() { end(); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Empty when Xvfb (installed by scripts/install-deps) did not start.
  QString name() const { return _number.isEmpty() ? QString() : QStringLiteral(":") + _number; }
  void end() {
    _server.kill();
    _server.waitForFinished(10'000);
  }

 private:
  QProcess _server;
  QString _number;
};

// Weston, headless, on a socket of its own in a runtime folder of its own:
// a Wayland compositor for the tests that need one.
class WaylandServer {
 public:
  WaylandServer() {
    QFile::setPermissions(_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    _server.setProcessEnvironment(env);
    _server.setStandardOutputFile(QProcess::nullDevice());
    _server.setStandardErrorFile(QProcess::nullDevice());
    _server.start(QStringLiteral("weston"), {QStringLiteral("--backend=headless-backend.so"),
                                             QStringLiteral("--socket=") + SOCKET, QStringLiteral("--idle-time=0")});
    if (!_server.waitForStarted(10'000)) return;
    const QDeadlineTimer deadline(30'000);
    while (!QFile::exists(QDir(_runtime.path()).filePath(SOCKET)) && !deadline.hasExpired() &&
           _server.state() == QProcess::Running)
      QThread::msleep(20);
    _up = QFile::exists(QDir(_runtime.path()).filePath(SOCKET));
  }
  ~WaylandServer() { end(); }
  WaylandServer(const WaylandServer&) = delete;
  WaylandServer& operator=(const WaylandServer&) = delete;

  // False when weston (installed by scripts/install-deps) did not start.
  bool up() const { return _up; }
  // A client's place on the compositor.
  QProcessEnvironment client() const {
    QProcessEnvironment platform;
    platform.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    platform.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
    platform.insert(QStringLiteral("WAYLAND_DISPLAY"), SOCKET);
    // The compositor has no seat (no keyboard), where Qt's own Wayland text
    // input fails on the test's key events; a desktop always has one.
    platform.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("compose"));
    return platform;
  }
  void end() {
    _server.kill();
    _server.waitForFinished(10'000);
  }

 private:
  static inline const QString SOCKET = QStringLiteral("lorvi-test");
  QTemporaryDir _runtime;
  QProcess _server;
  bool _up = false;
};

}  // namespace

class TestSessionEnd : public QObject {
  Q_OBJECT

 public:
  static void initMain() {
    if (qEnvironmentVariableIsSet(CHILD_MODE)) std::exit(session_child());
  }

 private:
  std::unique_ptr<QTemporaryDir> _home;

  QString _crosswords(const QString& name) const {
    return _home->filePath(QStringLiteral("Documents/Crosswords/")) + name;
  }

  // Starts the child in `mode` with HOME in the test's folder.
  void _start(QProcess& child, const QByteArray& mode, bool ignores_hup = false, const QString& folder = QString(),
              const QProcessEnvironment& platform = QProcessEnvironment(), const QString& file = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), _home->path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    env.remove(QStringLiteral("SESSION_MANAGER"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QString::fromLatin1(CHILD_MODE), QString::fromLatin1(mode));
    env.insert(QString::fromLatin1(CHILD_IGNORES), ignores_hup ? QStringLiteral("1") : QStringLiteral("0"));
    env.insert(QString::fromLatin1(CHILD_FOLDER), folder);
    env.insert(QString::fromLatin1(CHILD_FILE), file);
    env.insert(platform);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
  }

  // The child on the X server `display`, a client of `manager` when given.
  static QProcessEnvironment _on_display(const QString& display, const XsmpManager* manager = nullptr) {
    QProcessEnvironment platform;
    platform.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    platform.insert(QStringLiteral("DISPLAY"), display);
    if (manager) platform.insert(QStringLiteral("SESSION_MANAGER"), manager->address());
    return platform;
  }

  // Waits, for at most `ms` (while `manager`, when given, answers), until
  // the child says `line`; false (with all it said) when it ends or time
  // runs out first. Every line said is added to `said`.
  static bool _wait_for(QProcess& child, const QByteArray& line, QByteArray& said, XsmpManager* manager = nullptr,
                        int ms = 120'000) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
      while (child.canReadLine()) {
        const QByteArray read = child.readLine().trimmed();
        said += read + '\n';
        if (read == line) return true;
      }
      if (child.state() == QProcess::NotRunning) break;
      if (manager) {
        manager->pump(5);
        child.waitForReadyRead(5);
      } else {
        child.waitForReadyRead(100);
      }
    }
    said += child.readAll();
    return false;
  }

  // Lets `manager` answer until `done` holds or `ms` have passed.
  static bool _pump_until(XsmpManager& manager, const std::function<bool()>& done, int ms = 20'000) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) manager.pump(10);
    return done();
  }

  // Lets `manager` answer until the child has ended, for at most the time
  // the program has to end.
  static void _pump_until_ended(XsmpManager& manager, QProcess& child) {
    _pump_until(
        manager,
        [&] {
          child.waitForFinished(10);
          return child.state() == QProcess::NotRunning;
        },
        END_WITHIN_MS);
  }

  // Starts the child typing on `display` as a client of `manager`, and
  // waits until it is ready and registered.
  void _start_client(const XServer& display, XsmpManager& manager, QProcess& child, QByteArray& said,
                     const QByteArray& mode = "type") {
    QVERIFY2(!display.name().isEmpty(), "Xvfb (installed by scripts/install-deps) did not start");
    QVERIFY2(!manager.address().isEmpty(), qPrintable(manager.error()));
    _start(child, mode, false, QString(), _on_display(display.name(), &manager));
    QVERIFY2(_wait_for(child, "ready", said, &manager), said.constData());
    QVERIFY(_pump_until(manager, [&] { return manager.connected(); }));
  }

  void _check_ended_in_order(QProcess& child, const QString& project) {
    QVERIFY2(child.state() == QProcess::NotRunning || child.waitForFinished(END_WITHIN_MS),
             "the program did not end by itself");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(stored_clue(project, WORD), CLUE);
    QVERIFY(!QFile::exists(project_lock_path(project)));
  }

  // Big.lvx, of `words` words with their clues, as the last project: the
  // child opens it at start.
  QString _big_project(int words = 300) { return _big_project(made_up_words(words)); }
  QString _big_project(const QStringList& words) {
    const QString project = _crosswords(QStringLiteral("Big.lvx"));
    QDir().mkpath(QFileInfo(project).path());
    {
      ProjectManager manager;
      manager.new_project(project);
      manager.set_title(QStringLiteral("Big"));
      WordList list;
      for (const QString& word : words) list.append(WordPair{word, QStringLiteral("A clue for ") + word.toLower()});
      manager.batch_import(list);
      manager.save_project();
      manager.close_project();
    }
    QDir().mkpath(_home->filePath(QStringLiteral(".lorvis_crosswords")));
    QFile session(_home->filePath(QStringLiteral(".lorvis_crosswords/session.json")));
    if (session.open(QIODevice::WriteOnly))
      session.write(QByteArray::fromStdString(Json{{"project", {{"last_path", project.toStdString()}}}}.dump(2)));
    return project;
  }

 private slots:
  void init() {
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
  }

  void cleanup() { _home.reset(); }

  // Type WATER, Return, Tab to its clue field and type the clue without
  // leaving the field; then the system ends the program, with one signal or
  // with several back to back (logout sends SIGTERM and SIGHUP together).
  void the_clue_being_typed_is_written_data() {
    QTest::addColumn<QList<int>>("signals_sent");
    QTest::newRow("SIGTERM") << QList<int>{SIGTERM};
    QTest::newRow("SIGHUP") << QList<int>{SIGHUP};
    QTest::newRow("SIGINT") << QList<int>{SIGINT};
    QTest::newRow("SIGTERM and SIGHUP") << QList<int>{SIGTERM, SIGHUP};
    QTest::newRow("SIGTERM twice") << QList<int>{SIGTERM, SIGTERM};
    QTest::newRow("SIGINT and SIGTERM") << QList<int>{SIGINT, SIGTERM};
    QTest::newRow("SIGHUP, SIGINT and SIGTERM") << QList<int>{SIGHUP, SIGINT, SIGTERM};
  }

  void the_clue_being_typed_is_written() {
    QFETCH(QList<int>, signals_sent);
    QProcess child;
    _start(child, "type");
    QByteArray said;
    QVERIFY2(_wait_for(child, "ready", said), said.constData());
    const QString project = _crosswords(QStringLiteral("Untitled.lvx"));
    QVERIFY(QFile::exists(project_lock_path(project)));
    QCOMPARE(stored_clue(project, WORD), QString());
    for (const int number : signals_sent) QCOMPARE(::kill(pid_t(child.processId()), number), 0);
    _check_ended_in_order(child, project);
  }

  // Ctrl+C pressed twice ends the program at once, by SIGINT, even while
  // the window's thread is busy; the clue being typed is written first, as
  // the loop answers. (Two SIGINTs sent before the first is taken are one:
  // the second is sent once the first has surely been taken.)
  void ctrl_c_twice_ends_at_once() {
    QProcess child;
    _start(child, "type busy");
    QByteArray said;
    QVERIFY2(_wait_for(child, "ready", said), said.constData());
    const QString project = _crosswords(QStringLiteral("Untitled.lvx"));
    QCOMPARE(::kill(pid_t(child.processId()), SIGINT), 0);
    QThread::msleep(500);
    QCOMPARE(::kill(pid_t(child.processId()), SIGINT), 0);
    QVERIFY(child.waitForFinished(END_WITHIN_MS));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(stored_clue(project, WORD), CLUE);
  }

  // Before the event loop has answered: any mix of signals is one request,
  // which the loop then answers; Ctrl+C twice ends as the loop answers the
  // first, and three times ends at once, whether or not the loop answers.
  void signals_before_the_loop_answers_data() {
    QTest::addColumn<QByteArray>("signals_raised");
    QTest::addColumn<QByteArray>("said");
    QTest::addColumn<bool>("ends_by_signal");
    QTest::newRow("SIGTERM twice") << QByteArray("TERM TERM") << QByteArray("raised\nraised\nanswered\nwent on\n")
                                   << false;
    QTest::newRow("SIGTERM and SIGHUP") << QByteArray("TERM HUP") << QByteArray("raised\nraised\nanswered\nwent on\n")
                                        << false;
    QTest::newRow("SIGINT and SIGTERM") << QByteArray("INT TERM") << QByteArray("raised\nraised\nanswered\nwent on\n")
                                        << false;
    QTest::newRow("SIGINT twice") << QByteArray("INT INT") << QByteArray("raised\nraised\nanswered\n") << true;
    QTest::newRow("SIGINT three times") << QByteArray("INT INT INT") << QByteArray("raised\nraised\n") << true;
  }

  void signals_before_the_loop_answers() {
    QFETCH(QByteArray, signals_raised);
    QFETCH(QByteArray, said);
    QFETCH(bool, ends_by_signal);
    QProcess child;
    _start(child, "raise " + signals_raised);
    QVERIFY(child.waitForFinished(60'000));
    QCOMPARE(child.readAllStandardOutput(), said);
    QCOMPARE(child.exitStatus(), ends_by_signal ? QProcess::CrashExit : QProcess::NormalExit);
  }

  // Under nohup, SIGHUP is ignored when the program starts: it stays so, and
  // SIGTERM still ends the program in order.
  void an_ignored_hangup_stays_ignored() {
    QProcess child;
    _start(child, "type", true);
    QByteArray said;
    QVERIFY2(_wait_for(child, "ready", said), said.constData());
    QCOMPARE(::kill(pid_t(child.processId()), SIGHUP), 0);
    QVERIFY(!child.waitForFinished(500));
    QCOMPARE(child.state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    _check_ended_in_order(child, _crosswords(QStringLiteral("Untitled.lvx")));
  }

  // While the PDF of a big crossword is written: the export stops, its file
  // is whole or absent, with nothing beside it.
  void an_export_under_way_stops_whole() {
    const QString project = _big_project();
    QTemporaryDir out;

    QProcess child;
    _start(child, "export", false, out.path());
    QByteArray said;
    QVERIFY2(_wait_for(child, "ready", said), said.constData());
    QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    _check_ended_in_order(child, project);
    const QStringList written = QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QVERIFY2(written.isEmpty() || written == QStringList{QStringLiteral("Big.pdf")}, qPrintable(written.join(' ')));
    if (!written.isEmpty()) {
      QProcess check;
      check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), out.filePath(QStringLiteral("Big.pdf"))});
      QVERIFY(check.waitForFinished(60'000));
      QCOMPARE(check.exitCode(), 0);
    }
  }

  // SIGTERM right after a word is added to a crossword of 10,000 words, or
  // right after Shake Up: the word is stored, the lock gone, and the
  // process gone within a moment, however long the list: neither the
  // layout under way, nor the clue preview's, nor the rows hold it.
  void a_long_list_ends_at_once_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("words_left");
    QTest::newRow("after a word") << QByteArray("big word") << BIG_LIST + 1;
    QTest::newRow("after Shake Up") << QByteArray("big shake") << BIG_LIST;
    QTest::newRow("after the import's Undo") << QByteArray("big undo") << 0;
  }

  void a_long_list_ends_at_once() {
    QFETCH(QByteArray, mode);
    QFETCH(int, words_left);
    const QString project = _big_project(BIG_LIST);
    QProcess child;
    _start(child, mode);
    QByteArray said;
    QVERIFY2(_wait_for(child, "ready", said), said.constData());
    QThread::msleep(200);
    QElapsedTimer since_signal;
    since_signal.start();
    QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    const bool gone = child.waitForFinished(GONE_WITHIN_MS);
    const qint64 took = since_signal.elapsed();
    QVERIFY2(gone || child.waitForFinished(60'000), "the program did not end by itself");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(!QFile::exists(project_lock_path(project)));
    QCOMPARE(stored_word_count(project), words_left);
    if (mode == "big word") QCOMPARE(stored_clue(project, WORD), QString());
    QVERIFY2(gone, qPrintable(QStringLiteral("gone %1 ms after SIGTERM").arg(took)));
  }

  // SIGTERM while the words of an import are being listed, of a short list
  // laid out on the window's thread (the import stores the title after the
  // words) or of a long one laid out away from it: the listing stops, the
  // import is stored whole, words and title, the lock goes, and the process
  // is gone within a moment.
  void an_import_being_listed_is_stored_whole_data() {
    QTest::addColumn<int>("words");
    QTest::newRow("1,500 words") << 1'500;
    QTest::newRow("10,000 words") << BIG_LIST;
  }

  void an_import_being_listed_is_stored_whole() {
    QFETCH(int, words);
    const QString csv = _home->filePath(QStringLiteral("spring_words.csv"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const QString& word : made_up_words(words)) file.write((word + QStringLiteral(",A clue\n")).toUtf8());
    file.close();

    QProcess child;
    _start(child, "import", false, QString(), QProcessEnvironment(), csv);
    QByteArray said;
    QVERIFY2(_wait_for(child, "ready", said), said.constData());
    QElapsedTimer since_signal;
    since_signal.start();
    const bool gone = child.waitForFinished(GONE_WITHIN_MS);
    const qint64 took = since_signal.elapsed();
    QVERIFY2(gone || child.waitForFinished(60'000), "the program did not end by itself");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QString project = _crosswords(QStringLiteral("Untitled.lvx"));
    QVERIFY(!QFile::exists(project_lock_path(project)));
    QCOMPARE(stored_word_count(project), words);
    const StoredHistory history = stored_history(project);
    QCOMPARE(history.actions, (QStringList{QStringLiteral("batch_import"), QStringLiteral("set_title")}));
    QCOMPARE(history.title, QStringLiteral("Spring Words"));
    QVERIFY2(gone, qPrintable(QStringLiteral("gone %1 ms after SIGTERM").arg(took)));
  }

  // SIGTERM while the rows of a Shake Up's layout are being listed, in a
  // crossword of 3,000 words that all change sides between placed and "Not
  // placed": the listing stops, the Shake's seed is stored, and the project
  // opens again in the layout the window showed. When the seed cannot be
  // written (a full disk), nobody is there to read a message: the failure
  // is printed, as the end's other failures are, and the project opens in
  // the layout before.
  void a_shake_being_listed_stores_its_seed_data() {
    QTest::addColumn<bool>("writes_fail");
    QTest::newRow("stored") << false;
    QTest::newRow("the write failing") << true;
  }

  void a_shake_being_listed_stores_its_seed() {
    QFETCH(bool, writes_fail);
    // Two lists over letters of their own, which never cross. Laid out
    // without a seed, the first word's list is placed; a Shake places the
    // most words it can: the other list, five times as long.
    const QString project =
        _big_project(words_of(QStringLiteral("BCDFGH"), QStringLiteral("AE"), SHAKEN_LIST / 6) +
                     words_of(QStringLiteral("KLMNPRST"), QStringLiteral("IOU"), SHAKEN_LIST - SHAKEN_LIST / 6));
    const QByteArray before = layout_digest(stored_layout(project));
    QProcess child;
    _start(child, writes_fail ? "shake listing, writes fail" : "shake listing");
    QByteArray said;
    QVERIFY2(_wait_for(child, "ready", said), said.constData());
    QElapsedTimer since_signal;
    since_signal.start();
    const bool gone = child.waitForFinished(GONE_WITHIN_MS);
    const qint64 took = since_signal.elapsed();
    QVERIFY2(gone || child.waitForFinished(60'000), "the program did not end by itself");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(!QFile::exists(project_lock_path(project)));
    QByteArray shown;
    for (const QByteArray& line : said.split('\n'))
      if (line.startsWith("shown ")) shown = line.mid(6);
    QVERIFY(!shown.isEmpty() && shown != before);
    QCOMPARE(layout_digest(stored_layout(project)), writes_fail ? before : shown);
    said += child.readAll();
    QVERIFY2(!said.contains("told"), said.constData());
    QCOMPARE(said.contains("[Project] Could not store the layout: "), writes_fail);
    QVERIFY2(gone, qPrintable(QStringLiteral("gone %1 ms after SIGTERM").arg(took)));
  }

  // Text copied from a field is handed over to the desktop's clipboard
  // manager as the program ends, by SIGTERM as by Quit, so that it can
  // still be pasted once the program has gone; either way the program is
  // gone at once, also when the manager never answers.
  void copied_text_goes_to_the_clipboard_manager_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("answers");
    QTest::newRow("SIGTERM") << QByteArray("copy") << true;
    QTest::newRow("Quit") << QByteArray("copy, quit") << true;
    QTest::newRow("SIGTERM, the manager silent") << QByteArray("copy") << false;
    QTest::newRow("Quit, the manager silent") << QByteArray("copy, quit") << false;
  }

  void copied_text_goes_to_the_clipboard_manager() {
    QFETCH(QByteArray, mode);
    QFETCH(bool, answers);
    XServer display;
    QVERIFY2(!display.name().isEmpty(), "Xvfb (installed by scripts/install-deps) did not start");
    // A manager that never answers owns the selection all the same.
    ClipboardManager manager(display.name());
    QVERIFY2(manager.error().isEmpty(), qPrintable(manager.error()));
    QProcess child;
    _start(child, mode, false, QString(), _on_display(display.name()));
    QByteArray said;
    QVERIFY2(_wait_for(child, "ready", said), said.constData());
    QElapsedTimer since_signal;
    since_signal.start();
    if (mode == "copy") QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    const QDeadlineTimer deadline(END_WITHIN_MS);
    while (child.state() != QProcess::NotRunning && !deadline.hasExpired()) {
      if (answers) manager.pump(5);
      child.waitForFinished(5);
    }
    const qint64 took = since_signal.elapsed();
    QVERIFY2(child.state() == QProcess::NotRunning || child.waitForFinished(60'000),
             "the program did not end by itself");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    if (answers) {
      QVERIFY(manager.saved());
      QCOMPARE(manager.saved_text(), CLUE);
    }
    QVERIFY2(took <= GONE_WITHIN_MS, qPrintable(QStringLiteral("gone %1 ms after the end was asked").arg(took)));
  }

  // A checkpoint of the session manager (a save without a shutdown) writes
  // the clue being typed and changes nothing else: no question, the project
  // still open, and the program goes on as before.
  void a_checkpoint_writes_the_clue_being_typed() {
    XServer display;
    XsmpManager manager;
    QProcess child;
    QByteArray said;
    _start_client(display, manager, child, said);
    if (QTest::currentTestFailed()) return;
    const QString project = _crosswords(QStringLiteral("Untitled.lvx"));
    QCOMPARE(stored_clue(project, WORD), QString());

    manager.save_yourself(false, XsmpManager::Interaction::NONE);
    QVERIFY(_pump_until(manager, [&] { return manager.save_done(); }));
    QVERIFY(manager.save_succeeded());
    manager.save_complete();
    QCOMPARE(stored_clue(project, WORD), CLUE);
    QVERIFY(QFile::exists(project_lock_path(project)));
    QVERIFY(!child.waitForFinished(300));
    said += child.readAll();
    QVERIFY2(!said.contains("asked"), said.constData());

    QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    _check_ended_in_order(child, project);
  }

  // Logout without a word to the user (a save that allows no interaction,
  // then the order to die), or the manager's order to die alone: the clue
  // being typed is written, the program ends in order, and nothing is asked.
  void a_shutdown_ends_in_order_data() {
    QTest::addColumn<bool>("saved_first");
    QTest::newRow("saved first") << true;
    QTest::newRow("at once") << false;
  }

  void a_shutdown_ends_in_order() {
    QFETCH(bool, saved_first);
    XServer display;
    XsmpManager manager;
    QProcess child;
    QByteArray said;
    _start_client(display, manager, child, said);
    if (QTest::currentTestFailed()) return;
    const QString project = _crosswords(QStringLiteral("Untitled.lvx"));

    if (saved_first) {
      manager.save_yourself(true, XsmpManager::Interaction::NONE);
      QVERIFY(_pump_until(manager, [&] { return manager.save_done(); }));
      QVERIFY(manager.save_succeeded());
      QVERIFY(!manager.interaction_asked());
      QCOMPARE(stored_clue(project, WORD), CLUE);
    }
    manager.die();
    _pump_until_ended(manager, child);
    _check_ended_in_order(child, project);
    said += child.readAll();
    QVERIFY2(!said.contains("asked"), said.constData());
  }

  // Logout where the user may be asked: the unsaved changes are asked about,
  // and Cancel cancels the logout through the manager; the clue being typed
  // is written all the same, and the program goes on.
  void cancel_cancels_the_logout() {
    XServer display;
    XsmpManager manager;
    QProcess child;
    QByteArray said;
    _start_client(display, manager, child, said);
    if (QTest::currentTestFailed()) return;
    const QString project = _crosswords(QStringLiteral("Untitled.lvx"));

    manager.save_yourself(true, XsmpManager::Interaction::ANY);
    QVERIFY2(_wait_for(child, "asked Unsaved Changes", said, &manager), said.constData());
    QVERIFY(_pump_until(manager, [&] { return manager.save_done(); }));
    QVERIFY(manager.interaction_asked());
    QVERIFY(manager.cancelled_shutdown());
    QVERIFY(!manager.save_succeeded());
    manager.shutdown_cancelled();
    QCOMPARE(stored_clue(project, WORD), CLUE);
    QVERIFY(!child.waitForFinished(300));
    QVERIFY(QFile::exists(project_lock_path(project)));

    QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    _check_ended_in_order(child, project);
  }

  // The session ends (a signal, or the manager's order to die) while the
  // logout's question about unsaved changes is open: the question goes
  // unanswered, the logout is not cancelled, and the program ends in order.
  void the_session_ends_while_the_logout_asks_data() {
    QTest::addColumn<bool>("by_signal");
    QTest::newRow("SIGTERM") << true;
    QTest::newRow("the manager's order to die") << false;
  }

  void the_session_ends_while_the_logout_asks() {
    QFETCH(bool, by_signal);
    XServer display;
    XsmpManager manager;
    QProcess child;
    QByteArray said;
    _start_client(display, manager, child, said, "type, question stays open");
    if (QTest::currentTestFailed()) return;
    const QString project = _crosswords(QStringLiteral("Untitled.lvx"));

    manager.save_yourself(true, XsmpManager::Interaction::ANY);
    QVERIFY2(_wait_for(child, "asked Unsaved Changes", said, &manager), said.constData());
    QVERIFY(manager.interaction_asked());
    if (by_signal)
      QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    else
      manager.die();
    _pump_until_ended(manager, child);
    QVERIFY(!manager.cancelled_shutdown());
    _check_ended_in_order(child, project);
  }

  // The display's connection breaks (its X server or its Wayland
  // compositor ends) while the clue is typed, while the export dialog fits
  // its text, draws its pages or writes the files: the clue is written, the
  // project closed, and the program leaves with status 1, without a crash,
  // within 10 s; also when the logging rules hide Qt's warnings, when the
  // write takes a while (another program holds the file for a moment),
  // which Qt's Wayland threads must not cut short, and when the window's
  // thread is busy. A window's thread busy for longer than that does not
  // keep the process: it leaves all the same, its lock removed.
  void the_clue_is_written_when_the_display_goes_data() {
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("logging_rules");
    QTest::addColumn<bool>("file_busy");
    const QString hidden = QStringLiteral("*.warning=false");
    QTest::newRow("X11, typing") << false << QByteArray("type") << QString() << false;
    QTest::newRow("X11, typing, warnings hidden") << false << QByteArray("type") << hidden << false;
    QTest::newRow("X11, typing, file busy") << false << QByteArray("type") << QString() << true;
    QTest::newRow("X11, typing, file busy, others log late")
        << false << QByteArray("type, others log late") << QString() << true;
    QTest::newRow("X11, typing, window busy") << false << QByteArray("type busy long") << QString() << false;
    QTest::newRow("X11, typing, window busy past the bound")
        << false << QByteArray("type busy past the bound") << QString() << false;
    QTest::newRow("X11, export fitting") << false << QByteArray("export fit") << QString() << false;
    QTest::newRow("X11, export drawing pages") << false << QByteArray("export pages") << QString() << false;
    QTest::newRow("X11, export writing") << false << QByteArray("export") << QString() << false;
    QTest::newRow("Wayland, typing") << true << QByteArray("type") << QString() << false;
    QTest::newRow("Wayland, typing, warnings hidden") << true << QByteArray("type") << hidden << false;
    QTest::newRow("Wayland, typing, file busy") << true << QByteArray("type") << QString() << true;
    QTest::newRow("Wayland, typing, file busy, others log late")
        << true << QByteArray("type, others log late") << QString() << true;
    QTest::newRow("Wayland, typing, window busy") << true << QByteArray("type busy long") << QString() << false;
    QTest::newRow("Wayland, typing, window busy past the bound")
        << true << QByteArray("type busy past the bound") << QString() << false;
    QTest::newRow("Wayland, export drawing pages") << true << QByteArray("export pages") << QString() << false;
    QTest::newRow("Wayland, export writing") << true << QByteArray("export") << QString() << false;
  }

  void the_clue_is_written_when_the_display_goes() {
    QFETCH(bool, wayland);
    QFETCH(QByteArray, mode);
    QFETCH(QString, logging_rules);
    QFETCH(bool, file_busy);
    const bool exporting = mode.startsWith("export");
    const QString project = exporting ? _big_project() : _crosswords(QStringLiteral("Untitled.lvx"));
    QTemporaryDir out;
    std::optional<XServer> x11;
    std::optional<WaylandServer> compositor;
    QProcessEnvironment platform;
    if (wayland) {
      compositor.emplace();
      QVERIFY2(compositor->up(), "weston (installed by scripts/install-deps) did not start");
      platform = compositor->client();
    } else {
      x11.emplace();
      QVERIFY2(!x11->name().isEmpty(), "Xvfb (installed by scripts/install-deps) did not start");
      platform = _on_display(x11->name());
    }

    QProcess child;
    if (!logging_rules.isEmpty()) platform.insert(QStringLiteral("QT_LOGGING_RULES"), logging_rules);
    _start(child, mode, false, out.path(), platform);
    QByteArray said;
    const bool ready = _wait_for(child, "ready", said);
    sqlite3* holder = nullptr;
    if (file_busy && ready) {
      QCOMPARE(sqlite3_open_v2(QFile::encodeName(project).constData(), &holder, SQLITE_OPEN_READWRITE, nullptr),
               SQLITE_OK);
      QCOMPARE(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    QElapsedTimer since_display_gone;
    if (wayland)
      compositor->end();
    else
      x11->end();
    since_display_gone.start();
    if (holder) {
      QThread::msleep(700);
      sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close_v2(holder);
    }
    QVERIFY2(ready, said.constData());
    const bool gone = child.waitForFinished(std::max(END_WITHIN_MS, DISPLAY_GONE_WITHIN_MS));
    const qint64 took = since_display_gone.elapsed();
    QVERIFY2(gone || child.waitForFinished(60'000), "the program did not end by itself");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    QVERIFY2(gone, qPrintable(QStringLiteral("gone %1 ms after the display").arg(took)));
    QVERIFY(!QFile::exists(project_lock_path(project)));
    // The file is whole, with the word typed before.
    if (mode == "type busy past the bound")
      QCOMPARE(stored_word_count(project), 1);
    else
      QCOMPARE(stored_clue(project, WORD), CLUE);
  }

  // The display's connection breaks while Qt's own "File already exists"
  // question stands over the export dialog, alone or as the session ends
  // (SIGTERM at the same moment, a moment before, as the loops return for
  // it, or just after): the program is gone within its bound, and the
  // project closed as SQLite closes it, its lock file and its -wal and -shm
  // files gone, the clue written.
  void the_display_goes_with_a_question_open_data() {
    QTest::addColumn<int>("signal_before_us");  // negative: none before
    QTest::addColumn<bool>("signal_after");
    QTest::newRow("the display alone") << -1 << false;
    QTest::newRow("SIGTERM and the display together") << 0 << false;
    QTest::newRow("SIGTERM, the display a moment later") << 1'000 << false;
    QTest::newRow("the display, then SIGTERM") << -1 << true;
  }

  void the_display_goes_with_a_question_open() {
    QFETCH(int, signal_before_us);
    QFETCH(bool, signal_after);
    const QString project = _crosswords(QStringLiteral("Untitled.lvx"));
    QTemporaryDir out;
    XServer x11;
    QVERIFY2(!x11.name().isEmpty(), "Xvfb (installed by scripts/install-deps) did not start");
    QProcess child;
    _start(child, "export, overwrite asked", false, out.path(), _on_display(x11.name()));
    QByteArray said;
    QVERIFY2(_wait_for(child, "ready", said), said.constData());
    QVERIFY2(said.contains("asked File already exists"), said.constData());
    if (signal_before_us >= 0) {
      QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
      QThread::usleep(static_cast<unsigned long>(signal_before_us));
    }
    x11.end();
    QElapsedTimer since_display_gone;
    since_display_gone.start();
    if (signal_after) QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    const bool gone = child.waitForFinished(DISPLAY_GONE_BOUND_MS);
    const qint64 took = since_display_gone.elapsed();
    QVERIFY2(gone || child.waitForFinished(60'000), "the program did not end by itself");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(gone, qPrintable(QStringLiteral("gone %1 ms after the display").arg(took)));
    if (signal_before_us < 0 && !signal_after) QCOMPARE(child.exitCode(), 1);
    for (const QString& beside :
         {project_lock_path(project), project + QStringLiteral("-wal"), project + QStringLiteral("-shm")})
      QVERIFY2(!QFile::exists(beside), qPrintable(beside + QStringLiteral(" left")));
    QCOMPARE(stored_clue(project, WORD), CLUE);
  }
};

QTEST_MAIN(TestSessionEnd)
#include "test_session_end.moc"
