/*
 * Pins down GridState on small hand-placed crosswords, and the letter-count suffix of a phrase.
 * Each test builds its own grids, so no state passes between them. Words go in through make_word
 * with an explicit id, start cell and direction, and results are read back from the word and cell
 * maps, from the numbers assigned to the words or from the dense array.
 */
#include "common/text.h"
#include "crossword/grid.h"
#include "grid_test_util.h"
#include "support/grid_builders.h"

#include <QTest>

using fixtures::make_word;

namespace {
// Keeps the map's own iteration order and does not sort, so comparing the result checks the order
// in which cells were created as well as which cells exist.
QList<CellPos> cell_keys(const GridState& g) {
  QList<CellPos> out;
  for (const auto& [pos, letter] : g.cells()) out << pos;
  return out;
}

// HELLO across from (0, -2) with WORLD down from (-3, 0).
GridState hello_world() {
  GridState g;
  // HELLO gets id 0 and covers columns -2 to 2; WORLD gets id 1 and covers rows -3 to 1. Both have
  // an L at (0, 0).
  g.add_word(make_word("HELLO", g.next_id(), 0, -2, Direction::ACROSS));
  g.add_word(make_word("WORLD", g.next_id(), -3, 0, Direction::DOWN));
  return g;
}
}  // namespace

class TestGrid : public QObject {
  Q_OBJECT
 private slots:
  void new_grid();
  void add_and_cross();
  void remove_word();
  void removed_cell_is_recreated_at_end();
  void views_are_live();
  void wide_characters_take_one_cell();
  void numbering_reading_order();
  void numbering_shared_start_and_repeat();
  void dense_array();
  void letter_count_suffix_data();
  void letter_count_suffix();
};

void TestGrid::new_grid() {
  GridState g;
  QVERIFY(g.is_empty());
  QVERIFY(g.words().empty());
  QVERIFY(g.cells().empty());
  QCOMPARE(g.get_bounds(), (Bounds{0, 0, 0, 0}));
  QCOMPARE(g.next_id(), 0);
  QCOMPARE(g.next_id(), 1);
  QCOMPARE(g.next_id(), 2);
  QVERIFY(!g.get_char(-5, -7).has_value());
}

void TestGrid::add_and_cross() {
  GridState g;
  const PlacedWord cat = make_word("CAT", 0, 0, -1, Direction::ACROSS);
  g.add_word(cat);
  QCOMPARE(cat.end_row(), 0);
  QCOMPARE(cat.end_col(), 1);
  QCOMPARE(cell_keys(g), (QList<CellPos>{{0, -1}, {0, 0}, {0, 1}}));
  QCOMPARE(g.get_char(0, -1).value(), U'C');
  QCOMPARE(g.get_bounds(), (Bounds{0, -1, 0, 1}));

  // OAK down through the A; a different letter in the record never overwrites the cell.
  g.add_word(make_word("OAK", 1, -1, 0, Direction::DOWN));
  // OAK reuses (0, 0), which keeps its place in the order; its two new cells go to the end.
  QCOMPARE(cell_keys(g), (QList<CellPos>{{0, -1}, {0, 0}, {0, 1}, {-1, 0}, {1, 0}}));
  const Letter& shared = g.cells().at({0, 0});
  QCOMPARE(shared.ch, U'A');
  QCOMPARE(shared.word_ids, (QSet<int>{0, 1}));
  int intersections = 0;
  for (const auto& [pos, letter] : g.cells()) intersections += letter.is_intersection() ? 1 : 0;
  QCOMPARE(intersections, 1);
  QCOMPARE(g.get_bounds(), (Bounds{-1, -1, 1, 1}));
  QCOMPARE(g.words().keys(), (std::vector<int>{0, 1}));

  g.add_word(make_word("XYZ", 2, 0, 0, Direction::DOWN));
  QCOMPARE(g.get_char(0, 0).value(), U'A');
}

