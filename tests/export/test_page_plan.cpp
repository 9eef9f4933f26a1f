// What the pages put beyond the edge of the page, and the notes that name it.

#include "export/page_plan.h"
#include "export/render_state.h"
#include "export_fixtures.h"

#include <QtTest>

// Builds render states from small two-word crosswords and compares the notes about parts beyond
// the page edge with the exact list expected. Qt Test runs the slot ending in _data first and then
// its partner once for each row, so the table's column names and types must match the QFETCH
// lines. A second, standalone test covers a clue too long for one page, where continuing on
// further pages must leave nothing to report.
class TestPagePlan : public QObject {
  Q_OBJECT

 private slots:
  void off_page_notes_data() {
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("margin_v");
    QTest::addColumn<int>("anchor_title");
    QTest::addColumn<int>("anchor_grid");
    QTest::addColumn<int>("anchor_list");
    QTest::addColumn<double>("grid_pct");
    QTest::addColumn<QStringList>("notes");
    QTest::newRow("all on the page") << true << "Birds" << 150 << 0 << 0 << 0 << 0.7 << QStringList();
    // The title moves up by 150, the same number as the margin, and the lists by 300, yet no note
    // is expected.
    QTest::newRow("moved to the edges, still on")
        << true << "Birds" << 150 << -150 << 0 << -300 << 0.7 << QStringList();
    QTest::newRow("title above") << true << "Birds" << 50 << -300 << 0 << 0 << 0.7
                                 << QStringList{"The title is above the top edge of the page"};
    // Same numbers as the row before, but with an empty title there is nothing to name.
    QTest::newRow("no title, nothing above") << true << "" << 50 << -300 << 0 << 0 << 0.7 << QStringList();
    QTest::newRow("crossword past the bottom") << true << "Birds" << 50 << 0 << 300 << 0 << 0.9
                                               << QStringList{"The crossword runs past the bottom edge of the page"};
    QTest::newRow("crossword above") << false << "" << 50 << 0 << -300 << 0 << 0.7
                                     << QStringList{"The crossword is above the top edge of the page"};
    // One offset moves both lists, so two notes are expected, clues before answers; the comparison
    // is sensitive to order.
    QTest::newRow("lists above") << false << "" << 50 << 0 << 0 << -300 << 0.7
                                 << QStringList{"The clues are above the top edge of the page",
                                                "The answers are above the top edge of the page"};
  }

  void off_page_notes() {
    QFETCH(bool, portrait);
    QFETCH(QString, title);
    QFETCH(int, margin_v);
    QFETCH(int, anchor_title);
    QFETCH(int, anchor_grid);
    QFETCH(int, anchor_list);
    QFETCH(double, grid_pct);
    QFETCH(QStringList, notes);
    // A tall grid: 500 x 1500 scene units with its pad.
    const auto view = fixtures::view_with_cells_rect(QRectF(0, 0, 474, 1474));
    const ExportSource source =
        fixtures::source_of(fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"COW", 0, 0, Direction::DOWN}}),
                            fixtures::clues_of({{"CAT", "Pet"}, {"COW", "Milk giver"}}), title, view.get());
    ExportOptions options;
    options.margin_v = margin_v;
    options.title_pt = 120;
    options.anchor_title = anchor_title;
    options.anchor_grid = anchor_grid;
    options.anchor_clues = anchor_list;
    options.anchor_answers = anchor_list;
    options.grid_pct = grid_pct;
    const RenderState state =
        build_render_state(source, options, portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE);
    // The leading :: is needed because this slot has the same name as the free function and would
    // hide it.
    QCOMPARE(::off_page_notes(source, options, state), notes);
  }

  // A clue taller than a page goes on between its lines: nothing runs past
  // the bottom edge.
  void a_row_taller_than_a_page_goes_on_over_pages() {
    QString clue;
    // 400 times 8 characters gives a clue of 3200 characters, set at 60 pt below.
    for (int i = 0; i < 400; ++i) clue += QStringLiteral("endless ");
    const ExportSource source =
        fixtures::source_of(fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"COW", 0, 0, Direction::DOWN}}),
                            fixtures::clues_of({{"CAT", clue}, {"COW", "Milk giver"}}), "");
    ExportOptions options;
    options.clue_font_pt = 60;
    const RenderState state = build_render_state(source, options, Orientation::PORTRAIT);
    // These two checks show that the clue really was carried over pages; without them an empty
    // list of notes would prove little.
    QVERIFY(state.continued_clues);
    QVERIFY(state.puzzle_page_count() >= 3);
    QCOMPARE(::off_page_notes(source, options, state), QStringList());
  }
};

QTEST_MAIN(TestPagePlan)
#include "test_page_plan.moc"
