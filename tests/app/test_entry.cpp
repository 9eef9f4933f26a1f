// The entry function's set-up steps: the high-density scaling variable and
// the application fonts beside the program.

#include "main.h"

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QtTest>

class TestEntry : public QObject {
  Q_OBJECT

 private slots:
  void highdpi_variable_data() {
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("unset") << false << QByteArray() << QByteArray("1");
    QTest::newRow("zero") << true << QByteArray("0") << QByteArray("0");
    QTest::newRow("empty") << true << QByteArray("") << QByteArray("");
  }

  void highdpi_variable() {
    QFETCH(bool, set);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    if (set)
      qputenv("QT_ENABLE_HIGHDPI_SCALING", before);
    else
      qunsetenv("QT_ENABLE_HIGHDPI_SCALING");
    prepare_environment();
    QVERIFY(qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"));
    QCOMPARE(qgetenv("QT_ENABLE_HIGHDPI_SCALING"), after);
  }

  void fonts_by_exact_suffix() {
    QTemporaryDir dir;
    const QString font = QStringLiteral(LORVI_SOURCE_DIR "/src/assets/fonts/Quicksand-Regular.ttf");
    QVERIFY(QFile::exists(font));
    for (const char* name : {"a.ttf", "b.otf", "c.TTF", "d.txt"}) QVERIFY(QFile::copy(font, dir.filePath(name)));
    QVERIFY(QDir().mkdir(dir.filePath("nested.ttf.d")));

    QStringList registered = register_application_fonts(dir.path());
    registered.sort();
    QCOMPARE(registered, QStringList({dir.filePath("a.ttf"), dir.filePath("b.otf")}));
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Quicksand")));
  }

  void missing_fonts_folder() {
    QTemporaryDir dir;
    QVERIFY(register_application_fonts(dir.filePath("absent")).isEmpty());
    QFile file(dir.filePath("plain"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(register_application_fonts(file.fileName()).isEmpty());
  }

  void fonts_folder_beside_the_program() {
    QCOMPARE(application_fonts_dir(), QCoreApplication::applicationDirPath() + QStringLiteral("/assets/fonts"));
  }
};

QTEST_MAIN(TestEntry)
#include "test_entry.moc"
