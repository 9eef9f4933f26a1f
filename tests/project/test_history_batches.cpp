// The history's batches: Undo and Redo of an import and Undo of Clear All
// leave the file exactly as replaying the words one at a time through the
// store's own one-word writes does, and their work grows with the number of
// words, not with its square.

#include "project/project_manager.h"
#include "project/project_test_util.h"

#include <sqlite3.h>

#include <QFloat16>  // QCOMPARE of JSON values weighs its qfloat16 overload
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <limits>

using namespace testutil;
using nlohmann::ordered_json;

namespace {

// The steps of SQLite's virtual machine over every statement that the
// connections opened since the counter was made have run: the work of a
// call, however fast the machine is.
class StepCounter {
 public:
  StepCounter() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&StepCounter::attach)); }
  ~StepCounter() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&StepCounter::attach)); }
  StepCounter(const StepCounter&) = delete;
  StepCounter& operator=(const StepCounter&) = delete;

  static inline std::int64_t steps = 0;

 private:
  static int attach(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &StepCounter::finished, nullptr);
    return SQLITE_OK;
  }
  // A statement has run (or was reset): its steps since the last reading.
  static int finished(unsigned, void*, void* statement, void*) {
    steps += sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
    return 0;
  }
};

// Everything that a project file holds: its schema, and every row of every
// table with every column.
QStringList file_content(const QString& path) {
  QStringList out;
  for (const char* sql : {"SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name",
                          "SELECT * FROM project_meta ORDER BY key", "SELECT * FROM words ORDER BY id",
                          "SELECT * FROM undo_history ORDER BY id", "SELECT * FROM sqlite_sequence ORDER BY name"})
    for (const QStringList& row : query(path, sql)) out << row.join('|');
  return out;
}

// The rows of `words` as "word|clue|sort_order", in list order.
QStringList list_rows(const QString& path) {
  QStringList out;
  for (const QStringList& row : query(path, "SELECT display_text, clue, sort_order FROM words ORDER BY sort_order, id"))
    out << row.join('|');
  return out;
}

QString json_text(const ordered_json& value) { return QString::fromStdString(value.get<std::string>()); }

// The reference: the newest action undone, or the one undone last redone,
// with its words replayed one at a time through the store's one-word
// writes, each with its own touch, in one transaction with the mark (the
// redo of Clear All empties the list in one write).
void replay_word_by_word(ProjectDB& db, bool undo) {
  ProjectDB::Transaction transaction(db);
  const std::optional<UndoAction> entry = undo ? db.peek_undo() : db.peek_redo();
  QVERIFY(entry);
  const bool removes = undo && entry->action_type == "batch_import";
  if (!undo && entry->action_type == "clear_all") {
    db.set_words(WordList());
  } else {
    for (const ordered_json& element : entry->data.at("words")) {
      const QString word = json_text(element.at("word"));
      if (removes)
        db.remove_word(word);
      else
        db.add_word(word, element.contains("clue") ? json_text(element.at("clue")) : QString());
    }
  }
  undo ? db.mark_undone(entry->id) : db.mark_redone(entry->id);
  transaction.commit();
}

constexpr std::int64_t TOP = std::numeric_limits<std::int64_t>::max();

// "W" and the number in the letters A to Z: distinct words.
QString nth_word(int n) {
  QString word("W");
  do {
    word += QChar('A' + n % 26);
    n /= 26;
  } while (n > 0);
  return word;
}

WordList numbered_words(int first, int count) {
  WordList list;
  for (int i = first; i < first + count; ++i) list.append(WordPair{nth_word(i), "Clue " + QString::number(i)});
  return list;
}

}  // namespace

