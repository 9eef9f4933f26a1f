#pragma once
// The file stem of one export, made from the crossword title, and the
// question asked when files of that stem already exist.

#include <QString>
#include <QStringList>

#include <optional>

class DialogProvider;
class QWidget;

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

// The stem to use in `folder`: the safe stem of `title` when nothing of its
// name exists; otherwise the user is asked to overwrite (the same stem), use
// a numbered stem ("<stem>_1", "<stem>_2", ...: the first free one) or
// cancel (no stem).
std::optional<QString> resolve_stem(const QString& folder, const QString& title, const ExportFormats& formats,
                                    DialogProvider& dialogs, QWidget* parent);
