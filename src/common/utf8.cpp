/*
 * Tells well-formed UTF-8 from ill-formed and turns bytes into text on that basis. The step
 * function judges one sequence, check runs it along the buffer until one fails, and decode_replace
 * alternates between check and decode_valid, putting a replacement character at each error.
 * Positions in a DecodeError count from the pointer given to check, so a caller moving along a
 * buffer has to add its own offset.
 */
#include "common/utf8.h"

#include <QStringDecoder>

namespace utf8 {

namespace {

bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The BAD_CONTINUATION values must stay consecutive and in this order, because check computes the
// error range from their distance to the first.
enum class Step { OK, TRUNCATED, INVALID_START, BAD_CONTINUATION1, BAD_CONTINUATION2, BAD_CONTINUATION3 };

// Looks at the sequence that starts at p[0] (n > 0 bytes available) and
// reports its length through `len` when it is well formed.
Step step(const unsigned char* p, qsizetype n, bool final, int* len) {
  const unsigned char c = p[0];
  if (c < 0x80) {
    *len = 1;
    return Step::OK;
  }
  // 80 to BF only continue a sequence; C0 and C1 could only start overlong forms.
  if (c < 0xC2) return Step::INVALID_START;
  if (c < 0xE0) {
    if (n < 2) return Step::TRUNCATED;
    if (!is_continuation(p[1])) return Step::BAD_CONTINUATION1;
    *len = 2;
    return Step::OK;
  }
  if (c < 0xF0) {
    if (n >= 2) {
      const unsigned char c2 = p[1];
      // After E0 a second byte below A0 would make an overlong form; after ED one from A0 up would
      // encode a surrogate.
      const bool bad2 = !is_continuation(c2) || (c2 < 0xA0 ? c == 0xE0 : c == 0xED);
      if (bad2) {
        // A cut-off surrogate (ED A0..BF at the very end) is kept for the next
        // chunk while more input may follow.
        if (!final && n == 2 && c == 0xED && c2 >= 0xA0 && c2 <= 0xBF) return Step::TRUNCATED;
        return Step::BAD_CONTINUATION1;
      }
    }
    if (n < 3) return Step::TRUNCATED;
    if (!is_continuation(p[2])) return Step::BAD_CONTINUATION2;
    *len = 3;
    return Step::OK;
  }
  if (c < 0xF5) {
    if (n >= 2) {
      const unsigned char c2 = p[1];
      if (!is_continuation(c2) || (c2 < 0x90 ? c == 0xF0 : c == 0xF4)) return Step::BAD_CONTINUATION1;
    }
    // Tested before the length, so F0 90 41 is a bad third byte at once, not a sequence waiting
    // for more input.
    if (n >= 3 && !is_continuation(p[2])) return Step::BAD_CONTINUATION2;
    if (n < 4) return Step::TRUNCATED;
    if (!is_continuation(p[3])) return Step::BAD_CONTINUATION3;
    *len = 4;
    return Step::OK;
  }
  return Step::INVALID_START;
}

}  // namespace

std::optional<DecodeError> check(const char* data, qsizetype size, bool final, qsizetype* consumed) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  qsizetype i = 0;
  while (i < size) {
    int len = 0;
    const Step s = step(p + i, size - i, final, &len);
    if (s == Step::OK) {
      i += len;
      continue;
    }
    DecodeError e;
    e.start = i;
    e.first_byte = p[i];
    switch (s) {
      case Step::TRUNCATED:
        // The caller gets no error and must offer the bytes from consumed onward again, together
        // with the next chunk.
        if (!final) {
          if (consumed) *consumed = i;
          return std::nullopt;
        }
        e.end = size;
        e.reason = "unexpected end of data";
        break;
      case Step::INVALID_START:
        e.end = i + 1;
        e.reason = "invalid start byte";
        break;
      case Step::BAD_CONTINUATION1:
      case Step::BAD_CONTINUATION2:
      case Step::BAD_CONTINUATION3:
        // The range leaves out the byte that failed: E2 82 41 gives BAD_CONTINUATION2 and an end
        // of i + 2, so 41 is read afresh as a letter.
        e.end = i + 1 + (static_cast<int>(s) - static_cast<int>(Step::BAD_CONTINUATION1));
        e.reason = "invalid continuation byte";
        break;
      case Step::OK:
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
    // The end is at least 1, so the loop moves on. For 61 E9 62 the first round appends "a" and
    // U+FFFD, and the next starts at 62.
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
      // The line feed of a pair is skipped, or it would be added a second time.
      if (i + 1 < n && s.at(i + 1) == QLatin1Char('\n')) ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace utf8
