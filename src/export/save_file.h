#pragma once
// Files of the export written whole or not at all: the content goes to a
// temporary file beside the target, which replaces the target only when
// everything was written. Where no file can be made beside the target (a
// folder the user may not add to, holding a file the user may write), the
// target itself is written instead.

#include <QByteArray>
#include <QString>

class QIODevice;
class QSaveFile;

// Opens `file` for writing; throws ExportError with the reason and the path,
// also when the path is a file of an open project.
void open_for_saving(QSaveFile& file);
// Writes `bytes` to `filepath` whole or not at all; throws ExportError with
// the reason and the path.
void write_file_atomically(const QString& filepath, const QByteArray& bytes);
// Replaces the target with what was written; throws ExportError when any
// write failed, the last buffered one included, and leaves the target as it
// was.
void commit_saved(QSaveFile& file);
// Why a write failed: the system's text for `error` (a full disk, a size
// limit) when there is one, else the device's own; Qt's file engine keeps no
// text for a failed flush.
QString write_failure_reason(int error, const QIODevice& device);
// The text of a failed file operation: the reason, then the quoted path.
QString file_error_text(const QString& reason, const QString& path);
