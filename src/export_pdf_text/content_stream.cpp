#include "export_pdf_text/content_stream.h"

#include "export_pdf_text/char_maps.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>

namespace {

// Whether `bytes` are `word`, compared in place: the content's lines and
// tokens are short, and read by the hundred thousand.
bool is(QByteArrayView bytes, QByteArrayView word) {
  return bytes.size() == word.size() && std::equal(bytes.begin(), bytes.end(), word.begin());
}

// Whether `bytes` end with `word` (see is).
bool ends_with(QByteArrayView bytes, QByteArrayView word) {
  return bytes.size() >= word.size() && is(bytes.last(word.size()), word);
}

// Whether `line` opens marked content that gives its glyphs no text: the
// writer draws a face without a bold of its own twice, the second time,
// a little to the right, in "/Span << /ActualText <> >> BDC" ... "EMC".
bool opens_unread_glyphs(QByteArrayView line) {
  const auto packed_is = [line](QByteArrayView packed) {
    qsizetype k = 0;
    for (const char c : line) {
      if (c == ' ') continue;
      if (k == packed.size() || packed[k] != c) return false;
      ++k;
    }
    return k == packed.size();
  };
  return packed_is("/Span<</ActualText<>>>BDC") || packed_is("/Span<</ActualText()>>BDC");
}

// Whether `token` of a content line is an operator that a text object of
// glyphs alone holds.
bool is_glyph_operator(QByteArrayView token) {
  return is(token, "Tf") || is(token, "Tm") || is(token, "Td") || is(token, "Tj");
}

// Whether `token` of a content line is an operator (not an operand).
bool is_operator(QByteArrayView token) {
  return !token.isEmpty() &&
         (std::isalpha(static_cast<unsigned char>(token.front())) != 0 || is(token, "'") || is(token, "\""));
}

// The tokens of `line`, parted by blanks, into `tokens` (without copies).
void split_tokens(QByteArrayView line, std::vector<QByteArrayView>& tokens) {
  tokens.clear();
  qsizetype from = 0;
  for (qsizetype i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != ' ') continue;
    if (i > from) tokens.push_back(line.sliced(from, i - from));
    from = i + 1;
  }
}

// The value of four hexadecimal digits; -1 for anything else.
int hex4(QByteArrayView digits) {
  int value = 0;
  for (const char c : digits) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Reads a line of a text object: "/F7 417 Tf ...", "... Td <0001> Tj" and
// the marked content of a bold drawn twice (whose second glyphs are not
// the object's: readers take them as no text). Any other marked content
// leaves the object not plain. `tokens` is room for the line's tokens.
void read_text_line(QByteArrayView line, TextObject& object, std::vector<QByteArrayView>& tokens) {
  if (ends_with(line, "BDC") || ends_with(line, "BMC")) {
    object.only_glyphs = false;
    if (opens_unread_glyphs(line)) {
      ++object.unread;
      object.after_unread = true;
    } else {
      object.plain = false;
    }
    return;
  }
  if (is(line, "EMC")) {
    if (object.unread > 0)
      --object.unread;
    else
      object.plain = false;
    return;
  }
  split_tokens(line, tokens);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const QByteArrayView token = tokens[i];
    if (is_operator(token) && !is_glyph_operator(token)) object.only_glyphs = false;
    if (is(token, "Tf")) {
      if (i < 2 || !tokens[i - 2].startsWith('/') || !object.font.isEmpty()) object.plain = false;
      if (i >= 2) object.font = tokens[i - 2].sliced(1);
    } else if (is(token, "Tj")) {
      const QByteArrayView hex = i > 0 ? tokens[i - 1] : QByteArrayView();
      if (hex.size() < 6 || !hex.startsWith('<') || !hex.endsWith('>') || (hex.size() - 2) % 4 != 0) {
        object.plain = false;
        continue;
      }
      if (object.unread > 0) continue;
      // Marked, the glyphs read must not hold the others.
      if (object.after_unread) object.plain = false;
      for (qsizetype k = 1; k + 4 < hex.size(); k += 4) {
        const int cid = hex4(hex.sliced(k, 4));
        object.cids << quint32(std::max(cid, 0));
        if (cid < 0) object.plain = false;
      }
    } else if (is(token, "TJ") || is(token, "'") || is(token, "\"")) {
      object.plain = false;
    }
  }
}

// Whether `opening`, the content from a "q" line to a "BT" line, only sets
// the state that text is drawn in (it paints nothing).
bool only_sets_state(QByteArrayView opening) {
  static constexpr std::array<QByteArrayView, 23> SETTING = {"q", "cm", "cs", "CS", "sc", "SC", "scn", "SCN",
                                                             "g", "G",  "rg", "RG", "k",  "K",  "gs",  "w",
                                                             "J", "j",  "d",  "M",  "ri", "i",  "BT"};
  qsizetype from = 0;
  for (qsizetype i = 0; i <= opening.size(); ++i) {
    if (i < opening.size() && std::isspace(static_cast<unsigned char>(opening[i])) == 0) continue;
    const QByteArrayView token = opening.sliced(from, i - from);
    from = i + 1;
    if (is_operator(token) &&
        std::none_of(SETTING.begin(), SETTING.end(), [token](QByteArrayView word) { return is(token, word); }))
      return false;
  }
  return true;
}

