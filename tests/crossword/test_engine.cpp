/*
 * Checks the crossword code in layers: the rules for one placement, the random stream, whole
 * layouts from build and build_with_seed, and the choice shake makes between seeded trials.
 * Placement checks work on grids put together by hand with add and grid_with, while engine checks
 * compare whole layouts as text through words_summary and grid_picture. A slot whose name ends in
 * _data fills a table, and Qt Test runs the slot of the same name once for each row. The seed
 * source is set outside the engine objects and so outlives them, which is why a slot that replaces
 * it sets an empty one before it ends.
 */
#include "common/text.h"
#include "crossword/engine.h"
#include "crossword/layout_random.h"
#include "crossword/placement.h"
#include "grid_test_util.h"
#include "support/grid_builders.h"

#include <QTest>

#include <limits>
#include <optional>

using fixtures::make_word;

namespace {
// The id comes from the grid on each call, so a test gives just the text, the cell of the first
// letter and the direction.
void add(GridState& g, const QString& t, int row, int col, Direction d) {
  g.add_word(make_word(t, g.next_id(), row, col, d));
}

// Decodes UTF-8 to one element per code point, the form in which the placement functions take a
// word.
std::u32string u(const char* s) { return text::to_u32(QString::fromUtf8(s)); }

// The letters lie in row 0: H at column -2, E at -1, the two Ls at 0 and 1, and O at 2. The start
// cells in the score and refusal tables are worked out from these columns.
GridState hello_grid() {
  GridState g;
  add(g, "HELLO", 0, -2, Direction::ACROSS);
  return g;
}

const Direction A = Direction::ACROSS;
const Direction D = Direction::DOWN;
}  // namespace

// Qt Test calls the private slots in the order they are declared. Each makes its own grids and
// engines, so a new slot can go anywhere as long as it does not leave its own seed source behind.
class TestEngine : public QObject {
  Q_OBJECT
 private slots:
  void adjacency();
  void evaluate_empty_grid();
  void evaluate_scores_data();
  void evaluate_scores();
  void evaluate_refusals_data();
  void evaluate_refusals();
  void proximity_operation_order();
  void bounds_given_or_not();

  void build_empty_and_rejected();
  void phrase_filter_data();
  void phrase_filter();
  void build_hello_world();
  void build_three_phrases();
  void build_colour_indexes();
  void build_unplaced_in_placement_order();
  void build_equal_length_keeps_input_order();
  void build_is_repeatable();
  void ranking_prefers_across_on_equal_scores();

  void random_reference_outputs();
  void random_choice_rejection();
  void random_large_seeds();
  void seeded_worked_example();
  void seeded_single_and_empty();
  void seeded_replays_and_ignores_sign();
  void seeded_colours_follow_input();

  void density_data();
  void density();
  void shake_no_trials();
  void shake_keeps_earliest_best_and_replays();
  void shake_empty_list();
  void shake_prefers_more_words_over_density();

  void overlong_phrases_are_left_out_data();
  void overlong_phrases_are_left_out();

  void a_requested_stop_ends_the_layout_data();
  void a_requested_stop_ends_the_layout();
  void a_stop_during_a_shake_ends_its_trials();
};

void TestEngine::adjacency() {
  GridState above;
  add(above, "XY", 0, 1, D);  // occupies (0,1) and (1,1)
  GridState g;
  add(g, "Q", 0, 1, A);
  // Q lies directly above the cell. For an across word that is a side neighbour, which would form
  // an unwanted pair of letters, so the cell is refused; for a down word the same Q lies in line
  // with the word and is left to other checks.
  QVERIFY(!placement::adjacency_ok(1, 1, A, g));
  QVERIFY(placement::adjacency_ok(1, 1, D, g));
  GridState below;
  add(below, "Q", 2, 1, A);
  QVERIFY(!placement::adjacency_ok(1, 1, A, below));
  // The same rule turned by a quarter: letters to the left and right are in line for an across
  // word and at the side for a down word.
  GridState side;
  add(side, "Q", 1, 0, A);
  QVERIFY(placement::adjacency_ok(1, 1, A, side));
  QVERIFY(!placement::adjacency_ok(1, 1, D, side));
  GridState right;
  add(right, "Q", 1, 2, A);
  QVERIFY(placement::adjacency_ok(1, 1, A, right));
  QVERIFY(!placement::adjacency_ok(1, 1, D, right));
}

// With nothing on the grid there is nothing to be close to and nothing to cross, so a word is
// accepted at any start with a score of 0.
void TestEngine::evaluate_empty_grid() {
  GridState g;
  QCOMPARE(placement::compactness_bonus(u("HELLO"), 3, 4, A, g), 0.0);
  // Bounds that span a real area are passed on purpose: the empty grid has to decide the result,
  // not the box handed in.
  QCOMPARE(placement::compactness_bonus(u("HELLO"), 3, 4, A, g, Bounds{-9, -9, 9, 9}), 0.0);
  const auto c = placement::evaluate(u("HELLO"), 3, 4, D, g);
  QVERIFY(c.has_value());
  QCOMPARE(c->score, 0.0);
  QCOMPARE(c->intersections, 0);
}

