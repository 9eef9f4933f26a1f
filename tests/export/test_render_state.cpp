// The page geometry of both orientations.

#include "export/export_fit.h"
#include "export/page_plan.h"
#include "export/render_state.h"
#include "export_fixtures.h"
#include "export_output/page_painters.h"

#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

// Checks the page layout that build_render_state works out, in page units and for both
// orientations, and the pages painted from it. A test usually builds a view of a known cell
// rectangle, wraps it with a grid, clues and title in an ExportSource, builds a RenderState for
// one orientation, and compares its sizes, fonts, page counts or notes with figures worked out by
// hand. Some tests go further and paint the state into half-size images, to show that two ways of
// building it give the same pixels. Slots ending in _data fill the table whose rows Qt Test feeds
// to the slot of the same name without the suffix.
class TestRenderState : public QObject {
  Q_OBJECT

 private:
  // The tolerance is absolute and in page units. The default of 0.01 suits expected values written
  // to two decimals, such as 1197.36; very small results need a tighter one passed in.
  static bool near(double a, double b, double tolerance = 0.01) { return std::abs(a - b) <= tolerance; }

  // A crossword whose lists run over several pages, shown in a view of its own.
  struct PagedCrossword {
    // Members are initialised in the order they are declared, and that order matters here:
    // long_grid fills clues through the pointer while grid is being initialised, and source is
    // then made from grid, clues and view. Moving clues below grid, or source above view, would
    // use members that do not exist yet.
    ClueMap clues;
    std::shared_ptr<GridState> grid = fixtures::long_grid(12, 12, &clues);
    std::unique_ptr<CrosswordView> view = fixtures::view_of(grid);
    ExportSource source = fixtures::source_of(grid, clues, "Pages", view.get());
  };

  // One row for each orientation.
  static void orientation_rows() {
    // The column name and type must match the QFETCH(bool, portrait) of the tests that share these
    // rows.
    QTest::addColumn<bool>("portrait");
    QTest::newRow("portrait") << true;
    QTest::newRow("landscape") << false;
  }

