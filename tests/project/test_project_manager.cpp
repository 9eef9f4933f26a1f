// The project manager: lifecycle, signals, Save As, the logged edits with
// their payloads, and undo and redo of every action type.

#include "project/project_lock.h"
#include "project/project_manager.h"
#include "project/project_test_util.h"

#include <QDir>
#include <QFloat16>  // QCOMPARE of JSON values weighs its qfloat16 overload
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

using namespace testutil;
using nlohmann::ordered_json;

namespace {

// Records the manager's signals in the order of emission; a dirty_changed
// also records whether a project was open while it was delivered.
struct Recorder {
  // Filled in place by the three lambdas in the constructor, which hold this object's address; a
  // copy of a recorder would receive nothing further. A whole sequence is compared at once, so the
  // order across different signals is checked as well as the counts.
  QStringList events;
  // Only signals sent after construction are recorded. The tests therefore build their starting
  // state first and attach the recorder last, just before the operation they measure.
  explicit Recorder(ProjectManager& pm) {
    QObject::connect(&pm, &ProjectManager::project_changed, &pm, [this] { events << "project"; });
    QObject::connect(&pm, &ProjectManager::undo_state_changed, &pm, [this] { events << "undo"; });
    // The lambda runs inside the emission, so is_open() is sampled at that moment and not
    // afterwards. A "dirty:false (closed)" entry therefore proves that the old project was already
    // gone when listeners heard about it, which matters to a slot that reads from the manager.
    QObject::connect(&pm, &ProjectManager::dirty_changed, &pm, [this, &pm](bool dirty) {
      events << QString("dirty:%1%2").arg(dirty ? "true" : "false", pm.is_open() ? "" : " (closed)");
    });
  }
};

// The rows of `words` as "word|clue|sort_order", in list order.
QStringList list_rows(const QString& path) {
  QStringList out;
  // The id settles the order between rows that share a sort_order, so the result is stable. The
  // rows are read by path and not through the manager, so a test sees what is stored in the file.
  // A word A with clue a at position 0 comes out as "A|a|0".
  for (const QStringList& row : query(path, "SELECT display_text, clue, sort_order FROM words ORDER BY sort_order, id"))
    out << row.join('|');
  return out;
}

// Lets QCOMPARE work on plain strings, so a failed undo or redo check prints the action type it
// got, or "none" when there was nothing to replay.
QString text_or_none(const std::optional<QString>& value) { return value ? *value : QString("none"); }

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name. All tests share one temporary folder and one running number, so a
// test must take its paths from new_path() or add the number itself where two tests could collide.
class TestProjectManager : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir _tmp;
  SteppingClock _clock;
  // Grows over the whole run and is not reset by init(), since the folder in _tmp also lives for
  // the whole run; starting again would hand out the name of a file that an earlier test left
  // behind.
  int _serial = 0;

  // Only builds a name and creates no file. With _serial at 4, new_path("copy") gives "copy5.lvx"
  // in the temporary folder, and the next call uses 6 whatever its prefix.
  QString new_path(const QString& name = "p") { return _tmp.filePath(QString("%1%2.lvx").arg(name).arg(++_serial)); }

  // A manager with a new project holding A|a, B|b, C|c at sort orders 0, 1, 2
  // and nothing in the log.
  void start(ProjectManager& pm, const QString& path) {
    // The clock is set before new_project(), so it is already in place while the project is being
    // created.
    pm.set_clock(_clock.fn());
    pm.new_project(path);
    // Written through db(), past the manager, so these words neither enter the undo log nor mark
    // the project dirty. Tests rely on both: the first logged action after start() is the only one
    // in the log, and is_dirty() is still false.
    pm.db()->set_words(words({{"A", "a"}, {"B", "b"}, {"C", "c"}}));
  }

 private slots:
  // Qt Test calls this before every test function and again before every data row, so each of them
  // begins with a clock in its initial state.
  void init() { _clock = SteppingClock{}; }

  // The state before any project is opened. db() is null here, so code that reaches past the
  // manager must have a project open first; path() gives nullopt and not an empty string.
  void fresh_manager() {
    ProjectManager pm;
    QVERIFY(!pm.is_open());
    QCOMPARE(pm.path(), std::nullopt);
    QCOMPARE(pm.project_name(), QString());
    QVERIFY(!pm.is_dirty());
    QVERIFY(!pm.can_undo());
    QVERIFY(!pm.can_redo());
    QCOMPARE(pm.db(), nullptr);
  }

  // With no project open, each edit, undo, save and close returns quietly: no exception, no
  // signal, and empty results from the getters. Callers need not test is_open() before these
  // calls.
  void without_a_project_nothing_happens() {
    ProjectManager pm;
    Recorder rec(pm);
    pm.add_word("A", "a");
    pm.remove_word("A");
    pm.edit_clue("A", "b");
    pm.set_title("T");
    pm.batch_import(words({{"A", "a"}}));
    pm.clear_all();
    QCOMPARE(pm.undo(), std::nullopt);
    QCOMPARE(pm.redo(), std::nullopt);
    pm.save_project();
    // With a project open, Save As creates missing parent folders. The check on "never" at the end
    // shows that the test for an open project comes before any folder is made.
    pm.save_project_as(_tmp.filePath("never/made.lvx"));
    pm.close_project();
    QVERIFY(pm.get_words().isEmpty());
    QCOMPARE(pm.get_title(), QString());
    QCOMPARE(rec.events, QStringList());
    QVERIFY(!QDir(_tmp.filePath("never")).exists());
  }

