/*
 * Carries out a window's project commands: start-up, new, open, recent, save, save as and the
 * crosswords folder. A command typically checks for a modal block, lets the user save or cancel,
 * asks for a path, has the ProjectManager do the work, records the path in the session and reloads
 * the window through the callbacks. Failures arrive as exceptions and end as dialogs or console
 * lines. Since creating or opening a project closes the current one first, those commands note the
 * previous path beforehand and use it to get back to an open project when they fail.
 */
#include "project_commands.h"

#include "common/console.h"
#include "common/file_names.h"
#include "common/text.h"
#include "crossword/word_rules.h"
#include "project/project_error.h"
#include "project/project_manager.h"
#include "ui/dialog_provider.h"
#include "widgets/modal_block.h"
#include "widgets/plain_tooltip.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QStandardPaths>
#include <QWidget>

#include <utility>

namespace {

const QString PROJECT_FILTER = QStringLiteral("Lorvi's Crossword (*.lvx)");
const QString EXTENSION = QStringLiteral(".lvx");

// A name that is safe as a file name: letters, digits, blanks, "-" and "_"
// stay, every other character becomes "_".
QString safe_file_name(const QString& name) {
  QString out;
  // Going by code points makes a character outside the basic plane count once and not as two
  // halves. For example, "A/B: 1" becomes "A_B_ 1".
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
  QString path = folder.filePath(base + EXTENSION);
  // Chained arg calls would also fill a "%2" standing inside `base`. The bases passed in hold
  // none, because safe_file_name turns "%" into "_".
  for (int n = 1; QFileInfo::exists(path); ++n)
    path = folder.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(EXTENSION));
  return path;
}

QString documents_dir() {
  // Qt returns an empty string when it cannot determine the location; a "Documents" folder under
  // the home folder then stands in.
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty()) dir = QDir(QDir::homePath()).filePath(QStringLiteral("Documents"));
  return dir;
}

QString default_crosswords_dir() { return QDir(documents_dir()).filePath(QString::fromLatin1(DEFAULT_DIR_NAME)); }

// Makes the folder (with its parents) or throws.
void make_folder(const QString& dir) {
  if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())
    throw ProjectError(ProjectError::Kind::FILE_SYSTEM, QStringLiteral("Cannot create folder: ") + dir);
}

}  // namespace

QString error_text(const std::exception& error) {
  if (const auto* project_error = dynamic_cast<const ProjectError*>(&error)) return project_error->message();
  return QString::fromUtf8(error.what());
}

// Turns separators into blanks, so a stem such as "my_first-puzzle" reads "my first puzzle".
QString title_from_file_name(const QString& path) {
  QString stem = path_stem(path);
  stem.replace(QLatin1Char('_'), QLatin1Char(' '));
  stem.replace(QLatin1Char('-'), QLatin1Char(' '));
  return stem;
}

void run_guarded(DialogProvider& dialogs, QWidget* parent, const QString& title, const QString& what,
                 const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    // `what` completes the sentence, so "save project" gives "Could not save project:". The error
    // text is appended after arg() has run, which keeps a "%1" inside it as it is.
    dialogs.warning(parent, title, QStringLiteral("Could not %1:\n").arg(what) + error_text(error));
  }
}

// ---------------------------------------------------------------- construction

ProjectCommands::ProjectCommands(ProjectManager* project, SessionManager* session, QWidget* window,
                                 DialogProvider* dialogs)
    : QObject(window), _project(project), _session(session), _window(window), _dialog_provider(dialogs) {
  // Another project, or the copy of one: its file is in place.
  connect(_project, &ProjectManager::project_changed, this, [this] { _moved_told = false; });
}

// The commands call these without testing them first, so they have to be set before the first
// command or the start-up runs.
void ProjectCommands::set_callbacks(Callbacks callbacks) { _callbacks = std::move(callbacks); }

void ProjectCommands::set_dialog_provider(DialogProvider* dialogs) { _dialog_provider = dialogs; }

void ProjectCommands::set_recent_menu(QMenu* menu) { _recent_menu = menu; }

// The provider is looked up at each use, so a change through set_dialog_provider counts from the
// next dialog on.
DialogProvider& ProjectCommands::_dialogs() const {
  return _dialog_provider ? *_dialog_provider : default_dialog_provider();
}

// ---------------------------------------------------------------- error reports

void ProjectCommands::_guarded(const QString& title, const QString& what, const std::function<void()>& body) {
  run_guarded(_dialogs(), _window, title, what, body);
}

