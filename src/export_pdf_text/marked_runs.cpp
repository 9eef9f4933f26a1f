#include "export_pdf_text/marked_runs.h"

#include "common/console.h"
#include "common/text.h"
#include "common/worker_pool.h"
#include "export/export_error.h"
#include "export_pdf_text/char_maps.h"
#include "export_pdf_text/content_stream.h"
#include "export_pdf_text/glyph_clusters.h"
#include "export_pdf_text/pdf_fonts.h"

#include <QScopeGuard>

#include <algorithm>
#include <deque>
#include <future>
#include <optional>
#include <stdexcept>

namespace {

// ---- Runs marked with their text ----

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

// Whether readers end a stretch of right-to-left text at `c`, read from
// left to right again: a letter written from left to right, or a digit or
// a character that goes with numbers (the signs, separators and
// terminators of numbers, in any script's digits). Poppler knows these
// only up to U+FFFF: beyond, a character (an emoji, a flag's regional
// indicator) goes with the text around it.
bool ends_right_to_left(char32_t c) {
  if (c > 0xFFFF) return false;
  switch (QChar::direction(c)) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirAN:
    case QChar::DirCS:
      return true;
    default:
      return false;
  }
}

// The start of the marked content that gives a stretch of both directions
// its text, `text` as typed: readers take each stretch of it from a
// right-to-left letter to where they read from left to right again (see
// ends_right_to_left; the blanks after it included) as right-to-left text,
// which is given last first, begun by a right-to-left mark where it would
// begin with anything else (see span_of); the rest reads as it comes.
QByteArray line_span_of(const QString& text) {
  const std::u32string chars = text::to_u32(text);
  auto right_to_left = [](char32_t c) { return read_right_to_left(c) || right_to_left_in_plane_0(c); };
  std::u32string read;
  for (std::size_t i = 0; i < chars.size();) {
    if (!right_to_left(chars[i]) || ends_right_to_left(chars[i])) {
      read += chars[i++];
      continue;
    }
    std::size_t end = i + 1;
    while (end < chars.size() && !ends_right_to_left(chars[end])) ++end;
    std::u32string stretch(chars.begin() + std::ptrdiff_t(i), chars.begin() + std::ptrdiff_t(end));
    std::reverse(stretch.begin(), stretch.end());
    if (!read_right_to_left(stretch.front()) || !QChar::isLetter(stretch.front()))
      stretch.insert(stretch.begin(), RIGHT_TO_LEFT_MARK);
    read += stretch;
    i = end;
  }
  return "/Span<</ActualText<FEFF" + hex_of(text::from_u32(read)) + ">>>BDC\n";
}

