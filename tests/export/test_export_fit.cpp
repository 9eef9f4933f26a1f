// The export dialog's fit of text sizes and grid share: the halving search
// over sizes and spacings, the grid's share of the page, the whole portrait
// fit and the landscape clue size, and how each stops when asked.

#include "export/export_fit.h"

#include "export/export_documents.h"
#include "export/export_error.h"
#include "export/export_fixtures.h"
#include "export/height_floor.h"
#include "export/render_state.h"
#include "ui/theme.h"

#include <QList>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <utility>
#include <vector>

namespace {

// Records the sizes a search probes; a size fits at or below `fits_up_to`
// (per spacing).
struct Probe {
  std::vector<std::pair<int, int>> calls;
  std::function<int(int)> fits_up_to;
  double operator()(int pt, int spacing) {
    calls.emplace_back(pt, spacing);
    return pt <= fits_up_to(spacing) ? 100.0 : 1000.0;
  }
};

}  // namespace

class TestExportFit : public QObject {
  Q_OBJECT

 private slots:
  void size_search_probes_by_halving_data() {
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("fits_up_to");
    QTest::addColumn<QList<int>>("probes");
    QTest::addColumn<int>("result");
    QTest::newRow("clues, all fit") << 25 << 60 << 60 << QList<int>{42, 51, 56, 58, 59, 60} << 60;
    QTest::newRow("clues, none fit") << 25 << 60 << 0 << QList<int>{42, 33, 28, 26, 25} << 25;
    QTest::newRow("clues, up to 30") << 25 << 60 << 30 << QList<int>{42, 33, 28, 30, 31} << 30;
    QTest::newRow("answers, all fit") << 14 << 50 << 99 << QList<int>{32, 41, 46, 48, 49, 50} << 50;
    QTest::newRow("answers, none fit") << 14 << 50 << 0 << QList<int>{32, 22, 17, 15, 14} << 14;
  }
  void size_search_probes_by_halving() {
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, fits_up_to);
    QFETCH(QList<int>, probes);
    QFETCH(int, result);
    Probe probe{{}, [fits_up_to](int) { return fits_up_to; }};
    std::vector<double> told;
    const auto choice = export_fit::search_size(std::ref(probe), 500.0, low, high, {120}, {}, {},
                                                [&](double done) { told.push_back(done); });
    QList<int> tried;
    for (const auto& [pt, spacing] : probe.calls) tried.append(pt);
    QCOMPARE(tried, probes);
    QCOMPARE(choice.pt, result);
    QCOMPARE(choice.spacing_x100, 120);
    // Told after each probe how far it has got: rising, whole at the end only.
    QCOMPARE(told.size(), probe.calls.size());
    QVERIFY(std::is_sorted(told.begin(), told.end()));
    QVERIFY(told.front() > 0.0);
    QCOMPARE(told.back(), 1.0);
    QVERIFY(std::count(told.begin(), told.end(), 1.0) == 1);
  }

  void clue_search_narrows_the_spacing_only_when_needed() {
    // 25 pt overflows at 1.2 but fits at 1.1: the search runs again there.
    Probe probe{{}, [](int spacing) { return spacing == 120 ? 0 : 37; }};
    auto choice = export_fit::search_size(std::ref(probe), 500.0, 25, 60, {120, 110, 100, 90});
    QCOMPARE(choice.pt, 37);
    QCOMPARE(choice.spacing_x100, 110);
    QCOMPARE(probe.calls.front(), std::make_pair(42, 120));
    QCOMPARE(probe.calls.back().second, 110);
    // Overflowing everywhere: the smallest size at the last spacing.
    Probe never{{}, [](int) { return 0; }};
    choice = export_fit::search_size(std::ref(never), 500.0, 25, 60, {120, 110, 100, 90});
    QCOMPARE(choice.pt, 25);
    QCOMPARE(choice.spacing_x100, 90);
    QCOMPARE(never.calls.size(), size_t(20));
    // A document exactly as tall as the budget fits.
    choice = export_fit::search_size([](int pt, int) { return pt * 10.0; }, 420.0, 25, 60, {120});
    QCOMPARE(choice.pt, 42);
  }

  void grid_share_data() {
    QTest::addColumn<int>("content_h");
    QTest::addColumn<double>("title_h");
    QTest::addColumn<int>("title_gap");
    QTest::addColumn<double>("clue_h");
    QTest::addColumn<int>("share");
    QTest::newRow("no title") << 3208 << 0.0 << 0 << 1400.0 << 51;
    QTest::newRow("title 80.5") << 3208 << 80.5 << 75 << 1400.0 << 46;
    QTest::newRow("short clues") << 3208 << 0.0 << 0 << 100.0 << 90;
    QTest::newRow("overflowing clues") << 3208 << 0.0 << 0 << 4000.0 << 30;
    QTest::newRow("no content") << 0 << 0.0 << 0 << 0.0 << 50;
  }
  void grid_share() {
    QFETCH(int, content_h);
    QFETCH(double, title_h);
    QFETCH(int, title_gap);
    QFETCH(double, clue_h);
    QFETCH(int, share);
    QCOMPARE(export_fit::grid_share_percent(content_h, title_h, title_gap, clue_h, 150), share);
  }

  void fit_counts_the_title_and_its_gap() {
    // Clues 1400 high at every size that fits, so the clue size is 60.
    const auto clues = [](int pt, int) { return pt <= 60 ? 1400.0 : 9999.0; };
    const auto answers = [](int, int) { return 9999.0; };
    auto fit = export_fit::fit_text_sizes(3208, 150, true, 80.5, clues, answers);
    QCOMPARE(fit.clue_pt, 60);
    QCOMPARE(fit.clue_spacing_x100, 120);
    QCOMPARE(fit.grid_pct, 46);
    QCOMPARE(fit.answer_pt, 25);  // never below what reads on paper; the rest runs on
    QCOMPARE(fit.answer_spacing_x100, 90);
    fit = export_fit::fit_text_sizes(3208, 150, false, 80.5, clues, answers);
    QCOMPARE(fit.grid_pct, 51);
  }

  void landscape_fit_search_data() {
    QTest::addColumn<int>("fits_up_to");
    QTest::addColumn<int>("result");
    QTest::newRow("all fit") << 99 << 60;
    QTest::newRow("up to 37") << 37 << 37;
    QTest::newRow("none fit: the readable floor") << 0 << 25;
  }
  void landscape_fit_search() {
    QFETCH(int, fits_up_to);
    QFETCH(int, result);
    QList<int> tried;
    std::mutex mutex;  // the fit measures on several threads
    const auto height = [&](int pt) {
      const std::lock_guard<std::mutex> lock(mutex);
      tried.append(pt);
      return pt <= fits_up_to ? 1000.0 : 1001.0;
    };
    QCOMPARE(export_fit::fit_landscape_clue_pt(height, 1000.0), result);
    QVERIFY(!tried.isEmpty());
    for (int pt : tried) QVERIFY(pt >= export_fit::MIN_FONT_PT && pt <= export_fit::MAX_FONT_PT);
  }

  // ---- the searches measured on several threads at once: the sizes found,
  // and the probes asked for in turn, are those of the one-by-one search.

  void prefetching_changes_no_result_data() {
    QTest::addColumn<int>("shape");
    QTest::newRow("fits up to 37") << 0;
    QTest::newRow("fits nowhere") << 1;
    QTest::newRow("fits everywhere") << 2;
    QTest::newRow("not monotone") << 3;
  }

  void prefetching_changes_no_result() {
    QFETCH(int, shape);
    const auto height = [shape](int pt, int spacing) -> double {
      switch (shape) {
        case 0:
          return pt * spacing / 10.0 - (spacing == 110 ? 100 : 0);  // 37 fits only at 1.1
        case 1:
          return 1e9;
        case 2:
          return 0;
        default:
          return (pt * 7919 + spacing * 104729) % 997;  // no order at all
      }
    };
    std::vector<std::pair<int, int>> sequential_probes;
    const export_fit::SizeChoice expected = export_fit::search_size(
        [&](int pt, int spacing) {
          sequential_probes.emplace_back(pt, spacing);
          return height(pt, spacing);
        },
        444.0, 25, 60, {120, 110, 100, 90});

    std::mutex mutex;
    std::multiset<std::pair<int, int>> measured;
    export_fit::ParallelHeights heights([&](int pt, int spacing) {
      const std::lock_guard<std::mutex> lock(mutex);
      measured.emplace(pt, spacing);
      return height(pt, spacing);
    });
    std::vector<std::pair<int, int>> asked;
    const auto recording = [&](int pt, int spacing) {
      asked.emplace_back(pt, spacing);
      return heights(pt, spacing);
    };
    const export_fit::SizeChoice got =
        export_fit::search_size(recording, 444.0, 25, 60, {120, 110, 100, 90}, heights.prefetch_function());
    QCOMPARE(got.pt, expected.pt);
    QCOMPARE(got.spacing_x100, expected.spacing_x100);
    QCOMPARE(asked, sequential_probes);
    // Each size and spacing is measured once, every probe among them.
    for (const auto& probe : measured) QCOMPARE(measured.count(probe), size_t(1));
    for (const auto& probe : sequential_probes) QVERIFY(measured.count(probe) == 1);
  }

  void floors_spare_layouts_and_change_no_result_data() {
    QTest::addColumn<int>("shape");
    QTest::addColumn<double>("floor_gap");  // how far below the height the floor lies
    QTest::newRow("fits up to 37, close floor") << 0 << 30.0;
    QTest::newRow("fits up to 37, floor of nothing") << 0 << 1e12;
    QTest::newRow("fits nowhere, close floor") << 1 << 30.0;
    QTest::newRow("fits nowhere, exact floor") << 1 << 0.0;
    QTest::newRow("fits everywhere") << 2 << 30.0;
    QTest::newRow("not monotone") << 3 << 5.0;
  }

  void floors_spare_layouts_and_change_no_result() {
    QFETCH(int, shape);
    QFETCH(double, floor_gap);
    const auto height = [shape](int pt, int spacing) -> double {
      switch (shape) {
        case 0:
          return pt * spacing * 0.3 - (spacing == 110 ? 100 : 0);  // fits only at the second spacing
        case 1:
          return 1e6 + pt;
        case 2:
          return 0;
        default:
          return (pt * 7919 + spacing * 104729) % 2003;  // no order at all
      }
    };
    std::atomic<int> plain_layouts = 0;
    std::atomic<int> floored_layouts = 0;
    const auto counted = [&](std::atomic<int>& count) {
      return [&](int pt, int spacing) {
        ++count;
        return height(pt, spacing);
      };
    };
    const auto floor = [&](int pt, int spacing) { return std::max(0.0, height(pt, spacing) - floor_gap); };
    const export_fit::TextFit plain =
        export_fit::fit_text_sizes(3208, 150, true, 80.5, counted(plain_layouts), counted(plain_layouts));
    const export_fit::TextFit floored = export_fit::fit_text_sizes(3208, 150, true, 80.5, counted(floored_layouts),
                                                                   counted(floored_layouts), floor, floor);
    QCOMPARE(floored.clue_pt, plain.clue_pt);
    QCOMPARE(floored.clue_spacing_x100, plain.clue_spacing_x100);
    QCOMPARE(floored.grid_pct, plain.grid_pct);
    QCOMPARE(floored.answer_pt, plain.answer_pt);
    QCOMPARE(floored.answer_spacing_x100, plain.answer_spacing_x100);
    QVERIFY(floored_layouts <= plain_layouts);
    // Where nothing fits by far, only the clue list at the size taken is laid
    // out, for the grid's share.
    if (shape == 1) QCOMPARE(floored_layouts.load(), 1);

    const auto landscape_height = [&](int pt) { return height(pt, 0); };
    const auto landscape_floor = [&](int pt) { return floor(pt, 0); };
    QCOMPARE(export_fit::fit_landscape_clue_pt(landscape_height, 1000.0, landscape_floor),
             export_fit::fit_landscape_clue_pt(landscape_height, 1000.0));
  }

  // The portrait fit of real lists, as the export dialog runs it: with the
  // lists' floors it finds what it finds laying out every size it tries.
  void floors_of_real_lists_change_no_fit_data() {
    QTest::addColumn<int>("answers");
    QTest::addColumn<QString>("font");
    // Devanagari answer rows are lower than the sample's rows in P052 and GFS
    // Didot, whose bold numbers are lower than their regular lines.
    QTest::newRow("40 Devanagari answers, Palatino") << 40 << QStringLiteral("Palatino");
    QTest::newRow("36 Devanagari answers, Didot") << 36 << QStringLiteral("Didot");
  }

  void floors_of_real_lists_change_no_fit() {
    QFETCH(int, answers);
    QFETCH(QString, font);
    const ExportSource source = fixtures::devanagari_source(answers / 2, answers - answers / 2);
    ExportOptions base;
    base.export_font = font;
    const int content_w = 2180;
    const int content_h = 3208;
    const export_fit::PortraitLists lists = export_fit::portrait_lists(source, base, content_w);
    const double title_h = build_title_document(source, base, content_w)->size().height();
    const export_fit::TextFit plain =
        export_fit::fit_text_sizes(content_h, 150, true, title_h, lists.clue_height, lists.answer_height);
    const export_fit::TextFit floored = export_fit::fit_text_sizes(
        content_h, 150, true, title_h, lists.clue_height, lists.answer_height, lists.clue_floor, lists.answer_floor);
    QCOMPARE(floored.clue_pt, plain.clue_pt);
    QCOMPARE(floored.clue_spacing_x100, plain.clue_spacing_x100);
    QCOMPARE(floored.grid_pct, plain.grid_pct);
    QCOMPARE(floored.answer_pt, plain.answer_pt);
    QCOMPARE(floored.answer_spacing_x100, plain.answer_spacing_x100);
  }

  // Heights of lists that grow with the size and the spacing, by a factor
  // and an offset.
  void whole_fit_matches_the_one_by_one_search_data() {
    QTest::addColumn<double>("clue_factor");
    QTest::addColumn<double>("answer_offset");
    QTest::addColumn<QList<int>>("found");  // clue size and spacing, answer size and spacing
    // Budgets of 1443.6 each: clues at 120 up to 1443.6 / (120 * 0.25) = 48.1.
    QTest::newRow("middle sizes") << 0.25 << 0.0 << QList<int>{48, 120, 26, 110};
    QTest::newRow("largest sizes") << 0.01 << -2000.0 << QList<int>{60, 120, 50, 110};
    QTest::newRow("nothing fits") << 50.0 << 5000.0 << QList<int>{25, 90, 25, 90};
    QTest::newRow("smaller spacings") << 0.55 << 300.0 << QList<int>{26, 100, 25, 90};
  }

  void whole_fit_matches_the_one_by_one_search() {
    QFETCH(double, clue_factor);
    QFETCH(double, answer_offset);
    QFETCH(QList<int>, found);
    const auto clue = [=](int pt, int spacing) { return pt * spacing * clue_factor; };
    const auto answer = [=](int pt, int spacing) { return pt * spacing * 0.5 + answer_offset; };
    std::vector<double> told;
    const export_fit::TextFit fit = export_fit::fit_text_sizes(3208, 150, true, 120.0, clue, answer, {}, {}, {},
                                                               [&](double done) { told.push_back(done); });
    // How far the fit has got, after each round of probes: rising, whole at
    // the end.
    QVERIFY(told.size() > 1);
    QVERIFY(std::is_sorted(told.begin(), told.end()));
    QVERIFY(told.front() > 0.0 && told.front() < 1.0);
    QCOMPARE(told.back(), 1.0);
    const auto clue_choice =
        export_fit::search_size(clue, 3208 * export_fit::CLUE_TARGET_FRACTION, 25, 60, {120, 110, 100, 90});
    const auto answer_choice =
        export_fit::search_size(answer, 3208 * export_fit::ANSWER_TARGET_FRACTION, 25, 50, {110, 100, 90});
    QCOMPARE(fit.clue_pt, clue_choice.pt);
    QCOMPARE(fit.clue_spacing_x100, clue_choice.spacing_x100);
    QCOMPARE(fit.answer_pt, answer_choice.pt);
    QCOMPARE(fit.answer_spacing_x100, answer_choice.spacing_x100);
    QCOMPARE((QList<int>{fit.clue_pt, fit.clue_spacing_x100, fit.answer_pt, fit.answer_spacing_x100}), found);
  }

  // ---- stopping: a search asked to stop throws ExportStopped at its next
  // size, without measuring it or any after it.

  void search_stops_at_its_next_size_data() {
    QTest::addColumn<int>("stop_at");  // the probe during which the stop is asked for; 0: before the search
    QTest::addColumn<bool>("parallel");
    QTest::newRow("asked before, one by one") << 0 << false;
    QTest::newRow("asked at the first size, one by one") << 1 << false;
    QTest::newRow("asked at the third size, one by one") << 3 << false;
    QTest::newRow("asked before, measured on several threads") << 0 << true;
    QTest::newRow("asked at the first size, measured on several threads") << 1 << true;
  }

  void search_stops_at_its_next_size() {
    QFETCH(int, stop_at);
    QFETCH(bool, parallel);
    std::stop_source stop;
    if (stop_at == 0) stop.request_stop();
    std::mutex mutex;
    std::vector<std::pair<int, int>> measured;
    const export_fit::HeightAt height = [&](int pt, int spacing) {
      const std::lock_guard<std::mutex> lock(mutex);
      measured.emplace_back(pt, spacing);
      if (static_cast<int>(measured.size()) == stop_at) stop.request_stop();
      return 1e9;  // nothing fits: the search would go on over every spacing
    };
    if (!parallel) {
      QVERIFY_THROWS_EXCEPTION(
          ExportStopped, export_fit::search_size(height, 500.0, 25, 60, {120, 110, 100, 90}, {}, stop.get_token()));
      QCOMPARE(static_cast<int>(measured.size()), stop_at);
      return;
    }
    std::vector<std::pair<int, int>> first_probes;  // what the search announces before its first size
    {
      export_fit::ParallelHeights heights(height, {}, 0.0, stop.get_token());
      const export_fit::Prefetch prefetch = [&](const std::vector<std::pair<int, int>>& probes) {
        if (first_probes.empty()) first_probes = probes;
        heights.prefetch(probes);
      };
      QVERIFY_THROWS_EXCEPTION(ExportStopped, export_fit::search_size(heights.height_function(), 500.0, 25, 60,
                                                                      {120, 110, 100, 90}, prefetch, stop.get_token()));
    }
    // Only sizes laid out before the stop was seen: at most those announced
    // at once, each once.
    QVERIFY(static_cast<int>(measured.size()) >= stop_at);
    for (const auto& probe : measured) QVERIFY(std::count(first_probes.begin(), first_probes.end(), probe) == 1);
    QVERIFY(measured.size() <= first_probes.size());
  }

  void whole_fits_asked_to_stop_measure_nothing_data() {
    QTest::addColumn<bool>("landscape");
    QTest::newRow("portrait") << false;
    QTest::newRow("landscape") << true;
  }

  void whole_fits_asked_to_stop_measure_nothing() {
    QFETCH(bool, landscape);
    std::stop_source stop;
    stop.request_stop();
    std::atomic<int> measured = 0;
    const auto height = [&](int, int) {
      ++measured;
      return 100.0;
    };
    if (landscape) {
      QVERIFY_THROWS_EXCEPTION(ExportStopped, export_fit::fit_landscape_clue_pt([&](int pt) { return height(pt, 0); },
                                                                                1000.0, {}, stop.get_token()));
    } else {
      QVERIFY_THROWS_EXCEPTION(
          ExportStopped, export_fit::fit_text_sizes(3208, 150, true, 80.5, height, height, {}, {}, stop.get_token()));
    }
    QCOMPARE(measured.load(), 0);
    // The dialog's fits of a real crossword likewise give no sizes.
    const ExportSource source = fixtures::devanagari_source(20, 20);
    if (landscape)
      QVERIFY_THROWS_EXCEPTION(ExportStopped, fit_landscape_clues(source, ExportOptions(), stop.get_token()));
    else
      QVERIFY_THROWS_EXCEPTION(ExportStopped, fit_portrait_pages(source, ExportOptions(), stop.get_token()));
  }
};

QTEST_MAIN(TestExportFit)
#include "test_export_fit.moc"
