#include "export_output/pdf_text_map.h"

#include "common/text.h"
#include "export_output/pdf_fonts.h"

#include <QBuffer>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <optional>

namespace {

// ---- The drawn text ----

bool is_ascii(const QString& text) {
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// The glyph `font` maps `code_point` to; 0 when none.
quint32 cmap_glyph(const QRawFont& font, char32_t code_point) {
  const QList<quint32> glyphs = font.glyphIndexesForString(text::from_u32(code_point));
  return glyphs.size() == 1 ? glyphs.front() : 0;
}

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The text the writer gives each of `glyphs` of `face`: the first character
// from U+0001 up to `last` (at most U+FFFF) that reaches it.
QHash<quint32, char32_t> writer_text(const QRawFont& face, const QSet<quint32>& glyphs, char32_t last) {
  QString all;
  all.reserve(qsizetype(last));
  for (char32_t u = 1; u <= last; ++u) all += QChar(char16_t(is_surrogate(u) ? 0 : u));
  const QList<quint32> reached = face.glyphIndexesForString(all);
  QHash<quint32, char32_t> first;
  if (reached.size() != all.size()) return first;
  for (qsizetype i = 0; i < reached.size(); ++i) {
    const char32_t u = char32_t(i + 1);
    const quint32 g = reached[i];
    if (g != 0 && !is_surrogate(u) && glyphs.contains(g) && !first.contains(g)) first.insert(g, u);
  }
  return first;
}

// Sorts the drawn characters of `face` by what the writer makes of them:
// characters beyond U+FFFF without text, and characters given the text of
// a lower one.
void sort_out_chars(DrawnFace& face, const QSet<char32_t>& drawn) {
  char32_t last = 0;
  QSet<quint32> glyphs;
  for (const DrawnChar& c : face.chars) {
    last = std::max(last, std::min<char32_t>(c.code_point, 0xFFFF));
    glyphs.insert(c.glyph);
  }
  const QHash<quint32, char32_t> first = writer_text(face.font, glyphs, last);
  std::map<char32_t, QList<char32_t>> sharing;  // the writer's text, and the drawn characters given it
  for (const DrawnChar& c : face.chars) {
    const auto it = first.constFind(c.glyph);
    if (it == first.constEnd()) {
      if (c.code_point > 0xFFFF) face.wide.push_back(c);
      continue;
    }
    const char32_t u = *it;
    if (u != c.code_point && !drawn.contains(u) && QChar::isPrint(u) && !text::is_space(u))
      sharing[u].append(c.code_point);
  }
  for (const auto& [u, chars] : sharing) {
    if (chars.size() == 1) face.shared.insert(u, chars.front());
  }
}

}  // namespace

bool DrawnText::needs_mending() const {
  return arabic || std::any_of(faces.begin(), faces.end(),
                               [](const DrawnFace& f) { return !f.wide.empty() || !f.shared.isEmpty(); });
}

QString postscript_name(const QRawFont& font) {
  const QByteArray table = font.fontTable("name");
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
    if (offset < 0) break;
    if (name_id != 6) continue;
    const qsizetype start = qsizetype(storage) + offset;
    if (start + length > table.size()) continue;
    const QByteArray bytes = table.mid(start, length);
    if (platform == 0 || platform == 3) {
      QString name;
      for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
        name += QChar(char16_t((quint8(bytes[k]) << 8) | quint8(bytes[k + 1])));
      return name;
    }
    if (platform == 1 && mac_name.isEmpty()) mac_name = QString::fromLatin1(bytes);
  }
  return mac_name;
}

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
      if (c >= 0x80 && QChar::script(c) == QChar::Script_Arabic) drawn.arabic = true;
    }
    if (is_ascii(piece) || laid_out.contains(piece)) continue;
    laid_out.insert(piece);
    for (const QFont& font : fonts) {
      QTextLayout layout(piece, font);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(1e6);
      layout.endLayout();
      for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont face = run.rawFont();
        auto known = names.constFind(face);
        if (known == names.constEnd()) known = names.insert(face, postscript_name(face));
        const QString& name = *known;
        if (name.isEmpty()) continue;
        if (!glyphs_of.contains(name)) drawn.faces.push_back({name, face, {}, {}, {}});
        QSet<quint32>& glyphs = glyphs_of[name];
        for (const quint32 g : run.glyphIndexes()) glyphs.insert(g);
      }
    }
  }
  QList<char32_t> sorted(wide.cbegin(), wide.cend());
  std::sort(sorted.begin(), sorted.end());
  for (DrawnFace& face : drawn.faces) {
    const QSet<quint32>& glyphs = glyphs_of[face.postscript_name];
    for (const char32_t c : sorted) {
      const quint32 g = cmap_glyph(face.font, c);
      if (g != 0 && glyphs.contains(g)) face.chars.push_back({c, g});
    }
    sort_out_chars(face, drawn.code_points);
  }
  return drawn;
}

