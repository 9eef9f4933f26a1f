#include "export_pdf_text/marked_runs.h"

#include "common/text.h"
#include "export/export_error.h"
#include "export_pdf_text/char_maps.h"
#include "export_pdf_text/content_stream.h"
#include "export_pdf_text/glyph_clusters.h"
#include "export_pdf_text/pdf_fonts.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>

namespace {

// ---- Runs marked with their text ----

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
      if (!run.more.empty()) continue;  // a run of several: see SeveralIndex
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
  const DrawnRun* find(const QString& face, const QList<quint32>& glyphs, std::size_t& steps) const {
    ++steps;
    if (!glyphs.contains(NO_GLYPH)) return _exact.value(face).value(glyphs);
    if (glyphs.count(NO_GLYPH) == glyphs.size()) return nullptr;
    const DrawnRun* found = nullptr;
    for (const DrawnRun* run : _of_face.value(face)) {
      ++steps;
      if (!may_be(glyphs, run->glyphs)) continue;
      if (found && !same_text(*found, *run)) return nullptr;
      if (!_exact.value(face).value(run->glyphs)) return nullptr;  // itself drawn with two texts
      found = run;
    }
    return found;
  }

 private:
  // Null where runs of different text draw the same glyphs.
  QHash<QString, QHash<QList<quint32>, const DrawnRun*>> _exact;
  QHash<QString, std::vector<const DrawnRun*>> _of_face;
};

// ---- Runs of several text objects ----

// A number that stands for one face and its glyphs, spread over all 64 bits,
// so that the sum of those of a run's parts stands for the parts in
// whatever order they are drawn.
quint64 part_key(const QString& face, const QList<quint32>& glyphs) {
  auto mix = [](quint64 x) {  // splitmix64's finaliser
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
  };
  quint64 key = mix(quint64(qHash(face)) + 0x9E3779B97F4A7C15ULL);
  for (const quint32 g : glyphs) key = mix(key ^ g);
  return mix(key + quint64(glyphs.size()));
}

// The runs of several text objects (a right-to-left stretch of several
// runs, a line drawn in another order than typed), found by what their
// text objects draw, in whatever order the writer draws them (it draws the
// runs of a line face by face, and blanks after the words they part): a
// text object is never looked for among all runs. A run is known by the
// number of its parts and the sum of their keys, so that the objects from
// one on that may draw it are tried once for each number of parts that
// some run has.
class SeveralIndex {
 public:
  explicit SeveralIndex(const std::vector<DrawnRun>& runs) {
    for (const DrawnRun& run : runs) {
      if (run.more.empty()) continue;
      const std::vector<FaceGlyphs> parts = _parts_of(run);
      quint64 sum = 0;
      for (const FaceGlyphs& part : parts) {
        sum += part_key(part.face, part.glyphs);
        std::vector<QList<quint32>>& alike = _parts_alike[{part.face, part.glyphs.size()}];
        if (std::find(alike.begin(), alike.end(), part.glyphs) == alike.end()) alike.push_back(part.glyphs);
      }
      _runs[{parts.size(), sum}].push_back(&run);
      _sizes.push_back(parts.size());
    }
    std::sort(_sizes.begin(), _sizes.end(), std::greater<>());
    _sizes.erase(std::unique(_sizes.begin(), _sizes.end()), _sizes.end());
  }

  bool empty() const { return _sizes.empty(); }

  // The key of a text object that draws the glyphs `drawn` of `face`
  // (NO_GLYPH where a glyph is not known): its own, or where glyphs are not
  // known that of the one part of a run that it may draw; none where no
  // part or several may be it, or it is among many alike that none is
  // looked for among.
  std::optional<quint64> key_of(const QString& face, const QList<quint32>& drawn, std::size_t& steps) const {
    if (!drawn.contains(NO_GLYPH)) return part_key(face, drawn);
    if (drawn.count(NO_GLYPH) == drawn.size()) return std::nullopt;
    const auto alike = _parts_alike.find({face, drawn.size()});
    if (alike == _parts_alike.end() || alike->second.size() > MOST_ALIKE) return std::nullopt;
    const QList<quint32>* found = nullptr;
    for (const QList<quint32>& glyphs : alike->second) {
      ++steps;
      if (!may_be(drawn, glyphs)) continue;
      if (found) return std::nullopt;
      found = &glyphs;
    }
    return found ? std::optional<quint64>(part_key(face, *found)) : std::nullopt;
  }

