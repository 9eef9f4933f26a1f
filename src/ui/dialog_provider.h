#pragma once
// The one door through which the window and the toolbar ask the user
// something: file choosers, questions, warnings and modal dialogs. The
// default implementation shows Qt's dialogs; tests install their own.

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

class DialogProvider {
 public:
  virtual ~DialogProvider();

  // The chosen file or folder, or the empty text when the user cancelled.
  virtual QString get_open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter);
  // `default_suffix` (without the dot) is added to a typed name without
  // suffix before the dialog asks whether to replace an existing file.
  virtual QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                                     const QString& default_suffix = QString());
  virtual QString get_existing_directory(QWidget* parent, const QString& caption, const QString& dir);

  // Texts are shown as plain text, never interpreted as markup.
  virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton default_button);
  virtual void warning(QWidget* parent, const QString& title, const QString& text);
  virtual void critical(QWidget* parent, const QString& title, const QString& text);
  virtual void information(QWidget* parent, const QString& title, const QString& text);

  // Runs a modal dialog until it is closed.
  virtual int exec_dialog(QDialog& dialog);
};

// The process-wide default, showing Qt's own dialogs.
DialogProvider& default_dialog_provider();
