#include "export/save_file.h"

#include "common/held_files.h"
#include "common/os_error.h"
#include "export/export_error.h"

#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

QString write_failure_reason(int error, const QIODevice& device) {
  return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : device.errorString();
}

QString file_error_text(const QString& reason, const QString& path) {
  return reason + QLatin1String(": ") + os_error::quoted(path);
}

void open_for_saving(QSaveFile& file) {
  // Writing over the project (or the files beside it) would replace the
  // database under its open connection.
  if (held_files::is_held(file.fileName()))
    throw ExportError(file_error_text(QStringLiteral("This is a file of the open project"), file.fileName()));
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) throw ExportError(file_error_text(file.errorString(), file.fileName()));
}

void write_file_atomically(const QString& filepath, const QByteArray& bytes) {
  QSaveFile file(filepath);
  open_for_saving(file);
  // In pieces that pass through the file's buffer: a write that fails (a
  // full disk, a size limit) then leaves the file's error, which
  // commit_saved reports with its reason.
  constexpr qsizetype PIECE = 4096;
  for (qsizetype at = 0; at < bytes.size(); at += PIECE) {
    const qsizetype n = std::min(PIECE, bytes.size() - at);
    if (file.write(bytes.constData() + at, n) == n) continue;
    if (file.error() == QFileDevice::NoError) throw ExportError(file_error_text(file.errorString(), filepath));
    break;
  }
  commit_saved(file);
}

void commit_saved(QSaveFile& file) {
  // The last buffered bytes are written here: commit() would not report
  // their failure (a full disk, a file-size limit) and would keep a cut-off
  // file.
  errno = 0;
  if (!file.flush() || file.error() != QFileDevice::NoError) {
    const QString reason = write_failure_reason(errno, file);
    file.cancelWriting();
    file.commit();  // drops the temporary file; the target stays as it was
    throw ExportError(file_error_text(reason, file.fileName()));
  }
  if (!file.commit()) throw ExportError(file_error_text(file.errorString(), file.fileName()));
}
