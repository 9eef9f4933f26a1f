#include "export_pdf_text/subset_glyphs.h"

#include "common/text.h"
#include "export_pdf_text/glyph_clusters.h"
#include "export_pdf_text/pdf_fonts.h"

#include <QBuffer>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cstring>

namespace {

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

// The glyphs of `face` that the PDF's glyphs are matched to by their
// outlines: those of the characters beyond U+FFFF and the nameless glyphs of
// its runs, each once.
QList<quint32> outlined_glyphs(const DrawnFace& face) {
  QList<quint32> glyphs = wide_glyphs(face).order;
  QList<quint32> nameless(face.nameless.cbegin(), face.nameless.cend());
  std::sort(nameless.begin(), nameless.end());
  for (const quint32 g : nameless) {
    if (!glyphs.contains(g)) glyphs << g;
  }
  return glyphs;
}

// The faces' outlined glyphs, keyed by their outlines as the writer embeds
// them (glyph_key), by face name (several where glyphs share an outline):
// the writer draws them on a page of its own, one glyph after another, so
// that its subset numbers them in that order.
QHash<QString, QHash<QByteArray, QList<quint32>>> embedded_keys(const std::vector<const DrawnFace*>& faces) {
  QHash<QString, QList<quint32>> drawn;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (const DrawnFace* face : faces) {
      const QList<quint32>& glyphs = drawn[face->postscript_name] = outlined_glyphs(*face);
      QGlyphRun run;
      run.setRawFont(face->font);
      run.setGlyphIndexes(glyphs);
      run.setPositions(QList<QPointF>(glyphs.size(), QPointF(0, 0)));
      painter.drawGlyphRun(QPointF(100, 100), run);
    }
  }
  const QByteArray pdf = buffer.data();
  const PdfFonts fonts(pdf);
  QHash<QString, QHash<QByteArray, QList<quint32>>> keys;
  for (int f = 0; f < fonts.count(); ++f) {
    const auto glyphs = drawn.constFind(fonts.name(f));
    if (glyphs == drawn.constEnd()) continue;
    const QRawFont subset = subset_of(fonts, f);
    // Glyph 0 is the missing glyph, then the glyphs as drawn.
    if (!subset.isValid() || glyph_count(subset) != glyphs->size() + 1) continue;
    QHash<QByteArray, QList<quint32>>& face_keys = keys[glyphs.key()];
    for (qsizetype i = 0; i < glyphs->size(); ++i) {
      const QByteArray key = glyph_key(subset, quint32(i + 1));
      if (!key.isEmpty()) face_keys[key] << glyphs->at(i);
    }
  }
  if (fonts.any_warnings()) return {};
  return keys;
}

// The text of glyph `glyph` of `face`, without text from the writer: its
// character beyond U+FFFF, or the characters it stands for where drawn.
QString text_of_nameless(const DrawnFace& face, const WideGlyphs& wide, quint32 glyph) {
  const char32_t c = wide.chars.value(glyph, AMBIGUOUS);
  return c != AMBIGUOUS ? text::from_u32(c) : face.glyph_texts.value(glyph);
}

}  // namespace

PdfFont read_font(const PdfFonts& pdf, int index, const DrawnFace& face, const DrawnText& drawn) {
  PdfFont font;
  font.face = &face;
  font.index = index;
  auto map = read_char_map(pdf.to_unicode(index));
  if (!map) return {};
  font.map = std::move(*map);
  font.writer_map = font.map;
  // The face's glyph of each code the writer names, looked up at once.
  QString named;
  std::vector<quint32> named_cids;
  for (const auto& [cid, text] : font.writer_map) {
    const auto u = code_point_of(text);
    if (!u) continue;
    named += text::from_u32(*u);
    named_cids.push_back(cid);
  }
  const QList<quint32> reached = face.font.glyphIndexesForString(named);
  for (std::size_t k = 0; k < named_cids.size(); ++k) {
    const quint32 glyph = qsizetype(k) < reached.size() && std::size_t(reached.size()) == named_cids.size()
                              ? reached[qsizetype(k)]
                              : cmap_glyph(face.font, *code_point_of(font.writer_map[named_cids[k]]));
    if (glyph != 0) font.named_glyphs.insert(named_cids[k], glyph);
  }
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
  // Glyphs that read as another text than their own, or as text without
  // room, get codes of their own.
  const bool reads_otherwise = std::any_of(drawn.pages.begin(), drawn.pages.end(), [&](const DrawnPage& page) {
    return std::any_of(page.objects.begin(), page.objects.end(), [&](const ObjectText& object) {
      return (!object.read_texts.empty() || object.steers || object.in_stretch) && object.face == face.postscript_name;
    });
  });
  if (!face.wide.empty() || !face.nameless.isEmpty() || reads_otherwise) {
    font.subset = subset_of(pdf, index);
    if (reads_otherwise && font.subset.isValid()) font.first_free = quint32(glyph_count(font.subset));
    const int count = font.subset.isValid() ? glyph_count(font.subset) : 0;
    for (int cid = 1; cid < count; ++cid) {
      if (!font.map.contains(quint32(cid))) font.unnamed.push_back(quint32(cid));
    }
  }
  return font;
}

void tell_unnamed_glyphs(std::vector<PdfFont>& fonts) {
  std::vector<const DrawnFace*> faces;
  for (const PdfFont& font : fonts) {
    if (!font.unnamed.empty() && std::find(faces.begin(), faces.end(), font.face) == faces.end())
      faces.push_back(font.face);
  }
  if (faces.empty()) return;
  const QHash<QString, QHash<QByteArray, QList<quint32>>> keys = embedded_keys(faces);
  for (PdfFont& font : fonts) {
    const auto face_keys = keys.constFind(font.face->postscript_name);
    if (face_keys == keys.constEnd()) continue;
    const WideGlyphs wide = wide_glyphs(*font.face);
    for (const quint32 cid : font.unnamed) {
      const QList<quint32> glyphs = face_keys->value(glyph_key(font.subset, cid));
      if (glyphs.isEmpty()) continue;
      if (glyphs.size() == 1) font.unnamed_glyphs.insert(cid, glyphs.front());
      const QString text = text_of_nameless(*font.face, wide, glyphs.front());
      if (text.isEmpty() || std::any_of(glyphs.begin(), glyphs.end(),
                                        [&](quint32 g) { return text_of_nameless(*font.face, wide, g) != text; }))
        continue;
      font.map[cid] = Utf16(text.utf16(), text.utf16() + text.size());
      font.changed = true;
    }
  }
}

quint32 glyph_of(const PdfFont& font, quint32 cid) {
  if (font.writer_map.find(cid) != font.writer_map.end()) return font.named_glyphs.value(cid, NO_GLYPH);
  return font.unnamed_glyphs.value(cid, NO_GLYPH);
}

void give_told_text(PdfFont& font, const QHash<quint32, quint32>& told) {
  if (told.isEmpty()) return;
  const WideGlyphs wide = wide_glyphs(*font.face);
  for (auto it = told.cbegin(); it != told.cend(); ++it) {
    if (font.map.find(it.key()) != font.map.end()) continue;
    const QString text = text_of_nameless(*font.face, wide, it.value());
    if (text.isEmpty()) continue;
    font.map[it.key()] = Utf16(text.utf16(), text.utf16() + text.size());
    font.changed = true;
  }
}
