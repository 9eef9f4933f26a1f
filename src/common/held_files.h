#pragma once
// The database files that SQLite holds open in this process. Nothing else in
// the process may open them (or the files SQLite keeps beside them): closing
// any descriptor of a file drops every POSIX lock that the process holds on
// it, and another process's connection could then delete the write-ahead log
// of a database still in use here, or a writer could replace the file itself.
// Callers that open a path the user chose ask `is_held` first.

#include <QString>

namespace held_files {

// Records that a connection has the database at `database_path` open; each
// `hold` is matched by one `release` with the same path.
void hold(const QString& database_path);
void release(const QString& database_path);

// True when `path` names a held database or its "-wal", "-shm" or "-journal"
// file, by name (through symbolic links) or as the same file (a hard link).
bool is_held(const QString& path);

}  // namespace held_files
