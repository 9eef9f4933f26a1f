#pragma once
// The text of a failed file-system call, in the form the program shows after
// its message prefixes: "[Errno 2] No such file or directory: '/tmp/x.csv'".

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

}  // namespace os_error
