#pragma once
// The application-wide preferences: a tree of JSON values kept in memory and
// mirrored in ~/.lorvis_crosswords/session.json, written 500 ms after the
// last change or at once with save_now().

#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

class QTimer;

using Json = nlohmann::ordered_json;

// The most entries the recent-projects list holds.
inline constexpr int MAX_RECENT_PROJECTS = 10;

// Lets a QString go straight into the tree (as UTF-8 text), e.g.
// session.set("theme", theme.name); a QStringList goes in as an array.
void to_json(Json& j, const QString& s);

// Whether a preference value counts as on: false, null, zero and empty
// values (text, list or map) count as off, everything else as on.
bool json_truthy(const Json& value);

class SessionManager : public QObject {
  Q_OBJECT

 public:
  using KeyPath = std::vector<std::string>;

  explicit SessionManager(QObject* parent = nullptr);

  // Rebuilds the tree from the defaults overlaid with the file, makes it
  // the store's tree and returns it (the live tree, not a copy).
  Json& load();

  // The value at the dotted key path ("view.grid_mode"; an empty path is
  // the whole tree), or `default_value` when a step is missing, a step is
  // not a map, or the stored value is of another kind than a non-null
  // default (all numbers count as one kind).
  Json get(std::string_view path, const Json& default_value = nullptr) const;
  // The same with the keys given one by one; no key is split at a dot.
  Json get_keys(const KeyPath& keys, const Json& default_value = nullptr) const;

  // Typed reads: the default whenever the stored value cannot be read as
  // the type asked for.
  bool get_bool(std::string_view path, bool default_value) const;
  int get_int(std::string_view path, int default_value) const;
  QString get_string(std::string_view path, const QString& default_value = QString()) const;
  // The texts of a stored array; entries that are not texts are skipped.
  QStringList get_string_list(std::string_view path) const;

  // The live value at the key path, or nullptr when the path leads nowhere.
  Json* find(const KeyPath& keys);
  const Json* find(const KeyPath& keys) const;

  // Stores `value` under the dotted key path, creating missing maps, and
  // schedules a write. A path that runs through an existing value that is
  // not a map changes nothing and schedules nothing; returns false then.
  bool set(std::string_view path, Json value);
  bool set_keys(const KeyPath& keys, Json value);

  // Restarts the save timer.
  void schedule_save();
  // Stops the save timer and writes at once.
  void save_now();

  // True while a write is scheduled.
  bool save_pending() const;
  // The delay between the last change and the write (500 ms by default).
  void set_save_delay(int msec);

  // The preferences file and the folder that holds it.
  QString session_path() const { return _path; }
  static QString default_session_path();

  // The defaults tree, in the stored order.
  static const Json& defaults();

  // The tree written in the file's layout: two-space indentation, keys in
  // tree order, non-ASCII unescaped, no final line break.
  static std::string to_file_text(const Json& value);

  static KeyPath split_path(std::string_view path);

 private slots:
  void _write();

 private:
  QString _path;
  Json _data;
  QTimer* _timer;
  // The file found at load could not be read; it is moved aside to
  // "session.json.bad" before the first write replaces it.
  bool _keep_bad_file = false;
};