// The code of `font`'s glyph `cid` that reads as `text`, as wide as
// `width` where given: its own where its text is that (and it may be as
// wide as it is), else one added to `added` (once for each glyph, text and
// width); none where no code may be added.
std::optional<quint32> added_code_reading(const PdfFont& font, quint32 cid, const QString& text, AddedCodes& added,
                                          std::optional<int> width = std::nullopt) {
  if (const auto own = font.map.find(cid); !width && own != font.map.end() && view_of(own->second) == text) return cid;
  if (font.first_free == 0) return std::nullopt;
  const auto [known, inserted] =
      added.code_of.try_emplace({cid, text, width}, font.first_free + quint32(added.glyphs.size()));
  if (!inserted) return known->second;
  if (known->second > 0xFFFF) {  // past the two bytes of a code
    added.code_of.erase(known);
    added.refused = true;
    return std::nullopt;
  }
  added.glyphs.push_back(cid);
  added.texts.push_back(text);
  added.widths.push_back(width);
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
std::optional<QList<quint32>> zero_wide_codes(const ObjectText& run, const PdfFont& font, const QList<quint32>& cids,
                                              AddedCodes& added) {
  const std::u32string chars = text::to_u32(run.text);
  if (!run.steers || std::size_t(cids.size()) != chars.size()) return std::nullopt;
  QList<quint32> codes;
  for (qsizetype i = 0; i < cids.size(); ++i) {
    const std::optional<quint32> code =
        added_code_reading(font, cids[i], text::from_u32(chars[std::size_t(i)]), added, 0);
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

// The parts of `object`, which draws `run` with a face that draws a blank
// with glyph `blank`, that are marked with their text: each word of a
// left-to-right run of words on its own, where the run's glyphs have a
// blank for each of its blanks, each on a line of its own (readers spread
// a marked text evenly over its glyphs, and would set the words apart
// wrongly); else the whole run. Readers take the words of a right-to-left
// run, each marked, as they are drawn, the first word first at the right:
// the run is marked whole.
std::vector<MarkedPart> marked_parts(const ObjectText& run, quint32 blank, const TextObject& object) {
  const qsizetype count = object.cids.size();
  std::vector<MarkedPart> whole = {{0, count - 1, run.text}};
  const QStringList words = run.text.split(u' ');
  if (words.size() < 2 || run.right_to_left) return whole;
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

// The codes that show `object`'s glyphs with the glyphs of a cluster drawn
// in another order than typed read as typed (added to `added`).
QList<quint32> codes_reading_as_typed(const ObjectText& text, const PdfFont& font, const TextObject& object,
                                      AddedCodes& added) {
  QList<quint32> cids = object.cids;
  for (std::size_t i = 0; i < text.read_texts.size() && qsizetype(i) < cids.size(); ++i) {
    if (!text.read_texts[i].isEmpty())
      cids[qsizetype(i)] = code_reading(font, cids[qsizetype(i)], text.read_texts[i], added);
  }
  return cids;
}

// Whether `object` of `content`, drawn with `font`, shows the glyphs that
// `drawn` notes for it (glyphs the file does not name match any): the
// check that the content is as drawn.
bool shows(const TextObject& object, const PdfFont& font, const ObjectText& drawn) {
  if (!object.plain || object.cids.size() != drawn.glyphs.size() || font.face->postscript_name != drawn.face)
    return false;
  for (qsizetype i = 0; i < object.cids.size(); ++i) {
    const quint32 glyph = glyph_of(font, object.cids[i]);
    if (glyph != NO_GLYPH && glyph != drawn.glyphs[i]) return false;
  }
  return true;
}

// A code that the marking of a page gave a glyph of its own (past the
// font's first_free) where the page shows it: where its four digits stand
// in the marked content, and the font's index.
struct PageCode {
  qsizetype at = 0;
  int font = 0;
  quint32 code = 0;
};

// A page's content as marked, without a copy of what it keeps: pieces of
// the content as the file has it and of the bytes the marking added, one
// after another.
struct MarkedStream {
  struct Piece {
    bool added = false;  // of `added`, else of `content`
    qsizetype from = 0;
    qsizetype size = 0;
    qsizetype at = 0;  // where it begins in the marked content
  };
  QByteArray content;
  QByteArray added;
  std::vector<Piece> pieces;
  qsizetype size = 0;  // of all the pieces

  // The bytes from `from` to `to` of the marked content, piece by piece:
  // the first piece found by its place, so that a page's parts together
  // cost in proportion to the page.
  std::vector<QByteArrayView> views(qsizetype from, qsizetype to) const {
    std::vector<QByteArrayView> out;
    auto piece =
        std::upper_bound(pieces.begin(), pieces.end(), from, [](qsizetype at, const Piece& p) { return at < p.at; });
    if (piece != pieces.begin()) --piece;
    for (; piece != pieces.end() && piece->at < to; ++piece) {
      const qsizetype begin = std::max(from, piece->at);
      const qsizetype end = std::min(to, piece->at + piece->size);
      if (begin < end)
        out.emplace_back(
            QByteArrayView(piece->added ? added : content).sliced(piece->from + begin - piece->at, end - begin));
    }
    return out;
  }
};

// The page's content as it is marked: `content` with text added to it
// where copied up to some place, and what follows.
class MarkedContent {
 public:
  // Room for what the marking adds, taken once (a page of stretches alone
  // is rewritten whole), so that it is not copied as it grows; what is not
  // written is never touched.
  explicit MarkedContent(const QByteArray& content) : _content(content) { _added.reserve(content.size() * 5 / 4); }
  // Copies the content up to `at`.
  void copy_to(qsizetype at) {
    if (at > _copied) _pieces.push_back({false, _copied, at - _copied});
    _copied = at;
  }
  // Goes on from `at`, leaving out what lies between.
  void skip_to(qsizetype at) { _copied = at; }
  void add(QByteArrayView bytes) {
    const qsizetype from = _added.size();
    _added += bytes;
    _note_added(from);
  }
  // Adds the lines of `object` that show its glyphs `first` to `last`, by
  // `cids` of `font` (see append_lines_showing), and notes where the codes
  // added to the font stand.
  void add_lines(const TextObject& object, qsizetype first, qsizetype last, const QList<quint32>& cids,
                 const PdfFont& font) {
    const qsizetype from = _added.size();
    _written.clear();
    append_lines_showing(_added, _content, object, first, last, cids, &_written);
    _note_added(from);
    if (font.first_free == 0) return;
    for (const WrittenCode& code : _written) {
      if (cids[code.glyph] >= font.first_free) _codes.push_back({code.at, font.index, cids[code.glyph]});
    }
  }
  // The codes added to the fonts that the content shows, where they stand
  // in the bytes added.
  std::vector<PageCode>& codes() { return _codes; }
  // The content marked; no pieces when nothing was added.
  MarkedStream finished() {
    if (_copied == 0) return {};
    copy_to(_content.size());
    MarkedStream stream{_content, _added, std::move(_pieces), 0};
    for (MarkedStream::Piece& piece : stream.pieces) {
      piece.at = stream.size;
      stream.size += piece.size;
    }
    return stream;
  }

 private:
  // Notes the bytes added from `from` on as the next piece.
  void _note_added(qsizetype from) {
    if (_added.size() == from) return;
    if (!_pieces.empty() && _pieces.back().added)
      _pieces.back().size += _added.size() - from;
    else
      _pieces.push_back({true, from, _added.size() - from});
  }

  const QByteArray& _content;
  QByteArray _added;
  std::vector<MarkedStream::Piece> _pieces;
  qsizetype _copied = 0;
  std::vector<WrittenCode> _written;
  std::vector<PageCode> _codes;
};

// Marks text object `object`, drawn as `text` shows, on its own:
// its selectors read from zero-wide codes, or its glyphs marked with its
// text (word by word where it allows), a cluster drawn in another order
// than typed shown by codes that read as typed.
void mark_alone(const TextObject& object, const PdfFont& font, quint32 blank, const ObjectText& text, AddedCodes& added,
                MarkedContent& marked) {
  if (const auto codes = zero_wide_codes(text, font, object.cids, added)) {
    // Selectors read as typed from codes of their own, not marked.
    marked.copy_to(object.begin);
    marked.add_lines(object, 0, codes->size() - 1, *codes, font);
    marked.skip_to(object.end);
    return;
  }
  if (!text.marked) return;
  const QList<quint32> cids = codes_reading_as_typed(text, font, object, added);
  for (const MarkedPart& part : marked_parts(text, blank, object)) {
    const auto [begin, unused] = object.lines[std::size_t(part.first)];
    const qsizetype end = object.lines[std::size_t(part.last)].second;
    marked.copy_to(begin);
    marked.add(span_of(part.text, text.right_to_left));
    marked.add_lines(object, part.first, part.last, cids, font);
    marked.add("\nEMC");
    marked.skip_to(end);
  }
}

// The code that shows the last glyph of `stretch`'s text in typed order
// (the last glyph of object `last`, drawn with `font` and read as `text`)
// as wide as the room from where it is placed to the far end of the
// stretch from its first glyph: readers that take a marked text spread it
// over the room from the first glyph to the end of the last, which then
// spans the stretch whatever the order its pieces are drawn in. Its own
// code where no code may be added.
quint32 code_reaching_across(const Stretch& stretch, const DrawnPage& page, const PdfFont& font, std::size_t last,
                             quint32 cid, const QString& text, AddedCodes& added) {
  qreal left = page.objects[stretch.first].place.left;
  qreal right = page.objects[stretch.first].place.right;
  for (const std::size_t i : stretch.order) {
    left = std::min(left, page.objects[stretch.first + i].place.left);
    right = std::max(right, page.objects[stretch.first + i].place.right);
  }
  const qreal first = page.objects[stretch.first + stretch.order.front()].place.first;
  const ObjectPlace& ends = page.objects[last].place;
  const qreal far_end = first - left > right - first ? left : right;
  if (ends.size <= 0 || ends.stretch <= 0 || text.isEmpty()) return cid;
  const qreal room = (far_end - ends.last) / ends.stretch;
  const int width = int(std::lround(room * 1000 / ends.size));
  return added_code_reading(font, cid, text, added, width).value_or(cid);
}

// A text object of a page's content as read, with the font it shows the
// glyphs drawn in; null when it does not show them.
struct ReadObject {
  TextObject object;
  const PdfFont* font = nullptr;
};

// A glyph the page's fonts do not know, as the drawing tells it.
struct ToldGlyph {
  int font;
  quint32 cid;
  quint32 glyph;
};

// A page's text objects as the marking reaches them: read from the content
// a few ahead of the one being marked (as many as a stretch holds), each
// with the font it shows the glyphs drawn in, so that only those are held
// however long the page is.
class ObjectsAhead {
 public:
  ObjectsAhead(const QByteArray& content, const std::map<QByteArray, int>& page_fonts,
               const QHash<int, const PdfFont*>& fonts, const DrawnPage& page)
      : _reader(content), _page_fonts(page_fonts), _fonts(fonts), _page(page) {}

  // Reads until `count` objects are ahead; false where the content ends
  // first, or holds more objects than drawn.
  bool read(std::size_t count) {
    while (_ahead.size() < count) {
      std::optional<TextObject> object = _reader.next();
      if (!object) return false;
      ++_steps;
      if (_read == _page.objects.size()) {
        _more_than_drawn = true;
        return false;
      }
      const PdfFont* font = _font_showing(*object, _page.objects[_read]);
      _ahead.push_back({std::move(*object), font});
      ++_read;
    }
    return true;
  }
  // The i-th object ahead.
  const ReadObject& operator[](std::size_t i) const { return _ahead[i]; }
  // Leaves the first `count` objects ahead behind.
  void drop(std::size_t count) { _ahead.erase(_ahead.begin(), _ahead.begin() + std::ptrdiff_t(count)); }
  // Whether the content's objects, all read, are those drawn.
  bool as_drawn() const { return !_more_than_drawn && _read == _page.objects.size(); }
  // The glyphs of the objects read that their fonts do not know.
  const std::vector<ToldGlyph>& unknown() const { return _unknown; }
  // The objects read.
  std::size_t steps() const { return _steps; }

 private:
  // The font of `object` where it shows the glyphs `drawn` notes for it;
  // notes the glyphs the font does not know.
  const PdfFont* _font_showing(const TextObject& object, const ObjectText& drawn) {
    const auto named = _page_fonts.find(QByteArray::fromRawData(object.font.data(), object.font.size()));
    const PdfFont* font = named == _page_fonts.end() ? nullptr : _fonts.value(named->second);
    if (!font || object.cids.isEmpty() || !shows(object, *font, drawn)) return nullptr;
    for (qsizetype i = 0; i < object.cids.size(); ++i) {
      if (glyph_of(*font, object.cids[i]) == NO_GLYPH)
        _unknown.push_back({font->index, object.cids[i], drawn.glyphs[i]});
    }
    return font;
  }

  TextObjectReader _reader;
  const std::map<QByteArray, int>& _page_fonts;
  const QHash<int, const PdfFont*>& _fonts;
  const DrawnPage& _page;
  std::deque<ReadObject> _ahead;
  std::vector<ToldGlyph> _unknown;
  std::size_t _read = 0;
  std::size_t _steps = 0;
  bool _more_than_drawn = false;
};

// Makes the objects of `stretch` of `content`, the first ones of
// `objects`, one text object, their lines
// in typed order (each glyph drawn where it was, a cluster drawn in another
// order than typed shown by codes that read as typed), marked whole with
// the stretch's text; its last glyph as wide as the room to the far end of
// the stretch (see code_reaching_across).
void mark_stretch(const QByteArray& content, const ObjectsAhead& objects, const Stretch& stretch, const DrawnPage& page,
                  CodesByFont& added, MarkedContent& marked) {
  marked.copy_to(objects[0].object.after_bt);
  marked.add(line_span_of(stretch.text));
  for (const std::size_t i : stretch.order) {
    const std::size_t o = stretch.first + i;
    const TextObject& next = objects[i].object;
    const ObjectText& text = page.objects[o];
    const PdfFont& font = *objects[i].font;
    QList<quint32> cids = codes_reading_as_typed(text, font, next, added[font.index]);
    if (i == stretch.order.back()) {
      const quint32 cid = cids.back();
      const std::size_t k = std::size_t(cids.size() - 1);
      QString reads = k < text.read_texts.size() ? text.read_texts[k] : QString();
      if (reads.isEmpty()) {
        const auto own = font.map.find(next.cids.back());
        if (own != font.map.end()) reads = view_of(own->second).toString();
      }
      cids.back() = code_reaching_across(stretch, page, font, o, cid == next.cids.back() ? cid : next.cids.back(),
                                         reads, added[font.index]);
    }
    marked.add(QByteArrayView(content).sliced(next.after_bt, next.begin - next.after_bt));
    marked.add_lines(next, 0, cids.size() - 1, cids, font);
    marked.add(QByteArrayView(content).sliced(next.end, next.et - next.end));
  }
  marked.add("EMC\n");
  marked.skip_to(objects[stretch.order.size() - 1].object.et);
}

// The number of codes added to each font so far.
using AddedCounts = QHash<int, std::size_t>;

AddedCounts counts_of(const CodesByFont& added) {
  AddedCounts counts;
  for (auto it = added.cbegin(); it != added.cend(); ++it) counts.insert(it.key(), it->glyphs.size());
  return counts;
}

// Forgets the codes added to `fonts` since they had `before`: those of a
// page left as written.
void forget_added_since(CodesByFont& added, const AddedCounts& before, const QHash<int, const PdfFont*>& fonts) {
  for (auto it = added.begin(); it != added.end();) {
    if (!before.contains(it.key())) {
      it = added.erase(it);
      continue;
    }
    AddedCodes& codes = *it;
    const std::size_t kept = before.value(it.key());
    const quint32 first_forgotten = fonts.value(it.key())->first_free + quint32(kept);
    std::erase_if(codes.code_of, [first_forgotten](const auto& code) { return code.second >= first_forgotten; });
    codes.glyphs.resize(kept);
    codes.texts.resize(kept);
    codes.widths.resize(kept);
    ++it;
  }
}

// The fonts of the file as the marking of every page reads them.
struct MarkingFonts {
  QHash<int, const PdfFont*> by_index;
  QHash<int, quint32> blanks;  // the glyph each font's face draws a blank with
};

// A page's content and the marking of it: where the marking gave glyphs
// codes of its own (see take_codes), `codes` tells where the content shows
// them.
struct MarkedPage {
  QByteArray content;              // as the file has it
  MarkedStream marked;             // no pieces when nothing was marked
  std::vector<PageCode> codes;     // the codes added to the fonts that `marked` shows
  CodesByFont own;                 // the codes the page's marking added on its own
  std::vector<ToldGlyph> unknown;  // the glyphs of its objects the fonts do not know
  std::size_t steps = 0;           // the objects and stretches gone through
  bool as_drawn = true;            // whether its objects were those drawn
};

// Marks `page.content` as `drawn` says, the codes added to the fonts taken
// from `added`: the objects of each stretch of a line drawn in another
// order than typed made one and marked whole (inside the first object:
// readers do not nest marked texts, and the writer marks a bold drawn twice
// in the object itself), where they are drawn in the same state one after
// another; each other object that readers would not take back as its
// characters marked on its own. Only objects that show what `drawn` notes
// for them are marked; a page whose objects are not those drawn is left as
// it is (nothing marked, and `added` as it was). Reads nothing but what it
// is given, and may run on any thread. Once `stop` is asked for, throws
// ExportStopped within a few thousand objects.
void mark_page(MarkedPage& page, const std::map<QByteArray, int>& page_fonts, const MarkingFonts& fonts,
               const DrawnPage& drawn, CodesByFont& added, const std::stop_token& stop) {
  const QByteArray& content = page.content;
  const AddedCounts before = counts_of(added);
  ObjectsAhead objects(content, page_fonts, fonts.by_index, drawn);
  MarkedContent marked(content);
  auto stretch = drawn.stretches.begin();
  std::size_t o = 0;  // the first object ahead
  for (std::size_t read = 1; objects.read(1); ++read) {
    if (read % 4096 == 0) stop_if_asked(stop);
    while (stretch != drawn.stretches.end() && stretch->first < o) ++stretch;
    if (stretch != drawn.stretches.end() && stretch->first == o) {
      ++page.steps;
      const std::size_t count = stretch->order.size();
      bool whole = objects.read(count);
      for (std::size_t k = 0; whole && k < count; ++k)
        whole = objects[k].font && (k + 1 == count || joins(content, objects[k].object, objects[k + 1].object));
      if (whole) {
        mark_stretch(content, objects, *stretch, drawn, added, marked);
        objects.drop(count);
        o += count;
        continue;
      }
    }
    if (const ReadObject& object = objects[0]; object.font)
      mark_alone(object.object, *object.font, fonts.blanks.value(object.font->index), drawn.objects[o],
                 added[object.font->index], marked);
    objects.drop(1);
    ++o;
  }
  page.steps += objects.steps();
  if (!objects.as_drawn()) {
    forget_added_since(added, before, fonts.by_index);
    page.as_drawn = false;
    return;
  }
  page.unknown = objects.unknown();
  page.codes = std::move(marked.codes());
  page.marked = marked.finished();
}

// Whether the codes the marking of `page` added on its own may all become
// the file's: none was refused, and none goes past the two bytes of a code
// after those the file has (`added`).
bool codes_fit(const MarkedPage& page, const CodesByFont& added, const MarkingFonts& fonts) {
  for (auto it = page.own.cbegin(); it != page.own.cend(); ++it) {
    const auto known = added.constFind(it.key());
    const std::size_t before = known == added.cend() ? 0 : known->glyphs.size();
    if (it->refused || fonts.by_index.value(it.key())->first_free + before + it->glyphs.size() > 0x10000) return false;
  }
  return true;
}

// Makes the codes the marking of `page` added on its own the file's (see
// codes_fit): each glyph, text and width the code the file gave it on a
// page before, or the next of its font, in the order the page first asked
// for them, and the page's content shows those. The file comes out as if
// the page had been marked with the file's codes.
void take_codes(MarkedPage& page, CodesByFont& added, const MarkingFonts& fonts) {
  QHash<int, std::vector<quint32>> file_codes;  // by font, for each of the page's own
  for (auto it = page.own.cbegin(); it != page.own.cend(); ++it) {
    const PdfFont& font = *fonts.by_index.value(it.key());
    AddedCodes& file = added[it.key()];
    std::vector<quint32>& codes = file_codes[it.key()];
    for (std::size_t k = 0; k < it->glyphs.size(); ++k)
      codes.push_back(added_code_reading(font, it->glyphs[k], it->texts[k], file, it->widths[k]).value());
  }
  if (page.codes.empty()) return;
  char* data = page.marked.added.data();
  for (const PageCode& code : page.codes) {
    const quint32 first_free = fonts.by_index.value(code.font)->first_free;
    write_hex4(data + code.at, quint16(file_codes[code.font].at(code.code - first_free)));
  }
}

// The workers that decompress and compress the pages' content.
QThreadPool& content_workers() {
  static QThreadPool& pool = lasting_worker_pool(QStringLiteral("PDF content"));
  return pool;
}

// `stream` compressed on the workers, parts of it at once, so that a page
// of any size takes no longer than a part: in order, the last part last.
std::vector<std::future<DeflatedPart>> compressed_in_parts(MarkedStream stream) {
  constexpr qsizetype PART = qsizetype(1) << 20;
  constexpr qsizetype WINDOW = qsizetype(1) << 15;  // as far back as deflate looks
  const auto shared = std::make_shared<const MarkedStream>(std::move(stream));
  std::vector<std::future<DeflatedPart>> parts;
  qsizetype from = 0;
  do {
    const qsizetype to = std::min(shared->size, from + PART);
    parts.push_back(run_on(content_workers(), [shared, from, to] {
      QByteArray before;
      for (const QByteArrayView piece : shared->views(std::max<qsizetype>(0, from - WINDOW), from)) before += piece;
      return deflated_part(shared->views(from, to), before, to == shared->size);
    }));
    from = to;
  } while (from < shared->size);
  return parts;
}

// How many pages are decompressed, or marked, ahead of the one the marking
// waits for: a few for each worker, so that the workers go on with the
// pages after a page far larger than the others (the grid's).
std::size_t pages_ahead() { return 4 * std::size_t(std::max(1, content_workers().maxThreadCount())); }

}  // namespace

PageContents::PageContents(const PdfFonts& pdf) : _pdf(pdf), _count(pdf.page_count()) { _start_ahead(); }

PageContents::~PageContents() = default;

QByteArray PageContents::next() {
  _start_ahead();
  if (_ahead.empty()) throw std::out_of_range("no more pages");
  std::optional<QByteArray> data = _ahead.front().get();
  _ahead.pop_front();
  const int p = _taken++;
  // Where it is stored otherwise, or does not decompress whole, as the
  // file reads it.
  return data ? *std::move(data) : _pdf.page_content(p);
}

void PageContents::_start_ahead() {
  const std::size_t room = pages_ahead();
  while (_started < _count && _ahead.size() < room) {
    const QByteArray stored = _pdf.deflated_content(_started++);
    _ahead.push_back(run_on(content_workers(), [stored]() -> std::optional<QByteArray> {
      return stored.isEmpty() ? std::nullopt : inflated(stored);
    }));
  }
}

std::map<int, std::string> mark_runs(const PdfFonts& pdf, PageContents& contents, const std::vector<PdfFont>& fonts,
                                     const DrawnText& drawn, ToldGlyphs& told, CodesByFont& added,
                                     const std::stop_token& stop, std::size_t* steps) {
  MarkingFonts marking;
  for (const PdfFont& font : fonts) {
    marking.by_index.insert(font.index, &font);
    marking.blanks.insert(font.index, cmap_glyph(font.face->font, u' '));
  }
  const int count = std::min(pdf.page_count(), int(drawn.pages.size()));
  // The pages being marked on the workers, in page order. They read what
  // this holds: whatever ends the marking waits for them.
  std::deque<std::future<MarkedPage>> marking_ahead;
  const auto wait_for_all = qScopeGuard([&marking_ahead] {
    for (const std::future<MarkedPage>& page : marking_ahead) page.wait();
  });
  const std::size_t room = pages_ahead();
  // Once the codes of the pages marked on their own would not all fit, the
  // rest are marked one after another with the file's codes.
  bool in_order = false;
  int started = 0;
  std::map<int, std::vector<std::future<DeflatedPart>>> compressing;
  std::size_t counted = 0;
  for (int p = 0; p < count; ++p) {
    while (!in_order && started < count && marking_ahead.size() < room) {
      stop_if_asked(stop);
      const int q = started++;
      marking_ahead.push_back(
          run_on(content_workers(), [content = contents.next(), page_fonts = pdf.page_fonts(q), &marking,
                                     &noted = drawn.pages[std::size_t(q)], stop]() mutable {
            MarkedPage page;
            page.content = std::move(content);
            mark_page(page, page_fonts, marking, noted, page.own, stop);
            return page;
          }));
    }
    stop_if_asked(stop);
    MarkedPage page;
    if (!marking_ahead.empty()) {
      page = marking_ahead.front().get();
      marking_ahead.pop_front();
      if (!in_order && !codes_fit(page, added, marking)) in_order = true;
      if (in_order) {  // marked again from its content
        QByteArray content = std::move(page.content);
        page = MarkedPage{};
        page.content = std::move(content);
      }
    } else {
      page.content = contents.next();
    }
    if (in_order)
      mark_page(page, pdf.page_fonts(p), marking, drawn.pages[std::size_t(p)], added, stop);
    else if (page.as_drawn)
      take_codes(page, added, marking);
    counted += page.steps;
    if (!page.as_drawn) {
      print_line(
          QStringLiteral("[Export] PDF: a page's text objects are not those drawn; its text is left as written"));
      continue;
    }
    for (const ToldGlyph& glyph : page.unknown) told[glyph.font].insert(glyph.cid, glyph.glyph);
    if (!page.marked.pieces.empty()) compressing.emplace(p, compressed_in_parts(std::move(page.marked)));
  }
  if (steps) *steps += counted;
  std::map<int, std::string> pages;
  for (auto& [p, parts] : compressing) {
    std::vector<DeflatedPart> compressed;
    for (std::future<DeflatedPart>& part : parts) compressed.push_back(part.get());
    pages.emplace(p, joined_deflated(compressed));
  }
  return pages;
}
