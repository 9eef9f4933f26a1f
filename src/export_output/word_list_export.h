#pragma once
// The text formats of the export: the CSV word list and the plain-text
// clue-and-answer sheet. The files are written whole or not at all: a failed
// write leaves any earlier file of the same name as it was.

#include "export/export_source.h"

#include <QByteArray>
#include <QString>

// The CSV file's bytes: byte-order mark, CRLF records, the header
// word,clue,number,direction, the placed words by number (Across first),
// then the clues of the phrases without a place; texts that a spreadsheet
// would read as a formula get a leading apostrophe.
QByteArray csv_bytes(const GridState& grid, const ClueMap& clues);

// The sheet's bytes: UTF-8, LF line ends, title block, ACROSS and DOWN
// sections with "n. clue (letters)  →  ANSWER" lines.
QByteArray txt_bytes(const GridState& grid, const ClueMap& clues, const QString& title);

// Write the bytes above to `filepath`; throw ExportError when that fails.
void write_word_list_csv(const ExportSource& source, const QString& filepath);
void write_clue_sheet(const ExportSource& source, const QString& filepath);
