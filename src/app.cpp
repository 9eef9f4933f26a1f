#include "app.h"

#include "clue_text/clues_preview.h"
#include "common/console.h"
#include "common/text.h"
#include "export_dialog/export_dialog.h"
#include "export_dialog/export_layout_wait.h"
#include "grid/grid_view.h"
#include "layout_queue.h"
#include "project/csv_import.h"
#include "project/project_error.h"
#include "project/project_manager.h"
#include "project_commands.h"
#include "ui/dialog_provider.h"
#include "ui/settings_dialog.h"
#include "ui/toolbar.h"
#include "widgets/field_undo_filter.h"
#include "widgets/modal_block.h"
#include "widgets/themed_splitter.h"
#include "word_list/word_panel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

const QString PRODUCT_NAME = QStringLiteral("Lorvi's Crosswords");
const QString TITLE_SUFFIX = QStringLiteral(" \u2014 Lorvi's Crosswords");

}  // namespace

// ---------------------------------------------------------------- construction

MainWindow::MainWindow(DialogProvider* dialogs) : QMainWindow(nullptr), _dialog_provider(dialogs) {
  _grid = std::make_shared<const GridState>();
  _session = new SessionManager(this);
  _project = new ProjectManager(this);
  _session->load();
  _setup_window();
  _commands = new ProjectCommands(_project, _session, this, _dialog_provider);
  _setup_ui();
  _setup_menu_bar();
  _setup_layouts();
  _connect_signals();
  _startup_project();
}

MainWindow::~MainWindow() {
  // The widgets outlive this part of the window while the base class closes
  // and deletes them: a clue field that loses the focus then must not reach
  // the window's slots.
  _word_panel->disconnect(this);
}

void MainWindow::set_dialog_provider(DialogProvider* dialogs) {
  _dialog_provider = dialogs;
  _toolbar->set_dialog_provider(dialogs);
  _commands->set_dialog_provider(dialogs);
}

DialogProvider& MainWindow::_dialogs() const {
  return _dialog_provider ? *_dialog_provider : default_dialog_provider();
}

void MainWindow::_setup_window() {
  setWindowTitle(PRODUCT_NAME);
  setMinimumSize(900, 600);
  QSize size(1280, 800);
  if (_session->get_bool("settings.remember_window_size", true))
    size = QSize(_session->get_int("window.width", 1280), _session->get_int("window.height", 800));
  // A stored size never exceeds the screen: one edited by hand to a huge
  // value would leave the window painting an area no screen shows.
  if (const QScreen* shown_on = screen()) size = size.boundedTo(shown_on->availableSize());
  resize(size);
  ThemeManager* themes = ThemeManager::instance();
  themes->set_theme_by_name(_session->get_string("theme", QStringLiteral("Dark")));
  _apply_window_theme(themes->current());
  connect(themes, &ThemeManager::theme_changed, this, &MainWindow::_apply_window_theme);
}

void MainWindow::_setup_ui() {
  _toolbar = new AppToolbar(this);
  _toolbar->setObjectName(QStringLiteral("toolbar"));
  _toolbar->set_dialog_provider(_dialog_provider);
  addToolBar(Qt::TopToolBarArea, _toolbar);

  _word_panel = new WordPanel();
  _word_panel->setObjectName(QStringLiteral("wordPanel"));
  _crossword_view = new CrosswordView();
  _crossword_view->setObjectName(QStringLiteral("crosswordView"));
  _crossword_view->set_session(_session);

  const bool grid_mode = _session->get_bool("view.grid_mode", true);
  const bool show_numbers = _session->get_bool("view.show_numbers", true);
  const bool preview_visible = _session->get_bool("view.preview_visible", true);
  _crossword_view->set_grid_mode(grid_mode);
  _crossword_view->set_show_numbers(show_numbers);

  _clues_preview = new CluesPreviewWidget();
  _clues_preview->setObjectName(QStringLiteral("cluesPreview"));
  // Only hidden here: showing it before it has a parent would open it as a
  // window of its own. Added to the splitter, it shows with the window.
  if (!preview_visible) _clues_preview->hide();

  auto* right_splitter = new ThemedSplitter(Qt::Vertical);
  right_splitter->setObjectName(QStringLiteral("viewSplitter"));
  right_splitter->setHandleWidth(2);
  right_splitter->addWidget(_crossword_view);
  right_splitter->addWidget(_clues_preview);
  right_splitter->setStretchFactor(0, 1);
  right_splitter->setStretchFactor(1, 0);

  _main_splitter = new ThemedSplitter(Qt::Horizontal);
  _main_splitter->setObjectName(QStringLiteral("mainSplitter"));
  _main_splitter->setHandleWidth(2);
  _main_splitter->addWidget(_word_panel);
  _main_splitter->addWidget(right_splitter);
  _main_splitter->setStretchFactor(0, 0);
  _main_splitter->setStretchFactor(1, 1);
  setCentralWidget(_main_splitter);
  _apply_window_theme(ThemeManager::instance()->current());

  _toolbar->set_initial_state(show_numbers, grid_mode, preview_visible);
  // The toolbar's texts are drawn larger here than the 900-pixel minimum was
  // measured for: the window is never made narrower than the toolbar's row.
  setMinimumWidth(std::max(minimumWidth(), _toolbar->minimumSizeHint().width()));
}

