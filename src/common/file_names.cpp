/*
 * Cuts a path down to a bare name by string work alone, without consulting the file system.
 */
#include "common/file_names.h"

QString path_stem(const QString& path) {
  QString name = path;
  while (name.size() > 1 && name.endsWith(QLatin1Char('/'))) name.chop(1);
  name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Only the last dot counts: "a.tar.gz" gives "a.tar".
  if (dot > 0 && dot < name.size() - 1) name.truncate(dot);
  return name;
}