// WORLD meets HELLO at each letter they share. The row gives the start cell, so a crossing on the
// fourth letter of a down word starts three rows higher: L at (0,0) means a start at (-3,0).
void TestEngine::evaluate_scores_data() {
  QTest::addColumn<QStringList>("extra");  // words added to HELLO: "TEXT,row,col,A|D"
  QTest::addColumn<QString>("word");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("col");
  QTest::addColumn<bool>("down");
  QTest::addColumn<int>("intersections");
  QTest::addColumn<double>("score");
  // The score is the bonus 22.27322003750035, checked in proximity_operation_order, plus 15 for
  // the one crossing.
  QTest::newRow("WORLD on the O") << QStringList{} << "WORLD" << -1 << 2 << true << 1 << 37.27322003750035;
  QTest::newRow("WORLD on the first L") << QStringList{} << "WORLD" << -3 << 0 << true << 1 << 39.333333333333336;
  QTest::newRow("WORLD on the second L") << QStringList{} << "WORLD" << -3 << 1 << true << 1 << 38.64297739604484;
  // BAT runs along row 2 over the B of LAB at (2,0) and the T of OAT at (2,2); just the A at (2,1)
  // is new. The box stays at 3 rows by 5 columns, so the shape does not improve as it does in the
  // rows above.
  QTest::newRow("two crossings") << QStringList{"LAB,0,0,D", "OAT,0,2,D"} << "BAT" << 2 << 0 << false << 2
                                 << 37.64297739604484;
}

// The grid is taken by value, so the caller's copy stays as it was. Each entry needs all four
// fields, and a fourth field other than "D" means across. Words are added in list order, after
// those already on the grid, and take their ids in that order.
static GridState grid_with(const QStringList& extra, GridState g) {
  for (const QString& spec : extra) {
    const QStringList p = spec.split(',');
    add(g, p[0], p[1].toInt(), p[2].toInt(), p[3] == "D" ? D : A);
  }
  return g;
}

void TestEngine::evaluate_scores() {
  QFETCH(QStringList, extra);
  QFETCH(QString, word);
  QFETCH(int, row);
  QFETCH(int, col);
  QFETCH(bool, down);
  QFETCH(int, intersections);
  QFETCH(double, score);
  const GridState g = grid_with(extra, hello_grid());
  const auto c = placement::evaluate(text::to_u32(word), row, col, down ? D : A, g, g.get_bounds());
  QVERIFY(c.has_value());
  QCOMPARE(c->intersections, intersections);
  QCOMPARE(c->row, row);
  QCOMPARE(c->col, col);
  // QCOMPARE allows a small relative difference between doubles, so the score is compared with ==
  // to catch a change in the last digits. On failure it is printed with 17 significant digits,
  // enough to tell two different doubles apart.
  QVERIFY2(c->score == score, qPrintable(QString::number(c->score, 'g', 17)));
}

void TestEngine::evaluate_refusals_data() {
  QTest::addColumn<QStringList>("extra");
  QTest::addColumn<QString>("word");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("col");
  QTest::addColumn<bool>("down");
  // W would fall on the first letter cell it meets, (0,1), which already holds an L.
  QTest::newRow("letter clash") << QStringList{} << "WORLD" << 0 << 1 << false;
  // L, L and O all match the letters under them, so matching letters alone are not enough: the
  // word would run on along HELLO in its own direction.
  QTest::newRow("same direction") << QStringList{} << "LLOYD" << 0 << 0 << false;
  // HELLO and LAB already cross at (0,0), and the L of ALE would land on that same cell.
  QTest::newRow("third word on a crossing") << QStringList{"LAB,0,0,D"} << "ALE" << -1 << 0 << true;
  // The L of LA crosses HELLO properly, but its A at (1,1) would stand beside the X of OX at
  // (1,2).
  QTest::newRow("side contact") << QStringList{"OX,0,2,D"} << "LA" << 0 << 1 << true;
  // GO fills (2,0) and (2,1), and the next cell, (2,2), holds the K of OAK. Accepting it would
  // make the row read GOK.
  QTest::newRow("cell after the end") << QStringList{"LOG,0,0,D", "OAK,0,2,D"} << "GO" << 2 << 0 << false;
  // LOW would start at (0,3), right behind the O of HELLO at (0,2), and the two would read as one
  // word.
  QTest::newRow("cell before the start") << QStringList{} << "LOW" << 0 << 3 << false;
}

void TestEngine::evaluate_refusals() {
  QFETCH(QStringList, extra);
  QFETCH(QString, word);
  QFETCH(int, row);
  QFETCH(int, col);
  QFETCH(bool, down);
  const GridState g = grid_with(extra, hello_grid());
  QVERIFY(!placement::evaluate(text::to_u32(word), row, col, down ? D : A, g, g.get_bounds()).has_value());
}

// Pins the parts of the score one by one, so that a change in how they are clipped or added shows
// up here and not just as a slightly different layout.
void TestEngine::proximity_operation_order() {
  // Grid AB across from (0,-1); BCDEFGHIJK down from (0,0): proximity clipped to 0, aspect -12.
  GridState g;
  add(g, "AB", 0, -1, A);
  const auto c = placement::evaluate(u("BCDEFGHIJK"), 0, 0, D, g, g.get_bounds());
  QVERIFY(c.has_value());
  // 15 for the one crossing, plus 0 for proximity, minus 12 for the shape: the box grows from 1
  // row by 2 columns to 10 rows by 2. A proximity that could go below 0 would pull the score under
  // 3.
  QCOMPARE(c->score, 3.0);
  // The bonus of WORLD on HELLO's O: proximity 6.2732200375003515 plus aspect 16.
  const GridState h = hello_grid();
  const double bonus = placement::compactness_bonus(u("WORLD"), -1, 2, D, h, h.get_bounds());
  // The comparison is exact because adding the same terms in another order can change the last
  // bits of a double, and close scores decide which placement wins.
  QVERIFY(bonus == 22.27322003750035);
  QVERIFY(bonus - 16.0 == 6.2732200375003515);
}

// The bounds argument is optional. Leaving it out must give the same bonus as passing the grid's
// own bounds, so a caller may pass bounds it already has without changing a layout.
void TestEngine::bounds_given_or_not() {
  const GridState g = grid_with({"LAB,0,0,D"}, hello_grid());
  QCOMPARE(placement::compactness_bonus(u("BAT"), 2, 0, A, g, g.get_bounds()),
           placement::compactness_bonus(u("BAT"), 2, 0, A, g));
}

