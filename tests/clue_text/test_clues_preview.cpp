// The clue preview: what it shows, and that it follows the theme.

#include "clue_text/clues_html.h"
#include "clue_text/clues_preview.h"
#include "crossword/grid.h"
#include "ui/app_font.h"
#include "ui/theme.h"
#include "widgets/keycaps.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// MICE starts in row 0 and gets number 1, ICE CREAM in row 2 gets 2, though it is placed first.
// The letters are the display text without its blanks; they are taken from a copy, since remove()
// changes the string it is called on.
GridStatePtr sample_grid() {
  auto g = std::make_shared<GridState>();
  const auto place = [&g](const QString& display, int row, int col, Direction dir) {
    PlacedWord w;
    w.word_id = g->next_id();
    w.display_text = display;
    w.text = QString(display).remove(QLatin1Char(' '));
    w.start_row = row;
    w.start_col = col;
    w.direction = dir;
    g->add_word(w);
  };
  place(QStringLiteral("ICE CREAM"), 2, 0, Direction::ACROSS);
  place(QStringLiteral("MICE"), 0, 1, Direction::DOWN);
  g->assign_numbers();
  return g;
}

// The colour of the text at the first occurrence of `needle`.
QColor colour_of(const QTextDocument* doc, const QString& needle) {
  // `needle` must lie within one fragment, that is, one run of equal formatting. Text in table
  // cells is reached too, as each cell has blocks of its own. When nothing matches, the invalid
  // colour returned equals no theme colour, so the comparison fails.
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().text().contains(needle)) return it.fragment().charFormat().foreground().color();
  return QColor();
}

// Forty entries each way, with clues, some long enough to wrap.
GridStatePtr long_grid(ClueMap& clues) {
  auto g = std::make_shared<GridState>();
  for (int i = 0; i < 80; ++i) {
    PlacedWord w;
    w.word_id = g->next_id();
    // Two letters keep the 80 words distinct, which matters because the clues are keyed by them: 0
    // gives WORDAA, 27 gives WORDBB.
    w.text = QStringLiteral("WORD") + QString(QChar(u'A' + i % 26)) + QString(QChar(u'A' + i / 26));
    w.display_text = w.text;
    // Words come in pairs on a shared row: 6 runs across from (9,40) and 7 runs down from (9,0).
    w.start_row = 3 * (i / 2);
    w.start_col = i % 2 ? 0 : 40;
    w.direction = i % 2 ? Direction::DOWN : Direction::ACROSS;
    g->add_word(w);
    // Every third word, starting with the first, gets the long clue.
    clues.insert_or_assign(w.display_text, i % 3 ? QStringLiteral("A short clue")
                                                 : QStringLiteral("A clue long enough to wrap in a narrow "
                                                                  "column of the preview, & then some"));
  }
  g->assign_numbers();
  return g;
}

// The widget as painted once its layout thread has caught up.
QImage settled(CluesPreviewWidget& w) {
  // Processing events lets a finished layout arrive, and grab() paints the widget. Only then is
  // is_current() asked, so the picture returned is one taken when the widget had caught up. After
  // 20 seconds the result is a null image, which the callers' checks reject.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 20000) {
    QCoreApplication::processEvents();
    const QImage shot = w.grab().toImage();
    if (w.is_current()) return shot;
    QTest::qWait(5);
  }
  return QImage();
}

// Compared as a string, so the line breaks and indentation count as much as the colours.
QString expected_sheet(const Theme& t) {
  return QStringLiteral("\n            QTextBrowser {\n                background-color: ") + t.grid_bg +
         QStringLiteral(";\n                border-top: 2px dashed ") + t.cell_border +
         QStringLiteral(";\n            }\n        ");
}

}  // namespace

class TestCluesPreview : public QObject {
  Q_OBJECT

 private slots:
  // The theme manager is shared by the whole process. Qt Test calls this after each test function,
  // also one that failed half-way, so a theme set there does not reach the next.
  void cleanup() { ThemeManager::instance()->set_theme(FLOWER_GARDEN); }

