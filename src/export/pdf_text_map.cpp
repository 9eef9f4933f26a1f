/*
 * Corrects the glyph-to-character maps of a PDF, so that its text reads back as the characters
 * that were drawn. drawn_text lays the texts out and notes, for each font face, the characters
 * beyond ASCII and their glyphs. add_missing_text then goes through the PDF's Type0 fonts: a
 * mapped character the text does not hold gives way to the drawn one with the same glyph, and an
 * unmapped glyph gets the character beyond U+FFFF whose outline it matches. Changed maps are
 * appended as an update behind the original bytes; a font that cannot be read is left as it is.
 */
#include "export/pdf_text_map.h"

#include "common/text.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

namespace {

// ---- The drawn text ----

bool is_ascii(const QString& text) {
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// The glyph `font` maps `code_point` to; 0 when none.
quint32 cmap_glyph(const QRawFont& font, char32_t code_point) {
  // A character beyond U+FFFF is two UTF-16 units but still one glyph, so the count is checked on
  // the glyphs and not on the string.
  const QList<quint32> glyphs = font.glyphIndexesForString(text::from_u32(code_point));
  return glyphs.size() == 1 ? glyphs.front() : 0;
}

}  // namespace

// Reads the font's `name` table: a count and the start of the string storage, then records of
// twelve bytes. Name ID 6 is the PostScript name. A Unicode or Windows record (platform 0 or 3)
// wins at once, while the first Macintosh one (1) is kept as a fallback. Empty when the table is
// missing or holds no such name.
QString postscript_name(const QRawFont& font) {
  const QByteArray table = font.fontTable("name");
  // Gives -1 past the end of the table, which keeps a missing value apart from a real 0.
  auto u16 = [&](qsizetype at) {
    return at + 2 <= table.size() ? (quint8(table[at]) << 8) | quint8(table[at + 1]) : -1;
  };
  const int count = u16(2);
  const int storage = u16(4);
  if (count < 0 || storage < 0) return {};
  QString mac_name;
  for (int i = 0; i < count; ++i) {
    const qsizetype record = 6 + 12LL * i;
    const int platform = u16(record);
    const int name_id = u16(record + 6);
    const int length = u16(record + 8);
    const int offset = u16(record + 10);
    // The offset is a record's last field, so when it is missing the record is cut off and no
    // later one can be whole.
    if (offset < 0) break;
    if (name_id != 6) continue;
    const qsizetype start = qsizetype(storage) + offset;
    // A string reaching past the table costs only this record; a later one may still hold the
    // name.
    if (start + length > table.size()) continue;
    const QByteArray bytes = table.mid(start, length);
    if (platform == 0 || platform == 3) {
      QString name;
      // These strings are UTF-16 with the high byte first; an odd byte at the end is dropped.
      for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
        name += QChar(char16_t((quint8(bytes[k]) << 8) | quint8(bytes[k + 1])));
      return name;
    }
    if (platform == 1 && mac_name.isEmpty()) mac_name = QString::fromLatin1(bytes);
  }
  return mac_name;
}

// A layout tells which faces and glyphs were used, but not which character each glyph stands for.
// So the glyphs are collected first, by face name, and the characters are then looked up in each
// face's own character map. A character is listed for a face only if the glyph found that way was
// also seen in the layout, which leaves out characters whose glyph was replaced by shaping.
DrawnText drawn_text(const QStringList& texts, const QList<QFont>& fonts) {
  DrawnText drawn;
  QSet<QString> laid_out;
  QSet<char32_t> wide;  // the characters beyond ASCII
  QHash<QString, QSet<quint32>> glyphs_of;
  QHash<QRawFont, QString> names;  // each face's PostScript name
  for (const QString& piece : texts) {
    for (const char32_t c : text::to_u32(piece)) {
      drawn.code_points.insert(c);
      if (c >= 0x80) wide.insert(c);
    }
    // An ASCII piece still counts in code_points above, but needs no layout. A repeated piece
    // would only give the same glyphs again.
    if (is_ascii(piece) || laid_out.contains(piece)) continue;
    laid_out.insert(piece);
    for (const QFont& font : fonts) {
      QTextLayout layout(piece, font);
      layout.beginLayout();
      // The width is far beyond any ordinary line, so the text is not wrapped.
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(1e6);
      layout.endLayout();
      for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont face = run.rawFont();
        auto known = names.constFind(face);
        // Finding the name means parsing a font table, so it is kept for each face.
        if (known == names.constEnd()) known = names.insert(face, postscript_name(face));
        const QString& name = *known;
        // Without a name the face could not be paired with a font in the PDF later.
        if (name.isEmpty()) continue;
        // Must come before the operator[] below, which creates the entry this test looks for.
        // Faces of one name, such as two sizes of a font, share one entry and one glyph set, and
        // the first of them serves for the lookups.
        if (!glyphs_of.contains(name)) drawn.faces.push_back({name, face, {}});
        QSet<quint32>& glyphs = glyphs_of[name];
        for (const quint32 g : run.glyphIndexes()) glyphs.insert(g);
      }
    }
  }
  QList<char32_t> sorted(wide.cbegin(), wide.cend());
  // The set has no fixed order; sorting gives the same list of characters on every run.
  std::sort(sorted.begin(), sorted.end());
  for (DrawnFace& face : drawn.faces) {
    const QSet<quint32>& glyphs = glyphs_of[face.postscript_name];
    for (const char32_t c : sorted) {
      const quint32 g = cmap_glyph(face.font, c);
      if (g != 0 && glyphs.contains(g)) face.chars.push_back({c, g});
    }
  }
  return drawn;
}

