/*
 * Checks the CSV import on its way from raw bytes to accepted words. Most tests are pairs: the
 * slot ending in _data fills a table, and its partner runs once per row, fetching the columns by
 * name. parse_csv is tried alone first, for cells and error texts, and title_from_path for titles.
 * Then import_bytes joins parsing, title and the choice of words, and import_file does the same
 * from real files in temporary folders. A result is either ok with data, or not ok with an error
 * text and nothing imported.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "project/csv_import.h"
#include "project/project_db.h"
#include "project/project_test_util.h"

using csv_import::WordClue;
using Rows = QList<QStringList>;
using Pairs = QList<WordClue>;

namespace {

// The length is taken from the closing NUL, so this cannot build text that holds a NUL; the NUL
// row in rows_data joins its expected cell from pieces instead.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
const QString BOM = QString(QChar(0xFEFF));

}  // namespace

// Holds no fields: every test builds its own input and temporary folder, so one can be run alone
// or moved without changing another.
class TestCsvImport : public QObject {
  Q_OBJECT

 private slots:
  // ---- reading rows ---------------------------------------------------------

  void rows_data() {
    // The column names must match the QFETCH calls in rows(), and each row must stream its values
    // in this order and with these exact types. A mismatch shows up only at run time.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Rows>("expected");

    QTest::newRow("empty file") << QByteArray() << Rows{};
    // The literal is split after the mark because a hexadecimal escape takes in every hex digit
    // that follows: "\xbfa" would be read as one escape, not as a byte and the letter a.
    QTest::newRow("byte-order mark dropped") << QByteArray(
                                                    "\xef\xbb\xbf"
                                                    "a,b\n")
                                             << Rows{{"a", "b"}};
    // The first three bytes are dropped as the mark; the second three decode to U+FEFF and stay at
    // the front of the first cell.
    QTest::newRow("only one byte-order mark dropped") << QByteArray(
                                                             "\xef\xbb\xbf\xef\xbb\xbf"
                                                             "a,b")
                                                      << Rows{{BOM + "a", "b"}};
    // Two of the mark's three bytes give no rows and no error, unlike the cut-off sequence after
    // "ab" in errors_data.
    QTest::newRow("file shorter than a byte-order mark") << QByteArray("\xef\xbb") << Rows{};
    // CRLF counts as one line end, so no blank row appears between b and c, and the last row needs
    // no line end at all.
    QTest::newRow("LF, CRLF and CR") << QByteArray("a,1\nb,2\r\nc,3\rd,4")
                                     << Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}};
    // The empty line stays as an empty row, but the line break after b adds none: three rows, not
    // four.
    QTest::newRow("blank line is a row without cells") << QByteArray("a\n\nb\n") << Rows{{"a"}, {}, {"b"}};
    QTest::newRow("blanks belong to the cell") << QByteArray(" a , b ") << Rows{{" a ", " b "}};
    QTest::newRow("empty cells") << QByteArray(",\n,,") << Rows{{"", ""}, {"", "", ""}};
    QTest::newRow("quoted comma and doubled quote")
        << QByteArray("\"a,b\",\"say \"\"hi\"\"\"") << Rows{{"a,b", "say \"hi\""}};
    // Inside quotes CRLF and a lone CR both turn into LF, while the CRLF after the closing quote
    // still ends the row.
    QTest::newRow("quoted line breaks read as LF")
        << QByteArray("w,\"one\r\ntwo\rthree\nfour\"\r\nx,y") << Rows{{"w", "one\ntwo\nthree\nfour"}, {"x", "y"}};
    QTest::newRow("quote inside an unquoted cell") << QByteArray("a\"b\"c,d") << Rows{{"a\"b\"c", "d"}};
    // What follows the closing quote is joined to the cell as it stands, blank included: "x" and "
    // y" give "x y".
    QTest::newRow("text after a closing quote") << QByteArray("\"x\" y,z") << Rows{{"x y", "z"}};
    QTest::newRow("quote still open at the end") << QByteArray("a,\"b\nc") << Rows{{"a", "b\nc"}};
    QTest::newRow("lone quote at the end") << QByteArray("a,\"") << Rows{{"a", ""}};
    // The length 5 has to be given, or the bytes would stop at the NUL after the first letter.
    QTest::newRow("NUL is an ordinary character")
        << QByteArray("a\0b,c", 5) << Rows{{QString("a") + QChar(0) + "b", "c"}};
    QTest::newRow("multi-byte characters") << QByteArray("caf\xc3\xa9,\xf0\x9f\x98\x80") << Rows{{u("café"), u("😀")}};
  }

  void rows() {
    QFETCH(QByteArray, bytes);
    QFETCH(Rows, expected);
    const auto parsed = csv_import::parse_csv(bytes);
    QVERIFY2(parsed.ok, qPrintable(parsed.error));
    QCOMPARE(parsed.rows, expected);
  }

  void errors_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // Positions count bytes from zero: the first line takes 0 to 9, "caf" takes 10 to 12, so the
    // bad byte is 13. 0xe9 opens a longer sequence, and the comma after it cannot continue one.
    QTest::newRow("accented letter from a single-byte code page")
        << QByteArray("word,clue\ncaf\xe9,coffee\n")
        << "'utf-8' codec can't decode byte 0xe9 in position 13: invalid continuation byte";
    QTest::newRow("position counted after the byte-order mark")
        << QByteArray(
               "\xef\xbb\xbf"
               "ab\xff")
        << "'utf-8' codec can't decode byte 0xff in position 2: invalid start byte";
    // The letters a and b are already decoded by then; the two bytes held back for more data are
    // counted on their own, hence 0-1 and not 2-3.
    QTest::newRow("cut off at the end of the file")
        << QByteArray("ab\xe2\x82") << "'utf-8' codec can't decode bytes in position 0-1: unexpected end of data";
    // The file is decoded in chunks of 8192 bytes; positions count from the
    // chunk (and a sequence carried over from the previous one).
    QTest::newRow("second chunk") << QByteArray(9000, 'x') + "\xff"
                                  << "'utf-8' codec can't decode byte 0xff in position 808: invalid start byte";
    // The first chunk ends with e2 82, which is carried over. The next piece to decode is then e2
    // 82 ac ff, and the bad byte is number 3 in it.
    QTest::newRow("sequence across chunks") << QByteArray(8190, 'x') + "\xe2\x82\xac\xff"
                                            << "'utf-8' codec can't decode byte 0xff in position 3: invalid start byte";
    QTest::newRow("cell longer than the field limit")
        << QByteArray("a,") + QByteArray(131073, 'y') << "field larger than field limit (131072)";
    // The long cell is complete more than a chunk before the bad byte. Its error must win, so
    // parsing has to keep pace with decoding: decoding the whole file first would report 0xff
    // instead.
    QTest::newRow("long cell read before a later bad byte")
        << QByteArray(131073, 'y') + "\n" + QByteArray(10000, 'z') + "\xff"
        << "field larger than field limit (131072)";
  }

  void errors() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const auto parsed = csv_import::parse_csv(bytes);
    QVERIFY(!parsed.ok);
    QCOMPARE(parsed.error, expected);
    // Rows finished before the error are dropped too, such as the whole "word,clue" line of the
    // first case.
    QVERIFY(parsed.rows.isEmpty());
  }

  // The other side of the limit: 131072 characters pass, and the table above has 131073 fail.
  void field_limit_is_inclusive() {
    const auto parsed = csv_import::parse_csv(QByteArray("a,") + QByteArray(131072, 'y'));
    QVERIFY(parsed.ok);
    QCOMPARE(parsed.rows.at(0).at(1).size(), 131072);
  }

  // ---- title ----------------------------------------------------------------

  void title_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // A hyphen or underscore becomes a blank, and a letter after anything that is not a letter is
    // upper-cased, so the n after the 2 turns into N.
    QTest::newRow("digits have no case") << "/home/me/my-2nd_list.csv"
                                         << "My 2Nd List";
    QTest::newRow("only separators") << "/tmp/___.csv"
                                     << "";
    QTest::newRow("last extension only") << "/a/b/words.backup.csv"
                                         << "Words.Backup";
    QTest::newRow("leading dot is no extension") << "/a/.csv"
                                                 << ".Csv";
    QTest::newRow("trailing dot is no extension") << "/a/file."
                                                  << "File.";
    // The blank and the underscore in the middle become two blanks, which are not folded into one;
    // only the ends are trimmed.
    QTest::newRow("blanks trimmed, inner kept") << "/a/  spaced _name .csv"
                                                << "Spaced  Name";
    QTest::newRow("apostrophe has no case") << "/a/O'NEIL's list.csv"
                                            << "O'Neil'S List";
    // The last capital sigma of a word lowers to the final form ς, so letters cannot be lowered
    // one by one without looking at their place.
    QTest::newRow("final sigma") << u("/a/ΟΔΟΣ.csv") << u("Οδος");
    QTest::newRow("sharp s inside a word") << u("/a/straße-quiz.csv") << u("Straße Quiz");
    // This single character has separate upper-case and title-case forms, and the title-case one
    // is expected.
    QTest::newRow("title-case letter") << u("/a/ǆungla.csv") << u("ǅungla");
    // The ligature opens into two letters of which only the first is a capital, so a title can be
    // longer than the name. The extension goes in capitals too.
    QTest::newRow("ligature at the start") << u("/a/ﬁsh-and-chips.CSV") << "Fish And Chips";
  }

  void title() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(csv_import::title_from_path(path), title);
  }

  // ---- words and clues ------------------------------------------------------

  void pairs_data() {
    // "listed" holds the words already in the crossword, "rows" each word row found in the file
    // after clean-up, and "accepted" the part of them to be added.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<Pairs>("rows");
    QTest::addColumn<Pairs>("accepted");

    const QStringList none;
    QTest::newRow("header only") << QByteArray("\"Word\",\"CLUE\"\r\n") << none << Pairs{} << Pairs{};
    // The header is matched after trimming and without regard to case, on any line, but it needs
    // both names: "word," has an empty clue and stays as the word WORD.
    QTest::newRow("header anywhere; word without clue is no header")
        << QByteArray("cat,a pet\n Word , CLUE \nword,\n") << none << Pairs{{"CAT", "a pet"}, {"WORD", ""}}
        << Pairs{{"CAT", "a pet"}, {"WORD", ""}};
    // A row with a single cell is dropped, as is one with an empty word; "cat," has two cells and
    // is kept with an empty clue. Cells after the second are ignored.
    QTest::newRow("short rows, empty words and extra cells")
        << QByteArray("lonely\n,some clue\ncat,\ndog,a pet,extra\n\n") << none << Pairs{{"CAT", ""}, {"DOG", "a pet"}}
        << Pairs{{"CAT", ""}, {"DOG", "a pet"}};
    QTest::newRow("file written by the export")
        << QByteArray(
               "\xef\xbb\xbfword,clue,number,direction\r\nROSE,A flower,1,across\r\n"
               "TULIP,'=bulb,2,down\r\nLONE STAR,,,\r\n")
        << none << Pairs{{"ROSE", "A flower"}, {"TULIP", "=bulb"}, {"LONE STAR", ""}}
        << Pairs{{"ROSE", "A flower"}, {"TULIP", "=bulb"}, {"LONE STAR", ""}};
    // The export's guard against spreadsheet formulas is one apostrophe
    // before apostrophes and "=", "+", "-", "@", a tab or a line break;
    // other apostrophes stay.
    QTest::newRow("formula guard dropped, other apostrophes kept")
        << QByteArray(
               "ant,'-ish or -ness\nbee,'+1\ncow,'@home\ndog,'\t=x\nelk,\"'\r\n=y\"\nfox,'tis\ngnu,''=z\n"
               "hen,'\nyak, '=w\nowl,''\n")
        << none << Pairs{{"ANT", "-ish or -ness"}, {"BEE", "+1"},  {"COW", "@home"}, {"DOG", "\t=x"}, {"ELK", "\n=y"},
                         {"FOX", "'tis"},          {"GNU", "'=z"}, {"HEN", "'"},     {"YAK", "=w"},   {"OWL", "''"}}
        << Pairs{{"ANT", "-ish or -ness"}, {"BEE", "+1"},  {"COW", "@home"}, {"DOG", "\t=x"}, {"ELK", "\n=y"},
                 {"FOX", "'tis"},          {"GNU", "'=z"}, {"HEN", "'"},     {"YAK", "=w"},   {"OWL", "''"}};
    QTest::newRow("clue spanning lines keeps its inner break")
        << QByteArray("owl,\"\r\nsees at\r\nnight\r\n\"") << none << Pairs{{"OWL", "sees at\nnight"}}
        << Pairs{{"OWL", "sees at\nnight"}};
    // The sharp s becomes SS, so the stored word is one letter longer than the one read. The clue
    // keeps its case and loses only its outer blanks.
    QTest::newRow("full upper-casing, clue as read")
        << QByteArray(
               "stra\xc3\x9f"
               "e,  a Stra\xc3\x9f"
               "e ")
        << none << Pairs{{"STRASSE", u("a Straße")}} << Pairs{{"STRASSE", u("a Straße")}};
    // Words the word list refuses are not stored at all; a repeat keeps the
    // first row's clue; words already listed are left alone.
    QTest::newRow("refused, repeated and listed words")
        << QByteArray(
               "rose,A flower\nRose,second\nx,short\nice-cream,cold\n3d,film\ntulip,\ncat,new clue\n"
               "caf\xc3\xa9,coffee\n")
        << QStringList{"CAT"}
        << Pairs{{"ROSE", "A flower"}, {"ROSE", "second"}, {"X", "short"},      {"ICE-CREAM", "cold"},
                 {"3D", "film"},       {"TULIP", ""},      {"CAT", "new clue"}, {u("CAFÉ"), "coffee"}}
        << Pairs{{"ROSE", "A flower"}, {"TULIP", ""}, {u("CAFÉ"), "coffee"}};
    // Rows without any accepted word differ from a file without rows: has_rows() is true here and
    // false for "header only".
    QTest::newRow("every word refused") << QByteArray("a,b\n1,2\n") << none << Pairs{{"A", "b"}, {"1", "2"}} << Pairs{};
  }

  void pairs() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, listed);
    QFETCH(Pairs, rows);
    QFETCH(Pairs, accepted);
    const auto result = csv_import::import_bytes(bytes, "/tmp/list.csv", listed);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.title, QString("List"));
    QCOMPARE(result.rows, rows);
    QCOMPARE(result.has_rows(), !rows.isEmpty());
    QCOMPARE(result.accepted, accepted);
  }

  // r2d2 and the word with a NUL count as not letters, x as too short. The second rose and the
  // listed cat count as neither.
  void refused_rows_are_counted_and_told() {
    // A word may even hold a NUL.
    const QByteArray bytes("rose,A flower\nx,short\nr2d2,digits\nNUL\0L,zero\nrose,again\ncat,listed\ntulip,\n", 74);
    // Guards the length 74 given above, which must change with the text: a smaller number would
    // cut off the last row without notice.
    QVERIFY(bytes.contains('\0') && bytes.endsWith("tulip,\n"));
    const auto result = csv_import::import_bytes(bytes, "/tmp/list.csv", {"CAT"});
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.refused_not_letters, 2);
    QCOMPARE(result.refused_too_short, 1);
    QCOMPARE(csv_import::refused_rows_text(result, "list.csv"),
             QStringLiteral("Some rows of list.csv were not imported:\n"
                            "2 rows: the word holds characters other than letters and blanks\n"
                            "1 row: the word has fewer than two letters"));
    // Repeats and listed words are in the crossword: nothing to tell.
    const auto clean = csv_import::import_bytes(QByteArray("rose,a\nrose,b\ncat,c\n"), "/tmp/l.csv", {"CAT"});
    QCOMPARE(clean.refused(), 0);
    QCOMPARE(csv_import::refused_rows_text(clean, "l.csv"), QString());
  }

  // The first line takes 14 bytes, so the bad byte is at 14 + 3 = 17. The rose row before it was
  // complete and still must not be imported.
  void unreadable_bytes_import_nothing() {
    const auto result = csv_import::import_bytes(QByteArray("rose,a flower\ncaf\xe9,coffee\n"), "/tmp/x.csv", {});
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QString("'utf-8' codec can't decode byte 0xe9 in position 17: invalid continuation byte"));
    QVERIFY(result.rows.isEmpty());
    QVERIFY(result.accepted.isEmpty());
  }

  // ---- files ----------------------------------------------------------------

  void import_file() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("spring-flowers.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("word,clue\nrose,red\n");
    f.close();
    const auto result = csv_import::import_file(path, {});
    QVERIFY(result.ok);
    QCOMPARE(result.title, QString("Spring Flowers"));
    QCOMPARE(result.accepted, (Pairs{{"ROSE", "red"}}));
  }

  void file_errors() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The apostrophe in the name matters: the message then puts the path in double quotes, while
    // the folder below gets single ones.
    const QString missing = dir.filePath("it's gone.csv");
    auto result = csv_import::import_file(missing, {});
    QVERIFY(!result.ok);
    QCOMPARE(result.error, "[Errno 2] No such file or directory: \"" + missing + "\"");

    result = csv_import::import_file(dir.path(), {});
    QVERIFY(!result.ok);
    QCOMPARE(result.error, "[Errno 21] Is a directory: '" + dir.path() + "'");
  }

  // Reading the open project (or a file beside it) would release the
  // project's locks: it is refused, whatever name leads to it.
  void the_open_project_is_not_read_data() {
    // Comparing path texts would not find the two links: the symbolic link has to be followed, and
    // the hard link is known only by being the same file on disk.
    QTest::addColumn<QString>("name");
    QTest::newRow("project") << "x.lvx";
    QTest::newRow("write-ahead log") << "x.lvx-wal";
    QTest::newRow("symbolic link") << "link.csv";
    QTest::newRow("hard link") << "hard.csv";
  }

  void the_open_project_is_not_read() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath("x.lvx");
    ProjectDB db(path);
    db.create();
    db.add_word("ROSE", "red");
    QVERIFY(QFile::link(path, dir.filePath("link.csv")));
    // The system call is used because QFile::link makes symbolic links on Unix.
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("hard.csv")).constData()) == 0);
    // Shows that there is a lock to lose. POSIX locks belong to the process, and closing any
    // descriptor of a file drops all that the process holds on it, so even a short read would free
    // the project.
    QVERIFY(testutil::project_locked(path));
    const auto result = csv_import::import_file(dir.filePath(name), {});
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith("This is the file of an open project"), qPrintable(result.error));
    QVERIFY(testutil::project_locked(path));
  }

  void file_without_permission() {
    if (::geteuid() == 0) QSKIP("permissions do not apply to root");
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The empty set takes reading away from the owner as well, so opening fails with error 13.
    QVERIFY(f.setPermissions(QFileDevice::Permissions()));
    const auto result = csv_import::import_file(path, {});
    QVERIFY(!result.ok);
    QCOMPARE(result.error, "[Errno 13] Permission denied: '" + path + "'");
  }
};

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCsvImport)
#include "test_csv_import.moc"
