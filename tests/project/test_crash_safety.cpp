// Nothing that an edit has written is lost when the program dies: a child
// process (this test binary, started with "--child <file>") makes a fixed
// series of edits, reporting each one that returned on its standard output,
// and is killed with SIGKILL at a random moment. The reopened file then holds
// exactly the state after the reported edits (or after one more, when the
// kill came between an edit's commit and its report) with an undo log that
// replays back to the empty project.

#include "project/project_manager.h"
#include "project/project_test_util.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace testutil;

namespace {

const char CHILD_FLAG[] = "--child";

// Edit number `i` of the fixed series.
void script_step(ProjectManager& pm, int i) {
  const auto word = [](int n) { return QString("W%1").arg(n); };
  switch (i % 10) {
    case 0:
    case 1:
    case 2:
      pm.add_word(word(i), QString::fromUtf8("clue %1 é").arg(i));
      break;
    case 3:
      pm.edit_clue(word(i - 2), QString("edited %1").arg(i));
      break;
    case 4:
      pm.set_title(QString("Title %1").arg(i));
      break;
    case 5:
      pm.undo();
      break;  // the title change
    case 6:
      pm.redo();
      break;
    case 7:
      pm.remove_word(word(i - 7));
      break;
    case 8:
      pm.batch_import(words({{"X", "x"}, {"Y", "y"}}) << WordPair{word(i), "batch"});
      break;
    case 9:
      if ((i / 10) % 2 == 0)
        pm.clear_all();
      else
        pm.undo();  // the import
      break;
  }
}

int run_child(const QString& path) {
  ProjectManager pm;
  pm.new_project(path);
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (int i = 0; i < 1000000; ++i) {
    script_step(pm, i);
    std::fprintf(stdout, "done %d\n", i);
    std::fflush(stdout);
  }
  return 0;
}

struct Snapshot {
  QStringList words;
  QString title;
  QStringList log;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const QString& path) {
  Snapshot s;
  for (const QStringList& row : query(path, "SELECT display_text, clue, sort_order FROM words ORDER BY sort_order, id"))
    s.words << row.join('|');
  s.title = meta(path, "title");
  for (const QStringList& row : query(path, "SELECT action_type, data_json, undone FROM undo_history ORDER BY id"))
    s.log << row.join('|');
  return s;
}

// The file state after the first `count` edits of the series.
Snapshot expected_after(const QString& path, int count) {
  {
    ProjectManager pm;
    pm.new_project(path);
    for (int i = 0; i < count; ++i) script_step(pm, i);
  }
  return snapshot(path);
}

}  // namespace

class TestCrashSafety : public QObject {
  Q_OBJECT

 private slots:
  void killed_child_loses_nothing_data() {
    QTest::addColumn<int>("kill_after");  // reported edits before the kill
    QTest::addColumn<int>("delay_us");    // extra time before the kill
    auto* rng = QRandomGenerator::global();
    for (int round = 0; round < 8; ++round) {
      const int kill_after = rng->bounded(1, 90);
      const int delay_us = round % 2 == 0 ? 0 : rng->bounded(0, 4000);
      QTest::addRow("round %d: after %d edits + %d us", round, kill_after, delay_us) << kill_after << delay_us;
    }
  }

  void killed_child_loses_nothing() {
    QFETCH(int, kill_after);
    QFETCH(int, delay_us);
    QTemporaryDir tmp;
    const QString path = tmp.filePath("crash.lvx");

    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {CHILD_FLAG, path});
    QVERIFY(child.waitForStarted(10000));

    QByteArray output;
    const auto reported = [&output] { return int(output.count("done ")); };
    QElapsedTimer timer;
    timer.start();
    while (reported() < kill_after) {
      QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
      QVERIFY2(timer.elapsed() < 60000, "the child is too slow");
      child.waitForReadyRead(100);
      output += child.readAllStandardOutput();
    }
    if (delay_us > 0) QThread::usleep(static_cast<unsigned long>(delay_us));
    child.kill();  // SIGKILL
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    output += child.readAllStandardOutput();

    // Every report is a whole line; count the edits that returned.
    int done = 0;
    for (const QByteArray& line : output.split('\n'))
      if (line.startsWith("done ")) QCOMPARE(line, QByteArray("done ") + QByteArray::number(done++));
    QVERIFY(done >= kill_after);

    QCOMPARE(query(path, "PRAGMA integrity_check"), (QList<QStringList>{{"ok"}}));
    const Snapshot actual = snapshot(path);
    const Snapshot reported_state = expected_after(tmp.filePath("expected.lvx"), done);
    const Snapshot one_more = expected_after(tmp.filePath("expected-next.lvx"), done + 1);
    QVERIFY2(actual == reported_state || actual == one_more,
             qPrintable(QString("after %1 reported edits the file holds:\n%2\n%3\nexpected:\n%4\n%5")
                            .arg(done)
                            .arg(actual.words.join(", "), actual.log.join("\n"), reported_state.words.join(", "),
                                 reported_state.log.join("\n"))));

    // The log is whole: it opens, and undoing every action gives back the
    // empty project.
    ProjectManager pm;
    pm.open_project(path);
    while (pm.undo()) {
    }
    QVERIFY(pm.get_words().isEmpty());
    QCOMPARE(pm.get_title(), QString());
  }
};

int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], CHILD_FLAG) == 0) {
    QCoreApplication app(argc, argv);
    return run_child(QString::fromLocal8Bit(argv[2]));
  }
  QCoreApplication app(argc, argv);
  TestCrashSafety test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_crash_safety.moc"
