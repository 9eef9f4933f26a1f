#include "ui/dialog_provider.h"

#include "ui/name_only_icon_provider.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

DialogProvider::~DialogProvider() = default;

namespace {

// Every file dialog is Qt's own, listing files by name only: a native dialog
// or Qt's default icon provider may read the files it lists (see
// NameOnlyIconProvider). The dialog is made on the root folder and turns to
// its real folder only once the provider is in place, since the folder it is
// made on is listed at once, on a thread of its own.
void prepare_file_dialog(QFileDialog& dialog, const QString& filter = QString()) {
  static NameOnlyIconProvider icons;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setIconProvider(&icons);
  if (!filter.isEmpty()) dialog.setNameFilter(filter);
}

// An empty start folder lets the dialog choose, as Qt's own does: the folder
// where the last file dialog was left, else the working folder.
QString start_folder(const QString& dir) {
  if (!dir.isEmpty()) return dir;
  const QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
  const QString last = settings.value(QStringLiteral("FileDialog/lastVisited")).toUrl().toLocalFile();
  return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::currentPath();
}

QString first_selected(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return QString();
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

}  // namespace

QString DialogProvider::get_open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                           const QString& filter) {
  QFileDialog dialog(parent, caption, QDir::rootPath());
  prepare_file_dialog(dialog, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDirectory(start_folder(dir));
  return first_selected(dialog);
}

QString DialogProvider::get_save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                           const QString& filter, const QString& default_suffix) {
  QFileDialog dialog(parent, caption, QDir::rootPath());
  prepare_file_dialog(dialog, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!default_suffix.isEmpty()) dialog.setDefaultSuffix(default_suffix);
  // The start path may name a file: select it so that its name is offered.
  const QFileInfo start(start_folder(dir));
  if (start.isDir()) {
    dialog.setDirectory(start.filePath());
  } else {
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  }
  return first_selected(dialog);
}

QString DialogProvider::get_existing_directory(QWidget* parent, const QString& caption, const QString& dir) {
  QFileDialog dialog(parent, caption, QDir::rootPath());
  prepare_file_dialog(dialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setDirectory(start_folder(dir));
  return first_selected(dialog);
}

QMessageBox::StandardButton DialogProvider::question(QWidget* parent, const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton default_button) {
  QMessageBox box(QMessageBox::Question, title, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(default_button);
  const int result = box.exec();
  // A box closed without a button counts as its escape button (Cancel or No).
  if (box.clickedButton() == nullptr) return QMessageBox::NoButton;
  return static_cast<QMessageBox::StandardButton>(result);
}

void DialogProvider::warning(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void DialogProvider::critical(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void DialogProvider::information(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

int DialogProvider::exec_dialog(QDialog& dialog) { return dialog.exec(); }

DialogProvider& default_dialog_provider() {
  static DialogProvider provider;
  return provider;
}
