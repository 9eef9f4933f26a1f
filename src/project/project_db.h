#pragma once
// One crossword project file (".lvx"): a SQLite 3 database in write-ahead-log
// mode with three tables: `project_meta` (key/value metadata: schema version,
// creation and modification times, title, layout seed), `words` (the word
// list with clues, in `sort_order`) and `undo_history` (the persistent undo
// and redo log).
//
// Nothing of the project is held in memory: every read goes to the file and
// every public write ends with its own commit, so the file is always up to
// date. A public write that fails is rolled back as a whole. Several public
// writes can be grouped into one commit with ProjectDB::Transaction.
//
// All failures are thrown as ProjectError (see project/project_error.h).

#include "project/project_error.h"
#include "project/project_lock.h"
#include "project/sqlite_db.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The clock of the time stamps: seconds since the Unix epoch (UTC).
using ProjectClock = std::function<double()>;

// The wall clock, as seconds since the Unix epoch with its fraction.
double wall_clock_seconds();

// One entry of the word list: the word or phrase as entered, and its clue.
struct WordPair {
  QString display_text;
  QString clue;

  friend bool operator==(const WordPair&, const WordPair&) = default;
};
using WordList = QList<WordPair>;

// The stored row that `ProjectDB::remove_word` removed (the oldest match).
struct RemovedWord {
  QString display_text;
  QString clue;
  std::int64_t sort_order = 0;
};

// One entry of the undo log. `data` is the payload, a JSON object whose
// members keep the order in which they were written.
struct UndoAction {
  std::int64_t id = 0;
  QString action_type;
  nlohmann::ordered_json data;
};

// The time text of the metadata: the shortest decimal text that reads back
// as the same double, in positional notation with at least one digit after
// the point ("1700000000.0", "1700000000.1234567"). Values from 1e16 upward
// or below 1e-4 are written with an exponent ("1e+16").
QString format_time_text(double seconds);

// Reads a stored layout seed: optional surrounding white space, an optional
// "+" or "-", then decimal digits (of any script), where single underscores
// may stand between two digits. Anything else, and any value outside the
// 64-bit range, gives no seed.
std::optional<std::int64_t> parse_seed_text(const QString& text);

// The one-line JSON text of an undo payload: ", " and ": " separators,
// members in their order, non-ASCII characters written as themselves, control
// characters escaped (\b \f \n \r \t, else \u00xx).
QString payload_text(const nlohmann::ordered_json& data);

// Parses a stored payload, keeping the order of its members; text that is not
// valid JSON throws ProjectError (Kind::Payload).
nlohmann::ordered_json parse_payload(const QString& text);

// Makes the folder that is to hold `file_path`, with all missing parents.
// Throws ProjectError (Kind::FileSystem) when it cannot be made.
void make_parent_folders(const QString& file_path);

class ProjectDB {
 public:
  // Groups the public writes made while it lives into one transaction: their
  // own commits are held back and `commit()` commits them all at once. When
  // the scope ends without `commit()` (an error was thrown), everything
  // written inside it is rolled back. Scopes may nest; only the outermost one
  // commits or rolls back. An error thrown inside the scope must be allowed
  // to leave it.
  class Transaction {
   public:
    explicit Transaction(ProjectDB& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    ProjectDB& _db;
    bool _finished = false;
  };

  // Keeps the path; touches no file. The store starts closed. `clock` gives
  // the time stamps (the wall clock when empty).
  explicit ProjectDB(QString path, ProjectClock clock = {});
  ~ProjectDB();  // closes a connection still held, without committing
  ProjectDB(const ProjectDB&) = delete;
  ProjectDB& operator=(const ProjectDB&) = delete;

  // ---- lifecycle

  // Creates a new, empty project file: makes the missing folders, takes the
  // project's lock (see lock()), replaces a file already at the path (with
  // its "-wal", "-shm" and "-journal" companions), creates the tables and
  // writes `schema_version` "1", `created_at`, `modified_at` and an empty
  // `title`. The store is open from the moment the connection is made.
  void create();
  // Opens an existing project file. The project's lock is taken first (see
  // lock()). What the file is, is then read through a read-only connection,
  // and a file that is no project is refused and left exactly as it was:
  // nothing there ("Project file not found: " and the path), a file that is
  // no SQLite database (SQLite's error), one with a journal that another
  // program left unfinished, one that defines triggers or views, one without
  // all three tables as plain tables, and one whose tables lack a column
  // that the program reads or writes. Only then is the file opened for
  // writing. A project without `schema_version` gets `schema_version` "1".
  void open();
  // Closes the connection, if one is held, and then releases the lock.
  void close();