// Tells whether a project is open at the end, not whether it could be shown: a project that opens
// but fails to load still gives true. Failures go to the console only, since the callers put up a
// dialog of their own.
bool ProjectCommands::_restore_project(const QString& path) {
  if (_project->is_open()) {
    // The failed step left a project open (for instance a failed load): show
    // what the file holds.
    try {
      _callbacks.load_project_into_ui();
      return true;
    } catch (const std::exception& error) {
      print_line(QStringLiteral("[Project] Failed to reload project: ") + error_text(error));
    }
  }
  // An empty path means that no project was open before the failed command, so there is nothing to
  // reopen.
  if (path.isEmpty()) return _project->is_open();
  try {
    _project->open_project(path);
    _callbacks.load_project_into_ui();
  } catch (const std::exception& error) {
    print_line(QStringLiteral("[Project] Failed to reopen project: ") + error_text(error));
  }
  return _project->is_open();
}

// ---------------------------------------------------------------- start-up

void ProjectCommands::startup_project() {
  // Three sources are tried in turn: the last project, then words still kept in the session, then
  // a new untitled project. A last project whose file is simply missing is passed over without a
  // message.
  const QString last_path = _session->get_string("project.last_path");
  // A link that leads nowhere (or round in a loop) is no missing file: the
  // user hears why it does not open.
  const QFileInfo last(last_path);
  if (!last_path.isEmpty() && (last.exists() || last.isSymLink())) {
    try {
      _project->open_project(last_path);
      _callbacks.load_project_into_ui();
      return;
    } catch (const std::exception& error) {
      print_line(QStringLiteral("[Project] Failed to open last project: ") + error_text(error));
      // The text is only kept here; report_startup_failure shows it later.
      _startup_failure = QStringLiteral("Could not open the last crossword:\n") + last_path + QStringLiteral("\n\n") +
                         error_text(error);
      _project->close_project();
    }
  }

  // A non-empty list means that the words have not been moved into a project file yet. The
  // migration empties it, so later starts skip this branch.
  const QStringList legacy_words = _session->get_string_list("words");
  if (!legacy_words.isEmpty()) {
    _migrate_legacy_project(legacy_words, _session->get("clues", Json::object()), _session->get_string("title"));
    return;
  }
  // This also records the new file as project.last_path, which the block below sets back after a
  // failed opening.
  _create_untitled_project();
  if (!_startup_failure.isEmpty()) {
    // The crossword that failed is still the one the next start tries (it
    // may be open in another window now, or on a drive that comes back).
    _session->set("project.last_path", last_path);
    _startup_failure +=
        QStringLiteral("\n\nA new crossword was started instead:\n") + _project->path().value_or(QString());
  }
}

void ProjectCommands::report_startup_failure() {
  if (_startup_failure.isEmpty()) return;
  // The text is taken out before the dialog opens, so a second call, even while the dialog is
  // showing, reports nothing.
  const QString text = std::exchange(_startup_failure, QString());
  _dialogs().warning(_window, QStringLiteral("Open Failed"), text);
}

void ProjectCommands::_migrate_legacy_project(const QStringList& words, const Json& clues, const QString& title) {
  // The words become what the word list accepts (trimmed, upper-cased, once
  // each, letters only), so every stored word can be seen, edited and removed.
  WordList pairs;
  // Holds the phrases accepted so far, which lets check_batch_word compare each further word with
  // them.
  QSet<QString> seen;
  for (const QString& raw : words) {
    const word_rules::WordCheck check = word_rules::check_batch_word(raw, seen);
    if (!check.accepted()) continue;
    const QString word = check.phrase;
    seen.insert(word);
    QString clue;
    // Clues are looked up under the word as it was stored, not under its cleaned form: for the
    // word "cat" the key stays "cat" although the project gets "CAT".
    const std::string key = raw.toStdString();
    // A clue that is missing or is no string leaves the word with an empty clue instead of
    // stopping the migration.
    if (clues.contains(key) && clues.at(key).is_string())
      clue = QString::fromStdString(clues.at(key).get<std::string>());
    pairs.append(WordPair{word, clue});
  }

  const QString base = safe_file_name(title.isEmpty() ? QStringLiteral("Untitled") : title);
  // The function passed here runs once for each folder in which a project gets created, so it has
  // to start from an empty project and must not use up `pairs`.
  const QString path = _new_project_in_crosswords_dir(base, [&](const QString&) {
    if (!title.isEmpty()) _project->set_title(title);
    _project->batch_import(pairs);
    // The edits above have raised the dirty flag; saving clears it, so the migrated project starts
    // out unchanged.
    _project->save_project();
  });
  // The old entries are cleared only after the project file has been written. If creating it
  // throws, they are still there for the next start.
  _session->set("words", Json::array());
  _session->set("clues", Json::object());
  _session->set("title", "");
  remember_project(path);
  _callbacks.load_project_into_ui();
}

