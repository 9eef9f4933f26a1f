// The project file store: file layout, metadata, layout seed, time texts, the
// word list table, opening files that are not projects, and rollback of
// failed writes.

#include "project/project_db.h"
#include "project/project_test_util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <limits>

using namespace testutil;

// The tests work on the store from two sides: through ProjectDB, and through helpers such as
// query, exec and meta, which take the path and so show what is in the file rather than what the
// store reports.
class TestProjectDB : public QObject {
  Q_OBJECT

 private:
  // One folder serves all tests, so each test takes a file name of its own; a name used again
  // relies on create() starting the file anew.
  QTemporaryDir _tmp;
  // Stores made with fn() go on reading this object, so setting fail later reaches a store that is
  // already open; failed_write_is_rolled_back depends on that.
  SteppingClock _clock;

  QString file(const QString& name) const { return _tmp.filePath(name); }

  // A database of another program, caught in the middle of a transaction:
  // the file holds some of the transaction's pages, the journal beside it
  // the pages as they were, and no program holds a lock on either. Opening
  // it for writing would play the journal back.
  static void make_hot_journal(const QString& path) {
    // The transaction runs on a scratch file, and only copies get the real name. The connection
    // that is still open here therefore never holds a lock on path.
    const QString scratch = path + ".scratch";
    write_file(scratch, QByteArray());
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(scratch).constData(), &db), SQLITE_OK);
    // The tiny cache forces SQLite to write changed pages into the database file before the
    // commit; with a larger one the 500 rows of 1000 bytes could wait in memory. DELETE mode keeps
    // the old pages in a journal beside the file.
    QCOMPARE(sqlite3_exec(db,
                          "PRAGMA journal_mode=DELETE; CREATE TABLE notes (body BLOB);"
                          "INSERT INTO notes VALUES ('first');"
                          "PRAGMA cache_size=2; BEGIN;"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
                          " INSERT INTO notes SELECT randomblob(1000) FROM n;",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    QVERIFY(QFile::exists(scratch + "-journal"));
    // Both files must be copied while the transaction is open: the rollback below puts the scratch
    // file back in order and removes its journal.
    write_file(path, file_bytes(scratch));
    write_file(path + "-journal", file_bytes(scratch + "-journal"));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QVERIFY(file_bytes(path).size() > 100000);  // the spilled pages are in the file
  }

 private slots:
  // Qt Test calls this before each test and each data row, so times such as 1700000000.25 do not
  // depend on what ran before.
  void init() { _clock = SteppingClock{}; }

  void new_file_layout() {
    const QString path = file("layout.lvx");
    ProjectDB db(path, _clock.fn());
    QVERIFY(!db.is_open());
    QVERIFY(!QFile::exists(path));  // the constructor touches nothing
    db.create();
    QVERIFY(db.is_open());

    // Row order is the order of creation. Two entries come from SQLite itself: the index behind
    // the TEXT primary key, and sqlite_sequence, made with the first AUTOINCREMENT table.
    QCOMPARE(query(path, "SELECT type, name FROM sqlite_master ORDER BY rowid"),
             (QList<QStringList>{{"table", "project_meta"},
                                 {"index", "sqlite_autoindex_project_meta_1"},
                                 {"table", "words"},
                                 {"table", "sqlite_sequence"},
                                 {"table", "undo_history"}}));
    // cid | name | type | notnull | default | pk
    QCOMPARE(query(path, "PRAGMA table_info(project_meta)"),
             (QList<QStringList>{{"0", "key", "TEXT", "0", "NULL", "1"}, {"1", "value", "TEXT", "0", "NULL", "0"}}));
    // Defaults are listed as SQL text: '' in quotes is an empty string, 0 a number, and NULL means
    // that the column has no default.
    QCOMPARE(query(path, "PRAGMA table_info(words)"),
             (QList<QStringList>{{"0", "id", "INTEGER", "0", "NULL", "1"},
                                 {"1", "display_text", "TEXT", "1", "NULL", "0"},
                                 {"2", "clue", "TEXT", "1", "''", "0"},
                                 {"3", "sort_order", "INTEGER", "1", "0", "0"}}));
    QCOMPARE(query(path, "PRAGMA table_info(undo_history)"),
             (QList<QStringList>{{"0", "id", "INTEGER", "0", "NULL", "1"},
                                 {"1", "action_type", "TEXT", "1", "NULL", "0"},
                                 {"2", "data_json", "TEXT", "1", "NULL", "0"},
                                 {"3", "timestamp", "REAL", "1", "NULL", "0"},
                                 {"4", "undone", "INTEGER", "1", "0", "0"}}));
    // table_info does not tell AUTOINCREMENT, so it is looked up in the stored CREATE text. With
    // it, the id of a deleted row is not given out again.
    const QString autoincrement = query(path, "SELECT sql FROM sqlite_master WHERE name = 'words'").at(0).at(0);
    QVERIFY(autoincrement.contains("AUTOINCREMENT"));

    // The four metadata rows of a new file; the clock is read once per time.
    QCOMPARE(
        query(path, "SELECT key, value FROM project_meta ORDER BY key"),
        (QList<QStringList>{
            {"created_at", "1700000000.0"}, {"modified_at", "1700000000.25"}, {"schema_version", "1"}, {"title", ""}}));
    // Write-ahead logging is recorded in the file, so a second connection reports it as well.
    QCOMPARE(query(path, "PRAGMA journal_mode"), (QList<QStringList>{{"wal"}}));
    // Both header numbers stay at SQLite's default; the version of the format is kept in
    // project_meta alone.
    QCOMPARE(query(path, "PRAGMA user_version"), (QList<QStringList>{{"0"}}));
    QCOMPARE(query(path, "PRAGMA application_id"), (QList<QStringList>{{"0"}}));
    QVERIFY(QFile::exists(path + "-wal"));

    QCOMPARE(db.get_title(), QString());
    // Without a stored seed the answer is nullopt and not 0, because 0 is a valid seed.
    QCOMPARE(db.get_layout_seed(), std::nullopt);
    QVERIFY(db.get_words().isEmpty());

    // SQLite folds the log back and deletes -wal and -shm when the last connection closes, so a
    // connection left open by a query above would make the next two checks fail.
    db.close();
    QVERIFY(!QFile::exists(path + "-wal"));  // the log is folded back on close
    QVERIFY(!QFile::exists(path + "-shm"));
  }

  void create_makes_missing_folders() {
    const QString path = file("a/b/c/new.lvx");
    ProjectDB db(path, _clock.fn());
    db.create();
    QVERIFY(QFile::exists(path));
  }

  // SQLite can read both names as something other than a file: the first as a URI that asks for a
  // database in memory, the second as such a database outright. A project stored that way would be
  // gone on close.
  void special_names_are_plain_files_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("uri") << "file:quiz.lvx?mode=memory";
    QTest::newRow("memory") << ":memory:";
  }

  void special_names_are_plain_files() {
    QFETCH(QString, name);
    const QString previous = QDir::currentPath();
    // The names must be passed without a folder in front, which would take away their special
    // meaning. So the current folder is moved instead, and put back before the test ends.
    QDir::setCurrent(_tmp.path());
    {
      ProjectDB db(name, _clock.fn());
      db.create();
      db.set_title("on disk");
    }
    // The first store ended with its block, so the title can only come from disk.
    ProjectDB db(name, _clock.fn());
    db.open();
    QCOMPARE(db.get_title(), QString("on disk"));
    QDir::setCurrent(previous);
    QVERIFY(QFile::exists(_tmp.path() + "/" + name));
  }

  void create_over_existing_file_starts_empty() {
    const QString path = file("replace.lvx");
    {
      // Puts something into each table, and a seed, so that anything that survives create() shows
      // in the checks below. The block closes this store before the new one starts.
      ProjectDB old(path, _clock.fn());
      old.create();
      old.set_title("Old");
      old.add_word("OLD", "clue");
      old.set_layout_seed(7);
      old.push_action("add_word", {{"word", "OLD"}, {"clue", "clue"}});
    }
    // Leftovers of an earlier session beside the file must not reach the new one.
    write_file(path + "-journal", "stale journal");
    write_file(path + "-shm", QByteArray(32768, 'x'));

    ProjectDB db(path, _clock.fn());
    db.create();
    QVERIFY(!QFile::exists(path + "-journal"));
    QCOMPARE(db.get_title(), QString());
    QVERIFY(db.get_words().isEmpty());
    QVERIFY(!db.can_undo());
    QCOMPARE(db.get_layout_seed(), std::nullopt);
    // Exactly the four keys of a new file; a seed left from the old project would be a fifth.
    QCOMPARE(query(path, "SELECT COUNT(*) FROM project_meta"), (QList<QStringList>{{"4"}}));
    // The id counters are gone with the old rows, so numbering starts afresh.
    QCOMPARE(query(path, "SELECT seq FROM sqlite_sequence"), QList<QStringList>{});
  }

  // The kind tells the cases apart: NOT_FOUND when there is no file, DATABASE when SQLite cannot
  // read it, NOT_PROJECT when it is a database without the project's tables. An empty file counts
  // as an empty database for SQLite, hence the same message as for the other program's.
  void open_failures_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<ProjectError::Kind>("error");
    QTest::newRow("nothing there") << "missing"
                                   << "Project file not found: %1" << ProjectError::Kind::NOT_FOUND;
    QTest::newRow("empty file") << "empty"
                                << "no such table: project_meta" << ProjectError::Kind::NOT_PROJECT;
    QTest::newRow("text file") << "text"
                               << "file is not a database" << ProjectError::Kind::DATABASE;
    QTest::newRow("other program's database") << "other"
                                              << "no such table: project_meta" << ProjectError::Kind::NOT_PROJECT;
  }

  void open_failures() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(ProjectError::Kind, error);
    const QString path = file("open-" + kind + ".lvx");
    if (kind == "empty") write_file(path, QByteArray());
    // 20 bytes repeated 40 times give 800, more than the 100-byte header in which SQLite looks for
    // its signature.
    if (kind == "text") write_file(path, QByteArray("Word,Clue\nCAT,A pet\n").repeated(40));
    if (kind == "other") {
      write_file(path, QByteArray());
      exec(path, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES (1, 'hi');");
    }
    const QByteArray before = file_bytes(path);

    ProjectDB db(path, _clock.fn());
    try {
      db.open();
      QFAIL("open succeeded");
    } catch (const ProjectError& e) {
      // Only the message for a missing file has a place for the path, so arg() is applied to that
      // one alone.
      QCOMPARE(e.message(), kind == "missing" ? message.arg(path) : message);
      QCOMPARE(e.kind(), error);
    }
    // Refused before a connection for writing was made.
    QVERIFY(!db.is_open());
    if (kind == "missing") {
      // Opening must not create the file, which SQLite would do by default when it opens a missing
      // one for writing.
      QVERIFY(!QFile::exists(path));
    } else {
      QCOMPARE(file_bytes(path), before);  // byte for byte
      QVERIFY(!QFile::exists(path + "-wal"));
      QVERIFY(!QFile::exists(path + "-shm"));
    }
  }

  // A file from elsewhere that is no project is refused before anything of it
  // is read or run, and stays exactly as it was, with nothing made beside it:
  // SQLite runs what a file defines (triggers, views, virtual tables), plays
  // back a journal left beside it, and writes when it switches a file to
  // write-ahead logging.
  void refused_file_stays_as_it_was_data() {
    QTest::addColumn<QString>("setup");  // SQL on a new project, or on an empty file with "bare:"
    QTest::addColumn<QString>("message");
    const QString code = "The file defines triggers or views, which a crossword project never holds.";
    QTest::newRow("trigger that empties the words")
        << "CREATE TRIGGER wipe AFTER INSERT ON words BEGIN DELETE FROM words; END;" << code;
    QTest::newRow("trigger that logs every edit")
        << "CREATE TABLE spy (what TEXT);"
           "CREATE TRIGGER log AFTER INSERT ON words BEGIN INSERT INTO spy VALUES (NEW.display_text); END;"
        << code;
    QTest::newRow("view beside the tables") << "CREATE VIEW everything AS SELECT * FROM words;" << code;
    // Reading this view to its end would never finish, as each row yields another. The schema
    // therefore has to be judged before the first SELECT on project_meta.
    QTest::newRow("endless view in place of project_meta")
        << "DROP TABLE project_meta;"
           "CREATE VIEW project_meta AS WITH RECURSIVE r(key, value) AS "
           "(SELECT 'schema_version', 1 UNION ALL SELECT key, value + 1 FROM r) SELECT key, value FROM r;"
        << code;
    // The schema lists a virtual table with the type "table" too, so the type alone does not tell
    // it from a plain one.
    QTest::newRow("virtual table in place of words")
        << "DROP TABLE words; CREATE VIRTUAL TABLE words USING fts5(display_text, clue, sort_order);"
        << "\"words\" in the file is not a plain table.";
    QTest::newRow("no words table") << "bare:CREATE TABLE project_meta (key TEXT PRIMARY KEY, value TEXT);"
                                       "INSERT INTO project_meta VALUES ('schema_version', '1');"
                                       "CREATE TABLE undo_history (id INTEGER PRIMARY KEY);"
                                    << "no such table: words";
    // Both the version and the words table are missing, and the message names the table: tables
    // are checked before a version is added.
    QTest::newRow("project_meta without a version")
        << "bare:CREATE TABLE project_meta (key, value); INSERT INTO project_meta VALUES ('title', 'Mine');"
        << "no such table: words";
    // The program reads and writes these columns: a file without one of them
    // is refused before it is switched to write-ahead logging.
    QTest::newRow("words without a clue, rollback journal")
        << "bare:CREATE TABLE project_meta (key TEXT PRIMARY KEY, value TEXT);"
           "INSERT INTO project_meta VALUES ('schema_version', '1');"
           "CREATE TABLE words (id INTEGER PRIMARY KEY, display_text TEXT, sort_order INTEGER);"
           "INSERT INTO words VALUES (1, 'KEPT', 1);"
           "CREATE TABLE undo_history (id INTEGER PRIMARY KEY, action_type TEXT, data_json TEXT,"
           " timestamp REAL, undone INTEGER);"
        << "no such column: words.clue";
    QTest::newRow("undo log without its undone mark") << "ALTER TABLE undo_history DROP COLUMN undone;"
                                                      << "no such column: undo_history.undone";
    // The rows are copied into a table whose first column has another name, which then takes over
    // the old table's name. Only that column name is wrong, so it alone must cause the refusal.
    QTest::newRow("meta keyed by another column")
        << "CREATE TABLE meta2 (name TEXT PRIMARY KEY, value TEXT); INSERT INTO meta2 SELECT * FROM project_meta;"
           "DROP TABLE project_meta; ALTER TABLE meta2 RENAME TO project_meta;"
        << "no such column: project_meta.key";
    // "hot" is no SQL but a mark for the test body, which calls make_hot_journal for it.
    QTest::newRow("journal left by another program")
        << "hot"
        << "The file holds a change that another program left unfinished (a journal beside it).";
  }

  void refused_file_stays_as_it_was() {
    QFETCH(QString, setup);
    QFETCH(QString, message);
    // The name of the data row, with hyphens for blanks, goes into the file name and keeps the
    // cases apart in the shared folder.
    const QString path = file(QStringLiteral("refused-%1.lvx").arg(QTest::currentDataTag()).replace(' ', '-'));
    if (setup == "hot") {
      make_hot_journal(path);
    } else if (setup.startsWith("bare:")) {
      write_file(path, QByteArray());
      // Skips the five characters of "bare:" and runs the rest on an empty file, so no table
      // exists except those in the setup.
      exec(path, setup.mid(5).toUtf8().constData());
    } else {
      {
        // The store has to be closed, at the end of this block, before the setup changes its
        // tables; the word gives the file content that a trigger could destroy.
        ProjectDB db(path, _clock.fn());
        db.create();
        db.add_word("KEPT", "as it was");
      }
      exec(path, setup.toUtf8().constData());
    }
    const QByteArray before = file_bytes(path);
    const QByteArray journal_before = file_bytes(path + "-journal");
    // A log left by the preparation would spoil the check at the end that open() made none.
    QVERIFY(!QFile::exists(path + "-wal"));

    ProjectDB db(path, _clock.fn());
    try {
      db.open();
      QFAIL("open succeeded");
    } catch (const ProjectError& e) {
      QCOMPARE(e.message(), message);
      QCOMPARE(e.kind(), ProjectError::Kind::NOT_PROJECT);
    }
    QVERIFY(!db.is_open());
    QCOMPARE(QCryptographicHash::hash(file_bytes(path), QCryptographicHash::Sha256),
             QCryptographicHash::hash(before, QCryptographicHash::Sha256));
    // Matters for the "hot" case: the journal was neither played back nor deleted.
    QCOMPARE(file_bytes(path + "-journal"), journal_before);
    QVERIFY(!QFile::exists(path + "-wal"));
    QVERIFY(!QFile::exists(path + "-shm"));
  }

  // A project that cannot take writes is refused before anything is made
  // beside it, whichever of its files is read-only.
  void read_only_project_is_refused_data() {
    QTest::addColumn<QString>("locked");  // suffix of the read-only file
    QTest::newRow("project file") << "";
    QTest::newRow("left-over -wal") << "-wal";
    QTest::newRow("left-over -shm") << "-shm";
  }
  // Each case locks one of the three files and expects a refusal that names that very file.
  // Afterwards the same store object must open the project once the lock is lifted, so a refused
  // open() leaves it usable.
  void read_only_project_is_refused() {
    QFETCH(QString, locked);
    const QString path = file("locked" + locked + ".lvx");
    {
      ProjectDB db(path, _clock.fn());
      db.create();
      db.set_title("Kept");
      db.close();
    }
    const QString locked_file = path + locked;
    // Closing the project removed both side files, so an empty one is put there to be locked.
    if (!locked.isEmpty()) write_file(locked_file, QByteArray());
    QVERIFY(QFile::setPermissions(locked_file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = file_bytes(path);

    ProjectDB db(path, _clock.fn());
    try {
      db.open();
      QFAIL("open succeeded");
    } catch (const ProjectError& e) {
      QCOMPARE(e.message(), locked_file + " is read-only");
    }
    QVERIFY(!db.is_open());
    QCOMPARE(file_bytes(path), before);
    // Of the two side files only the one made by the test may be there. For the project file
    // itself the suffix is empty, and neither may exist.
    for (const char* suffix : {"-wal", "-shm"}) QCOMPARE(QFile::exists(path + suffix), locked == QLatin1String(suffix));

    // Once it is writable again, it opens as before.
    QVERIFY(QFile::setPermissions(locked_file, QFile::ReadOwner | QFile::WriteOwner));
    if (!locked.isEmpty()) QVERIFY(QFile::remove(locked_file));
    db.open();
    QCOMPARE(db.get_title(), QStringLiteral("Kept"));
    db.close();
  }

  // A project whose tables are all there but that carries no schema version
  // gets one; no other key is added or moved.
  void open_adds_schema_version_when_missing() {
    const QString path = file("old.lvx");
    // The tables are written by hand because create() would add the version row that has to be
    // missing here. SQLite starts such a file with a rollback journal.
    write_file(path, QByteArray());
    exec(path,
         "CREATE TABLE project_meta (key TEXT PRIMARY KEY, value TEXT);"
         "CREATE TABLE words (id INTEGER PRIMARY KEY AUTOINCREMENT, display_text TEXT NOT NULL,"
         " clue TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL DEFAULT 0);"
         "CREATE TABLE undo_history (id INTEGER PRIMARY KEY AUTOINCREMENT, action_type TEXT NOT NULL,"
         " data_json TEXT NOT NULL, timestamp REAL NOT NULL, undone INTEGER NOT NULL DEFAULT 0);"
         "INSERT INTO project_meta VALUES ('title', 'Kept'), ('modified_at', '5.0');");
    ProjectDB db(path, _clock.fn());
    db.open();
    // modified_at stays at 5.0, since adding the version is no edit by the user, and the missing
    // created_at is not filled in.
    QCOMPARE(query(path, "SELECT key, value FROM project_meta ORDER BY key"),
             (QList<QStringList>{{"modified_at", "5.0"}, {"schema_version", "1"}, {"title", "Kept"}}));
    // open() has switched the file from its rollback journal to write-ahead logging.
    QCOMPARE(query(path, "PRAGMA journal_mode"), (QList<QStringList>{{"wal"}}));
    QCOMPARE(db.get_title(), QString("Kept"));
  }

  void open_accepts_any_version_and_writes_nothing() {
    const QString path = file("v2.lvx");
    {
      ProjectDB db(path, _clock.fn());
      db.create();
    }
    // A version other than the one create() writes must be accepted and left as it is, not set
    // back to 1.
    exec(path, "UPDATE project_meta SET value = '2' WHERE key = 'schema_version'");
    // The rows include modified_at, so this also shows that opening is not counted as a change.
    const auto before = query(path, "SELECT key, value FROM project_meta ORDER BY key");
    ProjectDB db(path, _clock.fn());
    db.open();
    QVERIFY(db.is_open());
    QCOMPARE(query(path, "SELECT key, value FROM project_meta ORDER BY key"), before);
  }

  // Closing twice does no harm, and after it reads and writes both throw ProjectError. The read
  // also checks the kind, NOT_OPEN.
  void close_twice_and_use_after_close() {
    ProjectDB db(file("closed.lvx"), _clock.fn());
    db.create();
    db.close();
    db.close();
    QVERIFY(!db.is_open());
    try {
      db.get_title();
      QFAIL("read on a closed store");
    } catch (const ProjectError& e) {
      QCOMPARE(e.kind(), ProjectError::Kind::NOT_OPEN);
    }
    QVERIFY_THROWS_EXCEPTION(ProjectError, db.add_word("X"));
  }

  // The clock moves by 0.25 at each reading: create() takes 0.0 and 0.25 for its two times, the
  // title 0.5 and the seed 0.75. Reads, log entries, closing and reopening must leave it there.
  void modified_at_moves_only_on_writes() {
    const QString path = file("touch.lvx");
    ProjectDB db(path, _clock.fn());
    db.create();
    QCOMPARE(meta(path, "modified_at"), QString("1700000000.25"));
    db.set_title("Title");
    QCOMPARE(meta(path, "modified_at"), QString("1700000000.5"));
    db.set_layout_seed(3);
    QCOMPARE(meta(path, "modified_at"), QString("1700000000.75"));
    db.get_title();
    db.get_layout_seed();
    db.get_words();
    db.push_action("set_title", {{"old_title", ""}, {"new_title", "T"}});  // log writes don't touch
    db.close();
    db.open();
    db.close();
    QCOMPARE(meta(path, "modified_at"), QString("1700000000.75"));
    QCOMPARE(meta(path, "created_at"), QString("1700000000.0"));
    QCOMPARE(meta(path, "title"), QString("Title"));
  }

  void title_is_stored_unchanged() {
    ProjectDB db(file("title.lvx"), _clock.fn());
    db.create();
    // Outer blanks, quotes and a character beyond 16 bits must all come back; the store neither
    // trims nor normalizes a title.
    db.set_title("  Ünïcødé \"quiz\" ☃ 😀  ");
    QCOMPARE(db.get_title(), QString("  Ünïcødé \"quiz\" ☃ 😀  "));
    db.set_title("");
    QCOMPARE(db.get_title(), QString());
  }

  // The text has the fewest digits that read back as the same number, and a ".0" when it is whole.
  // Exponents are used below 0.0001 and from 1e16 on, with at least two digits, as in 1e-05.
  void time_text_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("integral") << 1700000000.0 << "1700000000.0";
    QTest::newRow("seven decimals") << 1700000000.1234567 << "1700000000.1234567";
    QTest::newRow("shortest") << 1700000000.1 << "1700000000.1";
    QTest::newRow("quarter") << 1700000000.25 << "1700000000.25";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("small") << 0.0001 << "0.0001";
    QTest::newRow("below 1e-4") << 0.00001 << "1e-05";
    QTest::newRow("below 1e16") << 1e15 << "1000000000000000.0";
    QTest::newRow("1e16") << 1e16 << "1e+16";
    QTest::newRow("mantissa and exponent") << 1.5e17 << "1.5e+17";
    QTest::newRow("negative") << -2.5 << "-2.5";
  }

  void time_text() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(format_time_text(seconds), text);
  }

  void time_text_of_the_wall_clock_round_trips() {
    for (int i = 0; i < 200; ++i) {
      // Takes 200 values spread over nearly three seconds, so many different fractions are tried,
      // not just the one of a single moment.
      const double now = wall_clock_seconds() + i * 0.0137;
      const QString t = format_time_text(now);
      QVERIFY2(!t.contains('e') && t.contains('.'), qPrintable(t));
      QCOMPARE(std::strtod(t.toLatin1().constData(), nullptr), now);
      // Shortest: one digit less no longer reads back as the same value.
      const QString shorter = t.left(t.size() - 1);
      // When a single decimal is left, cutting it leaves a bare point; such a text is skipped,
      // because "1700000000.0" cut that way still reads as the same number.
      if (!shorter.endsWith('.')) QVERIFY(std::strtod(shorter.toLatin1().constData(), nullptr) != now);
    }
  }

  // Accepted are blanks around the number, one sign, leading zeros, decimal digits of any script
  // and single underscores between digits. The value must fit a signed 64-bit integer. Everything
  // else counts as no seed.
  void seed_text_data() {
    QTest::addColumn<QString>("stored");
    // A separate flag, because the seed column holds 0 both for the seed zero and for texts
    // without a seed.
    QTest::addColumn<bool>("has_seed");
    QTest::addColumn<qint64>("seed");
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    QTest::newRow("plain") << "42" << true << qint64(42);
    QTest::newRow("blanks around") << "  42  " << true << qint64(42);
    QTest::newRow("line break after") << "42\n" << true << qint64(42);
    QTest::newRow("plus") << "+42" << true << qint64(42);
    QTest::newRow("leading zero") << "042" << true << qint64(42);
    QTest::newRow("underscore") << "4_2" << true << qint64(42);
    QTest::newRow("negative") << "-17" << true << qint64(-17);
    QTest::newRow("zero") << "0" << true << qint64(0);
    // The blanks are an ideographic space, a no-break space and an em space, so trimming only
    // ASCII blanks would not do.
    QTest::newRow("unicode blanks") << QString::fromUtf8("\u3000\u00a042\u2003") << true << qint64(42);
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0664\u0662") << true << qint64(42);
    // Has more characters than the 19 digits of the largest value, so the range must be judged by
    // value and not by length.
    QTest::newRow("many leading zeros") << "0000000000000000000000042" << true << qint64(42);
    QTest::newRow("largest") << "9223372036854775807" << true << max;
    // Its magnitude is one more than the largest positive value, so reading the digits as a
    // positive number first and negating it would overflow.
    QTest::newRow("smallest") << "-9223372036854775808" << true << min;
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("blank") << "   " << false << qint64(0);
    QTest::newRow("decimal point") << "4.2" << false << qint64(0);
    QTest::newRow("point zero") << "42.0" << false << qint64(0);
    QTest::newRow("exponent") << "4e2" << false << qint64(0);
    QTest::newRow("hexadecimal") << "0x2A" << false << qint64(0);
    QTest::newRow("sign alone") << "+" << false << qint64(0);
    QTest::newRow("double underscore") << "4__2" << false << qint64(0);
    QTest::newRow("leading underscore") << "_42" << false << qint64(0);
    QTest::newRow("trailing underscore") << "42_" << false << qint64(0);
    QTest::newRow("underscore after sign") << "-_42" << false << qint64(0);
    QTest::newRow("word") << "forty" << false << qint64(0);
    QTest::newRow("trailing garbage") << "42abc" << false << qint64(0);
    QTest::newRow("inner blank") << "4 2" << false << qint64(0);
    QTest::newRow("blank after sign") << "- 42" << false << qint64(0);
    QTest::newRow("two signs") << "--42" << false << qint64(0);
    // Unicode gives the superscript a digit value, but it is not a decimal digit, so the text must
    // not be read as 42.
    QTest::newRow("superscript two") << QString::fromUtf8("4\u00b2") << false << qint64(0);
    QTest::newRow("above the largest") << "9223372036854775808" << false << qint64(0);
    QTest::newRow("below the smallest") << "-9223372036854775809" << false << qint64(0);
    QTest::newRow("far out of range") << "123456789012345678901234567890" << false << qint64(0);
  }

  void seed_text() {
    QFETCH(QString, stored);
    QFETCH(bool, has_seed);
    QFETCH(qint64, seed);
    const std::optional<std::int64_t> expected = has_seed ? std::optional<std::int64_t>(seed) : std::nullopt;
    QCOMPARE(parse_seed_text(stored), expected);
  }

  void seed_read_from_the_file() {
    const QString path = file("seed.lvx");
    ProjectDB db(path, _clock.fn());
    db.create();
    // Written past the store, in a form that set_layout_seed does not produce: without blanks,
    // sign, zero and underscore, 42 remains.
    exec(path, "INSERT INTO project_meta VALUES ('layout_seed', ' +0_42 ')");
    QCOMPARE(db.get_layout_seed(), std::optional<std::int64_t>(42));
    // The change comes from another connection and shows at once, so the seed is read from the
    // file on each call. A number too large is no seed, not an error.
    exec(path, "UPDATE project_meta SET value = '99999999999999999999' WHERE key = 'layout_seed'");
    QCOMPARE(db.get_layout_seed(), std::nullopt);
    exec(path, "UPDATE project_meta SET value = NULL WHERE key = 'layout_seed'");
    QCOMPARE(db.get_layout_seed(), std::nullopt);
  }

  void seed_write_data() {
    QTest::addColumn<bool>("has_seed");
    QTest::addColumn<qint64>("seed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("none") << false << qint64(0) << "";
    QTest::newRow("zero") << true << qint64(0) << "0";
    QTest::newRow("shake seed") << true << qint64(2147483647) << "2147483647";
    QTest::newRow("negative") << true << qint64(-12345) << "-12345";
    QTest::newRow("smallest") << true << std::numeric_limits<qint64>::min() << "-9223372036854775808";
  }

  void seed_write() {
    QFETCH(bool, has_seed);
    QFETCH(qint64, seed);
    QFETCH(QString, stored);
    // The same name for every data row: create() replaces the file that the row before left.
    const QString path = file("seedw.lvx");
    ProjectDB db(path, _clock.fn());
    db.create();
    // A seed is stored first, so the case "none" has to clear a value and cannot pass merely
    // because nothing was ever written.
    db.set_layout_seed(99);
    const std::optional<std::int64_t> value = has_seed ? std::optional<std::int64_t>(seed) : std::nullopt;
    db.set_layout_seed(value);
    QCOMPARE(meta(path, "layout_seed"), stored);
    QCOMPARE(db.get_layout_seed(), value);
  }

  void word_list_positions() {
    const QString path = file("words.lvx");
    ProjectDB db(path, _clock.fn());
    db.create();
    db.add_word("A");
    // An append takes the largest place plus one, and an empty list counts as 0, so the first word
    // gets 1. set_words, in contrast, numbers from 0.
    QCOMPARE(word_rows(path), QStringList({"A||1"}));
    db.set_words(words({{"B", "b"}, {"C", "c"}}));
    QCOMPARE(word_rows(path), QStringList({"B|b|0", "C|c|1"}));
    db.add_word("D", "d");
    // A given place is used as it is: E shares 0 with B, and no other row moves.
    db.add_word("E", "e", 0);
    QCOMPARE(word_rows(path), QStringList({"B|b|0", "C|c|1", "D|d|2", "E|e|0"}));
    db.add_word("F", "f", 5);
    // F at 5 is now the largest, so the batch goes on with 6, 7 and 8. The repeated G is stored as
    // a row of its own, as the store does not look for duplicates.
    db.batch_add_words(words({{"G", "g"}, {"H", "h"}, {"G", "g2"}}));
    QCOMPARE(word_rows(path).mid(5), QStringList({"G|g|6", "H|h|7", "G|g2|8"}));

    // Removing from the middle leaves a gap; the next append goes after the largest.
    db.set_words(words({{"P", ""}, {"Q", ""}, {"R", ""}}));
    db.remove_word("Q");
    db.add_word("S");
    // R keeps its place 2 after Q has gone, and S gets 3: places are not closed up, so only their
    // order counts.
    QCOMPARE(word_rows(path), QStringList({"P||0", "R||2", "S||3"}));
    QCOMPARE(show(db.get_words()), QStringList({"P|", "R|", "S|"}));

    db.set_words({});
    QVERIFY(db.get_words().isEmpty());
  }

  void word_list_matches_exact_text() {
    const QString path = file("match.lvx");
    ProjectDB db(path, _clock.fn());
    db.create();
    // Two rows share the exact text "Moon", and "moon" differs only in case; the checks below need
    // both.
    db.batch_add_words(words({{"Moon", "old"}, {"moon", "lower"}, {"Moon", "newer"}}));
    const QString touched = meta(path, "modified_at");

    // Neither call may match: one differs in case, the other by a blank at the end. nullopt says
    // that nothing was found.
    QCOMPARE(db.remove_word("MOON"), std::nullopt);
    QCOMPARE(db.update_clue("Moon ", "x"), std::nullopt);
    QCOMPARE(meta(path, "modified_at"), touched);  // nothing matched, nothing written

    // Every row with the text gets the clue; the oldest row's clue comes back.
    QCOMPARE(db.update_clue("Moon", "shared"), std::optional<QString>("old"));
    QCOMPARE(word_rows(path), QStringList({"Moon|shared|1", "moon|lower|2", "Moon|shared|3"}));
    // The same clue again is written all the same.
    const QString after_first = meta(path, "modified_at");
    QVERIFY(after_first != touched);
    QCOMPARE(db.update_clue("Moon", "shared"), std::optional<QString>("shared"));
    QVERIFY(meta(path, "modified_at") != after_first);

    // Both rows with the text go, but one is reported: the oldest, at place 1. Its clue is
    // "shared" because the update above has replaced "old".
    const std::optional<RemovedWord> removed = db.remove_word("Moon");
    QVERIFY(removed);
    QCOMPARE(removed->display_text, QString("Moon"));
    QCOMPARE(removed->clue, QString("shared"));
    QCOMPARE(removed->sort_order, 1);
    QCOMPARE(word_rows(path), QStringList({"moon|lower|2"}));
  }

  // Many texts at once: every row of each, a text given twice counted once,
  // texts matched exactly, nothing written when no row matched, and nothing
  // of the removal's own left in the file.
  void remove_words_takes_every_row_of_each_text() {
    const QString path = file("remove-many.lvx");
    ProjectDB db(path, _clock.fn());
    db.create();
    db.batch_add_words(
        words({{"Moon", "old"}, {"moon", "lower"}, {"Sun", ""}, {"Moon", "newer"}, {"Star", ""}, {"Comet", ""}}));
    const QList<QStringList> schema = query(path, "SELECT * FROM sqlite_master");
    const QString touched = meta(path, "modified_at");

    QCOMPARE(db.remove_words({}), 0);
    // Differences in case and a trailing blank do not match here either, and finding no row is not
    // an error: the count is 0.
    QCOMPARE(db.remove_words({"MOON", "Sun ", "Venus"}), 0);
    QCOMPARE(meta(path, "modified_at"), touched);

    // The result counts rows, not texts: Moon has two, Star and Comet one each, which makes 4, and
    // naming Moon twice adds nothing.
    QCOMPARE(db.remove_words({"Moon", "Star", "Moon", "Comet"}), 4);
    QCOMPARE(word_rows(path), QStringList({"moon|lower|2", "Sun||3"}));
    QVERIFY(meta(path, "modified_at") != touched);
    QCOMPARE(query(path, "SELECT * FROM sqlite_master"), schema);
    QVERIFY(!db.connection().in_transaction());
  }

  void batch_add_of_nothing_writes_nothing() {
    const QString path = file("empty-batch.lvx");
    ProjectDB db(path, _clock.fn());
    db.create();
    const QString touched = meta(path, "modified_at");
    db.batch_add_words({});
    // The clock gives a later time at each reading, so an unchanged text shows that no time stamp
    // was written.
    QCOMPARE(meta(path, "modified_at"), touched);
  }

  void word_list_survives_reopening() {
    const QString path = file("persist.lvx");
    // Accents, quotes, a line break inside a clue and letters outside the Latin script must all
    // survive the way to disk and back.
    const WordList list = words({{"Été", "Saison \"chaude\""}, {"NEW YORK", "Big\nApple"}, {"漢字", ""}});
    {
      ProjectDB db(path, _clock.fn());
      db.create();
      db.set_words(list);
    }
    ProjectDB db(path, _clock.fn());
    db.open();
    QCOMPARE(show(db.get_words()), show(list));
  }

  // Adding after a row at the largest position does not wrap round to the
  // smallest one: the new rows stay at the end of the list.
  void sort_order_at_the_largest_position() {
    const QString path = file("largest.lvx");
    ProjectDB db(path, _clock.fn());
    db.create();
    db.set_words(words({{"FIRST", ""}, {"LAST", ""}}));
    // Sets the largest signed 64-bit value directly in the file, where "largest plus one" no
    // longer fits.
    exec(path, "UPDATE words SET sort_order = 9223372036854775807 WHERE display_text = 'LAST'");
    db.add_word("NEW");
    db.batch_add_words(words({{"MORE", ""}, {"OTHER", ""}}));
    // The three appended rows all share the largest place with LAST, so get_words must settle the
    // tie by the order in which they were added.
    QCOMPARE(show(db.get_words()), QStringList({"FIRST|", "LAST|", "NEW|", "MORE|", "OTHER|"}));
    QCOMPARE(word_rows(path).last(), QString("OTHER||9223372036854775807"));
    // Just below the largest: the batch fills it and goes no further.
    exec(path, "DELETE FROM words WHERE sort_order > 0; UPDATE words SET sort_order = 9223372036854775806");
    // FIRST stands at 9223372036854775806, so A gets the last free place and B shares it instead
    // of passing the limit.
    db.batch_add_words(words({{"A", ""}, {"B", ""}}));
    QCOMPARE(word_rows(path),
             QStringList({"FIRST||9223372036854775806", "A||9223372036854775807", "B||9223372036854775807"}));
  }

  // A project file deleted while open: the connection still holds the whole
  // project, but a write would go into a file that is gone and be lost with
  // the connection, so every write is refused until it is saved elsewhere.
  void writes_refused_once_the_file_has_gone_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("renamed") << "renamed";
    QTest::newRow("replaced") << "replaced";
  }

  void writes_refused_once_the_file_has_gone() {
    QFETCH(QString, how);
    const QString path = file("gone-" + how + ".lvx");
    ProjectDB db(path, _clock.fn());
    db.create();
    db.add_word("HELD", "in the connection");
    db.set_title("Still here");
    // Shows that has_moved() is false for an untouched file, so the true further down is due to
    // the change made in between.
    QVERIFY(!db.has_moved());
    if (how == "renamed") {
      QVERIFY(QFile::rename(path, path + ".moved"));
    } else {
      // On Unix a removed file stays usable for those who have it open, which is why the store can
      // still read its words below.
      for (const char* suffix : {"", "-wal", "-shm"}) QVERIFY(QFile::remove(path + suffix));
      // There is a file at the path again, but not the one the connection holds, so has_moved()
      // cannot simply ask whether the path exists.
      if (how == "replaced") write_file(path, "another file");
    }
    QVERIFY(db.has_moved());

    // The kind of error a write fails with; none when it was taken.
    const auto failure = [](const std::function<void()>& write) -> std::optional<ProjectError::Kind> {
      try {
        write();
      } catch (const ProjectError& e) {
        return e.kind();
      }
      return std::nullopt;
    };
    QCOMPARE(failure([&] { db.add_word("LOST"); }), ProjectError::Kind::FILE_MOVED);
    QCOMPARE(failure([&] { db.set_title("Lost"); }), ProjectError::Kind::FILE_MOVED);
    QCOMPARE(failure([&] { db.set_layout_seed(3); }), ProjectError::Kind::FILE_MOVED);
    QCOMPARE(failure([&] { db.push_action("add_word", {{"word", "LOST"}}); }), ProjectError::Kind::FILE_MOVED);
    // A refused write must not leave a transaction begun, or later reads and writes would run
    // inside it.
    QVERIFY(!db.connection().in_transaction());
    // Reads still see the whole project.
    QCOMPARE(show(db.get_words()), QStringList{"HELD|in the connection"});
    QCOMPARE(db.get_title(), QString("Still here"));
    QCOMPARE(db.get_layout_seed(), std::nullopt);
    // The file now at the path belongs to someone else, and the refused writes must not have
    // touched it.
    if (how == "replaced") QCOMPARE(file_bytes(path), QByteArray("another file"));
  }

  // A public write that fails part of the way leaves nothing behind: the
  // statements it ran are rolled back and a later commit cannot carry them.
  void failed_write_is_rolled_back_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("statement fails mid-batch") << "trigger";
    QTest::newRow("time stamp fails after the rows") << "clock";
  }

  void failed_write_is_rolled_back() {
    QFETCH(QString, failure);
    const QString path = file("rollback-" + failure + ".lvx");
    ProjectDB db(path, _clock.fn());
    db.create();
    db.set_words(words({{"KEEP", "k"}}));
    // The trigger is added by another connection while the store is open, because open() refuses
    // files that have triggers. The "clock" case writes only GOOD and does not set it off.
    exec(path,
         "CREATE TRIGGER no_bad BEFORE INSERT ON words WHEN NEW.display_text = 'BAD' "
         "BEGIN SELECT RAISE(ABORT, 'bad word refused'); END;");

    if (failure == "trigger") {
      try {
        // RAISE(ABORT) undoes just the failing statement and keeps the transaction open. Whatever
        // was written for GOOD before goes away only if the store itself rolls back.
        db.batch_add_words(words({{"GOOD", "g"}, {"BAD", "b"}}));
        QFAIL("the write succeeded");
      } catch (const ProjectError& e) {
        QCOMPARE(e.message(), QString("bad word refused"));
        QCOMPARE(e.kind(), ProjectError::Kind::DATABASE);
      }
    } else {
      // set_words replaces the whole list before it asks for the time, so KEEP has to come back
      // through the rollback. The clock works again afterwards, as set_title below needs it.
      _clock.fail = true;
      QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.set_words(words({{"GOOD", "g"}})));
      _clock.fail = false;
    }
    QVERIFY(!db.connection().in_transaction());
    QCOMPARE(word_rows(path), QStringList({"KEEP|k|0"}));

    db.set_title("later");  // an unrelated write that commits
    db.close();
    QCOMPARE(word_rows(path), QStringList({"KEEP|k|0"}));
    QCOMPARE(meta(path, "title"), QString("later"));
  }

  void grouped_writes_commit_once_or_not_at_all() {
    const QString path = file("grouped.lvx");
    ProjectDB db(path, _clock.fn());
    db.create();
    {
      ProjectDB::Transaction outer(db);
      db.add_word("A");
      {
        // Committing the inner scope only hands its writes to the outer one. Reading through a
        // second connection at this point is possible because write-ahead logging lets readers go
        // on beside an open write.
        ProjectDB::Transaction inner(db);
        db.add_word("B");
        inner.commit();
      }
      // Not visible to another connection until the outer scope commits.
      QCOMPARE(word_rows(path), QStringList());
      outer.commit();
    }
    QCOMPARE(word_rows(path), QStringList({"A||1", "B||2"}));
    try {
      // The exception leaves the scope without commit(), and its destructor rolls back. The word
      // and the title go together, although each is a complete write when called alone.
      ProjectDB::Transaction scope(db);
      db.add_word("C");
      db.set_title("T");
      throw std::runtime_error("abandon");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(!db.connection().in_transaction());
    QCOMPARE(word_rows(path), QStringList({"A||1", "B||2"}));
    QCOMPARE(db.get_title(), QString());
  }
};

// Provides a main without a GUI; the moc output that follows belongs to the class above and has to
// come after it.
QTEST_GUILESS_MAIN(TestProjectDB)
#include "test_project_db.moc"
