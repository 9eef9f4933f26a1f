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
// (`side_by_side`, with their faces, as drawn): their glyphs, run by run in
// the order they were typed, and the text between the first and the last
// of their characters. Blanks at either end
// (those that part the words from the text around them, drawn in the
// typeface) are left out: each reads as the blank it is where it is drawn,
// so that the same words side by side make the same run with the same text
// whatever the line holds around them, and the blank of another line drawn
// beside them is not taken for theirs. None where fewer than two runs are
// left, or where some character there is drawn by no run of them.
std::optional<DrawnRun> stretch_of(const std::vector<std::pair<const LineRun*, QString>>& side_by_side,
                                   const QString& block_text) {
  auto blank = [](const std::pair<const LineRun*, QString>& run) {
    const QString text = without_bidi_controls(run.first->text);
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
  };
  auto first = side_by_side.begin();
  auto last = side_by_side.end();
  while (first != last && blank(*first)) ++first;
  while (last != first && blank(*(last - 1))) --last;
  if (last - first < 2) return std::nullopt;
  // In the order they were typed.
  std::vector<std::pair<const LineRun*, QString>> runs(first, last);
  std::stable_sort(runs.begin(), runs.end(),
                   [](const auto& a, const auto& b) { return a.first->from < b.first->from; });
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
  DrawnRun stretch{runs.front().second, runs.front().first->glyphs.glyphIndexes(), read, true, {}, {}, {}};
  for (std::size_t i = 1; i < runs.size(); ++i)
    stretch.more.push_back({runs[i].second, runs[i].first->glyphs.glyphIndexes()});
  return stretch;
}

// The leftmost place a run draws a glyph at.
qreal left_of(const QGlyphRun& run) {
  const QList<QPointF> positions = run.positions();
  qreal left = positions.isEmpty() ? 0 : positions.front().x();
  for (const QPointF& p : positions) left = std::min(left, p.x());
  return left;
}

// The run of a whole line (`line` of a block with text `block_text`) whose
// words are drawn in another order than typed: a left-to-right word typed
// after a right-to-left one and drawn at its left, as a line draws the words
// after a right-to-left word it begins with. Marked run by run, it would
// read in the drawn order. Its parts are the line's runs of glyphs (`runs`,
// each with its face as `face_of` names it), as drawn, from the first to
// the last that is not drawn where it was typed (the parts at either end
// that are read where they are drawn are left out, so that readers set
// their characters over their own glyphs); its text theirs, as typed,
// without bidirectional controls, objects (a letter count drawn on its own)
// and the blanks at its ends. None for any other line, where a
// run of glyphs is not told apart or has no face, and where the block holds
// room beside keycaps (`has_rooms`).
std::optional<DrawnRun> line_out_of_order(const std::vector<LineRun>& runs,
                                          const std::function<QString(const QRawFont&)>& face_of, const QTextLine& line,
                                          const QString& block_text, bool has_rooms) {
  auto has_letters = [](const LineRun& run) {
    const QString text = without_bidi_controls(run.text);
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
  };
  bool out_of_order = false;
  for (const LineRun& later : runs) {
    if (later.glyphs.isRightToLeft() || !has_letters(later)) continue;
    for (const LineRun& earlier : runs) {
      if (earlier.glyphs.isRightToLeft() && has_letters(earlier) && earlier.from >= 0 && earlier.from < later.from &&
          left_of(later.glyphs) < left_of(earlier.glyphs))
        out_of_order = true;
    }
  }
  if (!out_of_order || has_rooms) return std::nullopt;
  // The parts, as drawn: each run of glyphs, its face, where it is drawn
  // and where its characters stand.
  struct Part {
    const LineRun* run;
    QString face;
  };
  std::vector<Part> parts;
  for (const LineRun& run : runs) {
    if (run.glyphs.glyphIndexes().isEmpty()) continue;
    const QString face = run.clear && run.from >= 0 ? face_of(run.glyphs.rawFont()) : QString();
    if (face.isEmpty()) return std::nullopt;
    parts.push_back({&run, face});
  }
  if (parts.size() < 2) return std::nullopt;
  // The parts drawn at the left and at the right of the line in the order
  // they were typed, before and after those out of order, read as drawn:
  // the line is marked from the first to the last part out of order, so
  // that readers set the others where they are drawn.
  std::vector<std::size_t> from_left(parts.size());
  std::vector<std::size_t> typed(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) from_left[i] = typed[i] = i;
  std::stable_sort(from_left.begin(), from_left.end(), [&](std::size_t a, std::size_t b) {
    return left_of(parts[a].run->glyphs) < left_of(parts[b].run->glyphs);
  });
  std::stable_sort(typed.begin(), typed.end(),
                   [&](std::size_t a, std::size_t b) { return parts[a].run->from < parts[b].run->from; });
  std::size_t first = 0;
  while (first < parts.size() && from_left[first] == typed[first]) ++first;
  std::size_t last = parts.size();
  while (last > first && from_left[last - 1] == typed[last - 1]) --last;
  QString line_text = without_bidi_controls(block_text.mid(line.textStart(), line.textLength()));
  if (last - first >= 2 && (first > 0 || last < parts.size())) {
    int from = parts[from_left[first]].run->from;
    int to = parts[from_left[first]].run->to;
    for (std::size_t i = first; i < last; ++i) {
      from = std::min(from, parts[from_left[i]].run->from);
      to = std::max(to, parts[from_left[i]].run->to);
    }
    const QString stretch = without_bidi_controls(block_text.mid(from, to - from));
    if (!stretch.contains(QChar::ObjectReplacementCharacter)) {
      std::vector<bool> out_of_place(parts.size(), false);
      for (std::size_t i = first; i < last; ++i) out_of_place[from_left[i]] = true;
      std::vector<Part> kept;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (out_of_place[i]) kept.push_back(parts[i]);
      }
      parts = std::move(kept);
      line_text = stretch;
    }
  }
  DrawnRun whole;
  std::vector<std::pair<int, std::size_t>> typed_parts;  // where each part's characters begin, and the part
  for (const Part& part : parts) {
    typed_parts.emplace_back(part.run->from, typed_parts.size());
    if (whole.face.isEmpty()) {
      whole.face = part.face;
      whole.glyphs = part.run->glyphs.glyphIndexes();
    } else {
      whole.more.push_back({part.face, part.run->glyphs.glyphIndexes()});
    }
  }
  std::stable_sort(typed_parts.begin(), typed_parts.end());
  for (const auto& [from, part] : typed_parts) whole.typed_order.push_back(part);
  // The blank before an object drawn after the line's text (a letter
  // count) is kept, so that readers set the two apart.
  const bool object_after = line_text.trimmed().endsWith(QChar::ObjectReplacementCharacter);
  line_text.remove(QChar::ObjectReplacementCharacter);
  whole.text = line_text.trimmed();
  if (object_after && line_text.endsWith(u' ')) whole.text += u' ';
  return whole;
}

