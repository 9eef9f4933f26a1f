/*
 * Turns a title into a file-name stem and looks in a folder for names that an export under a stem
 * would collide with. conflicts_exist tests the fixed names of the chosen formats and leaves the
 * numbered pages to continuation_images; first_free_stem repeats that check on numbered stems
 * until one is clear. The answers describe the folder at the moment of the look and reserve
 * nothing.
 */
#include "export_output/file_naming.h"

#include "common/text.h"
#include "export_output/page_output.h"

#include <QChar>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <string>
#include <utility>

namespace {

bool is_word_char(char32_t c) {
  if (c == U'_' || text::is_letter(c)) return true;
  switch (QChar::category(c)) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
      return true;
    default:
      return false;
  }
}

// The longest file name that one export builds from its stem is the stem,
// a number that makes it unique ("_2147483647" at most) and a numbered
// answer page ("_answers_999.png"); file systems allow 255 bytes.
constexpr int MAX_NAME_BYTES = 255;
// "_2147483647" takes 11 bytes and "_answers_999.png" 16, which leaves 255 - 27 = 228 for the
// stem.
constexpr int LONGEST_ADDITION_BYTES = 11 + 16;
constexpr int MAX_STEM_BYTES = MAX_NAME_BYTES - LONGEST_ADDITION_BYTES;

// Drops whole characters from the end until the UTF-8 form fits.
std::u32string cut_to_bytes(std::u32string s, int max_bytes) {
  const auto utf8_size = [](char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; };
  int total = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    total += utf8_size(s[i]);
    // With a limit of 228, 227 ASCII letters and then a two-byte "é" reach 229, so the "é" goes
    // whole and 227 bytes remain.
    if (total > max_bytes) {
      s.resize(i);
      break;
    }
  }
  return s;
}

bool exists_in(const QString& folder, const QString& name) {
  return QFileInfo::exists(folder + QLatin1Char('/') + name);
}

}  // namespace

QString safe_stem(const QString& title) {
  const QString trimmed = text::strip(title);
  if (trimmed.isEmpty()) return QStringLiteral("crossword");
  std::u32string out;
  bool in_space = false;
  for (char32_t c : text::to_u32(trimmed)) {
    if (text::is_space(c)) {
      if (!in_space) out += U'_';
      in_space = true;
      continue;
    }
    // In "a & b" the "&" leaves in_space set, so the second blank adds nothing and the result is
    // "a_b".
    if (!is_word_char(c) && c != U'-') continue;  // dropped; a run of blanks around it stays one run
    out += c;
    in_space = false;
  }
  // A title such as "?!" passes the first test and comes out empty only here.
  return out.empty() ? QStringLiteral("crossword") : text::from_u32(cut_to_bytes(std::move(out), MAX_STEM_BYTES));
}

bool conflicts_exist(const QString& folder, const QString& stem, const ExportFormats& formats) {
  if (formats.pdf && exists_in(folder, stem + QLatin1String(".pdf"))) return true;
  if (formats.csv && exists_in(folder, stem + QLatin1String(".csv"))) return true;
  if (formats.txt && exists_in(folder, stem + QLatin1String("_clues.txt"))) return true;
  if (formats.png) {
    for (const char* added : PNG_SUFFIXES)
      if (exists_in(folder, stem + QLatin1String(added) + QLatin1String(".png"))) return true;
    // Their numbers are not known beforehand, so the folder is listed, after the cheaper fixed
    // names.
    if (!continuation_images(folder, stem).isEmpty()) return true;
  }
  return false;
}

QStringList continuation_images(const QString& folder, const QString& stem) {
  QStringList found;
  // Only the puzzle and answer pages continue; the other PNG suffixes name single images.
  for (const char* added : {PNG_SUFFIXES[0], PNG_SUFFIXES[1]}) {
    const QString prefix = stem + QLatin1String(added) + QLatin1Char('_');
    const QString suffix = QStringLiteral(".png");
    QDir dir(folder);
    dir.setNameFilters({prefix + QLatin1Char('*') + suffix});
    dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System);
    // The order is that of text, so page 10 comes before page 2.
    dir.setSorting(QDir::Name);
    for (const QString& name : dir.entryList()) {
      // The name matches the pattern with any case; a page is exactly
      // prefix, number and suffix.
      if (!name.startsWith(prefix) || !name.endsWith(suffix)) continue;
      const QString number = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
      const bool digits = !number.isEmpty() && number[0] != u'0' &&
                          std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
      bool fits = false;
      // Page 1 carries no number, so "1" is refused, as "02" is above for its leading zero. A
      // number beyond int makes toInt return 0 and fails as well.
      if (digits && number.toInt(&fits) >= 2 && fits) found << name;
    }
  }
  return found;
}

// `base` itself is not tried. With no format chosen nothing can conflict, and "_1" is returned at
// once.
QString first_free_stem(const QString& folder, const QString& base, const ExportFormats& formats) {
  for (int counter = 1;; ++counter) {
    QString candidate = base + QLatin1Char('_') + QString::number(counter);
    if (!conflicts_exist(folder, candidate, formats)) return candidate;
  }
}