void TestEngine::build_empty_and_rejected() {
  CrosswordEngine e;
  LayoutResult r = e.build({});
  QVERIFY(r.grid.is_empty());
  QVERIFY(r.unplaced.isEmpty());
  // One letter, digits and a blank: none is a usable phrase. Such input is dropped silently and
  // not listed as unplaced, which is kept for phrases that were accepted but found no place.
  r = e.build({"A", "12", " "});
  QVERIFY(r.grid.is_empty());
  QVERIFY(r.grid.cells().empty());
  QVERIFY(r.unplaced.isEmpty());
}

void TestEngine::phrase_filter_data() {
  QTest::addColumn<QString>("phrase");
  QTest::addColumn<QString>("display");  // empty: dropped
  QTest::addColumn<QString>("grid_text");
  QTest::newRow("one letter") << "a"
                              << ""
                              << "";
  QTest::newRow("two letters") << "ab"
                               << "AB"
                               << "AB";
  // The phrase is put in upper case before its letters are counted: one sharp s becomes SS and so
  // reaches the minimum of two.
  QTest::newRow("sharp s") << QString::fromUtf8("ß") << "SS"
                           << "SS";
  QTest::newRow("phrase") << "  Concrete Poem "
                          << "CONCRETE POEM"
                          << "CONCRETEPOEM";
  // Blanks inside a phrase stay in the display text just as typed, and all of them go from the
  // grid text.
  QTest::newRow("double blank kept") << "ice  cream"
                                     << "ICE  CREAM"
                                     << "ICECREAM";
  QTest::newRow("digit") << "R2D2"
                         << ""
                         << "";
  QTest::newRow("hyphen") << "ROCK-N-ROLL"
                          << ""
                          << "";
  QTest::newRow("apostrophe") << "O'NEIL"
                              << ""
                              << "";
  QTest::newRow("point") << "E.T"
                         << ""
                         << "";
  // The plain blank is the one separator allowed inside a phrase; a tab or a no-break space there
  // drops the whole phrase.
  QTest::newRow("tab inside") << "ICE\tCREAM"
                              << ""
                              << "";
  QTest::newRow("no-break space inside") << QString::fromUtf8("ICE\u00a0CREAM") << ""
                                         << "";
  // At the edges the rule is wider: a control separator, an ideographic space and a paragraph
  // separator are all trimmed away.
  QTest::newRow("edge white space") << QString::fromUtf8("\x1c\u3000word\u2029") << "WORD"
                                    << "WORD";
  // A zero-width space does not count as white space for trimming, so it stays in the phrase, and
  // as it is no letter the phrase is dropped.
  QTest::newRow("zero-width space") << QString::fromUtf8("\u200bword") << ""
                                    << "";
  QTest::newRow("precomposed") << QString::fromUtf8("crème brûlée") << QString::fromUtf8("CRÈME BRÛLÉE")
                               << QString::fromUtf8("CRÈMEBRÛLÉE");
  // The accent is a code point of its own here and not a letter. Phrases are not composed first,
  // so this spelling is dropped although the precomposed one above is accepted.
  QTest::newRow("combining accents") << QString::fromUtf8("cre\u0300me") << ""
                                     << "";
}

void TestEngine::phrase_filter() {
  QFETCH(QString, phrase);
  QFETCH(QString, display);
  QFETCH(QString, grid_text);
  CrosswordEngine e;
  const LayoutResult r = e.build({phrase}, 5);
  if (display.isEmpty()) {
    QVERIFY(r.grid.is_empty());
    QVERIFY(r.unplaced.isEmpty());
    return;
  }
  QCOMPARE(r.grid.words().size(), size_t(1));
  const PlacedWord& w = r.grid.words().at(0);
  QCOMPARE(w.display_text, display);
  QCOMPARE(w.text, grid_text);
  QCOMPARE(w.start_row, 0);
  // The first word is centred on column 0 with integer division of the grid text's length: 2
  // letters start at -1, the 8 of ICECREAM at -4, the 12 of CONCRETEPOEM at -6.
  QCOMPARE(w.start_col, -(w.length() / 2));
  QCOMPARE(w.direction, A);
  QCOMPARE(w.number, 1);
  QCOMPARE(w.color_index, 5);
}

// Both words have five letters, so the first in the input is laid first. WORLD then takes the
// first L, which scores 39.33 against 38.64 for the second L and 37.27 for the O (see
// evaluate_scores_data). Numbers go by start cell from the top down, so WORLD, starting in row -3,
// gets 1 although it was placed second.
void TestEngine::build_hello_world() {
  CrosswordEngine e;
  const LayoutResult r = e.build({"HELLO", "WORLD"});
  QCOMPARE(words_summary(r.grid), QStringLiteral("HELLO id0 (0,-2) across c0 n2\n"
                                                 "WORLD id1 (-3,0) down c1 n1"));
  QVERIFY(r.unplaced.isEmpty());
}

// Three orders show in one summary: ids follow placement, longest first; colours follow the input,
// so the third phrase has c2; numbers follow the start cells from the top. Column 0 of the picture
// is grid column -6 and its first row is grid row -1.
void TestEngine::build_three_phrases() {
  CrosswordEngine e;
  const LayoutResult r = e.build({"HELLO", "WORLD", "Concrete Poem"});
  QCOMPARE(words_summary(r.grid), QStringLiteral("CONCRETE POEM id0 (0,-6) across c2 n2\n"
                                                 "HELLO id1 (-1,-1) down c0 n1\n"
                                                 "WORLD id2 (2,-4) across c1 n3"));
  QCOMPARE(grid_picture(r.grid), QStringLiteral(".....H......\n"
                                                "CONCRETEPOEM\n"
                                                ".....L......\n"
                                                "..WORLD.....\n"
                                                ".....O......"));
  QVERIFY(r.unplaced.isEmpty());
  // Ranked best placement for WORLD on the two-word grid is the one built above.
  GridState g;
  add(g, "CONCRETEPOEM", 0, -6, A);
  add(g, "HELLO", -1, -1, D);
  const auto best = placement::best_placement(u("WORLD"), g);
  QVERIFY(best.has_value());
  QCOMPARE(best->row, 2);
  QCOMPARE(best->col, -4);
}

