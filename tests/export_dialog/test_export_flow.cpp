// The export flow: its questions, the writers it runs, its messages and
// what it remembers.

#include "common/effective_user.h"
#include "common/file_size_limit.h"
#include "export/export_fixtures.h"
#include "export/render_state.h"
#include "export_dialog/export_flow.h"
#include "project/project_db.h"
#include "project/project_test_util.h"
#include "ui/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// Runs the export command and the stem question against scripted dialogs and real temporary
// folders, then checks the return value, the files on disk, the recorded messages and the
// remembered folder. A test queues answers in a FakeDialogs, starts an export and reads back what
// the fake recorded. The grid and its view are built once and shared by the tests, so an export
// has to leave the view as it found it. The session and the opener's record are renewed before
// each test. The disk-failure tests narrow a file size limit, and in some cases the effective
// user, to the export call itself.
class TestExportFlow : public QObject {
  Q_OBJECT

 private:
  // HOME points here from initTestCase on, so QDir::homePath() in the expected paths means this
  // temporary folder and not the home of whoever runs the tests.
  QTemporaryDir _home;
  std::shared_ptr<GridState> _grid;
  std::unique_ptr<CrosswordView> _view;
  std::unique_ptr<SessionManager> _session;
  // Folders handed to the opener, in call order. An empty list after an export shows that the
  // opener was not called.
  QStringList _opened;
  // What the fake opener returns. Setting it to false plays a folder that the desktop cannot show;
  // init() sets it back.
  bool _opener_works = true;

  // Builds a new source for each call, but lends it the shared view by raw pointer, so
  // initTestCase must have run. The title "Farm Day" is what the expected file names show as the
  // stem "Farm_Day".
  ExportSource source() const {
    return fixtures::source_of(_grid, fixtures::clues_of({{"CAT", "Pet"}, {"COW", "Moo"}}), "Farm Day", _view.get());
  }

  // The session is a parameter rather than always the member, so that a test can pass null and
  // export without a store. The opener records the folder before answering, so a refused attempt
  // is still visible in _opened.
  bool run(const ExportRequest& request, FakeDialogs& dialogs, SessionManager* session) {
    return run_export_command(request, source(), ExportOptions(), session, nullptr, dialogs,
                              [this](const QString& folder) {
                                _opened << folder;
                                return _opener_works;
                              });
  }

  QString stored_folder() const { return _session->get_string("settings.export_folder", "<none>"); }