void MainWindow::_setup_menu_bar() {
  QMenuBar* bar = menuBar();

  QMenu* file_menu = bar->addMenu(QStringLiteral("File"));
  file_menu->setObjectName(QStringLiteral("fileMenu"));
  auto* new_action = new QAction(QStringLiteral("New Crossword"), this);
  new_action->setObjectName(QStringLiteral("fileNewAction"));
  new_action->setShortcut(QKeySequence::New);
  connect(new_action, &QAction::triggered, this, [this] { _file_new(); });
  file_menu->addAction(new_action);

  auto* open_action = new QAction(QStringLiteral("Open Crossword..."), this);
  open_action->setObjectName(QStringLiteral("fileOpenAction"));
  open_action->setShortcut(QKeySequence::Open);
  connect(open_action, &QAction::triggered, this, [this] { _file_open(); });
  file_menu->addAction(open_action);

  _recent_menu = file_menu->addMenu(QStringLiteral("Open Recent"));
  _recent_menu->setObjectName(QStringLiteral("recentMenu"));
  _commands->set_recent_menu(_recent_menu);
  _commands->rebuild_recent_menu();
  file_menu->addSeparator();

  auto* save_action = new QAction(QStringLiteral("Save"), this);
  save_action->setObjectName(QStringLiteral("fileSaveAction"));
  save_action->setShortcut(QKeySequence::Save);
  connect(save_action, &QAction::triggered, this, [this] { _file_save(); });
  file_menu->addAction(save_action);

  auto* save_as_action = new QAction(QStringLiteral("Save As..."), this);
  save_as_action->setObjectName(QStringLiteral("fileSaveAsAction"));
  save_as_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  connect(save_as_action, &QAction::triggered, this, [this] { _file_save_as(); });
  file_menu->addAction(save_as_action);
  file_menu->addSeparator();

  auto* folder_action = new QAction(QStringLiteral("Set Crosswords Folder..."), this);
  folder_action->setObjectName(QStringLiteral("crosswordsFolderAction"));
  connect(folder_action, &QAction::triggered, this, [this] { _set_crosswords_folder(); });
  file_menu->addAction(folder_action);
  file_menu->addSeparator();

  // The same road as closing the window: a clue being typed is kept and the
  // unsaved-changes question is asked.
  auto* quit_action = new QAction(QStringLiteral("Quit"), this);
  quit_action->setObjectName(QStringLiteral("quitAction"));
  quit_action->setShortcut(QKeySequence::Quit);
  quit_action->setMenuRole(QAction::QuitRole);
  connect(quit_action, &QAction::triggered, this, [this] {
    if (!blocked_by_modal(this)) close();
  });
  file_menu->addAction(quit_action);

  QMenu* edit_menu = bar->addMenu(QStringLiteral("Edit"));
  edit_menu->setObjectName(QStringLiteral("editMenu"));
  _undo_action = new QAction(QStringLiteral("Undo"), this);
  _undo_action->setObjectName(QStringLiteral("undoAction"));
  _undo_action->setShortcut(QKeySequence::Undo);
  _undo_action->setEnabled(false);
  connect(_undo_action, &QAction::triggered, this, [this] { _edit_undo(); });
  edit_menu->addAction(_undo_action);

  _redo_action = new QAction(QStringLiteral("Redo"), this);
  _redo_action->setObjectName(QStringLiteral("redoAction"));
  _redo_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
  _redo_action->setEnabled(false);
  connect(_redo_action, &QAction::triggered, this, [this] { _edit_redo(); });
  edit_menu->addAction(_redo_action);
  qApp->installEventFilter(new FieldUndoFilter(this, _undo_action, _redo_action, this));

  QMenu* app_menu = bar->addMenu(PRODUCT_NAME);
  app_menu->setObjectName(QStringLiteral("appMenu"));
  auto* settings_action = new QAction(QStringLiteral("Settings"), this);
  settings_action->setObjectName(QStringLiteral("settingsAction"));
  settings_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  settings_action->setMenuRole(QAction::ApplicationSpecificRole);
  connect(settings_action, &QAction::triggered, this, [this] { _open_settings(); });
  app_menu->addAction(settings_action);
}