void TestGrid::remove_word() {
  GridState g;
  g.add_word(make_word("CAT", 0, 0, -1, Direction::ACROSS));
  g.add_word(make_word("OAK", 1, -1, 0, Direction::DOWN));
  const std::optional<PlacedWord> removed = g.remove_word(0);
  QVERIFY(removed.has_value());
  QCOMPARE(removed->text, QStringLiteral("CAT"));
  // (0, -1) and (0, 1) belonged to CAT alone and go with it; (0, 0) stays because OAK still holds
  // it.
  QCOMPARE(cell_keys(g), (QList<CellPos>{{0, 0}, {-1, 0}, {1, 0}}));
  QCOMPARE(g.cells().at({0, 0}).ch, U'A');
  QCOMPARE(g.cells().at({0, 0}).word_ids, QSet<int>{1});
  QCOMPARE(g.get_bounds(), (Bounds{-1, 0, 1, 0}));
  QVERIFY(!g.remove_word(0).has_value());
}

void TestGrid::removed_cell_is_recreated_at_end() {
  GridState g;
  g.add_word(make_word("CAT", 0, 0, -1, Direction::ACROSS));
  g.add_word(make_word("OAK", 1, -1, 0, Direction::DOWN));
  g.remove_word(0);
  // TA puts its A on the surviving (0, 0) and needs (0, -1) again. That cell was erased with CAT,
  // so it is new and comes last, not back at the front.
  g.add_word(make_word("TA", 2, 0, -1, Direction::ACROSS));
  QCOMPARE(cell_keys(g), (QList<CellPos>{{0, 0}, {-1, 0}, {1, 0}, {0, -1}}));
  QCOMPARE(g.get_char(0, -1).value(), U'T');
}

void TestGrid::views_are_live() {
  GridState g;
  // Both references are taken while the grid is empty and must show later changes, so GridState
  // has to keep the same map objects through add_word and clear.
  const WordMap& words = g.words();
  const CellMap& cells = g.cells();
  g.add_word(make_word("CAT", g.next_id(), 0, 0, Direction::ACROSS));
  QCOMPARE(words.size(), size_t(1));
  g.clear();
  QVERIFY(words.empty());
  QVERIFY(cells.empty());
  QVERIFY(g.is_empty());
  QCOMPARE(g.next_id(), 0);
}

void TestGrid::wide_characters_take_one_cell() {
  GridState g;
  // U+10400 takes two UTF-16 units in a QString, so the text has five units but four characters.
  // Cells go by character: rows 2 to 5.
  const PlacedWord w = make_word(QString::fromUtf8("ÉTÉ\U00010400"), 0, 2, 3, Direction::DOWN);
  g.add_word(w);
  QCOMPARE(w.end_row(), 5);
  QCOMPARE(g.cells().size(), size_t(4));
  QCOMPARE(g.get_char(5, 3).value(), char32_t(0x10400));
  QCOMPARE(w.cells().size(), size_t(4));
}

void TestGrid::numbering_reading_order() {
  GridState g;
  g.add_word(make_word("AB", 0, 2, -5, Direction::ACROSS));
  g.add_word(make_word("CD", 1, 0, 2, Direction::ACROSS));
  g.add_word(make_word("EF", 2, -1, 4, Direction::ACROSS));
  g.add_word(make_word("GH", 3, 0, -3, Direction::ACROSS));
  // Numbers follow the start cells by row, then column, not the ids: EF (-1, 4), GH (0, -3), CD
  // (0, 2), AB (2, -5).
  g.assign_numbers();
  QCOMPARE(g.words().at(2).number, 1);
  QCOMPARE(g.words().at(3).number, 2);
  QCOMPARE(g.words().at(1).number, 3);
  QCOMPARE(g.words().at(0).number, 4);
}