namespace {

// ---- Reading the PDF as Qt writes it ----

// Room for a font file or a character map, decompressed.
constexpr qsizetype MAX_STREAM = qsizetype(64) << 20;

// One character for each byte, so a position or length found in the text holds for the bytes too.
// PdfReader::stream relies on this.
QString latin1(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

// The empty capture of a failed match gives none as well, so callers can convert first and check
// once.
std::optional<qsizetype> to_number(const QString& text) {
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);
  if (!ok || n < 0) return std::nullopt;
  return qsizetype(n);
}

// The first capture of `pattern` in `text`, as a number.
std::optional<qsizetype> captured_number(const QString& text, const QRegularExpression& pattern) {
  const QRegularExpressionMatch m = pattern.match(text);
  return m.hasMatch() ? to_number(m.captured(1)) : std::nullopt;
}

// Decompresses a zlib stream in steps of 64 KiB. Only a stream that reaches its end marker counts,
// so part of a font or map is never returned. The limit on the input also keeps its size within
// zlib's avail_in, and the limit on the output stops a small stream that unpacks to a huge one.
std::optional<QByteArray> inflate_all(const QByteArray& in) {
  z_stream z{};
  if (in.size() > MAX_STREAM || inflateInit(&z) != Z_OK) return std::nullopt;
  QByteArray out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  z.avail_in = static_cast<uInt>(in.size());
  int status = Z_OK;
  char buffer[65536];
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    // Replaces Z_STREAM_END too, so output above the limit is refused even when it is complete.
    if (out.size() > MAX_STREAM) status = Z_MEM_ERROR;
    // A full buffer is a different case: zlib may still hold output, so the loop goes on even with
    // no input left.
    if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) status = Z_DATA_ERROR;  // cut short
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// Looks up objects of a PDF held in memory by the offsets in its cross-reference table. The
// constructor reads the table and trailer once, and the other methods count only when ok() is
// true. The reader keeps a reference to the bytes, so the array must outlive it. A single plain
// table is accepted; an earlier update, encryption or any unexpected text leaves ok() false.
class PdfReader {
 public:
  explicit PdfReader(const QByteArray& pdf) : _pdf(pdf) { _ok = _read_trailer(); }

  bool ok() const { return _ok; }
  const std::map<int, qsizetype>& objects() const { return _offsets; }
  qsizetype start_xref() const { return _start_xref; }
  const QString& trailer_entries() const { return _trailer_entries; }

  // The dictionary (or the value) of object `number`, up to "stream" or
  // "endobj"; empty when there is no such object.
  QString dictionary(int number) const {
    const auto body = _body(number);
    if (!body) return {};
    const qsizetype end = _pdf.indexOf("endobj", *body);
    if (end < 0) return {};
    // Searching only up to this object's "endobj" keeps an object without a stream from picking up
    // the keyword of a later one.
    const qsizetype stream = QByteArrayView(_pdf).sliced(*body, end - *body).indexOf("stream");
    // Returned untrimmed, because stream() adds its length to the body's start to find the keyword
    // "stream".
    return latin1(_pdf.mid(*body, stream >= 0 ? stream : end - *body));
  }

  // The decoded data of stream object `number`.
  std::optional<QByteArray> stream(int number) const {
    const auto body = _body(number);
    if (!body) return std::nullopt;
    // The data follows the dictionary and the keyword "stream".
    const QString dict = dictionary(number);
    qsizetype at = *body + dict.size();
    if (_pdf.mid(at, 6) != "stream") return std::nullopt;
    at += 6;
    if (_pdf.mid(at, 2) == "\r\n")
      at += 2;
    else if (_pdf.mid(at, 1) == "\n")
      at += 1;
    else
      return std::nullopt;
    static const QRegularExpression indirect_length(QStringLiteral(R"(/Length\s+(\d+)\s+(\d+)\s+R)"));
    static const QRegularExpression direct_length(QStringLiteral(R"(/Length\s+(\d+))"));
    static const QRegularExpression flate(QStringLiteral(R"(/Filter\s*/FlateDecode\s*(/|>>))"));
    std::optional<qsizetype> length;
    // The indirect form has to be tried first: the direct pattern also matches "/Length 12 0 R"
    // and would take the object number 12 for the length.
    const QRegularExpressionMatch indirect = indirect_length.match(dict);
    if (indirect.hasMatch()) {
      const auto ref = to_number(indirect.captured(1));
      // The referred object is a bare number, which dictionary() returns with the white space
      // around it. The bound is the one the table is read with and keeps the cast to int in range.
      if (ref && *ref < (1 << 24)) length = to_number(dictionary(int(*ref)).trimmed());
    } else {
      length = captured_number(dict, direct_length);
    }
    // Comparing with what is left, instead of adding the length to `at`, cannot overflow however
    // large the stated length is.
    if (!length || *length > _pdf.size() - at) return std::nullopt;
    qsizetype after = at + *length;
    while (after < _pdf.size() && (_pdf[after] == '\r' || _pdf[after] == '\n')) ++after;
    // Confirms the length: had it been wrong, the keyword would not follow the data.
    if (_pdf.mid(after, 9) != "endstream") return std::nullopt;
    const QByteArray data = _pdf.mid(at, *length);
    if (!dict.contains(QLatin1String("/Filter"))) return data;
    // A lone FlateDecode is the only filter understood; a filter array or another name gives none.
    if (!flate.match(dict).hasMatch()) return std::nullopt;
    return inflate_all(data);
  }

