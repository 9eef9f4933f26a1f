#include "app.h"

#include "common/text.h"
#include "common/console.h"
#include "common/file_names.h"
#include "crossword/word_rules.h"
#include "project/csv_import.h"
#include "project/project_error.h"
#include "project/project_manager.h"
#include "ui/clues_preview.h"
#include "ui/dialog_provider.h"
#include "ui/export_dialog.h"
#include "ui/field_undo_filter.h"
#include "ui/grid_view.h"
#include "ui/plain_tooltip.h"
#include "ui/settings_dialog.h"
#include "ui/toolbar.h"
#include "ui/word_panel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const QString kProductName = QStringLiteral("Lorvi's Crosswords");
const QString kTitleSuffix = QStringLiteral(" \u2014 Lorvi's Crosswords");
const QString kProjectFilter = QStringLiteral("Lorvi's Crossword (*.lvx)");
const QString kExtension = QStringLiteral(".lvx");

QString error_text(const std::exception& error) {
  if (const auto* project_error = dynamic_cast<const ProjectError*>(&error)) return project_error->message();
  return QString::fromUtf8(error.what());
}

// The file name without its last extension, "_" and "-" read as blanks.
QString title_from_file_name(const QString& path) {
  QString stem = path_stem(path);
  stem.replace(QLatin1Char('_'), QLatin1Char(' '));
  stem.replace(QLatin1Char('-'), QLatin1Char(' '));
  return stem;
}

// A name that is safe as a file name: letters, digits, blanks, "-" and "_"
// stay, every other character becomes "_".
QString safe_file_name(const QString& name) {
  QString out;
  for (const char32_t c : name.toStdU32String()) {
    const bool keep = QChar::isLetterOrNumber(c) || c == U' ' || c == U'-' || c == U'_';
    out += keep ? text::from_u32(c) : QStringLiteral("_");
  }
  return out;
}

// The first of "base.lvx", "base (1).lvx", "base (2).lvx", ... that does not
// exist in `dir`.
QString first_free_path(const QString& dir, const QString& base) {
  const QDir folder(dir);
  QString path = folder.filePath(base + kExtension);
  for (int n = 1; QFileInfo::exists(path); ++n) path = folder.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(kExtension));
  return path;
}

QString documents_dir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty()) dir = QDir(QDir::homePath()).filePath(QStringLiteral("Documents"));
  return dir;
}

QString default_crosswords_dir() { return QDir(documents_dir()).filePath(QString::fromLatin1(DEFAULT_DIR_NAME)); }

// Makes the folder (with its parents) or throws.
void make_folder(const QString& dir) {
  if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())
    throw ProjectError(ProjectError::Kind::FileSystem, QStringLiteral("Cannot create folder: ") + dir);
}

}  // namespace

// ---------------------------------------------------------------- construction

MainWindow::MainWindow(DialogProvider* dialogs) : QMainWindow(nullptr), _dialog_provider(dialogs) {
  _grid = std::make_shared<const GridState>();
  _session = new SessionManager(this);
  _project = new ProjectManager(this);
  _session->load();
  _setup_window();
  _setup_ui();
  _setup_menu_bar();
  _connect_signals();
  _startup_project();
}

MainWindow::~MainWindow() = default;

void MainWindow::set_dialog_provider(DialogProvider* dialogs) {
  _dialog_provider = dialogs;
  _toolbar->set_dialog_provider(dialogs);
}

DialogProvider& MainWindow::_dialogs() const {
  return _dialog_provider ? *_dialog_provider : default_dialog_provider();
}