void TestGrid::numbering_shared_start_and_repeat() {
  GridState g;
  g.add_word(make_word("CAT", 0, 0, 0, Direction::ACROSS));
  g.add_word(make_word("COW", 1, 0, 0, Direction::DOWN));
  g.add_word(make_word("TOE", 2, 0, 2, Direction::DOWN));
  g.assign_numbers();
  // The second call must start from 1 again, not count on from the first.
  g.assign_numbers();
  QCOMPARE(g.words().at(0).number, 1);
  QCOMPARE(g.words().at(1).number, 1);
  QCOMPARE(g.words().at(2).number, 2);
  g.add_word(make_word("WE", 3, 2, 0, Direction::ACROSS));
  // A word added after numbering holds 0 until assign_numbers runs again.
  QCOMPARE(g.words().at(3).number, 0);

  GridState single;
  single.add_word(make_word("DOWN", 0, -7, 9, Direction::DOWN));
  single.assign_numbers();
  QCOMPARE(single.words().at(0).number, 1);

  GridState hw = hello_world();
  hw.assign_numbers();
  QCOMPARE(hw.words().at(1).number, 1);  // WORLD
  QCOMPARE(hw.words().at(0).number, 2);  // HELLO
}

void TestGrid::dense_array() {
  GridState empty;
  DenseArray d = empty.to_dense_array();
  QCOMPARE(d.grid.size(), size_t(1));
  // An empty grid still gives one row, without columns, so reading row 0 is valid.
  QVERIFY(d.grid[0].empty());
  QCOMPARE(d.offset_row, 0);
  QCOMPARE(d.offset_col, 0);

  GridState one;
  one.add_word(make_word("APPLE", 0, 0, -2, Direction::ACROSS));
  d = one.to_dense_array();
  QCOMPARE(d.grid.size(), size_t(1));
  QCOMPARE(d.grid[0].size(), size_t(5));
  QCOMPARE(d.offset_col, -2);

  const GridState hw = hello_world();
  d = hw.to_dense_array();
  // The offsets are the grid position of array element [0][0]: the shared L at (0, 0) is at [0 +
  // 3][0 + 2].
  QCOMPARE(d.offset_row, -3);
  QCOMPARE(d.offset_col, -2);
  QCOMPARE(grid_picture(hw), QStringLiteral("..W..\n..O..\n..R..\nHELLO\n..D.."));
}

void TestGrid::letter_count_suffix_data() {
  QTest::addColumn<QString>("phrase");
  QTest::addColumn<QString>("suffix");
  QTest::newRow("one word") << "BANANA"
                            << "(6)";
  QTest::newRow("two words") << "BIG BEN"
                             << "(3,3)";
  QTest::newRow("repeated blanks") << "  ICE  CREAM "
                                   << "(3,5)";
  QTest::newRow("tab") << "ICE\tCREAM"
                       << "(3,5)";
  // The literal is split because a hex escape takes in every hex digit after it, and the C of
  // CREAM is one.
  QTest::newRow("separator U+001F") << QString::fromUtf8(
                                           "ICE\x1f"
                                           "CREAM")
                                    << "(3,5)";
  QTest::newRow("no-break space") << QString::fromUtf8("ICE\u00a0CREAM") << "(3,5)";
  // U+200B does not split the phrase and is itself counted: 3 + 1 + 5 = 9.
  QTest::newRow("zero-width space joins") << QString::fromUtf8("ICE\u200bCREAM") << "(9)";
  QTest::newRow("empty") << ""
                         << "";
  QTest::newRow("white space only") << " \t\u3000"
                                    << "";
  QTest::newRow("hyphens") << "ROCK-N-ROLL"
                           << "(11)";
  QTest::newRow("precomposed") << QString::fromUtf8("CAFÉ") << "(4)";
  QTest::newRow("combining") << QString::fromUtf8("CAFE\u0301") << "(5)";
}

void TestGrid::letter_count_suffix() {
  QFETCH(QString, phrase);
  QFETCH(QString, suffix);
  // The leading :: is needed: inside the class the bare name finds this slot, not the function
  // under test.
  QCOMPARE(::letter_count_suffix(phrase), suffix);
}

QTEST_APPLESS_MAIN(TestGrid)
#include "test_grid.moc"
