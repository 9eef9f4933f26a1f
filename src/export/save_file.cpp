#include "export/save_file.h"

#include "common/os_error.h"
#include "export/export_error.h"

#include <QSaveFile>

QString file_error_text(const QString& reason, const QString& path) {
  return reason + QLatin1String(": ") + os_error::quoted(path);
}

void open_for_saving(QSaveFile& file) {
  if (!file.open(QIODevice::WriteOnly)) throw ExportError(file_error_text(file.errorString(), file.fileName()));
}

void commit_saved(QSaveFile& file) {
  if (!file.commit()) throw ExportError(file_error_text(file.errorString(), file.fileName()));
}
