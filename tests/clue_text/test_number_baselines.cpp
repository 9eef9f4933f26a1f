// Entry numbers on the baselines of their text in the clue list as the
// preview lays it out (on the screen, in the application's typeface).

#include "clue_text/clues_html.h"
#include "clue_text/number_baselines.h"
#include "support/grid_builders.h"
#include "ui/app_font.h"
#include "ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

namespace {

qreal baseline(const QTextDocument& doc, const QTextBlock& block) {
  const qreal top = doc.documentLayout()->blockBoundingRect(block).top();
  const QTextLine line = block.layout()->lineAt(0);
  return top + line.y() + line.ascent();
}

// The block of `doc` that reads `text`.
QTextBlock block_reading(const QTextDocument& doc, const QString& text) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (QString(b.text()).remove(QChar(0x2068)).remove(QChar(0x2069)) == text) return b;
  return {};
}

// The clue list of TOKYO (`clue`) and TEA ("A drink") at `width`: laid out
// from the markup and then given its numbers' places, or, as the export
// builds its pages, given them before its one layout.
std::unique_ptr<QTextDocument> clue_list(const QString& clue, int width, bool laid_out_first) {
  const auto grid = fixtures::grid_of({{"TOKYO", 0, 0, Direction::ACROSS}, {"TEA", 0, 0, Direction::DOWN}});
  ClueMap clues;
  clues.insert_or_assign(QStringLiteral("TOKYO"), clue);
  clues.insert_or_assign(QStringLiteral("TEA"), QStringLiteral("A drink"));
  auto doc = std::make_unique<QTextDocument>();
  doc->setDefaultFont(ui_font(14));
  doc->setTextWidth(width);
  doc->setLayoutEnabled(laid_out_first);
  doc->setHtml(build_clues_html(*grid, clues, FLOWER_GARDEN, 14));
  set_numbers_on_baselines(*doc);
  return doc;
}

}  // namespace

class TestNumberBaselines : public QObject {
  Q_OBJECT

 private slots:
  void numbers_meet_the_text_data() {
    QTest::addColumn<QString>("clue");
    QTest::newRow("Japanese") << QStringLiteral("東京は日本の首都です");
    QTest::newRow("Korean") << QStringLiteral("서울은 한국의 수도입니다");
    QTest::newRow("Devanagari") << QStringLiteral("नमस");
    QTest::newRow("Thai") << QStringLiteral("สวัสดี");
  }

  void numbers_meet_the_text() {
    QFETCH(QString, clue);
    const auto grid = fixtures::grid_of({{"TOKYO", 0, 0, Direction::ACROSS}, {"TEA", 0, 0, Direction::DOWN}});
    ClueMap clues;
    clues.insert_or_assign(QStringLiteral("TOKYO"), clue);
    clues.insert_or_assign(QStringLiteral("TEA"), QStringLiteral("A drink"));
    QTextDocument doc;
    doc.setDefaultFont(ui_font(14));
    doc.setHtml(build_clues_html(*grid, clues, FLOWER_GARDEN, 14));
    doc.setTextWidth(900);
    const QTextBlock text = block_reading(doc, clue + QStringLiteral(" (5)"));
    const QTextBlock latin = block_reading(doc, QStringLiteral("A drink (3)"));
    QVERIFY(text.isValid() && latin.isValid());
    // Misplaced as laid out from the markup alone.
    QVERIFY(qAbs(baseline(doc, text) - baseline(doc, text.previous())) > 0.1);
    const qreal latin_number = baseline(doc, latin.previous());
    const qreal latin_text = baseline(doc, latin);

    set_numbers_on_baselines(doc);
    QCOMPARE(text.previous().text(), QStringLiteral("1."));
    QVERIFY2(
        qAbs(baseline(doc, text) - baseline(doc, text.previous())) < 0.05,
        qPrintable(
            QStringLiteral("number at %1, text at %2").arg(baseline(doc, text.previous())).arg(baseline(doc, text))));
    // The row in the typeface's own letters keeps its place.
    QCOMPARE(baseline(doc, latin.previous()), latin_number);
    QCOMPARE(baseline(doc, latin), latin_text);
  }