class TestHistoryBatches : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir _tmp;
  int _serial = 0;

  QString new_path() { return _tmp.filePath(QString("h%1.lvx").arg(++_serial)); }

  // Brings a project to the state of the scenario, ready for its replay.
  static void prepare(ProjectManager& pm, const QString& scenario) {
    pm.db()->set_words(words({{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}}));
    if (scenario.startsWith("import")) {
      pm.remove_word("B");  // a gap in the places
      pm.batch_import(words({{"E", "e"},
                             {"A", "stored already"},
                             {"F", ""},
                             {"E", "e twice"},
                             {"e", "lower case"},
                             {"G H", "two words"},
                             {"Ü", "Umlaut"}}));
      pm.db()->add_word("F", "outside the log");  // a newer row of an imported text
      if (scenario == "import undone" || scenario == "import undone, top place taken") pm.undo();
      if (scenario == "import undone, top place taken") pm.db()->add_word("TOP", "top", TOP);
      if (scenario == "import, its words gone") pm.db()->set_words(words({{"A", "a"}}));
    } else if (scenario == "clueless import undone") {
      pm.db()->push_action("batch_import",
                           ordered_json::parse(R"({"words": [{"word": "X"}, {"word": "Y", "clue": "y"}]})"));
      pm.db()->mark_undone(pm.db()->peek_undo()->id);
    } else if (scenario == "clear") {
      pm.db()->add_word("A", "second A");
      pm.db()->add_word("Q", "shares a place", 1);
      pm.remove_word("C");
      pm.clear_all();
    } else if (scenario == "clear, a word added since") {
      pm.clear_all();
      pm.db()->add_word("X", "x");
    }
  }

  // The replay's work in steps, with `count` words kept and `count` more
  // imported, or `2 count` words cleared.
  std::int64_t steps_of(const QString& op, int count) {
    ProjectManager pm;
    pm.new_project(new_path());
    if (op == "undo clear all") {
      pm.db()->batch_add_words(numbered_words(0, 2 * count));
      pm.clear_all();
    } else {
      pm.db()->batch_add_words(numbered_words(0, count));
      pm.batch_import(numbered_words(count, count));
      if (op == "redo import") pm.undo();
    }
    StepCounter::steps = 0;
    const std::optional<QString> done = op.startsWith("undo") ? pm.undo() : pm.redo();
    const std::int64_t steps = StepCounter::steps;
    if (!done) return -1;
    return steps;
  }

  StepCounter _counter;

 private slots:
  void batch_replay_gives_the_word_by_word_file_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("undo");
    QTest::addColumn<QStringList>("list");
    const QString max = QString::number(TOP);
    const QStringList imported{"E|e|4", "F||5", "E|e twice|6", "e|lower case|7", "G H|two words|8", "Ü|Umlaut|9"};
    // Every row of an imported text goes, the newer one outside the log too.
    QTest::newRow("undo import") << "import" << true << QStringList{"A|a|0", "C|c|2", "D|d|3"};
    QTest::newRow("redo import") << "import undone" << false << QStringList{"A|a|0", "C|c|2", "D|d|3"} + imported;
    // Appended after a row at the largest place, the rows share that place.
    QStringList at_top{"TOP|top", "E|e", "F|", "E|e twice", "e|lower case", "G H|two words", "Ü|Umlaut"};
    for (QString& row : at_top) row += "|" + max;
    QTest::newRow("redo import, the top place taken")
        << "import undone, top place taken" << false << QStringList{"A|a|0", "C|c|2", "D|d|3"} + at_top;
    QTest::newRow("redo import without clues")
        << "clueless import undone" << false << QStringList{"A|a|0", "B|b|1", "C|c|2", "D|d|3", "X||4", "Y|y|5"};
    // Nothing to remove: the file is not touched.
    QTest::newRow("undo import, its words gone") << "import, its words gone" << true << QStringList{"A|a|0"};
    QTest::newRow("undo clear all") << "clear" << true
                                    << QStringList{"A|a|1", "B|b|2", "Q|shares a place|3", "D|d|4", "A|second A|5"};
    QTest::newRow("undo clear all, a word added since")
        << "clear, a word added since" << true << QStringList{"X|x|1", "A|a|2", "B|b|3", "C|c|4", "D|d|5"};
  }

  void batch_replay_gives_the_word_by_word_file() {
    QFETCH(QString, scenario);
    QFETCH(bool, undo);
    QFETCH(QStringList, list);
    SteppingClock clocks[2];
    ProjectManager batch;
    ProjectManager reference;
    const QString batch_path = new_path();
    const QString reference_path = new_path();
    batch.set_clock(clocks[0].fn());
    reference.set_clock(clocks[1].fn());
    batch.new_project(batch_path);
    reference.new_project(reference_path);
    prepare(batch, scenario);
    prepare(reference, scenario);
    QCOMPARE(file_content(batch_path), file_content(reference_path));

    // One time for every touch of the replay, and another than any before.
    for (SteppingClock& clock : clocks) {
      clock.next = 1800000000.5;
      clock.step = 0;
    }
    const QString type = undo ? batch.db()->peek_undo()->action_type : batch.db()->peek_redo()->action_type;
    QCOMPARE(undo ? batch.undo() : batch.redo(), std::optional<QString>(type));
    replay_word_by_word(*reference.db(), undo);

    QCOMPARE(list_rows(batch_path), list);
    QCOMPARE(file_content(batch_path), file_content(reference_path));
    QVERIFY(!batch.db()->connection().in_transaction());

    // The replay can be taken back, again as word by word.
    QCOMPARE(undo ? batch.redo() : batch.undo(), std::optional<QString>(type));
    replay_word_by_word(*reference.db(), !undo);
    QCOMPARE(file_content(batch_path), file_content(reference_path));
  }

  // Twice the words take about twice the steps (four times when every word
  // looks through the whole list).
  void batch_replay_work_grows_linearly_data() {
    QTest::addColumn<QString>("op");
    QTest::newRow("undo import") << "undo import";
    QTest::newRow("redo import") << "redo import";
    QTest::newRow("undo clear all") << "undo clear all";
  }

  void batch_replay_work_grows_linearly() {
    QFETCH(QString, op);
    const std::int64_t small = steps_of(op, 100);
    const std::int64_t large = steps_of(op, 200);
    QVERIFY(small > 0);
    QVERIFY2(large <= small * 5 / 2, qPrintable(QString("%1 steps, then %2").arg(small).arg(large)));
  }
};

QTEST_GUILESS_MAIN(TestHistoryBatches)
#include "test_history_batches.moc"
