#pragma once
// The file names of one export: the stem made from the crossword title, the
// files of a stem that already exist, and the first numbered stem that is
// free. Nothing here asks or writes.

#include <QString>
#include <QStringList>

// Which formats an export writes into its folder.
struct ExportFormats {
  bool pdf = false;
  bool png = false;
  bool csv = false;
  bool txt = false;
};

// The title as a file-name stem: trimmed, characters other than letters,
// numbers, "_", "-" and white space dropped, each run of white space one "_";
// "crossword" when nothing is left. Never empty. A long stem is cut (between
// characters) to 228 bytes of UTF-8, so that every file name built from it,
// numbered and with its longest suffix, fits the file system's 255 bytes.
QString safe_stem(const QString& title);

// True when a file (or anything else) that the formats would write under
// `stem` already exists in `folder`, continuation pages of the PNG set
// ("<stem>_puzzle_2.png", ...) included.
bool conflicts_exist(const QString& folder, const QString& stem, const ExportFormats& formats);

// The names of the continuation pages of a PNG set under `stem` that exist in
// `folder` (files or anything else): "<stem>_puzzle_<n>.png" and
// "<stem>_answers_<n>.png" with n a page number from 2, written as the
// PNG writer writes it.
QStringList continuation_images(const QString& folder, const QString& stem);

// The first of the numbered stems "<base>_1", "<base>_2", ... of which
// nothing that the formats would write exists in `folder`.
QString first_free_stem(const QString& folder, const QString& base, const ExportFormats& formats);
