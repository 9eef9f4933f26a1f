#include "project/project_manager.h"

#include "common/file_names.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <filesystem>
#include <system_error>

using nlohmann::ordered_json;

namespace {

std::string utf8_of(const QString& s) { return s.toStdString(); }

QString from_json_text(const ordered_json& value) {
  const std::string& s = value.get_ref<const std::string&>();
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

[[noreturn]] void payload_error(const QString& message) { throw ProjectError(ProjectError::Kind::PAYLOAD, message); }

const ordered_json& member(const ordered_json& data, const char* key) {
  if (!data.is_object() || !data.contains(key))
    payload_error(QStringLiteral("Undo data has no \"%1\"").arg(QLatin1String(key)));
  return data.at(key);
}

// A text member without a default: missing or not a text is an error.
QString required_text(const ordered_json& data, const char* key) {
  const ordered_json& value = member(data, key);
  if (!value.is_string()) payload_error(QStringLiteral("Undo data \"%1\" is not a text").arg(QLatin1String(key)));
  return from_json_text(value);
}

// The clue of a payload or of a list element: the empty text when absent.
QString clue_of(const ordered_json& data) {
  if (!data.is_object() || !data.contains("clue")) return QString();
  return required_text(data, "clue");
}

// The position of a removed word: none when absent or null.
std::optional<std::int64_t> sort_order_of(const ordered_json& data) {
  if (!data.is_object() || !data.contains("sort_order")) return std::nullopt;
  const ordered_json& value = data.at("sort_order");
  if (value.is_null()) return std::nullopt;
  if (!value.is_number_integer()) payload_error(QStringLiteral("Undo data \"sort_order\" is not an integer"));
  return value.get<std::int64_t>();
}

const ordered_json& word_list_of(const ordered_json& data) {
  const ordered_json& value = member(data, "words");
  if (!value.is_array()) payload_error(QStringLiteral("Undo data \"words\" is not a list"));
  return value;
}

// The words of a list of words, in order.
QStringList texts_of(const ordered_json& words) {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(words.size()));
  for (const ordered_json& element : words) texts.append(required_text(element, "word"));
  return texts;
}

// The word pairs of a list of words, in order.
WordList pairs_of(const ordered_json& words) {
  WordList pairs;
  pairs.reserve(static_cast<qsizetype>(words.size()));
  for (const ordered_json& element : words) pairs.append(WordPair{required_text(element, "word"), clue_of(element)});
  return pairs;
}

// {"word": ..., "clue": ...}: an added word's payload and an element of a word list.
ordered_json word_object(const QString& word, const QString& clue) {
  ordered_json entry = ordered_json::object();
  entry["word"] = utf8_of(word);
  entry["clue"] = utf8_of(clue);
  return entry;
}

// The file name without its last extension ("Spring Quiz.lvx" gives
// "Spring Quiz"; a name that starts with its only dot is kept whole).
bool same_file(const QString& a, const QString& b) {
  std::error_code ec;
  return std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), ec) && !ec;
}

}  // namespace

ProjectManager::ProjectManager(QObject* parent) : QObject(parent) {}

ProjectManager::~ProjectManager() = default;

// -------------------------------------------------------------------- state

bool ProjectManager::is_open() const { return _db && _db->is_open(); }

std::optional<QString> ProjectManager::path() const {
  if (!_db) return std::nullopt;
  return _db->path();
}

QString ProjectManager::project_name() const {
  if (!is_open()) return QString();
  QString title = _db->get_title();
  if (!title.isEmpty()) return title;
  return path_stem(_db->path());
}

bool ProjectManager::can_undo() const { return is_open() && _db->can_undo(); }

bool ProjectManager::can_redo() const { return is_open() && _db->can_redo(); }

bool ProjectManager::has_moved() const { return is_open() && _db->has_moved(); }

void ProjectManager::set_clock(ProjectClock clock) { _clock = std::move(clock); }

void ProjectManager::_set_dirty(bool dirty) {
  if (dirty == _dirty) return;
  _dirty = dirty;
  emit dirty_changed(dirty);
}

// ---------------------------------------------------------------- lifecycle

void ProjectManager::close_project() {
  if (_db && _db->is_open()) _db->close();
  _db.reset();
  _set_dirty(false);
}

