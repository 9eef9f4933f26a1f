#include "project/project_lock.h"

#include "project/project_error.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The lock files held by this process, by their native paths.
std::mutex held_guard;
std::vector<std::string> lock_files_held;

}  // namespace

QString project_lock_path(const QString& project_path) {
  // Worked out on the native path: Qt would take a name that starts with ":"
  // for one of its resources.
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path given(QFile::encodeName(project_path).toStdString());
  fs::path file = fs::absolute(given, ec);
  file = ec ? given.lexically_normal() : file.lexically_normal();
  // Symbolic links resolved, as far as the path exists (a new project's file
  // does not yet).
  fs::path resolved = fs::weakly_canonical(file, ec);
  if (!ec) file = std::move(resolved);
  const fs::path lock = file.parent_path() / ("." + file.filename().native() + ".lock");
  return QFile::decodeName(lock.c_str());
}

ProjectLock::ProjectLock(const QString& project_path) : _file(project_lock_path(project_path)), _lock(_file) {
  // Only an owner that is no longer running makes a lock stale: one that has
  // merely held it for long (a project open all day) keeps it.
  _lock.setStaleLockTime(0);
  if (_lock.tryLock(0)) {
    const std::scoped_lock hold(held_guard);
    lock_files_held.push_back(QFile::encodeName(_file).toStdString());
    return;
  }
  switch (_lock.error()) {
    case QLockFile::LockFailedError:
      throw ProjectError(ProjectError::Kind::LOCKED,
                         project_path + QStringLiteral(" is open in another window of the program"));
    case QLockFile::PermissionError:
      throw ProjectError(ProjectError::Kind::FILE_SYSTEM,
                         QStringLiteral("Could not make the lock file %1: the folder cannot be written").arg(_file));
    default:
      throw ProjectError(ProjectError::Kind::FILE_SYSTEM, QStringLiteral("Could not make the lock file ") + _file);
  }
}

ProjectLock::~ProjectLock() {
  const std::scoped_lock hold(held_guard);
  const auto held = std::find(lock_files_held.begin(), lock_files_held.end(), QFile::encodeName(_file).toStdString());
  if (held != lock_files_held.end()) lock_files_held.erase(held);
}

void ProjectLock::remove_held_files() {
  const std::scoped_lock hold(held_guard);
  for (const std::string& file : lock_files_held) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
}
