#pragma once
// A stand-in for the user at the window's dialogs: answers come from queues
// filled by the test, and everything asked or shown is recorded.

#include "ui/dialog_provider.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

struct Shown {
  QString title;
  QString text;
};

class FakeDialogs : public DialogProvider {
 public:
  QQueue<QString> file_answers;  // open and save dialogs, in order
  QQueue<QString> folder_answers;
  QQueue<QMessageBox::StandardButton> question_answers;
  QList<Shown> questions;
  QList<Shown> warnings;
  QList<Shown> criticals;
  QList<Shown> informations;
  QStringList file_captions;
  QStringList file_dirs;
  QStringList default_suffixes;
  QStringList dialogs_run;  // class names of the modal dialogs run

  QString get_open_file_name(QWidget*, const QString& caption, const QString& dir, const QString&) override {
    file_captions.append(caption);
    file_dirs.append(dir);
    return file_answers.isEmpty() ? QString() : file_answers.dequeue();
  }
  QString get_save_file_name(QWidget*, const QString& caption, const QString& dir, const QString&,
                             const QString& default_suffix) override {
    file_captions.append(caption);
    file_dirs.append(dir);
    default_suffixes.append(default_suffix);
    return file_answers.isEmpty() ? QString() : file_answers.dequeue();
  }
  QString get_existing_directory(QWidget*, const QString& caption, const QString& dir) override {
    file_captions.append(caption);
    file_dirs.append(dir);
    return folder_answers.isEmpty() ? QString() : folder_answers.dequeue();
  }
  QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
                                       QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
    questions.append({title, text});
    return question_answers.isEmpty() ? QMessageBox::Cancel : question_answers.dequeue();
  }
  void warning(QWidget*, const QString& title, const QString& text) override { warnings.append({title, text}); }
  void critical(QWidget*, const QString& title, const QString& text) override { criticals.append({title, text}); }
  void information(QWidget*, const QString& title, const QString& text) override { informations.append({title, text}); }
  // Runs the modal dialogs that the test plays through; the others are
  // turned down at once.
  std::function<int(QDialog& dialog)> run_dialog;

  int exec_dialog(QDialog& dialog) override {
    dialogs_run.append(QString::fromLatin1(dialog.metaObject()->className()));
    return run_dialog ? run_dialog(dialog) : QDialog::Rejected;
  }
};
