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
};

QTEST_MAIN(TestNumberBaselines)
#include "test_number_baselines.moc"