  // The longest run whose parts the text objects from `first` on draw, in
  // whatever order: `sums[i]` is the sum of the keys of objects before i,
  // `available` the number of objects from `first` on, each with a key, that
  // join one another, `drawn(i)` the face and glyphs of object i. Gives in
  // `part_of` the part of the run each object draws, in the order drawn.
  // Null for none, and where runs of different text would fit at that
  // length.
  const DrawnRun* find(std::size_t first, std::size_t available, const std::vector<quint64>& sums,
                       const std::function<FaceGlyphs(std::size_t)>& drawn, std::vector<std::size_t>& part_of,
                       std::size_t& steps) const {
    part_of.clear();
    for (const std::size_t size : _sizes) {
      if (size > available) continue;
      ++steps;
      const auto alike = _runs.find({size, sums[first + size] - sums[first]});
      if (alike == _runs.end()) continue;
      const DrawnRun* found = nullptr;
      std::vector<std::size_t> found_parts;
      for (const DrawnRun* run : alike->second) {
        std::vector<std::size_t> parts;
        if (!_drawn_by(*run, first, size, drawn, parts, steps)) continue;
        if (found && !same_text(*found, *run)) return nullptr;
        if (!found) {
          found = run;
          found_parts = std::move(parts);
        }
      }
      if (found) {
        part_of = std::move(found_parts);
        return found;
      }
    }
    return nullptr;
  }

 private:
  // The glyphs of parts of one face and size, each once, that a text
  // object whose glyphs are not all known is looked for among; beyond so
  // many such an object is left as drawn.
  static constexpr std::size_t MOST_ALIKE = 64;

  static std::vector<FaceGlyphs> _parts_of(const DrawnRun& run) {
    std::vector<FaceGlyphs> parts = {{run.face, run.glyphs}};
    parts.insert(parts.end(), run.more.begin(), run.more.end());
    return parts;
  }

  // Whether the `size` objects from `first` on that `drawn` gives draw the
  // parts of `run`, each one part, and which.
  static bool _drawn_by(const DrawnRun& run, std::size_t first, std::size_t size,
                        const std::function<FaceGlyphs(std::size_t)>& drawn, std::vector<std::size_t>& part_of,
                        std::size_t& steps) {
    const std::vector<FaceGlyphs> parts = _parts_of(run);
    QHash<quint64, std::vector<std::size_t>> waiting;  // the parts not taken yet, by key, last first
    for (std::size_t p = parts.size(); p-- > 0;) waiting[part_key(parts[p].face, parts[p].glyphs)].push_back(p);
    for (std::size_t i = first; i < first + size; ++i) {
      const FaceGlyphs object = drawn(i);
      ++steps;
      auto alike = waiting.find(part_key(object.face, object.glyphs));
      // An object whose glyphs are not all known: the one part it may be.
      if (alike == waiting.end() || alike->empty()) {
        alike = waiting.end();
        for (auto w = waiting.begin(); w != waiting.end(); ++w) {
          if (w->empty()) continue;
          const FaceGlyphs& part = parts[w->back()];
          if (part.face == object.face && may_be(object.glyphs, part.glyphs)) {
            alike = w;
            break;
          }
        }
        if (alike == waiting.end()) return false;
      }
      const FaceGlyphs& part = parts[alike->back()];
      if (part.face != object.face || !may_be(object.glyphs, part.glyphs)) return false;
      part_of.push_back(alike->back());
      alike->pop_back();
    }
    return true;
  }

