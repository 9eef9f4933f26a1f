#pragma once
// A thin RAII layer over the SQLite C API: one connection (SqliteDb) and its
// prepared statements (SqliteStatement). SQL text is always fixed; values go
// in through bound "?" parameters only. Every SQLite failure is thrown as a
// ProjectError of kind Database carrying SQLite's own message.
//
// Transactions follow the classic deferred rule: a write statement run while
// no transaction is open first begins one (`write`), reads and pragmas run in
// autocommit mode, and `commit` ends whatever is open.
//
// Every connection is defensive: the file's schema is not trusted to call
// functions with side effects, and no statement may damage the file's own
// structure. (Which files are opened at all is the project store's rule.)

#include "project/project_error.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : _db(db), _stmt(stmt) {}
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters are numbered from 1, as in SQLite.
  void bind(int index, const QString& value);
  void bind(int index, std::int64_t value);
  void bind(int index, int value) { bind(index, static_cast<std::int64_t>(value)); }
  void bind(int index, double value);

  // Binds the values to parameters 1, 2, ... in order.
  template <typename... Args>
  void bind_all(const Args&... args) {
    int index = 1;
    (bind(index++, args), ...);
  }

  // Advances the statement: true when a row is available, false when done.
  bool step();
  // Runs the statement to its end, discarding any rows.
  void run();
  // Makes the statement ready to run again; bindings are kept.
  void reset();

  bool column_is_null(int column) const;
  QString column_text(int column) const;  // NULL reads as the empty text
  std::optional<QString> column_optional_text(int column) const;
  std::int64_t column_int64(int column) const;

 private:
  [[noreturn]] void _fail(int rc) const;

  sqlite3* _db = nullptr;
  sqlite3_stmt* _stmt = nullptr;
};

class SqliteDb {
 public:
  // How long a statement waits for a lock that another connection holds
  // before it fails as busy, unless the caller says otherwise.
  static constexpr int BUSY_TIMEOUT_MS = 5000;

  SqliteDb() = default;
  ~SqliteDb();
  SqliteDb(SqliteDb&& other) noexcept
      : _db(std::exchange(other._db, nullptr)), _path(std::exchange(other._path, QString())) {}
  SqliteDb& operator=(SqliteDb&& other) noexcept;
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Opens the database file for reading and writing, creating it when it is
  // missing, with a busy timeout of `busy_timeout_ms`. The path is always a
  // file path, never a URI or a special name. Throws on failure and stays
  // closed. While it is open the file counts as held (common/held_files.h).
  void open(const QString& path, int busy_timeout_ms = BUSY_TIMEOUT_MS);
  // Opens an existing database file for reading only: nothing is created and
  // nothing is written, not even the playback of a journal left by another
  // program (a read then fails with SQLITE_READONLY_ROLLBACK).
  void open_read_only(const QString& path, int busy_timeout_ms = BUSY_TIMEOUT_MS);
  // Closes the connection; a transaction still open is discarded.
  void close() noexcept;
  bool is_open() const { return _db != nullptr; }

  SqliteStatement prepare(const char* sql);
  // Runs one or more statements, each in its own automatic transaction.
  void exec(const char* sql);
  // Runs a statement that changes rows: begins a deferred transaction first
  // when none is open, binds `args` to its parameters and runs it.
  template <typename... Args>
  void write(const char* sql, const Args&... args) {
    SqliteStatement stmt = prepare_write(sql);
    stmt.bind_all(args...);
    stmt.run();
  }
  // Prepares a write statement after making sure a transaction is open; for
  // statements run once per parameter row.
  SqliteStatement prepare_write(const char* sql);

  bool in_transaction() const;
  void begin();              // BEGIN (deferred) when no transaction is open
  void commit();             // COMMIT when a transaction is open
  void rollback() noexcept;  // ROLLBACK when a transaction is open; never throws
  std::int64_t last_insert_rowid() const;
  // The rows that the last finished INSERT, UPDATE or DELETE changed.
  std::int64_t changes() const;
  // SQLite's extended result code of the last failed call on the connection.
  int extended_error_code() const;
  // Whether the file that the connection has open is no longer at its path
  // (deleted, renamed or replaced), as SQLite itself tells; false when
  // closed. Opens nothing beside the connection's own file.
  bool has_moved() const;

  // Copies the whole "main" database of this connection into the "main"
  // database of `destination` with SQLite's online backup. A busy or locked
  // step is retried for up to `busy_timeout_ms`; any other failure throws.
  void backup_to(SqliteDb& destination, int busy_timeout_ms = BUSY_TIMEOUT_MS);

 private:
  [[noreturn]] void _fail(int rc) const;
  void _open(const QString& path, int flags, int busy_timeout_ms);

  sqlite3* _db = nullptr;
  QString _path;  // as given to `open`, registered as held while open
};
