#include "export_pdf_text/drawn_text.h"

#include "clue_text/face_names.h"
#include "common/text.h"
#include "export/export_error.h"
#include "export_pdf_text/glyph_clusters.h"
#include "widgets/keycaps.h"

#include <QGlyphRun>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>

namespace {

// ---- The drawn text ----

bool is_ascii(const QString& text) {
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The text the writer gives the glyphs of `face` that `keep` keeps: the
// first character from U+0001 up to `last` (at most U+FFFF) that reaches it.
QHash<quint32, char32_t> first_chars(const QRawFont& face, char32_t last,
                                     const std::function<bool(quint32)>& keep = {}) {
  QString all;
  all.reserve(qsizetype(last));
  for (char32_t u = 1; u <= last; ++u) all += QChar(char16_t(is_surrogate(u) ? 0 : u));
  const QList<quint32> reached = face.glyphIndexesForString(all);
  QHash<quint32, char32_t> first;
  if (reached.size() != all.size()) return first;
  for (qsizetype i = 0; i < reached.size(); ++i) {
    const char32_t u = char32_t(i + 1);
    const quint32 g = reached[i];
    if (g != 0 && !is_surrogate(u) && (!keep || keep(g)) && !first.contains(g)) first.insert(g, u);
  }
  return first;
}

// The text the writer gives each of `glyphs` of `face` (see first_chars).
QHash<quint32, char32_t> writer_text(const QRawFont& face, const QSet<quint32>& glyphs, char32_t last) {
  return first_chars(face, last, [&glyphs](quint32 g) { return glyphs.contains(g); });
}

// The text the writer gives each glyph of a face, worked out once a face.
class WriterNames {
 public:
  const QHash<quint32, char32_t>& of(const QRawFont& face) {
    auto known = _names.constFind(face);
    if (known == _names.constEnd()) known = _names.insert(face, first_chars(face, 0xFFFF));
    return *known;
  }

 private:
  QHash<QRawFont, QHash<quint32, char32_t>> _names;
};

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

// ---- The runs of the documents ----

// Lays `layout` out in lines as wide as any text.
void lay_out_unbounded(QTextLayout& layout) {
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(1e6);
  layout.endLayout();
}

// Whether `glyphs` are the glyphs `font`'s character map gives the
// characters of `text`, one each, in order. (The glyphs of right-to-left
// text are drawn in reading order too, from right to left.)
bool maps_one_to_one(const QRawFont& font, const QList<quint32>& glyphs, const QString& text) {
  const std::u32string chars = text::to_u32(text);
  if (chars.size() != std::size_t(glyphs.size())) return false;
  // One glyph for each character, looked up at once.
  const QList<quint32> reached = font.glyphIndexesForString(text);
  if (std::size_t(reached.size()) != chars.size()) return false;
  return reached == glyphs;
}

bool is_mark(char32_t c) {
  const QChar::Category category = QChar::category(c);
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
         category == QChar::Mark_Enclosing;
}

// Whether a reader takes the glyphs of `run` back as `text` from the glyphs'
// own text: one glyph for each character, in order, from left to right, and
// no mark among them. Readers put the text of a mark where its glyph is
// drawn (above, below or before its letter, even on a line of its own), and
// read the glyphs of right-to-left text each on its own where they are not
// marked.
bool reads_as_drawn(const QRawFont& font, const QList<quint32>& glyphs, bool right_to_left, const QString& text) {
  if (right_to_left) return false;
  const std::u32string chars = text::to_u32(text);
  return std::none_of(chars.begin(), chars.end(), is_mark) && maps_one_to_one(font, glyphs, text);
}

// The run of `runs` that draws `part` (a piece of a run, as the line gives
// it for some of its characters), the one of the same face that has the
// part's first glyph at the same place, and the indexes in it of the part's
// glyphs (each the first of its glyph at its place); -1 for none.
qsizetype run_holding(const QList<QGlyphRun>& runs, const QGlyphRun& part, std::vector<qsizetype>& glyphs_held) {
  const QList<quint32> part_glyphs = part.glyphIndexes();
  const QList<QPointF> part_positions = part.positions();
  if (part_glyphs.isEmpty() || part_positions.size() != part_glyphs.size()) return -1;
  for (qsizetype r = 0; r < runs.size(); ++r) {
    if (runs[r].rawFont() != part.rawFont()) continue;
    const QList<quint32> glyphs = runs[r].glyphIndexes();
    const QList<QPointF> positions = runs[r].positions();
    std::vector<qsizetype> held;
    for (qsizetype i = 0; i < part_glyphs.size(); ++i) {
      for (qsizetype k = 0; k < glyphs.size(); ++k) {
        if (glyphs[k] == part_glyphs[i] && positions[k] == part_positions[i]) {
          held.push_back(k);
          break;
        }
      }
      if (held.empty()) break;  // not the run of the part's first glyph
    }
    if (held.empty()) continue;
    glyphs_held.insert(glyphs_held.end(), held.begin(), held.end());
    return r;
  }
  return -1;
}

// A run of a line as it is laid out, and its characters.
struct LineRun {
  QGlyphRun glyphs;
  QString text;
  bool clear = true;  // whether each of its characters was told apart
  // Where its characters stand in the block's text: from the first to past
  // the last (-1 for none).
  int from = -1;
  int to = -1;
  std::vector<CharGlyphs> chars;  // its characters and the glyphs that draw each
  RunClusters clusters;
};

// The runs of `line` of a block with text `text`, each with its characters;
// a run that a character could not be told to is not clear. The characters
// at `untyped` (in order: room the layout inserted beside keycaps) are
// drawn in their runs, but stand for nothing.
std::vector<LineRun> runs_of_line(const QTextLine& line, const QString& text, WriterNames& names,
                                  const QList<qsizetype>& untyped = {}) {
  const QList<QGlyphRun> runs = line.glyphRuns();
  std::vector<LineRun> out;
  for (const QGlyphRun& run : runs) out.push_back({run, {}, true, -1, -1, {}, {}});
  const int end = line.textStart() + line.textLength();
  // The blanks that end the line: where the line mixes directions, the
  // layout draws them with no run.
  int blanks_from = end;
  while (blanks_from > line.textStart() && text[blanks_from - 1].isSpace()) --blanks_from;
  for (int c = line.textStart(); c < end; ++c) {
    if (std::binary_search(untyped.cbegin(), untyped.cend(), qsizetype(c))) continue;
    const int length = text[c].isHighSurrogate() && c + 1 < end && text[c + 1].isLowSurrogate() ? 2 : 1;
    const QString chars = text.mid(c, length);
    QSet<qsizetype> holders;
    std::vector<qsizetype> glyphs_held;
    for (const QGlyphRun& part : line.glyphRuns(c, length)) holders.insert(run_holding(runs, part, glyphs_held));
    c += length - 1;
    if (holders.size() == 1 && !holders.contains(-1)) {
      LineRun& holder = out[std::size_t(*holders.cbegin())];
      holder.text += chars;
      holder.chars.push_back({text::to_u32(chars).front(), std::move(glyphs_held)});
      if (holder.from < 0) holder.from = c - length + 1;
      holder.to = c + 1;
    } else if (const char32_t first = text::to_u32(chars).front(); !is_bidi_control(first) &&
                                                                   first != QChar::ObjectReplacementCharacter &&
                                                                   !(holders.isEmpty() && c >= blanks_from)) {
      // A character drawn by no run, or by two (other than an object, which
      // draws itself, and a blank that ends the line): the runs around it are
      // not told apart with certainty.
      for (LineRun& r : out) r.clear = false;
    }
  }
  for (LineRun& run : out) {
    const QRawFont font = run.glyphs.rawFont();
    const QList<quint32> glyphs = run.glyphs.glyphIndexes();
    // A run whose glyphs are its characters' own, in order, needs nothing.
    if (!run.clear || run.chars.empty() || maps_one_to_one(font, glyphs, run.text)) continue;
    run.clusters = clusters_of(font, glyphs, run.chars, run.glyphs.isRightToLeft(), names.of(font));
  }
  return out;
}

// Whether `text`, drawn with `glyphs` glyphs, is only characters that steer
// how the one before them is drawn (variation selectors, joiners), a glyph
// each.
bool only_steers(const QString& text, qsizetype glyphs) {
  const std::u32string chars = text::to_u32(text);
  auto steers = [](char32_t c) {
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || c == 0x200C || c == 0x200D;
  };
  return !chars.empty() && std::size_t(glyphs) == chars.size() && std::all_of(chars.begin(), chars.end(), steers);
}

// The characters of `object` as typed, with the glyphs that draw each:
// without those that only steer the order of right-to-left text and those
// of its line that stand for nothing. The glyphs are left out where the
// drawing gave none.
struct TypedChars {
  QString text;
  std::vector<CharGlyphs> chars;
  // The object's glyphs but those that draw only characters left out (a
  // control drawn as a blank, the room beside a keycap), in order.
  QList<quint32> glyphs;
};

TypedChars typed_chars(const DrawnPages& drawn, const DrawnObject& object) {
  const QList<qsizetype>* untyped = object.line >= 0 ? &drawn.lines[std::size_t(object.line)].untyped : nullptr;
  auto stands_for_nothing = [&](qsizetype unit) {
    return untyped && std::binary_search(untyped->cbegin(), untyped->cend(), qsizetype(object.from) + unit);
  };
  TypedChars typed;
  qsizetype unit = 0;
  if (object.chars.empty()) {
    for (const char32_t c : text::to_u32(object.text)) {
      if (!is_bidi_control(c) && !stands_for_nothing(unit)) typed.text += text::from_u32(c);
      unit += c > 0xFFFF ? 2 : 1;
    }
    typed.glyphs = object.glyphs;
    return typed;
  }
  std::vector<bool> kept(std::size_t(object.glyphs.size()), true);
  std::vector<bool> of_kept(std::size_t(object.glyphs.size()), false);
  for (const CharGlyphs& c : object.chars) {
    const bool keep = !is_bidi_control(c.code_point) && !stands_for_nothing(unit);
    if (keep) {
      typed.text += text::from_u32(c.code_point);
      typed.chars.push_back(c);
    }
    for (const qsizetype g : c.glyphs) {
      if (g < 0 || g >= object.glyphs.size()) continue;
      if (keep)
        of_kept[std::size_t(g)] = true;
      else
        kept[std::size_t(g)] = false;
    }
    unit += c.code_point > 0xFFFF ? 2 : 1;
  }
  for (qsizetype g = 0; g < object.glyphs.size(); ++g) {
    if (kept[std::size_t(g)] || of_kept[std::size_t(g)]) typed.glyphs << object.glyphs[g];
  }
  return typed;
}

}  // namespace

bool DrawnText::needs_mending() const {
  return arabic ||
         std::any_of(pages.begin(), pages.end(),
                     [](const DrawnPage& page) {
                       return !page.stretches.empty() ||
                              std::any_of(page.objects.begin(), page.objects.end(), [](const ObjectText& object) {
                                return object.marked || object.steers || !object.read_texts.empty();
                              });
                     }) ||
         std::any_of(faces.begin(), faces.end(), [](const DrawnFace& f) {
           return !f.wide.empty() || !f.shared.isEmpty() || !f.glyph_texts.isEmpty();
         });
}

DrawnText drawn_text(const QStringList& texts, const QList<QFont>& fonts, const DrawnPages& pages,
                     const std::stop_token& stop) {
  DrawnText drawn;
  QSet<QString> laid_out;
  QSet<char32_t> wide;  // the characters beyond ASCII
  QHash<QString, QSet<quint32>> glyphs_of;
  QHash<QRawFont, QString> names;  // each face's PostScript name
  // The name of `face`, known from then on; empty when it has none.
  auto face_name = [&](const QRawFont& face) -> const QString& {
    auto known = names.constFind(face);
    if (known == names.constEnd()) known = names.insert(face, face_names::postscript_name(face));
    const QString& name = *known;
    if (!name.isEmpty() && !glyphs_of.contains(name)) {
      drawn.faces.push_back({name, face, {}, {}, {}, {}, {}});
      glyphs_of.insert(name, {});
    }
    return name;
  };
  // The characters each glyph of a face stands for where it is drawn, and
  // how often.
  QHash<QString, QHash<quint32, QHash<QString, int>>> texts_of;
  auto take_glyph_texts = [&](const QString& name, const QList<quint32>& glyphs,
                              const std::vector<QString>& glyph_texts) {
    if (std::size_t(glyphs.size()) != glyph_texts.size()) return;
    QHash<quint32, QHash<QString, int>>& of_face = texts_of[name];
    for (qsizetype k = 0; k < glyphs.size(); ++k) {
      if (!glyph_texts[std::size_t(k)].isEmpty()) ++of_face[glyphs[k]][glyph_texts[std::size_t(k)]];
    }
  };
  WriterNames writer_names;
  // ASCII, which most of the text is, is noted in a table of its own and
  // put with the rest at the end.
  std::array<bool, 0x80> ascii{};
  auto take_text = [&](QStringView piece) {
    text::for_each_code_point(piece, [&](char32_t c) {
      if (c < 0x80) {
        ascii[c] = true;
        return;
      }
      drawn.code_points.insert(c);
      wide.insert(c);
      if (QChar::script(c) == QChar::Script_Arabic) drawn.arabic = true;
    });
  };
  // The texts whose glyphs are not all their characters' own, and those
  // glyphs, by face name: they are split into clusters where the documents'
  // runs leave such a glyph without text.
  struct ShapedText {
    QString text;
    QFont font;
    std::vector<std::pair<QString, quint32>> foreign;
  };
  std::vector<ShapedText> shaped_texts;
  // Each word of the texts is laid out once, on its own: the shaper draws
  // a word with the same glyphs wherever it stands, and a text of any
  // length costs in proportion to its words.
  QStringList words;
  for (const QString& text : texts) {
    take_text(text);
    if (is_ascii(text)) continue;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
      if (i < text.size() && !text[i].isSpace()) continue;
      if (i > from) words << text.sliced(from, i - from);
      from = i + 1;
    }
  }
  for (const QString& piece : words) {
    if (is_ascii(piece) || laid_out.contains(piece)) continue;
    stop_if_asked(stop);
    laid_out.insert(piece);
    for (const QFont& font : fonts) {
      QTextLayout layout(piece, font);
      lay_out_unbounded(layout);
      ShapedText shaped{piece, font, {}};
      for (const QGlyphRun& run : layout.glyphRuns()) {
        const QString& name = face_name(run.rawFont());
        if (name.isEmpty()) continue;
        QSet<quint32>& glyphs = glyphs_of[name];
        const QList<quint32> own = run.rawFont().glyphIndexesForString(piece);
        const QSet<quint32> own_glyphs(own.cbegin(), own.cend());
        for (const quint32 g : run.glyphIndexes()) {
          glyphs.insert(g);
          if (!own_glyphs.contains(g)) shaped.foreign.emplace_back(name, g);
        }
      }
      if (!shaped.foreign.empty()) shaped_texts.push_back(std::move(shaped));
    }
  }
  // The glyphs of the objects given a text of their own, by face name.
  QHash<QString, QSet<quint32>> run_glyphs_of;
  for (const DrawnLine& line : pages.lines) take_text(typed_text(line, line.start, line.start + line.length));
  drawn.pages.reserve(pages.pages.size());
  // The name of each face of the drawing, and the glyphs drawn with it.
  std::vector<QString> face_names_of(pages.faces.size());
  std::vector<QSet<quint32>*> glyphs_by_face(pages.faces.size(), nullptr);
  for (std::size_t f = 0; f < pages.faces.size(); ++f) {
    if (pages.faces[f].font.isValid()) face_names_of[f] = face_name(pages.faces[f].font);
  }
  for (std::size_t f = 0; f < pages.faces.size(); ++f) {
    if (!face_names_of[f].isEmpty()) glyphs_by_face[f] = &glyphs_of[face_names_of[f]];
  }
  for (const std::vector<DrawnObject>& objects : pages.pages) {
    stop_if_asked(stop);
    DrawnPage& page = drawn.pages.emplace_back();
    page.stretches = stretches_of(pages, drawn.pages.size() - 1);
    page.objects.reserve(objects.size());
    std::vector<bool> in_stretch(objects.size(), false);
    for (const Stretch& stretch : page.stretches) {
      for (const std::size_t k : stretch.order) in_stretch[stretch.first + k] = true;
    }
    for (std::size_t o = 0; o < objects.size(); ++o) {
      const DrawnObject& object = objects[o];
      const ObjectFace* face = object.face >= 0 ? &pages.faces[std::size_t(object.face)] : nullptr;
      ObjectText& text = page.objects.emplace_back();
      text.in_stretch = in_stretch[o];
      text.glyphs = object.glyphs;
      text.right_to_left = object.right_to_left;
      text.place = object.place;
      if (!face || !face->font.isValid()) continue;
      const QString& name = face_names_of[std::size_t(object.face)];
      text.face = name;
      if (name.isEmpty()) continue;
      QSet<quint32>& glyphs = *glyphs_by_face[std::size_t(object.face)];
      for (const quint32 g : object.glyphs) glyphs.insert(g);
      // Only the objects of the documents' lines get a text of their own,
      // and text of ASCII alone reads back from its glyphs.
      if (object.line < 0 || object.text.isEmpty() || is_ascii(object.text)) continue;
      const TypedChars typed = typed_chars(pages, object);
      text.text = typed.text;
      if (typed.text.isEmpty() || reads_as_drawn(face->font, typed.glyphs, object.right_to_left, typed.text)) continue;
      if (!typed.chars.empty()) {
        const RunClusters clusters =
            clusters_of(face->font, object.glyphs, typed.chars, object.right_to_left, writer_names.of(face->font));
        take_glyph_texts(name, object.glyphs, clusters.texts);
        text.read_texts = clusters.read_texts;
      }
      text.marked = true;
      text.steers = only_steers(typed.text, object.glyphs.size());
      QSet<quint32>& run_glyphs = run_glyphs_of[name];
      for (const quint32 g : object.glyphs) run_glyphs.insert(g);
    }
  }
  QSet<std::pair<QString, quint32>> tried;  // foreign glyphs of a text split into clusters
  for (const ShapedText& shaped : shaped_texts) {
    const bool unknown = std::any_of(shaped.foreign.begin(), shaped.foreign.end(), [&](const auto& glyph) {
      const auto face = texts_of.constFind(glyph.first);
      return !tried.contains(glyph) && (face == texts_of.constEnd() || !face->contains(glyph.second));
    });
    if (!unknown) continue;
    for (const auto& glyph : shaped.foreign) tried.insert(glyph);
    stop_if_asked(stop);
    QTextLayout layout(shaped.text, shaped.font);
    lay_out_unbounded(layout);
    for (int l = 0; l < layout.lineCount(); ++l) {
      for (const LineRun& run : runs_of_line(layout.lineAt(l), shaped.text, writer_names)) {
        if (const QString& name = face_name(run.glyphs.rawFont()); !name.isEmpty())
          take_glyph_texts(name, run.glyphs.glyphIndexes(), run.clusters.texts);
      }
    }
  }
  for (char32_t c = 0; c < 0x80; ++c) {
    if (ascii[c]) drawn.code_points.insert(c);
  }
  QList<char32_t> sorted(wide.cbegin(), wide.cend());
  std::sort(sorted.begin(), sorted.end());
  for (DrawnFace& face : drawn.faces) {
    stop_if_asked(stop);
    const QSet<quint32>& glyphs = glyphs_of[face.postscript_name];
    for (const char32_t c : sorted) {
      const quint32 g = cmap_glyph(face.font, c);
      if (g != 0 && glyphs.contains(g)) face.chars.push_back({c, g});
    }
    sort_out_chars(face, drawn.code_points);
    QSet<quint32>& run_glyphs = run_glyphs_of[face.postscript_name];
    const QHash<quint32, QHash<QString, int>> texts = texts_of.value(face.postscript_name);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) run_glyphs.insert(it.key());
    if (run_glyphs.isEmpty()) continue;
    const QHash<quint32, char32_t>& reached = writer_names.of(face.font);
    for (const quint32 g : run_glyphs) {
      if (reached.contains(g)) continue;
      face.nameless.insert(g);
      // The text it stands for most often (the first of the texts that tie).
      const QHash<QString, int> of_glyph = texts.value(g);
      QString most;
      for (auto t = of_glyph.cbegin(); t != of_glyph.cend(); ++t) {
        if (most.isEmpty() || t.value() > of_glyph.value(most) || (t.value() == of_glyph.value(most) && t.key() < most))
          most = t.key();
      }
      if (!most.isEmpty()) face.glyph_texts.insert(g, most);
    }
  }
  return drawn;
}