  // Each row starts from a state, runs one operation and gives the exact signal sequence. Where
  // several signals are sent, dirty_changed comes first, then project_changed, then
  // undo_state_changed. dirty_changed is sent only when the flag flips, so rows that start clean
  // and stay clean have no "dirty:" entry.
  void signal_order_data() {
    QTest::addColumn<QString>("state");  // none, clean, dirty, undone (clean with a redo)
    QTest::addColumn<QString>("op");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<bool>("open_after");
    const QStringList none;
    QTest::newRow("new, none open") << "none"
                                    << "new" << QStringList{"project", "undo"} << false << true;
    QTest::newRow("open, none open") << "none"
                                     << "open" << QStringList{"project", "undo"} << false << true;
    QTest::newRow("new over clean") << "clean"
                                    << "new" << QStringList{"project", "undo"} << false << true;
    // The old project is closed before the new one is made, so its dirty flag drops while nothing
    // is open. Only then do the project and undo signals of the new one follow.
    QTest::newRow("new over dirty") << "dirty"
                                    << "new" << QStringList{"dirty:false (closed)", "project", "undo"} << false << true;
    QTest::newRow("open over dirty") << "dirty"
                                     << "open" << QStringList{"dirty:false (closed)", "project", "undo"} << false
                                     << true;
    // The old project is given up before the missing file is noticed. The open throws, no project
    // is left, and the only trace in the signals is the dirty flag dropping.
    QTest::newRow("open missing over dirty") << "dirty"
                                             << "open missing" << QStringList{"dirty:false (closed)"} << true << false;
    // Same outcome as opening a missing file, but the old project was clean, so there is no flag
    // to flip and the failure sends no signal at all.
    QTest::newRow("open non-project over clean") << "clean"
                                                 << "open non-project" << none << true << false;
    QTest::newRow("save, none open") << "none"
                                     << "save" << none << false << false;
    // Saving a clean project still sends project_changed, but not dirty_changed, and a plain save
    // does not touch the undo state.
    QTest::newRow("save clean") << "clean"
                                << "save" << QStringList{"project"} << false << true;
    QTest::newRow("save dirty") << "dirty"
                                << "save" << QStringList{"dirty:false", "project"} << false << true;
    QTest::newRow("save as, none open") << "none"
                                        << "save as" << none << false << false;
    QTest::newRow("save as clean") << "clean"
                                   << "save as" << QStringList{"project", "undo"} << false << true;
    QTest::newRow("save as dirty") << "dirty"
                                   << "save as" << QStringList{"dirty:false", "project", "undo"} << false << true;
    // Unlike a failed open, a failed Save As keeps the current project: it stays open and dirty,
    // and nothing is signalled.
    QTest::newRow("save as onto a folder") << "dirty"
                                           << "save as folder" << none << true << true;
    QTest::newRow("close, none open") << "none"
                                      << "close" << none << false << false;
    // Closing a clean project sends no signal, not even project_changed. Code that calls
    // close_project() has to update itself; it cannot wait to be told.
    QTest::newRow("close clean") << "clean"
                                 << "close" << none << false << false;
    QTest::newRow("close dirty") << "dirty"
                                 << "close" << QStringList{"dirty:false (closed)"} << false << false;
    QTest::newRow("edit on clean") << "clean"
                                   << "add" << QStringList{"dirty:true", "undo"} << false << true;
    QTest::newRow("edit on dirty") << "dirty"
                                   << "add" << QStringList{"undo"} << false << true;
    // The flag flips on the first edit only, while undo_state_changed follows each edit.
    QTest::newRow("two edits on clean") << "clean"
                                        << "two edits" << QStringList{"dirty:true", "undo", "undo"} << false << true;
    // Undo counts as a change to the saved project: it starts from clean and leaves it dirty, just
    // as an edit would.
    QTest::newRow("undo") << "clean"
                          << "undo" << QStringList{"dirty:true", "undo"} << false << true;
    QTest::newRow("redo") << "undone"
                          << "redo" << QStringList{"dirty:true", "undo"} << false << true;
    QTest::newRow("redo with nothing undone") << "clean"
                                              << "redo" << none << false << true;
    // The "undone" state holds one action that is already undone, so the undo side is empty and
    // the call does nothing.
    QTest::newRow("undo with nothing done") << "undone"
                                            << "undo" << none << false << true;
    QTest::newRow("edits with nothing to do") << "clean"
                                              << "no-op edits" << none << false << true;
  }

  void signal_order() {
    QFETCH(QString, state);
    QFETCH(QString, op);
    QFETCH(QStringList, expected);
    QFETCH(bool, throws);
    QFETCH(bool, open_after);

    // The maker's scope ends before pm is created, which releases its hold on the file. Were it
    // still alive, opening `other` would be refused as open elsewhere.
    const QString other = new_path("other");
    {
      ProjectManager maker;
      maker.new_project(other);
    }
    const QString not_project = new_path("text");
    // SQLite itself accepts a file of zero bytes as an empty database, so the refusal expected for
    // this file has to come from the code above SQLite.
    write_file(not_project, QByteArray());

    ProjectManager pm;
    pm.set_clock(_clock.fn());
    if (state != "none") {
      pm.new_project(new_path());
      pm.add_word("A", "a");
      // The undo comes before the save because an undo marks the project dirty. In this order
      // "undone" ends up clean with one action to redo; the other way round it would be dirty.
      if (state == "undone") pm.undo();
      if (state != "dirty") pm.save_project();
    }
    // Read after the setup and before the operation, as the reference for the value that
    // dirty_changed has to carry.
    const bool dirty_before = pm.is_dirty();
    Recorder rec(pm);
    QSignalSpy project_spy(&pm, &ProjectManager::project_changed);
    QSignalSpy undo_spy(&pm, &ProjectManager::undo_state_changed);
    QSignalSpy dirty_spy(&pm, &ProjectManager::dirty_changed);

    bool threw = false;
    try {
      // Exactly one branch runs per row. The names must match the "op" column word for word; an
      // unknown one ends in QFAIL, so a typing error in the table cannot pass as an operation that
      // does nothing.
      if (op == "new")
        pm.new_project(new_path());
      else if (op == "open")
        pm.open_project(other);
      else if (op == "open missing")
        pm.open_project(_tmp.filePath("missing.lvx"));
      else if (op == "open non-project")
        pm.open_project(not_project);
      else if (op == "save")
        pm.save_project();
      else if (op == "save as")
        pm.save_project_as(new_path("copy"));
      else if (op == "save as folder")
        pm.save_project_as(_tmp.path());
      else if (op == "close")
        pm.close_project();
      else if (op == "add")
        pm.add_word("NEW");
      else if (op == "two edits") {
        pm.add_word("NEW");
        pm.edit_clue("NEW", "clue");
      } else if (op == "undo")
        pm.undo();
      else if (op == "redo")
        pm.redo();
      else if (op == "no-op edits") {
        // Six ways to change nothing: removing or editing a word that is not there, giving A the
        // clue it already has, setting the empty title that is already set, importing a word the
        // project already holds, and importing an empty list. None of them may log, signal or mark
        // the project dirty.
        pm.remove_word("MISSING");
        pm.edit_clue("MISSING", "x");
        pm.edit_clue("A", "a");
        pm.set_title("");
        pm.batch_import(words({{"A", "other clue"}}));
        pm.batch_import({});
      } else
        QFAIL("unknown op");
    } catch (const ProjectError&) {
      // Only ProjectError counts as the expected failure. Another exception type is not caught
      // here and makes the test fail.
      threw = true;
    }

    QCOMPARE(threw, throws);
    QCOMPARE(rec.events, expected);
    QCOMPARE(project_spy.count(), int(expected.count("project")));
    QCOMPARE(undo_spy.count(), int(expected.count("undo")));
    // The filter matches on a part of the text, so it counts "dirty:false" and "dirty:false
    // (closed)" alike, while the two counts above need the whole entry to be equal.
    QCOMPARE(dirty_spy.count(), int(expected.filter("dirty:").count()));
    // A change signal must carry the opposite of the earlier state. This also means at most one
    // flip per operation: a second one would carry the starting value again and fail here.
    for (const QList<QVariant>& args : dirty_spy) QCOMPARE(args.at(0).toBool(), !dirty_before);
    QCOMPARE(pm.is_open(), open_after);
    if (!open_after) QCOMPARE(pm.path(), std::nullopt);
  }

