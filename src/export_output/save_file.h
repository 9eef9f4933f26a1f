#pragma once
// Files of the export written whole or not at all: the content goes to a
// temporary file beside the target, which replaces the target only when
// everything was written. Where no file can be made beside the target (a
// folder the user may not add to, holding a file the user may write), the
// content is gathered in memory and written over the target only once the
// target is known to take all of it; the earlier bytes are kept until then
// and put back if the write still fails.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

class QIODevice;

class SaveFile {
 public:
  // Opens `path` for writing; throws ExportError with the reason and the
  // path, also when the path is a file of an open project.
  explicit SaveFile(const QString& path);
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;
  ~SaveFile() = default;  // without commit(), the target stays as it was

  // Where the content is written.
  QIODevice& device();
  // Replaces the target with what was written; throws ExportError when any
  // write failed, the last buffered one included, and leaves the target as
  // it was.
  void commit();

 private:
  void _commit_in_place();
  [[noreturn]] void _restore_and_throw(const QString& reason);

  QString _path;
  QSaveFile _save;
  // Writing in place: the target, its bytes before and the new content.
  bool _in_place = false;
  QFile _target;
  QByteArray _earlier;
  QBuffer _content;
};

// Writes `bytes` to `filepath` whole or not at all; throws ExportError with
// the reason and the path.
void write_file_atomically(const QString& filepath, const QByteArray& bytes);
// Why a write failed: the system's text for `error` (a full disk, a size
// limit) when there is one, else the device's own; Qt's file engine keeps no
// text for a failed flush.
QString write_failure_reason(int error, const QIODevice& device);
// The text of a failed file operation: the reason, then the quoted path.
QString file_error_text(const QString& reason, const QString& path);
