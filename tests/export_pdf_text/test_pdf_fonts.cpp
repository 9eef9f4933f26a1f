// Content compressed in parts, each on its own, and the parts joined: one
// zlib stream that decompresses to the content whole, wherever the parts
// and the pieces they are given in begin and end.

#include "export_pdf_text/pdf_fonts.h"

#include <QList>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

// Page content as the writer makes it: lines of paths and text objects,
// the same few again and again.
QByteArray content_like(qsizetype size) {
  QByteArray content;
  for (int i = 0; content.size() < size; ++i)
    content += "q\n1 0 0 1 " + QByteArray::number(i % 97) + " 40 cm\nBT\n/F7 12 Tf\n<0041" +
               QByteArray::number(i % 10) + "2> Tj\nET\nQ\n";
  content.truncate(size);
  return content;
}

// `size` bytes that do not compress.
QByteArray noise(qsizetype size) {
  QRandomGenerator random(7);
  QByteArray bytes(size, Qt::Uninitialized);
  for (char& byte : bytes) byte = char(random.bounded(256));
  return bytes;
}

// The views of `data` from `from` to `to`, cut where `cuts` fall.
std::vector<QByteArrayView> views(const QByteArray& data, qsizetype from, qsizetype to, const QList<qsizetype>& cuts) {
  std::vector<QByteArrayView> pieces;
  qsizetype at = from;
  for (const qsizetype cut : cuts) {
    if (cut <= at || cut >= to) continue;
    pieces.emplace_back(QByteArrayView(data).sliced(at, cut - at));
    at = cut;
  }
  pieces.emplace_back(QByteArrayView(data).sliced(at, to - at));
  return pieces;
}

}  // namespace

class TestPdfFonts : public QObject {
  Q_OBJECT

 private slots:
  void parts_join_into_one_stream_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<qsizetype>>("parts");   // where each part but the first begins
    QTest::addColumn<QList<qsizetype>>("pieces");  // where the pieces are cut
    QTest::newRow("empty") << QByteArray() << QList<qsizetype>{} << QList<qsizetype>{};
    QTest::newRow("one part, one piece") << content_like(100000) << QList<qsizetype>{} << QList<qsizetype>{};
    QTest::newRow("one part, pieces") << content_like(100000) << QList<qsizetype>{} << QList<qsizetype>{1, 7, 65536};
    QTest::newRow("parts within pieces") << content_like(300000) << QList<qsizetype>{1000, 40000, 250000}
                                         << QList<qsizetype>{39999, 40001, 120000};
    QTest::newRow("parts on pieces' ends")
        << content_like(300000) << QList<qsizetype>{100000, 200000} << QList<qsizetype>{100000, 200000};
    QTest::newRow("a part of one byte") << content_like(5000) << QList<qsizetype>{4999} << QList<qsizetype>{2500};
    QTest::newRow("noise") << noise(200000) << QList<qsizetype>{70000, 140000} << QList<qsizetype>{33, 100000};
  }

  void parts_join_into_one_stream() {
    QFETCH(QByteArray, data);
    QFETCH(QList<qsizetype>, parts);
    QFETCH(QList<qsizetype>, pieces);
    QList<qsizetype> bounds = QList<qsizetype>{0} + parts + QList<qsizetype>{data.size()};
    std::vector<DeflatedPart> deflated;
    for (qsizetype k = 0; k + 1 < bounds.size(); ++k) {
      const qsizetype from = bounds[k];
      const qsizetype to = bounds[k + 1];
      deflated.push_back(
          deflated_part(views(data, from, to, pieces), QByteArrayView(data).first(from), k + 2 == bounds.size()));
      QCOMPARE(deflated.back().size, to - from);
    }
    const std::string stream = joined_deflated(deflated);
    const std::optional<QByteArray> back = inflated(QByteArray(stream.data(), qsizetype(stream.size())));
    QVERIFY(back.has_value());
    QCOMPARE(*back, data);
  }

  // A part goes on from what comes before it: content that repeats itself
  // compresses in parts about as well as whole.
  void parts_reach_back_into_the_part_before() {
    const QByteArray data = content_like(400000);
    const DeflatedPart whole = deflated_part({QByteArrayView(data)}, {}, true);
    std::vector<DeflatedPart> parts;
    for (qsizetype from = 0; from < data.size(); from += 50000) {
      const qsizetype to = std::min(data.size(), from + 50000);
      parts.push_back(deflated_part({QByteArrayView(data).sliced(from, to - from)}, QByteArrayView(data).first(from),
                                    to == data.size()));
    }
    const std::string joined = joined_deflated(parts);
    QVERIFY2(joined.size() < whole.bytes.size() * 11 / 10,
             qPrintable(QStringLiteral("%1 bytes in parts, %2 whole").arg(joined.size()).arg(whole.bytes.size())));
  }
};

QTEST_MAIN(TestPdfFonts)
#include "test_pdf_fonts.moc"
