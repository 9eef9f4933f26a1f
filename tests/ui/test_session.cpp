/*
 * Checks how SessionManager loads, merges, reads, changes and writes the preferences kept as JSON
 * in the home folder. A temporary folder stands in for HOME during the whole run, and the
 * preference folder in it is removed before each test, so a test starts without a file unless it
 * writes one. Most tests follow one path: put bytes in session.json, load them, read or set values
 * through the manager, call save_now(), then look at the file again. Errors are reported on
 * standard output, so a StdoutCapture has to be built before the call under test and finished
 * before its text is compared.
 */
#include "common/file_size_limit.h"
#include "ui/session.h"

#include <QDir>
#include <QFile>
#include <QFloat16>  // QCOMPARE of JSON values weighs its qfloat16 overload
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>
#include <cstdio>
#include <optional>

namespace {

// The whole file expected when the defaults are saved, compared byte for byte: two spaces a level,
// empty maps and lists on one line, the keys in this order and no newline after the last brace. A
// changed default has to be changed here too, along with the size the test checks.
const char* const DEFAULT_FILE =
    "{\n"
    "  \"words\": [],\n"
    "  \"clues\": {},\n"
    "  \"title\": \"\",\n"
    "  \"theme\": \"Dark\",\n"
    "  \"view\": {\n"
    "    \"show_numbers\": true,\n"
    "    \"grid_mode\": true,\n"
    "    \"preview_visible\": true\n"
    "  },\n"
    "  \"settings\": {\n"
    "    \"export_format\": \"pdf\",\n"
    "    \"export_orientation\": \"portrait\",\n"
    "    \"export_folder\": \"\",\n"
    "    \"remember_window_size\": true\n"
    "  },\n"
    "  \"window\": {\n"
    "    \"width\": 1280,\n"
    "    \"height\": 800\n"
    "  },\n"
    "  \"project\": {\n"
    "    \"last_path\": \"\",\n"
    "    \"recent\": [],\n"
    "    \"default_directory\": \"\"\n"
    "  }\n"
    "}";

// Collects what the code under test prints on standard output.
class StdoutCapture {
 public:
  // Redirects the file descriptor itself rather than one stream object, so the text is caught
  // whichever way the code prints it.
  StdoutCapture() {
    // Text buffered earlier belongs to the real output; unflushed, it would be written after the
    // switch and turn up in the capture.
    std::fflush(stdout);
    _file = std::tmpfile();
    // dup2 closes the old descriptor 1, so without this duplicate there would be no way back to
    // the real output.
    _saved = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(_file), STDOUT_FILENO);
  }
  // A failed check returns from the test early, and output is then restored here. After an
  // explicit finish() there is nothing left to do.
  ~StdoutCapture() { finish(); }

  // Puts standard output back and returns the captured text. Just the first call reads the file; a
  // later one finds _saved at -1 and returns the same text.
  QString finish() {
    if (_saved >= 0) {
      // What was printed last may still sit in the stdio buffer; it has to reach the temporary
      // file before the descriptor is switched back.
      std::fflush(stdout);
      ::dup2(_saved, STDOUT_FILENO);
      ::close(_saved);
      // Marks the capture as finished, so the destructor does not restore, close and read a second
      // time.
      _saved = -1;
      // The duplicated descriptors share one file position, which the writes left at the end.
      std::rewind(_file);
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, _file)) > 0) _text.append(buf, static_cast<qsizetype>(n));
      // Closing a file made by tmpfile() also deletes it.
      std::fclose(_file);
    }
    // Decoded once from all the bytes, so a character split between two reads of 4096 bytes stays
    // whole.
    return QString::fromUtf8(_text);
  }

 private:
  std::FILE* _file = nullptr;
  // The duplicate of the real standard output while capturing, -1 otherwise.
  int _saved = -1;
  QByteArray _text;
};

}  // namespace

// Compares two JSON values through their compact text, so a failure shows both.
#define JCOMPARE(actual, expected) \
  QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))

class TestSession : public QObject {
  Q_OBJECT

 private:
  // Lives as long as the test object and deletes the folder with its contents at the end.
  QTemporaryDir _home;

  QString folder() const { return _home.path() + "/.lorvis_crosswords"; }
  QString json_path() const { return folder() + "/session.json"; }

