/*
 * Writes text to standard output as UTF-8 bytes and a newline, flushed at once; the QString form
 * converts and delegates.
 */
#include "common/console.h"

#include <QByteArray>

#include <cstdio>

void print_line(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void print_line(const QString& line) {
  const QByteArray bytes = line.toUtf8();
  print_line(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}
