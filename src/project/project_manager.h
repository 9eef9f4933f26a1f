#pragma once
// The controller of the one crossword project that is open at a time: its
// lifecycle (new, open, save, save as, close), the dirty flag, the logged
// edits of words, clues and title, and undo and redo through the undo log kept
// in the project file itself.
//
// Every edit is written to the project file at once; the dirty flag only
// marks that the project changed since it was created, opened or last saved.
// All failures reach the caller as ProjectError; the manager catches nothing.
//
// Signals are emitted synchronously:
//   new_project, open_project: dirty_changed(false) if the previous project
//       was dirty (while no project is attached), then project_changed, then
//       undo_state_changed;
//   save_project: dirty_changed(false) if dirty, then project_changed;
//   save_project_as: dirty_changed(false) if dirty (after the switch to the
//       copy), then project_changed, then undo_state_changed;
//   close_project: dirty_changed(false) if dirty;
//   a logged edit, undo, redo: dirty_changed(true) if clean, then
//       undo_state_changed.
// An operation with nothing to do (or that fails) emits nothing.

#include "project/project_db.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ProjectManager : public QObject {
  Q_OBJECT

 public:
  explicit ProjectManager(QObject* parent = nullptr);
  ~ProjectManager() override;

  // ---- state (reading writes nothing and emits nothing)

  // True when a project file is attached and open.
  bool is_open() const;
  // The path of the attached project file; none when nothing is attached.
  std::optional<QString> path() const;
  // Empty without an open project; else the stored title when not empty;
  // else the file name without its last extension.
  QString project_name() const;
  bool is_dirty() const { return _dirty; }
  // Whether the undo log holds an active (undo) or undone (redo) action;
  // false without an open project.
  bool can_undo() const;
  bool can_redo() const;
  // Whether the open project's file was moved or deleted while open. Its
  // content is then held by the open connection alone: every edit, undo,
  // redo and save is refused (ProjectError, FILE_MOVED) until the project is
  // saved under a new name.
  bool has_moved() const;

  // The attached project file, or null. Besides the manager, callers use it
  // only for the layout seed (get_layout_seed / set_layout_seed), which lies
  // outside the undo log and the dirty flag; check is_open() first.
  ProjectDB* db() const { return _db.get(); }

  // The clock used for the time stamps of the project files made from now on
  // (the wall clock by default).
  void set_clock(ProjectClock clock);

  // ---- lifecycle

  // A project is edited by one manager at a time, in this copy of the
  // program or another: new_project, open_project and save_project_as refuse
  // a path whose project is open elsewhere with ProjectError (LOCKED, "<path>
  // is open in another window of the program"), before anything is written
  // (see project/project_lock.h).

  // Closes the current project, then creates a new, empty project at `path`
  // (missing folders are made; a file already there is replaced) and makes it
  // the open project. On failure no project is open.
  void new_project(const QString& path);
  // Closes the current project, then opens the project file at `path`. On
  // failure no project is open; a missing file gives "Project file not
  // found: " and the path.
  void open_project(const QString& path);
  // Marks the open project as saved (every edit is already in the file);
  // refused when the file was moved or deleted.
  void save_project();
  // Copies the open project, undo log included, to `new_path` (missing
  // folders are made) and goes on with the copy. The copy is opened before
  // the old file is closed: on any failure the old project stays open and
  // unchanged, and the error reaches the caller. The copy is taken from the
  // open connection, so it also rescues a project whose file was moved or
  // deleted.
  void save_project_as(const QString& new_path);
  // Closes and detaches the project and clears the dirty flag.
  void close_project();

  // ---- reading

  // The stored word list in order; empty without an open project.
  WordList get_words() const;
  // The stored title; empty without an open project.
  QString get_title() const;

  // ---- logged edits (each does nothing without an open project; an edit
  // that changes something writes the change and its undo action in one
  // commit, raises the dirty flag and emits undo_state_changed)

  // Appends the word with its clue (duplicates are not checked).
  void add_word(const QString& word, const QString& clue = QString());
  // Removes every stored row with that text; nothing when none matches.
  void remove_word(const QString& word);
  // Sets the clue of every row with that text; logged only when the former
  // clue differs.
  void edit_clue(const QString& word, const QString& new_clue);
  // Stores the title; nothing when it equals the stored one.
  void set_title(const QString& new_title);
  // Appends, in order, the pairs whose word is not stored yet (exact,
  // case-sensitive comparison; repeats inside `words` are all taken).
  void batch_import(const WordList& words);
  // Deletes every word (the title and the layout seed stay).
  void clear_all();

  // Replays the newest active action backwards and marks it undone, in one
  // commit; returns its action type, or none when there was nothing to undo.
  std::optional<QString> undo();
  // Replays the action undone last forwards and marks it active again, in
  // one commit; returns its action type, or none when there was nothing.
  std::optional<QString> redo();

 signals:
  // A project was created, opened, saved or saved under a new name.
  void project_changed();
  // What can be undone or redone may have changed.
  void undo_state_changed();
  // The dirty flag changed to `dirty`.
  void dirty_changed(bool dirty);

 private:
  void _set_dirty(bool dirty);
  // Writes one edit (`write`) and its undo action in one transaction, then
  // raises the flag and signals.
  template <typename Write>
  void _logged_edit(const QString& action_type, Write&& write);
  void _apply_reverse(const QString& action_type, const nlohmann::ordered_json& data);
  void _apply_forward(const QString& action_type, const nlohmann::ordered_json& data);
  // Makes a store for `path` and runs `create` or `open` on it; attaches it
  // only when that succeeded.
  void _attach(const QString& path, bool create);

  std::unique_ptr<ProjectDB> _db;
  bool _dirty = false;
  ProjectClock _clock;
};