  // Whether the effective user may make a file in `folder`.
  static bool may_add_to(const QString& folder) {
    // AT_EACCESS makes the check use the effective ids. Plain access() goes by the real ids and
    // would not notice that the effective user has been switched for an export.
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) == 0;
  }

 private slots:
  void initTestCase() {
    // Set before the first SessionManager is made in init() and before any test asks for the home
    // folder.
    qputenv("HOME", _home.path().toUtf8());
    // Both words start at 0,0 and share the C there: CAT runs across, COW down.
    _grid = fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"COW", 0, 0, Direction::DOWN}});
    _view = fixtures::view_of(_grid);
  }

  void init() {
    _session = std::make_unique<SessionManager>();
    // One hour, 3600 * 1000 = 3,600,000 ms, so that no delayed save falls due while a test runs.
    _session->set_save_delay(3600 * 1000);
    _session->load();
    // Set after load(), so that it replaces a folder that load() may have brought in.
    _session->set("settings.export_folder", "");
    _opened.clear();
    _opener_works = true;
  }

  void nothing_ticked_warns() {
    FakeDialogs dialogs;
    // No answers are queued: the flow has to warn and return false before it asks for any path,
    // which the empty caption list below confirms.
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
    // The suggested path joins the start folder and a name made from the title: the blank in "Farm
    // Day" becomes an underscore, and the format adds ".csv".
    QCOMPARE(dialogs.file_dirs, QStringList{QDir::homePath() + "/Farm_Day.csv"});
    QVERIFY(QFileInfo::exists(dir.filePath("words.csv")));
    QCOMPARE(dialogs.informations.size(), 1);
    QCOMPARE(dialogs.informations[0].title, QString("Export Successful"));
    QCOMPARE(dialogs.informations[0].text, "Saved CSV to:\n" + dir.path());
    // The remembered folder is the one that holds the answered file, not the full path of the
    // file. The message and the opener get the same folder.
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
    const ExportRequest request{.formats = {.pdf = true, .png = true, .csv = true, .txt = true},
                                .orientation = Orientation::LANDSCAPE};
    QVERIFY(run(request, dialogs, _session.get()));
    // The fake logs the save dialog and the folder chooser in one list, so this also fixes their
    // order: the CSV path is asked for first, then the folder for the other formats.
    QCOMPARE(dialogs.file_captions, (QStringList{"Save CSV word & clue list", "Choose export folder"}));
    QCOMPARE(dialogs.file_dirs, (QStringList{csv_dir.path() + "/Farm_Day.csv", csv_dir.path()}));
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    files.sort();
    // In sorted order "Farm_Day.pdf" comes first because '.' sorts before '_'. The CSV is absent
    // since it went to csv_dir, and the two short clues fill one page, so no numbered page images
    // appear.
    QCOMPARE(files, (QStringList{"Farm_Day.pdf", "Farm_Day_answers.png", "Farm_Day_clues.png", "Farm_Day_clues.txt",
                                 "Farm_Day_empty.png", "Farm_Day_puzzle.png"}));
    QCOMPARE(QImage(dir.filePath("Farm_Day_puzzle.png")).size(), QSize(3508, 2480));  // landscape reached the writer
    QVERIFY(QFileInfo::exists(csv_dir.filePath("list.csv")));
    // With files in two places, the message and the remembered folder name the chosen export
    // folder, not the one that took the CSV.
    QCOMPARE(dialogs.informations[0].text, "Saved PDF, PNG, CSV, TXT to:\n" + dir.path());
    QCOMPARE(stored_folder(), dir.path());
    QVERIFY(_opened.isEmpty());  // not asked for
  }

  // A false column leaves that dialog's queue empty, which stands for the user cancelling it. The
  // question's answer is queued in every row, even where the flow should stop before reaching it.
  void cancelled_choices_write_nothing_data() {
    QTest::addColumn<bool>("csv_answered");
    QTest::addColumn<bool>("folder_answered");
    QTest::addColumn<int>("question_answer");
    QTest::newRow("save dialog cancelled") << false << true << int(QMessageBox::Yes);
    // The CSV path is already known when the folder is cancelled. Expecting no list.csv means that
    // writing may start only after the last choice is made.
    QTest::newRow("folder cancelled after a csv path") << true << false << int(QMessageBox::Yes);
    QTest::newRow("existing files, cancel") << true << true << int(QMessageBox::Cancel);
  }

  void cancelled_choices_write_nothing() {
    QFETCH(bool, csv_answered);
    QFETCH(bool, folder_answered);
    QFETCH(int, question_answer);
    QTemporaryDir dir;
    // An empty file with the name of the text sheet gives the third row its conflict. It stays at
    // 0 bytes only if no writer touches it.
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
    // Cancelling is neither a success nor an error, so neither kind of message may appear.
    QVERIFY(dialogs.informations.isEmpty() && dialogs.criticals.isEmpty());
    QCOMPARE(stored_folder(), QString());
  }

  void numbered_stem_after_no() {
    QTemporaryDir dir;
    QFile existing(dir.filePath("Farm_Day_clues.txt"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    FakeDialogs dialogs;
    dialogs.folder_answers.enqueue(dir.path());
    // "No" keeps the old file and moves the export to the first free numbered stem. The number
    // goes before the format's suffix: "Farm_Day" + "_1" + "_clues.txt".
    dialogs.question_answers.enqueue(QMessageBox::No);
    QVERIFY(run(ExportRequest{.formats = {.txt = true}}, dialogs, _session.get()));
    QVERIFY(QFileInfo::exists(dir.filePath("Farm_Day_1_clues.txt")));
    QCOMPARE(QFileInfo(dir.filePath("Farm_Day_clues.txt")).size(), 0);
  }

  void failures_are_listed_per_format_and_nothing_is_stored() {
    QTemporaryDir dir;
    // A folder where the PDF and the text sheet should go; the PNG set succeeds.
    QVERIFY(QDir(dir.path()).mkdir("Farm_Day.pdf"));
    // A folder cannot be replaced by a file of the same name, not even by root, so these two
    // writers fail under whichever user runs the test.
    QVERIFY(QDir(dir.path()).mkdir("Farm_Day_clues.txt"));
    _session->set("settings.export_folder", "/earlier");
    FakeDialogs dialogs;
    dialogs.folder_answers.enqueue(dir.path());
    // "Yes" keeps the stem "Farm_Day", so that the writers run into the two folders. A numbered
    // stem would go round them and nothing would fail.
    dialogs.question_answers.enqueue(QMessageBox::Yes);
    QVERIFY(!run(ExportRequest{.formats = {.pdf = true, .png = true, .txt = true}, .open_folder = true}, dialogs,
                 _session.get()));
    QCOMPARE(dialogs.criticals.size(), 1);
    QCOMPARE(dialogs.criticals[0].title, QString("Export errors"));
    const QStringList lines = dialogs.criticals[0].text.split('\n');
    // The heading and one line for each failed format. PNG succeeded and adds none.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString("Some exports failed:"));
    QVERIFY2(lines[1].startsWith("PDF: ") && lines[1].contains("Farm_Day.pdf"), qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith("TXT: "), qPrintable(lines[2]));
    QVERIFY(QFileInfo::exists(dir.filePath("Farm_Day_puzzle.png")));
    QVERIFY(dialogs.informations.isEmpty());
    // One failed format is enough to keep the earlier folder remembered and the opener uncalled,
    // although the PNG files were written.
    QCOMPARE(stored_folder(), QString("/earlier"));
    QVERIFY(_opened.isEmpty());
    // The view is shared with the other tests and is drawn from during the export. Letters left
    // hidden or numbers left at another size after a failure would leak into later exports.
    for (const auto& [pos, cell] : _view->current_cells()) {
      QVERIFY(!cell->hide_letter());
      QCOMPARE(cell->num_font_pt(), CellItem::DEFAULT_NUM_FONT_PT);
    }
  }

  // An export over an earlier one whose lists ran over more pages: after
  // "Yes" the earlier pages that this export does not write are gone, so the
  // folder holds this export's pages; after "No" both sets stay. Nothing
  // else is touched.
  void overwriting_a_longer_export_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("new_stem");
    QTest::newRow("yes") << int(QMessageBox::Yes) << "Farm_Day";
    // "No" gives the number 1, since none of the files placed in the folder belongs to the stem
    // "Farm_Day_1".
    QTest::newRow("no") << int(QMessageBox::No) << "Farm_Day_1";
  }

  void overwriting_a_longer_export() {
    QFETCH(int, answer);
    QFETCH(QString, new_stem);
    ExportOptions options;
    // Large type makes the lists run over several pages with few words, which keeps the grids
    // small.
    options.clue_font_pt = 60;
    options.answer_font_pt = 60;
    ClueMap long_clues;
    ClueMap short_clues;
    const ExportSource longer =
        fixtures::source_of(fixtures::long_grid(60, 60, &long_clues), long_clues, "Farm Day", _view.get());
    const ExportSource shorter =
        fixtures::source_of(fixtures::long_grid(25, 25, &short_clues), short_clues, "Farm Day", _view.get());
    // The names of a PNG set as the page counts of its lists make them.
    auto png_set = [&](const ExportSource& s, const QString& stem) {
      // The names come from the page counts of the same render state that an export would build,
      // so the expectation follows the layout instead of fixed numbers.
      const RenderState state = build_render_state(s, options, Orientation::PORTRAIT);
      QStringList names = {stem + "_puzzle.png", stem + "_answers.png", stem + "_clues.png", stem + "_empty.png"};
      // The first page has no number and later ones count from 2: three puzzle pages give
      // _puzzle.png, _puzzle_2.png and _puzzle_3.png.
      for (int page = 2; page <= state.puzzle_page_count(); ++page) names << stem + QString("_puzzle_%1.png").arg(page);
      for (int page = 2; page <= state.answer_page_count(); ++page)
        names << stem + QString("_answers_%1.png").arg(page);
      return names;
    };
    const QStringList earlier = png_set(longer, "Farm_Day");
    const QStringList later = png_set(shorter, "Farm_Day");
    // These checks guard the test itself. If a change of layout left both exports with the same
    // pages, there would be no stale page to remove and the rest would pass without testing
    // anything.
    QVERIFY(earlier.contains("Farm_Day_puzzle_3.png") && earlier.contains("Farm_Day_answers_2.png"));
    QVERIFY(later.contains("Farm_Day_puzzle_2.png"));
    QVERIFY(!later.contains("Farm_Day_puzzle_3.png") && !later.contains("Farm_Day_answers_2.png"));

    QTemporaryDir dir;
    const ExportRequest request{.formats = {.png = true}};
    FakeDialogs first;
    first.folder_answers.enqueue(dir.path());
    QVERIFY(run_export_command(request, longer, options, nullptr, nullptr, first));
    // Names that only look like pages of the set, and a folder of a page's name.
    const QStringList others = {"Farm_Day_puzzle_x.png",   "Farm_Day_puzzle_02.png", "Farm_Day_clues_2.png",
                                "Farm_Day_2_puzzle_3.png", "Other_answers_5.png",    "Farm_Day_puzzle_9.jpg",
                                "farm_day_puzzle_4.png"};
    // Each name misses the page pattern in one way: a letter or a leading zero for the number, a
    // numbered page of the clue image, another stem, another extension, another case. The known
    // content shows later that they were neither removed nor rewritten.
    for (const QString& name : others) testutil::write_file(dir.filePath(name), "other");
    // This name does fit the pattern, but it is a folder, so clearing out old pages has to look at
    // the kind of entry as well as its name.
    QVERIFY(QDir(dir.path()).mkdir("Farm_Day_answers_9.png"));

    FakeDialogs again;
    again.folder_answers.enqueue(dir.path());
    again.question_answers.enqueue(static_cast<QMessageBox::StandardButton>(answer));
    QVERIFY2(run_export_command(request, shorter, options, nullptr, nullptr, again),
             qPrintable(again.criticals.isEmpty() ? QString() : again.criticals[0].text));
    // One question covers the whole set, however many of its files exist.
    QCOMPARE(again.questions.size(), 1);
    QStringList expected = png_set(shorter, new_stem) + others;
    if (answer == QMessageBox::No) expected += earlier;
    expected.removeDuplicates();
    // Both lists are sorted by the same rule, so the order in which the folder lists its entries
    // does not matter.
    expected.sort();
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, expected);
    // Checked on its own because QDir::Files leaves folders out of the list above.
    QVERIFY(QFileInfo(dir.filePath("Farm_Day_answers_9.png")).isDir());
    for (const QString& name : others) QCOMPARE(testutil::file_bytes(dir.filePath(name)), QByteArray("other"));
  }

  // The earlier file of each format stays byte for byte when the disk fills
  // up while the new one is written, and the format is reported as failed.
  void full_disk_keeps_the_earlier_file_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("earlier");  // the file that existed before
    QTest::newRow("csv") << "CSV"
                         << "list.csv";
    QTest::newRow("txt") << "TXT"
                         << "Farm_Day_clues.txt";
    QTest::newRow("pdf") << "PDF"
                         << "Farm_Day.pdf";
    // Only one image of the set exists beforehand. The whole set still counts as one format, with
    // one line in the error message.
    QTest::newRow("png") << "PNG"
                         << "Farm_Day_puzzle.png";
  }

  void full_disk_keeps_the_earlier_file() {
    QFETCH(QString, format);
    QFETCH(QString, earlier);
    QTemporaryDir dir;
    // 17 bytes, one more than the limit of 16 set below, and written before that limit applies.
    const QByteArray before = "the earlier file\n";
    testutil::write_file(dir.filePath(earlier), before);
    FakeDialogs dialogs;
    ExportRequest request;
    if (format == "CSV") {
      request.formats.csv = true;
      // The CSV path comes from the save dialog, and no overwrite answer is queued for it. The
      // other formats go by folder, where the existing name raises the question.
      dialogs.file_answers.enqueue(dir.filePath(earlier));
    } else {
      request.formats.pdf = format == "PDF";
      request.formats.png = format == "PNG";
      request.formats.txt = format == "TXT";
      dialogs.folder_answers.enqueue(dir.path());
      dialogs.question_answers.enqueue(QMessageBox::Yes);
    }
    // Starts as the value that must not come back, so that an export that never assigned it could
    // not pass.
    bool done = true;
    {
      // The inner block confines the limit to the export, so that it is lifted before the results
      // are checked.
      const testutil::FileSizeLimit full(16);
      QVERIFY(full.active());
      done = run(request, dialogs, _session.get());
    }
    QVERIFY(!done);
    QCOMPARE(dialogs.criticals.size(), 1);
    const QStringList lines = dialogs.criticals[0].text.split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[1].startsWith(format + ": "), qPrintable(lines[1]));
    // The system's text for EFBIG. It shows that the write failed for its size and not for some
    // other reason, such as a bad path.
    QVERIFY2(lines[1].contains("File too large"), qPrintable(lines[1]));
    QCOMPARE(testutil::file_bytes(dir.filePath(earlier)), before);
    QVERIFY(dialogs.informations.isEmpty());
  }

  // Writing over the open project would replace the database under its
  // connection: the writer refuses, and the project is left as it was.
  void the_open_project_is_never_written_over_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("project") << "x.lvx";
    // SQLite in write-ahead mode keeps recent commits in the -wal file and the index to them in
    // the -shm file, so replacing either harms an open project as much as replacing the database.
    QTest::newRow("write-ahead log") << "x.lvx-wal";
    QTest::newRow("shared memory") << "x.lvx-shm";
  }

  void the_open_project_is_never_written_over() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath("x.lvx");
    ProjectDB db(path);
    db.create();
    db.add_word("CAT", "Pet");
    // Confirms that the project is open and locked before the export, so that the same check
    // afterwards means something.
    QVERIFY(testutil::project_locked(path));
    FakeDialogs dialogs;
    dialogs.file_answers.enqueue(dir.filePath(name));
    QVERIFY(!run(ExportRequest{.formats = {.csv = true}}, dialogs, _session.get()));
    QCOMPARE(dialogs.criticals.size(), 1);
    QVERIFY2(dialogs.criticals[0].text.contains("CSV: This is a file of the open project"),
             qPrintable(dialogs.criticals[0].text));
    QVERIFY(testutil::project_locked(path));
    // Writing through the old connection and counting rows by path proves that both still reach
    // the same database: CAT from before, COW from now, 2 rows. A replaced file would not hold the
    // second word.
    db.add_word("COW", "Moo");
    QCOMPARE(testutil::word_rows(path).size(), 2);
  }

  // A folder where no new file can be made, holding a file the user may
  // write: the file is written in place.
  void a_file_in_a_closed_folder_is_written_in_place() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("closed");
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/Farm_Day_clues.txt";
    testutil::write_file(target, QByteArray(5000, 'x'));  // longer than the new file
    // Others may read and enter but not write. This is also the mode that the folder gets back at
    // the end.
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    // QTemporaryDir creates its folder for the owner alone, so without this the switched user
    // could not even reach the folder inside.
    QVERIFY(QFile::setPermissions(dir.path(), all));
    // The file itself is writable by others, which leaves writing in place as the one way open to
    // the switched user.
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    // The folder is closed to its owner and to others; root checks files as
    // nobody for the time of the export, on every thread.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    // Without write permission on the folder its file could not be deleted. The guard is declared
    // after dir and so runs before dir cleans up, also when a failed check returns early.
    const auto reopen = qScopeGuard([&] { QFile::setPermissions(folder, all); });
    // Read before the switch; inside the block geteuid() would already give the other user.
    const bool root = ::geteuid() == 0;
    FakeDialogs dialogs;
    dialogs.folder_answers.enqueue(folder);
    dialogs.question_answers.enqueue(QMessageBox::Yes);
    bool done = false;
    {
      const testutil::EffectiveUser nobody(65534, 65534);
      // Only root can switch, and only root needs to, because permission bits do not stop it. Any
      // other user is held back by the owner's missing write bit.
      QCOMPARE(nobody.switched(), root);
      // Confirms the premise. If the folder took new files, the export could succeed by another
      // way and the test would say nothing about writing in place.
      QVERIFY2(!may_add_to(folder), "the folder takes new files");
      done = run(ExportRequest{.formats = {.txt = true}}, dialogs, _session.get());
    }
    QVERIFY2(done, qPrintable(dialogs.criticals.isEmpty() ? QString() : dialogs.criticals[0].text));
    QVERIFY(testutil::file_bytes(target).startsWith("FARM DAY\n"));
    // The new text is shorter than the 5000 old bytes, so a write that did not cut the file would
    // leave a run of x at its end.
    QVERIFY(!testutil::file_bytes(target).contains("xx"));
  }

  // The same closed folder, and a size limit the new file cannot fit under:
  // the write in place fails, and the earlier file keeps every byte, whether
  // it reaches past the limit or not.
  void a_failed_write_in_a_closed_folder_keeps_the_earlier_file_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("earlier");  // the files that existed before
    QTest::addColumn<int>("earlier_size");
    const QList<std::pair<QString, QStringList>> formats = {
        {"CSV", {"list.csv"}},
        {"TXT", {"Farm_Day_clues.txt"}},
        {"PDF", {"Farm_Day.pdf"}},
        {"PNG", {"Farm_Day_answers.png", "Farm_Day_clues.png", "Farm_Day_empty.png", "Farm_Day_puzzle.png"}}};
    // Two sizes on either side of the 16-byte limit. An earlier file of 5000 bytes could not be
    // written out again under that limit once it was cut, while one of 10 bytes could; both have
    // to survive.
    for (const auto& [format, earlier] : formats) {
      QTest::addRow("%s, earlier past the limit", qPrintable(format)) << format << earlier << 5000;
      QTest::addRow("%s, earlier within the limit", qPrintable(format)) << format << earlier << 10;
    }
  }

  void a_failed_write_in_a_closed_folder_keeps_the_earlier_file() {
    QFETCH(QString, format);
    QFETCH(QStringList, earlier);
    QFETCH(int, earlier_size);
    QTemporaryDir dir;
    const QString folder = dir.filePath("closed");
    QVERIFY(QDir().mkpath(folder));
    QByteArray before;
    // A running alphabet instead of one repeated letter, so that shifted, cut or partly
    // overwritten content differs. A size of 10 gives "abcdefghij".
    for (int i = 0; i < earlier_size; ++i) before += char('a' + i % 26);
    for (const QString& name : earlier) {
      // For PNG all four images are placed beforehand. A missing one would have to be created in
      // the closed folder and would fail for lack of permission instead of size.
      testutil::write_file(folder + "/" + name, before);
      QVERIFY(QFile::setPermissions(folder + "/" + name,
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    }
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), all));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const auto reopen = qScopeGuard([&] { QFile::setPermissions(folder, all); });
    const bool root = ::geteuid() == 0;
    FakeDialogs dialogs;
    ExportRequest request;
    if (format == "CSV") {
      request.formats.csv = true;
      dialogs.file_answers.enqueue(folder + "/" + earlier[0]);
    } else {
      request.formats.pdf = format == "PDF";
      request.formats.png = format == "PNG";
      request.formats.txt = format == "TXT";
      dialogs.folder_answers.enqueue(folder);
      dialogs.question_answers.enqueue(QMessageBox::Yes);
    }
    bool done = true;
    {
      const testutil::FileSizeLimit full(16);
      QVERIFY(full.active());
      // Switched after the limit is set, and so restored before the limit is lifted, since objects
      // in a block are destroyed in reverse order.
      const testutil::EffectiveUser nobody(65534, 65534);
      QCOMPARE(nobody.switched(), root);
      QVERIFY2(!may_add_to(folder), "the folder takes new files");
      done = run(request, dialogs, _session.get());
    }
    QVERIFY(!done);
    QCOMPARE(dialogs.criticals.size(), 1);
    QVERIFY2(dialogs.criticals[0].text.contains(format + ": File too large"), qPrintable(dialogs.criticals[0].text));
    // No partial or temporary file may remain. The listing is compared as it comes, so the names
    // in the data rows have to be given in name order.
    QCOMPARE(QDir(folder).entryList(QDir::Files), earlier);
    for (const QString& name : earlier) QCOMPARE(testutil::file_bytes(folder + "/" + name), before);
  }

  void a_long_title_still_exports_data() {
    QTest::addColumn<QString>("title");
    // Each of these letters takes 3 bytes in UTF-8: 90 letters make 270 bytes, over the 255 that
    // common file systems allow in a name, although the count of letters is well below it.
    QTest::newRow("90 CJK letters") << QString(90, QChar(0x65E5));
    // The title alone would fit, but not with a suffix: 245 + 12 for "_answers.png" is 257, and a
    // numbered stem needs still more.
    QTest::newRow("245 Latin letters") << QString(245, 'a');
    // 2 bytes each in UTF-8, 600 in all.
    QTest::newRow("300 accented letters") << QString(300, QChar(0xE9));
  }

  void a_long_title_still_exports() {
    QFETCH(QString, title);
    QTemporaryDir dir;
    // An earlier export of the same name, so that the numbered stem is used.
    FakeDialogs first;
    first.folder_answers.enqueue(dir.path());
    ExportSource named = source();
    named.title = title;
    const ExportRequest request{.formats = {.png = true, .txt = true}};
    QVERIFY(run_export_command(request, named, ExportOptions(), nullptr, nullptr, first,
                               [](const QString&) { return true; }));
    FakeDialogs again;
    again.folder_answers.enqueue(dir.path());
    again.question_answers.enqueue(QMessageBox::No);
    QVERIFY2(run_export_command(request, named, ExportOptions(), nullptr, nullptr, again,
                                [](const QString&) { return true; }),
             qPrintable(again.criticals.isEmpty() ? QString() : again.criticals[0].text));
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // Two exports of four images and one text sheet. If shortening cut off the number of the
    // second stem, it would overwrite the first export and leave only 5 files.
    QCOMPARE(files.size(), 10);
    // Shortening may take the end of the title but has to keep at least its first 50 characters.
    for (const QString& file : files) QVERIFY(file.startsWith(title.left(50)));
  }

  // The folder chooser starts where the CSV file was just saved.
  void folder_chooser_starts_beside_the_csv_file() {
    QTemporaryDir dir;
    QTemporaryDir csv_dir;
    _session->set("settings.export_folder", dir.path());
    FakeDialogs dialogs;
    dialogs.file_answers.enqueue(csv_dir.filePath("list.csv"));
    dialogs.folder_answers.enqueue(dir.path());
    QVERIFY(run(ExportRequest{.formats = {.csv = true, .txt = true}}, dialogs, _session.get()));
    // The remembered folder and the CSV folder differ here, which tells the two starting points
    // apart; in all_four_formats they are the same folder.
    QCOMPARE(dialogs.file_dirs, (QStringList{dir.path() + "/Farm_Day.csv", csv_dir.path()}));
  }

  void a_folder_that_cannot_be_shown_is_named_in_the_message() {
    QTemporaryDir dir;
    _opener_works = false;
    FakeDialogs dialogs;
    dialogs.folder_answers.enqueue(dir.path());
    // Still true: a folder that cannot be opened does not turn a finished export into a failed
    // one. The opener is tried once and the message gains a note.
    QVERIFY(run(ExportRequest{.formats = {.txt = true}, .open_folder = true}, dialogs, _session.get()));
    QCOMPARE(_opened, QStringList{dir.path()});
    QCOMPARE(dialogs.informations[0].text,
             "Saved TXT to:\n" + dir.path() + "\n\nThe files were saved; the folder could not be opened.");
  }

  void without_a_store_starts_at_home_and_stores_nothing() {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    dialogs.folder_answers.enqueue(dir.path());
    // The null session has to be allowed for both when the start folder is read and when the
    // result would be remembered.
    QVERIFY(run(ExportRequest{.formats = {.txt = true}}, dialogs, nullptr));
    QCOMPARE(dialogs.file_dirs, QStringList{QDir::homePath()});
    QCOMPARE(dialogs.informations[0].text, "Saved TXT to:\n" + dir.path());
  }

  void no_conflict_asks_nothing() {
    QTemporaryDir dir;
    // An image under the stem "crossword" exists, but only PDF is requested below. Files of
    // formats that are not being written do not count as a conflict.
    testutil::write_file(dir.filePath("crossword_puzzle.png"), "");
    FakeDialogs dialogs;
    QCOMPARE(resolve_stem(dir.path(), "", ExportFormats{.pdf = true}, dialogs, nullptr), QString("crossword"));
    QVERIFY(dialogs.questions.isEmpty());
  }

  void existing_files_question_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("stem");  // empty: no stem
    QTest::newRow("yes overwrites") << int(QMessageBox::Yes) << "Zoo_Trip";
    QTest::newRow("no numbers") << int(QMessageBox::No) << "Zoo_Trip_2";
    QTest::newRow("cancel stops") << int(QMessageBox::Cancel) << "";
    // Closing the box without choosing counts as cancelling, never as leave to overwrite.
    QTest::newRow("closed box stops") << int(QMessageBox::NoButton) << "";
  }

  void existing_files_question() {
    QFETCH(int, answer);
    QFETCH(QString, stem);
    QTemporaryDir dir;
    testutil::write_file(dir.filePath("Zoo_Trip.pdf"), "");
    testutil::write_file(dir.filePath("Zoo_Trip_1_empty.png"), "");  // _1 is taken by the PNG set
    FakeDialogs dialogs;
    dialogs.question_answers.enqueue(static_cast<QMessageBox::StandardButton>(answer));
    // The PDF takes the plain stem, so the question is asked. After "No" the number 1 is passed
    // over because one image of its set exists, and 2 is the first number free for both formats.
    const auto got = resolve_stem(dir.path(), "Zoo Trip", ExportFormats{.pdf = true, .png = true}, dialogs, nullptr);
    // A stopped export gives no stem at all, which value_or turns into the empty column of the
    // cancel rows.
    QCOMPARE(got.value_or(QString()), stem);
    // Passing over the taken number 1 does not raise a second question.
    QCOMPARE(dialogs.questions.size(), 1);
    QCOMPARE(dialogs.questions[0].title, QString("File already exists"));
    QCOMPARE(dialogs.questions[0].text, QString("Files named \"Zoo_Trip.*\" already exist in that folder.\n\n"
                                                "Overwrite them, or save with a unique name?"));
  }
};

QTEST_MAIN(TestExportFlow)
#include "test_export_flow.moc"
