#include "project/csv_import.h"

#include "common/file_names.h"
#include "common/held_files.h"

#include <QChar>
#include <QFile>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "common/os_error.h"
#include "common/text.h"
#include "common/utf8.h"
#include "crossword/word_rules.h"

namespace csv_import {

namespace {

// ---------------------------------------------------------------------------
// Decoding. The file is decoded in chunks of 8192 bytes, as a buffered text
// stream does, so that the position named in a decoding error is the one
// counted from the start of the chunk (plus the bytes of a sequence cut off
// at the end of the previous chunk) in which the error was found.

constexpr qsizetype CHUNK = 8192;
constexpr char BOM[] = "\xEF\xBB\xBF";

struct Decoded {
  QString text;                  // line ends unified
  std::optional<QString> error;  // the decoding error, when one stopped it
};

Decoded decode_stream(const QByteArray& bytes) {
  const char* data = bytes.constData();
  const qsizetype n = bytes.size();
  const QByteArray bom = QByteArray::fromRawData(BOM, 3);
  qsizetype pos = 0;         // where the next chunk starts
  qsizetype pending = 0;     // where the undecoded bytes start
  qsizetype text_start = 0;  // 3 when a byte-order mark was dropped
  bool first = true;
  Decoded out;
  for (;;) {
    const qsizetype chunk_end = std::min(pos + CHUNK, n);
    const bool final = chunk_end == pos;
    pos = chunk_end;
    qsizetype base = pending;
    if (first) {
      const QByteArray head = QByteArray::fromRawData(data + pending, chunk_end - pending);
      if (head.size() < 3) {
        if (bom.startsWith(head)) {
          // Too short to tell a byte-order mark from text: wait for more. A
          // file that ends here reads as empty.
          if (final) break;
          continue;
        }
        first = false;
      } else {
        first = false;
        if (head.startsWith(bom)) {
          base += 3;
          text_start = 3;
        }
      }
    }
    qsizetype consumed = 0;
    const auto err = utf8::check(data + base, chunk_end - base, final, &consumed);
    if (err) {
      out.error = utf8::error_text(*err);
      break;
    }
    pending = base + consumed;
    if (final) break;
  }
  const qsizetype end = std::max(pending, text_start);
  QString raw = utf8::decode_valid(data + text_start, end - text_start);
  // A carriage return at the end of what was decoded may still be followed by
  // a line feed; a reader waits for the next chunk before it sees the line end.
  if (out.error && raw.endsWith(QLatin1Char('\r'))) raw.chop(1);
  out.text = utf8::unify_line_ends(raw);
  return out;
}

// ---------------------------------------------------------------------------
// The CSV state machine (comma, double quote, doubled quotes, no escape
// character, no strictness), fed one line at a time.

constexpr qsizetype FIELD_LIMIT = 131072;

class CsvParser {
 public:
  // Processes one line (with its line feed, if it has one). Returns false when
  // a cell outgrows the field limit.
  bool feed_line(const std::u32string& line) {
    for (char32_t c : line)
      if (!_process(c, false)) return false;
    if (!_process(0, true)) return false;
    if (_state == State::START_RECORD) {
      _rows.append(_fields);
      _fields.clear();
    }
    return true;
  }

  // The end of the input: a quoted cell still open ends here.
  void finish() {
    if (_state == State::IN_QUOTED_FIELD || !_field.empty()) {
      _save_field();
      _rows.append(_fields);
      _fields.clear();
    }
  }

  const QList<QStringList>& rows() const { return _rows; }

 private:
  enum class State { START_RECORD, START_FIELD, IN_FIELD, IN_QUOTED_FIELD, QUOTE_IN_QUOTED_FIELD, EAT_LINE_END };

  static bool _is_line_break(char32_t c) { return c == U'\n' || c == U'\r'; }

  bool _add(char32_t c) {
    if (static_cast<qsizetype>(_field.size()) >= FIELD_LIMIT) return false;
    _field.push_back(c);
    return true;
  }

  void _save_field() {
    _fields.append(text::from_u32(_field));
    _field.clear();
  }