// The form of a run's text that tells it from another's (see same_text).
QString canonical(const QString& text) { return text.normalized(QString::NormalizationForm_D); }

// What tells runs of several apart: their faces, glyphs and text.
QString stretch_key(const DrawnRun& run) {
  QString key = canonical(run.text);
  auto add = [&key](const QString& face, const QList<quint32>& glyphs) {
    key += QChar(0) + face + QChar(0);
    for (const quint32 g : glyphs) key += QString::number(g) + QLatin1Char(' ');
  };
  add(run.face, run.glyphs);
  for (const FaceGlyphs& part : run.more) add(part.face, part.glyphs);
  return key;
}

}  // namespace

bool same_text(const DrawnRun& a, const DrawnRun& b) {
  return a.right_to_left == b.right_to_left && (a.text == b.text || canonical(a.text) == canonical(b.text));
}

bool only_steers(const DrawnRun& run) {
  const std::u32string chars = text::to_u32(run.text);
  auto steers = [](char32_t c) {
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || c == 0x200C || c == 0x200D;
  };
  return !chars.empty() && run.more.empty() && std::size_t(run.glyphs.size()) == chars.size() &&
         std::all_of(chars.begin(), chars.end(), steers);
}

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
  QSet<QString> runs_taken;  // each run once: its face, glyphs and text (the first of equivalent texts)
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
      take_text(keycaps::typed_text(block));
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
        if (auto whole = line_out_of_order(line_runs, face_name, layout->lineAt(l), block_text, !rooms.isEmpty());
            whole && !runs_taken.contains(stretch_key(*whole))) {
          runs_taken.insert(stretch_key(*whole));
          drawn.runs.push_back(std::move(*whole));
        }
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
          } else if (const QString taken = key + canonical(run_text); !runs_taken.contains(taken)) {
            runs_taken.insert(taken);
            drawn.runs.push_back({name, glyphs, run_text, run.isRightToLeft(), {}, line_run.clusters.read_texts, {}});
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
