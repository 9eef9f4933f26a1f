// The file dialogs list the folder of the open project without opening its
// files: closing any descriptor of a file drops every POSIX lock the process
// holds on it, and another connection could then delete the project's
// write-ahead log under the open project.

#include "project/project_manager.h"
#include "project/project_test_util.h"
#include "ui/dialog_provider.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

const char COUNT_FLAG[] = "--count-words";

// Child mode: a connection of another process opens the project, reads it and
// closes; as the last connection it would checkpoint and delete the log.
int run_count_words(const QString& path) {
  const QList<QStringList> rows = testutil::query(path, "SELECT COUNT(*) FROM words");
  std::fputs(qPrintable(rows.value(0).value(0) + QLatin1Char('\n')), stdout);
  return 0;
}

int count_words_in_child(const QString& path) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(COUNT_FLAG), path});
  if (!child.waitForFinished(30000) || child.exitCode() != 0) return -1;
  bool ok = false;
  const int n = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toInt(&ok);
  return ok ? n : -1;
}

// Runs `show` while a timer waits for the file dialog it opens to list the
// folder and fetch each entry's icon and type, then closes the dialog.
void show_and_close(const QString& folder, const std::function<void()>& show) {
  bool listed = false;
  QTimer poll;
  poll.setInterval(20);
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!listed && model) {
      const QModelIndex parent = model->index(folder);
      if (model->rowCount(parent) >= 1) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
          for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            model->data(index, Qt::DisplayRole);
            model->data(index, Qt::DecorationRole);
          }
        }
        dialog->grab();
        listed = true;
        waited.restart();
      }
    }
    // The icons are gathered on a thread of the model's own: give it time.
    if ((listed && waited.elapsed() > 700) || waited.elapsed() > 10000) dialog->reject();
  });
  poll.start();
  show();
  poll.stop();
  QVERIFY2(listed, "the dialog never listed the folder");
}

}  // namespace

class TestDialogProvider : public QObject {
  Q_OBJECT

 private slots:
  void file_dialogs_keep_the_project_locks_data();
  void file_dialogs_keep_the_project_locks();
};

void TestDialogProvider::file_dialogs_keep_the_project_locks_data() {
  QTest::addColumn<int>("kind");
  QTest::newRow("open") << 0;
  QTest::newRow("save") << 1;
  QTest::newRow("folder") << 2;
}

void TestDialogProvider::file_dialogs_keep_the_project_locks() {
  QFETCH(int, kind);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));  // something for the folder chooser to list
  const QString path = dir.filePath(QStringLiteral("x.lvx"));
  ProjectManager project;
  project.new_project(path);
  project.add_word(QStringLiteral("FIRST"), QString());
  QVERIFY(testutil::project_locked(path));

  DialogProvider dialogs;
  const QString filter = QStringLiteral("Crossword Projects (*.lvx);;All Files (*)");
  show_and_close(dir.path(), [&] {
    switch (kind) {
      case 0:
        dialogs.get_open_file_name(nullptr, QStringLiteral("Open"), dir.path(), QStringLiteral("All Files (*)"));
        break;
      case 1:
        dialogs.get_save_file_name(nullptr, QStringLiteral("Save"), path, filter, QStringLiteral("lvx"));
        break;
      default:
        dialogs.get_existing_directory(nullptr, QStringLiteral("Folder"), dir.path());
        break;
    }
  });
  QVERIFY(testutil::project_locked(path));

  // Another process's connection comes and goes; the log must survive it.
  QCOMPARE(count_words_in_child(path), 1);
  project.add_word(QStringLiteral("SECOND"), QString());
  QCOMPARE(count_words_in_child(path), 2);
}

int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], COUNT_FLAG) == 0) {
    QCoreApplication app(argc, argv);
    return run_count_words(QString::fromLocal8Bit(argv[2]));
  }
  QApplication app(argc, argv);
  TestDialogProvider test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_dialog_provider.moc"
