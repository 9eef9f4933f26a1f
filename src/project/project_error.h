#pragma once
// The one error type of the project files: every failure of the project file
// store and of the project manager reaches the caller as a ProjectError whose
// message is shown to the user as it is.

#include <QString>

#include <stdexcept>

class ProjectError : public std::runtime_error {
 public:
  enum class Kind {
    Database,    // SQLite reported an error; the message is SQLite's own
    NotFound,    // "Project file not found: " and the path
    FileSystem,  // a folder or a file could not be made or removed
    Payload,     // an undo entry whose stored data cannot be read or replayed
    NotOpen,     // an operation that needs an open project file found none
  };

  ProjectError(Kind kind, const QString& message, int sqlite_code = 0)
      : std::runtime_error(message.toStdString()),
        _kind(kind),
        _message(message),
        _sqlite_code(sqlite_code) {}

  Kind kind() const { return _kind; }
  // The message, ready to be shown.
  const QString& message() const { return _message; }
  // SQLite's extended result code for Kind::Database, else 0.
  int sqlite_code() const { return _sqlite_code; }

 private:
  Kind _kind;
  QString _message;
  int _sqlite_code;
};