 private:
  // Checks that the offset really leads to the header of this object, as in "12 0 obj", and
  // returns the position just after it.
  std::optional<qsizetype> _body(int number) const {
    const auto it = _offsets.find(number);
    if (it == _offsets.end()) return std::nullopt;
    const QString head = latin1(_pdf.mid(it->second, 32));
    static const QRegularExpression object(QStringLiteral(R"(^(\d+)\s+0\s+obj\b)"));
    const QRegularExpressionMatch m = object.match(head);
    if (!m.hasMatch() || m.captured(1).toInt() != number) return std::nullopt;
    return it->second + m.capturedLength();
  }

  // Works from the end of the file: "startxref" gives the table's offset, and the trailer
  // dictionary lies between the table and that keyword. Each departure from the expected layout
  // returns false, on which add_missing_text gives the PDF back unchanged.
  bool _read_trailer() {
    const qsizetype tail_from = std::max<qsizetype>(0, _pdf.size() - 1024);
    const qsizetype sx = _pdf.lastIndexOf("startxref");
    // Covers a missing keyword too, since its -1 is below the smallest possible tail_from.
    if (sx < tail_from) return false;
    const QString tail = latin1(_pdf.mid(sx));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(^startxref\s+(\d+)\s+%%EOF\s*$)")).match(tail);
    if (!m.hasMatch()) return false;
    const auto xref = to_number(m.captured(1));
    if (!xref || *xref >= sx || _pdf.mid(*xref, 4) != "xref") return false;
    _start_xref = *xref;
    const qsizetype trailer = _pdf.indexOf("trailer", *xref);
    if (trailer < 0 || trailer > sx) return false;
    // The table: subsections of a first number and a count, then one line
    // of twenty bytes per object.
    static const QRegularExpression section(QStringLiteral(R"(\s*(\d+)\s+(\d+)\s*?(\r\n|\n|\r))"));
    static const QRegularExpression entry(QStringLiteral(R"((\d{10}) (\d{5}) ([nf])(?: \r| \n|\r\n))"));
    // Each match must begin exactly where the last one ended, so nothing in the table is skipped
    // unnoticed.
    const auto anchored = QRegularExpression::AnchorAtOffsetMatchOption;
    const QString table = latin1(_pdf.mid(*xref + 4, trailer - *xref - 4));
    qsizetype at = 0;
    for (;;) {
      const QRegularExpressionMatch s = section.match(table, at, QRegularExpression::NormalMatch, anchored);
      if (!s.hasMatch()) break;
      at = s.capturedEnd();
      const qsizetype first = s.captured(1).toLongLong();
      const qsizetype count = s.captured(2).toLongLong();
      // The limit keeps object numbers within an int. A section "0 3" is followed by three lines,
      // for objects 0, 1 and 2.
      if (first < 0 || count < 0 || first + count > (1 << 24)) return false;
      for (qsizetype i = 0; i < count; ++i) {
        const QRegularExpressionMatch e = entry.match(table, at, QRegularExpression::NormalMatch, anchored);
        if (!e.hasMatch()) return false;
        at = e.capturedEnd();
        const qsizetype offset = e.captured(1).toLongLong();
        // Free entries, later generations and offsets behind the table are passed over without
        // failing the read; asking for such an object then gives none.
        if (e.captured(3) == QLatin1String("n") && e.captured(2).toInt() == 0 && offset < *xref)
          _offsets[int(first + i)] = offset;
      }
    }
    if (!table.mid(at).trimmed().isEmpty()) return false;
    const QString dict = latin1(_pdf.mid(trailer + 7, sx - trailer - 7)).trimmed();
    if (!dict.startsWith(QLatin1String("<<")) || !dict.endsWith(QLatin1String(">>"))) return false;
    // An update of its own, or encryption: not what the writer makes.
    if (dict.contains(QLatin1String("/Prev")) || dict.contains(QLatin1String("/Encrypt"))) return false;
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral(R"(/Size\s+(\d+))")).match(dict);
    const QRegularExpressionMatch root = QRegularExpression(QStringLiteral(R"(/Root\s+\d+\s+\d+\s+R)")).match(dict);
    if (!size.hasMatch() || !root.hasMatch()) return false;
    // Kept word for word, because the trailer that add_missing_text appends has to repeat these
    // entries.
    _trailer_entries = size.captured(0) + QLatin1Char(' ') + root.captured(0);
    const QRegularExpressionMatch info = QRegularExpression(QStringLiteral(R"(/Info\s+\d+\s+\d+\s+R)")).match(dict);
    if (info.hasMatch()) _trailer_entries += QLatin1Char(' ') + info.captured(0);
    return !_offsets.empty();
  }

