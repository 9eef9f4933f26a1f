/*
 * Picks icons and type texts by a MIME type matched on the file name, after settling roots and
 * folders.
 */
#include "ui/name_only_icon_provider.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace {

QMimeType mime_type_by_name(const QFileInfo& info) {
  // MatchExtension with the bare name keeps the database from reading the file's content.
  return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}

}  // namespace

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
  if (info.isRoot()) return icon(QAbstractFileIconProvider::Drive);
  if (info.isDir()) return icon(QAbstractFileIconProvider::Folder);
  const QMimeType mime = mime_type_by_name(info);
  QIcon fallback = icon(QAbstractFileIconProvider::File);
  // The default type means that the name matched no known pattern.
  if (mime.isDefault()) return fallback;
  // Tries the theme's icon for the type, then its generic icon, then the plain file icon.
  return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), fallback));
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
  if (info.isRoot()) return QStringLiteral("Drive");
  if (info.isDir()) return QStringLiteral("Folder");
  const QMimeType mime = mime_type_by_name(info);
  if (!mime.isDefault()) return mime.comment();
  // Only the part after the last dot: an unknown "a.b.xyz" gives "xyz File".
  const QString suffix = info.suffix();
  return suffix.isEmpty() ? QStringLiteral("File") : QStringLiteral("%1 File").arg(suffix);
}
