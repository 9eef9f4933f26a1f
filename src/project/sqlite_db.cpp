/*
 * Runs SQL against one SQLite file: a connection object owns the database handle, and move-only
 * statement objects own the prepared statements made from it. A caller opens a path, prepares a
 * statement, binds values, steps and reads columns. Writes go through prepare_write, which makes
 * sure a transaction is open, and that transaction then lasts over several statements until commit
 * or rollback. The path is registered as held from a successful open until close, so the handle
 * and the registration have to change together.
 */
#include "project/sqlite_db.h"

#include "common/held_files.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QThread>

#include <chrono>

namespace {

// The connection's message describes its latest failed call, so this has to run before another
// call on the same connection replaces the text. Without a handle, only the general text for the
// code is left.
ProjectError database_error(sqlite3* db, int rc) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return ProjectError(ProjectError::Kind::DATABASE, QString::fromUtf8(message));
}

}  // namespace

// ---------------------------------------------------------------- statement

SqliteStatement::~SqliteStatement() {
  if (_stmt != nullptr) sqlite3_finalize(_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : _db(std::exchange(other._db, nullptr)), _stmt(std::exchange(other._stmt, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  // Without this check a self-assignment would finalize the very handle it is about to take over.
  if (this != &other) {
    if (_stmt != nullptr) sqlite3_finalize(_stmt);
    _db = std::exchange(other._db, nullptr);
    _stmt = std::exchange(other._stmt, nullptr);
  }
  return *this;
}

void SqliteStatement::_fail(int rc) const { throw database_error(_db, rc); }

void SqliteStatement::bind(int index, const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  // A null QString still binds as the empty text, never as NULL.
  const char* data = utf8.constData() != nullptr ? utf8.constData() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `utf8` is gone when this
  // method returns, long before the statement runs.
  const int rc =
      sqlite3_bind_text64(_stmt, index, data, static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) _fail(rc);
}

void SqliteStatement::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(_stmt, index, static_cast<sqlite3_int64>(value));
  if (rc != SQLITE_OK) _fail(rc);
}

void SqliteStatement::bind(int index, double value) {
  const int rc = sqlite3_bind_double(_stmt, index, value);
  if (rc != SQLITE_OK) _fail(rc);
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Reset so that the statement releases what it holds; the error message of
  // the connection stays the one of the failed step.
  sqlite3_reset(_stmt);
  _fail(rc);
}

void SqliteStatement::run() {
  while (step()) {
  }
}

// The result is ignored on purpose: sqlite3_reset repeats the error of the last step, and step()
// has already thrown that one.
void SqliteStatement::reset() { sqlite3_reset(_stmt); }

bool SqliteStatement::column_is_null(int column) const { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }

QString SqliteStatement::column_text(int column) const {
  // The text is fetched before its size: sqlite3_column_text may convert the value to UTF-8, and
  // the byte count has to be that of the converted form.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
  const int size = sqlite3_column_bytes(_stmt, column);
  if (text == nullptr) return QString();
  return QString::fromUtf8(text, size);
}

std::optional<QString> SqliteStatement::column_optional_text(int column) const {
  if (column_is_null(column)) return std::nullopt;
  return column_text(column);
}

std::int64_t SqliteStatement::column_int64(int column) const {
  return static_cast<std::int64_t>(sqlite3_column_int64(_stmt, column));
}

// --------------------------------------------------------------- connection

SqliteDb::~SqliteDb() { close(); }

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
  if (this != &other) {
    // Closing first releases this object's own held path. The other connection's registration is
    // then taken over along with its path, so there is no second hold.
    close();
    _db = std::exchange(other._db, nullptr);
    _path = std::exchange(other._path, QString());
  }
  return *this;
}

void SqliteDb::_fail(int rc) const { throw database_error(_db, rc); }

void SqliteDb::open(const QString& path, int busy_timeout_ms) {
  _open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, busy_timeout_ms);
}

void SqliteDb::open_read_only(const QString& path, int busy_timeout_ms) {
  _open(path, SQLITE_OPEN_READONLY, busy_timeout_ms);
}

