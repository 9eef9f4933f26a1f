#include "common/utf8.h"

#include <QStringDecoder>

namespace utf8 {

namespace {

bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

enum class Step { Ok, Truncated, InvalidStart, BadContinuation1, BadContinuation2, BadContinuation3 };

// Looks at the sequence that starts at p[0] (n > 0 bytes available) and
// reports its length through `len` when it is well formed.
Step step(const unsigned char* p, qsizetype n, bool final, int* len) {
  const unsigned char c = p[0];
  if (c < 0x80) {
    *len = 1;
    return Step::Ok;
  }
  if (c < 0xC2) return Step::InvalidStart;
  if (c < 0xE0) {
    if (n < 2) return Step::Truncated;
    if (!is_continuation(p[1])) return Step::BadContinuation1;
    *len = 2;
    return Step::Ok;
  }
  if (c < 0xF0) {
    if (n >= 2) {
      const unsigned char c2 = p[1];
      const bool bad2 = !is_continuation(c2) || (c2 < 0xA0 ? c == 0xE0 : c == 0xED);
      if (bad2) {
        // A cut-off surrogate (ED A0..BF at the very end) is kept for the next
        // chunk while more input may follow.
        if (!final && n == 2 && c == 0xED && c2 >= 0xA0 && c2 <= 0xBF) return Step::Truncated;
        return Step::BadContinuation1;
      }
    }
    if (n < 3) return Step::Truncated;
    if (!is_continuation(p[2])) return Step::BadContinuation2;
    *len = 3;
    return Step::Ok;
  }
  if (c < 0xF5) {
    if (n >= 2) {
      const unsigned char c2 = p[1];
      if (!is_continuation(c2) || (c2 < 0x90 ? c == 0xF0 : c == 0xF4)) return Step::BadContinuation1;
    }
    if (n >= 3 && !is_continuation(p[2])) return Step::BadContinuation2;
    if (n < 4) return Step::Truncated;
    if (!is_continuation(p[3])) return Step::BadContinuation3;
    *len = 4;
    return Step::Ok;
  }
  return Step::InvalidStart;
}

}  // namespace

std::optional<DecodeError> check(const char* data, qsizetype size, bool final, qsizetype* consumed) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  qsizetype i = 0;
  while (i < size) {
    int len = 0;
    const Step s = step(p + i, size - i, final, &len);
    if (s == Step::Ok) {
      i += len;
      continue;
    }
    DecodeError e;
    e.start = i;
    e.first_byte = p[i];
    switch (s) {
      case Step::Truncated:
        if (!final) {
          if (consumed) *consumed = i;
          return std::nullopt;
        }
        e.end = size;
        e.reason = "unexpected end of data";
        break;
      case Step::InvalidStart:
        e.end = i + 1;
        e.reason = "invalid start byte";
        break;
      case Step::BadContinuation1:
      case Step::BadContinuation2:
      case Step::BadContinuation3:
        e.end = i + 1 + (static_cast<int>(s) - static_cast<int>(Step::BadContinuation1));
        e.reason = "invalid continuation byte";
        break;
      case Step::Ok:
        break;
    }
    if (consumed) *consumed = i;
    return e;
  }
  if (consumed) *consumed = size;
  return std::nullopt;
}

QString decode_valid(const char* data, qsizetype size) {
  // Unlike QString::fromUtf8, keep a leading byte-order mark.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  return decoder.decode(QByteArrayView(data, size));
}

QString decode_replace(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  const char* data = bytes.constData();
  qsizetype pos = 0;
  const qsizetype size = bytes.size();
  while (pos < size) {
    qsizetype consumed = 0;
    const auto err = check(data + pos, size - pos, true, &consumed);
    out += decode_valid(data + pos, consumed);
    if (!err) break;
    out += QChar(0xFFFD);
    pos += err->end;
  }
  return out;
}

QString error_text(const DecodeError& e) {
  if (e.end - e.start == 1) {
    return QStringLiteral("'utf-8' codec can't decode byte 0x%1 in position %2: %3")
        .arg(e.first_byte, 2, 16, QLatin1Char('0'))
        .arg(e.start)
        .arg(QLatin1String(e.reason));
  }
  return QStringLiteral("'utf-8' codec can't decode bytes in position %1-%2: %3")
      .arg(e.start)
      .arg(e.end - 1)
      .arg(QLatin1String(e.reason));
}

QString unify_line_ends(const QString& s) {
  if (!s.contains(QLatin1Char('\r'))) return s;
  QString out;
  out.reserve(s.size());
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = s.at(i);
    if (c == QLatin1Char('\r')) {
      out += QLatin1Char('\n');
      if (i + 1 < n && s.at(i + 1) == QLatin1Char('\n')) ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace utf8
