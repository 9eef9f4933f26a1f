#pragma once
// Files of the export written whole or not at all: the content goes to a
// temporary file beside the target, which replaces the target only when
// everything was written.

#include <QString>

class QSaveFile;

// Opens `file` for writing; throws ExportError with the reason and the path.
void open_for_saving(QSaveFile& file);
// Replaces the target with what was written; throws ExportError on failure.
void commit_saved(QSaveFile& file);
// The text of a failed file operation: the reason, then the quoted path.
QString file_error_text(const QString& reason, const QString& path);
