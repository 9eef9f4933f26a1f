#pragma once
// The one error type of the project files: every failure of the project file
// store and of the project manager reaches the caller as a ProjectError whose
// message is shown to the user as it is.

#include <QString>

#include <stdexcept>

class ProjectError : public std::runtime_error {
 public:
  enum class Kind {
    DATABASE,     // SQLite reported an error; the message is SQLite's own
    NOT_FOUND,    // "Project file not found: " and the path
    FILE_SYSTEM,  // a folder or a file could not be made or removed
    PAYLOAD,      // an undo entry whose stored data cannot be read or replayed
    NOT_OPEN,     // an operation that needs an open project file found none
    NOT_PROJECT,  // a file that is no project: refused, and left as it was
    FILE_MOVED,   // the open project's file was moved or deleted; nothing written
    LOCKED,       // the project is open in another window of the program
  };

  ProjectError(Kind kind, const QString& message)
      : std::runtime_error(message.toStdString()), _kind(kind), _message(message) {}

  Kind kind() const { return _kind; }
  // The message, ready to be shown.
  const QString& message() const { return _message; }

 private:
  Kind _kind;
  QString _message;
};
