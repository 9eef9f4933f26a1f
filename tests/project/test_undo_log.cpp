// The undo log table: its two stacks, ids, persistence, and the exact JSON
// text of the payloads.

#include "project/project_db.h"
#include "project/project_test_util.h"

#include <QFloat16>  // QCOMPARE of JSON values weighs its qfloat16 overload
#include <QTemporaryDir>
#include <QTest>

using namespace testutil;
using nlohmann::ordered_json;

namespace {

// Each inner pair becomes one object member. The members keep this order in ordered_json, and
// log_survives_reopening compares the dumped text, so old_title must stay first.
ordered_json title_change(const char* title) { return {{"old_title", ""}, {"new_title", title}}; }

// Folds type and id into one string, such as "B:2", so one QCOMPARE checks both and a failure
// prints both. An empty optional gives "none" instead of being dereferenced.
QString type_of(const std::optional<UndoAction>& action) {
  return action ? action->action_type + ":" + QString::number(action->id) : QString("none");
}

}  // namespace

class TestUndoLog : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir _tmp;
  SteppingClock _clock;
  int _serial = 0;

  // The directory lives as long as the test object, so the counter is not reset in init(). Names
  // run log1.lvx, log2.lvx and so on, and create() starts on a new file in each test and each data
  // row.
  QString new_path() { return _tmp.filePath(QString("log%1.lvx").arg(++_serial)); }

 private slots:
  // Qt Test calls this before each test function and each data row. The exact timestamp expected
  // in ids_are_never_reused holds only if the clock starts afresh, whatever ran before.
  void init() { _clock = SteppingClock{}; }

  void empty_log() {
    ProjectDB db(new_path(), _clock.fn());
    db.create();
    QCOMPARE(db.peek_undo(), std::nullopt);
    QCOMPARE(db.peek_redo(), std::nullopt);
    QVERIFY(!db.can_undo());
    QVERIFY(!db.can_redo());
  }

  void ids_are_never_reused() {
    const QString path = new_path();
    ProjectDB db(path, _clock.fn());
    db.create();
    QCOMPARE(db.push_action("a", title_change("1")), 1);
    QCOMPARE(db.push_action("b", title_change("2")), 2);
    db.clear_history();
    QVERIFY(!db.can_undo());
    QVERIFY(!db.can_redo());
    // The table is empty here, so an id taken from the highest row present would be 1 again.
    // Getting 3 shows that the numbering outlives the deleted rows.
    QCOMPARE(db.push_action("c", title_change("3")), 3);
    // A pushed row is active and carries the time of the push as a number.
    QCOMPARE(query(path, "SELECT undone, typeof(timestamp), timestamp FROM undo_history"),
             (QList<QStringList>{{"0", "real", "1700000001.0"}}));
  }

  void two_stacks() {
    ProjectDB db(new_path(), _clock.fn());
    db.create();
    db.push_action("A", title_change("a"));
    db.push_action("B", title_change("b"));
    db.mark_undone(db.peek_undo()->id);
    QCOMPARE(type_of(db.peek_undo()), QString("A:1"));
    QCOMPARE(type_of(db.peek_redo()), QString("B:2"));
    QVERIFY(db.can_undo());
    QVERIFY(db.can_redo());

    // A new action drops the redo side.
    db.push_action("C", title_change("c"));
    QVERIFY(!db.can_redo());
    QCOMPARE(type_of(db.peek_undo()), QString("C:3"));

    // Undo C then A: redo gives A (undone last), then C.
    db.mark_undone(db.peek_undo()->id);
    // The top is peeked again for each mark: the line above takes C (3), this one takes A (1). B
    // (2) was on the redo side when C was pushed, so it is gone from both stacks.
    db.mark_undone(db.peek_undo()->id);
    QVERIFY(!db.can_undo());
    QCOMPARE(type_of(db.peek_redo()), QString("A:1"));
    db.mark_redone(db.peek_redo()->id);
    QCOMPARE(type_of(db.peek_redo()), QString("C:3"));
    QCOMPARE(type_of(db.peek_undo()), QString("A:1"));
  }

  void marking_a_missing_id_changes_nothing() {
    const QString path = new_path();
    ProjectDB db(path, _clock.fn());
    db.create();
    db.push_action("A", title_change("a"));
    const QStringList before = log_rows(path);
    // The only row has id 1, so 999 matches nothing. Both calls must also return normally, since
    // an exception would fail the test.
    db.mark_undone(999);
    db.mark_redone(999);
    QCOMPARE(log_rows(path), before);
  }

  void push_leaves_modified_at() {
    const QString path = new_path();
    ProjectDB db(path, _clock.fn());
    db.create();
    const QString touched = meta(path, "modified_at");
    db.push_action("A", title_change("a"));
    // The literal id 1 relies on this being the first push into a new file.
    db.mark_undone(1);
    db.mark_redone(1);
    db.clear_history();
    QCOMPARE(meta(path, "modified_at"), touched);
  }

  void log_survives_reopening() {
    const QString path = new_path();
    {
      // The inner scope destroys this ProjectDB before the next one opens the same path, so what
      // follows can only come from the file.
      ProjectDB db(path, _clock.fn());
      db.create();
      db.push_action("A", title_change("a"));
      db.push_action("B", title_change("b"));
      db.push_action("C", title_change("c"));
      db.mark_undone(3);
    }
    ProjectDB db(path, _clock.fn());
    db.open();
    QVERIFY(db.can_undo());
    QVERIFY(db.can_redo());
    QCOMPARE(type_of(db.peek_undo()), QString("B:2"));
    QCOMPARE(type_of(db.peek_redo()), QString("C:3"));
    // dump() without arguments writes no blanks, so this checks the content and member order of
    // the payload, not the spaced text that the log stores.
    QCOMPARE(QString::fromStdString(db.peek_redo()->data.dump()), QString(R"({"old_title":"","new_title":"c"})"));
  }

  void payload_text_data() {
    QTest::addColumn<QString>("json");  // the payload, as compact JSON
    QTest::addColumn<QString>("text");  // how the log writes it
    QTest::newRow("members in their order") << R"({"word":"ZEBRA","clue":"Striped","sort_order":3})"
                                            << R"({"word": "ZEBRA", "clue": "Striped", "sort_order": 3})";
    // A plain nlohmann::json would sort the keys and put "a" first. This row fails if the payload
    // passes through such a type on its way to the text.
    QTest::newRow("not sorted") << R"({"z":1,"a":-2})"
                                << R"({"z": 1, "a": -2})";
    QTest::newRow("list of objects") << R"({"words":[{"word":"A","clue":""},{"word":"B","clue":"b"}]})"
                                     << R"({"words": [{"word": "A", "clue": ""}, {"word": "B", "clue": "b"}]})";
    QTest::newRow("empty list and object") << R"({"words":[],"x":{}})"
                                           << R"({"words": [], "x": {}})";
    QTest::newRow("non-ASCII as itself") << QString::fromUtf8(R"({"word":"\u00c9T\u00c9 \u6f22\u5b57 \ud83d\ude00"})")
                                         << QString::fromUtf8("{\"word\": \"ÉTÉ 漢字 😀\"}");
    // (Plain literals here: the meta-object compiler misreads backslashes in
    // raw strings.)
    QTest::newRow("quotes, backslash, slash") << "{\"clue\":\"say \\\"hi\\\" \\\\ a/b\"}"
                                              << "{\"clue\": \"say \\\"hi\\\" \\\\ a/b\"}";
    // Five of these have short escapes, while U+0001 and U+001F need the four-digit form. U+007F
    // lies outside the range that JSON requires to be escaped, so it is expected as a bare
    // character.
    QTest::newRow("control characters") << "{\"clue\":\"\\n\\r\\t\\b\\f\\u0001\\u001f\\u007f\"}"
                                        << QString("{\"clue\": \"\\n\\r\\t\\b\\f\\u0001\\u001f") + QChar(0x7f) + "\"}";
    QTest::newRow("other values") << R"({"a":true,"b":null,"c":1.5})"
                                  << R"({"a": true, "b": null, "c": 1.5})";
  }

  void payload_text() {
    QFETCH(QString, json);
    QFETCH(QString, text);
    const ordered_json data = ordered_json::parse(json.toStdString());
    // The leading :: is needed: inside the class the plain name finds this test method, not the
    // function under test.
    QCOMPARE(::payload_text(data), text);

    // Stored as that text, and read back equal, with the member order kept.
    const QString path = new_path();
    ProjectDB db(path, _clock.fn());
    db.create();
    db.push_action("edit_clue", data);
    QCOMPARE(query(path, "SELECT data_json FROM undo_history").at(0).at(0), text);
    const std::optional<UndoAction> back = db.peek_undo();
    // QVERIFY returns from the test on failure, so the dereferences below run only when an action
    // came back.
    QVERIFY(back);
    QCOMPARE(back->action_type, QString("edit_clue"));
    QCOMPARE(back->data, data);
    // Comparing the dumps pins the member order as text.
    QCOMPARE(QString::fromStdString(back->data.dump()), QString::fromStdString(data.dump()));
  }

  void payload_read_with_any_spacing() {
    const QString path = new_path();
    ProjectDB db(path, _clock.fn());
    db.create();
    exec(path,
         "INSERT INTO undo_history (action_type, data_json, timestamp) "
         "VALUES ('edit_clue', '{ \"word\" :\"\\u00c9\",\n\"old_clue\":\"a\", \"new_clue\" : \"b\" }', 0)");
    const std::optional<UndoAction> back = db.peek_undo();
    QVERIFY(back);
    QCOMPARE(QString::fromStdString(back->data.dump()),
             QString::fromUtf8(R"({"word":"É","old_clue":"a","new_clue":"b"})"));
  }

  void damaged_payload_fails_and_stays() {
    const QString path = new_path();
    ProjectDB db(path, _clock.fn());
    db.create();
    // The JSON stops after the colon, so the row itself is valid but its payload cannot be parsed.
    exec(path, "INSERT INTO undo_history (action_type, data_json, timestamp) VALUES ('add_word', '{\"word\": ', 0)");
    const QStringList before = log_rows(path);
    // The second round shows that a failed read neither drops the row nor changes the outcome of
    // the next read.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        db.peek_undo();
        QFAIL("damaged payload was read");
      } catch (const ProjectError& e) {
        QCOMPARE(e.kind(), ProjectError::Kind::PAYLOAD);
      }
    }
    QCOMPARE(log_rows(path), before);
    // can_undo still answers true, so it depends on there being an active row, not on a readable
    // payload. Callers must expect peek_undo to throw even then.
    QVERIFY(db.can_undo());
  }
};

QTEST_GUILESS_MAIN(TestUndoLog)
#include "test_undo_log.moc"