  bool _process(char32_t c, bool eol) {
    switch (_state) {
      case State::START_RECORD:
        if (eol) break;  // an empty line: a row without cells
        if (_is_line_break(c)) {
          _state = State::EAT_LINE_END;
          break;
        }
        _state = State::START_FIELD;
        [[fallthrough]];
      case State::START_FIELD:
        if (eol || _is_line_break(c)) {
          _save_field();
          _state = eol ? State::START_RECORD : State::EAT_LINE_END;
        } else if (c == U'"') {
          _state = State::IN_QUOTED_FIELD;
        } else if (c == U',') {
          _save_field();
        } else {
          if (!_add(c)) return false;
          _state = State::IN_FIELD;
        }
        break;
      case State::IN_FIELD:
        if (eol || _is_line_break(c)) {
          _save_field();
          _state = eol ? State::START_RECORD : State::EAT_LINE_END;
        } else if (c == U',') {
          _save_field();
          _state = State::START_FIELD;
        } else if (!_add(c)) {
          return false;
        }
        break;
      case State::IN_QUOTED_FIELD:
        if (eol) break;
        if (c == U'"')
          _state = State::QUOTE_IN_QUOTED_FIELD;
        else if (!_add(c))
          return false;
        break;
      case State::QUOTE_IN_QUOTED_FIELD:
        if (!eol && c == U'"') {
          if (!_add(c)) return false;
          _state = State::IN_QUOTED_FIELD;
        } else if (!eol && c == U',') {
          _save_field();
          _state = State::START_FIELD;
        } else if (eol || _is_line_break(c)) {
          _save_field();
          _state = eol ? State::START_RECORD : State::EAT_LINE_END;
        } else {
          // Text after a closing quote joins the cell.
          if (!_add(c)) return false;
          _state = State::IN_FIELD;
        }
        break;
      case State::EAT_LINE_END:
        // Lines always end in a line break followed by the end of the line.
        if (eol) _state = State::START_RECORD;
        break;
    }
    return true;
  }

  State _state = State::START_RECORD;
  std::u32string _field;
  QStringList _fields;
  QList<QStringList> _rows;
};

// ---------------------------------------------------------------------------
// Title case.

struct Range {
  char32_t first;
  char32_t last;
};

bool in_ranges(char32_t c, const Range* ranges, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (c >= ranges[i].first && c <= ranges[i].last) return true;
  return false;
}

// Characters with letter case beyond the upper-case, lower-case and
// title-case letters: ordinal indicators, modifier letters, Roman numerals,
// circled and squared letters.
constexpr Range OTHER_CASED[] = {
    {0x00AA, 0x00AA},   {0x00BA, 0x00BA},   {0x02B0, 0x02B8},   {0x02C0, 0x02C1},   {0x02E0, 0x02E4},
    {0x0345, 0x0345},   {0x037A, 0x037A},   {0x1D2C, 0x1D6A},   {0x1D78, 0x1D78},   {0x1D9B, 0x1DBF},
    {0x2071, 0x2071},   {0x207F, 0x207F},   {0x2090, 0x209C},   {0x2160, 0x217F},   {0x24B6, 0x24E9},
    {0x2C7C, 0x2C7D},   {0xA69C, 0xA69D},   {0xA770, 0xA770},   {0xA7F8, 0xA7F9},   {0xAB5C, 0xAB5F},
    {0x10780, 0x10780}, {0x10783, 0x10785}, {0x10787, 0x107B0}, {0x107B2, 0x107BA}, {0x1F130, 0x1F149},
    {0x1F150, 0x1F169}, {0x1F170, 0x1F189},
};

// Punctuation that may stand inside a word without breaking it (apostrophes,
// full stops, colons, middle dots).
constexpr Range OTHER_CASE_IGNORABLE[] = {
    {0x0027, 0x0027}, {0x002E, 0x002E}, {0x003A, 0x003A}, {0x00B7, 0x00B7}, {0x0387, 0x0387}, {0x055F, 0x055F},
    {0x05F4, 0x05F4}, {0x2018, 0x2019}, {0x2024, 0x2024}, {0x2027, 0x2027}, {0xFE13, 0xFE13}, {0xFE52, 0xFE52},
    {0xFE55, 0xFE55}, {0xFF07, 0xFF07}, {0xFF0E, 0xFF0E}, {0xFF1A, 0xFF1A},
};

bool is_cased(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
      return true;
    default:
      return in_ranges(c, OTHER_CASED, std::size(OTHER_CASED));
  }
}

bool is_case_ignorable(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
      return true;
    default:
      return in_ranges(c, OTHER_CASE_IGNORABLE, std::size(OTHER_CASE_IGNORABLE));
  }
}

