#pragma once
// Reading words and clues from a CSV file.
//
// The file is UTF-8 (one leading byte-order mark is dropped); CR LF, LF and CR
// all end a line and read as LF, also inside quoted cells. Cells follow the
// common spreadsheet dialect: comma-separated, optionally enclosed in double
// quotes (inside which commas and line breaks belong to the cell and "" stands
// for one quote), leniently: text after a closing quote joins the cell, and a
// quoted cell still open at the end of the file ends there.
//
// Of each row the first two cells are the word and its clue; rows with fewer
// cells, rows with an empty word and header rows ("word", "clue" in any case)
// are skipped. Words are upper-cased with the full case mapping. A clue that
// begins with apostrophes before "=", "+", "-", "@", a tab or a line break
// loses one apostrophe: the CSV export puts it there to keep spreadsheets
// from reading a formula.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace csv_import {

using WordClue = std::pair<QString, QString>;

// The rows of a CSV file's bytes, or the reason they cannot be read.
struct CsvRows {
  bool ok = false;
  QString error;  // when !ok, e.g. "'utf-8' codec can't decode byte 0xe9 in position 3: ..."
  QList<QStringList> rows;
};

CsvRows parse_csv(const QByteArray& bytes);

// Title case: a character that starts the text or follows a character
// without letter case takes its title-case form, every other character its
// lower-case form ("my 2nd list" gives "My 2Nd List").
QString title_case(const QString& s);

// The crossword title made from a file's path: the file name without its last
// extension, "_" and "-" read as blanks, trimmed and title-cased.
QString title_from_path(const QString& path);

struct CsvImport {
  bool ok = false;
  QString error;             // when !ok: the text to show after "Error reading CSV: "
  QString title;             // from the file name
  QList<WordClue> rows;      // every usable row in file order, repeats included
  QList<WordClue> accepted;  // the rows to add: words the word list accepts,
                             // not listed yet, each word once (first row wins)
  // Rows whose word the word list refuses, by reason (words listed already,
  // or repeated in the file, are not counted: they are in the crossword).
  int refused_not_letters = 0;  // a character that is neither a letter nor a blank
  int refused_too_short = 0;    // fewer than two letters

  int refused() const { return refused_not_letters + refused_too_short; }

  // A file without usable rows changes nothing, not even the title.
  bool has_rows() const { return !rows.isEmpty(); }
};

// What the user is told of the rows of the file `file_name` that an import
// left out: how many and why; empty when none was refused.
QString refused_rows_text(const CsvImport& imported, const QString& file_name);

// Reads the CSV file at `path`. `listed` holds the phrases the crossword
// already lists; they are not accepted again.
CsvImport import_file(const QString& path, const QStringList& listed);

// The same for bytes already read; `path` only names the title.
CsvImport import_bytes(const QByteArray& bytes, const QString& path, const QStringList& listed);

}  // namespace csv_import
