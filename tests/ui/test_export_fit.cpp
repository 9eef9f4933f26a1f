// The fit's searches measured on several threads at once: the sizes found,
// and the probes asked for in turn, are those of the one-by-one search.

#include "ui/export_fit.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

class TestExportFit : public QObject {
  Q_OBJECT

 private slots:
  void prefetching_changes_no_result_data() {
    QTest::addColumn<int>("shape");
    QTest::newRow("fits up to 37") << 0;
    QTest::newRow("fits nowhere") << 1;
    QTest::newRow("fits everywhere") << 2;
    QTest::newRow("not monotone") << 3;
  }

  void prefetching_changes_no_result() {
    QFETCH(int, shape);
    // Depends on nothing but its arguments, so both searches see the same height for the same
    // probe and any difference comes from the prefetching.
    const auto height = [shape](int pt, int spacing) -> double {
      switch (shape) {
        case 0:
          // At spacing 120 this is 12 per point, so 37 gives exactly the limit of 444 and 38 gives
          // 456. At 110 the 100 taken off lets 49 through with 439, while 50 gives 450.
          return pt * spacing / 10.0 - (spacing == 110 ? 100 : 0);  // 37 fits only at 1.1
        case 1:
          return 1e9;
        case 2:
          return 0;
        default:
          // Results stay between 0 and 996, on both sides of the limit. At spacing 120, size 25
          // gives 864 but 33 gives 408, so a larger size can fit where a smaller one does not.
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

    // Prefetched heights may be measured on several threads, so the callback locks before touching
    // the shared record. Both are declared before `heights` and so outlive it.
    std::mutex mutex;
    // A multiset keeps repeats, so a probe measured twice shows up as a count of 2.
    std::multiset<std::pair<int, int>> measured;
    export_fit::ParallelHeights heights([&](int pt, int spacing) {
      const std::lock_guard<std::mutex> lock(mutex);
      measured.emplace(pt, spacing);
      return height(pt, spacing);
    });
    std::vector<std::pair<int, int>> asked;
    // Sits between the search and `heights`, so it records what the search itself asks for, in
    // order, and not what is measured ahead.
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
    // Only the probes of the plain search are required here; further sizes measured ahead are
    // allowed.
    for (const auto& probe : sequential_probes) QVERIFY(measured.count(probe) == 1);
  }

  void whole_fit_matches_the_one_by_one_search() {
    // Heights of a list that grows with the size and the spacing.
    const auto clue = [](int pt, int spacing) { return pt * spacing * 0.9; };
    // The constant part keeps these heights from being a mere multiple of the clue heights, so the
    // two searches work on different curves.
    const auto answer = [](int pt, int spacing) { return pt * spacing * 0.5 + 300; };
    const export_fit::TextFit fit = export_fit::fit_text_sizes(3208, 150, true, 120.0, clue, answer);
    const auto clue_choice =
        export_fit::search_size(clue, 3208 * export_fit::CLUE_TARGET_FRACTION, 25, 60, {120, 110, 100, 90});
    // Answers stop at 50 and start from spacing 110, unlike the clues. These bounds and lists must
    // agree with those used inside fit_text_sizes, or the comparison loses its meaning.
    const auto answer_choice =
        export_fit::search_size(answer, 3208 * export_fit::ANSWER_TARGET_FRACTION, 25, 50, {110, 100, 90});
    QCOMPARE(fit.clue_pt, clue_choice.pt);
    QCOMPARE(fit.clue_spacing_x100, clue_choice.spacing_x100);
    QCOMPARE(fit.answer_pt, answer_choice.pt);
    QCOMPARE(fit.answer_spacing_x100, answer_choice.spacing_x100);
  }
};

QTEST_GUILESS_MAIN(TestExportFit)
#include "test_export_fit.moc"