void MainWindow::_connect_signals() {
  const QString edit_failed = QStringLiteral("Edit Failed");
  connect(_word_panel, &WordPanel::words_changed, this, &MainWindow::_rebuild_crossword);
  connect(_word_panel, &WordPanel::clues_changed, this, &MainWindow::_update_preview);
  connect(_crossword_view, &CrosswordView::transition_finished, this, &MainWindow::_on_transition_finished);
  connect(_word_panel, &WordPanel::clues_changed, this, [this] {
    _guarded(QStringLiteral("Edit Failed"), QStringLiteral("store the clue"), [this] { _sync_clues_to_project(); });
  });
  connect(_word_panel, &WordPanel::word_added, this, [this, edit_failed](const QString& word) {
    // A new word list is laid out afresh: the stored seed goes with the word,
    // as one action.
    _guarded(edit_failed, QStringLiteral("add the word to the project"), [&] {
      _clear_layout_seed();
      _project->add_word(word);
    });
  });
  connect(_word_panel, &WordPanel::word_removed, this, [this, edit_failed](const QString& word) {
    _guarded(edit_failed, QStringLiteral("remove the word from the project"), [&] {
      _clear_layout_seed();
      _project->remove_word(word);
    });
  });

  // A long word list goes on show in steps, its counter saying so, and the
  // window paints between them. No dialog takes the keyboard: what the user
  // types meanwhile waits, and is taken as typed once the list is there.
  _word_panel->set_progress_handler([this](int /*shown*/, int /*total*/) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Once the session has ended, the rest of the rows would only keep the
    // process: the listing stops here, and the work that asked for it goes
    // on to the end of its writes (see _show_grid).
    return !_ending;
  });

  connect(_toolbar, &AppToolbar::import_requested, this, &MainWindow::_import_csv);
  connect(_toolbar, &AppToolbar::export_requested, this, &MainWindow::_export_image);
  connect(_toolbar, &AppToolbar::shake_requested, this, &MainWindow::_shake_crossword);
  connect(_toolbar, &AppToolbar::clear_requested, this, &MainWindow::_clear_all);
  connect(_toolbar, &AppToolbar::settings_requested, this, &MainWindow::_open_settings);
  connect(_toolbar, &AppToolbar::numbers_toggled, this, &MainWindow::_on_numbers_toggled);
  connect(_toolbar, &AppToolbar::grid_toggled, this, &MainWindow::_on_grid_toggled);
  connect(_toolbar, &AppToolbar::preview_toggled, this, &MainWindow::_set_preview_mode);
  connect(_toolbar, &AppToolbar::title_changed, this, &MainWindow::_on_title_changed);

  connect(ThemeManager::instance(), &ThemeManager::theme_changed, this,
          [this](const Theme& theme) { _session->set("theme", theme.name); });

  connect(_project, &ProjectManager::dirty_changed, this, [this](bool) { _update_window_title(); });
  connect(_project, &ProjectManager::undo_state_changed, this, &MainWindow::_update_undo_actions);
  connect(_project, &ProjectManager::project_changed, this, [this] { _update_window_title(); });

  _commands->set_callbacks({
      // A project opened or made: the first thing typed is a word.
      .load_project_into_ui =
          [this] {
            // Nothing of the last project's layouts is shown or stored.
            _layouts->forget();
            _load_project_into_ui();
            _word_panel->focus_input();
          },
      .sync_clues_to_project =
          [this] {
            try {
              _sync_clues_to_project();
            } catch (const std::exception&) {
              // Reported by the command; the clue fields show what is stored.
              _refuse_edits_this_turn();
              throw;
            }
          },
      .prompt_save_if_dirty = [this] { return _prompt_save_if_dirty(); },
      .update_window_title = [this] { _update_window_title(); },
  });
}