void TestEngine::build_colour_indexes() {
  CrosswordEngine e;
  // Fourteen phrases of distinct lengths sharing the letter A, so that the placement
  // order differs from the input order.
  QStringList phrases;
  // 5 and 14 have no common factor, so the 14 values of (i * 5) % 14 are all different: the
  // phrases have 3, 8, 13, 4 letters and so on. With more than twelve phrases the colours also
  // wrap, and input positions 12 and 13 share colours 0 and 1.
  for (int i = 0; i < 14; ++i) phrases << QString(2 + (i * 5) % 14, QLatin1Char('A')) + QStringLiteral("B");
  const LayoutResult r = e.build(phrases);
  for (const auto& [id, w] : r.grid.words()) QCOMPARE(w.color_index, phrases.indexOf(w.display_text) % 12);
  for (const QString& p : r.unplaced) QVERIFY(phrases.contains(p));

  QStringList twelve;
  for (int i = 0; i < 12; ++i) twelve << QString(i + 2, QLatin1Char('Q'));
  const LayoutResult offset = e.build(twelve, 3);
  const LayoutResult negative = e.build(twelve, -13);
  // The last phrase is the longest, with 13 letters, so it is laid first while its colour still
  // comes from input position 11.
  QCOMPARE(offset.grid.words().at(0).display_text, twelve.last());
  QCOMPARE(offset.grid.words().at(0).color_index, (11 + 3) % 12);
  // The remainder operator of C++ would give -2 here, so the engine has to bring a negative offset
  // back into 0 to 11.
  QCOMPARE(negative.grid.words().at(0).color_index, 10);  // (11 - 13) mod 12
  for (const auto& [id, w] : offset.grid.words()) QCOMPARE(w.color_index, (twelve.indexOf(w.display_text) + 3) % 12);
}

void TestEngine::build_unplaced_in_placement_order() {
  CrosswordEngine e;
  // The second HELLO repeats a grid text already accepted, so it is dropped and does not show up
  // among the unplaced phrases.
  const LayoutResult r = e.build({"XY", "HELLO", "ZZZZZZ", "ICE CREAM", "HELLO"});
  // ICECREAM first (8), then ZZZZZZ (6, no shared letter), HELLO (crosses E), XY (2, unplaced).
  QCOMPARE(r.unplaced, (QStringList{"ZZZZZZ", "XY"}));
  QCOMPARE(r.grid.words().size(), size_t(2));
  QCOMPARE(r.grid.words().at(0).display_text, QStringLiteral("ICE CREAM"));
  QCOMPARE(r.grid.words().at(1).display_text, QStringLiteral("HELLO"));
  QCOMPARE(r.grid.words().at(1).color_index, 1);
}

void TestEngine::build_equal_length_keeps_input_order() {
  CrosswordEngine e;
  // The last three phrases have the same grid text, ICECREAM, and the first of them is kept with
  // its own display text. CAT and ACE are equally long, so CAT goes first as in the input.
  const LayoutResult r = e.build({"CAT", "ACE", "ice cream", "ICE CREAM", "ICECREAM"});
  QCOMPARE(r.grid.words().at(0).display_text, QStringLiteral("ICE CREAM"));
  QCOMPARE(r.grid.words().at(1).display_text, QStringLiteral("CAT"));
  // The repeated grid texts take no colour position: ICE CREAM is the third accepted.
  QCOMPARE(r.grid.words().at(0).color_index, 2);
}

void TestEngine::build_is_repeatable() {
  CrosswordEngine e;
  const QStringList words{"PYTHON", "JAVA", "HASKELL", "RUST", "SCALA", "PERL", "ERLANG", "KOTLIN", "SWIFT"};
  const LayoutResult a = e.build(words);
  // An unrelated layout on the same engine: had it left anything behind, the second run of the
  // list could differ from the first.
  e.build({"OTHER", "WORDS"});
  const LayoutResult b = e.build(words);
  QCOMPARE(words_summary(a.grid), words_summary(b.grid));
  QCOMPARE(grid_picture(a.grid), grid_picture(b.grid));
  QCOMPARE(a.unplaced, b.unplaced);
  int id = 0;
  for (const auto& [key, w] : a.grid.words()) {
    // Ids run from 0 without gaps, in the order in which the grid lists its words.
    QCOMPARE(key, id++);
    QVERIFY(w.number >= 1);
  }
}

void TestEngine::ranking_prefers_across_on_equal_scores() {
  // AXE across and AXE down from (0, 0): a grid that is its own mirror image
  // across the diagonal. EN fits down on the across word's E and across on
  // the down word's E, with exactly equal scores; the down placement is
  // generated first.
  GridState g;
  add(g, "AXE", 0, 0, A);
  add(g, "AXE", 0, 0, D);
  const std::vector<Candidate> cands = placement::generate_candidates(u("EN"), g);
  QCOMPARE(cands.size(), size_t(2));
  // EN can go down from (0,2) or across from (2,0), each on the E of one AXE.
  QCOMPARE(cands[0].direction, D);
  QCOMPARE(cands[0].score, cands[1].score);
  QCOMPARE(cands[0].intersections, cands[1].intersections);

  const std::optional<Candidate> best = placement::best_placement(u("EN"), g);
  QVERIFY(best.has_value());
  // On equal scores and crossings, across comes before down, although the down candidate was
  // generated first.
  QCOMPARE(best->direction, A);
  QCOMPARE(best->row, 2);
  QCOMPARE(best->col, 0);

  // The seeded search ranks without the direction: generation order stays,
  // so the first output whose top two bits are below 2 picks down (0) or
  // across (1).
  for (std::int64_t seed : {0, 1, 2, 3, 4, 5}) {
    LayoutRandom rng(seed);
    // The probe has the same seed as rng, so it shows what the search will draw without using up
    // rng's own stream. Values 2 and 3 match neither candidate and are drawn again, here as in the
    // search.
    LayoutRandom probe(seed);
    std::uint32_t bits = probe.genrand_int32() >> 30;
    while (bits >= 2) bits = probe.genrand_int32() >> 30;
    const bool across = bits == 1;
    const std::optional<Candidate> pick = placement::best_placement_stochastic(u("EN"), g, rng);
    QVERIFY(pick.has_value());
    QCOMPARE(pick->direction, across ? A : D);
    QCOMPARE(pick->row, across ? 2 : 0);
    QCOMPARE(pick->col, across ? 0 : 2);
  }
}