  // Creates the parent folders first, since init() has removed them, and replaces what the file
  // held. A QVERIFY that fails here returns from this helper, not from the test that called it.
  void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // Gives empty bytes both for an empty file and for one that cannot be opened; tests that ask
  // whether a file is there use QFileInfo::exists.
  static QByteArray read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
  }
  // Lists the keys in the order of iteration, so that a comparison covers their order and not just
  // their presence.
  static QStringList keys_of(const Json& map) {
    QStringList keys;
    for (auto it = map.begin(); it != map.end(); ++it) keys.append(QString::fromStdString(it.key()));
    return keys;
  }
  // {"x": [[...]]} with `levels` containers in all, the root included.
  static QByteArray nested(int levels) {
    // For example, nested(3) gives {"x": [[]]}: two arrays and the root map.
    return "{\"x\": " + QByteArray(levels - 1, '[') + QByteArray(levels - 1, ']') + "}";
  }
  // Lays out compact JSON with the manager's own writer, so the merge tests need not spell out
  // spacing; DEFAULT_FILE is what pins the layout itself.
  static QByteArray layout(const char* compact) {
    return QByteArray::fromStdString(SessionManager::to_file_text(Json::parse(compact)));
  }

 private slots:
  void initTestCase() {
    QVERIFY(_home.isValid());
    // The manager derives its path from HOME, so this has to come before the first one is used, or
    // the tests would read and overwrite the preferences of whoever runs them.
    qputenv("HOME", QFile::encodeName(_home.path()));
  }

  // Runs before each test and before each row of its data, so no row sees the file of the one
  // before.
  void init() { QDir(folder()).removeRecursively(); }

  void path_is_in_home() {
    SessionManager s;
    QCOMPARE(s.session_path(), json_path());
  }

  // Loading without a file is silent, creates nothing and schedules nothing; the file appears at
  // the first write.
  void no_file_gives_defaults_and_writes_exact_bytes() {
    SessionManager s;
    StdoutCapture out;
    Json& tree = s.load();
    QCOMPARE(out.finish(), QString());
    QVERIFY(tree == SessionManager::defaults());
    QVERIFY(!QFileInfo::exists(json_path()));
    QVERIFY(!s.save_pending());

    s.save_now();
    const QByteArray written = read_file(json_path());
    // The size comes first, so a lost or added byte shows as a plain number.
    QCOMPARE(written.size(), 448);
    QCOMPARE(written, QByteArray(DEFAULT_FILE));
    QVERIFY(!QFileInfo::exists(folder() + "/session.tmp"));
  }

  // Each row pairs a file with the whole tree expected after the merge. Keys of the defaults keep
  // their places and take the file's values; keys unknown to the defaults follow them in the order
  // of the file, inside nested maps too.
  void load_merges_file_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");  // compact JSON in the expected order

    const QByteArray defaults = QByteArray::fromStdString(SessionManager::defaults().dump());
    QTest::newRow("empty object") << QByteArray("{}") << defaults;
    // Maps are merged key by key: view gets the file's grid_mode and keeps its two other defaults.
    QTest::newRow("partial view")
        << QByteArray(R"({"view": {"grid_mode": false}})")
        << QByteArray(
               R"({"words":[],"clues":{},"title":"","theme":"Dark",)"
               R"("view":{"show_numbers":true,"grid_mode":false,"preview_visible":true},)"
               R"("settings":{"export_format":"pdf","export_orientation":"portrait","export_folder":"","remember_window_size":true},)"
               R"("window":{"width":1280,"height":800},)"
               R"("project":{"last_path":"","recent":[],"default_directory":""}})");
    // zeta stands first in the file and last in the result. Its list is taken over as it is, with
    // b still before a, and extra is kept although it is null.
    QTest::newRow("other order and extra keys")
        << QByteArray(R"({"zeta": [1, {"b": 2, "a": 1}], "project": {"extra": null, "recent": ["/p/é.lvx"]},)"
                      R"( "theme": "Ocean", "window": {"height": 600}, "words": ["CAT"]})")
        << QByteArray(
               R"({"words":["CAT"],"clues":{},"title":"","theme":"Ocean",)"
               R"("view":{"show_numbers":true,"grid_mode":true,"preview_visible":true},)"
               R"("settings":{"export_format":"pdf","export_orientation":"portrait","export_folder":"","remember_window_size":true},)"
               R"("window":{"width":1280,"height":600},)"
               R"("project":{"last_path":"","recent":["/p/é.lvx"],"default_directory":"","extra":null},)"
               R"("zeta":[1,{"b":2,"a":1}]})");
    // A value that is no map replaces the default map entirely: view becomes 5 and its three keys
    // are gone.
    QTest::newRow("scalar replaces a map")
        << QByteArray(R"({"view": 5, "clues": {"CAT": "Feline"}})")
        << QByteArray(
               R"({"words":[],"clues":{"CAT":"Feline"},"title":"","theme":"Dark","view":5,)"
               R"("settings":{"export_format":"pdf","export_orientation":"portrait","export_folder":"","remember_window_size":true},)"
               R"("window":{"width":1280,"height":800},)"
               R"("project":{"last_path":"","recent":[],"default_directory":""}})");
    // 1280.0 must not be written back as 1280, and 12345678901234567890 exceeds the signed 64-bit
    // maximum of 9223372036854775807, so it has to be held as unsigned to survive.
    QTest::newRow("floats keep their value")
        << QByteArray(R"({"window": {"width": 1280.0, "scale": 1e-7, "big": 12345678901234567890}})")
        << QByteArray(
               R"({"words":[],"clues":{},"title":"","theme":"Dark",)"
               R"("view":{"show_numbers":true,"grid_mode":true,"preview_visible":true},)"
               R"("settings":{"export_format":"pdf","export_orientation":"portrait","export_folder":"","remember_window_size":true},)"
               R"("window":{"width":1280.0,"height":800,"scale":1e-7,"big":12345678901234567890},)"
               R"("project":{"last_path":"","recent":[],"default_directory":""}})");
  }
  // Compares the bytes written after the merge, which covers the order of the keys as well. An
  // incomplete but valid file is no error: nothing is printed and no .bad copy is made.
  void load_merges_file() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    write_file(json_path(), file);

    SessionManager s;
    StdoutCapture out;
    s.load();
    s.save_now();
    QCOMPARE(out.finish(), QString());
    QCOMPARE(read_file(json_path()), layout(expected.constData()));
    QVERIFY(!QFileInfo::exists(json_path() + ".bad"));
  }

  // Contents that cannot serve as a session: JSON whose root is no map, an empty file, text cut
  // short, bytes that never occur in UTF-8, and nesting deeper than 64 levels.
  void broken_file_is_kept_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("array") << QByteArray("[1, 2]");
    QTest::newRow("text") << QByteArray("\"hello\"");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not json") << QByteArray("{\"theme\": \"Ocean\",");
    QTest::newRow("bad utf-8") << QByteArray("{\"title\": \"\xff\xfe\"}");
    QTest::newRow("65 levels") << nested(65);
    // Code that recurses once a level could run out of stack at this depth; the file has to be
    // refused with a message like the others.
    QTest::newRow("100000 levels") << nested(100000);
  }
  // A failed load prints one line, gives the defaults and leaves the file alone. The first write
  // afterwards moves the broken contents to session.json.bad before the new text takes the name.
  void broken_file_is_kept() {
    QFETCH(QByteArray, file);
    write_file(json_path(), file);
    // Put there to show that the newly broken file replaces an older copy.
    write_file(json_path() + ".bad", "older copy");

    SessionManager s;
    StdoutCapture out;
    Json& tree = s.load();
    const QString printed = out.finish();
    QVERIFY2(printed.startsWith("[Session] Failed to load session: "), qPrintable(printed));
    QVERIFY(printed.endsWith('\n'));
    QCOMPARE(printed.count('\n'), 1);
    QVERIFY(tree == SessionManager::defaults());
    QCOMPARE(read_file(json_path()), file);  // untouched until the first write

    s.set("theme", "Sunset");
    s.save_now();
    QCOMPARE(read_file(json_path() + ".bad"), file);
    JCOMPARE(s.get("theme"), Json("Sunset"));
    QVERIFY(read_file(json_path()).contains("\"theme\": \"Sunset\""));

    // Later writes leave the kept copy alone.
    s.set("theme", "Ocean");
    s.save_now();
    QCOMPARE(read_file(json_path() + ".bad"), file);
  }

  // The deepest nesting that is accepted, one level below the first refused row of
  // broken_file_is_kept_data().
  void nesting_of_64_levels_loads() {
    write_file(json_path(), nested(64));
    SessionManager s;
    StdoutCapture out;
    s.load();
    QCOMPARE(out.finish(), QString());
    const Json* x = s.find({"x"});
    QVERIFY(x);
    int arrays = 0;
    // Goes down through the first element of each array and stops at the empty innermost one,
    // which is counted too.
    for (const Json* node = x; node && node->is_array(); node = node->empty() ? nullptr : &(*node)[0]) ++arrays;
    QCOMPARE(arrays, 63);  // under the root map
    s.save_now();
    QVERIFY(!QFileInfo::exists(json_path() + ".bad"));
  }

  // The list is cut from its end: of 2000 entries the first MAX_RECENT_PROJECTS stay, in their
  // order.
  void long_recent_list_is_cut_at_load() {
    QByteArray file = R"({"project": {"recent": [)";
    // The comma goes before each entry but the first, as JSON allows none after the last.
    for (int i = 0; i < 2000; ++i) file += (i ? "," : "") + QByteArray("\"/p/") + QByteArray::number(i) + ".lvx\"";
    file += "]}}";
    write_file(json_path(), file);
    SessionManager s;
    s.load();
    QStringList expected;
    for (int i = 0; i < MAX_RECENT_PROJECTS; ++i) expected << QStringLiteral("/p/%1.lvx").arg(i);
    QCOMPARE(s.get_string_list("project.recent"), expected);
  }

  // A default passed to get() also states the kind of value wanted: a stored value of another kind
  // gives way to it. Without a default, get() returns what is stored, whatever its type.
  void wrong_types_fall_back_to_defaults() {
    write_file(json_path(), R"({"theme": null, "title": 7, "view": {"grid_mode": "yes", "show_numbers": 0},)"
                            R"( "window": {"width": "wide", "height": 900.0}, "settings": 7,)"
                            R"( "project": {"recent": {"a": 1}, "last_path": ["x"]}})");
    SessionManager s;
    s.load();

    JCOMPARE(s.get("theme", "Dark"), Json("Dark"));
    QVERIFY(s.get("theme").is_null());  // no default: the stored value
    JCOMPARE(s.get("title", ""), Json(""));
    JCOMPARE(s.get("title"), Json(7));
    JCOMPARE(s.get("window.height", 800), Json(900.0));  // any number stands for a number
    JCOMPARE(s.get("project.recent", Json::array()), Json::array());

    QCOMPARE(s.get_bool("view.grid_mode", true), true);
    // The stored 0 is not taken for false; get_bool falls back to its default.
    QCOMPARE(s.get_bool("view.show_numbers", true), true);
    QCOMPARE(s.get_int("window.width", 1280), 1280);
    QCOMPARE(s.get_int("window.height", 800), 900);
    QCOMPARE(s.get_string("theme", "Dark"), QString("Dark"));
    QCOMPARE(s.get_string("project.last_path"), QString());
    QCOMPARE(s.get_string_list("project.recent"), QStringList());
    QCOMPARE(s.get_string("settings.export_format", "pdf"), QString("pdf"));

    // settings holds 7, not a map that could take the key. set() then returns false, schedules no
    // write and does not overwrite the 7.
    QVERIFY(!s.set("settings.export_format", "png"));
    QVERIFY(!s.save_pending());
    JCOMPARE(s.get("settings"), Json(7));
  }

  // Each value is read as three types with the defaults 1, true and "-". A column that equals its
  // default stands for a value that was not accepted as that type, or for a stored true.
  void typed_reads_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("as_int");
    QTest::addColumn<bool>("as_bool");
    QTest::addColumn<QString>("as_string");
    QTest::newRow("integer") << QByteArray("640") << 640 << true << QString("-");
    QTest::newRow("negative") << QByteArray("-3") << -3 << true << QString("-");
    QTest::newRow("integral float") << QByteArray("1024.0") << 1024 << true << QString("-");
    // A fraction is neither cut nor rounded to 10; the default is returned.
    QTest::newRow("fraction") << QByteArray("10.5") << 1 << true << QString("-");
    // This is 2 to the power of 32. Plain narrowing to a 32-bit int would give 0, so the range has
    // to be checked first.
    QTest::newRow("too large") << QByteArray("4294967296") << 1 << true << QString("-");
    QTest::newRow("false") << QByteArray("false") << 1 << false << QString("-");
    QTest::newRow("text") << QByteArray("\"été\"") << 1 << true << QString("été");
    QTest::newRow("null") << QByteArray("null") << 1 << true << QString("-");
  }
  void typed_reads() {
    QFETCH(QByteArray, stored);
    QFETCH(int, as_int);
    QFETCH(bool, as_bool);
    QFETCH(QString, as_string);
    write_file(json_path(), "{\"window\": {\"width\": " + stored + "}}");
    SessionManager s;
    s.load();
    QCOMPARE(s.get_int("window.width", 1), as_int);
    QCOMPARE(s.get_bool("window.width", true), as_bool);
    QCOMPARE(s.get_string("window.width", "-"), as_string);
  }

  // The truth test of preference values that switch something on or off,
  // unlike get_bool, which reads only true and false.
  void json_truthy_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("zero") << QByteArray("0") << false;
    // Compares equal to zero although its sign bit is set.
    QTest::newRow("negative zero float") << QByteArray("-0.0") << false;
    QTest::newRow("empty text") << QByteArray("\"\"") << false;
    QTest::newRow("empty list") << QByteArray("[]") << false;
    QTest::newRow("empty map") << QByteArray("{}") << false;
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("negative") << QByteArray("-1") << true;
    QTest::newRow("beyond 64-bit signed") << QByteArray("18446744073709551615") << true;
    QTest::newRow("fraction") << QByteArray("0.5") << true;
    QTest::newRow("text false") << QByteArray("\"false\"") << true;
    // Lists and maps are judged by whether they are empty, not by what they hold.
    QTest::newRow("list of false") << QByteArray("[false]") << true;
    QTest::newRow("map") << QByteArray("{\"a\": 0}") << true;
  }
  void json_truthy() {
    QFETCH(QByteArray, value);
    QFETCH(bool, on);
    // The leading :: is needed because this slot has the same name and hides the free function.
    QCOMPARE(::json_truthy(Json::parse(value.toStdString())), on);
  }

  void get_paths() {
    write_file(json_path(), R"({"theme": null, "project": {"recent": ["/a.lvx", 3, "/b.lvx"]}})");
    SessionManager s;
    const Json& tree = s.load();
    // An empty path, as text or as a list of keys, names the root.
    QVERIFY(s.get("") == tree);
    QVERIFY(s.get_keys({}) == tree);
    // recent is a list, so a key below it leads nowhere and the default is returned.
    JCOMPARE(s.get("project.recent.x", "none"), Json("none"));
    JCOMPARE(s.get("view.missing.deeper", 3), Json(3));
    JCOMPARE(s.get("view.grid_mode", false), Json(true));
    // The 3 in the list is left out; the texts around it keep their order.
    QCOMPARE(s.get_string_list("project.recent"), QStringList({"/a.lvx", "/b.lvx"}));

    // Keys given one by one are never split at a dot.
    QVERIFY(s.set_keys({"clues", "MR. X"}, "A clue"));
    JCOMPARE(s.get_keys({"clues", "MR. X"}), Json("A clue"));
    // Split at its dots, the path asks for "MR" inside clues and then " X", neither of which
    // exists.
    QVERIFY(s.get("clues.MR. X").is_null());

    // The live value is reachable for in-place changes.
    Json* recent = s.find({"project", "recent"});
    QVERIFY(recent && recent->is_array());
    recent->push_back("/c.lvx");
    // Three entries came from the file and one was pushed through the pointer, so both names refer
    // to one tree.
    QCOMPARE(tree["project"]["recent"].size(), std::size_t(4));
    QVERIFY(s.find({"project", "recent", "x"}) == nullptr);
  }

  // set() creates the maps missing on its path and appends new keys after the existing ones, while
  // replacing a value leaves its key in place.
  void set_creates_maps_in_order() {
    SessionManager s;
    Json& tree = s.load();
    QVERIFY(s.set("a.b.c", 1));
    QVERIFY(s.set("view.shade_empty_cells", true));
    QVERIFY(s.set("theme", QString("Ocean")));
    QVERIFY(s.save_pending());

    QCOMPARE(keys_of(tree),
             QStringList({"words", "clues", "title", "theme", "view", "settings", "window", "project", "a"}));
    JCOMPARE(tree["a"], Json::parse(R"({"b": {"c": 1}})"));
    QCOMPARE(keys_of(tree["view"]), QStringList({"show_numbers", "grid_mode", "preview_visible", "shade_empty_cells"}));
    JCOMPARE(tree["theme"], Json("Ocean"));

    QVERIFY(!s.set("", 1));
    QVERIFY(!s.set("a.b.c.d", 2));  // through the integer 1
    JCOMPARE(s.get("a.b.c"), Json(1));
  }

  // The call itself schedules the write; the new value is not compared with the stored "Dark".
  void unchanged_value_still_schedules() {
    SessionManager s;
    s.load();
    QVERIFY(!s.save_pending());
    s.set("theme", "Dark");
    QVERIFY(s.save_pending());
  }

  // The write waits for the delay after the last change of a burst, and is
  // one write. Checked by the order of events, not by the clock: timers fire
  // in the order they are due, however late a loaded machine runs them.
  void debounce_gives_one_write() {
    // With 200 ms the last change comes at 100 and its write is due at 300. The check at 250 lies
    // after 200, when a write counted from the first changes would have come.
    const int delay = 200;
    SessionManager s;
    s.set_save_delay(delay);
    s.load();
    s.set("title", "a");
    s.set("title", "ab");
    QVERIFY(s.save_pending());
    QVERIFY(!QFileInfo::exists(json_path()));

    // Half a delay on, the burst goes on. A quarter of a delay after a write
    // counted from the first change would have come, nothing is written.
    QTimer::singleShot(delay / 2, Qt::PreciseTimer, &s, [&s] { s.set("title", "abc"); });
    bool checked = false;
    // Starts as true, so the test passes only if the check ran and found no file.
    bool written_too_early = true;
    QTimer::singleShot(delay * 5 / 4, Qt::PreciseTimer, &s, [&] {
      checked = true;
      written_too_early = QFileInfo::exists(json_path());
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(json_path()), 10000);
    QVERIFY(checked);
    QVERIFY(!written_too_early);
    QVERIFY(!s.save_pending());
    QVERIFY(read_file(json_path()).contains("\"title\": \"abc\""));

    // Nothing further was scheduled: the file does not come back.
    QFile::remove(json_path());
    // Two whole delays pass, long enough for a second scheduled write to show itself.
    bool waited = false;
    QTimer::singleShot(2 * delay, &s, [&waited] { waited = true; });
    QTRY_VERIFY(waited);
    QVERIFY(!QFileInfo::exists(json_path()));
  }

  // save_now() writes whether or not a change is pending, and takes the place of the pending
  // write.
  void save_now_writes_once() {
    SessionManager s;
    s.set_save_delay(100);
    s.load();
    s.save_now();  // nothing pending: still writes
    QVERIFY(QFileInfo::exists(json_path()));

    s.set("title", "x");
    QVERIFY(s.save_pending());
    s.save_now();
    QVERIFY(!s.save_pending());
    QVERIFY(read_file(json_path()).contains("\"title\": \"x\""));
    QFile::remove(json_path());
    // Three times the delay: a write that save_now() had failed to cancel would have brought the
    // file back by now.
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(json_path()));
  }

  void texts_are_written_as_utf8() {
    SessionManager s;
    s.load();
    s.set("project.last_path", QString::fromUtf8("/home/zoë/Crème brûlée.lvx"));
    s.set("title", "line1\nline2\t\"q\" back\\slash /solidus \x01\x1f\x7f 😀");
    s.save_now();
    const QByteArray bytes = read_file(json_path());
    QVERIFY(bytes.contains("\"last_path\": \"/home/zoë/Crème brûlée.lvx\""));
    // Control characters below 0x20 are escaped, while 0x7f, the slash and characters beyond ASCII
    // are written as they are. The second literal is not raw because it has to hold the byte 0x7f
    // itself.
    QVERIFY(bytes.contains(R"("title": "line1\nline2\t\"q\" back\\slash /solidus \u0001\u001f)"
                           "\x7f 😀\""));
    QVERIFY(!bytes.endsWith('\n'));

    SessionManager again;
    again.load();
    JCOMPARE(again.get("title"), s.get("title"));
    QCOMPARE(again.get_string("project.last_path"), QString::fromUtf8("/home/zoë/Crème brûlée.lvx"));
  }

  // Numbers take the fewest digits that read back as the same value, and whole ones keep ".0". The
  // rows on both sides of each limit show where exponents begin: 0.0001 and 1e15 are written out,
  // 1e-05 and 1e16 are not.
  void number_layout_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.1") << 0.1 << "0.1";
    QTest::newRow("1.0") << 1.0 << "1.0";
    QTest::newRow("-0.0") << -0.0 << "-0.0";
    QTest::newRow("0.0001") << 0.0001 << "0.0001";
    QTest::newRow("1e-05") << 1e-05 << "1e-05";
    QTest::newRow("1e15") << 1e15 << "1000000000000000.0";
    QTest::newRow("1e16") << 1e16 << "1e+16";
    QTest::newRow("1.5e300") << 1.5e300 << "1.5e+300";
    QTest::newRow("2/3") << 2.0 / 3.0 << "0.6666666666666666";
    QTest::newRow("-123.456") << -123.456 << "-123.456";
  }
  void number_layout() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(SessionManager::to_file_text(Json(value))), text);
  }

  // A second load drops changes that were not saved. No event loop runs between set() and load(),
  // so the delayed write cannot have put "Ocean" in the file.
  void second_load_starts_afresh() {
    write_file(json_path(), R"({"theme": "Classic"})");
    SessionManager s;
    s.load();
    s.set("theme", "Ocean");
    Json& tree = s.load();
    JCOMPARE(tree["theme"], Json("Classic"));
    JCOMPARE(s.get("theme"), Json("Classic"));
  }

  void failed_write_is_reported_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("folder is a file") << "folder";
    QTest::newRow("temporary file is a folder") << "tmp";
    QTest::newRow("disk full") << "full";
  }
  void failed_write_is_reported() {
    QFETCH(QString, how);
    if (how == "folder") {
      // init() has removed the folder, so its name is free for a plain file, which keeps the
      // manager from creating the folder.
      write_file(_home.path() + "/.lorvis_crosswords", "not a folder");
    } else {
      write_file(json_path(), R"({"theme": "Classic"})");
      // A folder under this name cannot be opened as the temporary file.
      if (how == "tmp") QVERIFY(QDir().mkpath(folder() + "/session.tmp"));
    }
    SessionManager s;
    s.load();
    s.set("theme", "Ocean");
    s.set("notes", std::string(4000, 'x'));  // more than the full disk takes
    StdoutCapture out;
    {
      std::optional<testutil::FileSizeLimit> full;
      // The captured message goes to a file as well, so the limit cannot simply be 0: 1000 bytes
      // hold the message but not the 4000 of notes.
      if (how == "full") full.emplace(1000);  // room for the printed line
      s.save_now();
    }
    const QString printed = out.finish();
    QVERIFY2(printed.startsWith("[Session] Failed to save session: "), qPrintable(printed));
    QCOMPARE(printed.count('\n'), 1);
    JCOMPARE(s.get("theme"), Json("Ocean"));  // the tree keeps the change
    // The old file has to survive a failed write whole. In the "folder" row there is no such file
    // to compare.
    if (how != "folder") QCOMPARE(read_file(json_path()), QByteArray(R"({"theme": "Classic"})"));
    // init() removes a folder but not a plain file of that name, which would block the next row.
    // Where the name belongs to a real folder, this call fails and changes nothing.
    QFile::remove(_home.path() + "/.lorvis_crosswords");
    QDir(folder() + "/session.tmp").removeRecursively();
    QFile::remove(folder() + "/session.tmp");
  }
};

// No widgets are used, but the timers of the delayed write need the event loop of an application
// object.
QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
