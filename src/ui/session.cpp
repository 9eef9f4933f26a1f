/*
 * Keeps the preferences tree in memory and moves it to and from a JSON file. load() lays the
 * parsed file over a copy of the defaults, the getters read the result through find(), and
 * set_keys() changes it and restarts a single-shot timer whose timeout runs _write(). load() has
 * to come before the first set(): until then the tree is an empty map, and a write would put that
 * in place of the file's contents. A load that fails sets a flag that _write() reads later.
 */
#include "ui/session.h"

#include "common/console.h"
#include "common/json_text.h"
#include "common/os_error.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

// Stands in the global namespace beside QString, where the JSON library finds it by
// argument-dependent lookup.
void to_json(Json& j, const QString& s) { j = s.toStdString(); }

// Text is judged by its length alone, so "0" and "false" count as on; so does a float that is not
// a number, since it differs from zero.
bool json_truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return false;
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return value.get<double>() != 0.0;
    case Json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
      return !value.empty();
    case Json::value_t::binary:
      return !value.get_binary().empty();
  }
  return true;
}

namespace {

constexpr int SAVE_DELAY_MS = 500;

// No preferences file the program writes comes near this depth; a deeper one
// is refused before the tree is built, since walking it would exhaust the
// stack and writing it back would multiply its size.
constexpr int MAX_NESTING = 64;

// Derives from std::exception by way of runtime_error, so the one handler in load() treats it like
// a syntax error.
struct TooDeep : std::runtime_error {
  TooDeep() : std::runtime_error("the file is nested more than " + std::to_string(MAX_NESTING) + " levels deep") {}
};

// Throws on malformed input, an empty file included; load() turns the exception into a message.
Json parse_limited(const QByteArray& bytes) {
  const Json::parser_callback_t refuse_deep = [](int depth, Json::parse_event_t event, Json&) {
    // `depth` counts the containers around the one that starts here.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= MAX_NESTING)
      throw TooDeep();
    // True keeps the element; false would drop it silently and let the parse go on.
    return true;
  };
  return Json::parse(bytes.constBegin(), bytes.constEnd(), refuse_deep);
}

// The recent-projects list is read whole at every start and shown as a menu:
// a list grown by hand beyond its length is cut back to it.
void trim_recent(Json& data) {
  auto project = data.find("project");
  if (project == data.end() || !project->is_object()) return;
  auto recent = project->find("recent");
  if (recent == project->end() || !recent->is_array() || recent->size() <= MAX_RECENT_PROJECTS) return;
  // Keeps the entries at the front: of 13, numbers 0 to 9 stay and 10 to 12 go.
  recent->erase(recent->begin() + MAX_RECENT_PROJECTS, recent->end());
}

Json make_defaults() {
  Json d = Json::object();
  d["words"] = Json::array();
  d["clues"] = Json::object();
  d["title"] = "";
  d["theme"] = "Dark";

  Json view = Json::object();
  view["show_numbers"] = true;
  view["grid_mode"] = true;
  view["preview_visible"] = true;
  d["view"] = std::move(view);

  Json settings = Json::object();
  settings["export_format"] = "pdf";
  settings["export_orientation"] = "portrait";
  settings["export_folder"] = "";
  settings["remember_window_size"] = true;
  d["settings"] = std::move(settings);

  Json window = Json::object();
  window["width"] = 1280;
  window["height"] = 800;
  d["window"] = std::move(window);

  Json project = Json::object();
  project["last_path"] = "";
  project["recent"] = Json::array();
  project["default_directory"] = "";
  d["project"] = std::move(project);
  return d;
}

// Lays one map over another in place. Only where both sides hold a map does it descend; an array,
// a null or a value of another type replaces the default whole. With {"view": {"grid_mode":
// false}} the other view defaults survive, while {"view": 5} replaces the map by 5, which is why
// the readers check types again. Keys unknown to the defaults are kept and go to the end. The
// recursion is bounded by MAX_NESTING, as the file was parsed under that limit.
void deep_merge(Json& base, const Json& override_value) {
  for (auto it = override_value.begin(); it != override_value.end(); ++it) {
    auto found = base.find(it.key());
    if (found != base.end() && found->is_object() && it->is_object())
      deep_merge(*found, *it);
    else
      base[it.key()] = *it;
  }
}

std::string errno_text(int err, const QString& path) { return os_error::text(err, path).toStdString(); }

// True when a value read from the tree may stand where `def` is expected.
bool same_kind(const Json& stored, const Json& def) {
  if (def.is_null()) return true;
  // The parser stores 800 as unsigned while the literal 800 in the code is signed, so comparing
  // exact types would refuse a perfectly good number.
  if (def.is_number()) return stored.is_number();
  return stored.type() == def.type();
}

// Loops because write() may take only part of the text: if 600 of 1000 bytes go out, the next
// round starts at byte 600 with 400 left. On failure errno still holds the cause for the caller.
bool write_all(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// ---- SessionManager ---------------------------------------------------------

SessionManager::SessionManager(QObject* parent)
    : QObject(parent), _path(default_session_path()), _data(Json::object()), _timer(new QTimer(this)) {
  _timer->setSingleShot(true);
  _timer->setInterval(SAVE_DELAY_MS);
  connect(_timer, &QTimer::timeout, this, &SessionManager::_write);
}

QString SessionManager::default_session_path() {
  return QDir::homePath() + QStringLiteral("/.lorvis_crosswords/session.json");
}

const Json& SessionManager::defaults() {
  // Built at the first call and kept; load() copies it, so merging never alters the defaults.
  static const Json d = make_defaults();
  return d;
}

std::string SessionManager::to_file_text(const Json& value) { return json_text::dump(value, 2); }

// "view.grid_mode" has its dot at 4, giving "view" and then, from 5 on, "grid_mode". Two dots in a
// row or a dot at the end give an empty key.
SessionManager::KeyPath SessionManager::split_path(std::string_view path) {
  KeyPath keys;
  if (path.empty()) return keys;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) {
      keys.emplace_back(path.substr(start));
      return keys;
    }
    keys.emplace_back(path.substr(start, dot - start));
    start = dot + 1;
  }
}

