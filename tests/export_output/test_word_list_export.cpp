// The CSV word list and the text sheet, byte for byte, and their writing.

#include "export/export_error.h"
#include "export/export_fixtures.h"
#include "export_output/word_list_export.h"
#include "project/csv_import.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using fixtures::Entry;

// Checks the bytes of two exports, a CSV word list and a plain text clue sheet, and then the files
// written from them. Most tests build a small grid and a clue map, pass both to csv_bytes or
// txt_bytes, and compare the result with a literal. The writer tests lean on those: they compare a
// file with what the byte functions return, so the format itself is pinned only by the literals.
// One CSV test also sends its bytes through the importer, which ties the formula guard on the way
// out to its removal on the way in.
class TestWordListExport : public QObject {
  Q_OBJECT

 private:
  // LION 1 Across, SEA LION 2 Down, OKAPI without a place.
  static std::shared_ptr<GridState> zoo() {
    // Each call builds a new grid, so no test sees another's changes.
    auto grid = std::make_shared<GridState>();
    PlacedWord lion;
    lion.text = "LION";
    lion.display_text = "LION";
    lion.word_id = grid->next_id();
    lion.direction = Direction::ACROSS;
    lion.number = 1;
    grid->add_word(lion);
    PlacedWord sea;
    // The two texts differ on purpose: the exports print "SEA LION", while the clue sheet's length
    // of 7 counts the letters of "SEALION".
    sea.text = "SEALION";
    sea.display_text = "SEA LION";
    sea.word_id = grid->next_id();
    sea.start_col = 5;
    sea.direction = Direction::DOWN;
    sea.number = 2;
    grid->add_word(sea);
    return grid;
  }

  static ClueMap zoo_clues() {
    // The keys are display texts, blank included. OKAPI has a clue but no word in the grid, and
    // SEA LION has a word but an empty clue, so both one-sided cases occur.
    return fixtures::clues_of(
        {{"LION", "King of beasts"}, {"SEA LION", ""}, {"OKAPI", "Striped cousin of the giraffe"}});
  }

 private slots:
  void csv_example() {
    // The expected bytes start with the UTF-8 byte order mark and end each row with CR LF. An
    // unplaced word keeps its last two commas, with number and direction empty.
    const QByteArray expected =
        "\xEF\xBB\xBFword,clue,number,direction\r\n"
        "LION,King of beasts,1,Across\r\n"
        "SEA LION,,2,Down\r\n"
        "OKAPI,Striped cousin of the giraffe,,\r\n";
    QCOMPARE(csv_bytes(*zoo(), zoo_clues()), expected);
  }

