/*
 * Text helpers that work on whole code points where single UTF-16 units would mislead. Trimming,
 * word splitting and the letter test convert to UTF-32 first, share the character tests here, and
 * convert back when they need a new string. Escaping for HTML and number formatting stand apart
 * from these.
 */
#include "common/text.h"

#include <QChar>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace text {

// Besides the usual blanks this takes in the separators U+001C to U+001F and the no-break spaces;
// the zero-width space U+200B is not included.
bool is_space(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c >= 0x1C && c <= 0x20) return true;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      break;
  }
  return c >= 0x2000 && c <= 0x200A;
}

bool is_letter(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
      return true;
    default:
      return false;
  }
}

std::u32string to_u32(const QString& s) {
  std::u32string out;
  out.reserve(static_cast<size_t>(s.size()));
  for_each_code_point(s, [&out](char32_t c) { out.push_back(c); });
  return out;
}

// Built by hand: QString::fromUcs4 treats a leading U+FEFF as a byte-order
// mark and drops it.
QString from_u32(const std::u32string& s) {
  QString out;
  out.reserve(static_cast<qsizetype>(s.size()));
  for (char32_t c : s) {
    // Code points above U+FFFF need two UTF-16 units, the high surrogate first.
    if (QChar::requiresSurrogates(c)) {
      out.append(QChar(QChar::highSurrogate(c)));
      out.append(QChar(QChar::lowSurrogate(c)));
    } else {
      out.append(QChar(static_cast<char16_t>(c)));
    }
  }
  return out;
}

QString from_u32(char32_t c) { return from_u32(std::u32string(1, c)); }

// Counts code points: a letter followed by one emoji outside the BMP is three units but gives 2. A
// surrogate without its partner counts as one.
qsizetype length(const QString& s) {
  qsizetype count = 0;
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (s.at(i).isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) ++i;
    ++count;
  }
  return count;
}

QString strip(const QString& s) {
  const std::u32string u = to_u32(s);
  size_t begin = 0;
  size_t end = u.size();
  while (begin < end && is_space(u[begin])) ++begin;
  while (end > begin && is_space(u[end - 1])) --end;
  // With nothing to trim, the string goes back as it came, without being rebuilt.
  if (begin == 0 && end == u.size()) return s;
  return from_u32(u.substr(begin, end - begin));
}

QStringList split_ws(const QString& s) {
  QStringList words;
  std::u32string current;
  for (char32_t c : to_u32(s)) {
    if (is_space(c)) {
      // Runs of whitespace, and whitespace at the start, add no empty words.
      if (!current.empty()) {
        words.append(from_u32(current));
        current.clear();
      }
    } else {
      current.push_back(c);
    }
  }
  // The last word has no whitespace after it to end it, so it is added here.
  if (!current.empty()) words.append(from_u32(current));
  return words;
}

QString upper(const QString& s) {
  // QString::toUpper applies the full case mapping, special casing included.
  return s.toUpper();
}

// Empty text gives false. Combining marks are not letters, so an "e" followed by U+0301 fails
// where the single character U+00E9 passes.
bool all_letters(const QString& s) {
  const std::u32string u = to_u32(s);
  if (u.empty()) return false;
  return std::all_of(u.begin(), u.end(), [](char32_t c) { return is_letter(c); });
}

// One pass over the input, so the ampersands of the entities written are not escaped again. Both
// kinds of quote are replaced, which lets the result stand in an attribute value quoted either
// way.
QString html_escape(const QString& s) {
  QString out;
  out.reserve(s.size() + s.size() / 8);
  for (const QChar c : s) {
    switch (c.unicode()) {
      case '&':
        out += QLatin1String("&amp;");
        break;
      case '<':
        out += QLatin1String("&lt;");
        break;
      case '>':
        out += QLatin1String("&gt;");
        break;
      case '"':
        out += QLatin1String("&quot;");
        break;
      case '\'':
        out += QLatin1String("&#x27;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString format_fixed(double value, int decimals) {
  // std::to_chars works in the "C" locale and rounds the exact binary value.
  char buf[400];
  // Rounding follows the stored value: 2.675 with two decimals gives "2.67", as the nearest double
  // lies just below 2.675.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // The largest doubles have 309 digits before the point, so many decimals can overrun the buffer;
  // Qt then does the formatting.
  if (res.ec != std::errc()) return QString::number(value, 'f', decimals);
  return QString::fromLatin1(buf, static_cast<qsizetype>(res.ptr - buf));
}

}  // namespace text