  // Takes the project's lock file (project/project_lock.h), unless this store
  // holds it already; create() and open() take it before they connect. A
  // project held by another store, here or in another copy of the program,
  // is refused with ProjectError (LOCKED). The lock is released when a
  // create() or open() fails before it connected, and by close().
  void lock();
  // Shares the lock that `other` holds when it is the lock of this store's
  // path too (a Save As onto the open project's own file), so that this
  // store need not, and cannot, take it a second time.
  void share_lock(const ProjectDB& other);

  const QString& path() const { return _path; }
  bool is_open() const { return _conn.is_open(); }
  // Whether the open file is no longer at the path (deleted, renamed or
  // replaced). Every write is then refused with ProjectError (FILE_MOVED),
  // while reads, and a Save As copy, still see the whole project.
  bool has_moved() const;

  // ---- metadata

  // The stored title; the empty text when none is stored.
  QString get_title();
  void set_title(const QString& title);
  // The stored layout seed; none when it is missing, cleared or unreadable.
  std::optional<std::int64_t> get_layout_seed();
  // Stores the seed as decimal text, or the empty text for no seed. Touches
  // neither the word list nor the undo log.
  void set_layout_seed(std::optional<std::int64_t> seed);

  // ---- word list (words are found by their exact display text; texts are
  // not unique and an operation by text acts on every matching row)

  // The word list in ascending `sort_order` (rows that share one in the order
  // they were added).
  WordList get_words();
  // Replaces the whole list; the rows get `sort_order` 0, 1, 2, ...
  void set_words(const WordList& words);
  // Adds one row, at `sort_order` when given, else after the largest stored
  // `sort_order` (1 in an empty list).
  void add_word(const QString& display_text, const QString& clue = QString(),
                std::optional<std::int64_t> sort_order = std::nullopt);
  // Appends all pairs after the largest stored `sort_order` with one commit,
  // the same rows as add_word without a place for each pair in turn; an
  // empty list writes nothing.
  void batch_add_words(const WordList& words);
  // Deletes every row with that text and returns the oldest of them; none
  // (and nothing written) when no row matched.
  std::optional<RemovedWord> remove_word(const QString& display_text);
  // Deletes every row whose text is one of `texts`, with one commit and in
  // one pass over the list, the same rows as remove_word for each text in
  // turn; returns how many rows went. When none matched, nothing is written.
  std::int64_t remove_words(const QStringList& texts);
  // Gives every row with that text the clue and returns the former clue of
  // the oldest of them; none (and nothing written) when no row matched.
  std::optional<QString> update_clue(const QString& display_text, const QString& clue);

  // ---- undo log (two stacks: active rows, newest on top, and undone rows,
  // the one undone last on top; the log never touches `modified_at`)

  // Drops every undone action and appends this one as active; returns its id.
  std::int64_t push_action(const QString& action_type, const nlohmann::ordered_json& data);
  // The newest active action.
  std::optional<UndoAction> peek_undo();
  // The earliest undone action (the one undone last).
  std::optional<UndoAction> peek_redo();
  void mark_undone(std::int64_t action_id);
  void mark_redone(std::int64_t action_id);
  bool can_undo();
  bool can_redo();
  void clear_history();

  // The open connection, the source of a Save As copy.
  SqliteDb& connection() { return _conn; }

 private:
  // Runs one public write: `body` and then one commit; when anything fails,
  // the write is rolled back (unless a Transaction scope owns it).
  template <typename Body>
  void _write(Body&& body);
  void _require_open() const;
  // Reads what the file at the path is through a read-only connection and
  // refuses a file that is no project; returns the stored schema version.
  std::optional<QString> _inspect() const;
  // Opens the connection for reading and writing, in write-ahead-log mode.
  void _connect();
  // Closes the connection, if one is held; the lock stays.
  void _disconnect();
  void _create_tables();
  std::optional<QString> _get_meta(const QString& key);
  void _set_meta(const QString& key, const QString& value);
  void _touch();
  QString _time_text();
  std::optional<UndoAction> _peek(const char* sql);

  QString _path;
  ProjectClock _clock;
  SqliteDb _conn;
  int _transaction_depth = 0;
  // The project's lock; shared with the store of a Save As onto the same file.
  std::shared_ptr<ProjectLock> _lock;
};