void ProjectCommands::_create_untitled_project() {
  const QString path = _new_project_in_crosswords_dir(QStringLiteral("Untitled"), [](const QString&) {});
  // Remembered like any other project, so the next start reopens it rather
  // than making yet another untitled file.
  remember_project(path);
  _callbacks.load_project_into_ui();
}

// Creates a project under a free name in the crosswords folder and lets `fill` write its first
// content. When that fails in a folder other than the default one, the user is told and the whole
// work is repeated in the default folder; a failure there reaches the caller.
QString ProjectCommands::_new_project_in_crosswords_dir(const QString& base,
                                                        const std::function<void(const QString&)>& fill) {
  const auto make_in = [&](const QString& dir) {
    // The free name matters because new_project replaces a file that already exists at its path.
    QString path = first_free_path(dir, base);
    _project->new_project(path);
    fill(path);
    return path;
  };
  QString dir;
  try {
    // `dir` is set before anything is created, so the handler can tell the cases apart: it is
    // still empty when get_crosswords_dir itself threw, and then the default folder has already
    // failed.
    dir = get_crosswords_dir();
    return make_in(dir);
  } catch (const std::exception& error) {
    const QString fallback = default_crosswords_dir();
    // Nothing to fall back to when the default folder is the one that failed.
    if (dir.isEmpty() || QDir(dir) == QDir(fallback)) throw;
    // `fill` may have failed with the new project already open; it is detached before the dialog
    // and the second attempt.
    _project->close_project();
    _dialogs().warning(_window, QStringLiteral("Crosswords Folder Unavailable"),
                       QStringLiteral("Could not create a crossword in the folder:\n") + dir + QStringLiteral("\n\n") +
                           error_text(error) + QStringLiteral("\n\nThe crossword is created in:\n") + fallback);
    make_folder(fallback);
    return make_in(fallback);
  }
}

// ---------------------------------------------------------------- file commands

QString ProjectCommands::_dialog_start_dir() {
  // The dialog only needs somewhere to start, so a crosswords folder that cannot be made is not
  // reported here.
  try {
    return get_crosswords_dir();
  } catch (const std::exception&) {
    return documents_dir();
  }
}

QString ProjectCommands::_ask_project_path(const QString& caption) {
  const QString dir = _dialog_start_dir();
  const QString chosen = _dialogs().get_save_file_name(
      _window, caption, QDir(dir).filePath(QStringLiteral("Untitled.lvx")), PROJECT_FILTER, QStringLiteral("lvx"));
  if (chosen.isEmpty()) return QString();
  return _project_path_from_dialog(chosen, caption);
}

