/*
 * Parses a ToUnicode map into a sorted table from glyph code to text, and writes such a table out
 * again. Reading is strict: an entry or leftover inside a block that does not fit the patterns
 * gives no map at all, not a partial one. Ranges are spread into single codes while reading, so
 * the writer needs one kind of entry. The small helpers turn code units into digits and characters
 * into code units and back.
 */
#include "export_pdf_text/char_maps.h"

#include "common/text.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QString latin1(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

// Each four digits make one code unit, so "D83DDE00" gives the surrogate pair D83D, DE00. Empty
// input is refused, so a result holds at least one unit, which the range code below needs for
// back().
std::optional<Utf16> utf16_of_hex(const QString& hex) {
  if (hex.isEmpty() || hex.size() % 4 != 0) return std::nullopt;
  Utf16 units;
  for (qsizetype i = 0; i < hex.size(); i += 4) {
    bool ok = false;
    units << char16_t(hex.mid(i, 4).toUInt(&ok, 16));
    if (!ok) return std::nullopt;
  }
  return units;
}

}  // namespace

std::optional<CharMap> read_char_map(const QByteArray& data) {
  const QString text = latin1(data);
  if (!text.contains(QLatin1String("begincmap")) || !text.contains(QLatin1String("endcmap"))) return std::nullopt;
  CharMap map;
  // The body is matched lazily up to the "end" of the same keyword, across line breaks. The count
  // before "begin" is not compared with the entries found.
  static const QRegularExpression block(QStringLiteral(R"(\d+\s+begin(bfchar|bfrange)(.*?)end\1)"),
                                        QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression single(QStringLiteral(R"(^<([0-9A-Fa-f]{4})>\s*<([0-9A-Fa-f]+)>$)"));
  // Group 4 holds the digits of a single first text, group 5 the inside of an array; the one not
  // used is empty.
  static const QRegularExpression range(
      QStringLiteral(R"(^<([0-9A-Fa-f]{4})>\s*<([0-9A-Fa-f]{4})>\s*(<([0-9A-Fa-f]+)>|\[([<>0-9A-Fa-f\s]*)\])$)"));
  static const QRegularExpression char_entry(QStringLiteral(R"(<[0-9A-Fa-f]{4}>\s*<[0-9A-Fa-f]+>)"));
  // Looser than the pattern above: it cuts out an array with any content, which the strict match
  // then refuses.
  static const QRegularExpression range_entry(
      QStringLiteral(R"(<[0-9A-Fa-f]{4}>\s*<[0-9A-Fa-f]{4}>\s*(<[0-9A-Fa-f]+>|\[[^\]]*\]))"));
  qsizetype blocks_length = 0;
  for (auto it = block.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch b = it.next();
    blocks_length += b.capturedLength();
    const bool is_range = b.captured(1) == QLatin1String("bfrange");
    const QRegularExpression& entry = is_range ? range_entry : char_entry;
    QString rest = b.captured(2);
    for (auto e = entry.globalMatch(rest); e.hasNext();) {
      const QString item = e.next().captured(0);
      if (!is_range) {
        const QRegularExpressionMatch m = single.match(item);
        const auto dst = m.hasMatch() ? utf16_of_hex(m.captured(2)) : std::nullopt;
        if (!dst) return std::nullopt;
        map[m.captured(1).toUInt(nullptr, 16)] = *dst;
        continue;
      }
      const QRegularExpressionMatch m = range.match(item);
      if (!m.hasMatch()) return std::nullopt;
      const quint32 lo = m.captured(1).toUInt(nullptr, 16);
      const quint32 hi = m.captured(2).toUInt(nullptr, 16);
      // Also keeps the unsigned hi - lo below from wrapping round.
      if (hi < lo) return std::nullopt;
      if (!m.captured(4).isEmpty()) {
        auto dst = utf16_of_hex(m.captured(4));
        if (!dst) return std::nullopt;
        // <0003> <0005> <0041> gives 3 "A", 4 "B" and 5 "C": only the last code unit counts up.
        for (quint32 cid = lo; cid <= hi; ++cid) {
          map[cid] = *dst;
          // The list stored in the map shares its data with dst until back() detaches it, so the
          // stored text does not change.
          ++dst->back();
        }
      } else {
        const QStringList items =
            m.captured(5).split(QRegularExpression(QStringLiteral(R"([<>\s]+)")), Qt::SkipEmptyParts);
        // An array must hold exactly one text for each code, which keeps items[cid - lo] in range.
        if (items.size() != qsizetype(hi - lo + 1)) return std::nullopt;
        for (quint32 cid = lo; cid <= hi; ++cid) {
          const auto dst = utf16_of_hex(items[cid - lo]);
          if (!dst) return std::nullopt;
          map[cid] = *dst;
        }
      }
    }
    rest.remove(entry);
    if (!rest.trimmed().isEmpty()) return std::nullopt;  // something not understood
  }
  // A map without blocks is refused, while an empty block passes and gives an empty map.
  if (blocks_length == 0) return std::nullopt;
  return map;
}

// Needs room for four characters and writes no terminating null.
void write_hex4(char* at, quint16 value) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  at[0] = DIGITS[(value >> 12) & 0xF];
  at[1] = DIGITS[(value >> 8) & 0xF];
  at[2] = DIGITS[(value >> 4) & 0xF];
  at[3] = DIGITS[value & 0xF];
}

void append_hex4(QByteArray& out, quint16 value) {
  char hex[4];
  write_hex4(hex, value);
  out.append(hex, 4);
}

QByteArray hex_of(QStringView units) {
  QByteArray hex;
  hex.reserve(4 * units.size());
  for (const QChar unit : units) append_hex4(hex, unit.unicode());
  return hex;
}

// The view borrows the list's data, so `units` must outlive it unchanged.
QStringView view_of(const Utf16& units) { return {units.constData(), units.size()}; }

QByteArray write_char_map(const CharMap& map) {
  QByteArray out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  constexpr std::size_t PER_BLOCK = 100;  // the most entries a block may hold
  auto it = map.begin();
  while (it != map.end()) {
    // The count stands before the entries, so it is worked out first: 250 entries make blocks of
    // 100, 100 and 50.
    const std::size_t n = std::min<std::size_t>(PER_BLOCK, std::distance(it, map.end()));
    out += QByteArray::number(qulonglong(n)) + " beginbfchar\n";
    for (std::size_t i = 0; i < n; ++i, ++it) {
      // Padded to the four digits the reader expects: code 0x1F becomes 001F.
      out += '<' + QByteArray::number(it->first, 16).rightJustified(4, '0').toUpper() + "> <" +
             hex_of(view_of(it->second));
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

Utf16 utf16_of(char32_t code_point) {
  const QString s = text::from_u32(code_point);
  return Utf16(s.utf16(), s.utf16() + s.size());
}

std::optional<char32_t> code_point_of(const Utf16& units) {
  // Counted in characters, not code units: a surrogate pair is one, a letter with a separate
  // combining accent two.
  const QList<uint> ucs4 = view_of(units).toUcs4();
  if (ucs4.size() != 1) return std::nullopt;
  return char32_t(ucs4.front());
}
