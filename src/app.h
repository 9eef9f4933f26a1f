#pragma once
// The application's only top-level window. It owns the layout engine, the
// current grid, the preferences store and the project manager, and four
// widgets that never call one another: the toolbar, the word panel, the grid
// view and the clue preview. The window's slots turn what the toolbar and the
// word panel report into project edits, new layouts and widget updates; the
// File menu's project commands are ProjectCommands, which the window's file
// slots hand on to.

#include "crossword/grid.h"
#include "ui/session.h"
#include "ui/theme.h"

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <utility>

class AppToolbar;
class CluesPreviewWidget;
class CrosswordView;
class DialogProvider;
class ExportLayoutWait;
class LayoutQueue;
class ProjectCommands;
class ProjectManager;
class QAction;
class QCloseEvent;
class QMenu;
class QShowEvent;
class ThemedSplitter;
class WordPanel;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `dialogs` answers every file chooser, question and modal dialog of the
  // window (Qt's own dialogs when null). It must outlive the window.
  explicit MainWindow(DialogProvider* dialogs = nullptr);
  ~MainWindow() override;

  // Replaces the dialogs in force (null: Qt's own); also the toolbar's.
  void set_dialog_provider(DialogProvider* dialogs);

  // The layout the window holds, which the grid view, the word panel, the
  // clue preview and the export are given. Read-only, for tests: they
  // compare it with the engine's layouts and with what the view was given.
  const GridStatePtr& current_grid() const { return _grid; }

  // The system ends the program (the desktop session ends, the terminal
  // closes): writes the field being edited as leaving it would, stops the
  // layout under way, and leaves every event loop, so that modal dialogs
  // close and running jobs stop. A long listing of the word list stops at
  // its next step, and the work that asked for it goes on to the end of its
  // writes. Once the main loop has returned, finish_session() ends the
  // window's work without a question: every other edit is in the file
  // already.
  void end_session();
  bool session_ending() const { return _ending; }
  // After end_session, once the main loop has returned: writes the field
  // being edited, stores the window's size and the preferences, and closes
  // the project, as closing would. Nothing is taken down: the process leaves
  // next, handing the clipboard over to the desktop first (see
  // DesktopSession), and nothing it skips holds anything of the user's.
  void finish_session();

  // The session manager asks for what is unsaved (a checkpoint, or the
  // first step of a logout): writes the field being edited as leaving it
  // would. When the crossword has unsaved changes (or its file has gone)
  // and `may_ask` says the user may be asked, asks as closing would.
  // Returns false when the user cancels, which cancels the logout; true
  // when the session ends while the user is being asked.
  bool commit_for_session(const std::function<bool()>& may_ask);

  // The process is about to leave without returning from the event loop
  // (the display's connection is lost): writes the field being edited and
  // the preferences, and closes the project, touching no widget beyond
  // reading the clue fields.
  void write_before_exit();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The folder in which new projects are made and the file dialogs start:
  // the stored one when it is an existing folder, else Documents/Crosswords
  // (created when missing). Throws when that folder cannot be made.
  QString _get_crosswords_dir();

  void _setup_window();
  void _setup_ui();
  void _setup_menu_bar();
  void _connect_signals();

  // Start-up project and loading.
  void _startup_project();
  void _load_project_into_ui();
  // After an undo or redo: the widgets show what the file now holds,
  // changing only what differs from what they show.
  void _show_stored_project();
  // The title to show: the stored one, else the file name's.
  QString _stored_title() const;
  // The stored words and clues, in order.
  QList<std::pair<QString, QString>> _stored_words() const;

  // While a modal dialog blocks the window (see blocked_by_modal), no
  // command of the menus or of the toolbar's command buttons runs: a screen
  // reader can still press them then, and an export may be running under
  // the dialog. The word panel refuses its own edits alike.

  // File commands (the project commands do the work).
  void _file_new();
  void _file_open();
  void _file_open_recent(const QString& path);
  void _file_save();
  void _file_save_as();
  void _set_crosswords_folder();

  // Edit commands.
  void _edit_undo();
  void _edit_redo();
  void _update_undo_actions();

  // Recent projects.
  void _remember_project(const QString& path);
  void _remove_from_recent(const QString& path);

  bool _prompt_save_if_dirty();
  // The unsaved-changes question, with `text`: Save, Discard or Cancel.
  QMessageBox::StandardButton _ask_to_save(const QString& text);
  // Writes the clues as the fields show them; a failure is printed.
  void _write_clues_or_report();
  // The end of every close: the window size and the preferences stored,
  // the project closed.
  void _finish_closing();
  void _update_window_title();
  void _sync_clues_to_project();

  // Layout, preview and view commands.
  void _on_title_changed(const QString& title);
  void _on_numbers_toggled(bool show);
  void _on_grid_toggled(bool show);
  void _rebuild_crossword(const QStringList& words);
  void _shake_crossword();
  // Asks for a redraw of the clue preview on the next turn of the event
  // loop, or on the turn after the grid's transition ends if one is
  // running; any number of requests before then make one redraw.
  void _update_preview();
  void _on_transition_finished();
  // Redraws the clue preview from the grid and the clues, when it is visible.
  void _refresh_preview();
  // Forgets the stored layout seed (throws when it cannot be written).
  void _clear_layout_seed();
  void _set_preview_mode(bool show);
  void _open_settings();
  void _import_csv();
  // Opens the export dialog on the layout of the words the word panel
  // lists: while that layout is still being made, the export waits for it
  // (see ExportLayoutWait) and comes back here once it is on show.
  void _export_image();
  void _clear_all();
  void _apply_window_theme(const Theme& theme);

  // Checks that the project's file is still there (see
  // ProjectCommands::check_project_file). While a modal dialog blocks the
  // window the check waits, and runs once the dialog has closed: its
  // question would open in the middle of what the dialog does (an export
  // runs under its dialog).
  void _check_project_file();

  // The layouts of the word list's edits and of Shake, in order.
  void _setup_layouts();
  // Shows a layout in the grid view, the word panel and the preview; the
  // grid view is emptied at once when the word list was.
  void _show_grid(GridStatePtr grid, bool emptied = false);
  // The dialogs in force.
  DialogProvider& _dialogs() const;
  // Runs `body` and returns whether it went through. A failure is shown to
  // the user in a message box titled `title` ("Could not <what>:" and the
  // error), and once the user action is over the widgets show the project as
  // the file holds it, so that nothing stays on screen that the file lost;
  // until then no further write is tried and no second message shown. When
  // the project's file has gone, the user is offered to save the crossword
  // under a new name, and `body` runs again on the copy. Once the session
  // has ended, a failure is printed instead, and nothing is offered.
  bool _guarded(const QString& title, const QString& what, const std::function<void()>& body);
  // After a refused or failed write: no further edit is written this turn,
  // and the project is shown as stored once control is back in the event
  // loop.
  void _refuse_edits_this_turn();

  GridStatePtr _grid;
  LayoutQueue* _layouts = nullptr;
  SessionManager* _session = nullptr;
  ProjectManager* _project = nullptr;
  AppToolbar* _toolbar = nullptr;
  WordPanel* _word_panel = nullptr;
  CrosswordView* _crossword_view = nullptr;
  CluesPreviewWidget* _clues_preview = nullptr;
  bool _preview_pending = false;
  bool _preview_after_transition = false;
  ThemedSplitter* _main_splitter = nullptr;
  QColor _window_bg;
  QMenu* _recent_menu = nullptr;
  QAction* _undo_action = nullptr;
  QAction* _redo_action = nullptr;
  DialogProvider* _dialog_provider = nullptr;
  ProjectCommands* _commands = nullptr;
  // Edits are being refused until the next turn of the event loop: the user
  // has just been told that a write failed or that the project's file had
  // gone.
  bool _refusing_edits = false;
  // A check of the project's file waits for a modal dialog to close.
  bool _file_check_owed = false;
  // The system has asked the program to end (see end_session).
  bool _ending = false;
  // The export's wait for the latest layout.
  ExportLayoutWait* _export_wait = nullptr;
};
