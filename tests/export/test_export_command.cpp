// The export command: its questions, the writers it runs, its messages and
// what it remembers.

#include "export/export_command.h"
#include "export_fixtures.h"
#include "ui/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Runs the export command with real writers into temporary folders, while FakeDialogs supplies the
// queued answers and records what was asked. The grid and view are built once and shared by the
// tests; the session and the record of opened folders are renewed before each one.
class TestExportCommand : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir _home;
  std::shared_ptr<GridState> _grid;
  std::unique_ptr<CrosswordView> _view;
  std::unique_ptr<SessionManager> _session;
  QStringList _opened;

  ExportSource source() const {
    return fixtures::source_of(_grid, fixtures::clues_of({{"CAT", "Pet"}, {"COW", "Moo"}}), "Farm Day", _view.get());
  }

  // Passes a recorder in place of a folder opener, so _opened lists the folders the command asked
  // to open. source() is built anew on each call, with the view's scene as it stands then.
  bool run(const ExportRequest& request, FakeDialogs& dialogs, SessionManager* session) {
    return run_export_command(request, source(), ExportOptions(), session, nullptr, dialogs,
                              [this](const QString& folder) { _opened << folder; });
  }

  // The fallback text tells a missing key from a stored empty folder.
  QString stored_folder() const { return _session->get_string("settings.export_folder", "<none>"); }

 private slots:
  void initTestCase() {
    // Set before the first session and the first export, so that on Unix QDir::homePath() gives
    // the temporary folder in all tests.
    qputenv("HOME", _home.path().toUtf8());
    _grid = fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"COW", 0, 0, Direction::DOWN}});
    _view = fixtures::view_of(_grid);
  }

  void init() {
    _session = std::make_unique<SessionManager>();
    _session->set_save_delay(3600 * 1000);
    _session->load();
    // Comes after load, which could bring in a folder stored earlier. With an empty folder the
    // dialogs start at home, as csv_alone expects.
    _session->set("settings.export_folder", "");
    _opened.clear();
  }

  void nothing_ticked_warns() {
    FakeDialogs dialogs;
    QVERIFY(!run(ExportRequest{}, dialogs, _session.get()));
    QCOMPARE(dialogs.warnings.size(), 1);
    QCOMPARE(dialogs.warnings[0].title, QString("Nothing selected"));
    QCOMPARE(dialogs.warnings[0].text, QString("Please tick at least one output format."));
    QVERIFY(dialogs.file_captions.isEmpty());
  }

  void csv_alone() {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    dialogs.file_answers.enqueue(dir.filePath("words.csv"));
    QVERIFY(run(ExportRequest{.formats = {.csv = true}, .open_folder = true}, dialogs, _session.get()));
    QCOMPARE(dialogs.file_captions, QStringList{"Save CSV word & clue list"});
    // The suggested file name is the title with its blank turned into an underscore.
    QCOMPARE(dialogs.file_dirs, QStringList{QDir::homePath() + "/Farm_Day.csv"});
    QVERIFY(QFileInfo::exists(dir.filePath("words.csv")));
    QCOMPARE(dialogs.informations.size(), 1);
    QCOMPARE(dialogs.informations[0].title, QString("Export Successful"));
    QCOMPARE(dialogs.informations[0].text, "Saved CSV to:\n" + dir.path());
    QCOMPARE(stored_folder(), dir.path());
    QCOMPARE(_opened, QStringList{dir.path()});
    QVERIFY(dialogs.questions.isEmpty());
  }

  void all_four_formats() {
    QTemporaryDir dir;
    QTemporaryDir csv_dir;
    _session->set("settings.export_folder", csv_dir.path());
    FakeDialogs dialogs;
    dialogs.file_answers.enqueue(csv_dir.filePath("list.csv"));
    dialogs.folder_answers.enqueue(dir.path());
    const ExportRequest request{.formats = {.pdf = true, .png = true, .csv = true, .txt = true}, .is_portrait = false};
    QVERIFY(run(request, dialogs, _session.get()));
    QCOMPARE(dialogs.file_captions, (QStringList{"Save CSV word & clue list", "Choose export folder"}));
    // The CSV path is asked for first, then the folder for the other formats. Both dialogs start
    // in the stored folder, and FakeDialogs records both starts in the same list.
    QCOMPARE(dialogs.file_dirs, (QStringList{csv_dir.path() + "/Farm_Day.csv", csv_dir.path()}));
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // Sorting by code unit puts "." before "_", so the PDF comes first whatever order the folder
    // listing had.
    files.sort();
    QCOMPARE(files, (QStringList{"Farm_Day.pdf", "Farm_Day_answers.png", "Farm_Day_clues.png", "Farm_Day_clues.txt",
                                 "Farm_Day_empty.png", "Farm_Day_puzzle.png"}));
    QCOMPARE(QImage(dir.filePath("Farm_Day_puzzle.png")).size(), QSize(3508, 2480));  // landscape reached the writer
    QVERIFY(QFileInfo::exists(csv_dir.filePath("list.csv")));
    // The CSV went to csv_dir, yet the message and the stored folder name the one chosen for the
    // other formats.
    QCOMPARE(dialogs.informations[0].text, "Saved PDF, PNG, CSV, TXT to:\n" + dir.path());
    QCOMPARE(stored_folder(), dir.path());
    QVERIFY(_opened.isEmpty());  // not asked for
  }

  // An answer left out of its queue stands for a cancelled dialog. The second row matters most: a
  // CSV path has already been chosen when the folder is cancelled, and still no CSV may appear, so
  // writing can start only once every question is answered.
  void cancelled_choices_write_nothing_data() {
    QTest::addColumn<bool>("csv_answered");
    QTest::addColumn<bool>("folder_answered");
    QTest::addColumn<int>("question_answer");
    QTest::newRow("save dialog cancelled") << false << true << int(QMessageBox::Yes);
    QTest::newRow("folder cancelled after a csv path") << true << false << int(QMessageBox::Yes);
    QTest::newRow("existing files, cancel") << true << true << int(QMessageBox::Cancel);
  }

  void cancelled_choices_write_nothing() {
    QFETCH(bool, csv_answered);
    QFETCH(bool, folder_answered);
    QFETCH(int, question_answer);
    QTemporaryDir dir;
    // An empty file takes the name of the text sheet. It raises the question about existing files
    // in the last row, and its size of 0 shows later that it was not overwritten.
    QFile existing(dir.filePath("Farm_Day_clues.txt"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    FakeDialogs dialogs;
    if (csv_answered) dialogs.file_answers.enqueue(dir.filePath("list.csv"));
    if (folder_answered) dialogs.folder_answers.enqueue(dir.path());
    dialogs.question_answers.enqueue(static_cast<QMessageBox::StandardButton>(question_answer));
    QVERIFY(!run(ExportRequest{.formats = {.csv = true, .txt = true}}, dialogs, _session.get()));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Farm_Day_clues.txt"});
    QCOMPARE(QFileInfo(dir.filePath("Farm_Day_clues.txt")).size(), 0);
    QVERIFY(dialogs.informations.isEmpty() && dialogs.criticals.isEmpty());
    // Still the empty folder that init stored; a null QString compares equal to an empty one.
    QCOMPARE(stored_folder(), QString());
  }

  void numbered_stem_after_no() {
    QTemporaryDir dir;
    QFile existing(dir.filePath("Farm_Day_clues.txt"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    FakeDialogs dialogs;
    dialogs.folder_answers.enqueue(dir.path());
    dialogs.question_answers.enqueue(QMessageBox::No);
    QVERIFY(run(ExportRequest{.formats = {.txt = true}}, dialogs, _session.get()));
    // After No the number goes behind the title part of the name, before "_clues", and the
    // existing file stays as it was.
    QVERIFY(QFileInfo::exists(dir.filePath("Farm_Day_1_clues.txt")));
    QCOMPARE(QFileInfo(dir.filePath("Farm_Day_clues.txt")).size(), 0);
  }

  void failures_are_listed_per_format_and_nothing_is_stored() {
    QTemporaryDir dir;
    // A folder where the PDF and the text sheet should go; the PNG set succeeds.
    QVERIFY(QDir(dir.path()).mkdir("Farm_Day.pdf"));
    QVERIFY(QDir(dir.path()).mkdir("Farm_Day_clues.txt"));
    _session->set("settings.export_folder", "/earlier");
    FakeDialogs dialogs;
    dialogs.folder_answers.enqueue(dir.path());
    // The two folders count as existing files, so the command asks before it writes. Yes lets it
    // go on to the writers, which then fail on them.
    dialogs.question_answers.enqueue(QMessageBox::Yes);
    QVERIFY(!run(ExportRequest{.formats = {.pdf = true, .png = true, .txt = true}, .open_folder = true}, dialogs,
                 _session.get()));
    QCOMPARE(dialogs.criticals.size(), 1);
    QCOMPARE(dialogs.criticals[0].title, QString("Export errors"));
    const QStringList lines = dialogs.criticals[0].text.split('\n');
    // One heading and one line for each failed format; the PNG set has none.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString("Some exports failed:"));
    QVERIFY2(lines[1].startsWith("PDF: ") && lines[1].contains("Farm_Day.pdf"), qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith("TXT: "), qPrintable(lines[2]));
    // The PDF failure does not stop the formats after it, although the command as a whole returns
    // false.
    QVERIFY(QFileInfo::exists(dir.filePath("Farm_Day_puzzle.png")));
    QVERIFY(dialogs.informations.isEmpty());
    QCOMPARE(stored_folder(), QString("/earlier"));
    // A single failure is enough to leave the folder unopened, even though the request asked for
    // it.
    QVERIFY(_opened.isEmpty());
    // The cells on screen must come out of an export with their letters shown and their number
    // size unchanged, also when writers fail.
    for (const auto& [pos, cell] : _view->current_cells()) {
      QVERIFY(!cell->hide_letter());
      QCOMPARE(cell->num_font_pt(), CellItem::DEFAULT_NUM_FONT_PT);
    }
  }

  void without_a_store_starts_at_home_and_stores_nothing() {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    dialogs.folder_answers.enqueue(dir.path());
    QVERIFY(run(ExportRequest{.formats = {.txt = true}}, dialogs, nullptr));
    // With no session to read a folder from, the folder dialog starts at home.
    QCOMPARE(dialogs.file_dirs, QStringList{QDir::homePath()});
    QCOMPARE(dialogs.informations[0].text, "Saved TXT to:\n" + dir.path());
  }
};

QTEST_MAIN(TestExportCommand)
#include "test_export_command.moc"