void ProjectManager::_attach(const QString& path, bool create) {
  close_project();
  auto store = std::make_unique<ProjectDB>(path, _clock);
  if (create)
    store->create();
  else
    store->open();
  _db = std::move(store);
  _set_dirty(false);
  emit project_changed();
  emit undo_state_changed();
}

void ProjectManager::new_project(const QString& path) { _attach(path, true); }

void ProjectManager::open_project(const QString& path) { _attach(path, false); }

void ProjectManager::save_project() {
  if (!is_open()) return;
  // The mark would claim a file that no longer holds the project.
  if (_db->has_moved())
    throw ProjectError(ProjectError::Kind::FILE_MOVED,
                       QStringLiteral("The project file was moved or deleted: ") + _db->path());
  _set_dirty(false);
  emit project_changed();
}

void ProjectManager::save_project_as(const QString& new_path) {
  if (!is_open()) return;
  // Saving onto the open file itself has nothing to copy; a file now found at
  // the path of one that was moved or deleted is another file.
  const bool copying = _db->has_moved() || !same_file(_db->path(), new_path);
  if (copying) make_parent_folders(new_path);
  // The copy's lock is taken before its file is touched: a project open in
  // another window is not written over. Onto the open project's own path,
  // the lock is the one held already.
  auto copy = std::make_unique<ProjectDB>(new_path, _clock);
  copy->share_lock(*_db);
  copy->lock();
  if (copying) {
    SqliteDb destination;
    destination.open(new_path);
    _db->connection().backup_to(destination);
    destination.close();
  }
  // Open the copy while the old project is still open, so that a failure
  // leaves the user with the project they had.
  copy->open();
  _db->close();
  _db = std::move(copy);
  _set_dirty(false);
  emit project_changed();
  emit undo_state_changed();
}

// ------------------------------------------------------------------ reading

WordList ProjectManager::get_words() const {
  if (!is_open()) return WordList();
  return _db->get_words();
}

QString ProjectManager::get_title() const {
  if (!is_open()) return QString();
  return _db->get_title();
}

// -------------------------------------------------------------------- edits

template <typename Write>
void ProjectManager::_logged_edit(const QString& action_type, Write&& write) {
  {
    ProjectDB::Transaction transaction(*_db);
    std::optional<ordered_json> payload = write();
    if (!payload) {
      transaction.commit();  // what was written stays, without an action
      return;
    }
    _db->push_action(action_type, *payload);
    transaction.commit();
  }
  _set_dirty(true);
  emit undo_state_changed();
}

void ProjectManager::add_word(const QString& word, const QString& clue) {
  if (!is_open()) return;
  _logged_edit(QStringLiteral("add_word"), [&]() -> std::optional<ordered_json> {
    _db->add_word(word, clue);
    return word_object(word, clue);
  });
}

void ProjectManager::remove_word(const QString& word) {
  if (!is_open()) return;
  _logged_edit(QStringLiteral("remove_word"), [&]() -> std::optional<ordered_json> {
    const std::optional<RemovedWord> removed = _db->remove_word(word);
    if (!removed) return std::nullopt;
    ordered_json data = ordered_json::object();
    data["word"] = utf8_of(removed->display_text);
    data["clue"] = utf8_of(removed->clue);
    data["sort_order"] = removed->sort_order;
    return data;
  });
}

void ProjectManager::edit_clue(const QString& word, const QString& new_clue) {
  if (!is_open()) return;
  _logged_edit(QStringLiteral("edit_clue"), [&]() -> std::optional<ordered_json> {
    const std::optional<QString> old_clue = _db->update_clue(word, new_clue);
    if (!old_clue || *old_clue == new_clue) return std::nullopt;
    ordered_json data = ordered_json::object();
    data["word"] = utf8_of(word);
    data["old_clue"] = utf8_of(*old_clue);
    data["new_clue"] = utf8_of(new_clue);
    return data;
  });
}

void ProjectManager::set_title(const QString& new_title) {
  if (!is_open()) return;
  _logged_edit(QStringLiteral("set_title"), [&]() -> std::optional<ordered_json> {
    const QString old_title = _db->get_title();
    if (old_title == new_title) return std::nullopt;
    _db->set_title(new_title);
    ordered_json data = ordered_json::object();
    data["old_title"] = utf8_of(old_title);
    data["new_title"] = utf8_of(new_title);
    return data;
  });
}

