// Safe file stems, the files of a stem that exist and numbered stems.

#include "export/export_fixtures.h"
#include "export_output/file_naming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how a title becomes a file stem, which existing files count as conflicts for the wanted
// formats, and which numbered stem is picked when names are taken. A slot ending in _data fills a
// table, and Qt Test runs the slot of the same name once per row. Tests that need files make their
// own temporary folder and fill it through touch, so no files carry over from one test or row to
// the next.
class TestFileNaming : public QObject {
  Q_OBJECT

 private:
  // Leaves an empty file, closed when f goes out of scope. A failing QVERIFY returns from this
  // helper only, so the calling test is marked failed but runs on.
  static void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }

 private slots:
  void safe_stem_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stem");
    QTest::newRow("empty") << ""
                           << "crossword";
    QTest::newRow("blanks only") << "   "
                                 << "crossword";
    QTest::newRow("apostrophe and bang") << "Tom's Puzzle!"
                                         << "Toms_Puzzle";
    QTest::newRow("hyphen between blanks") << "a - b"
                                           << "a_-_b";
    QTest::newRow("run of blanks") << "Hello   World"
                                   << "Hello_World";
    // Nothing is left once the marks are dropped, so the fallback stem applies just as for an
    // empty title.
    QTest::newRow("punctuation only") << "***"
                                      << "crossword";
    QTest::newRow("accented and full stop") << "Café No.5"
                                            << "Café_No5";
    QTest::newRow("japanese") << "日本 語"
                              << "日本_語";
    QTest::newRow("combining accent") << "e\u0301t\u00e9"
                                      << "et\u00e9";
    QTest::newRow("no-break space") << "a\u00a0b"
                                    << "a_b";
    QTest::newRow("tab") << "a\tb"
                         << "a_b";
    QTest::newRow("outer blanks trimmed") << "  x y  "
                                          << "x_y";
    // Dropping the mark leaves two blanks side by side, which must still become one underscore,
    // not a__b.
    QTest::newRow("dropped mark between blanks") << "a ! b"
                                                 << "a_b";
    QTest::newRow("underscore and digits kept") << "my_list 2"
                                                << "my_list_2";
    // This control character separates words; dropping it like punctuation would give ab.
    QTest::newRow("information separator") << "a\u001fb"
                                           << "a_b";
  }

  void safe_stem() {
    QFETCH(QString, title);
    QFETCH(QString, stem);
    // The :: is needed because this slot hides the free function of the same name.
    QCOMPARE(::safe_stem(title), stem);
  }

  void conflicts_follow_the_wanted_formats() {
    QTemporaryDir dir;
    touch(dir.filePath("crossword_puzzle.png"));
    QVERIFY(!conflicts_exist(dir.path(), "crossword", ExportFormats{.pdf = true}));
    QVERIFY(conflicts_exist(dir.path(), "crossword", ExportFormats{.png = true}));
    touch(dir.filePath("crossword_clues.txt"));
    QVERIFY(conflicts_exist(dir.path(), "crossword", ExportFormats{.txt = true}));
    QVERIFY(!conflicts_exist(dir.path(), "crossword", ExportFormats{.csv = true}));
    // A folder of the name counts too.
    QVERIFY(QDir(dir.path()).mkdir("crossword.pdf"));
    QVERIFY(conflicts_exist(dir.path(), "crossword", ExportFormats{.pdf = true}));
  }

  void continuation_pages_conflict_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("conflict");
    QTest::newRow("second puzzle page") << "crossword_puzzle_2.png" << true;
    QTest::newRow("twelfth answer page") << "crossword_answers_12.png" << true;
    QTest::newRow("not a page number") << "crossword_puzzle_x.png" << false;
    // The first page carries no number, so its name is crossword_puzzle.png.
    QTest::newRow("page numbers start at 2") << "crossword_puzzle_1.png" << false;
    // This is page 2 of the stem crossword_2, which must not block crossword.
    QTest::newRow("another stem") << "crossword_2_puzzle_2.png" << false;
    QTest::newRow("strip has no pages") << "crossword_clues_2.png" << false;
    // Only the names the PNG writer gives its pages.
    QTest::newRow("leading zero") << "crossword_puzzle_02.png" << false;
    QTest::newRow("signed number") << "crossword_answers_+3.png" << false;
    QTest::newRow("other case") << "Crossword_puzzle_2.png" << false;
  }

  void continuation_pages_conflict() {
    QFETCH(QString, name);
    QFETCH(bool, conflict);
    QTemporaryDir dir;
    touch(dir.filePath(name));
    QCOMPARE(conflicts_exist(dir.path(), "crossword", ExportFormats{.png = true}), conflict);
    QVERIFY(!conflicts_exist(dir.path(), "crossword", ExportFormats{.pdf = true, .csv = true, .txt = true}));
  }

  void first_free_stem_data() {
    QTest::addColumn<bool>("with_png");
    QTest::addColumn<QString>("stem");
    // _1 is taken by the PNG set only, _2 by the PDF.
    QTest::newRow("pdf and png") << true << "Zoo_Trip_3";
    QTest::newRow("pdf alone") << false << "Zoo_Trip_1";
  }

  void first_free_stem() {
    QFETCH(bool, with_png);
    QFETCH(QString, stem);
    QTemporaryDir dir;
    touch(dir.filePath("Zoo_Trip.pdf"));
    touch(dir.filePath("Zoo_Trip_1_empty.png"));
    touch(dir.filePath("Zoo_Trip_2.pdf"));
    // With PNG wanted, Zoo_Trip_1_empty.png rules out _1 and the PDF rules out _2, giving _3. For
    // PDF alone the search stops at _1, although _2 is taken.
    QCOMPARE(::first_free_stem(dir.path(), "Zoo_Trip", ExportFormats{.pdf = true, .png = with_png}), stem);
  }
};

// The .moc include has to follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestFileNaming)
#include "test_file_naming.moc"