void MainWindow::_setup_window() {
  setWindowTitle(kProductName);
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
  _toolbar->set_dialog_provider(_dialog_provider);
  addToolBar(Qt::TopToolBarArea, _toolbar);

  _word_panel = new WordPanel();
  _crossword_view = new CrosswordView();
  _crossword_view->set_session(_session);

  const bool grid_mode = _session->get_bool("view.grid_mode", true);
  const bool show_numbers = _session->get_bool("view.show_numbers", true);
  const bool preview_visible = _session->get_bool("view.preview_visible", true);
  _crossword_view->set_grid_mode(grid_mode);
  _crossword_view->set_show_numbers(show_numbers);

  _clues_preview = new CluesPreviewWidget();
  // Only hidden here: showing it before it has a parent would open it as a
  // window of its own. Added to the splitter, it shows with the window.
  if (!preview_visible) _clues_preview->hide();

  auto* right_splitter = new QSplitter(Qt::Vertical);
  right_splitter->setHandleWidth(2);
  right_splitter->addWidget(_crossword_view);
  right_splitter->addWidget(_clues_preview);
  right_splitter->setStretchFactor(0, 1);
  right_splitter->setStretchFactor(1, 0);

  _main_splitter = new QSplitter(Qt::Horizontal);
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
  auto* new_action = new QAction(QStringLiteral("New Crossword"), this);
  new_action->setShortcut(QKeySequence::New);
  connect(new_action, &QAction::triggered, this, [this] { _file_new(); });
  file_menu->addAction(new_action);

  auto* open_action = new QAction(QStringLiteral("Open Crossword..."), this);
  open_action->setShortcut(QKeySequence::Open);
  connect(open_action, &QAction::triggered, this, [this] { _file_open(); });
  file_menu->addAction(open_action);

  _recent_menu = file_menu->addMenu(QStringLiteral("Open Recent"));
  _rebuild_recent_menu();
  file_menu->addSeparator();

  auto* save_action = new QAction(QStringLiteral("Save"), this);
  save_action->setShortcut(QKeySequence::Save);
  connect(save_action, &QAction::triggered, this, [this] { _file_save(); });
  file_menu->addAction(save_action);

  auto* save_as_action = new QAction(QStringLiteral("Save As..."), this);
  save_as_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  connect(save_as_action, &QAction::triggered, this, [this] { _file_save_as(); });
  file_menu->addAction(save_as_action);
  file_menu->addSeparator();

  auto* folder_action = new QAction(QStringLiteral("Set Crosswords Folder..."), this);
  connect(folder_action, &QAction::triggered, this, [this] { _set_crosswords_folder(); });
  file_menu->addAction(folder_action);
  file_menu->addSeparator();

  // The same road as closing the window: a clue being typed is kept and the
  // unsaved-changes question is asked.
  auto* quit_action = new QAction(QStringLiteral("Quit"), this);
  quit_action->setShortcut(QKeySequence::Quit);
  quit_action->setMenuRole(QAction::QuitRole);
  connect(quit_action, &QAction::triggered, this, [this] { close(); });
  file_menu->addAction(quit_action);

  QMenu* edit_menu = bar->addMenu(QStringLiteral("Edit"));
  _undo_action = new QAction(QStringLiteral("Undo"), this);
  _undo_action->setShortcut(QKeySequence::Undo);
  _undo_action->setEnabled(false);
  connect(_undo_action, &QAction::triggered, this, [this] { _edit_undo(); });
  edit_menu->addAction(_undo_action);

  _redo_action = new QAction(QStringLiteral("Redo"), this);
  _redo_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
  _redo_action->setEnabled(false);
  connect(_redo_action, &QAction::triggered, this, [this] { _edit_redo(); });
  edit_menu->addAction(_redo_action);
  qApp->installEventFilter(new FieldUndoFilter(this, _undo_action, _redo_action, this));

  QMenu* app_menu = bar->addMenu(kProductName);
  auto* settings_action = new QAction(QStringLiteral("Settings"), this);
  settings_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  settings_action->setMenuRole(QAction::ApplicationSpecificRole);
  connect(settings_action, &QAction::triggered, this, [this] { _open_settings(); });
  app_menu->addAction(settings_action);
}

