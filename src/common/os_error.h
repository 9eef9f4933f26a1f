#pragma once
// The text of a failed file-system call, in the form the program shows after
// its message prefixes: "[Errno 2] No such file or directory: '/tmp/x.csv'".

#include <QByteArray>
#include <QString>

namespace os_error {

// The text quoted the way the program quotes file names in messages: single
// quotes (double quotes when the text holds a single quote but no double
// quote), backslash escapes for the quote, the backslash and characters that
// cannot be printed.
QString quoted(const QString& s);

// "[Errno <err>] <description>" and, when a path is given, ": " and the
// quoted path.
QString text(int err, const QString& path = QString());

// The whole content of a file, or the text of the error that stopped the read.
struct FileRead {
  bool ok = false;
  QByteArray bytes;
  QString error;
};

// Reads the file at the native path; `shown` is the name used in error texts.
// The file is opened without blocking, so a named pipe cannot hold the caller
// up: a folder or any other file that is not a regular file is an error.
FileRead read_file(const QByteArray& native_path, const QString& shown);

}  // namespace os_error
