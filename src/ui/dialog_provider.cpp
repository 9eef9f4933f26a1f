#include "ui/dialog_provider.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>

DialogProvider::~DialogProvider() = default;

QString DialogProvider::get_open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                           const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString DialogProvider::get_save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                           const QString& filter, const QString& default_suffix) {
  QFileDialog dialog(parent, caption, dir, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!default_suffix.isEmpty()) dialog.setDefaultSuffix(default_suffix);
  // The start path may name a file: select it so that its name is offered.
  const QFileInfo start(dir);
  if (!start.isDir()) {
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return QString();
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

QString DialogProvider::get_existing_directory(QWidget* parent, const QString& caption, const QString& dir) {
  return QFileDialog::getExistingDirectory(parent, caption, dir);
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
