#include "export_output/pdf_text_map.h"

#include "clue_text/face_names.h"
#include "common/text.h"
#include "export/export_error.h"
#include "export_output/glyph_clusters.h"
#include "export_output/pdf_fonts.h"
#include "widgets/keycaps.h"

#include <QBuffer>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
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

// The characters that only steer the order of right-to-left text: the
// layout draws them as nothing, and they are no letters of the text.
bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString without_bidi_controls(const QString& text) {
  std::u32string kept;
  for (const char32_t c : text::to_u32(text)) {
    if (!is_bidi_control(c)) kept += c;
  }
  return text::from_u32(kept);
}

// Whether `glyphs` are the glyphs `font`'s character map gives the
// characters of `text`, one each, in order. (The glyphs of right-to-left
// text are drawn in reading order too, from right to left.)
bool maps_one_to_one(const QRawFont& font, const QList<quint32>& glyphs, const QString& text) {
  const std::u32string chars = text::to_u32(text);
  if (chars.size() != std::size_t(glyphs.size())) return false;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (cmap_glyph(font, chars[i]) != glyphs[qsizetype(i)]) return false;
  }
  return true;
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
bool reads_as_drawn(const QGlyphRun& run, const QString& text) {
  if (run.isRightToLeft()) return false;
  const std::u32string chars = text::to_u32(text);
  return std::none_of(chars.begin(), chars.end(), is_mark) && maps_one_to_one(run.rawFont(), run.glyphIndexes(), text);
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

// The run of several that right-to-left runs side by side on a line make
// (`runs`, with their faces, as drawn): their glyphs and the text between
// the first and the last of their characters. None where some character
// there is drawn by no run of them.
std::optional<DrawnRun> stretch_of(const std::vector<std::pair<const LineRun*, QString>>& runs,
                                   const QString& block_text) {
  int from = runs.front().first->from;
  int to = runs.front().first->to;
  qsizetype drawn = 0;
  for (const auto& [run, face] : runs) {
    if (run->from < 0) return std::nullopt;
    from = std::min(from, run->from);
    to = std::max(to, run->to);
    drawn += without_bidi_controls(run->text).size();
  }
  const QString read = without_bidi_controls(block_text.mid(from, to - from));
  if (drawn != read.size()) return std::nullopt;
  DrawnRun stretch{runs.front().second, runs.front().first->glyphs.glyphIndexes(), read, true, {}, {}};
  for (std::size_t i = 1; i < runs.size(); ++i)
    stretch.more.push_back({runs[i].second, runs[i].first->glyphs.glyphIndexes()});
  return stretch;
}

// What tells runs of several apart: their faces, glyphs and text.
QString stretch_key(const DrawnRun& run) {
  QString key = run.text;
  auto add = [&key](const QString& face, const QList<quint32>& glyphs) {
    key += QChar(0) + face + QChar(0);
    for (const quint32 g : glyphs) key += QString::number(g) + QLatin1Char(' ');
  };
  add(run.face, run.glyphs);
  for (const FaceGlyphs& part : run.more) add(part.face, part.glyphs);
  return key;
}

}  // namespace

bool DrawnText::needs_mending() const {
  return arabic || !runs.empty() || std::any_of(faces.begin(), faces.end(), [](const DrawnFace& f) {
           return !f.wide.empty() || !f.shared.isEmpty() || !f.glyph_texts.isEmpty();
         });
}

