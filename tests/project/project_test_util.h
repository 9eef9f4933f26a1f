#pragma once
// Helpers for the project file tests: a pinned clock, raw SQL access to a file
// through a connection of its own, and file snapshots.

#include "project/project_db.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace testutil {

// A clock that starts at `start` and moves by `step` seconds per reading.
// `fail` makes the next readings throw, to break a write part of the way.
struct SteppingClock {
  double next = 1700000000.0;
  double step = 0.25;
  bool fail = false;

  ProjectClock fn() {
    return [this] {
      if (fail) throw std::runtime_error("clock failure");
      const double now = next;
      next += step;
      return now;
    };
  }
};

// Runs `sql` on its own connection to `path` and returns every row, each
// column as text ("NULL" for a null).
inline QList<QStringList> query(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    throw std::runtime_error("cannot open " + path.toStdString());
  }
  sqlite3_busy_timeout(db, 5000);
  QList<QStringList> rows;
  sqlite3_stmt* stmt = nullptr;
  const char* tail = sql;
  while (tail != nullptr && *tail != '\0') {
    if (sqlite3_prepare_v2(db, tail, -1, &stmt, &tail) != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(db);
      sqlite3_close_v2(db);
      throw std::runtime_error(message);
    }
    if (stmt == nullptr) break;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      QStringList row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
          row << QStringLiteral("NULL");
        else
          row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
      }
      rows << row;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
      const std::string message = sqlite3_errmsg(db);
      sqlite3_close_v2(db);
      throw std::runtime_error(message);
    }
  }
  sqlite3_close_v2(db);
  return rows;
}

inline void exec(const QString& path, const char* sql) { query(path, sql); }

// The value of one meta key, or "MISSING".
inline QString meta(const QString& path, const QString& key) {
  for (const QStringList& row : query(path, "SELECT key, value FROM project_meta"))
    if (row[0] == key) return row[1];
  return QStringLiteral("MISSING");
}

// The rows of `words` as "display_text|clue|sort_order", by id.
inline QStringList word_rows(const QString& path) {
  QStringList out;
  for (const QStringList& row : query(path, "SELECT display_text, clue, sort_order FROM words ORDER BY id"))
    out << row.join(QLatin1Char('|'));
  return out;
}

// The rows of `undo_history` as "id|action_type|data_json|undone", by id.
inline QStringList log_rows(const QString& path) {
  QStringList out;
  for (const QStringList& row : query(path, "SELECT id, action_type, data_json, undone FROM undo_history ORDER BY id"))
    out << row.join(QLatin1Char('|'));
  return out;
}

inline QByteArray file_bytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return file.readAll();
}

inline void write_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write");
  file.write(bytes);
}

inline WordList words(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  WordList out;
  for (const auto& [w, c] : pairs) out.append(WordPair{QString::fromUtf8(w), QString::fromUtf8(c)});
  return out;
}

// A word list as "word|clue" texts, for readable comparisons.
inline QStringList show(const WordList& list) {
  QStringList out;
  for (const WordPair& pair : list) out << pair.display_text + QLatin1Char('|') + pair.clue;
  return out;
}

// The POSIX locks that this process holds on the given files, from
// /proc/locks (-1 when it cannot be read).
inline int locks_held(const QStringList& paths) {
  QSet<QString> inodes;
  for (const QString& path : paths) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) inodes.insert(QString::number(st.st_ino));
  }
  QFile file(QStringLiteral("/proc/locks"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QString pid = QString::number(::getpid());
  int held = 0;
  for (const QByteArray& line : file.readAll().split('\n')) {
    // "1: POSIX  ADVISORY  READ 1234 fd:01:5678 128 128"
    const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 6 || fields[1] != QLatin1String("POSIX") || fields[4] != pid) continue;
    if (inodes.contains(fields[5].section(QLatin1Char(':'), 2))) ++held;
  }
  return held;
}

// The project at `path` and the files SQLite keeps beside it.
inline QStringList project_files(const QString& path) {
  return {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

// Whether this process holds locks on the open project at `path` and on its
// shared memory: the locks that tell other connections that the write-ahead
// log is in use. (How many there are at a moment varies with SQLite's
// bookkeeping; that there are some on each does not.)
inline bool project_locked(const QString& path) {
  return locks_held({path}) > 0 && locks_held({path + QStringLiteral("-shm")}) > 0;
}

}  // namespace testutil