// A missing file is no error and leaves the plain defaults. Nothing is written here, even when the
// list was trimmed.
Json& SessionManager::load() {
  Json data = defaults();
  _keep_bad_file = false;

  if (QFileInfo::exists(_path)) {
    // Doubles as the failure flag: empty means the file was read and merged.
    std::string error;
    const os_error::FileRead file = os_error::read_file(QFile::encodeName(_path), _path);
    if (!file.ok) {
      error = file.error.toStdString();
    } else {
      try {
        Json parsed = parse_limited(file.bytes);
        if (!parsed.is_object())
          error = "the file does not hold a JSON object";
        else
          deep_merge(data, parsed);
        trim_recent(data);
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    if (!error.empty()) {
      print_line("[Session] Failed to load session: " + error);
      // Starts over, so that a merge cut short by an exception leaves no half-applied values.
      data = defaults();
      _keep_bad_file = true;
    }
  }

  // Pointers obtained earlier from find() dangle from here on, since the old tree is destroyed.
  _data = std::move(data);
  return _data;
}

// The pointer is good only until the tree next changes: the ordered map keeps its entries in a
// vector, so adding a key can move its neighbours.
const Json* SessionManager::find(const KeyPath& keys) const {
  const Json* node = &_data;
  for (const std::string& key : keys) {
    if (!node->is_object()) return nullptr;
    auto it = node->find(key);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

// Casting const away is sound because this object is not const here. Edits made through the
// pointer schedule no write; the caller has to call schedule_save().
Json* SessionManager::find(const KeyPath& keys) { return const_cast<Json*>(std::as_const(*this).find(keys)); }

Json SessionManager::get_keys(const KeyPath& keys, const Json& default_value) const {
  const Json* node = find(keys);
  if (!node || !same_kind(*node, default_value)) return default_value;
  return *node;
}

Json SessionManager::get(std::string_view path, const Json& default_value) const {
  return get_keys(split_path(path), default_value);
}

bool SessionManager::get_bool(std::string_view path, bool default_value) const {
  const Json* node = find(split_path(path));
  if (node && node->is_boolean()) return node->get<bool>();
  return default_value;
}

int SessionManager::get_int(std::string_view path, int default_value) const {
  const Json* node = find(split_path(path));
  if (!node) return default_value;
  constexpr auto LO = std::numeric_limits<int>::min();
  constexpr auto HI = std::numeric_limits<int>::max();
  // is_number_integer() is also true for unsigned values, so these are excluded here and
  // range-checked in their own type below.
  if (node->is_number_integer() && !node->is_number_unsigned()) {
    const auto v = node->get<std::int64_t>();
    return v >= LO && v <= HI ? static_cast<int>(v) : default_value;
  }
  if (node->is_number_unsigned()) {
    const auto v = node->get<std::uint64_t>();
    return v <= static_cast<std::uint64_t>(HI) ? static_cast<int>(v) : default_value;
  }
  if (node->is_number_float()) {
    const double v = node->get<double>();
    // Accepts whole numbers only: 3.0 gives 3, 2.5 gives the default. The range test comes before
    // the cast, which is undefined for a double outside int.
    if (std::isfinite(v) && v == std::trunc(v) && v >= LO && v <= HI) return static_cast<int>(v);
  }
  return default_value;
}

QString SessionManager::get_string(std::string_view path, const QString& default_value) const {
  const Json* node = find(split_path(path));
  if (node && node->is_string()) return QString::fromStdString(node->get_ref<const std::string&>());
  return default_value;
}

QStringList SessionManager::get_string_list(std::string_view path) const {
  QStringList out;
  const Json* node = find(split_path(path));
  if (!node || !node->is_array()) return out;
  for (const Json& element : *node) {
    if (element.is_string()) out.append(QString::fromStdString(element.get_ref<const std::string&>()));
  }
  return out;
}

bool SessionManager::set_keys(const KeyPath& keys, Json value) {
  if (keys.empty()) return false;
  // Refuse before changing anything when an existing step is not a map.
  const Json* probe = &_data;
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    auto it = probe->find(keys[i]);
    // From the first missing step on, the second pass creates the maps, so nothing further can
    // stand in the way.
    if (it == probe->end()) break;
    if (!it->is_object()) return false;
    probe = &*it;
  }
  Json* node = &_data;
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    if (node->find(keys[i]) == node->end()) (*node)[keys[i]] = Json::object();
    node = &(*node)[keys[i]];
  }
  (*node)[keys.back()] = std::move(value);
  // The new value is not compared with the old one, so storing an equal value schedules a write
  // too.
  schedule_save();
  return true;
}

bool SessionManager::set(std::string_view path, Json value) { return set_keys(split_path(path), std::move(value)); }

// Starting a running timer begins its delay anew, so a burst of changes is written once: with 500
// ms, changes at 0, 300 and 700 ms lead to one write at 1200 ms.
void SessionManager::schedule_save() { _timer->start(); }

void SessionManager::save_now() {
  // Drops the pending timeout, which would write the same tree a second time.
  _timer->stop();
  _write();
}

bool SessionManager::save_pending() const { return _timer->isActive(); }

void SessionManager::set_save_delay(int msec) { _timer->setInterval(msec); }

// Writes a temporary file, moves an unreadable old file out of the way and renames the new one
// into place. Each failure is printed and ends the attempt; the tree stays in memory, and the next
// change or save_now() tries again.
void SessionManager::_write() {
  const auto fail = [](const std::string& why) { print_line("[Session] Failed to save session: " + why); };

  const QFileInfo info(_path);
  const QString folder = info.absolutePath();
  if (!QDir().mkpath(folder)) {
    fail("could not create the folder '" + folder.toStdString() + "'");
    return;
  }

  // The temporary file, session.tmp for session.json, lies in the same folder because rename()
  // replaces a file atomically only within one file system.
  QString tmp_path = _path;
  if (tmp_path.endsWith(QLatin1String(".json"))) tmp_path.chop(5);
  tmp_path += QStringLiteral(".tmp");
  const QByteArray tmp_name = QFile::encodeName(tmp_path);
  const QByteArray json_name = QFile::encodeName(_path);

  const std::string text = to_file_text(_data);
  const int fd = ::open(tmp_name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    fail(errno_text(errno, tmp_path));
    return;
  }
  // The data reaches the disk before the rename, so a crash or power cut
  // leaves either the old file or the new one, never an empty one.
  if (!write_all(fd, text) || ::fsync(fd) != 0) {
    // Saved first because close() may overwrite errno.
    const int err = errno;
    ::close(fd);
    fail(errno_text(err, tmp_path));
    return;
  }
  if (::close(fd) != 0) {
    fail(errno_text(errno, tmp_path));
    return;
  }

  if (_keep_bad_file) {
    // Keep the unreadable file for recovery by hand.
    const QByteArray bad_name = json_name + ".bad";
    // Comes after the new file is complete, so a failed write leaves the bad file where it was.
    // ENOENT means it has vanished since the load and there is nothing to keep.
    if (::rename(json_name.constData(), bad_name.constData()) != 0 && errno != ENOENT) {
      fail(errno_text(errno, _path + QStringLiteral(".bad")));
      return;
    }
    // Cleared so that later writes do not move a good file over the one kept for recovery.
    _keep_bad_file = false;
  }

  if (::rename(tmp_name.constData(), json_name.constData()) != 0) {
    fail(errno_text(errno, _path));
    return;
  }

  // Make the rename itself durable; a failure here loses nothing written.
  const int dir_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}