struct SpecialTitle {
  char32_t c;
  const char32_t* title;
};

// Title-case forms of more than one character.
constexpr SpecialTitle SPECIAL_TITLES[] = {
    {0x00DF, U"\u0053\u0073"},       {0x0149, U"\u02BC\u004E"},       {0x01F0, U"\u004A\u030C"},
    {0x0390, U"\u0399\u0308\u0301"}, {0x03B0, U"\u03A5\u0308\u0301"}, {0x0587, U"\u0535\u0582"},
    {0x1E96, U"\u0048\u0331"},       {0x1E97, U"\u0054\u0308"},       {0x1E98, U"\u0057\u030A"},
    {0x1E99, U"\u0059\u030A"},       {0x1E9A, U"\u0041\u02BE"},       {0x1F50, U"\u03A5\u0313"},
    {0x1F52, U"\u03A5\u0313\u0300"}, {0x1F54, U"\u03A5\u0313\u0301"}, {0x1F56, U"\u03A5\u0313\u0342"},
    {0x1FB2, U"\u1FBA\u0345"},       {0x1FB4, U"\u0386\u0345"},       {0x1FB6, U"\u0391\u0342"},
    {0x1FB7, U"\u0391\u0342\u0345"}, {0x1FC2, U"\u1FCA\u0345"},       {0x1FC4, U"\u0389\u0345"},
    {0x1FC6, U"\u0397\u0342"},       {0x1FC7, U"\u0397\u0342\u0345"}, {0x1FD2, U"\u0399\u0308\u0300"},
    {0x1FD3, U"\u0399\u0308\u0301"}, {0x1FD6, U"\u0399\u0342"},       {0x1FD7, U"\u0399\u0308\u0342"},
    {0x1FE2, U"\u03A5\u0308\u0300"}, {0x1FE3, U"\u03A5\u0308\u0301"}, {0x1FE4, U"\u03A1\u0313"},
    {0x1FE6, U"\u03A5\u0342"},       {0x1FE7, U"\u03A5\u0308\u0342"}, {0x1FF2, U"\u1FFA\u0345"},
    {0x1FF4, U"\u038F\u0345"},       {0x1FF6, U"\u03A9\u0342"},       {0x1FF7, U"\u03A9\u0342\u0345"},
    {0xFB00, U"\u0046\u0066"},       {0xFB01, U"\u0046\u0069"},       {0xFB02, U"\u0046\u006C"},
    {0xFB03, U"\u0046\u0066\u0069"}, {0xFB04, U"\u0046\u0066\u006C"}, {0xFB05, U"\u0053\u0074"},
    {0xFB06, U"\u0053\u0074"},       {0xFB13, U"\u0544\u0576"},       {0xFB14, U"\u0544\u0565"},
    {0xFB15, U"\u0544\u056B"},       {0xFB16, U"\u054E\u0576"},       {0xFB17, U"\u0544\u056D"},
};

void append_title(char32_t c, std::u32string& out) {
  for (const auto& s : SPECIAL_TITLES) {
    if (s.c == c) {
      out += s.title;
      return;
    }
  }
  out.push_back(QChar::toTitleCase(c));
}

// A capital sigma becomes the final form when it ends a word: a cased
// character comes before it and none follows (case-ignorable characters are
// looked through in both directions).
bool is_final_sigma(const std::u32string& u, size_t i) {
  size_t j = i;
  while (j > 0 && is_case_ignorable(u[j - 1])) --j;
  if (j == 0 || !is_cased(u[j - 1])) return false;
  size_t k = i + 1;
  while (k < u.size() && is_case_ignorable(u[k])) ++k;
  return k == u.size() || !is_cased(u[k]);
}

void append_lower(const std::u32string& u, size_t i, std::u32string& out) {
  const char32_t c = u[i];
  if (c == 0x03A3) {
    out.push_back(is_final_sigma(u, i) ? 0x03C2 : 0x03C3);
  } else if (c == 0x0130) {
    out += U"i\u0307";
  } else {
    out.push_back(QChar::toLower(c));
  }
}

// The CSV export writes "'" before a clue that a spreadsheet would take for
// a formula (one that begins with "=", "+", "-", "@", a tab or a carriage
// return, which reads back as a line feed), and before one that begins with
// apostrophes followed by such a character: reading it drops that one
// apostrophe, so that the clue comes back as typed.
QString without_formula_guard(const QString& clue) {
  qsizetype i = 0;
  while (i < clue.size() && clue.at(i) == u'\'') ++i;
  if (i == 0 || i == clue.size()) return clue;
  const QChar c = clue.at(i);
  const bool guarded = c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r' || c == u'\n';
  return guarded ? clue.mid(1) : clue;
}

}  // namespace

