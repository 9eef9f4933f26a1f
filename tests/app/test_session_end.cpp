// The end of the desktop session: SIGTERM, SIGHUP and SIGINT end the
// program in order, in a fresh process of the real window: the clue being
// typed is written, a running export leaves its file whole or absent, the
// project's lock goes, and the status is 0. A signal ignored at the start
// stays ignored; a second signal ends at once; and the clue is written when
// the display's connection breaks.

#include "app.h"
#include "common/quit_signals.h"
#include "export_dialog/export_dialog.h"
#include "fake_dialogs.h"
#include "grid/grid_view.h"
#include "main.h"
#include "project/project_lock.h"
#include "project/project_manager.h"
#include "ui/session.h"
#include "word_list/word_entry.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sqlite3.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace {

// The child: this program started again with these variables set.
constexpr const char* CHILD_MODE = "LORVI_TEST_SESSION_END";    // "type", "export" or "raise twice"
constexpr const char* CHILD_IGNORES = "LORVI_TEST_IGNORE_HUP";  // "1": SIGHUP ignored from the start
constexpr const char* CHILD_FOLDER = "LORVI_TEST_EXPORT_FOLDER";

const QString WORD = QStringLiteral("WATER");
const QString CLUE = QStringLiteral("Liquid of life");

#if defined(__SANITIZE_ADDRESS__)
constexpr int END_WITHIN_MS = 20'000;
#else
constexpr int END_WITHIN_MS = 5'000;
#endif