void ProjectManager::batch_import(const WordList& words) {
  if (!is_open() || words.isEmpty()) return;
  _logged_edit(QStringLiteral("batch_import"), [&]() -> std::optional<ordered_json> {
    QSet<QString> existing;
    for (const WordPair& pair : _db->get_words()) existing.insert(pair.display_text);
    WordList new_words;
    for (const WordPair& pair : words)
      if (!existing.contains(pair.display_text)) new_words.append(pair);
    if (new_words.isEmpty()) return std::nullopt;
    _db->batch_add_words(new_words);
    ordered_json added = ordered_json::array();
    for (const WordPair& pair : new_words) added.push_back(word_object(pair.display_text, pair.clue));
    ordered_json data = ordered_json::object();
    data["words"] = std::move(added);
    return data;
  });
}

void ProjectManager::clear_all() {
  if (!is_open()) return;
  _logged_edit(QStringLiteral("clear_all"), [&]() -> std::optional<ordered_json> {
    const WordList current = _db->get_words();
    if (current.isEmpty()) return std::nullopt;
    ordered_json snapshot = ordered_json::array();
    for (const WordPair& pair : current) snapshot.push_back(word_object(pair.display_text, pair.clue));
    _db->set_words(WordList());
    ordered_json data = ordered_json::object();
    data["words"] = std::move(snapshot);
    return data;
  });
}

// ------------------------------------------------------------ undo and redo

std::optional<QString> ProjectManager::undo() {
  if (!is_open()) return std::nullopt;
  QString action_type;
  {
    ProjectDB::Transaction transaction(*_db);
    const std::optional<UndoAction> entry = _db->peek_undo();
    if (!entry) return std::nullopt;
    _apply_reverse(entry->action_type, entry->data);
    _db->mark_undone(entry->id);
    transaction.commit();
    action_type = entry->action_type;
  }
  _set_dirty(true);
  emit undo_state_changed();
  return action_type;
}

std::optional<QString> ProjectManager::redo() {
  if (!is_open()) return std::nullopt;
  QString action_type;
  {
    ProjectDB::Transaction transaction(*_db);
    const std::optional<UndoAction> entry = _db->peek_redo();
    if (!entry) return std::nullopt;
    _apply_forward(entry->action_type, entry->data);
    _db->mark_redone(entry->id);
    transaction.commit();
    action_type = entry->action_type;
  }
  _set_dirty(true);
  emit undo_state_changed();
  return action_type;
}

// A list of words (an import, a cleared list) is replayed in one write of
// the store, in time that grows with the list: it gives the rows that the
// words replayed one at a time would give, with one touch of the time.
void ProjectManager::_apply_reverse(const QString& action_type, const ordered_json& data) {
  if (action_type == QLatin1String("add_word")) {
    _db->remove_word(required_text(data, "word"));
  } else if (action_type == QLatin1String("remove_word")) {
    const QString word = required_text(data, "word");
    _db->add_word(word, clue_of(data), sort_order_of(data));
  } else if (action_type == QLatin1String("edit_clue")) {
    const QString word = required_text(data, "word");
    _db->update_clue(word, required_text(data, "old_clue"));
  } else if (action_type == QLatin1String("set_title")) {
    _db->set_title(required_text(data, "old_title"));
  } else if (action_type == QLatin1String("batch_import")) {
    _db->remove_words(texts_of(word_list_of(data)));
  } else if (action_type == QLatin1String("clear_all")) {
    _db->batch_add_words(pairs_of(word_list_of(data)));
  }
}

void ProjectManager::_apply_forward(const QString& action_type, const ordered_json& data) {
  if (action_type == QLatin1String("add_word")) {
    const QString word = required_text(data, "word");
    _db->add_word(word, clue_of(data));
  } else if (action_type == QLatin1String("remove_word")) {
    _db->remove_word(required_text(data, "word"));
  } else if (action_type == QLatin1String("edit_clue")) {
    const QString word = required_text(data, "word");
    _db->update_clue(word, required_text(data, "new_clue"));
  } else if (action_type == QLatin1String("set_title")) {
    _db->set_title(required_text(data, "new_title"));
  } else if (action_type == QLatin1String("batch_import")) {
    _db->batch_add_words(pairs_of(word_list_of(data)));
  } else if (action_type == QLatin1String("clear_all")) {
    _db->set_words(WordList());
  }
}