// Returns the path to write to, or an empty string when the user declines. Adding the extension
// names a different file from the chosen one: "a" becomes "a.lvx", and if that exists, replacing
// it needs a question of its own.
QString ProjectCommands::_project_path_from_dialog(const QString& chosen, const QString& caption) {
  if (chosen.endsWith(EXTENSION)) return chosen;
  QString path = chosen + EXTENSION;
  if (QFileInfo::exists(path)) {
    const auto answer = _dialogs().question(
        _window, caption, QFileInfo(path).fileName() + QStringLiteral(" already exists.\nDo you want to replace it?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return QString();
  }
  return path;
}

void ProjectCommands::file_new() {
  if (blocked_by_modal(_window)) return;
  // The steps that can be cancelled come first, so backing out of the save prompt or the file
  // dialog leaves the current project open.
  if (!_callbacks.prompt_save_if_dirty()) return;
  const QString path = _ask_project_path(QStringLiteral("New Crossword"));
  if (path.isEmpty()) return;

  // The path is noted now because new_project closes the current project before it creates the new
  // one.
  const QString previous = _project->is_open() ? _project->path().value_or(QString()) : QString();
  try {
    _project->new_project(path);
    remember_project(path);
    _callbacks.load_project_into_ui();
  } catch (const std::exception& error) {
    const QString message = QStringLiteral("Could not create project:\n") + error_text(error);
    // _keep_a_project runs while the message is being put together, so by the time the dialog
    // appears the attempt to get a project open again is over and its outcome is in the text.
    _dialogs().warning(_window, QStringLiteral("New Failed"), message + _keep_a_project(previous));
  }
}

void ProjectCommands::file_open() {
  if (blocked_by_modal(_window)) return;
  if (!_callbacks.prompt_save_if_dirty()) return;
  const QString dir = _dialog_start_dir();
  const QString path = _dialogs().get_open_file_name(_window, QStringLiteral("Open Crossword"), dir,
                                                     QStringLiteral("Lorvi's Crossword (*.lvx);;All Files (*)"));
  if (path.isEmpty()) return;
  _open_and_load(path);
}

void ProjectCommands::file_open_recent(const QString& path) {
  if (blocked_by_modal(_window)) return;
  // This test comes before the save prompt, so an entry whose file is gone costs the user no
  // question about unsaved changes.
  if (!QFileInfo::exists(path)) {
    _dialogs().warning(_window, QStringLiteral("Not Found"), QStringLiteral("File no longer exists:\n") + path);
    remove_from_recent(path);
    return;
  }
  if (!_callbacks.prompt_save_if_dirty()) return;
  _open_and_load(path);
}

// Shared by both open commands. If `path` is the project that was open already and only loading it
// fails, it is not closed, and _restore_project starts by loading it once more.
void ProjectCommands::_open_and_load(const QString& path) {
  const QString previous = _project->is_open() ? _project->path().value_or(QString()) : QString();
  try {
    _project->open_project(path);
    remember_project(path);
    _callbacks.load_project_into_ui();
  } catch (const std::exception& error) {
    const QString message = QStringLiteral("Could not open project:\n") + error_text(error);
    // A file that opened but could not be shown is closed again.
    if (_project->is_open() && _project->path() != previous) _project->close_project();
    _dialogs().warning(_window, QStringLiteral("Open Failed"), message + _keep_a_project(previous));
  }
}

// Returns text to append to the caller's error message: empty when a project is open after
// _restore_project, otherwise an account of what took its place.
QString ProjectCommands::_keep_a_project(const QString& previous) {
  if (_restore_project(previous)) return QString();
  // The window never takes edits that no file would hold: with the previous
  // project gone too (its drive unplugged, its file deleted), a new untitled
  // one takes its place, as at start-up.
  try {
    // Unlike _create_untitled_project, this does not call remember_project, so the recorded last
    // project is left as it was.
    const QString path = _new_project_in_crosswords_dir(QStringLiteral("Untitled"), [](const QString&) {});
    _callbacks.load_project_into_ui();
    return QStringLiteral("\n\nThe previous crossword could not be reopened. A new crossword was started:\n") + path;
  } catch (const std::exception& error) {
    return QStringLiteral(
               "\n\nThe previous crossword could not be reopened, and no new crossword could be started:\n") +
           error_text(error);
  }
}

void ProjectCommands::file_save() {
  if (blocked_by_modal(_window)) return;
  if (!_project->is_open()) return;
  // A project whose file has gone refuses edits and saves, so the only way on is a copy under a
  // new name.
  if (_project->has_moved()) {
    offer_to_save_moved_project(false);
    return;
  }
  _guarded(QStringLiteral("Save Failed"), QStringLiteral("save project"), [this] {
    // The clues go in before the save, because an edit made by the callback raises the dirty flag
    // and save_project then clears it.
    _callbacks.sync_clues_to_project();
    _project->save_project();
  });
  _callbacks.update_window_title();
}

void ProjectCommands::file_save_as() {
  if (blocked_by_modal(_window)) return;
  if (!_project->is_open()) return;
  // A file that has gone takes no clue: they are written into the copy.
  if (!_project->has_moved())
    _guarded(QStringLiteral("Save Failed"), QStringLiteral("save project"),
             [this] { _callbacks.sync_clues_to_project(); });
  // This runs even when writing the clues failed above; _guarded has reported that failure, and a
  // copy may still succeed.
  _save_under_new_name();
}

// Returns true once the project is stored under the chosen name, and false when the user cancels
// or the save itself fails. An error while writing the clues afterwards is shown but does not
// change the result.
bool ProjectCommands::_save_under_new_name() {
  const QString path = _ask_project_path(QStringLiteral("Save Crossword As"));
  if (path.isEmpty()) return false;

  bool saved = false;
  try {
    // This is read before saving, because after save_project_as the manager has the copy attached
    // and has_moved would speak of that file.
    const bool moved = _project->has_moved();
    // With the file gone, even the same path needs save_project_as: the copy comes from the open
    // connection and puts the file back in place.
    if (_project->path() == path && !moved)
      _project->save_project();  // copying the open file onto itself is just a save
    else
      _project->save_project_as(path);
    remember_project(path);
    saved = true;
    // The clues being typed reach the copy of a project whose file had gone,
    // as part of the save.
    if (moved) {
      _callbacks.sync_clues_to_project();
      _project->save_project();
    }
  } catch (const std::exception& error) {
    _dialogs().warning(_window, QStringLiteral("Save Failed"),
                       QStringLiteral("Could not save project:\n") + error_text(error));
  }
  _callbacks.update_window_title();
  return saved;
}

void ProjectCommands::check_project_file() {
  // The question is asked once per loss. _moved_told stays set until project_changed clears it,
  // which a successful save under a new name brings about.
  if (_moved_told || !_project->has_moved()) return;
  offer_to_save_moved_project(false);
}

MovedProjectChoice ProjectCommands::offer_to_save_moved_project(bool closing) {
  // Set before the dialog opens, so a check_project_file call made while it is showing does not
  // put up a second one.
  _moved_told = true;
  const QString path = _project->path().value_or(QString());
  QString text = QStringLiteral("The project file was moved or deleted:\n") + path + QStringLiteral("\n\n");
  QMessageBox::StandardButtons buttons = QMessageBox::Save | QMessageBox::Cancel;
  if (closing) {
    text += QStringLiteral("Save the crossword under a new name before it is closed?");
    buttons |= QMessageBox::Discard;
  } else {
    text += QStringLiteral(
        "The crossword is still open, but no change is stored until it is saved under a new name. Save it now?");
  }
  const auto answer =
      _dialogs().question(_window, QStringLiteral("Project File Missing"), text, buttons, QMessageBox::Save);
  // Discarding counts only when closing, the one case that offers the button. Other answers than
  // Save keep the project open, and so does a save that is cancelled or fails.
  if (answer == QMessageBox::Discard && closing) return MovedProjectChoice::DISCARDED;
  if (answer != QMessageBox::Save) return MovedProjectChoice::KEPT_OPEN;
  return _save_under_new_name() ? MovedProjectChoice::SAVED : MovedProjectChoice::KEPT_OPEN;
}

void ProjectCommands::set_crosswords_folder() {
  if (blocked_by_modal(_window)) return;
  const QString current = _session->get_string("project.default_directory");
  const QString start = current.isEmpty() ? documents_dir() : current;
  const QString folder = _dialogs().get_existing_directory(_window, QStringLiteral("Set Crosswords Folder"), start);
  // An empty result means the dialog was cancelled, and the stored folder then stays as it is.
  if (!folder.isEmpty()) _session->set("project.default_directory", folder);
}

// ---------------------------------------------------------------- recent projects and folder

void ProjectCommands::remember_project(const QString& path) {
  _session->set("project.last_path", path);
  QStringList list = _session->get_string_list("project.recent");
  // Removing the path before prepending it moves a known entry to the front instead of listing it
  // twice: remembering b in [a, b, c] gives [b, a, c].
  list.removeOne(path);
  list.prepend(path);
  while (list.size() > MAX_RECENT_PROJECTS) list.removeLast();
  _session->set("project.recent", list);
  rebuild_recent_menu();
}

void ProjectCommands::remove_from_recent(const QString& path) {
  QStringList list = _session->get_string_list("project.recent");
  // The session is written only when the entry was in the list; the menu is rebuilt in either
  // case.
  if (list.removeOne(path)) _session->set("project.recent", list);
  rebuild_recent_menu();
}

void ProjectCommands::rebuild_recent_menu() {
  if (!_recent_menu) return;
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
    // The path is captured by value, since the list it comes from is gone by the time the entry is
    // clicked.
    connect(action, &QAction::triggered, this, [this, path] { file_open_recent(path); });
    _recent_menu->addAction(action);
  }
}

// Returns a folder that exists, or throws ProjectError when the default one cannot be made. A
// custom folder that is currently absent is passed over but stays in the session, so it is used
// again once it is back.
QString ProjectCommands::get_crosswords_dir() {
  QString custom = _session->get_string("project.default_directory");
  if (!custom.isEmpty() && QFileInfo(custom).isDir()) return custom;
  QString dir = default_crosswords_dir();
  make_folder(dir);
  return dir;
}
