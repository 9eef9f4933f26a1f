/*
 * Keeps a process-wide list of open databases, guarded by a mutex, and tells whether a path leads
 * to one of them or to a companion file. An entry holds the path as given, which release matches,
 * and a resolved path and file identity, which lookups match. The caller's path is resolved before
 * the lock is taken.
 */
#include "common/held_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

// The empty suffix stands for the database itself, so one loop covers it and its companions.
constexpr const char* COMPANION_SUFFIXES[] = {"", "-wal", "-shm", "-journal"};

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

std::optional<FileId> file_id(const QString& path) {
  struct stat st {};
  // Without an identity, as for a file that does not exist, a lookup goes by name alone.
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// The path with its folder resolved through symbolic links; the file itself
// need not exist.
QString resolved_path(const QString& path) {
  const QFileInfo info(path);
  QString target = info.canonicalFilePath();
  if (!target.isEmpty()) return target;
  // A missing file has no canonical path, so its folder is resolved alone and the name put back.
  const QString folder = info.absoluteDir().canonicalPath();
  return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

struct HeldDatabase {
  QString opened_as;  // the path given to `hold`
  QString resolved;
  std::optional<FileId> id;
};

QMutex& registry_mutex() {
  static QMutex mutex;
  return mutex;
}

std::vector<HeldDatabase>& registry() {
  static std::vector<HeldDatabase> held;
  return held;
}

}  // namespace

namespace held_files {

void hold(const QString& database_path) {
  HeldDatabase entry{database_path, resolved_path(database_path), file_id(database_path)};
  const QMutexLocker lock(&registry_mutex());
  registry().push_back(std::move(entry));
}

void release(const QString& database_path) {
  const QMutexLocker lock(&registry_mutex());
  std::vector<HeldDatabase>& held = registry();
  // Erases one entry at most, so a path held twice stays held until its second release.
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->opened_as == database_path) {
      held.erase(it);
      return;
    }
  }
}

bool is_held(const QString& path) {
  if (path.isEmpty()) return false;
  const QString resolved = resolved_path(path);
  const std::optional<FileId> id = file_id(path);
  const QMutexLocker lock(&registry_mutex());
  for (const HeldDatabase& db : registry()) {
    for (const char* suffix : COMPANION_SUFFIXES) {
      if (resolved == db.resolved + QLatin1String(suffix)) return true;
      if (!id) continue;
      // Companions are looked up afresh on each call, as they can appear after `hold`; the
      // database keeps the identity recorded then.
      const std::optional<FileId> held_id = *suffix ? file_id(db.resolved + QLatin1String(suffix)) : db.id;
      if (held_id && *held_id == *id) return true;
    }
  }
  return false;
}

}  // namespace held_files
