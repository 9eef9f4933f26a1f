// Showing a folder in the file manager: the launcher is trusted only when it
// and an application for folders exist. The desktop's tools are stood in for
// by small scripts on a PATH of the test's own.

#include "ui/folder_opener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFolderOpener : public QObject {
  Q_OBJECT

 private:
  QByteArray _path;

  static void write_script(const QString& path, const QByteArray& body) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  }

 private slots:
  void initTestCase() { _path = qgetenv("PATH"); }
  void cleanup() { qputenv("PATH", _path); }

  void opens_only_with_a_launcher_and_an_application_data() {
    QTest::addColumn<bool>("has_launcher");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<bool>("opened");
    QTest::newRow("no launcher") << false << QByteArray() << false;
    QTest::newRow("no application for folders") << true << QByteArray("exit 0\n") << false;
    QTest::newRow("query fails") << true << QByteArray("echo files.desktop; exit 4\n") << false;
    QTest::newRow("file manager known") << true << QByteArray("echo org.example.Files.desktop\n") << true;
  }

  void opens_only_with_a_launcher_and_an_application() {
    QFETCH(bool, has_launcher);
    QFETCH(QByteArray, query);
    QFETCH(bool, opened);
    QTemporaryDir bin;
    QTemporaryDir target;
    QVERIFY(bin.isValid() && target.isValid());
    const QString marker = bin.filePath(QStringLiteral("opened.txt"));
    if (has_launcher) {
      // The launcher records what it was asked to open.
      write_script(bin.filePath(QStringLiteral("xdg-open")),
                   "printf '%s' \"$1\" > '" + QFile::encodeName(marker) + "'\n");
      write_script(bin.filePath(QStringLiteral("xdg-mime")), query);
    }
    qputenv("PATH", QFile::encodeName(bin.path()));

    const QString folder = target.filePath(QStringLiteral("a folder; with 'quotes'"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(open_folder_in_file_manager(folder), opened);
    if (opened) {
      QTRY_VERIFY(QFileInfo(marker).size() > 0);
      QFile file(marker);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(QString::fromUtf8(file.readAll()), folder);
    } else {
      QTest::qWait(100);
      QVERIFY(!QFile::exists(marker));
    }
  }
};

QTEST_MAIN(TestFolderOpener)
#include "test_folder_opener.moc"
