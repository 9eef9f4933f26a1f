#pragma once
// The File menu's project commands: the start-up project (the last one, else
// one migrated from the word list older versions kept in the preferences,
// else a new untitled one), New, Open, Open Recent, Save, Save As, the
// crosswords folder with its fallback, and the recent-projects list. They
// work on the project manager and the preferences store and ask the user
// through the dialog seam; what the window must do in response (show the
// project in its widgets, write the typed clues, ask about unsaved changes,
// refresh its title) it hands in as callbacks.

#include "ui/session.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class DialogProvider;
class ProjectManager;
class QMenu;
class QWidget;

// The name of the default crosswords folder inside the Documents folder.
inline constexpr const char* DEFAULT_DIR_NAME = "Crosswords";

// The text a failure is shown with: a project error's own message, else the
// exception's text read as UTF-8.
QString error_text(const std::exception& error);

// The title a project file's name gives: the file name without its last
// extension, "_" and "-" read as blanks.
QString title_from_file_name(const QString& path);

// Runs `body`; a failure is shown to the user in a warning box over `parent`
// titled `title` ("Could not <what>:" and the error) and the caller goes on.
void run_guarded(DialogProvider& dialogs, QWidget* parent, const QString& title, const QString& what,
                 const std::function<void()>& body);

// What became of a crossword whose file was moved or deleted while open,
// once the user was told.
enum class MovedProjectChoice {
  SAVED,      // it was saved under a new name and goes on in that file
  DISCARDED,  // the user let it go (offered only before it is closed)
  KEPT_OPEN,  // not saved: it stays open, and no change is stored
};

class ProjectCommands : public QObject {
  Q_OBJECT

 public:
  // What the window does for the commands.
  struct Callbacks {
    // Shows the open project in the widgets; throws when it cannot be read.
    std::function<void()> load_project_into_ui;
    // Writes the clues typed in the widgets into the project; may throw.
    std::function<void()> sync_clues_to_project;
    // Asked before another project replaces the open one: false when the
    // user cancelled.
    std::function<bool()> prompt_save_if_dirty;
    std::function<void()> update_window_title;
  };

  // `window` is the parent of every dialog and of this object; `dialogs`
  // answers them (Qt's own dialogs when null). `project` and `session` must
  // outlive the commands.
  ProjectCommands(ProjectManager* project, SessionManager* session, QWidget* window, DialogProvider* dialogs);

  void set_callbacks(Callbacks callbacks);
  // Replaces the dialogs in force (null: Qt's own).
  void set_dialog_provider(DialogProvider* dialogs);
  // The submenu that lists the recent projects; rebuilt by every change of
  // the list (without one, only the stored list changes).
  void set_recent_menu(QMenu* menu);

  // Opens the start-up project. Throws when no project can be made. When the
  // last project could not be opened, a new crossword takes its place and
  // the reason waits for report_startup_failure; the last project stays the
  // one that the next start tries, and stays in the recent list.
  void startup_project();
  // Tells the user, once, why the last project could not be opened at
  // start-up (the window calls it once it is up); nothing when it opened.
  void report_startup_failure();

  // The File menu's commands. None runs while a modal dialog blocks the
  // window: a screen reader can still trigger a menu item then.
  void file_new();
  void file_open();
  void file_open_recent(const QString& path);
  void file_save();
  void file_save_as();
  void set_crosswords_folder();

  // The open project's file was moved or deleted: tells the user so in one
  // message and offers to save the crossword under a new name, copied from
  // the open project, with the clues being typed. `closing`: the crossword is
  // about to be closed, and the user may also discard it.
  MovedProjectChoice offer_to_save_moved_project(bool closing);
  // Makes that offer when the open project's file has gone and the user was
  // not told yet about this project (the window calls it when it becomes
  // active again).
  void check_project_file();

  // Makes `path` the last project and the head of the recent list.
  void remember_project(const QString& path);
  void remove_from_recent(const QString& path);
  void rebuild_recent_menu();

  // The folder in which new projects are made and the file dialogs start:
  // the stored one when it is an existing folder, else Documents/Crosswords
  // (created when missing). Throws when that folder cannot be made.
  QString get_crosswords_dir();

 private:
  void _create_untitled_project();
  void _migrate_legacy_project(const QStringList& words, const Json& clues, const QString& title);
  // Opens `path` (remembered and loaded); on failure shows "Open Failed" and
  // brings the previous project back.
  void _open_and_load(const QString& path);

  // The dialogs in force.
  DialogProvider& _dialogs() const;
  void _guarded(const QString& title, const QString& what, const std::function<void()>& body);
  // Reopens `path` after a failed command replaced the project; returns
  // whether a project is open afterwards.
  bool _restore_project(const QString& path);
  // After a failed New or Open: brings `previous` back, or else starts a new
  // untitled project. Returns what the failure message adds (empty when the
  // previous project is back).
  QString _keep_a_project(const QString& previous);
  // Where the file dialogs start: the crosswords folder, else Documents.
  QString _dialog_start_dir();
  // Asks for a project file to create; empty when the user cancels.
  QString _ask_project_path(const QString& caption);
  // The chosen project path with ".lvx" added when it lacks it; empty when
  // the added suffix names an existing file that the user chose to keep.
  QString _project_path_from_dialog(const QString& chosen, const QString& caption);
  // Asks for a new name and saves the open project there (the Save As road
  // once the clues are written); false when cancelled or failed (the failure
  // is shown).
  bool _save_under_new_name();
  // Makes a new project in the crosswords folder under the first free name
  // of `base` ("base.lvx", "base (1).lvx", ...) and runs `fill` on it; when
  // the stored folder fails, tells the user and uses the default folder.
  QString _new_project_in_crosswords_dir(const QString& base, const std::function<void(const QString&)>& fill);

  ProjectManager* _project;
  SessionManager* _session;
  QWidget* _window;
  DialogProvider* _dialog_provider;
  QMenu* _recent_menu = nullptr;
  Callbacks _callbacks;
  // The user was told that the open project's file had gone.
  bool _moved_told = false;
  // Why the last project did not open at start-up, until the user is told.
  QString _startup_failure;
};