  void foreseen_places_are_the_measured_ones_data() {
    QTest::addColumn<QString>("clue");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("Japanese") << QStringLiteral("東京は日本の首都です") << 900 << false;
    QTest::newRow("Devanagari") << QStringLiteral("नमस") << 900 << false;
    QTest::newRow("Arabic, Devanagari digits, an emoji") << QStringLiteral("كتاب ३४ for tokyo 🚀") << 900 << false;
    QTest::newRow("Latin, Devanagari on a later line")
        << QStringLiteral("A long clue in Latin letters that goes on over many words before नमस्ते") << 500 << true;
    QTest::newRow("Hebrew, Devanagari on a later line")
        << QStringLiteral("שלום and then a good many Latin words that go on before नमस्ते") << 500 << true;
    QTest::newRow("Latin") << QStringLiteral("The capital of Japan") << 900 << false;
  }

  // A list given its numbers' places before it is laid out (as the export
  // builds its pages) is laid out exactly as one laid out first and
  // measured: every block in the same place, every number on its text's
  // baseline, whatever faces set the first line of a row, and where the
  // text goes on over several lines.
  void foreseen_places_are_the_measured_ones() {
    QFETCH(QString, clue);
    QFETCH(int, width);
    QFETCH(bool, wraps);
    const auto measured = clue_list(clue, width, true);
    const auto foreseen = clue_list(clue, width, false);
    QVERIFY(foreseen->isLayoutEnabled());
    QCOMPARE(foreseen->size(), measured->size());
    const QTextBlock text = block_reading(*foreseen, clue + QStringLiteral(" (5)"));
    QVERIFY(text.isValid());
    QCOMPARE(text.layout()->lineCount() > 1, wraps);
    QVERIFY(qAbs(baseline(*foreseen, text) - baseline(*foreseen, text.previous())) < 0.05);
    QCOMPARE(foreseen->blockCount(), measured->blockCount());
    for (QTextBlock a = measured->begin(), b = foreseen->begin(); a.isValid(); a = a.next(), b = b.next()) {
      QCOMPARE(b.text(), a.text());
      const QRectF at = measured->documentLayout()->blockBoundingRect(a);
      const QRectF bt = foreseen->documentLayout()->blockBoundingRect(b);
      QVERIFY2(at == bt, qPrintable(a.text()));
    }
  }

  // The blocks that keep the glyphs their layout shapes (to be drawn from
  // them) still do once the numbers are placed, and the others still do
  // not, though the places are foreseen on the list cut down to one row a
  // table and put back by an undo, which makes the rows cut anew (here one
  // of TOKYO's and APPLE's).
  void blocks_keep_their_glyphs() {
    const auto grid = fixtures::grid_of(
        {{"TOKYO", 0, 0, Direction::ACROSS}, {"TEA", 0, 0, Direction::DOWN}, {"APPLE", 2, 0, Direction::ACROSS}});
    ClueMap clues;
    clues.insert_or_assign(QStringLiteral("TOKYO"), QStringLiteral("東京は日本の首都です"));
    clues.insert_or_assign(QStringLiteral("TEA"), QStringLiteral("A drink"));
    clues.insert_or_assign(QStringLiteral("APPLE"), QStringLiteral("りんご"));
    QTextDocument doc;
    doc.setDefaultFont(ui_font(14));
    doc.setTextWidth(900);
    doc.setLayoutEnabled(false);
    doc.setHtml(build_clues_html(*grid, clues, FLOWER_GARDEN, 14));
    const QString not_kept = QStringLiteral("A drink (3)");
    auto text_of = [](const QTextBlock& b) { return QString(b.text()).remove(QChar(0x2068)).remove(QChar(0x2069)); };
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) b.layout()->setCacheEnabled(text_of(b) != not_kept);
    set_numbers_on_baselines(doc);
    QVERIFY(doc.isLayoutEnabled());
    QVERIFY(block_reading(doc, not_kept).isValid());
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
      QVERIFY2(b.layout()->cacheEnabled() == (text_of(b) != not_kept), qPrintable(text_of(b)));
  }
};

QTEST_MAIN(TestNumberBaselines)
#include "test_number_baselines.moc"