// Appends to `out` the line of a text object that begins and ends where
// `line` tells, which shows glyphs with one "<codes> Tj" at its end,
// showing `cids` (glyphs `from` to `to`) instead, each code written noted in
// `written` where given; as it is when it is not of that form.
void append_line_showing(QByteArray& out, const QByteArray& content, std::pair<qsizetype, qsizetype> line,
                         const QList<quint32>& cids, qsizetype from, qsizetype to, std::vector<WrittenCode>* written) {
  const QByteArrayView text = QByteArrayView(content).sliced(line.first, line.second - line.first);
  const QByteArrayView shown = text.trimmed();
  const qsizetype open = shown.lastIndexOf('<');
  const qsizetype close = shown.lastIndexOf('>');
  const qsizetype count = to - from + 1;
  if (!shown.endsWith("Tj") || open < 0 || close < open || shown.sliced(close + 1).trimmed() != "Tj" ||
      close - open - 1 != 4 * count || shown.indexOf("Tj") != shown.size() - 2) {
    out += text;
    return;
  }
  const qsizetype at = (shown.data() - text.data()) + open + 1;
  out += text.first(at);
  for (qsizetype i = from; i <= to; ++i) {
    if (written) written->push_back({i, out.size()});
    append_hex4(out, quint16(cids[i]));
  }
  out += text.sliced(at + 4 * count);
}

}  // namespace

std::optional<TextObject> TextObjectReader::next() {
  std::optional<TextObject> open;
  while (_at < _content.size()) {
    if (!open) {
      _skip_to_object();
      if (_at >= _content.size()) break;
    }
    const qsizetype eol = _line_end(_at);
    const qsizetype at = _at;
    _at = eol + 1;
    const QByteArrayView line = QByteArrayView(_content).sliced(at, eol - at).trimmed();
    if (!open) {
      // The line _skip_to_object stopped at.
      open = TextObject{};
      open->after_bt = std::min(eol + 1, _content.size());
      open->state = _state;
    } else if (is(line, "ET")) {
      if (open->unread != 0) open->plain = false;
      open->et = at;
      return open;
    } else {
      const qsizetype read = open->cids.size();
      read_text_line(line, *open, _tokens);
      if (open->cids.size() > read) {
        if (open->begin < 0) open->begin = at;
        open->end = eol;
        open->lines.resize(std::size_t(open->cids.size()), {at, eol});
      }
    }
  }
  return std::nullopt;
}

void TextObjectReader::_skip_to_object() {
  const char* data = _content.constData();
  const qsizetype size = _content.size();
  // Most of a page's content lies outside text objects (paths, colours,
  // states): its lines are not gone through one by one, but searched for
  // the next "BT", and the state lines before it read backwards.
  for (qsizetype from = _at; from < size;) {
    // A "B" stands almost nowhere else, and is found far faster alone.
    const void* found = std::memchr(data + from, 'B', std::size_t(size - from));
    if (!found) break;
    const qsizetype bt = static_cast<const char*>(found) - data;
    if (bt + 1 >= size || data[bt + 1] != 'T') {
      from = bt + 1;
      continue;
    }
    const qsizetype begin = _line_begin(bt);
    const qsizetype end = _line_end(bt);
    if (is(QByteArrayView(data + begin, end - begin).trimmed(), "BT")) {
      _read_state_before(begin);
      _at = begin;
      return;
    }
    from = bt + 2;
  }
  _read_state_before(size);
  _at = size;
}

qsizetype TextObjectReader::_line_begin(qsizetype at) const {
  const char* data = _content.constData();
  const void* newline = at > _at ? memrchr(data + _at, '\n', std::size_t(at - _at)) : nullptr;
  return newline ? static_cast<const char*>(newline) - data + 1 : _at;
}

qsizetype TextObjectReader::_line_end(qsizetype at) const {
  const char* data = _content.constData();
  const void* newline = std::memchr(data + at, '\n', std::size_t(_content.size() - at));
  return newline ? static_cast<const char*>(newline) - data : _content.size();
}

void TextObjectReader::_read_state_before(qsizetype end) {
  // The last "q" or "Q" line of those from _at to `end` sets the state, as
  // each would in turn.
  while (end > _at) {
    const qsizetype begin = _line_begin(end - 1);
    const QByteArrayView line = QByteArrayView(_content).sliced(begin, end - begin).trimmed();
    if (is(line, "q")) {
      _state = begin;
      return;
    }
    if (is(line, "Q")) {
      _state = -1;
      return;
    }
    end = begin;
  }
}

bool joins(const QByteArray& content, const TextObject& first, const TextObject& next) {
  if (!first.only_glyphs || !next.only_glyphs || first.state < 0 || next.state < 0) return false;
  const QByteArrayView data(content);
  const QByteArrayView opening = data.sliced(first.state, first.after_bt - first.state);
  const QByteArrayView between = data.sliced(first.et, next.after_bt - first.et);
  static const QByteArrayView closing("ET\nQ\n");
  return between.size() == closing.size() + opening.size() && between.startsWith(closing) &&
         between.sliced(closing.size()) == opening && only_sets_state(opening);
}

void append_lines_showing(QByteArray& out, const QByteArray& content, const TextObject& object, qsizetype first,
                          qsizetype last, const QList<quint32>& cids, std::vector<WrittenCode>* written) {
  const auto line_of = [&](qsizetype i) { return object.lines[std::size_t(i)]; };
  qsizetype at = line_of(first).first;
  for (qsizetype i = first; i <= last;) {
    const auto line = line_of(i);
    qsizetype from = i;
    while (from > 0 && line_of(from - 1) == line) --from;
    qsizetype to = i;
    while (to + 1 < cids.size() && line_of(to + 1) == line) ++to;
    if (!std::equal(cids.begin() + from, cids.begin() + to + 1, object.cids.begin() + from)) {
      out += QByteArrayView(content).sliced(at, line.first - at);
      append_line_showing(out, content, line, cids, from, to, written);
      at = line.second;
    }
    i = to + 1;
  }
  out += QByteArrayView(content).sliced(at, line_of(last).second - at);
}
