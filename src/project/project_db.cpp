#include "project/project_db.h"

#include "common/json_text.h"
#include "common/text.h"

#include <sqlite3.h>

#include <QChar>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int SCHEMA_VERSION = 1;

constexpr const char* SCHEMA_SCRIPT = R"sql(
CREATE TABLE IF NOT EXISTS project_meta (
    key   TEXT PRIMARY KEY,
    value TEXT
);
CREATE TABLE IF NOT EXISTS words (
    id           INTEGER PRIMARY KEY AUTOINCREMENT,
    display_text TEXT NOT NULL,
    clue         TEXT NOT NULL DEFAULT '',
    sort_order   INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS undo_history (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    action_type TEXT NOT NULL,
    data_json   TEXT NOT NULL,
    timestamp   REAL NOT NULL,
    undone      INTEGER NOT NULL DEFAULT 0
);
)sql";

// The tables of a project; a file holds them as plain tables, or it is no
// project.
constexpr const char* PROJECT_TABLES[] = {"project_meta", "words", "undo_history"};

// The columns that the program reads and writes, by table; a file whose
// tables lack one of them is no project of this program.
struct TableColumns {
  const char* table;
  std::initializer_list<const char*> columns;
};
const TableColumns PROJECT_COLUMNS[] = {
    {"project_meta", {"key", "value"}},
    {"words", {"id", "display_text", "clue", "sort_order"}},
    {"undo_history", {"id", "action_type", "data_json", "timestamp", "undone"}},
};

constexpr const char* INSERT_WORD = "INSERT INTO words (display_text, clue, sort_order) VALUES (?, ?, ?)";
constexpr const char* MAX_SORT_ORDER = "SELECT MAX(sort_order) FROM words";

// The digit value of a decimal digit of any script (general category Nd).
int decimal_digit(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c < 0x80) return -1;
  if (QChar::category(c) != QChar::Number_DecimalDigit) return -1;
  return QChar::digitValue(c);
}

std::string native_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The first of the project file and the write-ahead files beside it that
// cannot be written, if any. A file whose permissions allow no writing counts
// as read-only even for a user whom the system would let write it: SQLite
// gives the files it makes beside a project the project's own permissions,
// and those would then fail the owner's writes.
std::optional<QString> read_only_file(const QString& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const QString file = path + QLatin1String(suffix);
    const std::string native = native_path(file);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(native.c_str(), W_OK) != 0) return file;
  }
  return std::nullopt;
}

ProjectError not_a_project(const QString& message) { return ProjectError(ProjectError::Kind::NOT_PROJECT, message); }

// A name of the schema as SQLite compares it: ASCII letters in any case.
QByteArray schema_name(const QString& name) { return name.toUtf8().toLower(); }

// The first `count` words of an SQL statement, upper-cased, with white space
// and comments skipped as SQLite's own reader skips them.
QStringList leading_keywords(const QString& sql, int count) {
  QStringList words;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n && words.size() < count) {
    const QChar c = sql[i];
    if (c.isSpace()) {
      ++i;
    } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
      while (i < n && sql[i] != u'\n') ++i;
    } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
      const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
      i = end < 0 ? n : end + 2;
    } else {
      qsizetype j = i;
      while (j < n && (sql[j].isLetter() || sql[j] == u'_')) ++j;
      if (j == i) break;  // not a keyword: a name or a bracket follows
      words << sql.mid(i, j - i).toUpper();
      i = j;
    }
  }
  return words;
}

// Whether a schema entry of type "table" is a plain table, and not a virtual
// one whose rows come from code of its own.
bool is_plain_table(const QString& sql, std::int64_t root_page) {
  if (root_page <= 0) return false;
  QStringList words = leading_keywords(sql, 3);
  if (words.size() > 1 && (words[1] == QLatin1String("TEMP") || words[1] == QLatin1String("TEMPORARY")))
    words.removeAt(1);
  return words.size() >= 2 && words[0] == QLatin1String("CREATE") && words[1] == QLatin1String("TABLE");
}

// Removes a file left at the path of a new project, with the companion files
// that SQLite would otherwise apply to the new database.
void remove_old_project_file(const QString& path) {
  const QString files[] = {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
                           path + QStringLiteral("-journal"), path};
  for (const QString& file : files) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(native_path(file), ec);
    if (ec || !std::filesystem::exists(status)) continue;
    if (std::filesystem::is_directory(status)) continue;  // not ours to remove; opening it fails below
    std::filesystem::remove(native_path(file), ec);
    if (ec) {
      throw ProjectError(ProjectError::Kind::FILE_SYSTEM,
                         QStringLiteral("Could not replace %1: %2").arg(file, QString::fromStdString(ec.message())));
    }
  }
}

}  // namespace

