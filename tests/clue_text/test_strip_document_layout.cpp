// The strip layout: a text browser that uses it shows, once the strips are
// in, exactly what a text browser with Qt's own layout shows, wherever it
// is scrolled, after new content and after a resize.

#include "clue_text/strip_document_layout.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <algorithm>
#include <memory>

namespace {

const QColor BACKGROUND(QStringLiteral("#FDF3E1"));

// Text of the kind the clue preview shows (a two-column table of tables)
// with `rows` rows a column, a heading, and a paragraph long enough to wrap.
QString sample_html(int rows, const QString& word = QStringLiteral("Clue")) {
  QString column;
  for (int i = 1; i <= rows; ++i)
    column += QStringLiteral(
                  "<tr><td width='42' valign='top' style='line-height: 1.20;'><b>%1.</b></td>"
                  "<td valign='top' style='line-height: 1.20;'>%2 number %1, a little longer "
                  "than the others when %1 is odd (%3)</td></tr>")
                  .arg(i)
                  .arg(word)
                  .arg(i % 2 ? QStringLiteral("4,5") : QStringLiteral("7"));
  const QString table =
      QStringLiteral("<table width='100%' cellspacing='0' cellpadding='6'>") + column + QStringLiteral("</table>");
  return QStringLiteral(
             "<p>A paragraph that is long enough to wrap at any width a test gives it, and then "
             "goes on a little more &amp; ends.</p><table width='100%' cellpadding='10'><tr>"
             "<td width='50%' valign='top' style='color: #5A3E2B;'><h2 style='font-size: 20pt;'>"
             "ACROSS</h2>") +
         table +
         QStringLiteral(
             "</td><td width='50%' valign='top' style='color: #5A3E2B;'><h2 style='font-size: "
             "20pt;'>DOWN</h2>") +
         table + QStringLiteral("</td></tr></table>");
}

// A browser as the clue preview sets one up, with or without the strip
// layout.
struct Browser {
  QTextBrowser widget;
  StripDocumentLayout* layout = nullptr;

  explicit Browser(bool strips) {
    widget.setStyleSheet(QStringLiteral("QTextBrowser { background-color: %1; }").arg(BACKGROUND.name()));
    if (strips) {
      layout = new StripDocumentLayout(widget.document());
      layout->set_background(BACKGROUND);
    }
    widget.resize(520, 300);
  }
  void set_html(const QString& html) {
    if (layout) layout->set_html(html);
    widget.setHtml(html);
    QFont font(QStringLiteral("Quicksand"));
    font.setPointSize(14);
    widget.setFont(font);
  }
  // The widget as painted once its layout has caught up: the strip layout's
  // thread, or Qt's layout, which lays out a long text in steps on timers.
  QImage settled() {
    if (!layout) QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
      QCoreApplication::processEvents();
      const QImage shot = widget.grab().toImage();
      if (!layout || layout->is_current()) return shot;
      QTest::qWait(5);
    }
    return QImage();
  }
};

QString difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return QStringLiteral("sizes differ");
  int count = 0;
  QPoint first(-1, -1);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        if (count++ == 0) first = QPoint(x, y);
      }
  return QStringLiteral("%1 pixels differ, the first at (%2, %3)").arg(count).arg(first.x()).arg(first.y());
}

void compare_scrolled(Browser& ours, Browser& reference, double fraction) {
  QVERIFY(!ours.settled().isNull());
  QCOMPARE(ours.widget.document()->size(), reference.widget.document()->size());
  // Qt's own layout may leave its scroll range from an estimate it made
  // while laying out in steps: both are scrolled to the same place.
  QScrollBar* a = ours.widget.verticalScrollBar();
  QScrollBar* b = reference.widget.verticalScrollBar();
  const int value = static_cast<int>(std::min(a->maximum(), b->maximum()) * fraction);
  a->setValue(value);
  b->setValue(value);
  QCOMPARE(a->value(), b->value());
  const QImage mine = ours.settled();
  const QImage theirs = reference.settled();
  QVERIFY(!mine.isNull());
  QVERIFY2(mine == theirs, qPrintable(difference(mine, theirs)));
}

}  // namespace

class TestStripDocumentLayout : public QObject {
  Q_OBJECT

 private slots:
  void shows_what_qt_shows_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSize>("size");
    QTest::newRow("short, no scrolling") << 2 << QSize(520, 300);
    QTest::newRow("long") << 60 << QSize(520, 300);
    QTest::newRow("long and narrow") << 60 << QSize(260, 420);
  }
  void shows_what_qt_shows() {
    QFETCH(int, rows);
    QFETCH(QSize, size);
    Browser ours(true), reference(false);
    for (Browser* b : {&ours, &reference}) {
      b->widget.resize(size);
      b->set_html(sample_html(rows));
      b->widget.show();
      QVERIFY(QTest::qWaitForWindowExposed(&b->widget));
    }
    QVERIFY(!ours.settled().isNull());
    for (const double fraction : {0.0, 0.37, 1.0}) compare_scrolled(ours, reference, fraction);
  }

  // The document is filled at once; the layout follows without the caller
  // waiting for it, and the newest content wins over any before it.
  void new_content_is_shown_once_laid_out() {
    Browser ours(true), reference(false);
    ours.widget.show();
    reference.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ours.widget));
    ours.set_html(sample_html(40, QStringLiteral("First")));
    QVERIFY(!ours.settled().isNull());
    for (int i = 0; i < 4; ++i) ours.set_html(sample_html(30 + i, QStringLiteral("Next")));
    QVERIFY(ours.widget.toPlainText().contains(QStringLiteral("Next number 33")));
    QVERIFY(!ours.layout->is_current());
    reference.set_html(sample_html(33, QStringLiteral("Next")));
    compare_scrolled(ours, reference, 0.0);
    compare_scrolled(ours, reference, 1.0);
  }

  void resized_widget_is_laid_out_again() {
    Browser ours(true), reference(false);
    for (Browser* b : {&ours, &reference}) {
      b->set_html(sample_html(25));
      b->widget.show();
      QVERIFY(QTest::qWaitForWindowExposed(&b->widget));
    }
    QVERIFY(!ours.settled().isNull());
    for (Browser* b : {&ours, &reference}) b->widget.resize(380, 260);
    QTRY_COMPARE(ours.widget.size(), QSize(380, 260));
    QTRY_COMPARE(reference.widget.size(), QSize(380, 260));
    QCoreApplication::processEvents();
    compare_scrolled(ours, reference, 0.5);
  }

  // A widget that goes while its text is being laid out waits for that
  // layout, drops the rest, and leaves nothing behind.
  void destroyed_while_laying_out() {
    for (int i = 0; i < 3; ++i) {
      auto browser = std::make_unique<Browser>(true);
      browser->widget.show();
      browser->set_html(sample_html(400));
      QCoreApplication::processEvents();
      browser->set_html(sample_html(300));
      browser.reset();
    }
    QCoreApplication::processEvents();
  }

  // The layout knows no positions: nothing is found under the pointer.
  void finds_no_positions() {
    Browser ours(true);
    ours.set_html(sample_html(3));
    ours.widget.show();
    QVERIFY(!ours.settled().isNull());
    QCOMPARE(ours.widget.document()->documentLayout()->hitTest(QPointF(30, 30), Qt::FuzzyHit), -1);
    QVERIFY(ours.widget.document()->documentLayout()->documentSize().height() > 0);
  }
};

QTEST_MAIN(TestStripDocumentLayout)
#include "test_strip_document_layout.moc"
