#pragma once
// The application's only top-level window. It owns the layout engine, the
// current grid, the preferences store and the project manager, and four
// widgets that never call one another: the toolbar, the word panel, the grid
// view and the clue preview. The window's slots turn what the toolbar and the
// word panel report into project edits, new layouts and widget updates.

#include "crossword/engine.h"
#include "crossword/grid.h"
#include "ui/session.h"
#include "ui/theme.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class AppToolbar;
class CluesPreviewWidget;
class CrosswordView;
class DialogProvider;
class ProjectManager;
class QAction;
class QCloseEvent;
class QMenu;
class QShowEvent;
class QSplitter;
class WordPanel;

// The name of the default crosswords folder inside the Documents folder.
inline constexpr const char* DEFAULT_DIR_NAME = "Crosswords";

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `dialogs` answers every file chooser, question and modal dialog of the
  // window (Qt's own dialogs when null). It must outlive the window.
  explicit MainWindow(DialogProvider* dialogs = nullptr);
  ~MainWindow() override;

  // Replaces the dialogs in force (null: Qt's own); also the toolbar's.
  void set_dialog_provider(DialogProvider* dialogs);

  // The folder in which new projects are made and the file dialogs start:
  // the stored one when it is an existing folder, else Documents/Crosswords
  // (created when missing). Throws when that folder cannot be made.
  QString _get_crosswords_dir();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void _setup_window();
  void _setup_ui();
  void _setup_menu_bar();
  void _connect_signals();

  // Start-up project and loading.
  void _startup_project();
  void _create_untitled_project();
  void _migrate_legacy_project(const QStringList& words, const Json& clues, const QString& title);
  void _load_project_into_ui();

  // File commands.
  void _file_new();
  void _file_open();
  void _file_open_recent(const QString& path);
  void _file_save();
  void _file_save_as();
  void _set_crosswords_folder();
  // Opens `path` (remembered and loaded); on failure shows "Open Failed" and
  // brings the previous project back.
  void _open_and_load(const QString& path);

  // Edit commands.
  void _edit_undo();
  void _edit_redo();
  void _update_undo_actions();

  // Recent projects.
  void _remember_project(const QString& path);
  void _remove_from_recent(const QString& path);
  void _rebuild_recent_menu();

  bool _prompt_save_if_dirty();
  void _update_window_title();
  void _sync_clues_to_project();

  // Layout, preview and view commands.
  void _on_title_changed(const QString& title);
  void _on_numbers_toggled(bool show);
  void _on_grid_toggled(bool show);
  void _rebuild_crossword(const QStringList& words);
  void _shake_crossword();
  // Asks for a redraw of the clue preview on the next turn of the event
  // loop; any number of requests before then make one redraw.
  void _update_preview();
  // Redraws the clue preview from the grid and the clues, when it is visible.
  void _refresh_preview();
  void _clear_layout_seed();
  void _set_preview_mode(bool show);
  void _open_settings();
  void _import_csv();
  void _export_image();
  void _clear_all();
  void _apply_window_theme(const Theme& theme);

  // Shows a layout in the grid view, the word panel and the preview.
  void _show_grid(GridStatePtr grid);
  // The dialogs in force.
  DialogProvider& _dialogs() const;
  // Runs `body`; a failure is shown to the user in a message box titled
  // `title` ("Could not <what>:" and the error) and the window goes on.
  void _guarded(const QString& title, const QString& what, const std::function<void()>& body);
  // Reopens `path` after a failed command replaced the project; returns
  // whether a project is open afterwards.
  bool _restore_project(const QString& path);
  // After a failed New or Open: brings `previous` back, or else starts a new
  // untitled project. Returns what the failure message adds (empty when the
  // previous project is back).
  QString _keep_a_project(const QString& previous);
  // The chosen project path with ".lvx" added when it lacks it; empty when
  // the added suffix names an existing file that the user chose to keep.
  // Where the file dialogs start: the crosswords folder, else Documents.
  QString _dialog_start_dir();
  // Asks for a project file to create; empty when the user cancels.
  QString _ask_project_path(const QString& caption);
  QString _project_path_from_dialog(const QString& chosen, const QString& caption);
  // Makes a new project in the crosswords folder under the first free name
  // of `base` ("base.lvx", "base (1).lvx", ...) and runs `fill` on it; when
  // the stored folder fails, tells the user and uses the default folder.
  QString _new_project_in_crosswords_dir(const QString& base, const std::function<void(const QString&)>& fill);

  CrosswordEngine _engine;
  GridStatePtr _grid;
  SessionManager* _session = nullptr;
  ProjectManager* _project = nullptr;
  AppToolbar* _toolbar = nullptr;
  WordPanel* _word_panel = nullptr;
  CrosswordView* _crossword_view = nullptr;
  CluesPreviewWidget* _clues_preview = nullptr;
  bool _preview_pending = false;
  QSplitter* _main_splitter = nullptr;
  QMenu* _recent_menu = nullptr;
  QAction* _undo_action = nullptr;
  QAction* _redo_action = nullptr;
  DialogProvider* _dialog_provider = nullptr;

  friend class TestMainWindow;
};
