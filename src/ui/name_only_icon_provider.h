#pragma once
// Icons and type texts for the file dialogs, judged from the file name alone.
// Qt's own provider reads each listed file's first bytes to guess its type,
// and closing that descriptor drops every POSIX lock the process holds on the
// file: a dialog listing the folder of the open project would release
// SQLite's locks on it, and another connection could then delete the
// project's write-ahead log while it is in use.

#include <QFileIconProvider>

class NameOnlyIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};