// ---------------------------------------------------------------- error reports

bool MainWindow::_guarded(const QString& title, const QString& what, const std::function<void()>& body) {
  // An earlier write of the same user action failed: the rest of it is not
  // written, and the user has been told once.
  if (_refusing_edits) return false;
  // Once the session has ended nobody is there to read a message (a box
  // opened now closes at once, with every loop): the failure is printed,
  // as the end's own writes print theirs.
  const auto tell = [&](const QString& reason) {
    if (_ending)
      print_line(QStringLiteral("[Project] Could not %1: ").arg(what) + reason);
    else
      _dialogs().warning(this, title, QStringLiteral("Could not %1:\n").arg(what) + reason);
    _refuse_edits_this_turn();
  };
  try {
    body();
    return true;
  } catch (const ProjectError& error) {
    if (error.kind() != ProjectError::Kind::FILE_MOVED || _ending) {
      tell(error.message());
      return false;
    }
  } catch (const std::exception& error) {
    tell(error_text(error));
    return false;
  }
  // The project's file has gone and nothing was stored. One user action may
  // make several edits: the user is asked once.
  if (_commands->offer_to_save_moved_project(false) == MovedProjectChoice::SAVED) {
    bool stored = false;
    run_guarded(_dialogs(), this, title, what, [&] {
      body();
      stored = true;
    });
    if (stored) return true;
  }
  _refuse_edits_this_turn();
  return false;
}

void MainWindow::_refuse_edits_this_turn() {
  if (_refusing_edits) return;
  _refusing_edits = true;
  // The widgets may show a change that no file holds: once the user action
  // is over, they show the project as it is stored again.
  QTimer::singleShot(0, this, [this] {
    _refusing_edits = false;
    try {
      _load_project_into_ui();
    } catch (const std::exception& error) {
      print_line(QStringLiteral("[Project] Failed to reload project: ") + error_text(error));
    }
  });
}

// ---------------------------------------------------------------- start-up

void MainWindow::_startup_project() { _commands->startup_project(); }

void MainWindow::_load_project_into_ui() {
  // Read first: a file that cannot be read leaves the widgets as they are.
  const QString title = _stored_title();
  const QList<std::pair<QString, QString>> words = _stored_words();
  // A layout still under way is of the list as it was.
  _layouts->discard();

  {
    const QSignalBlocker blocker(_word_panel);
    _word_panel->clear_all();
  }
  _grid = std::make_shared<const GridState>();
  _crossword_view->clear_grid();

  _toolbar->set_title(title);
  _toolbar->set_project_title(title);

  // A long list is laid out beside the window, and meanwhile the word
  // panel's counter says how many words are being listed.
  if (!words.isEmpty()) _word_panel->add_words_with_clues(words);
  _update_window_title();
  _update_undo_actions();
  _update_preview();
}

// ---------------------------------------------------------------- file commands

void MainWindow::_file_new() { _commands->file_new(); }

void MainWindow::_file_open() { _commands->file_open(); }

void MainWindow::_file_open_recent(const QString& path) { _commands->file_open_recent(path); }

void MainWindow::_file_save() { _commands->file_save(); }

void MainWindow::_file_save_as() { _commands->file_save_as(); }

void MainWindow::_set_crosswords_folder() { _commands->set_crosswords_folder(); }

// ---------------------------------------------------------------- recent projects and folder

void MainWindow::_remember_project(const QString& path) { _commands->remember_project(path); }

void MainWindow::_remove_from_recent(const QString& path) { _commands->remove_from_recent(path); }

QString MainWindow::_get_crosswords_dir() { return _commands->get_crosswords_dir(); }

// ---------------------------------------------------------------- title, undo, clues, closing

