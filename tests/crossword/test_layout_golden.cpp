// Layouts of the benchmark word lists, pinned by a digest of every placed
// word, every cell (in map order) and the unplaced list. Any change to the
// engine that moves one letter, renumbers one entry or reorders one cell
// shows up here.
#include "crossword/engine.h"
#include "grid_test_util.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

#include <algorithm>

namespace {
QStringList bench_words() {
  QFile f(QStringLiteral(LORVI_SOURCE_DIR "/bench/words.txt"));
  QStringList words;
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray& line : f.readAll().split('\n'))
      if (!line.trimmed().isEmpty()) words << QString::fromUtf8(line.trimmed());
  return words;
}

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
};

void TestLayoutGolden::layouts_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<qint64>("seed");  // -1: the deterministic build
  QTest::addColumn<QByteArray>("digest");
  QTest::newRow("build 25") << 25 << qint64(-1) << QByteArray("486821d12840da99c0f2b239");
  QTest::newRow("build 50") << 50 << qint64(-1) << QByteArray("b69ea27051f68573c0c7369e");
  QTest::newRow("build 100") << 100 << qint64(-1) << QByteArray("efcb71e0ebf3d792d1185965");
  QTest::newRow("build 200") << 200 << qint64(-1) << QByteArray("5a0291cd1ab1f9b81fe42379");
  QTest::newRow("build all") << 1000 << qint64(-1) << QByteArray("996064e158eaa92e399ecf1e");
  QTest::newRow("seed 0, 25") << 25 << qint64(0) << QByteArray("381ec80e3689e7f9d35551d7");
  QTest::newRow("seed 0, 200") << 200 << qint64(0) << QByteArray("b39f67278e6564db9cacbc16");
  QTest::newRow("seed 123456789, 100") << 100 << qint64(123456789) << QByteArray("c4cedb82949ea8e41cd5f4e4");
  QTest::newRow("seed 123456789, 200") << 200 << qint64(123456789) << QByteArray("d972dd7deabdfae65c8b5cfb");
  QTest::newRow("seed 2147483647, all") << 1000 << qint64(2147483647) << QByteArray("239a9c0671eb735bfac1b07c");
}

void TestLayoutGolden::layouts() {
  QFETCH(int, count);
  QFETCH(qint64, seed);
  QFETCH(QByteArray, digest);
  const QStringList all = bench_words();
  QVERIFY(all.size() >= 200);
  const QStringList words = all.mid(0, count);
  CrosswordEngine engine;
  const LayoutResult r = seed < 0 ? engine.build(words) : engine.build_with_seed(words, seed);
  QVERIFY(!r.grid.is_empty());
  QCOMPARE(layout_digest(r), digest);
}

QTEST_APPLESS_MAIN(TestLayoutGolden)
#include "test_layout_golden.moc"
