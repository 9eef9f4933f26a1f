#pragma once
// UTF-8 decoding with the error ranges of a strict, incremental decoder:
// every ill-formed sequence is reported (or replaced) as one range of bytes,
// the same ranges that Python's "utf-8" codec reports, so that error texts
// and replacement characters come out the same as in files written elsewhere.

#include <QByteArray>
#include <QString>

#include <optional>

namespace utf8 {

// One ill-formed byte sequence: bytes [start, end) of the decoded input.
struct DecodeError {
  qsizetype start = 0;
  qsizetype end = 0;
  unsigned char first_byte = 0;
  const char* reason = "";  // "invalid start byte", "invalid continuation byte",
                            // "unexpected end of data"
};

// Checks data[0, size). Returns the first ill-formed sequence, if any. When
// `final` is false, a sequence cut off by the end of the data is not an error:
// `consumed` then stops in front of it (it is the bytes that decoded cleanly).
std::optional<DecodeError> check(const char* data, qsizetype size, bool final, qsizetype* consumed);

// Well-formed UTF-8 as text; a leading U+FEFF is kept as a character.
QString decode_valid(const char* data, qsizetype size);

// The whole text, every ill-formed sequence replaced by one U+FFFD; a leading
// U+FEFF is kept as a character.
QString decode_replace(const QByteArray& bytes);

// "'utf-8' codec can't decode byte 0xe9 in position 3: invalid continuation byte",
// or "... bytes in position 3-4: ..." for a range of several bytes.
QString error_text(const DecodeError& e);

// Carriage return plus line feed, and a lone carriage return, each become one
// line feed.
QString unify_line_ends(const QString& s);

}  // namespace utf8