void SqliteDb::_open(const QString& path, int flags, int busy_timeout_ms) {
  close();
  sqlite3* db = nullptr;
  // A relative name is anchored at the current folder, so that names such as
  // ":memory:", "" or "file:...?..." (read as a URI by this SQLite build) always
  // mean a file of that name.
  const QByteArray name = (path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("./") + path).toUtf8();
  const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The error is built before the handle is closed, since the message lives in the handle.
    ProjectError error = database_error(db, rc);
    sqlite3_close_v2(db);  // a handle is returned even on failure (or null)
    throw error;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, busy_timeout_ms);
  // The file's schema is not trusted to call functions with side effects,
  // and no statement may damage the file's own structure.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // The members are set only after the open succeeded, so a failed open leaves the object closed
  // and nothing registered as held.
  _db = db;
  _path = path;
  held_files::hold(_path);
}

void SqliteDb::close() noexcept {
  if (_db != nullptr) {
    // With sqlite3_close_v2, statements that are still alive keep the handle in existence until
    // they are finalized; plain sqlite3_close would refuse to close in that case.
    sqlite3_close_v2(_db);
    _db = nullptr;
    held_files::release(_path);
    _path.clear();
  }
}

SqliteStatement SqliteDb::prepare(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(_db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    _fail(rc);
  }
  return SqliteStatement(_db, stmt);
}

void SqliteDb::exec(const char* sql) {
  const int rc = sqlite3_exec(_db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) _fail(rc);
}

SqliteStatement SqliteDb::prepare_write(const char* sql) {
  // Preparing comes before begin, so SQL that does not compile throws without leaving a new
  // transaction open.
  SqliteStatement stmt = prepare(sql);
  begin();
  return stmt;
}

// SQLite itself is asked instead of a flag being kept, because some errors make it roll back a
// transaction on its own.
bool SqliteDb::in_transaction() const { return _db != nullptr && sqlite3_get_autocommit(_db) == 0; }

void SqliteDb::begin() {
  if (!in_transaction()) exec("BEGIN");
}

void SqliteDb::commit() {
  // A COMMIT that fails as busy leaves the transaction open, so the caller can still try again or
  // roll back.
  if (in_transaction()) exec("COMMIT");
}

void SqliteDb::rollback() noexcept {
  // This calls SQLite directly because exec() throws, which would end the program inside a
  // noexcept method.
  if (in_transaction()) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::int64_t SqliteDb::last_insert_rowid() const { return static_cast<std::int64_t>(sqlite3_last_insert_rowid(_db)); }

std::int64_t SqliteDb::changes() const { return static_cast<std::int64_t>(sqlite3_changes64(_db)); }

int SqliteDb::extended_error_code() const { return _db != nullptr ? sqlite3_extended_errcode(_db) : SQLITE_OK; }

bool SqliteDb::has_moved() const {
  if (_db == nullptr) return false;
  int moved = 0;
  if (sqlite3_file_control(_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
  return moved != 0;
}

void SqliteDb::backup_to(SqliteDb& destination, int busy_timeout_ms) {
  sqlite3_backup* backup = sqlite3_backup_init(destination._db, "main", _db, "main");
  // A backup that cannot start leaves its error in the destination connection, not in the source.
  if (backup == nullptr) destination._fail(sqlite3_errcode(destination._db));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms);
  int rc = SQLITE_OK;
  for (;;) {
    rc = sqlite3_backup_step(backup, -1);
    // Extended codes carry the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xff gives 5, which is SQLITE_BUSY, so it is retried too.
    const int primary = rc & 0xff;
    if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED) break;
    // The deadline is tested after a step, so one attempt is made even with a timeout of 0.
    if (std::chrono::steady_clock::now() >= deadline) break;
    QThread::msleep(20);
  }
  // Finishing is needed whatever the outcome, as it frees the backup object. It returns SQLITE_OK
  // when the last step was merely busy or locked, which is why `rc` is checked as well.
  const int finish_rc = sqlite3_backup_finish(backup);
  if (rc == SQLITE_DONE && finish_rc == SQLITE_OK) return;
  if (finish_rc != SQLITE_OK) destination._fail(finish_rc);
  // The step stopped short of the end without an error of its own.
  throw ProjectError(ProjectError::Kind::DATABASE, QString::fromUtf8(sqlite3_errstr(rc)));
}
