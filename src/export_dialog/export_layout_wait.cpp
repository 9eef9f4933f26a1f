#include "export_dialog/export_layout_wait.h"

#include <QDialog>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

ExportLayoutWait::ExportLayoutWait(QWidget* window) : QObject(window), _window(window) {}

void ExportLayoutWait::start() {
  auto* notice =
      new QProgressDialog(QStringLiteral("Laying out the crossword\u2026"), QStringLiteral("Cancel"), 0, 0, _window);
  notice->setObjectName(QStringLiteral("layoutWait"));
  notice->setWindowTitle(QStringLiteral("Export Crossword"));
  notice->setWindowModality(Qt::WindowModal);
  notice->setAutoReset(false);
  notice->setAutoClose(false);
  // Cancel, Escape and the close button give the export up.
  connect(notice, &QProgressDialog::canceled, notice, &QObject::deleteLater);
  connect(notice, &QDialog::rejected, notice, &QObject::deleteLater);
  _notice = notice;
  notice->show();
}

bool ExportLayoutWait::waiting() const { return _notice && _notice->isVisible(); }

void ExportLayoutWait::layouts_settled() {
  if (!waiting()) return;
  delete _notice;
  // The dialog opens on the next turn of the event loop, not inside the
  // layout's end.
  QTimer::singleShot(0, this, [this] { emit ready(); });
}