CsvRows parse_csv(const QByteArray& bytes) {
  CsvRows out;
  const Decoded decoded = decode_stream(bytes);
  const std::u32string text = text::to_u32(decoded.text);

  // Lines are handed to the parser as a reader finds them: each one ending in
  // a line feed, the last one possibly without. After a decoding error only
  // the lines completed before it are read.
  CsvParser parser;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find(U'\n', start);
    if (nl == std::u32string::npos && decoded.error) break;
    const size_t end = nl == std::u32string::npos ? text.size() : nl + 1;
    if (!parser.feed_line(text.substr(start, end - start))) {
      out.error = QStringLiteral("field larger than field limit (%1)").arg(FIELD_LIMIT);
      return out;
    }
    start = end;
  }
  if (decoded.error) {
    out.error = *decoded.error;
    return out;
  }
  parser.finish();
  out.ok = true;
  out.rows = parser.rows();
  return out;
}

QString title_case(const QString& s) {
  const std::u32string u = text::to_u32(s);
  std::u32string out;
  out.reserve(u.size());
  bool previous_cased = false;
  for (size_t i = 0; i < u.size(); ++i) {
    if (previous_cased)
      append_lower(u, i, out);
    else
      append_title(u[i], out);
    previous_cased = is_cased(u[i]);
  }
  return text::from_u32(out);
}

QString title_from_path(const QString& path) {
  QString name = path_stem(path);
  name.replace(QLatin1Char('_'), QLatin1Char(' '));
  name.replace(QLatin1Char('-'), QLatin1Char(' '));
  return title_case(text::strip(name));
}

CsvImport import_bytes(const QByteArray& bytes, const QString& path, const QStringList& listed) {
  CsvImport out;
  const CsvRows parsed = parse_csv(bytes);
  if (!parsed.ok) {
    out.error = parsed.error;
    return out;
  }
  out.ok = true;
  out.title = title_from_path(path);

  for (const QStringList& row : parsed.rows) {
    if (row.size() < 2) continue;
    const QString word = text::strip(row.at(0));
    const QString clue = without_formula_guard(text::strip(row.at(1)));
    if (word.toLower() == QLatin1String("word") && clue.toLower() == QLatin1String("clue")) continue;
    if (word.isEmpty()) continue;
    out.rows.append({text::upper(word), clue});
  }

  QSet<QString> seen(listed.cbegin(), listed.cend());
  for (const WordClue& row : out.rows) {
    const word_rules::WordCheck check = word_rules::check_batch_word(row.first, seen);
    if (check.verdict == word_rules::Verdict::NOT_LETTERS) ++out.refused_not_letters;
    if (check.verdict == word_rules::Verdict::TOO_SHORT) ++out.refused_too_short;
    if (!check.accepted()) continue;
    out.accepted.append({check.phrase, row.second});
    seen.insert(check.phrase);
  }
  return out;
}

QString refused_rows_text(const CsvImport& imported, const QString& file_name) {
  if (imported.refused() == 0) return QString();
  const auto rows = [](int n) { return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n); };
  QString text = QStringLiteral("Some rows of %1 were not imported:").arg(file_name);
  if (imported.refused_not_letters > 0)
    text += QStringLiteral("\n%1: the word holds characters other than letters and blanks")
                .arg(rows(imported.refused_not_letters));
  if (imported.refused_too_short > 0)
    text += QStringLiteral("\n%1: the word has fewer than two letters").arg(rows(imported.refused_too_short));
  return text;
}

CsvImport import_file(const QString& path, const QStringList& listed) {
  if (held_files::is_held(path)) {
    // Reading it would release the project's locks (see common/held_files.h).
    CsvImport out;
    out.error = QStringLiteral("This is the file of an open project, not a CSV file: ") + os_error::quoted(path);
    return out;
  }
  const os_error::FileRead file = os_error::read_file(QFile::encodeName(path), path);
  if (!file.ok) {
    CsvImport out;
    out.error = file.error;
    return out;
  }
  return import_bytes(file.bytes, path, listed);
}

}  // namespace csv_import