  void csv_fields_data() {
    QTest::addColumn<QString>("clue");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << "A cat" << QByteArray("A cat");
    QTest::newRow("formula") << "=SUM(A1)" << QByteArray("'=SUM(A1)");
    QTest::newRow("lone hyphen") << "-" << QByteArray("'-");
    QTest::newRow("plus") << "+1" << QByteArray("'+1");
    QTest::newRow("at") << "@home" << QByteArray("'@home");
    // A leading blank does not trigger the guard, unlike the tab and carriage return below.
    QTest::newRow("blank before =") << " =x" << QByteArray(" =x");
    // Spreadsheets may skip a leading tab or carriage return and read the rest.
    QTest::newRow("tab before =") << "\t=1+2" << QByteArray("'\t=1+2");
    // The guard goes on before the quoting: the carriage return forces quotes, and the apostrophe
    // ends up inside them.
    QTest::newRow("carriage return before =") << "\r=1+2" << QByteArray("\"'\r=1+2\"");
    // A typed apostrophe before a formula sign gets one more. Otherwise the clue '=x would give
    // the same field as a guarded =x, and the import could not tell them apart.
    QTest::newRow("apostrophe before =") << "'=x" << QByteArray("''=x");
    QTest::newRow("apostrophes before +") << "''+x" << QByteArray("'''+x");
    QTest::newRow("apostrophes alone") << "''" << QByteArray("''");
    // No formula sign follows the apostrophe, so nothing is added.
    QTest::newRow("apostrophe before a letter") << "'tis" << QByteArray("'tis");
    QTest::newRow("comma") << "a, b" << QByteArray("\"a, b\"");
    QTest::newRow("quote") << "say \"hi\"" << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("guarded with comma") << "=a,b" << QByteArray("\"'=a,b\"");
    QTest::newRow("line feed") << "a\nb" << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return") << "a\rb" << QByteArray("\"a\rb\"");
    QTest::newRow("not trimmed") << "  x " << QByteArray("  x ");
  }

  void csv_fields() {
    QFETCH(QString, clue);
    QFETCH(QByteArray, field);
    auto grid = fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}});
    QCOMPARE(csv_bytes(*grid, fixtures::clues_of({{"CAT", clue}})),
             "\xEF\xBB\xBFword,clue,number,direction\r\nCAT," + field + ",1,Across\r\n");
  }

  // What the CSV export writes, the import reads back as typed: the guard
  // against formulas included (a carriage return reads back as a line feed,
  // as everywhere in the file).
  void csv_clues_read_back_as_typed() {
    QFETCH(QString, clue);
    auto grid = fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}});
    const QByteArray bytes = csv_bytes(*grid, fixtures::clues_of({{"CAT", clue}}));
    const csv_import::CsvImport imported = csv_import::import_bytes(bytes, "/tmp/list.csv", {});
    QVERIFY2(imported.ok, qPrintable(imported.error));
    QCOMPARE(imported.accepted.size(), 1);
    // The clue "\r=1+2", for instance, must come back as "\n=1+2", with its guard gone.
    QCOMPARE(imported.accepted.first().second, QString(clue).replace(u'\r', u'\n'));
  }

  void csv_clues_read_back_as_typed_data() {
    QTest::addColumn<QString>("clue");
    // The lone apostrophes check that the import takes away only an apostrophe the export added.
    for (const char* clue : {"A cat", "=SUM(A1)", "-ish or -ness, as a suffix", "+1", "@home", "\t=1+2", "\r=1+2",
                             "'tis the season", "'=quoted", "''+2", "'", "''", "=a,b", "say \"hi\""})
      QTest::newRow(clue) << QString::fromUtf8(clue);
  }

  void csv_orders_across_before_down_and_guards_unplaced_keys() {
    // 1 starts both an Across and a Down entry; the Down one was placed first.
    auto grid = fixtures::grid_of(
        {{"COW", 0, 0, Direction::DOWN}, {"CAT", 0, 0, Direction::ACROSS}, {"TO", 0, 2, Direction::DOWN}});
    // "-X" is in no placed word, so its row follows the placed ones, and the guard covers the word
    // column as well as the clue.
    const ClueMap clues = fixtures::clues_of({{"-X", "=y"}, {"CAT", "Pet"}});
    const QByteArray expected =
        "\xEF\xBB\xBFword,clue,number,direction\r\n"
        "CAT,Pet,1,Across\r\n"
        "COW,,1,Down\r\n"
        "TO,,2,Down\r\n"
        "'-X,'=y,,\r\n";
    QCOMPARE(csv_bytes(*grid, clues), expected);
  }

  void csv_of_nothing_is_the_header() {
    QCOMPARE(csv_bytes(GridState(), ClueMap()), QByteArray("\xEF\xBB\xBFword,clue,number,direction\r\n"));
  }

  void csv_key_falls_back_to_grid_text() {
    auto grid = std::make_shared<GridState>();
    // display_text stays unset, so both the word column and the clue lookup must use text. The
    // direction is left at its default, which the expected row shows as Across.
    PlacedWord w;
    w.text = "OWL";
    w.word_id = grid->next_id();
    w.number = 3;
    grid->add_word(w);
    // Splitting at the line feed leaves the carriage return on the row; index 1 is the first row
    // after the header.
    QCOMPARE(csv_bytes(*grid, fixtures::clues_of({{"OWL", "Hoots"}})).split('\n').at(1),
             QByteArray("OWL,Hoots,3,Across\r"));
  }

  void txt_example() {
    auto grid = zoo();
    const ClueMap clues = fixtures::clues_of({{"LION", "King of beasts"}, {"OKAPI", "Not placed, not shown"}});
    const QByteArray expected =
        "ZOO TRIP\n========\n\nACROSS\n------\n1. King of beasts (4)  \xE2\x86\x92  LION\n\n"
        "DOWN\n----\n2. (no clue) (7)  \xE2\x86\x92  SEA LION\n";
    QCOMPARE(txt_bytes(*grid, clues, "Zoo Trip"), expected);
  }

  void txt_empty_sheet() {
    // With no title, the title line and its underline are both left out, but the two headings
    // stay.
    QCOMPARE(txt_bytes(GridState(), ClueMap(), QString()), QByteArray("ACROSS\n------\n\nDOWN\n----\n"));
  }

  void txt_title_upper_case_may_grow() {
    const QByteArray bytes = txt_bytes(GridState(), ClueMap(), QStringLiteral("Straße"));
    // The heading grows to 7 letters, while the underline keeps the 6 characters of the title as
    // typed.
    QVERIFY(bytes.startsWith("STRASSE\n======\n\nACROSS\n"));
  }

  void txt_blank_clue_and_trimmed_clue() {
    auto grid = fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"COW", 0, 0, Direction::DOWN}});
    // The sheet trims clues and treats one of blanks alone as missing, whereas the CSV keeps outer
    // blanks.
    const QByteArray bytes = txt_bytes(*grid, fixtures::clues_of({{"CAT", "   "}, {"COW", "  Moo  "}}), QString());
    QCOMPARE(bytes, QByteArray("ACROSS\n------\n1. (no clue) (3)  \xE2\x86\x92  CAT\n\n"
                               "DOWN\n----\n1. Moo (3)  \xE2\x86\x92  COW\n"));
  }

  void writers_write_and_replace_whole_files() {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older, longer export that must not leave a tail behind\n");
    // Closing flushes the old content to disk before the export replaces it.
    old.close();
    const ExportSource source = fixtures::source_of(zoo(), zoo_clues(), "Zoo Trip");
    write_word_list_csv(source, path);
    QFile csv(path);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll(), csv_bytes(*source.grid, source.clues));
    write_clue_sheet(source, dir.filePath("zoo_clues.txt"));
    QFile txt(dir.filePath("zoo_clues.txt"));
    QVERIFY(txt.open(QIODevice::ReadOnly));
    QCOMPARE(txt.readAll(), txt_bytes(*source.grid, source.clues, source.title));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary file left behind
  }

  void unwritable_destination_raises_and_keeps_the_old_file() {
    QTemporaryDir dir;
    // A folder where the file should be: nothing can replace it.
    QVERIFY(QDir(dir.path()).mkdir("taken.csv"));
    const ExportSource source = fixtures::source_of(zoo(), zoo_clues(), "Zoo");
    QVERIFY_THROWS_EXCEPTION(ExportError, write_word_list_csv(source, dir.filePath("taken.csv")));
    // The failed export must leave the folder in place.
    QVERIFY(QFileInfo(dir.filePath("taken.csv")).isDir());
    // A missing folder on the way.
    try {
      write_clue_sheet(source, dir.filePath("missing/zoo_clues.txt"));
      QFAIL("no error raised");
    } catch (const ExportError& e) {
      // The error is caught by hand because its message is checked too: it must name the path that
      // failed.
      QVERIFY2(e.message().contains("missing/zoo_clues.txt"), qPrintable(e.message()));
    }
  }
};

QTEST_MAIN(TestWordListExport)
#include "test_word_list_export.moc"