  void new_widget_shows_headings_only() {
    // Nothing has been given to the widget yet, so the headings must come from its own
    // construction.
    CluesPreviewWidget w;
    QCOMPARE(w.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("ACROSS"), QStringLiteral("DOWN")}));
    QCOMPARE(w.styleSheet(), expected_sheet(FLOWER_GARDEN));
    QCOMPARE(colour_of(w.document(), QStringLiteral("ACROSS")), QColor(FLOWER_GARDEN.text_primary));
    QVERIFY(!w.openExternalLinks());
    QVERIFY(w.isReadOnly());
    QCOMPARE(w.textInteractionFlags(), Qt::NoTextInteraction);
  }

  void shows_grid_and_clues() {
    CluesPreviewWidget w;
    ClueMap clues;
    clues.insert_or_assign(QStringLiteral("ICE CREAM"), QStringLiteral("Cold <treat>"));
    w.update_preview(sample_grid(), clues);
    QCOMPARE(w.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("ACROSS"), QStringLiteral("2."), QStringLiteral("Cold <treat> (3,5)"),
                          QStringLiteral("DOWN"), QStringLiteral("1."), QStringLiteral("(4)")}));
    // Rows take the widget's font: Quicksand at 14 points.
    QCOMPARE(w.document()->defaultFont().family(), QStringLiteral("Quicksand"));
    QCOMPARE(w.document()->defaultFont().pointSize(), 14);
    QCOMPARE(w.font().pointSize(), 14);

    // The same input shows the same content; an empty grid shows no rows.
    const QString before = w.toHtml();
    // sample_grid() makes a new object here, so it is equal content, not the same pointer, that
    // must give the same document.
    w.update_preview(sample_grid(), clues);
    QCOMPARE(w.toHtml(), before);
    w.update_preview(GridState(), clues);
    QCOMPARE(w.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("ACROSS"), QStringLiteral("DOWN")}));
  }

  void follows_theme_while_hidden() {
    CluesPreviewWidget w;
    ClueMap clues;
    clues.insert_or_assign(QStringLiteral("MICE"), QStringLiteral("Small rodents"));
    w.update_preview(sample_grid(), clues);
    // The widget was never shown, so the new theme must be applied without waiting for a show or
    // paint event. The clue must survive it too, since its colour is read from the rebuilt text.
    QVERIFY(w.isHidden());
    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Ocean"));
    QCOMPARE(w.styleSheet(), expected_sheet(OCEAN));
    QCOMPARE(colour_of(w.document(), QStringLiteral("Small rodents")), QColor(OCEAN.text_primary));
    // The style sheet has been replaced by now; the size set before must outlast that.
    QCOMPARE(w.document()->defaultFont().pointSize(), 14);
  }

  // Laid out and painted off the GUI thread, the clue list looks exactly as
  // a text browser given the same text shows it, at the top and scrolled to
  // the end.
  void painted_as_a_text_browser_paints_it() {
    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Ocean"));
    ClueMap clues;
    const GridStatePtr grid = long_grid(clues);
    CluesPreviewWidget w;
    w.resize(640, 240);
    w.update_preview(grid, clues);
    w.show();
    QTextBrowser reference;
    reference.setOpenExternalLinks(false);
    reference.setStyleSheet(expected_sheet(OCEAN));
    reference.setHtml(build_clues_html(*grid, clues, OCEAN, 14));
    // The same font as the widget's, so that lines wrap at the same places; one different break
    // would change the scroll range and the picture.
    reference.setFont(ui_font(14));
    reference.resize(640, 240);
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(QTest::qWaitForWindowExposed(&reference));
    for (const bool at_end : {false, true}) {
      // Settled before the scroll bars are read, since the range is known only once the layout is
      // done.
      QVERIFY(!settled(w).isNull());
      QCOMPARE(w.verticalScrollBar()->maximum(), reference.verticalScrollBar()->maximum());
      // Without something to scroll, the second round would merely repeat the first.
      QVERIFY(reference.verticalScrollBar()->maximum() > 0);
      if (at_end) {
        w.verticalScrollBar()->setValue(w.verticalScrollBar()->maximum());
        reference.verticalScrollBar()->setValue(reference.verticalScrollBar()->maximum());
      }
      // Settled again, because scrolling calls for a new picture.
      const QImage ours = settled(w);
      QVERIFY(ours == reference.grab().toImage());
    }
  }

  // A keycap sequence in a clue is painted whole, as a text browser paints
  // it set in the keycap face and padded to its box.
  void paints_keycaps_whole() {
    ClueMap clues;
    clues.insert_or_assign(QStringLiteral("ICE CREAM"), QStringLiteral("Press 1\uFE0F\u20E3 now"));
    CluesPreviewWidget w;
    w.resize(640, 240);
    w.update_preview(sample_grid(), clues);
    w.show();
    QTextBrowser reference;
    reference.setStyleSheet(expected_sheet(FLOWER_GARDEN));
    reference.setHtml(build_clues_html(*sample_grid(), clues, FLOWER_GARDEN, 14));
    reference.setFont(ui_font(14));
    // Must come after setHtml, which replaces the contents this works on. The reference needs the
    // step done by hand, whereas the preview is expected to do it itself.
    keycaps::set_in_face(*reference.document());
    reference.resize(640, 240);
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(QTest::qWaitForWindowExposed(&reference));
    const QImage ours = settled(w);
    QVERIFY(!ours.isNull());
    QVERIFY(ours == reference.grab().toImage());
  }

  void painted_in_theme() {
    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Sunset"));
    CluesPreviewWidget w;
    w.resize(500, 200);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage shot = w.grab().toImage();
    // Near the bottom of the widget, well below the two headings, so the pixel shows plain
    // background.
    QCOMPARE(shot.pixelColor(w.width() / 2, w.height() - 5), QColor(SUNSET.grid_bg));
    // The dashed top border.
    int dashes = 0;
    // Each match adds one, as the comparison yields a bool.
    for (int x = 0; x < w.width(); ++x) dashes += shot.pixelColor(x, 0) == QColor(SUNSET.cell_border);
    // Dashes leave gaps. At a width of 500, more than 125 and fewer than 500 pixels must match, so
    // both a missing border and a solid one fail.
    QVERIFY(dashes > w.width() / 4 && dashes < w.width());
  }
};

QTEST_MAIN(TestCluesPreview)
#include "test_clues_preview.moc"