  // A stored title wins over the file name; the file name is used only when the title is empty.
  void project_name_data() {
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("stored title") << "quiz.lvx"
                                  << "Birds"
                                  << "Birds";
    // Only an empty title falls back to the file name. Spaces are kept and not trimmed.
    QTest::newRow("blank title is a title") << "quiz.lvx"
                                            << "   "
                                            << "   ";
    QTest::newRow("file stem") << "Spring Quiz.lvx"
                               << ""
                               << "Spring Quiz";
    QTest::newRow("last extension only") << "week.12.lvx"
                                         << ""
                                         << "week.12";
    QTest::newRow("no extension") << "crossword"
                                  << ""
                                  << "crossword";
    // Cutting at the last dot would leave an empty name here, so the whole file name is used.
    QTest::newRow("leading dot") << ".lvx"
                                 << ""
                                 << ".lvx";
  }

  void project_name() {
    QFETCH(QString, file_name);
    QFETCH(QString, title);
    QFETCH(QString, name);
    // The rows use fixed file names, "quiz.lvx" twice among them, so each row gets a folder of its
    // own. The folder is not created here: new_project() makes the missing parent.
    const QString dir = _tmp.filePath(QString("names%1").arg(++_serial));
    ProjectManager pm;
    pm.new_project(dir + "/" + file_name);
    // Set on the database directly because only the lookup is under test; no action is logged.
    pm.db()->set_title(title);
    QCOMPARE(pm.project_name(), name);
    pm.close_project();
    QCOMPARE(pm.project_name(), QString());
  }

