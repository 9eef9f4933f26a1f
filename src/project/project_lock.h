#pragma once
// The mark that a project is being edited: a lock file beside the project
// file, held by one store at a time in one copy of the program. A second
// store, in this process or in another, that asks for the lock of a project
// held elsewhere is refused. A lock file left by a copy that is no longer
// running (it was killed, or the machine went down) is taken over.
//
// The lock file is a file of its own (".<project file name>.lock" in the
// project's folder), never the project file or the files SQLite keeps beside
// it: only SQLite opens and closes those, so that its own locks stay whole.

#include <QLockFile>
#include <QString>

// The lock file of the project at `project_path`. Every spelling of one
// project's path (relative, through symbolic links) gives the same lock file.
QString project_lock_path(const QString& project_path);

class ProjectLock {
 public:
  // Takes the lock of the project at `project_path`, whose folder must
  // exist. Throws ProjectError: LOCKED ("<path> is open in another window of
  // the program") when another store holds it, FILE_SYSTEM when the lock
  // file cannot be made.
  explicit ProjectLock(const QString& project_path);
  ~ProjectLock();  // releases the lock and removes the lock file
  ProjectLock(const ProjectLock&) = delete;
  ProjectLock& operator=(const ProjectLock&) = delete;

  const QString& file() const { return _file; }

  // Removes the lock file of every lock that this process holds, from any
  // thread, touching no lock object: for a process that leaves at once
  // while the thread that owns them cannot let them go, so that their
  // projects can be opened again right away.
  static void remove_held_files();

 private:
  QString _file;
  QLockFile _lock;
};