void MainWindow::_update_window_title() {
  // Runs inside the project's signals: a file that cannot be read gives the
  // name from the file name rather than an error.
  QString name;
  try {
    if (_project->is_open()) name = _project->get_title();
  } catch (const std::exception& error) {
    print_line(QStringLiteral("[Project] Failed to read title: ") + error_text(error));
  }
  const std::optional<QString> path = _project->path();
  if (name.isEmpty() && path) name = title_from_file_name(*path);
  if (name.isEmpty()) {
    try {
      name = _project->project_name();
    } catch (const std::exception&) {
      // already reported above
    }
  }
  if (name.isEmpty()) name = QStringLiteral("Untitled");
  const QString mark = _project->is_dirty() ? QStringLiteral(" *") : QString();
  // "[*]" in a window title is Qt's placeholder for the modified mark; doubled
  // it shows as typed.
  name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(name + mark + TITLE_SUFFIX);
}

void MainWindow::_update_undo_actions() {
  bool can_undo = false;
  bool can_redo = false;
  try {
    can_undo = _project->can_undo();
    can_redo = _project->can_redo();
  } catch (const std::exception& error) {
    print_line(QStringLiteral("[Project] Failed to read the undo history: ") + error_text(error));
  }
  _undo_action->setEnabled(can_undo);
  _redo_action->setEnabled(can_redo);
}

void MainWindow::_edit_undo() {
  if (blocked_by_modal(this)) return;
  _guarded(QStringLiteral("Undo Failed"), QStringLiteral("undo"), [this] {
    // A clue still being typed is an edit of its own: it is written first, so
    // that what the file holds next is all the widgets need to show.
    _sync_clues_to_project();
    if (_project->undo()) _show_stored_project();
  });
}

void MainWindow::_edit_redo() {
  if (blocked_by_modal(this)) return;
  _guarded(QStringLiteral("Redo Failed"), QStringLiteral("redo"), [this] {
    _sync_clues_to_project();
    if (_project->redo()) _show_stored_project();
  });
}

void MainWindow::_show_stored_project() {
  const QString title = _stored_title();
  const QList<std::pair<QString, QString>> words = _stored_words();
  // Like a typed edit: only what changed changes, the word list's rows stay,
  // and a changed list is laid out again as one edit's would be.
  if (_toolbar->crossword_title() != title) _toolbar->set_title(title);
  _toolbar->set_project_title(title);
  _word_panel->set_words_with_clues(words);
  _update_window_title();
  _update_undo_actions();
  _update_preview();
}

QString MainWindow::_stored_title() const {
  QString title = _project->get_title();
  const std::optional<QString> path = _project->path();
  if (title.isEmpty() && path) title = title_from_file_name(*path);
  return title;
}

QList<std::pair<QString, QString>> MainWindow::_stored_words() const {
  const WordList words = _project->get_words();
  QList<std::pair<QString, QString>> data;
  data.reserve(words.size());
  for (const WordPair& pair : words) data.append({pair.display_text, pair.clue});
  return data;
}

void MainWindow::_sync_clues_to_project() {
  if (!_project->is_open()) return;
  const ClueMap clues = _word_panel->get_clues();
  OrderedMap<QString, QString> stored;
  for (const WordPair& pair : _project->get_words()) stored.insert_or_assign(pair.display_text, pair.clue);
  for (const auto& [word, clue] : clues) {
    const QString* old = stored.find(word);
    // The panel reads its clue fields trimmed: a stored clue with blanks at
    // its ends that the user left alone is no edit.
    if (old && *old != clue && text::strip(*old) != clue) _project->edit_clue(word, clue);
  }
}

bool MainWindow::_prompt_save_if_dirty() {
  // A crossword whose file has gone is lost with the window's project unless
  // it is saved under a new name.
  if (_project->has_moved()) return _commands->offer_to_save_moved_project(true) != MovedProjectChoice::KEPT_OPEN;
  // A clue still being typed counts as an unsaved change. When it cannot be
  // written the command stops, and the user sees what is stored.
  if (!_guarded(QStringLiteral("Save Failed"), QStringLiteral("write the clues"), [this] { _sync_clues_to_project(); }))
    return false;
  if (!_project->is_dirty()) return true;
  const auto answer = _ask_to_save(QStringLiteral("Save changes to the current crossword before continuing?"));
  if (answer == QMessageBox::Save) {
    _file_save();
    return true;
  }
  return answer == QMessageBox::Discard;
}

