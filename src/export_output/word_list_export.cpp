/*
 * Builds both outputs in memory from the grid's placed words and the clue map, then hands the
 * finished bytes to one atomic write. In the CSV, keys and clues pass the formula guard before the
 * quoting, because the guard judges a text by its first characters and a quote mark put there
 * sooner would hide them. Both formats look clues up by the word's key, and a missing clue becomes
 * an empty field in the CSV and a placeholder in the sheet.
 */
#include "export_output/word_list_export.h"

#include "common/text.h"
#include "export/export_error.h"
#include "export_output/save_file.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

bool starts_formula(QChar c) { return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r'; }

// A leading "=", "+", "-" or "@" would make a spreadsheet read a formula, and
// so can a leading tab or carriage return before one: an apostrophe before
// it keeps the text a text. The import drops that apostrophe again, so a text
// that begins with apostrophes before such a character (or before a line
// feed, which is how a carriage return reads back) gets one more too.
QString csv_safe(const QString& s) {
  qsizetype i = 0;
  while (i < s.size() && s.at(i) == u'\'') ++i;
  // Empty texts and texts of apostrophes alone end here, which also keeps at(i) below within the
  // text.
  if (i == s.size()) return s;
  // A line feed counts only behind an apostrophe. So "'=1" (i is 1) becomes "''=1", while "'tis"
  // stays as it is.
  const bool formula = starts_formula(s.at(i)) || (i > 0 && s.at(i) == u'\n');
  return formula ? QLatin1Char('\'') + s : s;
}

QString csv_field(const QString& s) {
  const bool quote = s.contains(u',') || s.contains(u'"') || s.contains(u'\r') || s.contains(u'\n');
  if (!quote) return s;
  QString out = s;
  // Quote marks inside are doubled before the outer pair goes on: a"b becomes "a""b".
  out.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

void append_record(QString& out, const QStringList& fields) {
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i) out += QLatin1Char(',');
    out += csv_field(fields[i]);
  }
  out += QLatin1String("\r\n");
}

QString clue_of(const ClueMap& clues, const QString& key) {
  const QString* found = clues.find(key);
  return found ? *found : QString();
}

}  // namespace

QByteArray csv_bytes(const GridState& grid, const ClueMap& clues) {
  std::vector<const PlacedWord*> placed;
  for (const auto& [id, word] : grid.words()) placed.push_back(&word);
  std::stable_sort(placed.begin(), placed.end(), [](const PlacedWord* a, const PlacedWord* b) {
    // False sorts before true, so 3 Across comes before 3 Down, and both before 4 Across.
    return std::pair(a->number, a->direction == Direction::DOWN) <
           std::pair(b->number, b->direction == Direction::DOWN);
  });

  QString out;
  append_record(
      out, {QStringLiteral("word"), QStringLiteral("clue"), QStringLiteral("number"), QStringLiteral("direction")});
  QSet<QString> placed_keys;
  for (const PlacedWord* w : placed) {
    const QString& key = w->clue_key();
    placed_keys.insert(key);
    append_record(out, {csv_safe(key), csv_safe(clue_of(clues, key)), QString::number(w->number),
                        w->direction == Direction::ACROSS ? QStringLiteral("Across") : QStringLiteral("Down")});
  }
  for (const auto& [key, clue] : clues) {
    if (placed_keys.contains(key)) continue;
    // Two empty fields keep the record at the header's four columns.
    append_record(out, {csv_safe(key), csv_safe(clue), QString(), QString()});
  }
  return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QByteArray txt_bytes(const GridState& grid, const ClueMap& clues, const QString& title) {
  QStringList lines;
  if (!title.isEmpty()) {
    lines << text::upper(title) << QString(text::length(title), u'=') << QString();
  }
  auto section = [&](const QString& heading, const std::vector<const PlacedWord*>& words) {
    lines << heading << QString(heading.size(), u'-');
    for (const PlacedWord* w : words) {
      const QString& key = w->clue_key();
      // Stripped first, so that a clue of blanks alone counts as none.
      const QString clue = text::strip(clue_of(clues, key));
      const QString clue_part = clue.isEmpty() ? QStringLiteral("(no clue)") : clue;
      QString stripped = key;
      // Spaces are not counted as letters: "ICE CREAM" gives 8, though the line still shows the
      // key with its space.
      stripped.remove(u' ');
      lines << QString::number(w->number) + QLatin1String(". ") + clue_part + QLatin1String(" (") +
                   QString::number(text::length(stripped)) + QStringLiteral(")  \u2192  ") + key;
    }
    // Joined by line feeds, this empty entry parts the sections and ends the file with a line
    // feed.
    lines << QString();
  };
  section(QStringLiteral("ACROSS"), words_by_number(grid, Direction::ACROSS));
  section(QStringLiteral("DOWN"), words_by_number(grid, Direction::DOWN));
  return lines.join(u'\n').toUtf8();
}

void write_word_list_csv(const ExportSource& source, const QString& filepath) {
  write_file_atomically(filepath, csv_bytes(source.grid_state(), source.clues));
}

void write_clue_sheet(const ExportSource& source, const QString& filepath) {
  write_file_atomically(filepath, txt_bytes(source.grid_state(), source.clues, source.title));
}
