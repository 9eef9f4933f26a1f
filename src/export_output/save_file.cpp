#include "export_output/save_file.h"

#include "common/held_files.h"
#include "common/os_error.h"
#include "export/export_error.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

QString write_failure_reason(int error, const QIODevice& device) {
  return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : device.errorString();
}

QString file_error_text(const QString& reason, const QString& path) {
  return reason + QLatin1String(": ") + os_error::quoted(path);
}

namespace {

// A write cut short (by a size limit) is tried on, so that the file gives
// the reason it stopped.
bool write_all(QFile& file, qint64 at, const QByteArray& bytes) {
  if (!file.seek(at)) return false;
  for (qint64 done = 0; done < bytes.size();) {
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

SaveFile::SaveFile(const QString& path) : _path(path), _save(path), _target(path) {
  // Writing over the project (or the files beside it) would replace the
  // database under its open connection.
  if (held_files::is_held(path))
    throw ExportError(file_error_text(QStringLiteral("This is a file of the open project"), path));
  _save.setDirectWriteFallback(false);
  if (_save.open(QIODevice::WriteOnly)) return;
  const QString reason = _save.errorString();
  // No file could be made beside the target: an earlier file the user may
  // write is written in place, its bytes kept until the new ones are in.
  if (!QFileInfo(path).isFile() || !_target.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    throw ExportError(file_error_text(reason, path));
  _earlier = _target.readAll();
  if (_target.error() != QFileDevice::NoError || _earlier.size() != _target.size())
    throw ExportError(
        file_error_text(QStringLiteral("Could not keep the earlier file's content, ") + _target.errorString(), path));
  _content.open(QIODevice::WriteOnly);
  _in_place = true;
}

QIODevice& SaveFile::device() {
  if (_in_place) return _content;
  return _save;
}

void SaveFile::commit() {
  if (_in_place) {
    _commit_in_place();
    return;
  }
  // The last buffered bytes are written here: commit() would not report
  // their failure (a full disk, a file-size limit) and would keep a cut-off
  // file.
  errno = 0;
  if (!_save.flush() || _save.error() != QFileDevice::NoError) {
    const QString reason = write_failure_reason(errno, _save);
    _save.cancelWriting();
    _save.commit();  // drops the temporary file; the target stays as it was
    throw ExportError(file_error_text(reason, _path));
  }
  if (!_save.commit()) throw ExportError(file_error_text(_save.errorString(), _path));
}

void SaveFile::_commit_in_place() {
  const QByteArray& now = _content.data();
  const qint64 before = _earlier.size();
  if (now.size() > before) {
    // The bytes past the earlier end go first: a full disk or a size limit
    // stops them before any earlier byte is touched.
    if (!write_all(_target, before, now.sliced(before))) {
      const QString reason = _target.errorString();
      _target.resize(before);
      throw ExportError(file_error_text(reason, _path));
    }
  } else if (!now.isEmpty()) {
    // The last byte the new content reaches is written again unchanged: a
    // size limit below it refuses the write before anything changes.
    if (!write_all(_target, now.size() - 1, _earlier.sliced(now.size() - 1, 1)))
      throw ExportError(file_error_text(_target.errorString(), _path));
  }
  if (!write_all(_target, 0, now.first(std::min<qint64>(now.size(), before))) || !_target.resize(now.size()))
    _restore_and_throw(_target.errorString());
  _target.close();
}

void SaveFile::_restore_and_throw(const QString& reason) {
  const bool restored = write_all(_target, 0, _earlier) && _target.resize(_earlier.size());
  throw ExportError(file_error_text(
      restored ? reason
               : reason + QStringLiteral(", and the earlier content could not be put back: ") + _target.errorString(),
      _path));
}

void write_file_atomically(const QString& filepath, const QByteArray& bytes) {
  SaveFile file(filepath);
  QIODevice& out = file.device();
  // In pieces that pass through the file's buffer: a write that fails (a
  // full disk, a size limit) then leaves the file's error, which commit()
  // reports with its reason.
  constexpr qsizetype PIECE = 4096;
  for (qsizetype at = 0; at < bytes.size(); at += PIECE) {
    const qsizetype n = std::min(PIECE, bytes.size() - at);
    if (out.write(bytes.constData() + at, n) == n) continue;
    const auto* device = qobject_cast<const QFileDevice*>(&out);
    if (device == nullptr || device->error() == QFileDevice::NoError)
      throw ExportError(file_error_text(out.errorString(), filepath));
    break;
  }
  file.commit();
}
