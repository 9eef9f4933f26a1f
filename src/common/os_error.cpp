/*
 * Builds error messages for file-system calls and reads whole files, reporting failure as text
 * instead of throwing. The reader passes errno and the display name to the message builder, which
 * quotes the name with non-printing characters escaped.
 */
#include "common/os_error.h"

#include <QChar>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/text.h"

namespace os_error {

namespace {

// The ordinary blank is the one space separator that counts as printable; others, such as U+00A0,
// get escaped.
bool printable(char32_t c) {
  if (c == U' ') return true;
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space:
      return false;
    default:
      return true;
  }
}

}  // namespace

QString quoted(const QString& s) {
  const bool use_double = s.contains(QLatin1Char('\'')) && !s.contains(QLatin1Char('"'));
  const QChar quote = use_double ? QLatin1Char('"') : QLatin1Char('\'');
  QString out = quote;
  // Goes by code points, so a character beyond U+FFFF is classed and escaped as a whole.
  for (char32_t c : text::to_u32(s)) {
    if (c == quote.unicode() || c == U'\\') {
      out += QLatin1Char('\\');
      out += QChar(static_cast<char16_t>(c));
    } else if (c == U'\t') {
      out += QLatin1String("\\t");
    } else if (c == U'\n') {
      out += QLatin1String("\\n");
    } else if (c == U'\r') {
      out += QLatin1String("\\r");
    } else if (c < 0x7F && c >= 0x20) {
      out += QChar(static_cast<char16_t>(c));
    } else if (!printable(c)) {
      if (c < 0x100)
        out += QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
      else if (c < 0x10000)
        out += QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
      else
        out += QStringLiteral("\\U%1").arg(static_cast<uint>(c), 8, 16, QLatin1Char('0'));
    } else {
      out += text::from_u32(c);
    }
  }
  out += quote;
  return out;
}

QString text(int err, const QString& path) {
  QString out = QStringLiteral("[Errno %1] %2").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)));
  // Tests for null, not empty: an empty path that was given still shows as ''.
  if (!path.isNull()) out += QLatin1String(": ") + quoted(path);
  return out;
}

FileRead read_file(const QByteArray& native_path, const QString& shown) {
  FileRead out;
  int fd = -1;
  do {
    // A signal can interrupt the open before it finishes; that is no failure, so it is tried
    // again.
    fd = ::open(native_path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    out.error = text(errno, shown);
    return out;
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file checked is the file read even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    out.error = text(errno, shown);
  } else if (S_ISDIR(st.st_mode)) {
    // Opening a folder for reading succeeds, so the error has to be supplied here.
    out.error = text(EISDIR, shown);
  } else if (!S_ISREG(st.st_mode)) {
    out.error = QStringLiteral("Not a regular file: ") + quoted(shown);
  } else {
    char buffer[65536];
    out.ok = true;
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        out.ok = false;
        out.error = text(errno);
        // Drops what was read so far, so a failed read never hands back partial content.
        out.bytes.clear();
        break;
      }
      if (got == 0) break;
      out.bytes.append(buffer, got);
    }
  }
  ::close(fd);
  return out;
}

}  // namespace os_error