  const QByteArray& _pdf;
  std::map<int, qsizetype> _offsets;  // object number to offset, generation 0 only
  qsizetype _start_xref = 0;
  QString _trailer_entries;  // /Size, /Root and /Info as the trailer has them
  bool _ok = false;
};

// ---- Character maps ----

// A glyph's text as UTF-16 code units.
using Utf16 = QList<char16_t>;
using CharMap = std::map<quint32, Utf16>;

// Takes four hex digits for each unit: "D835DC00" becomes D835 and DC00, the surrogate pair of
// U+1D400. A result is never empty, which the counting up in read_char_map depends on.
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

// The glyph-to-text entries of a ToUnicode map as the writer makes them:
// two-byte codes, "bfchar" and "bfrange" entries (a range with a first
// text, or with an array of texts).
std::optional<CharMap> read_char_map(const QByteArray& data) {
  const QString text = latin1(data);
  if (!text.contains(QLatin1String("begincmap")) || !text.contains(QLatin1String("endcmap"))) return std::nullopt;
  CharMap map;
  static const QRegularExpression block(QStringLiteral(R"(\d+\s+begin(bfchar|bfrange)(.*?)end\1)"),
                                        QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression single(QStringLiteral(R"(^<([0-9A-Fa-f]{4})>\s*<([0-9A-Fa-f]+)>$)"));
  static const QRegularExpression range(
      QStringLiteral(R"(^<([0-9A-Fa-f]{4})>\s*<([0-9A-Fa-f]{4})>\s*(<([0-9A-Fa-f]+)>|\[([<>0-9A-Fa-f\s]*)\])$)"));
  static const QRegularExpression char_entry(QStringLiteral(R"(<[0-9A-Fa-f]{4}>\s*<[0-9A-Fa-f]+>)"));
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
      if (hi < lo) return std::nullopt;
      // Capture 4 is a single first text, capture 5 the inside of an array.
      if (!m.captured(4).isEmpty()) {
        auto dst = utf16_of_hex(m.captured(4));
        if (!dst) return std::nullopt;
        for (quint32 cid = lo; cid <= hi; ++cid) {
          map[cid] = *dst;
          // Only the last unit counts up: <0003> <0005> <0041> maps 3 to "A", 4 to "B" and 5 to
          // "C".
          ++dst->back();
        }
      } else {
        const QStringList items =
            m.captured(5).split(QRegularExpression(QStringLiteral(R"([<>\s]+)")), Qt::SkipEmptyParts);
        // An array must have one text for each code of the range, both ends included: codes 3 to 5
        // need three.
        if (items.size() != qsizetype(hi - lo + 1)) return std::nullopt;
        for (quint32 cid = lo; cid <= hi; ++cid) {
          const auto dst = utf16_of_hex(items[cid - lo]);
          if (!dst) return std::nullopt;
          map[cid] = *dst;
        }
      }
    }
    // The map is later written anew from what was read here, so an entry passed over would be lost
    // from the PDF. Any remainder other than white space therefore gives up the whole map.
    rest.remove(entry);
    if (!rest.trimmed().isEmpty()) return std::nullopt;  // something not understood
  }
  if (blocks_length == 0) return std::nullopt;
  return map;
}