// ------------------------------------------------------------------ helpers

double wall_clock_seconds() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return static_cast<double>(ns) / 1e9;
}

QString format_time_text(double seconds) { return QString::fromStdString(json_text::float_repr(seconds)); }

std::optional<std::int64_t> parse_seed_text(const QString& text_value) {
  const std::u32string s = text::to_u32(text::strip(text_value));
  std::size_t i = 0;
  const std::size_t n = s.size();

  bool negative = false;
  if (i < n && (s[i] == U'+' || s[i] == U'-')) {
    negative = s[i] == U'-';
    ++i;
  }
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t magnitude = 0;
  bool overflow = false;
  bool after_digit = false;
  bool any_digit = false;
  for (; i < n; ++i) {
    if (s[i] == U'_') {
      if (!after_digit) return std::nullopt;  // leading or doubled underscore
      after_digit = false;
      continue;
    }
    const int digit = decimal_digit(s[i]);
    if (digit < 0) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(digit);
    if (!overflow) {
      if (magnitude > (limit - d) / 10)
        overflow = true;
      else
        magnitude = magnitude * 10 + d;
    }
    after_digit = true;
    any_digit = true;
  }
  if (!any_digit || !after_digit) return std::nullopt;  // no digits, or a trailing underscore
  if (overflow) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(magnitude);
  if (magnitude == limit) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

QString payload_text(const nlohmann::ordered_json& data) {
  const std::string out = json_text::dump(data);
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

nlohmann::ordered_json parse_payload(const QString& text_value) {
  try {
    return nlohmann::ordered_json::parse(text_value.toStdString());
  } catch (const nlohmann::ordered_json::exception& e) {
    throw ProjectError(ProjectError::Kind::PAYLOAD,
                       QStringLiteral("Undo data is not valid JSON: %1").arg(QString::fromUtf8(e.what())));
  }
}

void make_parent_folders(const QString& file_path) {
  const std::filesystem::path parent = std::filesystem::path(native_path(file_path)).parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) {
    throw ProjectError(ProjectError::Kind::FILE_SYSTEM,
                       QStringLiteral("Could not create folder %1: %2")
                           .arg(QFile::decodeName(parent.c_str()), QString::fromStdString(ec.message())));
  }
}

// -------------------------------------------------------------- transaction

ProjectDB::Transaction::Transaction(ProjectDB& db) : _db(db) {
  _db._require_open();
  ++_db._transaction_depth;
}

ProjectDB::Transaction::~Transaction() {
  if (_finished || _db._transaction_depth == 0) return;  // (the store was closed meanwhile)
  if (--_db._transaction_depth == 0) _db._conn.rollback();
}

void ProjectDB::Transaction::commit() {
  if (_finished) return;
  _finished = true;
  if (_db._transaction_depth == 0) return;
  if (--_db._transaction_depth > 0) return;
  try {
    _db._conn.commit();
  } catch (...) {
    _db._conn.rollback();
    throw;
  }
}

// -------------------------------------------------------------------- store

ProjectDB::ProjectDB(QString path, ProjectClock clock)
    : _path(std::move(path)), _clock(clock ? std::move(clock) : ProjectClock(wall_clock_seconds)) {}

ProjectDB::~ProjectDB() { close(); }

template <typename Body>
void ProjectDB::_write(Body&& body) {
  _require_open();
  // A file that was deleted or moved away while open would take the write
  // and lose it with the connection.
  if (_conn.has_moved())
    throw ProjectError(ProjectError::Kind::FILE_MOVED,
                       QStringLiteral("The project file was moved or deleted: ") + _path);
  try {
    body();
    if (_transaction_depth == 0) _conn.commit();
  } catch (...) {
    if (_transaction_depth == 0) _conn.rollback();
    throw;
  }
}

void ProjectDB::_require_open() const {
  if (!_conn.is_open()) throw ProjectError(ProjectError::Kind::NOT_OPEN, QStringLiteral("No project file is open"));
}

void ProjectDB::_connect() {
  _conn.open(_path);
  _conn.exec("PRAGMA journal_mode=WAL");
  _conn.exec("PRAGMA foreign_keys=ON");
}

namespace {

// Reads the schema of the file that `reader` has open (read-only) and refuses
// a file that is no project; returns the stored schema version.
std::optional<QString> read_project_schema(SqliteDb& reader) {
  struct Entry {
    QString type;
    QString name;
    QString sql;
    std::int64_t root_page;
  };
  QList<Entry> schema;
  try {
    SqliteStatement stmt = reader.prepare("SELECT type, name, sql, rootpage FROM sqlite_master");
    while (stmt.step())
      schema.append({stmt.column_text(0), stmt.column_text(1), stmt.column_text(2), stmt.column_int64(3)});
  } catch (const ProjectError&) {
    // Reading would play back the journal, which a read-only connection may not.
    if (reader.extended_error_code() == SQLITE_READONLY_ROLLBACK)
      throw not_a_project(
          QStringLiteral("The file holds a change that another program left unfinished (a journal beside it)."));
    throw;
  }

  QSet<QByteArray> plain_tables;
  for (const Entry& entry : schema) {
    if (entry.type == QLatin1String("trigger") || entry.type == QLatin1String("view"))
      throw not_a_project(QStringLiteral("The file defines triggers or views, which a crossword project never holds."));
    if (entry.type == QLatin1String("table") && is_plain_table(entry.sql, entry.root_page))
      plain_tables.insert(schema_name(entry.name));
  }
  for (const char* table : PROJECT_TABLES) {
    if (plain_tables.contains(QByteArray(table))) continue;
    const bool exists = std::any_of(schema.begin(), schema.end(),
                                    [&](const Entry& entry) { return schema_name(entry.name) == QByteArray(table); });
    if (exists)
      throw not_a_project(QStringLiteral("\"%1\" in the file is not a plain table.").arg(QLatin1String(table)));
    throw not_a_project(QStringLiteral("no such table: %1").arg(QLatin1String(table)));
  }
  for (const TableColumns& table : PROJECT_COLUMNS) {
    QSet<QByteArray> columns;
    SqliteStatement stmt = reader.prepare("SELECT name FROM pragma_table_info(?)");
    stmt.bind_all(QString::fromLatin1(table.table));
    while (stmt.step()) columns.insert(schema_name(stmt.column_text(0)));
    for (const char* column : table.columns) {
      if (!columns.contains(QByteArray(column)))
        throw not_a_project(
            QStringLiteral("no such column: %1.%2").arg(QLatin1String(table.table), QLatin1String(column)));
    }
  }

  SqliteStatement stmt = reader.prepare("SELECT value FROM project_meta WHERE key = 'schema_version'");
  if (!stmt.step()) return std::nullopt;
  return stmt.column_optional_text(0);
}

}  // namespace

std::optional<QString> ProjectDB::_inspect() const {
  // A reader of a file in write-ahead-log mode makes the log and its index
  // beside the file, and leaves them there. When the file is refused, the
  // ones it made go again: an empty log holds nothing of anyone's.
  const std::string wal = native_path(_path + QStringLiteral("-wal"));
  const std::string shm = native_path(_path + QStringLiteral("-shm"));
  std::error_code ec;
  const bool had_wal = std::filesystem::exists(wal, ec);
  const bool had_shm = std::filesystem::exists(shm, ec);
  SqliteDb reader;
  try {
    reader.open_read_only(_path);
    return read_project_schema(reader);
  } catch (const ProjectError&) {
    reader.close();
    if (!had_wal && std::filesystem::exists(wal, ec) && std::filesystem::file_size(wal, ec) == 0 && !ec) {
      std::filesystem::remove(wal, ec);
      if (!had_shm) std::filesystem::remove(shm, ec);
    }
    throw;
  }
}

void ProjectDB::_create_tables() {
  _conn.commit();
  _conn.exec(SCHEMA_SCRIPT);
}

std::optional<QString> ProjectDB::_get_meta(const QString& key) {
  _require_open();
  SqliteStatement stmt = _conn.prepare("SELECT value FROM project_meta WHERE key = ?");
  stmt.bind_all(key);
  if (!stmt.step()) return std::nullopt;
  return stmt.column_optional_text(0);
}

void ProjectDB::_set_meta(const QString& key, const QString& value) {
  _conn.write("INSERT OR REPLACE INTO project_meta (key, value) VALUES (?, ?)", key, value);
}

QString ProjectDB::_time_text() { return format_time_text(_clock()); }

void ProjectDB::_touch() { _set_meta(QStringLiteral("modified_at"), _time_text()); }

void ProjectDB::create() {
  make_parent_folders(_path);
  _disconnect();
  // The file of a project open elsewhere is not replaced under its feet.
  lock();
  try {
    remove_old_project_file(_path);
    _connect();
  } catch (...) {
    if (!is_open()) _lock.reset();
    throw;
  }
  _write([&] {
    _create_tables();
    _set_meta(QStringLiteral("schema_version"), QString::number(SCHEMA_VERSION));
    _set_meta(QStringLiteral("created_at"), _time_text());
    _set_meta(QStringLiteral("modified_at"), _time_text());
    _set_meta(QStringLiteral("title"), QString());
  });
}

void ProjectDB::open() {
  std::error_code ec;
  if (!std::filesystem::exists(native_path(_path), ec))
    throw ProjectError(ProjectError::Kind::NOT_FOUND, QStringLiteral("Project file not found: ") + _path);
  // Every edit is written at once, so a file that cannot take writes is
  // refused before SQLite makes its write-ahead files beside it.
  if (const std::optional<QString> locked = read_only_file(_path))
    throw ProjectError(ProjectError::Kind::FILE_SYSTEM, *locked + QStringLiteral(" is read-only"));
  _disconnect();
  // A project open elsewhere is refused before anything reads it.
  lock();
  std::optional<QString> version;
  try {
    // What the file is, is read without writing to it: a file that is
    // refused stays exactly as it was.
    version = _inspect();
    _connect();
  } catch (...) {
    if (!is_open()) _lock.reset();
    throw;
  }
  if (version) return;
  // A project written without its schema version (it holds all three tables).
  _write([&] { _set_meta(QStringLiteral("schema_version"), QString::number(SCHEMA_VERSION)); });
}

void ProjectDB::close() {
  _disconnect();
  _lock.reset();
}

void ProjectDB::_disconnect() {
  if (_conn.is_open()) _conn.close();
  _transaction_depth = 0;
}

void ProjectDB::lock() {
  if (!_lock) _lock = std::make_shared<ProjectLock>(_path);
}

void ProjectDB::share_lock(const ProjectDB& other) {
  if (other._lock && other._lock->file() == project_lock_path(_path)) _lock = other._lock;
}

bool ProjectDB::has_moved() const { return _conn.has_moved(); }

QString ProjectDB::get_title() {
  const std::optional<QString> title = _get_meta(QStringLiteral("title"));
  return title ? *title : QString();
}

void ProjectDB::set_title(const QString& title) {
  _write([&] {
    _set_meta(QStringLiteral("title"), title);
    _touch();
  });
}

std::optional<std::int64_t> ProjectDB::get_layout_seed() {
  const std::optional<QString> value = _get_meta(QStringLiteral("layout_seed"));
  if (!value) return std::nullopt;
  return parse_seed_text(*value);
}

void ProjectDB::set_layout_seed(std::optional<std::int64_t> seed) {
  _write([&] {
    _set_meta(QStringLiteral("layout_seed"), seed ? QString::number(*seed) : QString(QStringLiteral("")));
    _touch();
  });
}

// ---------------------------------------------------------------- word list

namespace {

// The position after `position`; the largest one stays the largest (rows
// that share it keep the order of their ids).
std::int64_t position_after(std::int64_t position) {
  return position < std::numeric_limits<std::int64_t>::max() ? position + 1 : position;
}

// Inserts the pairs in order, at `sort_order` first, first + 1, ...
void insert_words(SqliteDb& conn, const WordList& words, std::int64_t first) {
  SqliteStatement insert = conn.prepare_write(INSERT_WORD);
  std::int64_t position = first;
  for (const WordPair& pair : words) {
    insert.reset();
    insert.bind_all(pair.display_text, pair.clue, position);
    insert.run();
    position = position_after(position);
  }
}

std::int64_t next_sort_order(SqliteDb& conn) {
  SqliteStatement stmt = conn.prepare(MAX_SORT_ORDER);
  if (!stmt.step() || stmt.column_is_null(0)) return 1;
  return position_after(stmt.column_int64(0));
}

}  // namespace

WordList ProjectDB::get_words() {
  _require_open();
  SqliteStatement stmt = _conn.prepare("SELECT display_text, clue FROM words ORDER BY sort_order, id");
  WordList words;
  while (stmt.step()) words.append(WordPair{stmt.column_text(0), stmt.column_text(1)});
  return words;
}

void ProjectDB::set_words(const WordList& words) {
  _write([&] {
    _conn.write("DELETE FROM words");
    insert_words(_conn, words, 0);
    _touch();
  });
}

void ProjectDB::add_word(const QString& display_text, const QString& clue, std::optional<std::int64_t> sort_order) {
  _write([&] {
    const std::int64_t position = sort_order ? *sort_order : next_sort_order(_conn);
    _conn.write(INSERT_WORD, display_text, clue, position);
    _touch();
  });
}

void ProjectDB::batch_add_words(const WordList& words) {
  _require_open();
  if (words.isEmpty()) return;
  _write([&] {
    insert_words(_conn, words, next_sort_order(_conn));
    _touch();
  });
}

std::optional<RemovedWord> ProjectDB::remove_word(const QString& display_text) {
  _require_open();
  std::optional<RemovedWord> removed;
  {
    SqliteStatement stmt = _conn.prepare("SELECT display_text, clue, sort_order FROM words WHERE display_text = ?");
    stmt.bind_all(display_text);
    if (!stmt.step()) return std::nullopt;
    removed = RemovedWord{stmt.column_text(0), stmt.column_text(1), stmt.column_int64(2)};
  }
  _write([&] {
    _conn.write("DELETE FROM words WHERE display_text = ?", display_text);
    _touch();
  });
  return removed;
}

std::int64_t ProjectDB::remove_words(const QStringList& texts) {
  _require_open();
  if (texts.isEmpty()) return 0;
  std::int64_t removed = 0;
  _write([&] {
    // The texts go into a table of this connection's own, which the file
    // never holds, so that one statement deletes all their rows in one pass
    // over the list, comparing the texts as `display_text = ?` does.
    _conn.write("CREATE TEMP TABLE IF NOT EXISTS removed_texts (display_text TEXT)");
    _conn.write("DELETE FROM temp.removed_texts");
    {
      SqliteStatement insert = _conn.prepare_write("INSERT INTO temp.removed_texts (display_text) VALUES (?)");
      for (const QString& text : texts) {
        insert.reset();
        insert.bind_all(text);
        insert.run();
      }
    }
    _conn.write("DELETE FROM main.words WHERE display_text IN (SELECT display_text FROM temp.removed_texts)");
    removed = _conn.changes();
    _conn.write("DROP TABLE temp.removed_texts");
    if (removed > 0) _touch();
  });
  return removed;
}

std::optional<QString> ProjectDB::update_clue(const QString& display_text, const QString& clue) {
  _require_open();
  QString old_clue;
  {
    SqliteStatement stmt = _conn.prepare("SELECT clue FROM words WHERE display_text = ?");
    stmt.bind_all(display_text);
    if (!stmt.step()) return std::nullopt;
    old_clue = stmt.column_text(0);
  }
  _write([&] {
    _conn.write("UPDATE words SET clue = ? WHERE display_text = ?", clue, display_text);
    _touch();
  });
  return old_clue;
}

// ----------------------------------------------------------------- undo log

std::int64_t ProjectDB::push_action(const QString& action_type, const nlohmann::ordered_json& data) {
  std::int64_t id = 0;
  _write([&] {
    _conn.write("DELETE FROM undo_history WHERE undone = 1");
    const QString text_value = payload_text(data);
    const double now = _clock();
    _conn.write("INSERT INTO undo_history (action_type, data_json, timestamp, undone) VALUES (?, ?, ?, 0)", action_type,
                text_value, now);
    id = _conn.last_insert_rowid();
  });
  return id;
}

std::optional<UndoAction> ProjectDB::_peek(const char* sql) {
  _require_open();
  SqliteStatement stmt = _conn.prepare(sql);
  if (!stmt.step()) return std::nullopt;
  return UndoAction{stmt.column_int64(0), stmt.column_text(1), parse_payload(stmt.column_text(2))};
}

std::optional<UndoAction> ProjectDB::peek_undo() {
  return _peek("SELECT id, action_type, data_json FROM undo_history WHERE undone = 0 ORDER BY id DESC LIMIT 1");
}

std::optional<UndoAction> ProjectDB::peek_redo() {
  return _peek("SELECT id, action_type, data_json FROM undo_history WHERE undone = 1 ORDER BY id ASC LIMIT 1");
}

void ProjectDB::mark_undone(std::int64_t action_id) {
  _write([&] { _conn.write("UPDATE undo_history SET undone = 1 WHERE id = ?", action_id); });
}

void ProjectDB::mark_redone(std::int64_t action_id) {
  _write([&] { _conn.write("UPDATE undo_history SET undone = 0 WHERE id = ?", action_id); });
}

namespace {

bool count_positive(SqliteDb& conn, const char* sql) {
  SqliteStatement stmt = conn.prepare(sql);
  return stmt.step() && stmt.column_int64(0) > 0;
}

}  // namespace

bool ProjectDB::can_undo() {
  _require_open();
  return count_positive(_conn, "SELECT COUNT(*) FROM undo_history WHERE undone = 0");
}

bool ProjectDB::can_redo() {
  _require_open();
  return count_positive(_conn, "SELECT COUNT(*) FROM undo_history WHERE undone = 1");
}

void ProjectDB::clear_history() {
  _write([&] { _conn.write("DELETE FROM undo_history"); });
}
