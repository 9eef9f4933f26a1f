// Reading a page's content text object by text object: each object is found
// where its "BT" line stands alone, whatever lies between objects, with the
// state ("q") it is drawn in, or none where that state was closed.

#include "export_pdf_text/content_stream.h"

#include <QTest>

namespace {

// What a test expects of one text object: the text its state line begins
// with (empty for none), the text its "BT" line is (so that the object's
// first line comes after it), where its "ET" line begins, and its glyphs.
struct Expected {
  QByteArray state;
  QByteArray bt_line;
  QByteArray et_line;
  QList<quint32> cids;
};

// Where `what` first stands in `content`; -1 for an empty `what`.
qsizetype place_of(const QByteArray& content, const QByteArray& what) {
  return what.isEmpty() ? -1 : content.indexOf(what);
}

}  // namespace

Q_DECLARE_METATYPE(Expected)

class TestContentStream : public QObject {
  Q_OBJECT

 private slots:
  void objects_are_read_with_their_state_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<Expected>>("expected");

    QTest::newRow("in a state") << QByteArray("q\n1 0 0 1 5 5 cm\nBT\n/F1 12 Tf\n1 0 Td <0001> Tj\nET\nQ\n")
                                << QList<Expected>{{"q\n1 0 0 1", "BT\n", "ET\n", {1}}};
    QTest::newRow("the state closed before")
        << QByteArray("q\nQ\nBT\n/F1 12 Tf\n1 0 Td <0002> Tj\nET\n") << QList<Expected>{{"", "BT\n", "ET\n", {2}}};
    QTest::newRow("BT and q within other lines")
        << QByteArray("q\n/GSBT gs\nq q\nQ q\nBT 1\n0 0 m\nBT\n/F1 12 Tf\n1 0 Td <0003> Tj\nET\n")
        << QList<Expected>{{"q\n/GSBT", "BT\n/F1", "ET\n", {3}}};
    QTest::newRow("two objects, each in its state")
        << QByteArray(
               "q\nBT\n/F1 12 Tf\n1 0 Td <0001> Tj\nET\nQ\n0 0 m\n1 1 l\nS\n"
               "q\n2 0 0 2 0 0 cm\nBT\n/F1 12 Tf\n1 0 Td <0002> Tj\n3 0 Td <0003> Tj\nET\nQ\nBT\n/F1 9 Tf\n"
               "1 0 Td <0004> Tj\nET\n")
        << QList<Expected>{{"q\nBT", "BT\n/F1 12 Tf\n1 0 Td <0001>", "ET\nQ\n0 0 m", {1}},
                           {"q\n2 0 0 2", "BT\n/F1 12 Tf\n1 0 Td <0002>", "ET\nQ\nBT", {2, 3}},
                           {"", "BT\n/F1 9 Tf", "ET\n", {4}}};
    QTest::newRow("blanks and carriage returns") << QByteArray("q\r\n BT \r\n/F1 12 Tf\r\n1 0 Td <0004> Tj\r\nET\r\n")
                                                 << QList<Expected>{{"q\r\n", " BT \r\n", "ET\r\n", {4}}};
    QTest::newRow("no text object") << QByteArray("q\n0 0 m\n1 1 l\nS\nQ\n") << QList<Expected>{};
    QTest::newRow("the last line without a break")
        << QByteArray("BT\n/F1 12 Tf\n1 0 Td <0005> Tj\nET") << QList<Expected>{{"", "BT\n", "ET", {5}}};
  }

  void objects_are_read_with_their_state() {
    QFETCH(QByteArray, content);
    QFETCH(QList<Expected>, expected);
    TextObjectReader reader(content);
    for (const Expected& want : expected) {
      const std::optional<TextObject> object = reader.next();
      QVERIFY(object.has_value());
      QCOMPARE(object->state, place_of(content, want.state));
      // The objects' "BT" and "ET" lines are told apart by what follows them.
      const qsizetype bt = content.indexOf(want.bt_line, object->state + 1);
      QCOMPARE(object->after_bt, content.indexOf('\n', bt) + 1);
      QCOMPARE(object->et, content.indexOf(want.et_line, object->after_bt));
      QCOMPARE(object->cids, want.cids);
      QVERIFY(object->plain);
    }
    QVERIFY(!reader.next().has_value());
  }
};

QTEST_GUILESS_MAIN(TestContentStream)
#include "test_content_stream.moc"
