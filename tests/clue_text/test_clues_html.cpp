// The clue-list HTML: exact mark-up, ordering, escaping and number formats.

#include "clue_text/clues_html.h"
#include "common/text.h"
#include "crossword/grid.h"
#include "ui/theme.h"

#include <QTest>
#include <QTextDocument>

namespace {

// Adds one word whose display text and letters are given apart, so a test can make them differ or
// leave the display text empty. The word has no clue number until assign_numbers runs.
void place(GridState& g, const QString& display, const QString& text, int row, int col, Direction dir) {
  PlacedWord w;
  w.word_id = g.next_id();
  w.display_text = display;
  w.text = text;
  w.start_row = row;
  w.start_col = col;
  w.direction = dir;
  g.add_word(w);
}

// Placement order differs from number order; MOSS and MICE share number 1;
// RAT has no display text.
GridState small_grid() {
  GridState g;
  place(g, QStringLiteral("ICE CREAM"), QStringLiteral("ICECREAM"), 2, 0, Direction::ACROSS);
  place(g, QStringLiteral("MICE"), QStringLiteral("MICE"), 0, 1, Direction::DOWN);
  place(g, QStringLiteral("MOSS"), QStringLiteral("MOSS"), 0, 1, Direction::ACROSS);
  place(g, QString(), QStringLiteral("RAT"), 2, 4, Direction::DOWN);
  // Numbers follow the starting cells row by row: (0,1) gives 1 to MOSS and MICE, (2,0) gives 2 to
  // ICE CREAM and (2,4) gives 3 to RAT.
  g.assign_numbers();
  return g;
}

// Keys are display texts, except that RAT, which has none, is found by its letters. MOSS has an
// empty clue and MICE no entry at all; both must come out as the letter count alone.
ClueMap small_clues() {
  ClueMap clues;
  clues.insert_or_assign(QStringLiteral("UNPLACED"), QStringLiteral("never shown"));
  clues.insert_or_assign(QStringLiteral("ICE CREAM"), QStringLiteral("  Cold & <sweet> \"treat\", it's  nice"));
  clues.insert_or_assign(QStringLiteral("MOSS"), QString());
  clues.insert_or_assign(QStringLiteral("RAT"), QStringLiteral("Rodent"));
  return clues;
}

// The expected row for one clue; `cell` must already be escaped. The number column is 42 wide at
// 14 points and 30 at 10, three times the size in both cases. The arguments go in through one
// arg() call, so a percent sign in `cell` is not taken for a place marker.
QString row(int number, const QString& cell, const QString& family = QStringLiteral("Quicksand"),
            const QString& lh = QStringLiteral("1.20"), int num_width = 42) {
  return QStringLiteral(
             "<tr><td width='%1' valign='top' style='line-height: %2; white-space: nowrap;'><b style='font-family: "
             "%3;'>%4."
             "</b></td><td valign='top' style='font-family: %3; line-height: %2;'>%5</td></tr>")
      .arg(QString::number(num_width), lh, family, QString::number(number), cell);
}

// The heading is six points larger than the rows in both sizes tested: 20 for 14, and 16 for 10.
QString column(const QString& title, const QString& rows, const QString& color = QStringLiteral("#92400E"),
               const QString& family = QStringLiteral("Quicksand"), int h2 = 20) {
  return QStringLiteral("<td width='50%' valign='top' style='color: ") + color +
         QStringLiteral(";'><h2 style='font-family: ") + family + QStringLiteral("; font-size: ") +
         QString::number(h2) + QStringLiteral("pt; margin-bottom: 25px;'>") + title +
         QStringLiteral("</h2><table width='100%' cellspacing='0' cellpadding='6'>") + rows +
         QStringLiteral("</table></td>");
}

QString table(const QString& across, const QString& down) {
  return QStringLiteral("<table width='100%' cellpadding='10'><tr>") + across + down + QStringLiteral("</tr></table>");
}

}  // namespace

class TestCluesHtml : public QObject {
  Q_OBJECT

 private slots:
  // Across is listed before down, each by number and not by placement. The ICE CREAM clue loses
  // its leading blanks but keeps the two before "nice", and its count follows the display text's
  // words: (3,5), not (8).
  void exact_text_for_small_grid() {
    const GridState g = small_grid();
    const QString expected =
        table(column(QStringLiteral("ACROSS"),
                     row(1, QStringLiteral("(4)")) +
                         row(2, QStringLiteral("Cold &amp; &lt;sweet&gt; &quot;treat&quot;, it&#x27;s  nice (3,5)"))),
              column(QStringLiteral("DOWN"), row(1, QStringLiteral("(4)")) + row(3, QStringLiteral("Rodent (3)"))));
    const QString html = build_clues_html(g, small_clues(), FLOWER_GARDEN, 14);
    QCOMPARE(html, expected);
    // Building again from equal input must give the same string.
    QCOMPARE(build_clues_html(g, small_clues(), FLOWER_GARDEN, 14), html);
  }