  // The first puzzle or answer page drawn from `state` at half size.
  static QImage page_image(const ExportSource& source, const ExportOptions& options, const RenderState& state,
                           bool puzzle) {
    const Orientation orientation = state.orientation;
    // The painters work in full page coordinates, so the halved image is paired with the 0.5 scale
    // on the painter; changing one without the other would crop the page or leave part of it
    // blank.
    QImage image(page_width(orientation) / 2, page_height(orientation) / 2, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels. Without the fill, two images of the same page could
    // differ wherever nothing is painted, and the comparisons for equality would fail at random.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(0.5, 0.5);
    if (puzzle)
      paint_puzzle_page(painter, source, options, state);
    else
      paint_answer_page(painter, source, options, state);
    return image;
  }

  // A source whose view's letter cells span the given rectangle less the
  // quarter-cell pad, so that the grid source rectangle is w x h.
  static std::unique_ptr<CrosswordView> view_for_source(double w, double h) {
    // The layout adds GRID_PAD, 13 units, on each side, so it is taken off here first. For w = 582
    // the cells are 556 wide from x = 100, and the source rectangle runs from 87 to 669, which is
    // 582 again.
    return fixtures::view_with_cells_rect(QRectF(100, 200, w - 2 * GRID_PAD, h - 2 * GRID_PAD));
  }

 private slots:
  void grid_sizes_data() {
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<double>("p1_w");
    QTest::addColumn<double>("p1_h");
    QTest::addColumn<double>("p2_w");
    QTest::addColumn<double>("p2_h");
    // With the default margins a portrait content area is 2180 x 3208. The width would allow a
    // scale of 2180 / 582 = 3.7, but the enlargement stops at 2.5: 582 x 2.5 = 1455 and 470 x 2.5
    // = 1175.
    QTest::newRow("default portrait") << 582.0 << 470.0 << true << 1455.0 << 1175.0 << 1455.0 << 1175.0;
    // Here the width decides: 2180 / 1500 is about 1.45, below the 2.5 limit, so the grid fills
    // the content width on both pages.
    QTest::newRow("wide") << 1500.0 << 400.0 << true << 2180.0 << 400 * 2180 / 1500.0 << 2180.0 << 400 * 2180 / 1500.0;
    // Here the height decides, and the two pages differ: the puzzle grid may take 0.7 of the
    // content height, 3208 x 0.7 = 2245.6, the answer grid half of it, 1604.
    QTest::newRow("tall") << 582.0 << 1200.0 << true << 582 * 2245.6 / 1200 << 2245.6 << 582 * 1604 / 1200.0 << 1604.0;
    QTest::newRow("small portrait") << 190.0 << 78.0 << true << 475.0 << 195.0 << 475.0 << 195.0;
    // Landscape allows a larger enlargement than portrait, 3.5 instead of 2.5: 190 x 3.5 = 665 and
    // 78 x 3.5 = 273.
    QTest::newRow("small landscape") << 190.0 << 78.0 << false << 665.0 << 273.0 << 665.0 << 273.0;
    // The landscape grid column is 0.58 of the content width, 3208 x 0.58 = 1860.64. That is a
    // scale of about 3.2 for a grid 582 wide, so the column sets the size before the 3.5 limit
    // does.
    QTest::newRow("default landscape") << 582.0 << 470.0 << false << 1860.64 << 470 * 1860.64 / 582 << 1860.64
                                       << 470 * 1860.64 / 582;
  }

  void grid_sizes() {
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(bool, portrait);
    QFETCH(double, p1_w);
    QFETCH(double, p1_h);
    QFETCH(double, p2_w);
    QFETCH(double, p2_h);
    const auto view = view_for_source(w, h);
    const ExportSource source =
        fixtures::source_of(fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}}), {}, "", view.get());
    const RenderState s =
        build_render_state(source, ExportOptions(), portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE);
    // The source rectangle starts one pad above and to the left of the cells placed at (100, 200),
    // and has the full w x h of the row.
    QCOMPARE(s.grid_source_rect, QRectF(100 - GRID_PAD, 200 - GRID_PAD, w, h));
    QCOMPARE(s.content_w, portrait ? 2180 : 3208);
    QCOMPARE(s.content_h, portrait ? 3208 : 2180);
    QCOMPARE(s.margins.h, 150);
    QCOMPARE(s.margins.v, 150);
    QVERIFY2(near(s.p1_grid_w, p1_w) && near(s.p1_grid_h, p1_h),
             qPrintable(QString("%1 x %2").arg(s.p1_grid_w).arg(s.p1_grid_h)));
    QVERIFY2(near(s.p2_grid_w, p2_w) && near(s.p2_grid_h, p2_h),
             qPrintable(QString("%1 x %2").arg(s.p2_grid_w).arg(s.p2_grid_h)));
    // An empty title takes neither height nor gap, so the grid sizes in the table need no
    // allowance for it. The title document is still made, as the check of the documents below
    // shows.
    QCOMPARE(s.title_h, 0.0);
    QCOMPARE(s.title_gap, 0.0);
    QVERIFY(s.title_doc && s.clues_doc && s.answer_doc);
    QCOMPARE(s.is_landscape(), !portrait);
    // Short lists stay on their own pages.
    QVERIFY(!s.continued_clues && !s.continued_answers);
    QCOMPARE(s.puzzle_page_count(), 1);
    QCOMPARE(s.answer_page_count(), 1);
    // The column layout is looked at for landscape rows only, which is why ls_data is not
    // dereferenced in portrait.
    if (!portrait) {
      const LandscapeLayout& ls = *s.ls_data;
      QVERIFY(near(ls.grid_col_w, 1860.64));
      QCOMPARE(ls.col_gap, 150.0);
      // What the grid column leaves, less the gap between the columns: 3208 x 0.42 - 150 =
      // 1197.36.
      QVERIFY(near(ls.clue_col_w, 1197.36));
      QCOMPARE(ls.ls_title_h, 0.0);
      QCOMPARE(ls.ls_title_gap, 0.0);
      QVERIFY(ls.ls_title_doc && ls.across_doc && ls.down_doc && ls.ls_answer_doc);
    }
  }

  void title_gaps_follow_the_top_margin_data() {
    QTest::addColumn<int>("margin_v");
    QTest::addColumn<double>("gap");
    QTest::addColumn<double>("ls_gap");
    QTest::newRow("150") << 150 << 75.0 << 60.0;
    // An odd margin shows the rounding: half of 155 is 77.5 and is cut to 77, while the landscape
    // gap is 0.4 of the margin, exactly 62.
    QTest::newRow("155") << 155 << 77.0 << 62.0;
  }

  void title_gaps_follow_the_top_margin() {
    QFETCH(int, margin_v);
    QFETCH(double, gap);
    QFETCH(double, ls_gap);
    const auto view = view_for_source(582, 470);
    const ExportSource source =
        fixtures::source_of(fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}}), {}, "Farm", view.get());
    ExportOptions options;
    options.margin_v = margin_v;
    const RenderState p = build_render_state(source, options, Orientation::PORTRAIT);
    QCOMPARE(p.title_gap, gap);
    QCOMPARE(p.title_h, p.title_doc->size().height());
    // The line above compares the height with the document it comes from, which would also hold
    // for an empty one; this makes sure that the title really takes up room.
    QVERIFY(p.title_h > 60);
    const RenderState l = build_render_state(source, options, Orientation::LANDSCAPE);
    QCOMPARE(l.ls_data->ls_title_gap, ls_gap);
    // A landscape state carries both gaps: title_gap keeps the value it has in portrait, and the
    // smaller one is in ls_data.
    QCOMPARE(l.title_gap, gap);
    QCOMPARE(l.ls_data->ls_title_h, l.ls_data->ls_title_doc->size().height());
    // The top and bottom margin is also the gap between the landscape columns.
    QCOMPARE(l.ls_data->col_gap, double(margin_v));
    // The 300 is the left and right margin of 150 on each side, which stays at its default; only
    // the column gap follows margin_v. For 155 the column is 1347.36 - 155 = 1192.36 wide.
    QVERIFY(near(l.ls_data->clue_col_w, (3508 - 300) * (1 - GRID_COL_FRAC) - margin_v));
  }

  // When the title and its gap use up the half page meant for the answer grid, no height is left
  // to scale to. The grid then gets a scale of 0.01 instead of zero or a negative one.
  void a_tall_title_leaves_the_answer_grid_a_hundredth() {
    const auto view = view_for_source(582, 470);
    QStringList words;
    // Twenty-four words of nine wide letters at 120 pt wrap over enough lines to pass half the
    // content height; the first check below confirms that they do.
    for (int i = 0; i < 24; ++i) words << "WWWWWWWWW";
    const ExportSource source =
        fixtures::source_of(fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}}), {}, words.join(' '), view.get());
    ExportOptions options;
    options.title_pt = 120;
    const RenderState s = build_render_state(source, options, Orientation::PORTRAIT);
    QVERIFY(s.title_h + s.title_gap >= s.content_h * 0.5);
    // 582 x 0.01 = 5.82 and 470 x 0.01 = 4.7. The default tolerance would be coarse for numbers
    // this small.
    QVERIFY(near(s.p2_grid_w, 5.82, 1e-9) && near(s.p2_grid_h, 4.7, 1e-9));
    // The puzzle grid keeps its full 582 x 2.5 = 1455: the tall title reduces the answer grid
    // alone.
    QCOMPARE(s.p1_grid_w, 1455.0);
  }

  void landscape_clues_share_one_size_capped_by_the_option_data() {
    QTest::addColumn<int>("clue_pt");
    QTest::newRow("11") << 11;
    QTest::newRow("7, below the searched range") << 7;
  }

  void landscape_clues_share_one_size_capped_by_the_option() {
    QFETCH(int, clue_pt);
    const auto view = view_for_source(582, 470);
    const ExportSource source = fixtures::source_of(
        fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"COW", 0, 0, Direction::DOWN}}), {}, "", view.get());
    ExportOptions options;
    options.clue_font_pt = clue_pt;
    const RenderState s = build_render_state(source, options, Orientation::LANDSCAPE);
    // Both lists are short enough to fit at the asked size, so neither is made smaller, and a size
    // under the range the search covers is not raised into it.
    QCOMPARE(s.ls_data->across_doc->defaultFont().pointSize(), clue_pt);
    QCOMPARE(s.ls_data->down_doc->defaultFont().pointSize(), clue_pt);
  }

  // The preview's state leaves out, in landscape, the lists only the images
  // show; its pages are drawn exactly as the export's.
  void pages_only_state_draws_the_same_pages_data() { orientation_rows(); }

  void pages_only_state_draws_the_same_pages() {
    QFETCH(bool, portrait);
    const PagedCrossword crossword;
    const ExportSource& source = crossword.source;
    const ExportOptions options;
    const Orientation orientation = portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE;
    const RenderState all = build_render_state(source, options, orientation);
    const RenderState pages = build_render_state(source, options, orientation, RenderPurpose::PAGES_ONLY);
    // One comparison covers both rows: the combined clue document must be missing in landscape and
    // present in portrait.
    QCOMPARE(pages.clues_doc == nullptr, !portrait);
    QCOMPARE(pages.puzzle_page_count(), all.puzzle_page_count());
    QCOMPARE(pages.answer_page_count(), all.answer_page_count());
    // The leading :: is needed because this class has a slot named off_page_notes, which would
    // otherwise hide the free function.
    QCOMPARE(::off_page_notes(source, options, pages), ::off_page_notes(source, options, all));
    const auto draw = [&](const RenderState& state, bool puzzle) { return page_image(source, options, state, puzzle); };
    QVERIFY(draw(pages, true) == draw(all, true));
    QVERIFY(draw(pages, false) == draw(all, false));
  }

  void long_lists_run_on_within_the_margins_data() {
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<int>("anchor");
    QTest::newRow("portrait") << true << 0;
    QTest::newRow("portrait, lists moved down") << true << 300;
    QTest::newRow("landscape") << false << 0;
    QTest::newRow("landscape, lists moved up") << false << -120;
  }

  void long_lists_run_on_within_the_margins() {
    QFETCH(bool, portrait);
    QFETCH(int, anchor);
    const auto view = view_for_source(582, 470);
    ClueMap clues;
    // The view fixes the size of the drawn crossword at 582 x 470, while the lists come from a
    // separate grid of 70 words each way. Their length can so be changed without moving the grid.
    const ExportSource source = fixtures::source_of(fixtures::long_grid(70, 70, &clues), clues, "Long", view.get());
    ExportOptions options;
    options.clue_font_pt = 40;
    options.answer_font_pt = 40;
    options.anchor_clues = anchor;
    options.anchor_answers = anchor;
    const Orientation orientation = portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE;
    const int page_h = page_height(orientation);
    const RenderState s = build_render_state(source, options, orientation);
    QVERIFY(s.continued_clues && s.continued_answers);
    QVERIFY(s.puzzle_page_count() > 1 && s.answer_page_count() > 1);
    // Text made smaller to fit stops at the readable size; the rest runs on.
    const int clue_pt =
        portrait ? s.clues_doc->defaultFont().pointSize() : s.ls_data->across_doc->defaultFont().pointSize();
    // In portrait the clues keep the user's 40 pt and run on to more pages; in landscape they are
    // made smaller first. The answers are made smaller in both, as the next check shows.
    QCOMPARE(clue_pt, portrait ? 40 : export_fit::MIN_FONT_PT);
    const QTextDocument& answers = portrait ? *s.answer_doc : *s.ls_data->ls_answer_doc;
    QCOMPARE(answers.defaultFont().pointSize(), export_fit::MIN_FONT_PT);
    // Each page's part ends above the bottom margin and starts where the
    // list starts: on its own page at the list's place, then at the top margin.
    const double bottom_margin = page_h - s.margins.v;
    // The struct refers to the page lists inside s instead of copying them, so s has to outlive
    // it. The origin is where the page plan puts the list on its first page.
    const struct {
      const ListPages& pages;
      QPointF origin;
    } lists[] = {{*s.continued_clues, plan_puzzle_page(source, options, s).list},
                 {*s.continued_answers, plan_answer_page(options, s).list}};
    for (const auto& list : lists) {
      QVERIFY(!list.pages.first.empty());
      // The extents of a page's slices are measured from the start of the list on that page, so
      // the origin is added to get a position on the page.
      QVERIFY(list.origin.y() + slices_extent(list.pages.first).second <= bottom_margin);
      for (const PageSlices& page : list.pages.more) {
        const auto [top, bottom] = slices_extent(page);
        // On a continuation page the slices are measured from zero again, and the top margin takes
        // the place of the origin in the check that follows.
        QCOMPARE(top, 0.0);
        QVERIFY(s.margins.v + bottom <= bottom_margin);
      }
    }
  }

  void landscape_lists_shrink_together_to_their_column_data() {
    QTest::addColumn<int>("words");  // across and down each
    QTest::addColumn<int>("user_pt");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("outcome");  // "user", "smaller" or "smallest"
    QTest::newRow("short list keeps the user's size") << 6 << 30 << ""
                                                      << "user";
    QTest::newRow("shrinks from the largest size") << 16 << 60 << ""
                                                   << "smaller";
    QTest::newRow("shrinks under a title") << 16 << 45 << "Farm Day"
                                           << "smaller";
    QTest::newRow("shrinks a shorter list") << 12 << 41 << ""
                                            << "smaller";
    QTest::newRow("stops at the smallest readable size") << 60 << 40 << ""
                                                         << "smallest";
    QTest::newRow("a size below it stays") << 60 << 15 << ""
                                           << "smallest";
  }

  // The size is the user's when the lists fit at it, else the largest below
  // it at which they fit, else the smallest readable size (or the user's,
  // when that is smaller), checked against the heights one size at a time.
  void landscape_lists_shrink_together_to_their_column() {
    QFETCH(int, words);
    QFETCH(int, user_pt);
    QFETCH(QString, title);
    QFETCH(QString, outcome);
    const auto view = view_for_source(582, 470);
    ClueMap clues;
    const ExportSource source =
        fixtures::source_of(fixtures::long_grid(words, words, &clues), clues, title, view.get());
    ExportOptions options;
    options.clue_font_pt = user_pt;
    const RenderState s = build_render_state(source, options, Orientation::LANDSCAPE);
    const int pt = s.ls_data->across_doc->defaultFont().pointSize();
    QCOMPARE(s.ls_data->down_doc->defaultFont().pointSize(), pt);
    // The room depends on the title and the margins but not on the trial size, so it is worked out
    // once and each trial is held against it.
    const double room = landscape_clue_room(source, options);
    auto fits = [&](int trial) { return landscape_clue_lists_height(source, options, trial) <= room; };
    // For a user size of 15, under the readable minimum, this is 15: the minimum ends the
    // shrinking but does not enlarge what the user chose.
    const int smallest = std::min(user_pt, export_fit::MIN_FONT_PT);
    if (outcome == "user") {
      QCOMPARE(pt, user_pt);
      QVERIFY(fits(pt));
    } else if (outcome == "smaller") {
      QVERIFY(pt > export_fit::MIN_FONT_PT && pt < user_pt);
      // The largest size at which Across, the gap and Down fill the column.
      QVERIFY(fits(pt));
      // Failing one point higher is what proves that the size is the largest one that fits. The
      // check above has pt below the user's size, so pt + 1 was still allowed.
      QVERIFY(!fits(pt + 1));
    } else {
      QCOMPARE(pt, smallest);
      QVERIFY(!fits(pt));
    }
    // Lists that fit at the user's size or a smaller one stay on the first page; only those too
    // tall even at the smallest size get continuation pages.
    QCOMPARE(bool(s.continued_clues), outcome == "smallest");
  }

  // Laid out and drawn on a worker thread of its own, the pages are those
  // laid out and drawn here, pixel for pixel: nothing of the window's thread
  // (its fonts, its caches, the live view) goes into them.
  void pages_made_on_a_worker_are_the_same_data() { orientation_rows(); }

  void pages_made_on_a_worker_are_the_same() {
    QFETCH(bool, portrait);
    const PagedCrossword crossword;
    const ExportSource& source = crossword.source;
    const ExportOptions options;
    const Orientation orientation = portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE;
    const RenderState here = build_render_state(source, options, orientation);
    const auto draw = [&](const RenderState& state, bool puzzle) { return page_image(source, options, state, puzzle); };
    QImage away_puzzle;
    QImage away_answers;
    // The worker builds a RenderState of its own, so its text documents are made, used and
    // destroyed on that thread; only the finished images come back. QThread::create leaves the
    // thread object to the caller, hence the unique_ptr.
    std::unique_ptr<QThread> worker(QThread::create([&] {
      const RenderState away = build_render_state(source, options, orientation);
      away_puzzle = draw(away, true);
      away_answers = draw(away, false);
    }));
    worker->start();
    // The wait has to come before the images are read: it ends the worker's writes to the two
    // captured variables. The limit is one minute.
    QVERIFY(worker->wait(60'000));
    // A null image here would mean that the worker never stored its page.
    QVERIFY(!away_puzzle.isNull());
    QVERIFY(away_puzzle == draw(here, true));
    QVERIFY(away_answers == draw(here, false));
  }

  void no_view_gives_the_pad_alone() {
    const ExportSource source = fixtures::source_of(fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}}), {}, "");
    const RenderState s = build_render_state(source, ExportOptions(), Orientation::PORTRAIT);
    // Without a view the cell area is empty at the origin, and the pad of 13 on each side makes it
    // 26 x 26. That keeps the size from being zero, so the scale worked out from it stays finite.
    QCOMPARE(s.grid_source_rect, QRectF(-13, -13, 26, 26));
    QVERIFY(s.p1_grid_w > 0 && std::isfinite(s.p1_grid_w));
  }

  // What the pages put beyond the edge of the page, and the notes that name it.

  void off_page_notes_data() {
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("margin_v");
    QTest::addColumn<int>("anchor_title");
    QTest::addColumn<int>("anchor_grid");
    QTest::addColumn<int>("anchor_list");
    QTest::addColumn<double>("grid_pct");
    QTest::addColumn<QStringList>("notes");
    // The title starts at the top margin plus its shift. In the next row 150 - 150 = 0 is the edge
    // itself and gives no note; in the row after it 50 - 300 = -250 lies above the page and does.
    QTest::newRow("all on the page") << true << "Birds" << 150 << 0 << 0 << 0 << 0.7 << QStringList();
    QTest::newRow("moved to the edges, still on")
        << true << "Birds" << 150 << -150 << 0 << -300 << 0.7 << QStringList();
    QTest::newRow("title above") << true << "Birds" << 50 << -300 << 0 << 0 << 0.7
                                 << QStringList{"The title is above the top edge of the page"};
    QTest::newRow("no title, nothing above") << true << "" << 50 << -300 << 0 << 0 << 0.7 << QStringList();
    // With a margin of 50 the content is 3408 high, and a share of 0.9 allows a grid of up to
    // 3067.2. The shift of 300 and the room of the title above it then take it past the page
    // height of 3508.
    QTest::newRow("crossword past the bottom") << true << "Birds" << 50 << 0 << 300 << 0 << 0.9
                                               << QStringList{"The crossword runs past the bottom edge of the page"};
    QTest::newRow("crossword above") << false << "" << 50 << 0 << -300 << 0 << 0.7
                                     << QStringList{"The crossword is above the top edge of the page"};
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
    // One column of the table moves both lists, which is why the last row expects a note for the
    // clues and another for the answers.
    options.anchor_clues = anchor_list;
    options.anchor_answers = anchor_list;
    options.grid_pct = grid_pct;
    const RenderState state =
        build_render_state(source, options, portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE);
    // The whole list is compared, so the wording, the order and the absence of further notes are
    // all checked.
    QCOMPARE(::off_page_notes(source, options, state), notes);
  }

  // A clue taller than a page goes on between its lines: nothing runs past
  // the bottom edge.
  void a_row_taller_than_a_page_goes_on_over_pages() {
    QString clue;
    // The clue comes to 400 x 8 = 3200 characters, which at 60 pt is more than one page can hold
    // in a single row.
    for (int i = 0; i < 400; ++i) clue += QStringLiteral("endless ");
    const ExportSource source =
        fixtures::source_of(fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"COW", 0, 0, Direction::DOWN}}),
                            fixtures::clues_of({{"CAT", clue}, {"COW", "Milk giver"}}), "");
    ExportOptions options;
    options.clue_font_pt = 60;
    const RenderState state = build_render_state(source, options, Orientation::PORTRAIT);
    QVERIFY(state.continued_clues);
    // Three pages mean that the one long row was broken at least twice. Moving it whole to the
    // next page would not be enough to pass.
    QVERIFY(state.puzzle_page_count() >= 3);
    QCOMPARE(::off_page_notes(source, options, state), QStringList());
  }
};

// The generated moc file is included after this because the class with Q_OBJECT is defined in a
// source file, not in a header.
QTEST_MAIN(TestRenderState)
#include "test_render_state.moc"
