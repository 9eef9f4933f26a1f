// Layouts of the benchmark word lists, and of a long list of made-up words
// (a big import), pinned by a digest of every placed word, every cell (in map
// order) and the unplaced list. Any change to the engine that moves one
// letter, renumbers one entry or reorders one cell shows up here. And the
// search over a big grid, which skips the cells without room for the entry,
// finds every candidate that the search over every cell finds.
#include "bench_words.h"
#include "common/text.h"
#include "crossword/engine.h"
#include "crossword/layout_index.h"
#include "crossword/placement.h"
#include "grid_test_util.h"

#include <QCryptographicHash>
#include <QTest>

#include <algorithm>

namespace {

QByteArray layout_digest(const LayoutResult& r) {
  QString out = words_summary(r.grid);
  out += QStringLiteral("\n--\n");
  for (const auto& [pos, letter] : r.grid.cells()) {
    QList<int> ids = letter.word_ids.values();
    std::sort(ids.begin(), ids.end());
    QStringList id_texts;
    for (int id : ids) id_texts << QString::number(id);
    out += QStringLiteral("%1,%2 %3 %4\n").arg(pos.row).arg(pos.col).arg(text::from_u32(letter.ch), id_texts.join(','));
  }
  out += QStringLiteral("--\n") + r.unplaced.join(QLatin1Char('|'));
  return QCryptographicHash::hash(out.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
}
}  // namespace

class TestLayoutGolden : public QObject {
  Q_OBJECT
 private slots:
  void layouts_data();
  void layouts();
  void search_with_room_finds_every_candidate();
};

void TestLayoutGolden::layouts_data() {
  QTest::addColumn<bool>("made_up");  // made-up words instead of the benchmark list
  QTest::addColumn<int>("count");
  QTest::addColumn<qint64>("seed");  // -1: the deterministic build
  QTest::addColumn<QByteArray>("digest");
  QTest::newRow("build 25") << false << 25 << qint64(-1) << QByteArray("486821d12840da99c0f2b239");
  QTest::newRow("build 50") << false << 50 << qint64(-1) << QByteArray("b69ea27051f68573c0c7369e");
  QTest::newRow("build 100") << false << 100 << qint64(-1) << QByteArray("efcb71e0ebf3d792d1185965");
  QTest::newRow("build 200") << false << 200 << qint64(-1) << QByteArray("5a0291cd1ab1f9b81fe42379");
  QTest::newRow("build all") << false << 1000 << qint64(-1) << QByteArray("996064e158eaa92e399ecf1e");
  QTest::newRow("seed 0, 25") << false << 25 << qint64(0) << QByteArray("381ec80e3689e7f9d35551d7");
  QTest::newRow("seed 0, 200") << false << 200 << qint64(0) << QByteArray("b39f67278e6564db9cacbc16");
  QTest::newRow("seed 123456789, 100") << false << 100 << qint64(123456789) << QByteArray("c4cedb82949ea8e41cd5f4e4");
  QTest::newRow("seed 123456789, 200") << false << 200 << qint64(123456789) << QByteArray("d972dd7deabdfae65c8b5cfb");
  QTest::newRow("seed 2147483647, all") << false << 1000 << qint64(2147483647)
                                        << QByteArray("239a9c0671eb735bfac1b07c");
  QTest::newRow("build 3000 made-up") << true << 3000 << qint64(-1) << QByteArray("98089d98107e8f2e1e7a93a4");
  QTest::newRow("seed 0, 600 made-up") << true << 600 << qint64(0) << QByteArray("c63de62b45d48deb01105476");
  QTest::newRow("seed 987654321, 3000 made-up")
      << true << 3000 << qint64(987654321) << QByteArray("358cfa1aeeea35a47ca461af");
}

void TestLayoutGolden::layouts() {
  QFETCH(bool, made_up);
  QFETCH(int, count);
  QFETCH(qint64, seed);
  QFETCH(QByteArray, digest);
  const QStringList all = made_up ? made_up_word_list(count, 11) : bench_words();
  QVERIFY(all.size() >= 200);
  const QStringList words = all.mid(0, count);
  CrosswordEngine engine;
  const LayoutResult r = seed < 0 ? engine.build(words) : engine.build_with_seed(words, seed);
  QVERIFY(!r.grid.is_empty());
  QCOMPARE(layout_digest(r), digest);
}

// A layout of made-up words replayed word by word into an index that keeps
// the room and one that does not: after every word, entries of every length
// from 2 to past the longest get the same candidates, in the same order, from
// both.
void TestLayoutGolden::search_with_room_finds_every_candidate() {
  const QStringList words = made_up_word_list(2500, 11);
  CrosswordEngine engine;
  const LayoutResult layout = engine.build(words);
  QCOMPARE(layout.grid.words().size(), std::size_t(2500));
  const std::size_t longest = 11;
  LayoutIndex with_room(longest);
  LayoutIndex without;
  const QStringList probes = made_up_word_list(2700, 11).mid(2500);
  int compared = 0;
  int found = 0;
  for (const auto& [id, w] : layout.grid.words()) {
    const std::u32string letters = text::to_u32(w.text);
    with_room.add_word(letters, w.start_row, w.start_col, w.direction);
    without.add_word(letters, w.start_row, w.start_col, w.direction);
    if (id % (with_room.size() < 2048 ? 50 : 5) != 0) continue;
    // A probe of each length: cut from a made-up word, or longer than any
    // entry (searched over every cell either way).
    const QString probe = probes[id % probes.size()];
    for (int length = 2; length <= 13; ++length) {
      const std::u32string word = text::to_u32(probe.repeated(2).left(length));
      const std::vector<Candidate> a = placement::generate_candidates(word, with_room);
      const std::vector<Candidate> b = placement::generate_candidates(word, without);
      QCOMPARE(a.size(), b.size());
      for (std::size_t k = 0; k < a.size(); ++k) {
        QCOMPARE(a[k].row, b[k].row);
        QCOMPARE(a[k].col, b[k].col);
        QCOMPARE(a[k].direction, b[k].direction);
        QCOMPARE(a[k].intersections, b[k].intersections);
        QVERIFY(a[k].score == b[k].score);
      }
      ++compared;
      found += static_cast<int>(a.size());
    }
  }
  // The replay reached the big grid, and the probes found places on it.
  QVERIFY(with_room.size() > 10000);
  QVERIFY(compared > 4000);
  QVERIFY(found > compared);
}

QTEST_APPLESS_MAIN(TestLayoutGolden)
#include "test_layout_golden.moc"