// Fixes the stream itself. A layout is replayed from its seed alone, so a generator with other
// outputs would turn the same seed into another layout.
void TestEngine::random_reference_outputs() {
  LayoutRandom r0(0);
  QCOMPARE(r0.random(), 0.8444218515250481);
  QCOMPARE(r0.random(), 0.7579544029403025);
  QCOMPARE(r0.random(), 0.420571580830845);
  LayoutRandom r42(42);
  QCOMPARE(r42.random(), 0.6394267984578837);
  QCOMPARE(r42.random(), 0.025010755222666936);
  LayoutRandom u0(0);
  // uniform(a, b) is a + (b - a) * random(): with the first output of seed 0, -2 + 4 * 0.84442185
  // = 1.37768741.
  QCOMPARE(u0.uniform(-2.0, 2.0), 1.3776874061001925);
  QCOMPARE(u0.uniform(-2.0, 2.0), 1.03181761176121);
  QCOMPARE(u0.uniform(-2.0, 2.0), -0.31771367667662);
}

void TestEngine::random_choice_rejection() {
  // Seed 0: the 7th output's top two bits are 1, the 8th's are 3 (refused for three
  // items), the 9th's are 2.
  LayoutRandom raw(0);
  std::vector<std::uint32_t> outs;
  for (int i = 0; i < 9; ++i) outs.push_back(raw.genrand_int32());
  QCOMPARE(outs[6] >> 30, 1u);
  QCOMPARE(outs[7] >> 30, 3u);
  QCOMPARE(outs[8] >> 30, 2u);

  LayoutRandom r(0);
  // Skips the first six outputs so that the next call starts at the seventh.
  for (int i = 0; i < 6; ++i) r.genrand_int32();
  QCOMPARE(r.choice_index(3), size_t(1));
  QCOMPARE(r.choice_index(3), size_t(2));  // 3 refused, then 2
  // Two generators with one seed: ref makes its draw by hand, so equal outputs afterwards show how
  // much of the stream choice_index used. Skipping the draw for a single item would shift all
  // later choices of a seeded layout.
  LayoutRandom one(7);
  LayoutRandom ref(7);
  QCOMPARE(one.choice_index(1), size_t(0));
  ref.genrand_int32();
  QCOMPARE(one.genrand_int32(), ref.genrand_int32());  // a single item still draws once
}

void TestEngine::random_large_seeds() {
  LayoutRandom a(5), b(-5);
  QCOMPARE(a.genrand_int32(), b.genrand_int32());
  // The low 32 bits of this seed are also 5, so the two streams differ just if the high half of
  // the seed is used too.
  LayoutRandom c((std::int64_t{1} << 32) + 5), d(5);
  QVERIFY(c.genrand_int32() != d.genrand_int32());
  // The most negative seed has no positive counterpart in 64 bits: it must not overflow.
  LayoutRandom lo(std::numeric_limits<std::int64_t>::min());
  // Their sizes are 2^63 and 2^63 - 1, so they are different seeds even with the sign ignored.
  LayoutRandom hi(std::numeric_limits<std::int64_t>::max());
  QVERIFY(lo.genrand_int32() != hi.genrand_int32());
  CrosswordEngine e;
  const LayoutResult r = e.build_with_seed({"HELLO", "WORLD"}, std::numeric_limits<std::int64_t>::min());
  QCOMPARE(r.grid.words().size(), size_t(2));
}

void TestEngine::seeded_worked_example() {
  CrosswordEngine e;
  // HELLO's ranked candidates on CONCRETE POEM.
  GridState g;
  add(g, "CONCRETEPOEM", 0, -6, A);
  const std::vector<Candidate> cands = placement::ranked_candidates_stochastic(u("HELLO"), g);
  // One candidate for each shared letter in CONCRETEPOEM: its Es at columns -1, 1 and 4 and its Os
  // at -5 and 3. E is the second letter of HELLO, so those start in row -1; O is the fifth, so
  // those start in row -4.
  QCOMPARE(cands.size(), size_t(5));
  QCOMPARE(cands[0].row, -1);
  QCOMPARE(cands[0].col, -1);
  QCOMPARE(cands[0].score, 62.72240364318188);
  QCOMPARE(cands[1].col, 1);
  QCOMPARE(cands[1].score, 62.30740870440485);
  QCOMPARE(cands[2].row, -4);
  QCOMPARE(cands[2].col, 3);
  QCOMPARE(cands[2].score, 60.95689159142468);
  QCOMPARE(cands[3].col, 4);
  QCOMPARE(cands[4].col, -5);

  // HELLO goes to its second-ranked place, the one seed 0 picks below, so the list for WORLD is
  // ranked on the grid that this seed really builds.
  add(g, "HELLO", -1, 1, D);
  const std::vector<Candidate> world = placement::ranked_candidates_stochastic(u("WORLD"), g);
  QCOMPARE(world.size(), size_t(5));
  QCOMPARE(world[0].score, 25.507408704404853);
  QCOMPARE(world[0].direction, D);
  QCOMPARE(world[1].score, 24.322403643181882);
  QCOMPARE(world[2].score, 23.059659321990047);
  QCOMPARE(world[2].row, 3);
  QCOMPARE(world[2].col, 0);

  const LayoutResult r = e.build_with_seed({"HELLO", "WORLD", "Concrete Poem"}, 0);
  // The seeded search does not simply take the top candidate: HELLO stands at cands[1], and WORLD
  // at world[2], on the O of HELLO in row 3.
  QCOMPARE(words_summary(r.grid), QStringLiteral("CONCRETE POEM id0 (0,-6) across c2 n2\n"
                                                 "HELLO id1 (-1,1) down c0 n1\n"
                                                 "WORLD id2 (3,0) across c1 n3"));
  QVERIFY(r.unplaced.isEmpty());
  // 20 filled cells, 12 + 5 + 5 less the two crossings, in a box of 5 rows by 12 columns: 20 / 60.
  QCOMPARE(CrosswordEngine::layout_density(r.grid), 1.0 / 3.0);
  QCOMPARE(r.grid.cells().size(), size_t(20));
}