QMessageBox::StandardButton MainWindow::_ask_to_save(const QString& text) {
  return _dialogs().question(this, QStringLiteral("Unsaved Changes"), text,
                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (_ending) {
    // Nobody is there to answer a question: what is typed is written, and
    // every other edit is in the file already.
    finish_session();
    QMainWindow::closeEvent(event);
    return;
  }
  bool moved = _project->has_moved();
  if (moved) {
    // Every change, saved or not, is held by the open project alone.
    if (_commands->offer_to_save_moved_project(true) == MovedProjectChoice::KEPT_OPEN) {
      event->ignore();
      return;
    }
  } else {
    QString failure;
    try {
      _sync_clues_to_project();
    } catch (const std::exception& error) {
      failure = error_text(error);
    }
    if (!failure.isEmpty()) {
      // The user decides: close and lose the clues that were not written, or
      // stay with what the file holds.
      const auto answer =
          _dialogs().question(this, QStringLiteral("Save Failed"),
                              QStringLiteral("Could not write the clues:\n") + failure +
                                  QStringLiteral("\n\nClose anyway? The clues that could not be written are lost."),
                              QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel);
      if (answer != QMessageBox::Discard) {
        event->ignore();
        _refuse_edits_this_turn();
        return;
      }
      moved = true;  // nothing more to ask
    }
  }
  if (!moved && _project->is_dirty()) {
    const auto answer = _ask_to_save(QStringLiteral("Save changes before quitting?"));
    if (answer == QMessageBox::Save) {
      if (!_guarded(QStringLiteral("Save Failed"), QStringLiteral("save project"),
                    [this] { _project->save_project(); })) {
        event->ignore();
        return;
      }
    } else if (answer != QMessageBox::Discard) {
      event->ignore();
      return;
    }
  }
  _finish_closing();
  QMainWindow::closeEvent(event);
}

void MainWindow::_finish_closing() {
  if (_session->get_bool("settings.remember_window_size", true)) {
    _session->set("window.width", width());
    _session->set("window.height", height());
  }
  _session->save_now();
  try {
    _project->close_project();
  } catch (const std::exception& error) {
    print_line(QStringLiteral("[Project] Failed to close project: ") + error_text(error));
  }
}

void MainWindow::_write_clues_or_report() {
  try {
    _sync_clues_to_project();
  } catch (const std::exception& error) {
    print_line(QStringLiteral("[Project] Failed to write the clues: ") + error_text(error));
  }
}

void MainWindow::end_session() {
  if (_ending) return;
  _ending = true;
  _write_clues_or_report();
  // Nothing a layout makes from now on is shown or stored: the one under way
  // stops at its next word, and one on show stores its seed.
  _layouts->stop();
  // Every loop returns, the nested ones of modal dialogs first; a dialog's
  // jobs stop as it goes.
  QCoreApplication::exit(0);
}

void MainWindow::finish_session() {
  _write_clues_or_report();
  _finish_closing();
}

bool MainWindow::commit_for_session(const std::function<bool()>& may_ask) {
  if (_ending) return true;
  // Without a word to the user until the manager allows one: a failure is
  // printed, as when the session ends by a signal.
  if (!_project->has_moved()) _write_clues_or_report();
  if (!_project->has_moved() && !_project->is_dirty()) return true;
  // Asking may wait in the manager's loop, where the session can end.
  if (!may_ask() || _ending) return true;
  if (_project->has_moved())
    return _commands->offer_to_save_moved_project(true) != MovedProjectChoice::KEPT_OPEN || _ending;
  // The same question for a checkpoint and for a logout: the manager does
  // not tell which it is.
  const auto answer = _ask_to_save(QStringLiteral("Save changes to the current crossword before continuing?"));
  // The session ended while the question was open (a signal, the manager's
  // order to die): every loop returned without an answer, and there is no
  // logout left to cancel; what was typed is written already.
  if (_ending) return true;
  if (answer == QMessageBox::Save)
    return _guarded(QStringLiteral("Save Failed"), QStringLiteral("save project"),
                    [this] { _project->save_project(); });
  return answer == QMessageBox::Discard;
}

void MainWindow::write_before_exit() {
  // Nothing is drawn or announced: the display may be gone.
  const QSignalBlocker quiet(_project);
  _write_clues_or_report();
  _session->save_now();
  try {
    _project->close_project();
  } catch (const std::exception& error) {
    print_line(QStringLiteral("[Project] Failed to close project: ") + error_text(error));
  }
}

bool MainWindow::event(QEvent* event) {
  // Back in the window after working elsewhere: the project's file may have
  // been deleted or moved meanwhile. Checked once the activation is over.
  if (event->type() == QEvent::WindowActivate) QTimer::singleShot(0, this, [this] { _check_project_file(); });
  // The modal dialog that held a check back has gone (Qt tells the window
  // when no modal widget blocks it any longer).
  if (event->type() == QEvent::WindowUnblocked && _file_check_owed)
    QTimer::singleShot(0, this, [this] {
      if (_file_check_owed) _check_project_file();
    });
  return QMainWindow::event(event);
}

void MainWindow::_check_project_file() {
  _file_check_owed = blocked_by_modal(this);
  if (!_file_check_owed) _commands->check_project_file();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A last project that did not open is told of once the window is up.
  if (!event->spontaneous()) QTimer::singleShot(0, this, [this] { _commands->report_startup_failure(); });
  const int left = _word_panel->maximumWidth();
  const int right = std::max(_main_splitter->width() - left, 1);
  _main_splitter->setSizes({left, right});
}

void MainWindow::_apply_window_theme(const Theme& theme) {
  // No style sheet here: a window's sheet reaches every widget in it, the
  // word list's rows included (see RowLook).
  _window_bg = QColor(theme.window_bg);
  update();
  if (_main_splitter) _main_splitter->set_handle_color(QColor(theme.cell_border));
}

void MainWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), _window_bg);
}