QPushButton* toolbar_button(MainWindow& window, const QString& text) {
  for (QPushButton* button : window.findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

QLineEdit* word_input(MainWindow& window) { return window.findChild<QLineEdit*>(QStringLiteral("wordInput")); }

void say(const char* line) { std::cout << line << std::endl; }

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
    input->setFocus();
    QTest::keyClicks(input, WORD);
    QTest::keyClick(input, Qt::Key_Return);
    QLineEdit* clue = nullptr;
    if (_mode == "type") {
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
    if (_mode == "type") return say("ready");
    _dialogs.run_dialog = [this](QDialog& dialog) { return _export(dialog); };
    QPushButton* command = toolbar_button(_window, QStringLiteral("Export Crossword"));
    if (!command) return say("no export command");
    command->click();
  }

  // "Export…" as soon as it takes a press; "ready" once the files are being
  // written.
  int _export(QDialog& dialog) {
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("exportButton"));
    auto* export_dialog = qobject_cast<ExportDialog*>(&dialog);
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
  if (mode == "raise twice") {
    // The first signal waits for the event loop; the second may not.
    QCoreApplication app(argc, argv);
    QuitSignals quit_signals;
    ::raise(SIGTERM);
    say("first taken");
    ::raise(SIGTERM);
    return 3;
  }
  prepare_environment();
  QApplication app(argc, argv);
  QuitSignals quit_signals;
  set_up_application();
  CrosswordView::set_animation_time_scale(0.01);
  FakeDialogs dialogs;
  dialogs.folder_answers.enqueue(qEnvironmentVariable(CHILD_FOLDER));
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
              const QProcessEnvironment& platform = QProcessEnvironment()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), _home->path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QString::fromLatin1(CHILD_MODE), QString::fromLatin1(mode));
    env.insert(QString::fromLatin1(CHILD_IGNORES), ignores_hup ? QStringLiteral("1") : QStringLiteral("0"));
    env.insert(QString::fromLatin1(CHILD_FOLDER), folder);
    env.insert(platform);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
  }

  // Waits for the child's "ready"; false (and what it said) when it ends or
  // says something else first.
  static bool _ready(QProcess& child, QByteArray& said) {
    while (child.state() != QProcess::NotRunning) {
      if (!child.canReadLine() && !child.waitForReadyRead(120'000)) break;
      while (child.canReadLine()) {
        const QByteArray line = child.readLine().trimmed();
        said += line + '\n';
        if (line == "ready") return true;
      }
    }
    said += child.readAll();
    return false;
  }

  void _check_ended_in_order(QProcess& child, const QString& project) {
    QVERIFY2(child.waitForFinished(END_WITHIN_MS), "the program did not end by itself");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(stored_clue(project, WORD), CLUE);
    QVERIFY(!QFile::exists(project_lock_path(project)));
  }

 private slots:
  void init() {
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
  }

  void cleanup() { _home.reset(); }

  // Type WATER, Return, Tab to its clue field and type the clue without
  // leaving the field; then the system ends the program.
  void the_clue_being_typed_is_written_data() {
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
  }

  void the_clue_being_typed_is_written() {
    QFETCH(int, signal_number);
    QProcess child;
    _start(child, "type");
    QByteArray said;
    QVERIFY2(_ready(child, said), said.constData());
    const QString project = _crosswords(QStringLiteral("Untitled.lvx"));
    QVERIFY(QFile::exists(project_lock_path(project)));
    QCOMPARE(stored_clue(project, WORD), QString());
    QCOMPARE(::kill(pid_t(child.processId()), signal_number), 0);
    _check_ended_in_order(child, project);
  }

  // Under nohup, SIGHUP is ignored when the program starts: it stays so, and
  // SIGTERM still ends the program in order.
  void an_ignored_hangup_stays_ignored() {
    QProcess child;
    _start(child, "type", true);
    QByteArray said;
    QVERIFY2(_ready(child, said), said.constData());
    QCOMPARE(::kill(pid_t(child.processId()), SIGHUP), 0);
    QVERIFY(!child.waitForFinished(500));
    QCOMPARE(child.state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    _check_ended_in_order(child, _crosswords(QStringLiteral("Untitled.lvx")));
  }

  // While the PDF of a big crossword is written: the export stops, its file
  // is whole or absent, with nothing beside it.
  void an_export_under_way_stops_whole() {
    const QString project = _crosswords(QStringLiteral("Big.lvx"));
    {
      QDir().mkpath(QFileInfo(project).path());
      ProjectManager manager;
      manager.new_project(project);
      manager.set_title(QStringLiteral("Big"));
      // 300 words of letters, each distinct.
      for (int i = 0; i < 300; ++i) {
        QString word;
        for (int k = i + 26 * 26 * 26; k > 0; k /= 26) word += QChar(u'A' + k % 26);
        manager.add_word(word, QStringLiteral("A clue for ") + word.toLower());
      }
      manager.save_project();
      manager.close_project();
    }
    QDir().mkpath(_home->filePath(QStringLiteral(".lorvis_crosswords")));
    QFile session(_home->filePath(QStringLiteral(".lorvis_crosswords/session.json")));
    QVERIFY(session.open(QIODevice::WriteOnly));
    session.write(QByteArray::fromStdString(Json{{"project", {{"last_path", project.toStdString()}}}}.dump(2)));
    session.close();
    QTemporaryDir out;

    QProcess child;
    _start(child, "export", false, out.path());
    QByteArray said;
    QVERIFY2(_ready(child, said), said.constData());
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

  // The display's connection breaks (its X server ends): Qt leaves the
  // process, and the clue being typed is written and the project closed on
  // the way out.
  void the_clue_is_written_when_the_display_goes() {
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    QVERIFY2(server.waitForStarted(10'000), "Xvfb (installed by scripts/install-deps) did not start");
    QVERIFY(server.waitForReadyRead(30'000));
    const QByteArray number = server.readLine().trimmed();
    QVERIFY(!number.isEmpty());

    QProcess child;
    QProcessEnvironment platform;
    platform.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    platform.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
    _start(child, "type", false, QString(), platform);
    QByteArray said;
    const bool ready = _ready(child, said);
    server.kill();
    server.waitForFinished(10'000);
    QVERIFY2(ready, said.constData());
    QVERIFY(child.waitForFinished(END_WITHIN_MS));
    // Qt leaves by exit(1); what its own teardown then does with the
    // program's threads is its own.
    const QString project = _crosswords(QStringLiteral("Untitled.lvx"));
    QCOMPARE(stored_clue(project, WORD), CLUE);
    QVERIFY(!QFile::exists(project_lock_path(project)));
  }

  // A second signal while the first waits for the event loop takes its
  // default action at once.
  void a_second_signal_ends_at_once() {
    QProcess child;
    _start(child, "raise twice");
    QVERIFY(child.waitForFinished(60'000));
    QCOMPARE(child.readAllStandardOutput(), QByteArray("first taken\n"));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
  }
};

QTEST_MAIN(TestSessionEnd)
#include "test_session_end.moc"