void TestEngine::seeded_single_and_empty() {
  CrosswordEngine e;
  for (std::int64_t seed : {0, 1, 99, -7}) {
    const LayoutResult r = e.build_with_seed({"apple"}, seed, 14);
    // A lone word has no candidates to draw from, so it is centred whatever the seed. Offset 14
    // wraps to colour 2.
    QCOMPARE(words_summary(r.grid), QStringLiteral("APPLE id0 (0,-2) across c2 n1"));
  }
  QVERIFY(e.build_with_seed({}, 3).grid.is_empty());
  const LayoutResult dropped = e.build_with_seed({"x", "1a"}, 3);
  QVERIFY(dropped.grid.is_empty());
  QVERIFY(dropped.unplaced.isEmpty());
}

void TestEngine::seeded_replays_and_ignores_sign() {
  CrosswordEngine e;
  const QStringList words{"ORANGE", "BANANA", "CHERRY", "GRAPE",   "LEMON",  "MANGO", "PEACH",
                          "PLUM",   "KIWI",   "MELON",  "APRICOT", "QUINCE", "ZZZ"};
  const LayoutResult a = e.build_with_seed(words, 12345, 1);
  // shake and build run in between on the same engine, so that a random state kept from one call
  // to the next would change the replay.
  e.shake(words, 3);
  e.build(words);
  const LayoutResult b = e.build_with_seed(words, 12345, 1);
  const LayoutResult neg = e.build_with_seed(words, -12345, 1);
  QCOMPARE(words_summary(a.grid), words_summary(b.grid));
  QCOMPARE(grid_picture(a.grid), grid_picture(b.grid));
  QCOMPARE(a.unplaced, b.unplaced);
  QCOMPARE(words_summary(a.grid), words_summary(neg.grid));
  // No other word in the list has a Z, so ZZZ can cross nothing.
  QVERIFY(a.unplaced.contains("ZZZ"));
  std::vector<CellPos> cells_a, cells_b;
  for (const auto& [p, l] : a.grid.cells()) cells_a.push_back(p);
  for (const auto& [p, l] : b.grid.cells()) cells_b.push_back(p);
  // The positions are compared in the order the grid lists them, not just as a set.
  QVERIFY(cells_a == cells_b);
  // A duplicate grid text gets no draw: the layout is the same without it.
  QStringList with_dup = words;
  // Orange has the grid text of the first word. If it used a draw or a colour position, the words
  // behind it would change in the summary.
  with_dup.insert(3, "Orange");
  QCOMPARE(words_summary(e.build_with_seed(with_dup, 12345, 1).grid), words_summary(a.grid));
}

void TestEngine::seeded_colours_follow_input() {
  CrosswordEngine e;
  const QStringList words{"ORANGE", "BANANA", "CHERRY", "GRAPE", "LEMON", "MANGO", "PEACH"};
  for (std::int64_t seed : {1, 2, 3, 4}) {
    const LayoutResult r = e.build_with_seed(words, seed, 11);
    // The seed changes the order of placement but not the colour. MANGO, at input position 5 with
    // offset 11, has colour 4 under each seed.
    for (const auto& [id, w] : r.grid.words()) QCOMPARE(w.color_index, (words.indexOf(w.display_text) + 11) % 12);
  }
}

void TestEngine::density_data() {
  QTest::addColumn<QStringList>("words");
  QTest::addColumn<double>("density");
  // An empty grid has no box to divide by and gives 0.
  QTest::newRow("empty") << QStringList{} << 0.0;
  QTest::newRow("one row") << QStringList{"APPLE,0,0,A"} << 1.0;
  // Five and three letters share the A, which makes 7 filled cells in a box of 3 rows by 5
  // columns.
  QTest::newRow("five and three") << QStringList{"APPLE,0,0,A", "ANT,0,0,D"} << 7.0 / 15.0;
}

void TestEngine::density() {
  QFETCH(QStringList, words);
  QFETCH(double, density);
  QCOMPARE(CrosswordEngine::layout_density(grid_with(words, GridState())), density);
}

void TestEngine::shake_no_trials() {
  int draws = 0;
  set_seed_source([&draws] {
    ++draws;
    return std::int64_t{1};
  });
  CrosswordEngine e;
  const QStringList input{" hello ", "World"};
  // With no trial to run, shake hands the input back as typed, blanks and lower case included,
  // draws no seed and reports seed 0.
  for (int trials : {0, -3}) {
    const ShakeResult r = e.shake(input, trials);
    QVERIFY(r.grid.is_empty());
    QCOMPARE(r.unplaced, input);
    QCOMPARE(r.seed, std::int64_t{0});
  }
  QCOMPARE(draws, 0);
  // The source refers to the local draws counter, so it must be gone before this slot returns; a
  // later shake would otherwise call into a dead variable.
  set_seed_source({});
}