  struct SizeSum {
    std::size_t size;
    quint64 sum;
    bool operator==(const SizeSum&) const = default;
  };
  struct SizeSumHash {
    std::size_t operator()(const SizeSum& k) const {
      return std::size_t(k.sum ^ (quint64(k.size) * 0x9E3779B97F4A7C15ULL));
    }
  };
  struct FaceSize {
    QString face;
    qsizetype size;
    bool operator==(const FaceSize&) const = default;
  };
  struct FaceSizeHash {
    std::size_t operator()(const FaceSize& k) const { return qHash(k.face) ^ std::size_t(k.size); }
  };
  std::unordered_map<SizeSum, std::vector<const DrawnRun*>, SizeSumHash> _runs;  // by parts and sum of keys
  std::unordered_map<FaceSize, std::vector<QList<quint32>>, FaceSizeHash> _parts_alike;
  std::vector<std::size_t> _sizes;  // the numbers of parts of the runs, largest first, each once
};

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

// The start of the marked content that gives a whole line of both
// directions its text, `text` as typed: readers take each stretch of it
// from a right-to-left letter to the next left-to-right letter or digit
// (the blanks after it included) as right-to-left text, which is given
// last first, begun by a right-to-left mark where it would begin with
// anything else (see span_of); the rest reads as it comes.
QByteArray line_span_of(const QString& text) {
  const std::u32string chars = text::to_u32(text);
  auto right_to_left = [](char32_t c) { return read_right_to_left(c) || right_to_left_in_plane_0(c); };
  auto left_to_right = [](char32_t c) { return QChar::direction(c) == QChar::DirL || QChar::isDigit(c); };
  std::u32string read;
  for (std::size_t i = 0; i < chars.size();) {
    if (!right_to_left(chars[i]) || QChar::isDigit(chars[i])) {
      read += chars[i++];
      continue;
    }
    std::size_t end = i + 1;
    while (end < chars.size() && !left_to_right(chars[end])) ++end;
    std::u32string stretch(chars.begin() + std::ptrdiff_t(i), chars.begin() + std::ptrdiff_t(end));
    std::reverse(stretch.begin(), stretch.end());
    if (!read_right_to_left(stretch.front()) || !QChar::isLetter(stretch.front()))
      stretch.insert(stretch.begin(), RIGHT_TO_LEFT_MARK);
    read += stretch;
    i = end;
  }
  return "/Span<</ActualText<FEFF" + hex_of(text::from_u32(read)) + ">>>BDC\n";
}

// The code of `font`'s glyph `cid` that reads as `text`, as wide as nothing
// where `zero_wide`: its own where its text is that (and it may be as wide
// as it is), else one added to `added` (once for each glyph, text and
// width); none where no code may be added.
std::optional<quint32> added_code_reading(const PdfFont& font, quint32 cid, const QString& text, AddedCodes& added,
                                          bool zero_wide = false) {
  if (const auto own = font.map.find(cid); !zero_wide && own != font.map.end() && view_of(own->second) == text)
    return cid;
  if (font.first_free == 0) return std::nullopt;
  const auto [known, inserted] =
      added.code_of.try_emplace({cid, text, zero_wide}, font.first_free + quint32(added.glyphs.size()));
  if (!inserted) return known->second;
  if (known->second > 0xFFFF) {  // past the two bytes of a code
    added.code_of.erase(known);
    return std::nullopt;
  }
  added.glyphs.push_back(cid);
  added.texts.push_back(text);
  added.zero_wide.push_back(zero_wide);
  return known->second;
}

// The code of `font`'s glyph `cid` that reads as `text` (see
// added_code_reading); its own where no code may be added.
quint32 code_reading(const PdfFont& font, quint32 cid, const QString& text, AddedCodes& added) {
  return added_code_reading(font, cid, text, added).value_or(cid);
}