// Writes every entry singly and in rising glyph order, with no ranges. Glyph 1F with the text
// U+1D400 becomes "<001F> <D835DC00>".
QByteArray write_char_map(const CharMap& map) {
  QByteArray out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  constexpr std::size_t PER_BLOCK = 100;  // the most entries a block may hold
  auto it = map.begin();
  while (it != map.end()) {
    // 250 entries make blocks of 100, 100 and 50; the inner loop moves `it` on to the next block.
    const std::size_t n = std::min<std::size_t>(PER_BLOCK, std::distance(it, map.end()));
    out += QByteArray::number(qulonglong(n)) + " beginbfchar\n";
    for (std::size_t i = 0; i < n; ++i, ++it) {
      out += '<' + QByteArray::number(it->first, 16).rightJustified(4, '0').toUpper() + "> <";
      for (const char16_t unit : it->second) out += QByteArray::number(uint(unit), 16).rightJustified(4, '0').toUpper();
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

// None when a glyph stands for several characters, as a ligature does, so that corrected_map
// leaves its text alone.
std::optional<char32_t> code_point_of(const Utf16& units) {
  const QList<uint> ucs4 = QString(reinterpret_cast<const QChar*>(units.constData()), units.size()).toUcs4();
  if (ucs4.size() != 1) return std::nullopt;
  return char32_t(ucs4.front());
}

// ---- The embedded TrueType subset ----

// The glyphs of a TrueType font: their outlines and advances.
class TrueTypeFont {
 public:
  using Tables = std::map<QByteArray, QByteArray>;

  // A font file (the PDF's subset).
  static TrueTypeFont from_file(const QByteArray& file) {
    // Gives 0 past the end, so an empty file has no tables and the font is not ok.
    auto u16 = [&](qsizetype at) { return at + 2 <= file.size() ? (quint8(file[at]) << 8) | quint8(file[at + 1]) : 0; };
    Tables tables;
    const int count = u16(4);
    for (int i = 0; i < count; ++i) {
      const qsizetype record = 12 + 16LL * i;
      // Put together in 64 bits from two halves, so that the sum of offset and length below cannot
      // overflow.
      const qint64 offset = (qint64(u16(record + 8)) << 16) | u16(record + 10);
      const qint64 length = (qint64(u16(record + 12)) << 16) | u16(record + 14);
      // One record that does not fit drops all tables, and the font comes out as not ok.
      if (record + 16 > file.size() || offset + length > file.size()) return TrueTypeFont({});
      tables[file.mid(record, 4)] = file.mid(offset, length);
    }
    return TrueTypeFont(std::move(tables));
  }

  // The tables of an installed face; not ok for a face without `glyf`.
  static TrueTypeFont from_face(const QRawFont& face) {
    Tables tables;
    for (const char* tag : {"head", "maxp", "hhea", "hmtx", "loca", "glyf"}) tables[tag] = face.fontTable(tag);
    return TrueTypeFont(std::move(tables));
  }

  // The font is ok only with all six tables present and usable counts. _u16 gives 0 for a field
  // beyond its table, which the last test then catches.
  explicit TrueTypeFont(Tables tables) : _tables(std::move(tables)) {
    for (const char* tag : {"head", "maxp", "hhea", "hmtx", "loca", "glyf"}) {
      if (_table(tag).isEmpty()) return;
    }
    _units_per_em = _u16("head", 18);
    _long_loca = _u16("head", 50) == 1;
    _glyph_count = _u16("maxp", 4);
    _h_metrics = _u16("hhea", 34);
    _ok = _units_per_em > 0 && _glyph_count > 0 && _h_metrics > 0;
  }

  bool ok() const { return _ok; }
  int glyph_count() const { return _glyph_count; }
  int units_per_em() const { return _units_per_em; }

  // The advance of glyph `g` in font units.
  std::optional<int> advance(int g) const {
    // The table holds four bytes for each full entry, and glyphs after the last one share its
    // advance. With three entries, glyph 10 reads entry 2, at byte 8.
    const qsizetype at = 4LL * std::min(g, _h_metrics - 1);
    if (g < 0 || at + 2 > _table("hmtx").size()) return std::nullopt;
    return _u16("hmtx", at);
  }

  // The outline of simple glyph `g` in font units, y downwards.
  std::optional<QPainterPath> outline(int g) const {
    if (g < 0 || g >= _glyph_count) return std::nullopt;
    const auto from = _loca(g);
    // A glyph's data ends where the next one's begins, so the table needs one entry more than
    // there are glyphs.
    const auto to = _loca(g + 1);
    if (!from || !to || *to < *from) return std::nullopt;
    const QByteArray& glyf = _table("glyf");
    if (*to > glyf.size()) return std::nullopt;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // An empty path is a valid answer, as for a space, and differs from none, which means that the
    // data could not be read.
    if (*to == *from) return path;  // no outline
    const QByteArray glyph = glyf.mid(*from, *to - *from);
    // Does not check its range, so each use needs a test against `end` before it.
    auto u16 = [&](qsizetype at) { return (quint8(glyph[at]) << 8) | quint8(glyph[at + 1]); };
    const qsizetype end = glyph.size();
    if (end < 10) return std::nullopt;
    const int contours = qint16(u16(0));
    if (contours < 0) return std::nullopt;  // composite: not what the writer makes
    qsizetype at = 10;
    QList<int> ends;
    for (int i = 0; i < contours; ++i, at += 2) {
      if (at + 2 > end) return std::nullopt;
      ends << u16(at);
      // The ends must rise, as the last one gives the number of points: ends 3 and 7 make eight
      // points, in contours 0 to 3 and 4 to 7.
      if (i > 0 && ends[i] <= ends[i - 1]) return std::nullopt;
    }
    const int points = contours == 0 ? 0 : ends.back() + 1;
    if (at + 2 > end) return std::nullopt;
    // This may step past the end of the glyph; the tests before each later read catch that.
    at += 2 + u16(at);  // the instructions
    QList<quint8> flags;
    while (flags.size() < points) {
      if (at >= end) return std::nullopt;
      const quint8 flag = quint8(glyph[at++]);
      flags << flag;
      // The next byte tells how many further points have the same flag: a count of 3 makes four
      // points in all.
      if (flag & 0x08) {
        if (at >= end) return std::nullopt;
        for (int r = quint8(glyph[at++]); r > 0 && flags.size() < points; --r) flags << flag;
      }
    }
    QList<QPointF> xy(points);
    // All x steps are stored before all y steps, hence two passes. With the short bit set, a step
    // is one byte and the other bit is its sign: for x, flag 0x02 and byte 5 move by -5, flag 0x12
    // by +5. Without the short bit, the other bit means no change, and otherwise a signed two-byte
    // step follows.
    for (const bool is_x : {true, false}) {
      const quint8 short_bit = is_x ? 0x02 : 0x04;
      const quint8 same_bit = is_x ? 0x10 : 0x20;
      int value = 0;
      for (int i = 0; i < points; ++i) {
        if (flags[i] & short_bit) {
          if (at + 1 > end) return std::nullopt;
          const int delta = quint8(glyph[at++]);
          value += (flags[i] & same_bit) ? delta : -delta;
        } else if (!(flags[i] & same_bit)) {
          if (at + 2 > end) return std::nullopt;
          value += qint16(u16(at));
          at += 2;
        }
        if (is_x)
          xy[i].setX(value);
        else
          xy[i].setY(-value);
      }
    }
    int first = 0;
    for (const int last : ends) {
      _add_contour(path, xy.mid(first, last - first + 1), flags.mid(first, last - first + 1));
      first = last + 1;
    }
    return path;
  }

 private:
  // One closed contour of quadratic pieces: two control points in a row
  // have a point on the curve halfway between them.
  static void _add_contour(QPainterPath& path, const QList<QPointF>& p, const QList<quint8>& flags) {
    const qsizetype n = p.size();
    if (n == 0) return;
    // The index wraps, so a walk that starts in the middle of the list can run on past its end.
    auto on = [&](qsizetype i) { return (flags[i % n] & 0x01) != 0; };
    qsizetype first_on = 0;
    while (first_on < n && !on(first_on)) ++first_on;
    // Start on a point on the curve, or between the last and first control
    // points when the contour has none.
    const bool all_off = first_on == n;
    const QPointF begin = all_off ? (p[n - 1] + p[0]) / 2 : p[first_on];
    const qsizetype from = all_off ? 0 : first_on + 1;
    // The starting point is left out unless it was made up. With four points and the first curve
    // point at 1, the walk visits 2, 3 and 0.
    const qsizetype count = all_off ? n : n - 1;
    path.moveTo(begin);
    std::optional<QPointF> control;
    // One round more than there are points: the last returns to the start, and a control point
    // still waiting gets its curve.
    for (qsizetype k = 0; k <= count; ++k) {
      const bool closing = k == count;
      const QPointF point = closing ? begin : p[(from + k) % n];
      if (closing || on(from + k)) {
        if (control)
          path.quadTo(*control, point);
        else
          path.lineTo(point);
        control.reset();
      } else {
        if (control) path.quadTo(*control, (*control + point) / 2);
        control = point;
      }
    }
    path.closeSubpath();
  }

  const QByteArray& _table(const char* tag) const {
    // A lasting empty table, so that the returned reference stays valid for a missing tag.
    static const QByteArray none;
    const auto it = _tables.find(QByteArray(tag));
    return it == _tables.end() ? none : it->second;
  }
  int _u16(const char* tag, qsizetype at) const {
    const QByteArray& t = _table(tag);
    return at >= 0 && at + 2 <= t.size() ? (quint8(t[at]) << 8) | quint8(t[at + 1]) : 0;
  }
  std::optional<qsizetype> _loca(int i) const {
    const qsizetype at = _long_loca ? 4LL * i : 2LL * i;
    if (at + (_long_loca ? 4 : 2) > _table("loca").size()) return std::nullopt;
    // The short format stores half of the offset: a stored 150 means byte 300.
    if (!_long_loca) return 2LL * _u16("loca", at);
    return (qsizetype(_u16("loca", at)) << 16) | _u16("loca", at + 2);
  }

  Tables _tables;  // tag to table
  int _units_per_em = 0;
  bool _long_loca = false;
  int _glyph_count = 0;
  int _h_metrics = 0;
  bool _ok = false;
};

// ---- Matching glyphs ----

// How far apart two outlines are: the share of their ink that only one of
// them has, drawn together on a small square (0 the same, 1 apart).
constexpr int RASTER = 96;

// Both outlines are placed by their common box and not each by its own, so a difference in size or
// position counts as well as one in shape. Two equal squares that overlap by half differ on two
// thirds of their joint ink, about 0.67.
double outline_distance(const QPainterPath& a, const QPainterPath& b) {
  const QRectF box = a.boundingRect().united(b.boundingRect());
  // A shape without area cannot be compared, and the division below needs a box with a size.
  if (a.isEmpty() || b.isEmpty() || box.isEmpty()) return 1.0;
  const double scale = (RASTER - 4) / std::max(box.width(), box.height());
  auto draw = [&](const QPainterPath& path) {
    QImage image(RASTER, RASTER, QImage::Format_Alpha8);
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the four pixels left out of the scale, as a rim for the softened edges.
    painter.translate(2, 2);
    painter.scale(scale, scale);
    painter.translate(-box.topLeft());
    painter.fillPath(path, Qt::black);
    painter.end();
    return image;
  };
  const QImage ia = draw(a);
  const QImage ib = draw(b);
  double differ = 0;
  double ink = 0;
  for (int y = 0; y < RASTER; ++y) {
    const uchar* ra = ia.constScanLine(y);
    const uchar* rb = ib.constScanLine(y);
    for (int x = 0; x < RASTER; ++x) {
      differ += std::abs(int(ra[x]) - int(rb[x]));
      ink += std::max(ra[x], rb[x]);
    }
  }
  return ink > 0 ? differ / ink : 1.0;
}

// Below this distance two outlines are the same glyph; a second character
// must stay above MATCH_APART for the match to count.
constexpr double SAME_OUTLINE = 0.02;
constexpr double MATCH_APART = 0.05;
// Advances may differ by rounding, in 2048ths of an em.
constexpr double ADVANCE_TOLERANCE = 4.0;

// The outlines of a face's glyphs at 2048 units per em, as the PDF's subset
// was made from them: from the face's own `glyf` table where it has one, as
// the face draws a glyph does not show in its shape whether the face was
// made bold by the drawing; else as the face draws them.
class FaceOutlines {
 public:
  explicit FaceOutlines(const DrawnFace& face) : _file(TrueTypeFont::from_face(face.font)), _face(face.font) {
    // One pixel is then 1/2048 em, the scale outline() and advance() also bring the table's values
    // to, so both sources compare directly.
    _face.setPixelSize(2048);
  }

  std::optional<QPainterPath> outline(quint32 glyph) const {
    if (!_file.ok()) {
      QPainterPath path = _face.pathForGlyph(glyph);
      path.setFillRule(Qt::WindingFill);
      return path;
    }
    const auto path = _file.outline(int(glyph));
    if (!path) return std::nullopt;
    // A font with 1000 units per em is scaled by 2.048, so 500 units become 1024.
    const double to_em = 2048.0 / _file.units_per_em();
    return QTransform::fromScale(to_em, to_em).map(*path);
  }

  std::optional<double> advance(quint32 glyph) const {
    if (!_file.ok()) {
      const QList<QPointF> advances = _face.advancesForGlyphIndexes(QList<quint32>{glyph});
      return advances.size() == 1 ? std::optional<double>(advances.front().x()) : std::nullopt;
    }
    const auto a = _file.advance(int(glyph));
    return a ? std::optional<double>(*a * 2048.0 / _file.units_per_em()) : std::nullopt;
  }

 private:
  TrueTypeFont _file;
  QRawFont _face;
};

// The character beyond U+FFFF of `face` drawn with glyph `cid` of `subset`.
std::optional<char32_t> match_wide_glyph(const TrueTypeFont& subset, int cid, const DrawnFace& face,
                                         std::optional<FaceOutlines>& outlines) {
  const auto shape = subset.outline(cid);
  const auto advance = subset.advance(cid);
  if (!shape || shape->isEmpty() || !advance) return std::nullopt;
  const double to_em = 2048.0 / subset.units_per_em();
  const QPainterPath subset_shape = QTransform::fromScale(to_em, to_em).map(*shape);
  // Built only when a glyph needs it and kept by the caller, so the face's tables are read once
  // for all glyphs of a font.
  if (!outlines) outlines.emplace(face);
  // The nearest outline of each character.
  std::map<char32_t, double> distance;
  for (const DrawnChar& c : face.chars) {
    if (c.code_point <= 0xFFFF) continue;
    const auto candidate_advance = outlines->advance(c.glyph);
    // Comparing advances is cheap and spares drawing two images for each unlikely candidate. At
    // 1000 units per em an advance of 600 is 1228.8 here: a candidate of 1230 passes, one of 1234
    // does not.
    if (!candidate_advance || std::abs(*candidate_advance - *advance * to_em) > ADVANCE_TOLERANCE) continue;
    const auto candidate = outlines->outline(c.glyph);
    if (!candidate) continue;
    const double d = outline_distance(subset_shape, *candidate);
    const auto [it, added] = distance.try_emplace(c.code_point, d);
    if (!added) it->second = std::min(it->second, d);
  }
  // Only one character may come near.
  std::optional<char32_t> best;
  for (const auto& [code_point, d] : distance) {
    if (d >= MATCH_APART) continue;
    // Distances of 0.01 and 0.30 give the first character. With 0.01 and 0.04 the second is too
    // near, and 0.03 alone is neither the same nor clearly apart, so both cases give none.
    if (best || d > SAME_OUTLINE) return std::nullopt;
    best = code_point;
  }
  return best;
}

// The drawn character that shares with `u`, a character the text does not
// hold, its glyph in `face`; none when no single one does.
std::optional<char32_t> shared_glyph_char(char32_t u, const DrawnFace& face, const QSet<char32_t>& drawn) {
  // If the text holds `u` itself, the map may be right and is left alone. Otherwise, say the map
  // has U+03A9 while the text holds U+2126: where the face uses one glyph for both, U+2126 is
  // returned.
  if (drawn.contains(u) || u > 0xFFFF || !QChar::isPrint(u) || QChar::isSpace(u)) return std::nullopt;
  const quint32 g = cmap_glyph(face.font, u);
  if (g == 0) return std::nullopt;
  std::optional<char32_t> found;
  for (const DrawnChar& c : face.chars) {
    if (c.glyph != g || c.code_point == u) continue;
    // Two drawn characters with this glyph leave no way to tell which one was meant.
    if (found) return std::nullopt;
    found = c.code_point;
  }
  return found;
}

// The new text of one PDF font: its ToUnicode object and its map, changed.
struct NewMap {
  int object = 0;
  QByteArray data;
};

// Follows one Type0 font to its map and its embedded font file, and returns the map rewritten.
// None means that the font stays as it is, because no drawn face has its name, its map cannot be
// read or nothing had to change.
std::optional<NewMap> corrected_map(const PdfReader& pdf, const QString& font_dict, const DrawnText& drawn) {
  static const QRegularExpression base_font(QStringLiteral(R"(/BaseFont\s*/([^\s/\[\]<>()%]+))"));
  static const QRegularExpression to_unicode(QStringLiteral(R"(/ToUnicode\s+(\d+)\s+0\s+R)"));
  static const QRegularExpression descendant(QStringLiteral(R"(/DescendantFonts\s*\[\s*(\d+)\s+0\s+R\s*\])"));
  const QString name = base_font.match(font_dict).captured(1);
  // The names must agree exactly, as this is the only link between a font in the PDF and a drawn
  // face.
  const auto face = std::find_if(drawn.faces.begin(), drawn.faces.end(),
                                 [&](const DrawnFace& f) { return f.postscript_name == name; });
  const auto map_object = to_number(to_unicode.match(font_dict).captured(1));
  const auto cid_font = to_number(descendant.match(font_dict).captured(1));
  if (name.isEmpty() || face == drawn.faces.end() || face->chars.empty() || !map_object || !cid_font ||
      *map_object > INT_MAX || *cid_font > INT_MAX)
    return std::nullopt;
  const auto map_data = pdf.stream(int(*map_object));
  if (!map_data) return std::nullopt;
  auto map = read_char_map(*map_data);
  if (!map) return std::nullopt;
  bool changed = false;

  // Characters that share their glyph with a lower one.
  for (auto& [cid, text] : *map) {
    const auto u = code_point_of(text);
    if (!u) continue;
    if (const auto c = shared_glyph_char(*u, *face, drawn.code_points)) {
      text = utf16_of(*c);
      changed = true;
    }
  }

  // Glyphs without a character.
  const bool has_wide =
      std::any_of(face->chars.begin(), face->chars.end(), [](const DrawnChar& c) { return c.code_point > 0xFFFF; });
  const QString cid_dict = pdf.dictionary(int(*cid_font));
  static const QRegularExpression descriptor(QStringLiteral(R"(/FontDescriptor\s+(\d+)\s+0\s+R)"));
  static const QRegularExpression font_file(QStringLiteral(R"(/FontFile2\s+(\d+)\s+0\s+R)"));
  static const QRegularExpression identity(QStringLiteral(R"(/CIDToGIDMap\s*/Identity\b)"));
  const auto descriptor_object = to_number(descriptor.match(cid_dict).captured(1));
  // With the identity mapping a character code is also the glyph's number in the embedded file,
  // which lets the loop below use `cid` for both. The matching is skipped when no character beyond
  // U+FFFF was drawn.
  if (has_wide && identity.match(cid_dict).hasMatch() && descriptor_object && *descriptor_object <= INT_MAX) {
    const auto file_object = to_number(font_file.match(pdf.dictionary(int(*descriptor_object))).captured(1));
    const auto file = file_object && *file_object <= INT_MAX ? pdf.stream(int(*file_object)) : std::nullopt;
    const TrueTypeFont subset = TrueTypeFont::from_file(file.value_or(QByteArray()));
    std::optional<FaceOutlines> outlines;
    if (subset.ok()) {
      // Starts at 1, since glyph 0 is the one for missing characters.
      for (int cid = 1; cid < subset.glyph_count(); ++cid) {
        if (map->count(quint32(cid)) != 0) continue;
        if (const auto c = match_wide_glyph(subset, cid, *face, outlines)) {
          (*map)[quint32(cid)] = utf16_of(*c);
          changed = true;
        }
      }
    }
  }
  if (!changed) return std::nullopt;
  return NewMap{int(*map_object), write_char_map(*map)};
}

}  // namespace

// First collects the corrected maps, then appends them as an incremental update. The input comes
// back unchanged when there are no faces, the reader cannot follow the PDF or no map changed.
QByteArray add_missing_text(const QByteArray& pdf, const DrawnText& drawn) {
  if (drawn.faces.empty() || !pdf.startsWith("%PDF-")) return pdf;
  const PdfReader reader(pdf);
  if (!reader.ok()) return pdf;
  static const QRegularExpression type0(QStringLiteral(R"(/Subtype\s*/Type0\b)"));
  std::map<int, QByteArray> changed;
  for (const auto& [number, offset] : reader.objects()) {
    const QString dict = reader.dictionary(number);
    if (!dict.contains(QLatin1String("/Type0")) || !type0.match(dict).hasMatch()) continue;
    // Keyed by the map's object number, so an object appears once in the update and the numbers
    // rise.
    if (auto map = corrected_map(reader, dict, drawn)) changed[map->object] = std::move(map->data);
  }
  if (changed.empty()) return pdf;

  QByteArray out = pdf;
  if (!out.endsWith('\n')) out += '\n';
  std::map<int, qsizetype> offsets;
  for (const auto& [number, data] : changed) {
    // Has to be taken before the object is appended, as the table must point at the first digit of
    // its number.
    offsets[number] = out.size();
    // The object keeps its number, so the new table entry takes the place of the old one. The data
    // is not compressed and needs no filter; the line break before "endstream" is not part of the
    // length.
    out += QByteArray::number(number) + " 0 obj\n<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n";
    out += data;
    out += "\nendstream\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n";
  for (const auto& [number, offset] : offsets) {
    // Each object gets a section of its own, since the numbers need not follow one another. The
    // entry line must be exactly twenty bytes: offset 12345 gives "0000012345 00000 n" with a
    // space and a line feed.
    out += QByteArray::number(number) + " 1\n";
    out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  }
  // /Prev leads to the old table, where the unchanged objects are still found. _read_trailer
  // refuses a trailer with /Prev, so running this again on the result returns it as it is.
  out += "trailer\n<< " + reader.trailer_entries().toLatin1() + " /Prev " + QByteArray::number(reader.start_xref()) +
         " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}