void TestEngine::shake_keeps_earliest_best_and_replays() {
  const QStringList words{"ORANGE", "BANANA", "CHERRY", "GRAPE", "LEMON", "MANGO", "PEACH", "PLUM", "KIWI"};
  CrosswordEngine e;
  // Find word counts and densities for a few seeds, then feed them in a
  // known order.
  std::vector<std::int64_t> seeds{11, 22, 33, 44, 55, 66};
  std::vector<double> density;
  std::vector<size_t> placed;
  for (auto s : seeds) {
    const LayoutResult layout = e.build_with_seed(words, s);
    density.push_back(CrosswordEngine::layout_density(layout.grid));
    placed.push_back(layout.grid.words().size());
  }
  size_t next = 0;
  // Holds exactly one seed per trial. A shake that drew more than that would read past the end of
  // the list.
  set_seed_source([&] { return seeds[next++]; });
  const ShakeResult r = e.shake(words, static_cast<int>(seeds.size()));
  set_seed_source({});
  QCOMPARE(next, seeds.size());  // every trial runs
  size_t best = 0;
  // Works out the winner independently: more words first, then the higher density. The strict
  // comparisons keep the earlier trial on a full tie.
  for (size_t i = 1; i < seeds.size(); ++i)
    if (placed[i] > placed[best] || (placed[i] == placed[best] && density[i] > density[best])) best = i;
  QCOMPARE(r.seed, seeds[best]);
  const LayoutResult replay = e.build_with_seed(words, r.seed);
  QCOMPARE(words_summary(replay.grid), words_summary(r.grid));
  QCOMPARE(replay.unplaced, r.unplaced);

  // Equal densities: the earlier trial wins.
  int calls = 0;
  // The first draw gives 8 and later ones 9. APPLE alone has the same layout under both, so seed 8
  // can win just by coming first.
  set_seed_source([&] { return std::int64_t{++calls == 1 ? 8 : 9}; });
  const ShakeResult single = e.shake({"APPLE"}, 2);
  set_seed_source({});
  QCOMPARE(single.seed, std::int64_t{8});
  QCOMPARE(single.grid.words().size(), size_t(1));
}

void TestEngine::shake_empty_list() {
  set_seed_source([] { return std::int64_t{4242}; });
  CrosswordEngine e;
  // Neither phrase passes the filter, yet trials were asked for, so a seed is drawn and reported,
  // unlike in shake_no_trials.
  const ShakeResult r = e.shake({"a", "??"}, 10);
  set_seed_source({});
  QVERIFY(r.grid.is_empty());
  QVERIFY(r.unplaced.isEmpty());
  QCOMPARE(r.seed, std::int64_t{4242});
  // The default source stays within 0..2^31-1.
  const SeedSource src = default_seed_source();
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t s = src();
    QVERIFY(s >= 0 && s <= 2147483647);
  }
}

void TestEngine::shake_prefers_more_words_over_density() {
  // Short words with few shared letters: some seeded layouts leave words
  // out, and a layout with fewer words can be the denser one.
  const QStringList words{"JAZZ", "FJORD", "LYNX", "QUIZ", "OX",   "ZEBRA", "KIWI",  "NYMPH",  "GYPSY", "CRYPT",
                          "VOW",  "PUB",   "AXE",  "EMU",  "HYMN", "WALTZ", "JUMBO", "SPHINX", "BUXOM", "DWARF"};
  CrosswordEngine e;
  struct Trial {
    std::int64_t seed;
    size_t placed;
    double density;
  };
  std::vector<Trial> trials;
  // The seeds are tried openly instead of fixing a known pair, so the check goes on working when
  // scoring changes, as long as some pair among these 300 fits.
  for (std::int64_t s = 0; s < 300; ++s) {
    const LayoutResult r = e.build_with_seed(words, s);
    trials.push_back({s, r.grid.words().size(), CrosswordEngine::layout_density(r.grid)});
  }
  // A denser layout with fewer words, and a sparser one with more.
  std::optional<std::pair<Trial, Trial>> pair;
  for (const Trial& fewer : trials)
    for (const Trial& more : trials)
      if (!pair && fewer.placed < more.placed && fewer.density > more.density) pair = std::make_pair(fewer, more);
  QVERIFY2(pair, "no seed pair found");
  const auto [fewer, more] = *pair;

  // Whatever the order of the trials, the layout with more words wins.
  for (const std::vector<std::int64_t>& order :
       {std::vector<std::int64_t>{fewer.seed, more.seed}, std::vector<std::int64_t>{more.seed, fewer.seed}}) {
    size_t next = 0;
    set_seed_source([&] { return order[next++]; });
    const ShakeResult r = e.shake(words, 2);
    set_seed_source({});
    QCOMPARE(r.seed, more.seed);
    QCOMPARE(r.grid.words().size(), more.placed);
    // Placed and unplaced words together make up the input: no word is lost and none is counted
    // twice.
    QCOMPARE(r.unplaced.size(), qsizetype(words.size() - more.placed));
    const LayoutResult replay = e.build_with_seed(words, r.seed);
    QCOMPARE(words_summary(replay.grid), words_summary(r.grid));
  }

  // Among layouts with the most words the densest wins, the first on a tie.
  std::vector<Trial> best;
  for (const Trial& t : trials)
    if (t.placed == more.placed) best.push_back(t);
  // The denser layout with fewer words goes in front, so it is the one to beat when the others
  // arrive. Up to nine seeds with equal word counts follow.
  std::vector<std::int64_t> seeds{fewer.seed};
  for (size_t i = 0; i < best.size() && seeds.size() < 10; ++i) seeds.push_back(best[i].seed);
  Trial expected = best.front();
  // best is one place behind seeds, because seeds starts with fewer: seeds[i + 1] is best[i]. The
  // bound i + 1 < seeds.size() therefore limits the search to trials that are really fed to shake.
  for (size_t i = 1; i + 1 < seeds.size(); ++i)
    if (best[i].density > expected.density) expected = best[i];
  size_t next = 0;
  set_seed_source([&] { return seeds[next++]; });
  const ShakeResult r = e.shake(words, static_cast<int>(seeds.size()));
  set_seed_source({});
  QCOMPARE(next, seeds.size());
  QCOMPARE(r.seed, expected.seed);
}