// ---------------------------------------------------------------- layout commands

void MainWindow::_setup_layouts() {
  _layouts = new LayoutQueue(
      {
          .read_seed = [this]() -> std::optional<std::int64_t> {
            if (!_project->is_open()) return std::nullopt;
            try {
              return _project->db()->get_layout_seed();
            } catch (const std::exception& error) {
              print_line(QStringLiteral("[Project] Failed to read layout seed: ") + error_text(error));
              return std::nullopt;
            }
          },
          .show = [this](GridStatePtr grid, const QStringList& words) { _show_grid(std::move(grid), words.isEmpty()); },
          .store_seed =
              [this](std::int64_t seed) {
                if (!_project->is_open()) return;
                _guarded(QStringLiteral("Shake Failed"), QStringLiteral("store the layout"),
                         [&] { _project->db()->set_layout_seed(seed); });
              },
      },
      this);
  _export_wait = new ExportLayoutWait(this);
  connect(_layouts, &LayoutQueue::settled, _export_wait, &ExportLayoutWait::layouts_settled);
  connect(_export_wait, &ExportLayoutWait::ready, this, &MainWindow::_export_image);
  // Whatever the layouts' outcome, the word count tells the list's state.
  connect(_layouts, &LayoutQueue::settled, _word_panel, &WordPanel::end_listing);
}

void MainWindow::_show_grid(GridStatePtr grid, bool emptied) {
  _grid = std::move(grid);
  if (emptied)
    _crossword_view->clear_grid();
  else
    _crossword_view->update_grid(_grid);
  // A listing that the session's end stopped leaves the list as it is,
  // never to be shown again: the process leaves once the loop has returned.
  if (!_word_panel->update_from_grid(*_grid)) return;
  _update_preview();
}

void MainWindow::_rebuild_crossword(const QStringList& words) { _layouts->rebuild(words); }

void MainWindow::_shake_crossword() {
  if (blocked_by_modal(this)) return;
  const QStringList words = _word_panel->words();
  if (words.isEmpty()) return;
  _layouts->shake(words);
}

void MainWindow::_clear_layout_seed() {
  _layouts->seed_cleared();
  if (_project->is_open()) _project->db()->set_layout_seed(std::nullopt);
}

void MainWindow::_update_preview() {
  if (_preview_pending) return;
  _preview_pending = true;
  // On a timer, not as a posted call: the window's timers and input are
  // served between the new layout's showing and the preview's text, which
  // for a long list each take a good part of what a user waits for.
  QTimer::singleShot(1, this, [this] {
    // Laying out the preview of a big crossword takes longer than a frame:
    // while the grid is moving it waits for the grid to settle.
    if (_crossword_view->transition_running()) {
      _preview_after_transition = true;
      return;
    }
    _preview_pending = false;
    _refresh_preview();
  });
}