  // Each row follows one action through its life: the word list after the edit, the JSON text
  // stored in the log, then the list after undo and after redo. The columns are separate because
  // undo does not always bring back the sort orders it started from, as the clear_all row shows.
  void replay_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QStringList>("undone");
    QTest::addColumn<QStringList>("redone");
    // Matches what start() writes. If that helper changes its words, this list and the expected
    // rows below must change with it.
    const QStringList start{"A|a|0", "B|b|1", "C|c|2"};
    QTest::newRow("add_word") << "add_word" << QStringList{"A|a|0", "B|b|1", "C|c|2", "NEW|fresh|3"}
                              << R"({"word": "NEW", "clue": "fresh"})" << start
                              << QStringList{"A|a|0", "B|b|1", "C|c|2", "NEW|fresh|3"};
    QTest::newRow("add_word without clue")
        << "add_word without clue" << QStringList{"A|a|0", "B|b|1", "C|c|2", "NEW||3"}
        << R"({"word": "NEW", "clue": ""})" << start << QStringList{"A|a|0", "B|b|1", "C|c|2", "NEW||3"};
    // Removal leaves a gap: B and C keep 1 and 2 and are not renumbered. The payload has to carry
    // sort_order 0, since that is what lets undo put A back in front and not at the end.
    QTest::newRow("remove_word at position 0")
        << "remove_word" << QStringList{"B|b|1", "C|c|2"} << R"({"word": "A", "clue": "a", "sort_order": 0})" << start
        << QStringList{"B|b|1", "C|c|2"};
    // The clue holds accented letters, quotes and a line break. In the stored text the letters
    // stay as UTF-8, while the quotes and the line break are escaped as JSON requires.
    QTest::newRow("edit_clue") << "edit_clue" << QStringList{"A|a|0", "B|Été \"hot\"\n|1", "C|c|2"}
                               << QString::fromUtf8(
                                      "{\"word\": \"B\", \"old_clue\": \"b\", "
                                      "\"new_clue\": \"Été \\\"hot\\\"\\n\"}")
                               << start << QStringList{"A|a|0", "B|Été \"hot\"\n|1", "C|c|2"};
    QTest::newRow("set_title") << "set_title" << start
                               << QString::fromUtf8("{\"old_title\": \"\", \"new_title\": \"Über Quiz\"}") << start
                               << start;
    // The import also offers A, which the project already has, so it is left out of both the list
    // and the payload. The comparison is case-sensitive, so "a" is new. Duplicates inside the
    // batch are both kept: D appears at 3 and again at 5. Logging only what was really added keeps
    // undo from removing the A that was there before.
    QTest::newRow("batch_import") << "batch_import"
                                  << QStringList{"A|a|0", "B|b|1", "C|c|2", "D|d|3", "a|lower|4", "D|d2|5"}
                                  << R"({"words": [{"word": "D", "clue": "d"}, {"word": "a", "clue": "lower"}, )"
                                     R"({"word": "D", "clue": "d2"}]})"
                                  << start << QStringList{"A|a|0", "B|b|1", "C|c|2", "D|d|3", "a|lower|4", "D|d2|5"};
    // The payload keeps the words in order but no positions. Undo adds them to an empty list,
    // where numbering begins at 1, so A, B and C return at 1, 2 and 3 and not at 0, 1 and 2. The
    // order is the same, which is what the user sees.
    QTest::newRow("clear_all") << "clear_all" << QStringList{}
                               << R"({"words": [{"word": "A", "clue": "a"}, {"word": "B", "clue": "b"}, )"
                                  R"({"word": "C", "clue": "c"}]})"
                               << QStringList{"A|a|1", "B|b|2", "C|c|3"} << QStringList{};
  }

  void replay() {
    QFETCH(QString, action);
    QFETCH(QStringList, after);
    QFETCH(QString, payload);
    QFETCH(QStringList, undone);
    QFETCH(QStringList, redone);
    const QString path = new_path();
    ProjectManager pm;
    start(pm, path);

    if (action == "add_word")
      pm.add_word("NEW", "fresh");
    else if (action == "add_word without clue")
      pm.add_word("NEW");
    else if (action == "remove_word")
      pm.remove_word("A");
    else if (action == "edit_clue")
      pm.edit_clue("B", QString::fromUtf8("Été \"hot\"\n"));
    else if (action == "set_title")
      pm.set_title(QString::fromUtf8("Über Quiz"));
    else if (action == "batch_import")
      pm.batch_import(words({{"A", "dup"}, {"D", "d"}, {"a", "lower"}, {"D", "d2"}}));
    else if (action == "clear_all")
      pm.clear_all();
    // Some row names add a description after the action type. "add_word without clue" is cut at
    // the first space to give the logged type "add_word".
    const QString type = action.section(' ', 0, 0);
    const QString title = action == "set_title" ? QString::fromUtf8("Über Quiz") : QString();

    QCOMPARE(list_rows(path), after);
    QCOMPARE(pm.get_title(), title);
    // Exactly one row is expected, with its payload compared as text, so key order and spacing are
    // part of the check. A change in how the JSON is written fails here even if it means the same.
    QCOMPARE(query(path, "SELECT action_type, data_json, undone FROM undo_history"),
             (QList<QStringList>{{type, payload, "0"}}));
    QVERIFY(pm.is_dirty());
    QVERIFY(pm.can_undo());

    // Clears the dirty flag, so that the check after the undo shows the undo itself setting it
    // again.
    pm.save_project();
    QCOMPARE(text_or_none(pm.undo()), type);
    QCOMPARE(list_rows(path), undone);
    QCOMPARE(pm.get_title(), QString());
    QVERIFY(pm.is_dirty());
    QVERIFY(!pm.can_undo());
    QVERIFY(pm.can_redo());

    QCOMPARE(text_or_none(pm.redo()), type);
    QCOMPARE(list_rows(path), redone);
    QCOMPARE(pm.get_title(), title);
    // Undo and redo reuse the logged row: after the round trip there is still one row, its payload
    // unchanged and its undone mark back at 0. A redo does not log a new action.
    QCOMPARE(query(path, "SELECT data_json, undone FROM undo_history"), (QList<QStringList>{{payload, "0"}}));
  }

  void undo_restores_the_exact_clue_list_after_clear_then_redo_empties() {
    ProjectManager pm;
    const QString path = new_path();
    start(pm, path);
    pm.clear_all();
    pm.set_title("");  // the Clear command's title step: nothing to log here
    QCOMPARE(query(path, "SELECT COUNT(*) FROM undo_history"), (QList<QStringList>{{"1"}}));
    pm.undo();
    // show() gives word and clue without the sort order, so this holds although undo numbers the
    // words from 1.
    QCOMPARE(show(pm.get_words()), QStringList({"A|a", "B|b", "C|c"}));
    pm.redo();
    QVERIFY(pm.get_words().isEmpty());
    pm.clear_all();  // nothing to clear: nothing logged, the redo side stays empty
    QCOMPARE(query(path, "SELECT COUNT(*) FROM undo_history"), (QList<QStringList>{{"1"}}));
  }

  // Traced through: X and Y are logged, Y is undone, and the removal of a missing word leaves Y
  // redoable. Adding Z is a real edit and discards Y, so the next undo takes back Z and leaves X
  // as the last word.
  void new_edit_drops_the_redo_side() {
    ProjectManager pm;
    const QString path = new_path();
    start(pm, path);
    pm.add_word("X");
    pm.add_word("Y");
    pm.undo();
    pm.remove_word("MISSING");  // nothing to do: the undone action stays
    QVERIFY(pm.can_redo());
    pm.add_word("Z");
    QVERIFY(!pm.can_redo());
    QCOMPARE(pm.redo(), std::nullopt);
    QCOMPARE(text_or_none(pm.undo()), QString("add_word"));
    QCOMPARE(show(pm.get_words()), QStringList({"A|a", "B|b", "C|c", "X|"}));
  }

  // Title changes are not merged. Each set_title() with a new value is an undo step of its own, so
  // "H" then "Hi" takes two undos to get back to the empty title.
  void typing_a_title_logs_every_keystroke() {
    ProjectManager pm;
    start(pm, new_path());
    pm.set_title("H");
    pm.set_title("Hi");
    QCOMPARE(pm.project_name(), QString("Hi"));
    pm.undo();
    QCOMPARE(pm.get_title(), QString("H"));
    pm.undo();
    QCOMPARE(pm.get_title(), QString());
    QVERIFY(!pm.can_undo());
  }

  // An action type the manager has no replay for still moves between the undo and redo sides and
  // reports its type, but the words stay as they are. Such an entry therefore does not block the
  // older actions below it.
  void action_of_another_type_is_marked_only() {
    ProjectManager pm;
    const QString path = new_path();
    start(pm, path);
    // push_action() on the database logs without going through the manager, so the project is
    // still clean and the undo below is what sends "dirty:true".
    pm.db()->push_action("rename_grid", {{"anything", 1}});
    const QStringList before = list_rows(path);
    Recorder rec(pm);
    QCOMPARE(text_or_none(pm.undo()), QString("rename_grid"));
    QCOMPARE(list_rows(path), before);
    QCOMPARE(rec.events, QStringList({"dirty:true", "undo"}));
    QCOMPARE(text_or_none(pm.redo()), QString("rename_grid"));
    QCOMPARE(list_rows(path), before);
  }

  void payload_without_a_required_key_fails_and_stays() {
    ProjectManager pm;
    const QString path = new_path();
    start(pm, path);
    // Undoing add_word needs to know which word to take out, and this payload has only a clue.
    pm.db()->push_action("add_word", {{"clue", "no word"}});
    const QStringList log = log_rows(path);
    Recorder rec(pm);
    // The failed undo must leave the action on the undo side. The second attempt then meets the
    // same entry and fails the same way; had the first one marked it undone, undo would find
    // nothing and return without throwing.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        pm.undo();
        QFAIL("undo succeeded");
      } catch (const ProjectError& e) {
        QCOMPARE(e.kind(), ProjectError::Kind::PAYLOAD);
        QVERIFY(e.message().contains("word"));
      }
    }
    QCOMPARE(log_rows(path), log);
    QCOMPARE(rec.events, QStringList());
    // A transaction left open by the failure would take in later writes, so it has to be rolled
    // back before the exception reaches the caller.
    QVERIFY(!pm.db()->connection().in_transaction());
  }

  // An undo or redo replays and marks in one commit: a failure anywhere leaves
  // the file as it was, and the retry after the cause is gone gives each row
  // exactly once.
  void replay_is_all_or_nothing_data() {
    // Triggers placed in the file make one chosen SQL statement fail, either part way through the
    // words or at the marking of the log entry. "retried" is the word list once the trigger is
    // gone and the same call has succeeded.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QStringList>("retried");
    // Y is the middle word of X, Y, Z, so another word's removal comes before the failure
    // whichever end the undo starts from. That removal has to be rolled back.
    const QString refuse_delete_y =
        "CREATE TRIGGER refuse BEFORE DELETE ON words WHEN OLD.display_text = 'Y' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    // Z is last in the list, so X and Y have already been inserted when the refusal comes; both
    // must vanish again.
    const QString refuse_insert_z =
        "CREATE TRIGGER refuse BEFORE INSERT ON words WHEN NEW.display_text = 'Z' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    // Any update of the log is refused. The word changes alone would succeed here, so these rows
    // show that they do not outlive a failed mark.
    const QString refuse_mark =
        "CREATE TRIGGER refuse BEFORE UPDATE ON undo_history BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    QTest::newRow("undo import, replay fails part way") << "import"
                                                        << "undo" << refuse_delete_y << QStringList{};
    QTest::newRow("undo import, mark fails") << "import"
                                             << "undo" << refuse_mark << QStringList{};
    QTest::newRow("redo import, replay fails part way")
        << "import undone"
        << "redo" << refuse_insert_z << QStringList{"X|x|1", "Y|y|2", "Z|z|3"};
    QTest::newRow("undo clear, replay fails part way")
        << "clear"
        << "undo" << refuse_insert_z << QStringList{"X|x|1", "Y|y|2", "Z|z|3"};
    QTest::newRow("redo clear, mark fails") << "clear undone"
                                            << "redo" << refuse_mark << QStringList{};
  }

  void replay_is_all_or_nothing() {
    QFETCH(QString, setup);
    QFETCH(QString, op);
    QFETCH(QString, trigger);
    QFETCH(QStringList, retried);
    const QString path = new_path();
    ProjectManager pm;
    pm.set_clock(_clock.fn());
    pm.new_project(path);
    const WordList xyz = words({{"X", "x"}, {"Y", "y"}, {"Z", "z"}});
    if (setup.startsWith("import")) {
      pm.batch_import(xyz);
    } else {
      // Added through the database and so not logged. In both branches the log then holds exactly
      // one action, the import or the clear, and the undo below can only mean that one.
      pm.db()->batch_add_words(xyz);
      pm.clear_all();
    }
    if (setup.endsWith("undone")) pm.undo();
    // Saved so that is_dirty() is false before the failure; the check after it would otherwise
    // prove nothing.
    pm.save_project();

    // Installed only after the setup, because the edits and the undo above would trip over the
    // same trigger.
    exec(path, trigger.toUtf8().constData());
    const QStringList words_before = list_rows(path);
    const QStringList log_before = log_rows(path);
    Recorder rec(pm);
    try {
      op == "undo" ? pm.undo() : pm.redo();
      QFAIL("the replay succeeded");
    } catch (const ProjectError& e) {
      // The text comes from RAISE in the trigger, so this also confirms that the failure is the
      // planned one and that SQLite's message reaches the caller unchanged.
      QCOMPARE(e.message(), QString("refused"));
    }
    QCOMPARE(list_rows(path), words_before);
    QCOMPARE(log_rows(path), log_before);
    QCOMPARE(rec.events, QStringList());
    QVERIFY(!pm.is_dirty());

    // An unrelated write that commits carries nothing of the failed replay.
    pm.db()->set_layout_seed(5);
    QCOMPARE(list_rows(path), words_before);
    QCOMPARE(log_rows(path), log_before);

    exec(path, "DROP TRIGGER refuse");
    QCOMPARE(text_or_none(op == "undo" ? pm.undo() : pm.redo()),
             QString(setup.startsWith("import") ? "batch_import" : "clear_all"));
    // The full list with sort orders is compared, so a row left over from the failed attempt would
    // show up as a duplicate or as shifted numbers.
    QCOMPARE(list_rows(path), retried);
  }

  void edit_and_its_action_are_written_together() {
    const QString path = new_path();
    ProjectManager pm;
    start(pm, path);
    // Here the log insert fails and not the change to the words. Both belong to one transaction,
    // so the word edit has to go back as well; otherwise the file would hold a change that no undo
    // could reach.
    exec(path, "CREATE TRIGGER refuse BEFORE INSERT ON undo_history BEGIN SELECT RAISE(ABORT, 'log full'); END;");
    Recorder rec(pm);
    QVERIFY_THROWS_EXCEPTION(ProjectError, pm.add_word("LOST"));
    QVERIFY_THROWS_EXCEPTION(ProjectError, pm.clear_all());
    // LOST is absent and the clear has removed nothing, so both edits were rolled back completely.
    QCOMPARE(list_rows(path), QStringList({"A|a|0", "B|b|1", "C|c|2"}));
    QCOMPARE(rec.events, QStringList());
    QVERIFY(!pm.is_dirty());
  }

  void log_survives_close_and_reopen() {
    const QString path = new_path();
    {
      // This manager goes out of scope without save_project() or close_project(). The edits are
      // found again all the same, since each one is written to the file when it is made; saving is
      // not what stores them.
      ProjectManager pm;
      start(pm, path);
      pm.add_word("D", "d");
      pm.edit_clue("A", "changed");
      pm.set_title("Kept");
      pm.undo();  // the title change is undone
    }
    ProjectManager pm;
    pm.open_project(path);
    // A project is clean after opening even though its last edits were never followed by a save.
    // The dirty flag belongs to the session and not to the file.
    QVERIFY(!pm.is_dirty());
    QVERIFY(pm.can_undo());
    QVERIFY(pm.can_redo());
    // The undone title is the only entry on the redo side. After it is redone, the undos run
    // backwards through all three edits: title, clue, then the added word.
    QCOMPARE(text_or_none(pm.redo()), QString("set_title"));
    QCOMPARE(pm.get_title(), QString("Kept"));
    QCOMPARE(text_or_none(pm.undo()), QString("set_title"));
    QCOMPARE(text_or_none(pm.undo()), QString("edit_clue"));
    QCOMPARE(text_or_none(pm.undo()), QString("add_word"));
    QCOMPARE(show(pm.get_words()), QStringList({"A|a", "B|b", "C|c"}));
    QVERIFY(!pm.can_undo());
  }

  void new_project_over_an_existing_file_is_empty() {
    const QString path = new_path();
    ProjectManager pm;
    start(pm, path);
    pm.add_word("D");
    pm.set_title("Old");
    pm.db()->set_layout_seed(11);
    // The manager holds this file itself, so it has to let go of it before the path can be taken
    // again. Words, title, log and layout seed must all be gone, which shows that the old content
    // is replaced and not reused.
    pm.new_project(path);  // the open project itself, replaced
    QVERIFY(pm.get_words().isEmpty());
    QCOMPARE(pm.get_title(), QString());
    QVERIFY(!pm.can_undo());
    QCOMPARE(pm.db()->get_layout_seed(), std::nullopt);
    QCOMPARE(query(path, "SELECT COUNT(*) FROM undo_history"), (QList<QStringList>{{"0"}}));
  }

  void open_failure_leaves_no_project() {
    const QString path = new_path();
    write_file(path, "not a crossword");
    ProjectManager pm;
    // A project is open first, so the checks after the failure show that it was closed and that
    // the manager did not fall back to it.
    start(pm, new_path());
    try {
      pm.open_project(path);
      QFAIL("opened a text file");
    } catch (const ProjectError& e) {
      QCOMPARE(e.message(), QString("file is not a database"));
    }
    QVERIFY(!pm.is_open());
    QCOMPARE(pm.path(), std::nullopt);
    // A failed open must not alter the file: what the user picked by mistake is still there byte
    // for byte.
    QCOMPARE(file_bytes(path), QByteArray("not a crossword"));
    try {
      pm.open_project(_tmp.filePath("gone.lvx"));
      QFAIL("opened a missing file");
    } catch (const ProjectError& e) {
      QCOMPARE(e.message(), "Project file not found: " + _tmp.filePath("gone.lvx"));
    }
  }

  void save_as_copies_everything_into_new_folders() {
    const QString path = new_path();
    ProjectManager pm;
    start(pm, path);
    pm.add_word("D", "d");
    pm.set_title("Copied");
    pm.edit_clue("A", "new a");
    // Leaves the title step on the undo side and the clue change on the redo side, so both
    // directions can be tried on the copy.
    pm.undo();  // one undone action travels with the copy
    pm.db()->set_layout_seed(1234);
    const auto meta_before = query(path, "SELECT key, value FROM project_meta ORDER BY key");
    const QStringList words_before = word_rows(path);
    const QStringList log_before = log_rows(path);
    QVERIFY(pm.is_dirty());

    // Neither "deep" nor "er" exists yet, so Save As has to create both levels.
    const QString copy = _tmp.filePath("deep/er/copy.lvx");
    pm.save_project_as(copy);
    QCOMPARE(pm.path(), std::optional<QString>(copy));
    QVERIFY(pm.is_open());
    QVERIFY(!pm.is_dirty());
    QVERIFY(pm.can_undo());
    QVERIFY(pm.can_redo());
    QCOMPARE(query(copy, "SELECT key, value FROM project_meta ORDER BY key"), meta_before);
    QCOMPARE(word_rows(copy), words_before);
    QCOMPARE(log_rows(copy), log_before);
    QCOMPARE(query(copy, "PRAGMA journal_mode"), (QList<QStringList>{{"wal"}}));

    // The old file is closed and stays as it was; edits go to the copy.
    QVERIFY(!QFile::exists(path + "-wal"));
    // The redo changes A's clue in the copy only. The old file still has its words and log as they
    // were before Save As, which shows that the manager's connection has moved over.
    QCOMPARE(text_or_none(pm.redo()), QString("edit_clue"));
    QCOMPARE(word_rows(path), words_before);
    QCOMPARE(log_rows(path), log_before);
    QVERIFY(word_rows(copy).contains("A|new a|0"));
  }

  // The open project's file is deleted (a file manager, an unplugged drive):
  // nothing is written into the void, and a Save As copies the whole project
  // from what the manager still holds, history included.
  void save_as_rescues_a_project_whose_file_has_gone_data() {
    // Both rows lose the file in the same way; they differ in where the rescue goes.
    QTest::addColumn<bool>("same_path");  // saved again where the file was, another file now there
    QTest::newRow("new name") << false;
    QTest::newRow("old name, another file there") << true;
  }

  void save_as_rescues_a_project_whose_file_has_gone() {
    QFETCH(bool, same_path);
    const QString path = new_path();
    ProjectManager pm;
    start(pm, path);
    pm.add_word("D", "d");
    pm.set_title("Rescued");
    pm.undo();  // the undone title travels too
    const auto meta_before = query(path, "SELECT key, value FROM project_meta ORDER BY key");
    const QStringList words_before = word_rows(path);
    const QStringList log_before = log_rows(path);
    // QFile::remove() fails for a missing file, so this also shows that all three files exist
    // while the project is open. Removing a name does not take the data from a process that has
    // the file open, which is why the manager can still read the project afterwards.
    for (const char* suffix : {"", "-wal", "-shm"}) QVERIFY(QFile::remove(path + suffix));
    QVERIFY(pm.has_moved());

    Recorder rec(pm);
    // An edit, a redo and a save must all throw here. Writes would still succeed on the removed
    // file, but they would be lost as soon as the manager closed it.
    QVERIFY_THROWS_EXCEPTION(ProjectError, pm.add_word("LOST"));
    QVERIFY_THROWS_EXCEPTION(ProjectError, pm.redo());
    QVERIFY_THROWS_EXCEPTION(ProjectError, pm.save_project());
    QCOMPARE(rec.events, QStringList());
    // The refused save must not clear the flag, or a window could close without asking about
    // changes that exist nowhere on disk.
    QVERIFY(pm.is_dirty());

    if (same_path) {  // made elsewhere and moved in: the path is still this manager's to edit
      // Making the other project directly at `path` would be refused, because the first manager
      // still holds that path. It is therefore made under another name, closed, and renamed into
      // place.
      const QString elsewhere = new_path("other");
      ProjectManager other;
      other.new_project(elsewhere);
      other.add_word("OTHER");
      other.close_project();
      QVERIFY(QFile::rename(elsewhere, path));
    }
    const QString copy = same_path ? path : _tmp.filePath("rescue/copy.lvx");
    pm.save_project_as(copy);
    QCOMPARE(rec.events, QStringList({"dirty:false", "project", "undo"}));
    QVERIFY(!pm.has_moved());
    QCOMPARE(query(copy, "SELECT key, value FROM project_meta ORDER BY key"), meta_before);
    QCOMPARE(word_rows(copy), words_before);
    QCOMPARE(log_rows(copy), log_before);
    QCOMPARE(text_or_none(pm.redo()), QString("set_title"));
    QCOMPARE(pm.get_title(), QString("Rescued"));
    pm.add_word("E");
    // A to D take positions 0 to 3, so E lands at 4. Reading it from the copy's path shows that
    // edits reach the new file and no longer the deleted one.
    QCOMPARE(list_rows(copy).last(), QString("E||4"));
  }

  void save_as_onto_the_open_file() {
    const QString path = new_path();
    ProjectManager pm;
    start(pm, path);
    pm.add_word("D", "d");
    const QStringList words_before = word_rows(path);
    const QStringList log_before = log_rows(path);
    Recorder rec(pm);
    // Source and target are the same file. The manager must not take its own hold on the path for
    // another window's, and must not empty the file before reading it.
    pm.save_project_as(path);
    QCOMPARE(rec.events, QStringList({"dirty:false", "project", "undo"}));
    QVERIFY(pm.is_open());
    QCOMPARE(word_rows(path), words_before);
    QCOMPARE(log_rows(path), log_before);
    pm.add_word("E");
    QCOMPARE(word_rows(path).size(), words_before.size() + 1);
  }

  // Each target makes Save As fail at a different point, from the path itself to the opening of a
  // copy already made.
  void save_as_failure_keeps_the_project_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a file that is not a database") << "text";
    QTest::newRow("below a file") << "below file";
    QTest::newRow("the copy cannot be opened") << "unopenable copy";
  }

  void save_as_failure_keeps_the_project() {
    QFETCH(QString, target);
    const QString path = new_path();
    ProjectManager pm;
    start(pm, path);
    pm.add_word("D", "d");
    QString destination;
    if (target == "folder") {
      destination = _tmp.filePath(QString("folder%1").arg(++_serial));
      QDir().mkpath(destination);
    } else {
      destination = _tmp.filePath(QString("blocker%1.txt").arg(++_serial));
      write_file(destination, QByteArray("plain text, no database here\n").repeated(200));
      // The parent of the target is now a regular file, so no folder can be created there and the
      // copy has no place to go.
      if (target == "below file") destination += "/copy.lvx";
    }
    if (target == "unopenable copy") {
      // The copy carries a project without its schema version and a trigger
      // that refuses to write one, so opening the copy fails after it connected.
      destination = new_path("copy");
      // Run on the file after it was opened. The open project goes on working without the version
      // row, as the edits at the end show; only opening the copy needs it.
      exec(path,
           "DELETE FROM project_meta WHERE key = 'schema_version';"
           "CREATE TRIGGER refuse BEFORE INSERT ON project_meta WHEN NEW.key = 'schema_version' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    const QByteArray destination_before = file_bytes(destination);
    Recorder rec(pm);
    QVERIFY_THROWS_EXCEPTION(ProjectError, pm.save_project_as(destination));
    QCOMPARE(rec.events, QStringList());
    QVERIFY(pm.is_open());
    QVERIFY(pm.is_dirty());
    QCOMPARE(pm.path(), std::optional<QString>(path));
    // The last row is left out because its copy has already been written when opening it fails. In
    // the other rows the target has to be as it was.
    if (target != "unopenable copy") QCOMPARE(file_bytes(destination), destination_before);
    // Still editable, and the edits land in the project that stayed open.
    pm.add_word("E");
    // Taking position 4 shows that D at 3 is still in the project and that the failed copy left
    // nothing in its word list.
    QCOMPARE(word_rows(path).last(), QString("E||4"));
    QCOMPARE(text_or_none(pm.undo()), QString("add_word"));
  }

  // A project is edited by one manager (one window, in this copy of the
  // program or another) at a time. Another that reaches for it by any road
  // is refused before it touches the file, whatever the spelling of the path.
  void project_open_elsewhere_is_refused_data() {
    QTest::addColumn<QString>("holder");   // how the first manager came to the project
    QTest::addColumn<QString>("attempt");  // what the second one tries
    QTest::addColumn<QString>("spelling");
    QTest::newRow("opened, open") << "open"
                                  << "open"
                                  << "same";
    QTest::newRow("new, new over it") << "new"
                                      << "new"
                                      << "same";
    QTest::newRow("saved as, open") << "save as"
                                    << "open"
                                    << "same";
    QTest::newRow("opened, save as onto it") << "open"
                                             << "save as"
                                             << "same";
    QTest::newRow("opened, open through a symbolic link") << "open"
                                                          << "open"
                                                          << "link";
    QTest::newRow("new, new through a folder and back") << "new"
                                                        << "new"
                                                        << "dotdot";
  }

  void project_open_elsewhere_is_refused() {
    QFETCH(QString, holder);
    QFETCH(QString, attempt);
    QFETCH(QString, spelling);
    const QString path = new_path("held");
    ProjectManager first;
    // Three ways to come to hold a project. For "open" the maker has to close it first, or the
    // first manager would itself be refused.
    if (holder == "open") {
      ProjectManager maker;
      start(maker, path);
      maker.close_project();
      first.open_project(path);
    } else if (holder == "new") {
      start(first, path);
    } else {
      start(first, new_path());
      first.save_project_as(path);
    }
    first.add_word("MINE", "kept");
    const QStringList rows_before = word_rows(path);

    QString target = path;
    if (spelling == "link") {
      target = _tmp.filePath(QString("link%1.lvx").arg(++_serial));
      QVERIFY(QFile::link(path, target));
    } else if (spelling == "dotdot") {
      // The folder has to exist, since the system walks through "sub" before it goes back up; with
      // it missing, the path would lead nowhere.
      QVERIFY(QDir(_tmp.path()).mkpath("sub"));
      target = _tmp.path() + "/sub/../" + QFileInfo(path).fileName();
    }
    ProjectManager second;
    const QString own = new_path("own");
    start(second, own);
    Recorder rec(second);
    try {
      // One of the three runs, depending on the row. Each has to throw, so reaching QFAIL means
      // the second manager got hold of the project.
      if (attempt == "open") second.open_project(target);
      if (attempt == "new") second.new_project(target);
      if (attempt == "save as") second.save_project_as(target);
      QFAIL("reached a project open elsewhere");
    } catch (const ProjectError& e) {
      // The message names the path as the caller gave it, link or detour included, although the
      // conflict is found on the file behind it.
      QCOMPARE(e.message(), target + " is open in another window of the program");
      QCOMPARE(e.kind(), ProjectError::Kind::LOCKED);
    }
    if (attempt == "save as") {  // refused before anything: the second keeps its own project
      QCOMPARE(rec.events, QStringList());
      QCOMPARE(second.path(), std::optional<QString>(own));
    } else {
      // Open and New give up the current project before they reach for the next one, so the second
      // manager is left with none. Save As checks the target first and keeps its own.
      QVERIFY(!second.is_open());
    }

    // The first's project is whole, SQLite's locks on it are intact, and it
    // goes on taking edits.
    QCOMPARE(word_rows(path), rows_before);
    // On POSIX systems a process loses all its record locks on a file as soon as it closes any
    // descriptor for it. Both managers live in this process, so a second one that opened the file
    // just to look would strip the first one's locks. The refusal has to come before that.
    QVERIFY(project_locked(path));
    first.add_word("MORE");
    QCOMPARE(word_rows(path).size(), rows_before.size() + 1);

    // Once the first lets go, the project is free.
    first.close_project();
    second.open_project(target);
    QVERIFY(show(second.get_words()).contains("MINE|kept"));
  }

  // File > Open of the project that the window has open: the manager lets go
  // of it first, so it opens again. Closed, it leaves nothing beside the file.
  void reopening_its_own_project() {
    // A folder of its own, so that the listing at the end shows only what this project leaves
    // behind.
    const QString folder = _tmp.filePath(QString("own%1").arg(++_serial));
    const QString path = folder + "/own.lvx";
    ProjectManager pm;
    start(pm, path);
    pm.add_word("D", "d");
    pm.open_project(path);
    QCOMPARE(show(pm.get_words()), QStringList({"A|a", "B|b", "C|c", "D|d"}));
    pm.save_project_as(path);
    pm.add_word("E");
    pm.close_project();
    // The list includes hidden files, so a leftover "-wal", "-shm" or lock file would show.
    // Reopening and saving onto itself must not leave a second hold behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"own.lvx"}));
    ProjectManager other;
    other.open_project(path);
    QCOMPARE(other.get_words().size(), 5);
  }

  // The lock file of a copy of the program that is no longer running (killed,
  // or the machine went down) does not keep the project from opening; one
  // whose owner runs does, however long it has held it.
  void lock_of_a_copy_that_is_gone_data() {
    // "owner" says what has become of the process named in the lock file, and "taken_over" whether
    // a new manager may replace that lock.
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("taken_over");
    QTest::newRow("killed") << "killed" << true;
    // The process number belongs to a live process, but the program name in the lock file is not
    // that process's name. A check of the number alone would keep the project locked.
    QTest::newRow("its number now another program's") << "reused" << true;
    QTest::newRow("running, for an hour") << "running" << false;
  }

  void lock_of_a_copy_that_is_gone() {
    QFETCH(QString, owner);
    QFETCH(bool, taken_over);
    const QString path = new_path();
    const QString lock_path = project_lock_path(path);
    QList<QByteArray> lines;
    {
      // A real lock file is captured while it is held. Only the number, and in one row the name,
      // are changed later, so the host and the other lines still match this machine.
      ProjectManager pm;
      start(pm, path);
      pm.add_word("D", "d");
      // pid, program name, host, machine and boot ids
      lines = file_bytes(lock_path).split('\n');
      QVERIFY(lines.size() >= 3);
      QCOMPARE(lines[0], QByteArray::number(QCoreApplication::applicationPid()));
    }
    // Ending the scope released the lock and removed its file, so the one written below is the
    // only one the next manager meets.
    QVERIFY(!QFile::exists(lock_path));

    QProcess child;
    // Provides a real process with a known number and name, which runs long enough to stand for
    // the lock's owner.
    child.start("sleep", {"30"});
    QVERIFY(child.waitForStarted());
    lines[0] = QByteArray::number(child.processId());
    if (owner == "running") lines[1] = "sleep";  // another copy, still at work
    if (owner == "killed") {
      child.kill();
      // Waiting collects the ended child. Until then its number would still count as existing, and
      // the owner could look alive.
      QVERIFY(child.waitForFinished());
    }
    write_file(lock_path, lines.join('\n'));
    if (owner == "running") {
      // Sets access and modification time back by 3600 seconds. A rule that dropped locks by age
      // would take this one over; a running owner must keep it however old the file is.
      const struct timespec an_hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
      QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(lock_path).constData(), an_hour_ago, 0), 0);
    }
    const QByteArray lock_before = file_bytes(lock_path);

    ProjectManager next;
    if (taken_over) {
      next.open_project(path);
      QCOMPARE(show(next.get_words()).last(), QString("D|d"));
      // The lock file now names this process, so the old lock was replaced and not merely ignored.
      QCOMPARE(file_bytes(lock_path).split('\n')[0], QByteArray::number(QCoreApplication::applicationPid()));
    } else {
      QVERIFY_THROWS_EXCEPTION(ProjectError, next.open_project(path));
      // The refused manager leaves the owner's lock file as it was, and the absence of a "-wal"
      // file shows that it did not start working on the database.
      QCOMPARE(file_bytes(lock_path), lock_before);
      QVERIFY(!QFile::exists(path + "-wal"));
    }
    // Two of the rows still have the child running here; it is ended and collected so that it does
    // not outlive the test.
    child.kill();
    child.waitForFinished();
  }
};

// Runs the tests with a QCoreApplication and no GUI. The moc file included after it holds the
// meta-object code for the class, which is needed here because Q_OBJECT is used in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TestProjectManager)
#include "test_project_manager.moc"