void TestEngine::overlong_phrases_are_left_out_data() {
  QTest::addColumn<QString>("layout");
  QTest::newRow("deterministic") << "build";
  QTest::newRow("seeded") << "seed";
  QTest::newRow("shake") << "shake";
}

// Phrases of tens of thousands of letters (a crafted file, an import) once
// held the layout for many minutes: they are left out and listed as
// unplaced, and every other phrase goes where it would go without them.
void TestEngine::overlong_phrases_are_left_out() {
  QFETCH(QString, layout);
  const QString longest = QString(100000, QLatin1Char('E'));
  const QString long_one = QStringLiteral("HELLOWORLD").repeated(2000);  // 20,000 letters
  const QString at_limit = QStringLiteral("HELLOWORLD").repeated(50);    // 500 letters: still laid out
  // 501 letters, one more than the longest phrase that is still laid out.
  const QString over_limit = at_limit + QStringLiteral("D");
  const QStringList with_them{"hello", longest, "world", at_limit, long_one, over_limit, "Concrete Poem"};
  const QStringList without_them{"hello", "world", at_limit, "Concrete Poem"};

  CrosswordEngine e;
  // Brings the three ways of laying out to one result type, so the same checks serve all of them.
  // Each run uses seed 7 wherever a seed is needed; otherwise the grids with and without the long
  // phrases could not be compared.
  const auto run = [&](const QStringList& phrases) -> LayoutResult {
    if (layout == QLatin1String("build")) return e.build(phrases);
    if (layout == QLatin1String("seed")) return e.build_with_seed(phrases, 7);
    set_seed_source([] { return std::int64_t{7}; });
    ShakeResult r = e.shake(phrases, 3);
    set_seed_source({});
    return LayoutResult{std::move(r.grid), std::move(r.unplaced)};
  };
  const LayoutResult with = run(with_them);
  const LayoutResult without = run(without_them);

  QCOMPARE(with.grid.words().size(), std::size_t(4));
  QCOMPARE(grid_picture(with.grid), grid_picture(without.grid));
  QStringList unplaced = with.unplaced;
  // Takes out phrases that find no place in either run, so that what remains was left out for its
  // length alone. Both lists are sorted because the order is not what is being checked.
  for (const QString& phrase : without.unplaced) unplaced.removeOne(phrase);
  unplaced.sort();
  QStringList expected{longest, long_one, over_limit};
  expected.sort();
  QCOMPARE(unplaced, expected);
}

void TestEngine::a_requested_stop_ends_the_layout_data() {
  QTest::addColumn<QString>("layout");
  QTest::newRow("build") << QStringLiteral("build");
  QTest::newRow("seeded") << QStringLiteral("seeded");
  QTest::newRow("shake") << QStringLiteral("shake");
}

// A layout asked to stop throws instead of handing back a layout; a stop
// token that was never asked gives the same layout as none.
void TestEngine::a_requested_stop_ends_the_layout() {
  QFETCH(QString, layout);
  const QStringList words{"ORANGE", "BANANA", "CHERRY", "GRAPE", "LEMON", "MANGO", "PEACH", "PLUM", "KIWI"};
  set_seed_source([] { return std::int64_t{77}; });
  const CrosswordEngine e;
  // The token goes last, after a colour offset of 0 where there is one. Just the grid is kept,
  // which gives the lambda one return type for all three calls.
  const auto lay_out = [&](const std::stop_token& stop) {
    if (layout == QLatin1String("build")) return e.build(words, 0, stop).grid;
    if (layout == QLatin1String("seeded")) return e.build_with_seed(words, 77, 0, stop).grid;
    return e.shake(words, 10, stop).grid;
  };
  const std::stop_source untouched;
  // A default token belongs to no stop source and can never be stopped. The token from untouched
  // could be stopped but is not, and both must lead to the same layout.
  const GridState without = lay_out(std::stop_token());
  QVERIFY(!without.is_empty());
  const GridState with = lay_out(untouched.get_token());
  QCOMPARE(grid_picture(with), grid_picture(without));
  QCOMPARE(words_summary(with), words_summary(without));
  std::stop_source stopped;
  // The request is made before the layout starts, so even a small list, finished in a moment,
  // cannot get through first.
  stopped.request_stop();
  QVERIFY_THROWS_EXCEPTION(LayoutStopped, lay_out(stopped.get_token()));
  set_seed_source({});
}

// The stop comes once the Shake has begun (as its last seed is drawn, before
// any trial is laid out): no trial runs on to its end.
void TestEngine::a_stop_during_a_shake_ends_its_trials() {
  std::stop_source stop;
  int draws = 0;
  set_seed_source([&] {
    // Asking from inside the seed source puts the stop at a known point of the running shake, with
    // no second thread and no timing involved.
    if (++draws == 10) stop.request_stop();
    return std::int64_t{draws};
  });
  const CrosswordEngine e;
  QVERIFY_THROWS_EXCEPTION(LayoutStopped, e.shake({"ORANGE", "BANANA", "CHERRY", "GRAPE"}, 10, stop.get_token()));
  // Fewer draws would mean that the stop was never requested, and more that a seed was taken after
  // it.
  QCOMPARE(draws, 10);
  set_seed_source({});
}

// Supplies main without creating an application object, so code under test here cannot count on
// one. The moc output is included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_APPLESS_MAIN(TestEngine)
#include "test_engine.moc"