void MainWindow::_connect_signals() {
  const QString edit_failed = QStringLiteral("Edit Failed");
  connect(_word_panel, &WordPanel::words_changed, this, &MainWindow::_rebuild_crossword);
  connect(_word_panel, &WordPanel::word_added, this, [this](const QString&) { _clear_layout_seed(); });
  connect(_word_panel, &WordPanel::word_removed, this, [this](const QString&) { _clear_layout_seed(); });
  connect(_word_panel, &WordPanel::clues_changed, this, &MainWindow::_update_preview);
  connect(_word_panel, &WordPanel::clues_changed, this, [this] {
    _guarded(QStringLiteral("Edit Failed"), QStringLiteral("store the clue"), [this] { _sync_clues_to_project(); });
  });
  connect(_word_panel, &WordPanel::word_added, this, [this, edit_failed](const QString& word) {
    _guarded(edit_failed, QStringLiteral("add the word to the project"), [&] { _project->add_word(word); });
  });
  connect(_word_panel, &WordPanel::word_removed, this, [this, edit_failed](const QString& word) {
    _guarded(edit_failed, QStringLiteral("remove the word from the project"), [&] { _project->remove_word(word); });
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
}

// ---------------------------------------------------------------- error reports

void MainWindow::_guarded(const QString& title, const QString& what, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    _dialogs().warning(this, title, QStringLiteral("Could not %1:\n").arg(what) + error_text(error));
  }
}

bool MainWindow::_restore_project(const QString& path) {
  if (_project->is_open()) {
    // The failed step left a project open (for instance a failed load): show
    // what the file holds.
    try {
      _load_project_into_ui();
      return true;
    } catch (const std::exception& error) {
      print_line(QStringLiteral("[Project] Failed to reload project: ") + error_text(error));
    }
  }
  if (path.isEmpty()) return _project->is_open();
  try {
    _project->open_project(path);
    _load_project_into_ui();
  } catch (const std::exception& error) {
    print_line(QStringLiteral("[Project] Failed to reopen project: ") + error_text(error));
  }
  return _project->is_open();
}

// ---------------------------------------------------------------- start-up

void MainWindow::_startup_project() {
  const QString last_path = _session->get_string("project.last_path");
  if (!last_path.isEmpty() && QFileInfo::exists(last_path)) {
    try {
      _project->open_project(last_path);
      _load_project_into_ui();
      return;
    } catch (const std::exception& error) {
      print_line(QStringLiteral("[Project] Failed to open last project: ") + error_text(error));
      _project->close_project();
    }
  }

  const QStringList legacy_words = _session->get_string_list("words");
  if (!legacy_words.isEmpty()) {
    _migrate_legacy_project(legacy_words, _session->get("clues", Json::object()), _session->get_string("title"));
    return;
  }
  _create_untitled_project();
}

void MainWindow::_migrate_legacy_project(const QStringList& words, const Json& clues, const QString& title) {
  // The words become what the word list accepts (trimmed, upper-cased, once
  // each, letters only), so every stored word can be seen, edited and removed.
  WordList pairs;
  QSet<QString> seen;
  for (const QString& raw : words) {
    const word_rules::WordCheck check = word_rules::check_batch_word(raw, seen);
    if (!check.accepted()) continue;
    const QString word = check.phrase;
    seen.insert(word);
    QString clue;
    const std::string key = raw.toStdString();
    if (clues.contains(key) && clues.at(key).is_string()) clue = QString::fromStdString(clues.at(key).get<std::string>());
    pairs.append(WordPair{word, clue});
  }

  const QString base = safe_file_name(title.isEmpty() ? QStringLiteral("Untitled") : title);
  const QString path = _new_project_in_crosswords_dir(base, [&](const QString&) {
    if (!title.isEmpty()) _project->set_title(title);
    _project->batch_import(pairs);
    _project->save_project();
  });
  _session->set("words", Json::array());
  _session->set("clues", Json::object());
  _session->set("title", "");
  _remember_project(path);
  _load_project_into_ui();
}

void MainWindow::_create_untitled_project() {
  const QString path = _new_project_in_crosswords_dir(QStringLiteral("Untitled"), [](const QString&) {});
  // Remembered like any other project, so the next start reopens it rather
  // than making yet another untitled file.
  _remember_project(path);
  _load_project_into_ui();
}

QString MainWindow::_new_project_in_crosswords_dir(const QString& base,
                                                   const std::function<void(const QString&)>& fill) {
  const auto make_in = [&](const QString& dir) {
    const QString path = first_free_path(dir, base);
    _project->new_project(path);
    fill(path);
    return path;
  };
  QString dir;
  try {
    dir = _get_crosswords_dir();
    return make_in(dir);
  } catch (const std::exception& error) {
    const QString fallback = default_crosswords_dir();
    // Nothing to fall back to when the default folder is the one that failed.
    if (dir.isEmpty() || QDir(dir) == QDir(fallback)) throw;
    _project->close_project();
    _dialogs().warning(this, QStringLiteral("Crosswords Folder Unavailable"),
                       QStringLiteral("Could not create a crossword in the folder:\n") + dir + QStringLiteral("\n\n") +
                           error_text(error) + QStringLiteral("\n\nThe crossword is created in:\n") + fallback);
    make_folder(fallback);
    return make_in(fallback);
  }
}

void MainWindow::_load_project_into_ui() {
  {
    const QSignalBlocker blocker(_word_panel);
    _word_panel->clear_all();
  }
  _grid = std::make_shared<const GridState>();
  _crossword_view->clear_grid();

  QString title = _project->get_title();
  const std::optional<QString> path = _project->path();
  if (title.isEmpty() && path) title = title_from_file_name(*path);
  _toolbar->set_title(title);
  _toolbar->set_project_title(title);

  const WordList words = _project->get_words();
  if (!words.isEmpty()) {
    QList<std::pair<QString, QString>> data;
    data.reserve(words.size());
    for (const WordPair& pair : words) data.append({pair.display_text, pair.clue});
    _word_panel->add_words_with_clues(data);
  }
  _update_window_title();
  _update_undo_actions();
  _update_preview();
}

// ---------------------------------------------------------------- file commands

QString MainWindow::_dialog_start_dir() {
  try {
    return _get_crosswords_dir();
  } catch (const std::exception&) {
    return documents_dir();
  }
}

QString MainWindow::_ask_project_path(const QString& caption) {
  const QString dir = _dialog_start_dir();
  const QString chosen = _dialogs().get_save_file_name(this, caption, QDir(dir).filePath(QStringLiteral("Untitled.lvx")),
                                                       kProjectFilter, QStringLiteral("lvx"));
  if (chosen.isEmpty()) return QString();
  return _project_path_from_dialog(chosen, caption);
}

QString MainWindow::_project_path_from_dialog(const QString& chosen, const QString& caption) {
  if (chosen.endsWith(kExtension)) return chosen;
  const QString path = chosen + kExtension;
  if (QFileInfo::exists(path)) {
    const auto answer = _dialogs().question(
        this, caption, QFileInfo(path).fileName() + QStringLiteral(" already exists.\nDo you want to replace it?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return QString();
  }
  return path;
}

void MainWindow::_file_new() {
  if (!_prompt_save_if_dirty()) return;
  const QString path = _ask_project_path(QStringLiteral("New Crossword"));
  if (path.isEmpty()) return;

  const QString previous = _project->is_open() ? _project->path().value_or(QString()) : QString();
  try {
    _project->new_project(path);
    _remember_project(path);
    _load_project_into_ui();
  } catch (const std::exception& error) {
    const QString message = QStringLiteral("Could not create project:\n") + error_text(error);
    _dialogs().warning(this, QStringLiteral("New Failed"), message + _keep_a_project(previous));
  }
}

void MainWindow::_file_open() {
  if (!_prompt_save_if_dirty()) return;
  const QString dir = _dialog_start_dir();
  const QString path = _dialogs().get_open_file_name(this, QStringLiteral("Open Crossword"), dir,
                                                     QStringLiteral("Lorvi's Crossword (*.lvx);;All Files (*)"));
  if (path.isEmpty()) return;
  _open_and_load(path);
}

void MainWindow::_file_open_recent(const QString& path) {
  if (!QFileInfo::exists(path)) {
    _dialogs().warning(this, QStringLiteral("Not Found"), QStringLiteral("File no longer exists:\n") + path);
    _remove_from_recent(path);
    return;
  }
  if (!_prompt_save_if_dirty()) return;
  _open_and_load(path);
}

void MainWindow::_open_and_load(const QString& path) {
  const QString previous = _project->is_open() ? _project->path().value_or(QString()) : QString();
  try {
    _project->open_project(path);
    _remember_project(path);
    _load_project_into_ui();
  } catch (const std::exception& error) {
    const QString message = QStringLiteral("Could not open project:\n") + error_text(error);
    // A file that opened but could not be shown is closed again.
    if (_project->is_open() && _project->path() != previous) _project->close_project();
    _dialogs().warning(this, QStringLiteral("Open Failed"), message + _keep_a_project(previous));
  }
}

QString MainWindow::_keep_a_project(const QString& previous) {
  if (_restore_project(previous)) return QString();
  // The window never takes edits that no file would hold: with the previous
  // project gone too (its drive unplugged, its file deleted), a new untitled
  // one takes its place, as at start-up.
  try {
    const QString path = _new_project_in_crosswords_dir(QStringLiteral("Untitled"), [](const QString&) {});
    _load_project_into_ui();
    return QStringLiteral("\n\nThe previous crossword could not be reopened. A new crossword was started:\n") + path;
  } catch (const std::exception& error) {
    return QStringLiteral("\n\nThe previous crossword could not be reopened, and no new crossword could be "
                          "started:\n") +
           error_text(error);
  }
}

void MainWindow::_file_save() {
  if (!_project->is_open()) return;
  _guarded(QStringLiteral("Save Failed"), QStringLiteral("save project"), [this] {
    _sync_clues_to_project();
    _project->save_project();
  });
  _update_window_title();
}

void MainWindow::_file_save_as() {
  if (!_project->is_open()) return;
  _guarded(QStringLiteral("Save Failed"), QStringLiteral("save project"), [this] { _sync_clues_to_project(); });
  const QString path = _ask_project_path(QStringLiteral("Save Crossword As"));
  if (path.isEmpty()) return;

  try {
    if (_project->path() == path)
      _project->save_project();  // copying the open file onto itself is just a save
    else
      _project->save_project_as(path);
    _remember_project(path);
  } catch (const std::exception& error) {
    _dialogs().warning(this, QStringLiteral("Save Failed"), QStringLiteral("Could not save project:\n") + error_text(error));
  }
  _update_window_title();
}

void MainWindow::_set_crosswords_folder() {
  const QString current = _session->get_string("project.default_directory");
  const QString start = current.isEmpty() ? documents_dir() : current;
  const QString folder = _dialogs().get_existing_directory(this, QStringLiteral("Set Crosswords Folder"), start);
  if (!folder.isEmpty()) _session->set("project.default_directory", folder);
}

// ---------------------------------------------------------------- recent projects and folder

void MainWindow::_remember_project(const QString& path) {
  _session->set("project.last_path", path);
  QStringList list = _session->get_string_list("project.recent");
  list.removeOne(path);
  list.prepend(path);
  while (list.size() > MAX_RECENT_PROJECTS) list.removeLast();
  _session->set("project.recent", list);
  _rebuild_recent_menu();
}

void MainWindow::_remove_from_recent(const QString& path) {
  QStringList list = _session->get_string_list("project.recent");
  if (list.removeOne(path)) _session->set("project.recent", list);
  _rebuild_recent_menu();
}

void MainWindow::_rebuild_recent_menu() {
  _recent_menu->clear();
  const QStringList list = _session->get_string_list("project.recent");
  if (list.isEmpty()) {
    QAction* none = _recent_menu->addAction(QStringLiteral("No Recent Projects"));
    none->setEnabled(false);
    return;
  }
  for (const QString& path : list) {
    QString name = path_stem(path);
    // "&" marks a shortcut key in action texts: show it as itself.
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto* action = new QAction(name, _recent_menu);
    action->setToolTip(plain_tooltip(path));
    connect(action, &QAction::triggered, this, [this, path] { _file_open_recent(path); });
    _recent_menu->addAction(action);
  }
}

QString MainWindow::_get_crosswords_dir() {
  const QString custom = _session->get_string("project.default_directory");
  if (!custom.isEmpty() && QFileInfo(custom).isDir()) return custom;
  const QString dir = default_crosswords_dir();
  make_folder(dir);
  return dir;
}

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
  setWindowTitle(name + mark + kTitleSuffix);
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
  _guarded(QStringLiteral("Undo Failed"), QStringLiteral("undo"), [this] {
    // A clue still being typed is an edit of its own: it is written first, so
    // the reload below cannot lose it.
    _sync_clues_to_project();
    if (_project->undo()) _load_project_into_ui();
  });
}

void MainWindow::_edit_redo() {
  _guarded(QStringLiteral("Redo Failed"), QStringLiteral("redo"), [this] {
    _sync_clues_to_project();
    if (_project->redo()) _load_project_into_ui();
  });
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
  // A clue still being typed counts as an unsaved change.
  _guarded(QStringLiteral("Save Failed"), QStringLiteral("write the clues"), [this] { _sync_clues_to_project(); });
  if (!_project->is_dirty()) return true;
  const auto answer = _dialogs().question(this, QStringLiteral("Unsaved Changes"),
                                          QStringLiteral("Save changes to the current crossword before continuing?"),
                                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                          QMessageBox::Save);
  if (answer == QMessageBox::Save) {
    _file_save();
    return true;
  }
  return answer == QMessageBox::Discard;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  try {
    _sync_clues_to_project();
  } catch (const std::exception& error) {
    print_line(QStringLiteral("[Project] Failed to write clues: ") + error_text(error));
  }
  if (_project->is_dirty()) {
    const auto answer = _dialogs().question(this, QStringLiteral("Unsaved Changes"),
                                            QStringLiteral("Save changes before quitting?"),
                                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                            QMessageBox::Save);
    if (answer == QMessageBox::Save) {
      try {
        _project->save_project();
      } catch (const std::exception& error) {
        print_line(QStringLiteral("[Project] Failed to save project: ") + error_text(error));
      }
    } else if (answer != QMessageBox::Discard) {
      event->ignore();
      return;
    }
  }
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
  QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  const int left = _word_panel->maximumWidth();
  const int right = std::max(_main_splitter->width() - left, 1);
  _main_splitter->setSizes({left, right});
}

void MainWindow::_apply_window_theme(const Theme& theme) {
  // A window's style sheet reaches every widget parented to it, the file
  // dialogs included: each rule sits on the widget it is meant for.
  setStyleSheet(QStringLiteral("QMainWindow {\n  background-color: %1;\n}\n").arg(theme.window_bg));
  if (_main_splitter)
    _main_splitter->setStyleSheet(
        QStringLiteral("QSplitter::handle {\n  background-color: %1;\n}\n").arg(theme.cell_border));
}

// ---------------------------------------------------------------- layout commands

void MainWindow::_show_grid(GridStatePtr grid) {
  _grid = std::move(grid);
  _crossword_view->update_grid(_grid);
  _word_panel->update_from_grid(*_grid);
  _update_preview();
}

void MainWindow::_rebuild_crossword(const QStringList& words) {
  if (words.isEmpty()) {
    _grid = std::make_shared<const GridState>();
    _crossword_view->clear_grid();
    _word_panel->update_from_grid(*_grid);
    _update_preview();
    return;
  }
  std::optional<std::int64_t> seed;
  if (_project->is_open()) {
    try {
      seed = _project->db()->get_layout_seed();
    } catch (const std::exception& error) {
      print_line(QStringLiteral("[Project] Failed to read layout seed: ") + error_text(error));
    }
  }
  LayoutResult result = seed ? _engine.build_with_seed(words, *seed) : _engine.build(words);
  _show_grid(std::make_shared<const GridState>(std::move(result.grid)));
}

void MainWindow::_shake_crossword() {
  const QStringList words = _word_panel->words();
  if (words.isEmpty()) return;
  ShakeResult result = _engine.shake(words, 10);
  _show_grid(std::make_shared<const GridState>(std::move(result.grid)));
  if (_project->is_open()) {
    _guarded(QStringLiteral("Shake Failed"), QStringLiteral("store the layout"),
             [&] { _project->db()->set_layout_seed(result.seed); });
  }
}

void MainWindow::_clear_layout_seed() {
  if (!_project->is_open()) return;
  _guarded(QStringLiteral("Edit Failed"), QStringLiteral("clear the stored layout"),
           [this] { _project->db()->set_layout_seed(std::nullopt); });
}

void MainWindow::_update_preview() {
  if (_preview_pending) return;
  _preview_pending = true;
  QTimer::singleShot(0, this, [this] {
    _preview_pending = false;
    _refresh_preview();
  });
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
  _guarded(QStringLiteral("Edit Failed"), QStringLiteral("store the title"), [&] { _project->set_title(title); });
  _toolbar->set_project_title(title);
  _update_window_title();
}

void MainWindow::_clear_all() {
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
  if (_grid->is_empty()) return;
  ExportDialog dialog(_grid, _word_panel->get_clues(), _crossword_view, this, _toolbar->crossword_title(), _session);
  dialog.set_dialog_provider(&_dialogs());
  _dialogs().exec_dialog(dialog);
}

void MainWindow::_open_settings() {
  SettingsDialog dialog(_session, this);
  _dialogs().exec_dialog(dialog);
}

void MainWindow::_import_csv() {
  const QString path = _dialogs().get_open_file_name(this, QStringLiteral("Import Crossword Data"), QString(),
                                                     QStringLiteral("CSV Files (*.csv);;All Files (*)"));
  if (path.isEmpty()) return;
  const csv_import::CsvImport imported = csv_import::import_file(path, _word_panel->words());
  if (!imported.ok) {
    print_line(QStringLiteral("Error reading CSV: ") + imported.error);
    return;
  }
  if (!imported.has_rows()) return;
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
}