namespace {

QString latin1(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

// ---- Character maps ----

// A glyph's text as UTF-16 code units.
using Utf16 = QList<char16_t>;
using CharMap = std::map<quint32, Utf16>;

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
      if (!m.captured(4).isEmpty()) {
        auto dst = utf16_of_hex(m.captured(4));
        if (!dst) return std::nullopt;
        for (quint32 cid = lo; cid <= hi; ++cid) {
          map[cid] = *dst;
          ++dst->back();
        }
      } else {
        const QStringList items =
            m.captured(5).split(QRegularExpression(QStringLiteral(R"([<>\s]+)")), Qt::SkipEmptyParts);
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
  if (blocks_length == 0) return std::nullopt;
  return map;
}

QByteArray write_char_map(const CharMap& map) {
  QByteArray out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  constexpr std::size_t PER_BLOCK = 100;  // the most entries a block may hold
  auto it = map.begin();
  while (it != map.end()) {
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

std::optional<char32_t> code_point_of(const Utf16& units) {
  const QList<uint> ucs4 = QString(reinterpret_cast<const QChar*>(units.constData()), units.size()).toUcs4();
  if (ucs4.size() != 1) return std::nullopt;
  return char32_t(ucs4.front());
}

// ---- Arabic presentation forms ----

// The text of a glyph drawn as an Arabic presentation form: the letters the
// form stands for (its compatibility decomposition); empty for any other
// character. A form of several letters (lam with alef) gives them last
// first: the glyph sits in right-to-left text, and readers lay a glyph's
// characters out from left to right before they read the line from the
// right, as they do with the glyphs.
QString letters_of_form(char32_t u) {
  const bool form = (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFE);
  if (!form || QChar::script(u) != QChar::Script_Arabic) return {};
  std::u32string letters = text::to_u32(text::from_u32(u).normalized(QString::NormalizationForm_KC));
  if (letters == std::u32string(1, u)) return {};
  std::reverse(letters.begin(), letters.end());
  return text::from_u32(letters);
}

// ---- Glyphs as the writer embeds them ----

// The number of glyphs of a TrueType font, from its `maxp` table.
int glyph_count(const QRawFont& font) {
  const QByteArray maxp = font.fontTable("maxp");
  return maxp.size() >= 6 ? (quint8(maxp[4]) << 8) | quint8(maxp[5]) : 0;
}

// A glyph's outline and advance in font units, as bytes: two glyphs that the
// writer embedded from the same glyph of a face have the same key. Empty for
// a glyph without an outline.
QByteArray glyph_key(const QRawFont& font, quint32 glyph) {
  const QPainterPath path = font.pathForGlyph(glyph);
  if (path.isEmpty()) return {};
  QByteArray key;
  key.reserve(path.elementCount() * qsizetype(1 + 2 * sizeof(double)) + qsizetype(sizeof(double)));
  auto put = [&](double value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    key.append(bytes, sizeof bytes);
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    key.append(char(e.type));
    put(e.x);
    put(e.y);
  }
  put(font.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x());
  return key;
}

// An embedded font file, read in font units; invalid when it is not one.
QRawFont font_file(const QByteArray& data) {
  QRawFont font(data, 1, QFont::PreferNoHinting);
  if (font.isValid()) font.setPixelSize(font.unitsPerEm());
  return font;
}

// ---- The PDF ----

// The embedded font file of font `i`, read in font units; invalid when it
// has none.
QRawFont subset_of(const PdfFonts& pdf, int i) {
  const QByteArray file = pdf.font_file(i);
  return file.isEmpty() ? QRawFont() : font_file(file);
}

// A key that two characters share names neither.
constexpr char32_t AMBIGUOUS = 0;

// The glyphs of the face's characters beyond U+FFFF, each once, in the order
// of the characters, and the character each draws (AMBIGUOUS for a glyph of
// two).
struct WideGlyphs {
  QList<quint32> order;
  QHash<quint32, char32_t> chars;
};

WideGlyphs wide_glyphs(const DrawnFace& face) {
  WideGlyphs glyphs;
  for (const DrawnChar& c : face.wide) {
    const auto known = glyphs.chars.constFind(c.glyph);
    if (known == glyphs.chars.constEnd()) glyphs.order << c.glyph;
    glyphs.chars.insert(c.glyph, known == glyphs.chars.constEnd() ? c.code_point : AMBIGUOUS);
  }
  return glyphs;
}

// The faces' characters beyond U+FFFF, keyed by their glyphs as the writer
// embeds them (glyph_key), by face name: the writer draws them on a page of
// its own, one glyph after another, so that its subset numbers them in that
// order.
QHash<QString, QHash<QByteArray, char32_t>> embedded_keys(const std::vector<const DrawnFace*>& faces) {
  QHash<QString, WideGlyphs> drawn;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (const DrawnFace* face : faces) {
      const WideGlyphs& glyphs = drawn[face->postscript_name] = wide_glyphs(*face);
      QGlyphRun run;
      run.setRawFont(face->font);
      run.setGlyphIndexes(glyphs.order);
      run.setPositions(QList<QPointF>(glyphs.order.size(), QPointF(0, 0)));
      painter.drawGlyphRun(QPointF(100, 100), run);
    }
  }
  const QByteArray pdf = buffer.data();
  const PdfFonts fonts(pdf);
  QHash<QString, QHash<QByteArray, char32_t>> keys;
  for (int f = 0; f < fonts.count(); ++f) {
    const auto glyphs = drawn.constFind(fonts.name(f));
    if (glyphs == drawn.constEnd()) continue;
    const QRawFont subset = subset_of(fonts, f);
    // Glyph 0 is the missing glyph, then the glyphs as drawn.
    if (!subset.isValid() || glyph_count(subset) != glyphs->order.size() + 1) continue;
    QHash<QByteArray, char32_t>& face_keys = keys[glyphs.key()];
    for (qsizetype i = 0; i < glyphs->order.size(); ++i) {
      const QByteArray key = glyph_key(subset, quint32(i + 1));
      if (key.isEmpty()) continue;
      const char32_t c = glyphs->chars.value(glyphs->order[i]);
      face_keys.insert(key, face_keys.contains(key) ? AMBIGUOUS : c);
    }
  }
  if (fonts.any_warnings()) return {};
  return keys;
}

// A font of the PDF that draws a face of the text, and its ToUnicode map.
struct PdfFont {
  const DrawnFace* face = nullptr;
  int index = 0;  // among the PDF's fonts
  CharMap map;
  bool changed = false;
  QRawFont subset;               // read when glyphs beyond U+FFFF may lack text
  std::vector<quint32> unnamed;  // the subset's glyphs without text
};

// Reads font `index` of `pdf`, of the face it draws, and mends what its map
// alone tells: the texts of shared glyphs and of presentation forms.
PdfFont read_font(const PdfFonts& pdf, int index, const DrawnFace& face, const DrawnText& drawn) {
  PdfFont font;
  font.face = &face;
  font.index = index;
  auto map = read_char_map(pdf.to_unicode(index));
  if (!map) return {};
  font.map = std::move(*map);
  for (auto& [cid, text] : font.map) {
    const auto u = code_point_of(text);
    if (!u || drawn.code_points.contains(*u)) continue;
    if (const auto c = face.shared.constFind(*u); c != face.shared.constEnd()) {
      text = utf16_of(*c);
      font.changed = true;
    } else if (const QString letters = drawn.arabic ? letters_of_form(*u) : QString(); !letters.isEmpty()) {
      text = Utf16(letters.utf16(), letters.utf16() + letters.size());
      font.changed = true;
    }
  }
  if (!face.wide.empty()) {
    font.subset = subset_of(pdf, index);
    const int count = font.subset.isValid() ? glyph_count(font.subset) : 0;
    for (int cid = 1; cid < count; ++cid) {
      if (!font.map.contains(quint32(cid))) font.unnamed.push_back(quint32(cid));
    }
  }
  return font;
}

// Gives the glyphs without text of `fonts` the characters beyond U+FFFF
// whose glyphs the writer embeds as the very same.
void name_wide_glyphs(std::vector<PdfFont>& fonts) {
  std::vector<const DrawnFace*> faces;
  for (const PdfFont& font : fonts) {
    if (!font.unnamed.empty() && std::find(faces.begin(), faces.end(), font.face) == faces.end())
      faces.push_back(font.face);
  }
  if (faces.empty()) return;
  const QHash<QString, QHash<QByteArray, char32_t>> keys = embedded_keys(faces);
  for (PdfFont& font : fonts) {
    const auto face_keys = keys.constFind(font.face->postscript_name);
    if (face_keys == keys.constEnd()) continue;
    for (const quint32 cid : font.unnamed) {
      const char32_t c = face_keys->value(glyph_key(font.subset, cid), AMBIGUOUS);
      if (c == AMBIGUOUS) continue;
      font.map[cid] = utf16_of(c);
      font.changed = true;
    }
  }
}

// Whether the file ends as a whole PDF does.
bool ends_whole(const QByteArray& pdf) { return QByteArrayView(pdf).trimmed().endsWith("%%EOF"); }

}  // namespace

QByteArray add_missing_text(const QByteArray& pdf, const DrawnText& drawn) {
  if (!drawn.needs_mending() || !pdf.startsWith("%PDF-") || !ends_whole(pdf)) return pdf;
  try {
    PdfFonts pdf_fonts(pdf);
    std::vector<PdfFont> fonts;
    for (int i = 0; i < pdf_fonts.count(); ++i) {
      const QString name = pdf_fonts.name(i);
      const auto face = std::find_if(drawn.faces.begin(), drawn.faces.end(),
                                     [&](const DrawnFace& f) { return f.postscript_name == name; });
      if (face == drawn.faces.end()) continue;
      PdfFont font = read_font(pdf_fonts, i, *face, drawn);
      if (font.face) fonts.push_back(std::move(font));
    }
    name_wide_glyphs(fonts);
    bool changed = false;
    for (const PdfFont& font : fonts) {
      if (!font.changed) continue;
      pdf_fonts.set_to_unicode(font.index, write_char_map(font.map));
      changed = true;
    }
    if (!changed || pdf_fonts.any_warnings()) return pdf;
    // The file is written anew, the writer's streams as they are.
    const QByteArray mended = pdf_fonts.written();
    return pdf_fonts.any_warnings() ? pdf : mended;
  } catch (const std::exception&) {
    return pdf;
  }
}