// The codes that give the glyphs of `run`, drawn with `font` by codes
// `cids`, its characters as zero-wide text, where the run is one of
// characters that steer the one before them, a glyph each: so marked, a
// reader would give each the room of its glyph in the font (a blank's, in a
// face that draws selectors so), and take the blank drawn there after it for
// part of the text before. None where that is not so or no code may be
// added.
std::optional<QList<quint32>> zero_wide_codes(const DrawnRun& run, const PdfFont& font, const QList<quint32>& cids,
                                              AddedCodes& added) {
  const std::u32string chars = text::to_u32(run.text);
  if (!only_steers(run) || std::size_t(cids.size()) != chars.size()) return std::nullopt;
  QList<quint32> codes;
  for (qsizetype i = 0; i < cids.size(); ++i) {
    const std::optional<quint32> code =
        added_code_reading(font, cids[i], text::from_u32(chars[std::size_t(i)]), added, true);
    if (!code) return std::nullopt;
    codes << *code;
  }
  return codes;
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

// `content` with the glyphs of each text object that draws a run of `runs`
// or of `several` marked with the run's text (inside the object:
// readers do not nest marked texts, and the writer marks a bold drawn twice
// in the object itself), the glyphs of a cluster drawn in another order
// than typed shown by codes that read as typed (added to `added`); the text
// objects of a run of several are made one first, which readers then take
// as one word of the run's text. Empty when none is marked. Notes in `told`
// the glyphs of the runs found that were not known, and adds to `steps`
// the runs and objects compared.
QByteArray marked_content(const QByteArray& content, const std::map<QByteArray, int>& page_fonts,
                          const QHash<int, const PdfFont*>& fonts, const RunIndex& runs, const SeveralIndex& several,
                          ToldGlyphs& told, CodesByFont& added, std::size_t& steps) {
  const std::vector<TextObject> objects = text_objects(content);
  // The font and the face's glyphs of each object; none for an object that
  // is not plain or draws no face of the text.
  std::vector<std::optional<std::pair<const PdfFont*, FaceGlyphs>>> drawn_objects(objects.size());
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const TextObject& object = objects[o];
    const auto named = page_fonts.find(object.font);
    const PdfFont* font = named == page_fonts.end() ? nullptr : fonts.value(named->second);
    if (!object.plain || object.cids.isEmpty() || !font) continue;
    QList<quint32> glyphs;
    for (const quint32 cid : object.cids) glyphs << glyph_of(*font, cid);
    drawn_objects[o] = std::make_pair(font, FaceGlyphs{font->face->postscript_name, glyphs});
  }
  QByteArray marked;
  qsizetype copied = 0;
  auto copy_to = [&](qsizetype at) {
    marked += QByteArrayView(content).sliced(copied, at - copied);
    copied = at;
  };
  // Whether object `k` joins the next (see joins).
  auto joins_at = [&](std::size_t k) { return k + 1 < objects.size() && joins(content, objects[k], objects[k + 1]); };
  // For the runs of several: the key of each object's glyphs (see
  // SeveralIndex), the sums of the keys before each object, and how many
  // objects from each on have keys and join.
  std::vector<quint64> key_sums(objects.size() + 1, 0);
  std::vector<std::size_t> keyed_from(objects.size() + 1, 0);
  if (!several.empty()) {
    std::vector<std::optional<quint64>> keys(objects.size());
    for (std::size_t o = 0; o < objects.size(); ++o) {
      if (drawn_objects[o])
        keys[o] = several.key_of(drawn_objects[o]->second.face, drawn_objects[o]->second.glyphs, steps);
      key_sums[o + 1] = key_sums[o] + keys[o].value_or(0);
    }
    for (std::size_t o = objects.size(); o-- > 0;)
      keyed_from[o] = keys[o] ? 1 + (joins_at(o) ? keyed_from[o + 1] : 0) : 0;
  }
  const std::function<FaceGlyphs(std::size_t)> parts_drawn = [&](std::size_t o) { return drawn_objects[o]->second; };
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const auto& first = drawn_objects[o];
    if (!first) continue;
    const auto& [font, glyphs] = *first;
    const TextObject& object = objects[o];
    std::vector<std::size_t> part_of;
    if (const DrawnRun* run =
            keyed_from[o] > 1 ? several.find(o, keyed_from[o], key_sums, parts_drawn, part_of, steps) : nullptr) {
      // A run of several: its objects made one, in the order they read as
      // typed (the order of a line drawn in another order than typed, else
      // that of the run's parts), so that readers of the content's order
      // take it as typed, and marked whole. Each glyph is drawn where it was.
      std::vector<std::size_t> rank(part_of.size());
      for (std::size_t k = 0; k < rank.size(); ++k) rank[run->typed_order.empty() ? k : run->typed_order[k]] = k;
      std::vector<std::size_t> order(part_of.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(),
                [&](std::size_t a, std::size_t b) { return rank[part_of[a]] < rank[part_of[b]]; });
      copy_to(object.after_bt);
      marked += run->typed_order.empty() ? span_of(run->text, run->right_to_left) : line_span_of(run->text);
      for (const std::size_t i : order) {
        const TextObject& next = objects[o + i];
        // The glyphs of a cluster drawn in another order than typed read
        // as typed by codes of their own, as in a run marked alone.
        const auto& part = drawn_objects[o + i];
        const DrawnRun* alone = part ? runs.find(part->second.face, part->second.glyphs, steps) : nullptr;
        if (!alone || alone->read_texts.empty()) {
          marked += QByteArrayView(content).sliced(next.after_bt, next.et - next.after_bt);
          continue;
        }
        QList<quint32> cids = next.cids;
        for (std::size_t k = 0; k < alone->read_texts.size() && qsizetype(k) < cids.size(); ++k) {
          if (!alone->read_texts[k].isEmpty())
            cids[qsizetype(k)] =
                code_reading(*part->first, cids[qsizetype(k)], alone->read_texts[k], added[part->first->index]);
        }
        marked += QByteArrayView(content).sliced(next.after_bt, next.begin - next.after_bt);
        marked += lines_showing(content, next, 0, cids.size() - 1, cids);
        marked += QByteArrayView(content).sliced(next.end, next.et - next.end);
      }
      marked += "EMC\n";
      o += part_of.size() - 1;
      copied = objects[o].et;
      continue;
    }
    const DrawnRun* run = runs.find(glyphs.face, glyphs.glyphs, steps);
    if (!run) continue;
    for (qsizetype i = 0; i < glyphs.glyphs.size(); ++i) {
      if (glyphs.glyphs[i] == NO_GLYPH) told[font->index].insert(object.cids[i], run->glyphs[i]);
    }
    if (const auto codes = zero_wide_codes(*run, *font, object.cids, added[font->index])) {
      // Selectors read as typed from codes of their own, not marked.
      copy_to(object.begin);
      marked += lines_showing(content, object, 0, codes->size() - 1, *codes);
      copied = object.end;
      continue;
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

}  // namespace

std::map<int, QByteArray> mark_runs(const PdfFonts& pdf, const std::vector<PdfFont>& fonts, const DrawnText& drawn,
                                    ToldGlyphs& told, CodesByFont& added, const std::stop_token& stop,
                                    std::size_t* steps) {
  std::map<int, QByteArray> pages;
  if (drawn.runs.empty()) return pages;
  const RunIndex runs(drawn.runs);
  const SeveralIndex several(drawn.runs);
  std::size_t counted = 0;
  QHash<int, const PdfFont*> by_index;
  for (const PdfFont& font : fonts) by_index.insert(font.index, &font);
  for (int p = 0; p < pdf.page_count(); ++p) {
    stop_if_asked(stop);
    QByteArray marked =
        marked_content(pdf.page_content(p), pdf.page_fonts(p), by_index, runs, several, told, added, counted);
    if (!marked.isEmpty()) pages.emplace(p, std::move(marked));
  }
  if (steps) *steps += counted;
  return pages;
}
