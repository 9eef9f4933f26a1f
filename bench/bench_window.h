#pragma once
// What the programs that drive the real main window share: dialogs that
// ask nobody, the rows the word list shows, its buttons by their text, and
// a run of the program itself in a fresh process.

#include "app.h"
#include "ui/dialog_provider.h"
#include "word_list/word_entry.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

// Answers the unsaved-changes question at closing with Discard and File >
// Open with the file it is told, and warns on standard error instead of in
// a message box.
class QuietDialogs : public DialogProvider {
 public:
  // The file File > Open opens.
  QString open_answer;
  QString get_open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return open_answer; }
  QMessageBox::StandardButton question(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                       QMessageBox::StandardButton) override {
    return QMessageBox::Discard;
  }
  void warning(QWidget*, const QString& title, const QString& text) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
  }
};

// The rows the word list shows (a search through every widget of the
// window).
inline int shown_rows(const MainWindow& w) {
  int n = 0;
  for (const WordEntry* row : w.findChildren<WordEntry*>())
    if (row->isVisibleTo(&w)) ++n;
  return n;
}

// The first push button of `w` showing `text`, or none.
inline QPushButton* button_named(const QWidget& w, const QString& text) {
  for (QPushButton* button : w.findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// Starts this program again with `args` in `child`, its home the empty
// folder `home`, its standard error passed on.
inline void start_in_fresh_home(QProcess& child, const QTemporaryDir& home, const QStringList& args) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), args);
}

// This program run again with `args`, in a fresh process whose home is a
// new empty folder, its standard error passed on: what it printed, or none
// when it did not end within `timeout_ms` (it is then stopped).
inline std::optional<QByteArray> run_in_fresh_home(const QStringList& args, int timeout_ms) {
  QTemporaryDir home;
  QProcess child;
  start_in_fresh_home(child, home, args);
  if (!child.waitForFinished(timeout_ms)) {
    child.kill();
    child.waitForFinished();
    return std::nullopt;
  }
  return child.readAllStandardOutput();
}