  // The clues are passed all the same: without placed words none of them may make a row.
  void empty_grid_keeps_both_headings() {
    const QString expected =
        table(column(QStringLiteral("ACROSS"), QString()), column(QStringLiteral("DOWN"), QString()));
    QCOMPARE(build_clues_html(GridState(), small_clues(), FLOWER_GARDEN, 14), expected);
  }

  // Every optional value differs from the defaults of the helpers above. The line height 0.9 must
  // be written with two decimals, as 0.90.
  void family_size_line_height_and_colour() {
    GridState g;
    place(g, QStringLiteral("BELOW"), QStringLiteral("BELOW"), 0, 0, Direction::ACROSS);
    g.assign_numbers();
    ClueMap clues;
    clues.insert_or_assign(QStringLiteral("BELOW"), QStringLiteral("Not above"));
    const QString family = QStringLiteral("Times New Roman");
    const QString expected = table(
        column(QStringLiteral("ACROSS"), row(1, QStringLiteral("Not above (5)"), family, QStringLiteral("0.90"), 30),
               QStringLiteral("#E0F4F4"), family, 16),
        column(QStringLiteral("DOWN"), QString(), QStringLiteral("#E0F4F4"), family, 16));
    QCOMPARE(build_clues_html(g, clues, OCEAN, 10, family, 0.9), expected);
  }

  void clue_trailing_blanks_without_suffix_are_trimmed() {
    // A display text of blanks only has no suffix; the clue loses both ends.
    GridState g;
    place(g, QStringLiteral("   "), QStringLiteral("AB"), 0, 0, Direction::ACROSS);
    g.assign_numbers();
    ClueMap clues;
    clues.insert_or_assign(QStringLiteral("   "), QStringLiteral("  two  words  "));
    // The mark-up on both sides is part of the text sought, so a blank left at either end, or a
    // count after the clue, would fail. The two blanks inside must stay.
    QVERIFY(build_clues_html(g, clues, FLOWER_GARDEN, 14).contains(QStringLiteral(";'>two  words</td></tr>")));
  }

  void markup_shows_literally() {
    // Reads the mark-up back through Qt's own HTML parser, so an escaping mistake would show as
    // missing or altered text.
    QTextDocument doc;
    doc.setHtml(build_clues_html(small_grid(), small_clues(), FLOWER_GARDEN, 14));
    const QString plain = doc.toPlainText();
    // (Rich-text layout folds the run of two blanks into one.)
    QVERIFY2(plain.contains(QStringLiteral("Cold & <sweet> \"treat\", it's nice (3,5)")), qPrintable(plain));
    QVERIFY(!plain.contains(QStringLiteral("never shown")));
  }

  // Only text that could turn a row round is isolated; every other clue's
  // row stays exactly as it was.
  void direction_isolated_only_where_needed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isolated");
    QTest::newRow("Latin") << QStringLiteral("Cold & sweet (it's nice)") << false;
    QTest::newRow("accents, Greek, Cyrillic") << QStringLiteral("Café Ωμέγα Привет") << false;
    QTest::newRow("CJK and emoji") << QStringLiteral("日本の首都 사랑 🍕") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("Arabic first") << QStringLiteral("مرحبا — a greeting") << true;
    QTest::newRow("Hebrew last") << QStringLiteral("Peace: שלום") << true;
    // Arabic digits are not right-to-left letters, yet they can reorder the text around them, so
    // they count as well.
    QTest::newRow("Arabic digits") << QStringLiteral("Number ٣") << true;
    // The mark is invisible but has a strong right-to-left direction.
    QTest::newRow("right-to-left mark") << QStringLiteral("a\u200Fb") << true;
    // This letter takes two UTF-16 units, so a check of single QChars would not recognise it.
    QTest::newRow("outside the BMP (Adlam)") << QStringLiteral("Adlam \U0001E900") << true;
  }
  // Isolation has two halves that must agree: the attribute on the cell, and the marks around the
  // clue.
  void direction_isolated_only_where_needed() {
    QFETCH(QString, text);
    QFETCH(bool, isolated);
    const DirectedCell cell = directed_cell(text);
    const QString shown = clue_with_letter_count(text, QStringLiteral("(5)"));
    if (!isolated) {
      QVERIFY(cell.attribute.isEmpty());
      // An empty clue gives "(5)" without the joining blank.
      QCOMPARE(shown, text.isEmpty() ? QStringLiteral("(5)") : text::html_escape(text) + QStringLiteral(" (5)"));
      return;
    }
    QCOMPARE(cell.attribute, QStringLiteral(" dir='ltr'"));
    // U+2068 opens an isolate that takes its direction from its first strong character, and U+2069
    // closes it. The count stands outside, so the clue's direction cannot move it.
    QCOMPARE(shown, QChar(0x2068) + text::html_escape(text) + QChar(0x2069) + QStringLiteral(" (5)"));
  }
};

QTEST_MAIN(TestCluesHtml)
#include "test_clues_html.moc"