void MainWindow::_on_transition_finished() {
  if (!_preview_after_transition) return;
  _preview_after_transition = false;
  _preview_pending = false;
  // The settled grid is shown first, and the preview's new text follows on
  // the next turn of the event loop: neither waits for the other.
  if (_clues_preview->isVisibleTo(this)) _crossword_view->viewport()->repaint();
  _update_preview();
}

void MainWindow::_refresh_preview() {
  if (!_clues_preview->isVisibleTo(this)) return;
  _clues_preview->update_preview(_grid, _word_panel->get_clues());
}

void MainWindow::_set_preview_mode(bool show) {
  _clues_preview->setVisible(show);
  _session->set("view.preview_visible", show);
  if (show) _update_preview();
}

void MainWindow::_on_grid_toggled(bool show) {
  _crossword_view->set_grid_mode(show);
  _session->set("view.grid_mode", show);
}

void MainWindow::_on_numbers_toggled(bool show) {
  _crossword_view->set_show_numbers(show);
  _session->set("view.show_numbers", show);
}

void MainWindow::_on_title_changed(const QString& title) {
  if (!_guarded(QStringLiteral("Edit Failed"), QStringLiteral("store the title"), [&] { _project->set_title(title); }))
    return;
  _toolbar->set_project_title(title);
  _update_window_title();
}

void MainWindow::_clear_all() {
  if (blocked_by_modal(this)) return;
  _guarded(QStringLiteral("Edit Failed"), QStringLiteral("clear the crossword"), [this] {
    _project->clear_all();
    _word_panel->clear_all();
    _grid = std::make_shared<const GridState>();
    _crossword_view->clear_grid();
    _toolbar->set_title(QString());
    _toolbar->set_project_title(QStringLiteral("Untitled"));
    _project->set_title(QString());
  });
  _update_window_title();
  _update_preview();
}

void MainWindow::_export_image() {
  if (blocked_by_modal(this)) return;
  // The pages are of the words the panel lists: a layout of them still
  // being made is waited for, not the one on show taken.
  if (!_layouts->idle()) {
    _export_wait->start();
    return;
  }
  if (_grid->is_empty()) return;
  // The pages draw the grid as the view shows it: not half faded in.
  _crossword_view->finish_transition();
  ExportDialog dialog(_grid, _word_panel->get_clues(), _crossword_view, this, _toolbar->crossword_title(), _session);
  dialog.set_dialog_provider(&_dialogs());
  _dialogs().exec_dialog(dialog);
}

void MainWindow::_open_settings() {
  if (blocked_by_modal(this)) return;
  SettingsDialog dialog(_session, this);
  dialog.set_dialog_provider(_dialog_provider);
  _dialogs().exec_dialog(dialog);
}

void MainWindow::_import_csv() {
  if (blocked_by_modal(this)) return;
  const QString path = _dialogs().get_open_file_name(this, QStringLiteral("Import Crossword Data"), QString(),
                                                     QStringLiteral("CSV Files (*.csv);;All Files (*)"));
  if (path.isEmpty()) return;
  const csv_import::CsvImport imported = csv_import::import_file(path, _word_panel->words());
  if (!imported.ok) {
    print_line(QStringLiteral("Error reading CSV: ") + imported.error);
    _dialogs().warning(
        this, QStringLiteral("Import Failed"),
        QStringLiteral("Could not read the CSV file:\n") + path + QStringLiteral("\n\n") + imported.error);
    return;
  }
  if (!imported.has_rows()) return;
  const QString too_many = WordPanel::import_refusal(_word_panel->words().size(), imported.accepted.size());
  if (!too_many.isEmpty()) {
    _dialogs().warning(this, QStringLiteral("Import Failed"), too_many);
    return;
  }
  // Only the words the word list accepts are stored, so the project never
  // holds a word the user cannot see or remove.
  WordList pairs;
  for (const auto& [word, clue] : imported.accepted) pairs.append(WordPair{word, clue});
  _guarded(QStringLiteral("Import Failed"), QStringLiteral("import the words"), [&] {
    _project->batch_import(pairs);
    _word_panel->add_words_with_clues(imported.accepted);
    _toolbar->set_title(imported.title);
    _toolbar->set_project_title(imported.title);
    _project->set_title(imported.title);
  });
  _update_window_title();
  const QString refused = csv_import::refused_rows_text(imported, QFileInfo(path).fileName());
  if (!refused.isEmpty() && !_refusing_edits) _dialogs().information(this, QStringLiteral("Import CSV"), refused);
}