DrawnText drawn_text(const QStringList& texts, const QList<QFont>& fonts,
                     const std::vector<const QTextDocument*>& documents, const std::stop_token& stop) {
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
  auto take_glyph_texts = [&](const QString& name, const LineRun& run) {
    const QList<quint32> glyphs = run.glyphs.glyphIndexes();
    const std::vector<QString>& glyph_texts = run.clusters.texts;
    if (std::size_t(glyphs.size()) != glyph_texts.size()) return;
    QHash<quint32, QHash<QString, int>>& of_face = texts_of[name];
    for (qsizetype k = 0; k < glyphs.size(); ++k) {
      if (!glyph_texts[std::size_t(k)].isEmpty()) ++of_face[glyphs[k]][glyph_texts[std::size_t(k)]];
    }
  };
  WriterNames writer_names;
  auto take_text = [&](const QString& piece) {
    for (const char32_t c : text::to_u32(piece)) {
      drawn.code_points.insert(c);
      if (c >= 0x80) wide.insert(c);
      if (c >= 0x80 && QChar::script(c) == QChar::Script_Arabic) drawn.arabic = true;
    }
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
  for (const QString& piece : texts) {
    take_text(piece);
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
  QSet<QString> runs_taken;  // each run once: its face, glyphs and text
  QSet<QString> plain_runs;  // the face and glyphs of each run that maps one for one
  auto glyphs_key = [](const QString& name, const QList<quint32>& glyphs) {
    QString key = name + QChar(0);
    for (const quint32 g : glyphs) key += QString::number(g) + QLatin1Char(' ');
    return key;
  };
  for (const QTextDocument* document : documents) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
      const QString block_text = block.text();
      const QTextLayout* layout = block.layout();
      if (is_ascii(block_text) || !layout) continue;
      stop_if_asked(stop);
      const QList<qsizetype> rooms = keycaps::rooms_in(block);
      QString typed = block_text;
      for (auto room = rooms.crbegin(); room != rooms.crend(); ++room) typed.remove(*room, 1);
      take_text(typed);
      for (int l = 0; l < layout->lineCount(); ++l) {
        // The right-to-left runs side by side, with their faces, as drawn.
        std::vector<std::pair<const LineRun*, QString>> side_by_side;
        auto take_stretch = [&] {
          if (side_by_side.size() > 1) {
            if (auto run = stretch_of(side_by_side, block_text); run && !runs_taken.contains(stretch_key(*run))) {
              runs_taken.insert(stretch_key(*run));
              drawn.runs.push_back(std::move(*run));
            }
          }
          side_by_side.clear();
        };
        const std::vector<LineRun> line_runs = runs_of_line(layout->lineAt(l), block_text, writer_names, rooms);
        for (const LineRun& line_run : line_runs) {
          const QGlyphRun& run = line_run.glyphs;
          const QList<quint32> glyphs = run.glyphIndexes();
          const QString name = line_run.clear && !glyphs.isEmpty() ? face_name(run.rawFont()) : QString();
          const QString run_text = without_bidi_controls(line_run.text);
          if (name.isEmpty() || run_text.isEmpty() || !run.isRightToLeft()) take_stretch();
          if (name.isEmpty()) continue;
          for (const quint32 g : glyphs) glyphs_of[name].insert(g);
          take_glyph_texts(name, line_run);
          if (run_text.isEmpty()) continue;
          if (run.isRightToLeft()) side_by_side.emplace_back(&line_run, name);
          const QString key = glyphs_key(name, glyphs);
          if (reads_as_drawn(run, run_text)) {
            plain_runs.insert(key);
          } else if (!runs_taken.contains(key + run_text)) {
            runs_taken.insert(key + run_text);
            drawn.runs.push_back({name, glyphs, run_text, run.isRightToLeft(), {}, line_run.clusters.read_texts});
          }
        }
        take_stretch();
      }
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
        if (const QString& name = face_name(run.glyphs.rawFont()); !name.isEmpty()) take_glyph_texts(name, run);
      }
    }
  }
  // Glyphs that also stand one for one for other characters (a letter and
  // its mark composed into one glyph, and the letter typed composed) keep
  // their own text.
  drawn.runs.erase(std::remove_if(drawn.runs.begin(), drawn.runs.end(),
                                  [&](const DrawnRun& run) {
                                    return run.more.empty() && plain_runs.contains(glyphs_key(run.face, run.glyphs));
                                  }),
                   drawn.runs.end());
  QHash<QString, QSet<quint32>> run_glyphs_of;
  for (const DrawnRun& run : drawn.runs) {
    for (const quint32 g : run.glyphs) run_glyphs_of[run.face].insert(g);
    for (const FaceGlyphs& part : run.more) {
      for (const quint32 g : part.glyphs) run_glyphs_of[part.face].insert(g);
    }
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

// `units` as four hexadecimal digits each, upper case.
QByteArray hex_of(QStringView units) {
  QByteArray hex;
  for (const QChar unit : units) hex += QByteArray::number(unit.unicode(), 16).rightJustified(4, '0').toUpper();
  return hex;
}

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
    const std::size_t n = std::min<std::size_t>(PER_BLOCK, std::distance(it, map.end()));
    out += QByteArray::number(qulonglong(n)) + " beginbfchar\n";
    for (std::size_t i = 0; i < n; ++i, ++it) {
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
  const QList<uint> ucs4 = view_of(units).toUcs4();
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

// A glyph that the outline of another shares names neither.
constexpr quint32 NO_GLYPH = 0xFFFFFFFF;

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

// A font of the PDF that draws a face of the text, and its ToUnicode map.
struct PdfFont {
  const DrawnFace* face = nullptr;
  int index = 0;  // among the PDF's fonts
  CharMap map;
  CharMap writer_map;  // the map as the writer made it
  bool changed = false;
  QRawFont subset;                         // read when glyphs may be told by their outlines
  std::vector<quint32> unnamed;            // the subset's glyphs without text
  QHash<quint32, quint32> unnamed_glyphs;  // the face's glyph of each it could be told
  // The first code past the subset's glyphs, from which glyphs get codes of
  // their own (see AddedCodes); 0 where none may be added.
  quint32 first_free = 0;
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
  font.writer_map = font.map;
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
  const bool reads_otherwise = std::any_of(drawn.runs.begin(), drawn.runs.end(), [&](const DrawnRun& run) {
    return !run.read_texts.empty() && run.face == face.postscript_name;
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

// The text of glyph `glyph` of `face`, without text from the writer: its
// character beyond U+FFFF, or the characters it stands for where drawn.
QString text_of_nameless(const DrawnFace& face, const WideGlyphs& wide, quint32 glyph) {
  const char32_t c = wide.chars.value(glyph, AMBIGUOUS);
  return c != AMBIGUOUS ? text::from_u32(c) : face.glyph_texts.value(glyph);
}

// Tells the glyphs without text of `fonts` by their outlines: gives them the
// text they stand for (the same for every glyph of the face with that
// outline), and notes the face's glyph of each.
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

// ---- Runs marked with their text ----

bool same_text(const DrawnRun& a, const DrawnRun& b) { return a.text == b.text && a.right_to_left == b.right_to_left; }

// Whether glyphs `drawn` (NO_GLYPH where a glyph is not known, which any
// glyph matches) may be `glyphs`.
bool may_be(const QList<quint32>& drawn, const QList<quint32>& glyphs) {
  if (drawn.size() != glyphs.size()) return false;
  for (qsizetype i = 0; i < drawn.size(); ++i) {
    if (drawn[i] != NO_GLYPH && drawn[i] != glyphs[i]) return false;
  }
  return true;
}

// The runs by face and glyphs.
class RunIndex {
 public:
  explicit RunIndex(const std::vector<DrawnRun>& runs) {
    for (const DrawnRun& run : runs) {
      if (!run.more.empty()) {
        // The writer draws the runs of a line in the order of their
        // characters or from left to right: as they were laid out, or the
        // other way round.
        std::vector<FaceGlyphs> parts = {{run.face, run.glyphs}};
        parts.insert(parts.end(), run.more.begin(), run.more.end());
        _several[parts.front().face].push_back({parts, &run});
        std::reverse(parts.begin(), parts.end());
        _several[parts.front().face].push_back({parts, &run});
        continue;
      }
      QHash<QList<quint32>, const DrawnRun*>& of_face = _exact[run.face];
      const auto known = of_face.constFind(run.glyphs);
      if (known == of_face.constEnd()) {
        of_face.insert(run.glyphs, &run);
        _of_face[run.face].push_back(&run);
      } else if (*known && !same_text(**known, run)) {
        of_face.insert(run.glyphs, nullptr);
      }
    }
  }

  // The run of face `face` that draws `glyphs` (NO_GLYPH where a glyph is
  // not known, which any glyph matches); null for none, and where runs of
  // different text would match.
  const DrawnRun* find(const QString& face, const QList<quint32>& glyphs) const {
    if (!glyphs.contains(NO_GLYPH)) return _exact.value(face).value(glyphs);
    if (glyphs.count(NO_GLYPH) == glyphs.size()) return nullptr;
    const DrawnRun* found = nullptr;
    for (const DrawnRun* run : _of_face.value(face)) {
      if (!may_be(glyphs, run->glyphs)) continue;
      if (found && !same_text(*found, *run)) return nullptr;
      if (!_exact.value(face).value(run->glyphs)) return nullptr;  // itself drawn with two texts
      found = run;
    }
    return found;
  }

  // The run of several text objects, the first drawn by face `face` with
  // `glyphs`, the others as `drawn` gives them (the face and glyphs of each
  // object after the first, as `find` takes them; none past the last that
  // may belong to it), the longest that fits; null for none, and where runs
  // of different text would fit.
  const DrawnRun* find_several(const QString& face, const QList<quint32>& glyphs,
                               const std::function<std::optional<FaceGlyphs>(std::size_t)>& drawn) const {
    const DrawnRun* found = nullptr;
    std::size_t found_size = 0;
    bool ambiguous = false;
    for (const Several& several : _several.value(face)) {
      const std::vector<FaceGlyphs>& parts = several.parts;
      if (!may_be(glyphs, parts.front().glyphs) || parts.size() < found_size) continue;
      bool fits = true;
      for (std::size_t i = 1; i < parts.size() && fits; ++i) {
        const std::optional<FaceGlyphs> next = drawn(i - 1);
        fits = next && next->face == parts[i].face && may_be(next->glyphs, parts[i].glyphs);
      }
      if (!fits) continue;
      if (parts.size() == found_size) {
        ambiguous = ambiguous || !same_text(*found, *several.run);
      } else {
        found = several.run;
        found_size = parts.size();
        ambiguous = false;
      }
    }
    return ambiguous ? nullptr : found;
  }

 private:
  // A run of several in one of the orders it may be drawn in.
  struct Several {
    std::vector<FaceGlyphs> parts;
    const DrawnRun* run = nullptr;
  };
  // Null where runs of different text draw the same glyphs.
  QHash<QString, QHash<QList<quint32>, const DrawnRun*>> _exact;
  QHash<QString, std::vector<const DrawnRun*>> _of_face;
  QHash<QString, std::vector<Several>> _several;  // runs of several, by the face of the first part drawn
};

// The face's glyph that glyph `cid` of `font` is; NO_GLYPH when not known.
quint32 glyph_of(const PdfFont& font, quint32 cid) {
  if (const auto it = font.writer_map.find(cid); it != font.writer_map.end()) {
    const auto u = code_point_of(it->second);
    const quint32 glyph = u ? cmap_glyph(font.face->font, *u) : 0;
    return glyph != 0 ? glyph : NO_GLYPH;
  }
  return font.unnamed_glyphs.value(cid, NO_GLYPH);
}

// Whether every reader takes `c` as a letter written from right to left,
// and so reads a right-to-left run of them drawn from right to left: the
// letters of Hebrew, Arabic, Syriac and Thaana and their presentation
// forms. Poppler takes the letters of the right-to-left scripts added to
// Unicode since (N'Ko, Samaritan, Mandaic, Adlam, the scripts beyond
// U+FFFF, ...) as no letter of either direction, and keeps their order.
bool read_right_to_left(char32_t c) {
  return (c >= 0x0590 && c <= 0x07BF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Whether `c` is a right-to-left letter up to U+FFFF, which the readers
// that know all of Unicode's (PDFium) read from the right. Beyond U+FFFF
// PDFium leaves a marked text's characters out, and reads the glyphs'
// own text from left to right.
bool right_to_left_in_plane_0(char32_t c) {
  const QChar::Direction direction = QChar::direction(c);
  return c <= 0xFFFF && (direction == QChar::DirR || direction == QChar::DirAL);
}

// The right-to-left mark, which readers take as right-to-left text.
constexpr char32_t RIGHT_TO_LEFT_MARK = 0x200F;

// The start of the marked content that gives `run` its text. Readers lay
// the text out left to right over the run's glyphs, as they do a glyph's
// characters, and then read each stretch that begins with a letter they
// know as right-to-left from the right, to the next letter they read from
// the left or digit: right-to-left text is given last first. A stretch
// that would begin with anything else (the mark of an Arabic tanween, a
// question mark, a letter that poppler does not know as right-to-left)
// would leave that out of it, read as it comes: a right-to-left mark
// begins it, which readers then give at its end. Text of right-to-left
// letters beyond U+FFFF alone is given as typed: poppler reads it as it
// comes, and a right-to-left mark would have PDFium read the whole line
// from the right.
QByteArray span_of(const QString& text, bool right_to_left) {
  std::u32string chars = text::to_u32(text);
  if (right_to_left && std::any_of(chars.begin(), chars.end(),
                                   [](char32_t c) { return read_right_to_left(c) || right_to_left_in_plane_0(c); })) {
    std::reverse(chars.begin(), chars.end());
    if (!read_right_to_left(chars.front()) || !QChar::isLetter(chars.front()))
      chars.insert(chars.begin(), RIGHT_TO_LEFT_MARK);
  }
  return "/Span<</ActualText<FEFF" + hex_of(text::from_u32(chars)) + ">>>BDC\n";
}

// A text object of a page's content (BT ... ET, the writer's one run of
// glyphs): the resource name of its font, the glyphs it shows and the
// lines that show them (from the start of the first to the end of the
// last); not plain when it holds anything else that shows text.
struct TextObject {
  QByteArray font;
  QList<quint32> cids;
  qsizetype begin = -1;
  qsizetype end = -1;
  // For each glyph, where the line that shows it begins and ends.
  std::vector<std::pair<qsizetype, qsizetype>> lines;
  bool plain = true;
  int unread = 0;             // the open marked content whose glyphs read back as nothing
  bool after_unread = false;  // whether such content has come
  // Whether it only sets its font and places and shows glyphs (Tf, Tm, Td,
  // Tj), so that its lines may go into another text object.
  bool only_glyphs = true;
  // Where its "BT" line ends (past its line break) and its "ET" line
  // begins; where the "q" line that opened the state it is drawn in begins
  // (-1 for none).
  qsizetype after_bt = -1;
  qsizetype et = -1;
  qsizetype state = -1;
};

// Whether `line` opens marked content that gives its glyphs no text: the
// writer draws a face without a bold of its own twice, the second time,
// a little to the right, in "/Span << /ActualText <> >> BDC" ... "EMC".
bool opens_unread_glyphs(QByteArrayView line) {
  QByteArray packed = line.toByteArray();
  packed.replace(' ', QByteArray());
  return packed == "/Span<</ActualText<>>>BDC" || packed == "/Span<</ActualText()>>BDC";
}

// Whether `token` of a content line is an operator that a text object of
// glyphs alone holds.
bool is_glyph_operator(const QByteArray& token) {
  return token == "Tf" || token == "Tm" || token == "Td" || token == "Tj";
}

// Whether `token` of a content line is an operator (not an operand).
bool is_operator(const QByteArray& token) {
  return !token.isEmpty() &&
         (std::isalpha(static_cast<unsigned char>(token.front())) != 0 || token == "'" || token == "\"");
}

// Reads a line of a text object: "/F7 417 Tf ...", "... Td <0001> Tj" and
// the marked content of a bold drawn twice (whose second glyphs are not
// the object's: readers take them as no text). Any other marked content
// leaves the object not plain.
void read_text_line(QByteArrayView line, TextObject& object) {
  if (line.endsWith("BDC") || line.endsWith("BMC")) {
    object.only_glyphs = false;
    if (opens_unread_glyphs(line)) {
      ++object.unread;
      object.after_unread = true;
    } else {
      object.plain = false;
    }
    return;
  }
  if (line == "EMC") {
    if (object.unread > 0)
      --object.unread;
    else
      object.plain = false;
    return;
  }
  const QList<QByteArray> tokens = line.toByteArray().split(' ');
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    const QByteArray& token = tokens[i];
    if (is_operator(token) && !is_glyph_operator(token)) object.only_glyphs = false;
    if (token == "Tf") {
      if (i < 2 || !tokens[i - 2].startsWith('/') || !object.font.isEmpty()) object.plain = false;
      if (i >= 2) object.font = tokens[i - 2].mid(1);
    } else if (token == "Tj") {
      const QByteArray hex = i > 0 ? tokens[i - 1] : QByteArray();
      if (hex.size() < 6 || !hex.startsWith('<') || !hex.endsWith('>') || (hex.size() - 2) % 4 != 0) {
        object.plain = false;
        continue;
      }
      if (object.unread > 0) continue;
      // Marked, the glyphs read must not hold the others.
      if (object.after_unread) object.plain = false;
      for (qsizetype k = 1; k + 4 < hex.size(); k += 4) {
        bool ok = false;
        object.cids << hex.mid(k, 4).toUInt(&ok, 16);
        if (!ok) object.plain = false;
      }
    } else if (token == "TJ" || token == "'" || token == "\"") {
      object.plain = false;
    }
  }
}

std::vector<TextObject> text_objects(const QByteArray& content) {
  std::vector<TextObject> objects;
  std::optional<TextObject> open;
  qsizetype state = -1;  // where the last "q" line outside text objects begins
  for (qsizetype at = 0; at < content.size();) {
    qsizetype eol = content.indexOf('\n', at);
    if (eol < 0) eol = content.size();
    const QByteArrayView line = QByteArrayView(content).sliced(at, eol - at).trimmed();
    if (!open && line == "BT") {
      open = TextObject{};
      open->after_bt = std::min(eol + 1, content.size());
      open->state = state;
    } else if (open && line == "ET") {
      if (open->unread != 0) open->plain = false;
      open->et = at;
      objects.push_back(std::move(*open));
      open.reset();
    } else if (open) {
      const qsizetype read = open->cids.size();
      read_text_line(line, *open);
      if (open->cids.size() > read) {
        if (open->begin < 0) open->begin = at;
        open->end = eol;
        open->lines.resize(std::size_t(open->cids.size()), {at, eol});
      }
    } else if (line == "q") {
      state = at;
    } else if (line == "Q") {
      state = -1;
    }
    at = eol + 1;
  }
  return objects;
}

// Whether `opening`, the content from a "q" line to a "BT" line, only sets
// the state that text is drawn in (it paints nothing).
bool only_sets_state(QByteArrayView opening) {
  static const QSet<QByteArray> setting = {"q", "cm", "cs", "CS", "sc", "SC", "scn", "SCN", "g",  "G", "rg", "RG",
                                           "k", "K",  "gs", "w",  "J",  "j",  "d",   "M",   "ri", "i", "BT"};
  const QList<QByteArray> tokens = opening.toByteArray().simplified().split(' ');
  return std::all_of(tokens.begin(), tokens.end(),
                     [](const QByteArray& token) { return !is_operator(token) || setting.contains(token); });
}

// Whether text object `next` of `content` may go into text object `first`,
// which draws in the same state just before it: between them the content
// only ends `first` and the state it was drawn in, and opens that very
// state again for `next`. Both draw glyphs alone.
bool joins(const QByteArray& content, const TextObject& first, const TextObject& next) {
  if (!first.only_glyphs || !next.only_glyphs || first.state < 0 || next.state < 0) return false;
  const QByteArrayView data(content);
  const QByteArrayView opening = data.sliced(first.state, first.after_bt - first.state);
  const QByteArrayView between = data.sliced(first.et, next.after_bt - first.et);
  static const QByteArrayView closing("ET\nQ\n");
  return between.size() == closing.size() + opening.size() && between.startsWith(closing) &&
         between.sliced(closing.size()) == opening && only_sets_state(opening);
}

// The codes of their own that the glyphs of a font get where they read as
// another text than their own (see DrawnRun::read_texts): the same glyph is
// drawn, so the pages do not change, and its code gives that text. One code
// for each glyph and text.
struct AddedCodes {
  std::vector<quint32> glyphs;  // the glyph of each code, from the font's first_free on
  std::vector<QString> texts;   // the text of each
  std::map<std::pair<quint32, QString>, quint32> code_of;
};

// The added codes by font index.
using CodesByFont = QHash<int, AddedCodes>;

// The code of `font`'s glyph `cid` that reads as `text`: its own where its
// text is that, else one added to `added` (once for each glyph and text);
// its own where no code may be added.
quint32 code_reading(const PdfFont& font, quint32 cid, const QString& text, AddedCodes& added) {
  if (const auto own = font.map.find(cid); own != font.map.end() && view_of(own->second) == text) return cid;
  if (font.first_free == 0) return cid;
  const auto [known, inserted] = added.code_of.try_emplace({cid, text}, font.first_free + quint32(added.glyphs.size()));
  if (!inserted) return known->second;
  if (known->second > 0xFFFF) {  // past the two bytes of a code
    added.code_of.erase(known);
    return cid;
  }
  added.glyphs.push_back(cid);
  added.texts.push_back(text);
  return known->second;
}

// The line of a text object that begins and ends where `line` tells, which
// shows glyphs with one "<codes> Tj", showing `cids` instead; as it is
// when it is not of that form.
QByteArray line_showing(const QByteArray& content, std::pair<qsizetype, qsizetype> line, const QList<quint32>& cids) {
  QList<QByteArray> tokens = content.sliced(line.first, line.second - line.first).split(' ');
  const qsizetype shown = tokens.indexOf("Tj");
  if (shown < 1 || tokens.count("Tj") != 1 || tokens[shown - 1].size() != 2 + 4 * cids.size() ||
      !tokens[shown - 1].startsWith('<'))
    return content.sliced(line.first, line.second - line.first);
  QByteArray hex = "<";
  for (const quint32 cid : cids) hex += QByteArray::number(cid, 16).rightJustified(4, '0').toUpper();
  tokens[shown - 1] = hex + '>';
  return tokens.join(' ');
}

// The content of `object`'s lines that show its glyphs `first` to `last`,
// the glyphs shown by `cids` (one for each of the object's glyphs).
QByteArray lines_showing(const QByteArray& content, const TextObject& object, qsizetype first, qsizetype last,
                         const QList<quint32>& cids) {
  const auto line_of = [&](qsizetype i) { return object.lines[std::size_t(i)]; };
  QByteArray shown;
  qsizetype at = line_of(first).first;
  for (qsizetype i = first; i <= last;) {
    const auto line = line_of(i);
    qsizetype from = i;
    while (from > 0 && line_of(from - 1) == line) --from;
    qsizetype to = i;
    while (to + 1 < cids.size() && line_of(to + 1) == line) ++to;
    if (cids.mid(from, to - from + 1) != object.cids.mid(from, to - from + 1)) {
      shown += QByteArrayView(content).sliced(at, line.first - at);
      shown += line_showing(content, line, cids.mid(from, to - from + 1));
      at = line.second;
    }
    i = to + 1;
  }
  shown += QByteArrayView(content).sliced(at, line_of(last).second - at);
  return shown;
}

// Glyphs first to last of a text object, marked with `text`.
struct MarkedPart {
  qsizetype first = 0;
  qsizetype last = 0;
  QString text;
};

// The parts of `object`, which draws `run` with `font`, that are marked
// with their text: each word of a left-to-right run of words on its own,
// where the run's glyphs have a blank for each of its blanks, each on a
// line of its own (readers spread a marked text evenly over its glyphs,
// and would set the words apart wrongly); else the whole run. Readers
// take the words of a right-to-left run, each marked, as they are drawn,
// the first word first at the right: the run is marked whole.
std::vector<MarkedPart> marked_parts(const DrawnRun& run, const PdfFont& font, const TextObject& object) {
  const qsizetype count = object.cids.size();
  std::vector<MarkedPart> whole = {{0, count - 1, run.text}};
  const QStringList words = run.text.split(u' ');
  if (words.size() < 2 || run.right_to_left) return whole;
  const quint32 blank = cmap_glyph(font.face->font, u' ');
  if (blank == 0 || run.glyphs.count(blank) != words.size() - 1) return whole;
  std::vector<MarkedPart> parts;
  qsizetype from = 0;
  qsizetype word = 0;
  for (qsizetype i = 0; i <= count; ++i) {
    if (i < count && run.glyphs[i] != blank) continue;
    if (i < count && ((i > 0 && object.lines[std::size_t(i - 1)] == object.lines[std::size_t(i)]) ||
                      (i + 1 < count && object.lines[std::size_t(i + 1)] == object.lines[std::size_t(i)])))
      return whole;
    if (i > from) parts.push_back({from, i - 1, words[word]});
    ++word;
    from = i + 1;
  }
  return parts;
}

// The face's glyph of PDF glyphs that neither the writer's text nor their
// outlines told, as the run they are drawn in tells it: by font index, by
// glyph.
using ToldGlyphs = QHash<int, QHash<quint32, quint32>>;

// `content` with the glyphs of each text object that draws a run of `runs`
// marked with the run's text (inside the object:
// readers do not nest marked texts, and the writer marks a bold drawn twice
// in the object itself), the glyphs of a cluster drawn in another order
// than typed shown by codes that read as typed (added to `added`); the text
// objects of a run of several are made one first, which readers then take
// as one word of the run's text. Empty when none is marked. Notes in `told`
// the glyphs of the runs found that were not known.
QByteArray marked_content(const QByteArray& content, const std::map<QByteArray, int>& page_fonts,
                          const QHash<int, const PdfFont*>& fonts, const RunIndex& runs, ToldGlyphs& told,
                          CodesByFont& added) {
  const std::vector<TextObject> objects = text_objects(content);
  // The font and the face's glyphs of each object; none for an object that
  // is not plain or draws no face of the text.
  auto drawn = [&](std::size_t o) -> std::optional<std::pair<const PdfFont*, FaceGlyphs>> {
    const TextObject& object = objects[o];
    const auto named = page_fonts.find(object.font);
    const PdfFont* font = named == page_fonts.end() ? nullptr : fonts.value(named->second);
    if (!object.plain || object.cids.isEmpty() || !font) return std::nullopt;
    QList<quint32> glyphs;
    for (const quint32 cid : object.cids) glyphs << glyph_of(*font, cid);
    return std::make_pair(font, FaceGlyphs{font->face->postscript_name, glyphs});
  };
  QByteArray marked;
  qsizetype copied = 0;
  auto copy_to = [&](qsizetype at) {
    marked += QByteArrayView(content).sliced(copied, at - copied);
    copied = at;
  };
  // Whether each object joins the next (see joins), once asked: 1 or 0.
  std::vector<int> joins_next(objects.size(), -1);
  auto joins_at = [&](std::size_t k) {
    if (joins_next[k] < 0) joins_next[k] = k + 1 < objects.size() && joins(content, objects[k], objects[k + 1]);
    return joins_next[k] == 1;
  };
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const auto first = drawn(o);
    if (!first) continue;
    const auto& [font, glyphs] = *first;
    const TextObject& object = objects[o];
    // Object `i` after this one where every object up to it joins the next.
    auto joined = [&](std::size_t i) -> std::optional<FaceGlyphs> {
      for (std::size_t k = o; k <= o + i; ++k) {
        if (!joins_at(k)) return std::nullopt;
      }
      const auto next = drawn(o + i + 1);
      return next ? std::optional<FaceGlyphs>(next->second) : std::nullopt;
    };
    if (const DrawnRun* run = runs.find_several(glyphs.face, glyphs.glyphs, joined)) {
      const TextObject& last = objects[o + run->more.size()];
      copy_to(object.begin);
      marked += span_of(run->text, run->right_to_left);
      marked += QByteArrayView(content).sliced(object.begin, object.et - object.begin);
      for (std::size_t k = o + 1; k < o + run->more.size(); ++k)
        marked += QByteArrayView(content).sliced(objects[k].after_bt, objects[k].et - objects[k].after_bt);
      marked += QByteArrayView(content).sliced(last.after_bt, last.end - last.after_bt);
      marked += "\nEMC";
      copied = last.end;
      o += run->more.size();
      continue;
    }
    const DrawnRun* run = runs.find(glyphs.face, glyphs.glyphs);
    if (!run) continue;
    for (qsizetype i = 0; i < glyphs.glyphs.size(); ++i) {
      if (glyphs.glyphs[i] == NO_GLYPH) told[font->index].insert(object.cids[i], run->glyphs[i]);
    }
    QList<quint32> cids = object.cids;
    for (std::size_t i = 0; i < run->read_texts.size() && qsizetype(i) < cids.size(); ++i) {
      if (!run->read_texts[i].isEmpty())
        cids[qsizetype(i)] = code_reading(*font, cids[qsizetype(i)], run->read_texts[i], added[font->index]);
    }
    for (const MarkedPart& part : marked_parts(*run, *font, object)) {
      const auto [begin, unused] = object.lines[std::size_t(part.first)];
      const qsizetype end = object.lines[std::size_t(part.last)].second;
      copy_to(begin);
      marked += span_of(part.text, run->right_to_left);
      marked += lines_showing(content, object, part.first, part.last, cids);
      marked += "\nEMC";
      copied = end;
    }
  }
  if (copied == 0) return {};
  marked += QByteArrayView(content).sliced(copied);
  return marked;
}

// Marks the runs of `drawn` on the pages of `pdf`; whether any was.
bool mark_runs(PdfFonts& pdf, const std::vector<PdfFont>& fonts, const DrawnText& drawn, ToldGlyphs& told,
               CodesByFont& added, const std::stop_token& stop) {
  if (drawn.runs.empty()) return false;
  const RunIndex runs(drawn.runs);
  QHash<int, const PdfFont*> by_index;
  for (const PdfFont& font : fonts) by_index.insert(font.index, &font);
  bool changed = false;
  for (int p = 0; p < pdf.page_count(); ++p) {
    stop_if_asked(stop);
    const QByteArray marked = marked_content(pdf.page_content(p), pdf.page_fonts(p), by_index, runs, told, added);
    if (marked.isEmpty()) continue;
    pdf.set_page_content(p, marked);
    changed = true;
  }
  return changed;
}

// Gives the glyphs of `font` without text whose face's glyph the runs they
// are drawn in told (`told`) the text that glyph stands for.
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

// Whether the file ends as a whole PDF does.
bool ends_whole(const QByteArray& pdf) { return QByteArrayView(pdf).trimmed().endsWith("%%EOF"); }

}  // namespace

QByteArray add_missing_text(const QByteArray& pdf, const DrawnText& drawn, const std::stop_token& stop) {
  if (!drawn.needs_mending() || !pdf.startsWith("%PDF-") || !ends_whole(pdf)) return pdf;
  try {
    PdfFonts pdf_fonts(pdf);
    std::vector<PdfFont> fonts;
    for (int i = 0; i < pdf_fonts.count(); ++i) {
      const QString name = pdf_fonts.name(i);
      const auto face = std::find_if(drawn.faces.begin(), drawn.faces.end(),
                                     [&](const DrawnFace& f) { return f.postscript_name == name; });
      if (face == drawn.faces.end()) continue;
      stop_if_asked(stop);
      PdfFont font = read_font(pdf_fonts, i, *face, drawn);
      if (font.face) fonts.push_back(std::move(font));
    }
    stop_if_asked(stop);
    tell_unnamed_glyphs(fonts);
    ToldGlyphs told;
    CodesByFont added;
    bool changed = mark_runs(pdf_fonts, fonts, drawn, told, added, stop);
    for (PdfFont& font : fonts) {
      give_told_text(font, told.value(font.index));
      const AddedCodes codes = added.value(font.index);
      if (codes.glyphs.empty()) continue;
      pdf_fonts.add_codes(font.index, font.first_free, codes.glyphs);
      for (std::size_t k = 0; k < codes.texts.size(); ++k)
        font.map[font.first_free + quint32(k)] =
            Utf16(codes.texts[k].utf16(), codes.texts[k].utf16() + codes.texts[k].size());
      font.changed = true;
    }
    for (const PdfFont& font : fonts) {
      if (!font.changed) continue;
      pdf_fonts.set_to_unicode(font.index, write_char_map(font.map));
      changed = true;
    }
    if (!changed || pdf_fonts.any_warnings()) return pdf;
    stop_if_asked(stop);
    // The file is written anew, the writer's streams as they are.
    const QByteArray mended = pdf_fonts.written();
    return pdf_fonts.any_warnings() ? pdf : mended;
  } catch (const ExportStopped&) {
    throw;
  } catch (const std::exception&) {
    return pdf;
  }
}
