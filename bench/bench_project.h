#pragma once
// The project a measuring program's window opens at its start.

#include "project/project_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// The path of the project that prepare_project makes under `home`.
inline QString bench_project_path(const QString& home) {
  return QDir(home).filePath(QStringLiteral("Documents/Crosswords/Bench.lvx"));
}

// A project file of the words with their clues, made afresh under `home`
// and named in the preferences there as the last project, so that the next
// start opens it.
inline void prepare_project(const QString& home, const WordList& list) {
  const QString path = bench_project_path(home);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile::remove(path);
  {
    ProjectManager project;
    project.new_project(path);
    project.batch_import(list);
    project.save_project();
    project.close_project();
  }
  const QString session = QDir(home).filePath(QStringLiteral(".lorvis_crosswords/session.json"));
  QDir().mkpath(QFileInfo(session).absolutePath());
  QFile f(session);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(QStringLiteral("{\n  \"project\": {\n    \"last_path\": \"%1\"\n  }\n}\n").arg(path).toUtf8());
}

// The same of `words`, each with the clue "Clue for" and the word.
inline void prepare_project(const QString& home, const QStringList& words) {
  WordList list;
  for (const QString& w : words) list.append(WordPair{w, QStringLiteral("Clue for ") + w.toLower()});
  prepare_project(home, list);
}
