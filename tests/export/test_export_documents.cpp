// The title, clue and answer documents: their markup, their 72-dpi layout,
// the size searches, and text that prints and reads back as typed.

#include "clue_text/clues_html.h"
#include "clue_text/letter_counts.h"
#include "clue_text/number_baselines.h"
#include "export/export_documents.h"
#include "export/export_error.h"
#include "export/export_fit.h"
#include "export_fixtures.h"
#include "export_output/page_output.h"
#include "widgets/keycaps.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>
#include <stop_token>

using fixtures::Entry;

class TestExportDocuments : public QObject {
  Q_OBJECT

 private:
  // 1 CAT across, 1 COW down, 2 TO down (from the T of CAT), 4 SEA LION across lower down.
  static ExportSource small_source() {
    auto grid = fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS},
                                   {"COW", 0, 0, Direction::DOWN},
                                   {"TO", 0, 2, Direction::DOWN},
                                   {"OWL", 2, 0, Direction::ACROSS}});
    return fixtures::source_of(grid, fixtures::clues_of({{"CAT", "Pet & <friend>"}, {"COW", "  "}}), "Farm");
  }

  static int point_size(const DocPtr& doc) { return doc->defaultFont().pointSize(); }

  static QImage drawn(QTextDocument& doc) {
    QImage image(doc.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    doc.drawContents(&painter);
    painter.end();
    return image;
  }

  // The lists of the pages: the portrait clue list and answer key at the
  // content width, one direction's clues and the stacked answers at about
  // the landscape clue column's width.
  static DocPtr list_document(const QString& kind, const ExportSource& s, const ExportOptions& o, int pt) {
    if (kind == QLatin1String("clues")) return build_clues_document(s, o, 2180, pt);
    if (kind == QLatin1String("down")) return build_single_direction_document(s, o, 1200, pt, Direction::DOWN);
    if (kind == QLatin1String("answers")) return build_answer_document_at_size(s, o, 2180, pt);
    return build_answer_document_stacked_at_size(s, o, 1200, pt);
  }

  static const QStringList& list_kinds() {
    static const QStringList kinds = {QStringLiteral("clues"), QStringLiteral("down"), QStringLiteral("answers"),
                                      QStringLiteral("stacked answers")};
    return kinds;
  }

  // Entries numbered as given, each number once across and once down.
  static std::shared_ptr<GridState> numbered_grid(std::initializer_list<int> numbers) {
    auto grid = std::make_shared<GridState>();
    int i = 0;
    for (const int number : numbers) {
      for (const Direction direction : {Direction::ACROSS, Direction::DOWN}) {
        PlacedWord w;
        w.display_text = QString(3 + i, u'A');
        w.text = w.display_text;
        w.word_id = grid->next_id();
        w.start_row = direction == Direction::ACROSS ? 2 * i : 0;
        w.start_col = direction == Direction::ACROSS ? 0 : 40 + 2 * i;
        w.direction = direction;
        w.number = number;
        grid->add_word(w);
      }
      ++i;
    }
    return grid;
  }

  // HELLO clued with `text`, or `text` as the answer (`answers`), beside a
  // longer entry that widens the column; both down.
  static ExportSource beside_a_longer_entry(const QString& text, bool answers) {
    const QString word = answers ? text : QStringLiteral("HELLO");
    return fixtures::source_of(fixtures::grid_of({{word, 0, 0, Direction::DOWN},
                                                  {"A MUCH LONGER ENTRY THAN THE OTHER", 0, 2, Direction::DOWN}}),
                               fixtures::clues_of({{word, answers ? QString() : text}}), QString());
  }

  // The block of `doc` whose text, less isolate marks and with its letter
  // count read as text, is `text`.
  static QTextBlock block_reading(const QTextDocument& doc, const QString& text) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
      if (letter_counts::block_text(b).remove(QChar(0x2068)).remove(QChar(0x2069)) == text) return b;
    return {};
  }

  // Clues that end in scripts whose shaping needs OpenType, in a script
  // that does not, in Latin, and right to left (isolated in its row); one
  // of those scripts followed by a Latin word, and by an emoji (which is in
  // no script of its own).
  static const QList<std::pair<const char*, QString>>& count_clues() {
    static const QList<std::pair<const char*, QString>> clues = {
        {"Devanagari", QStringLiteral("क्षत्रिय")},
        {"Tamil", QStringLiteral("தமிழ்")},
        {"Khmer", QStringLiteral("ខ្មែរ")},
        {"Syriac, right to left", QStringLiteral("ܫܠܡܐ")},
        {"Latin", QStringLiteral("A noble warrior")},
        {"Thai", QStringLiteral("ภาษาไทย")},
        {"Devanagari, then Latin", QStringLiteral("क्षत्रिय warrior")},
        {"Devanagari, then an emoji", QStringLiteral("क्षत्रिय 🚀")}};
    return clues;
  }

  // The count of a row's text: where it starts and the line it is on.
  struct CountPlace {
    int at = 0;
    QTextLine line;
  };
  static CountPlace count_place(const QTextBlock& row) {
    const int at = static_cast<int>(row.text().lastIndexOf(u' ')) + 1;
    return {at, row.layout()->lineForTextPosition(at)};
  }

  // `count` alone in the page's font, on the documents' layout device.
  struct CountAlone {
    QTextLayout layout;
    QTextLine line;
    CountAlone(const QString& count, const QTextDocument& doc)
        : layout(count, doc.defaultFont(), doc.documentLayout()->paintDevice()) {
      layout.beginLayout();
      line = layout.createLine();
      layout.endLayout();
    }
  };

  // Whether `page` shows in `area` the count alone, in `colour`, with its
  // baseline starting within half a pixel of `origin` each way: Qt draws
  // each table at its place rounded to whole pixels, and the text in it
  // that much off where the layout places it.
  static bool shows_alone_near(const QImage& page, const QRect& area, const CountAlone& count, const QColor& colour,
                               const QPointF& origin) {
    const QImage shown = page.copy(area);
    QImage alone(area.size(), page.format());
    for (int dy = -8; dy <= 8; ++dy) {
      for (int dx = -8; dx <= 8; ++dx) {
        alone.fill(Qt::white);
        QPainter painter(&alone);
        painter.setPen(colour);
        count.layout.draw(&painter,
                          origin - QPointF(area.topLeft()) + QPointF(dx / 16.0, dy / 16.0 - count.line.ascent()));
        painter.end();
        if (alone == shown) return true;
      }
    }
    return false;
  }

 private slots:
  void title_markup_data() {
    QTest::addColumn<int>("font_size");
    QTest::addColumn<bool>("rule");
    QTest::addColumn<QString>("html");
    QTest::newRow("raised to 20") << 12 << false
                                  << "<p style='font-family: Georgia; font-size: 20pt; font-weight: 700; color: "
                                     "#AB1234;"
                                     " margin: 0 0 6px 0; text-align: right; '><b>Cats &amp; "
                                     "&lt;Dogs&gt;</b></p>";
    QTest::newRow("60 underlined") << 60 << true
                                   << "<p style='font-family: Georgia; font-size: 60pt; font-weight: 700; color: "
                                      "#AB1234; margin: 0 0 20px 0; text-align: right; "
                                      "text-decoration: underline; '><b>Cats &amp; &lt;Dogs&gt;</b></p>";
    QTest::newRow("120") << 120 << false
                         << "<p style='font-family: Georgia; font-size: 120pt; font-weight: 700; color: #AB1234;"
                            " margin: 0 0 40px 0; text-align: right; '><b>Cats &amp; "
                            "&lt;Dogs&gt;</b></p>";
  }

  void title_markup() {
    QFETCH(int, font_size);
    QFETCH(bool, rule);
    QFETCH(QString, html);
    Theme theme = FLOWER_GARDEN;
    theme.text_primary = "#AB1234";
    QCOMPARE(title_html("Cats & <Dogs>", theme, "Georgia", font_size, "right", rule), html);
  }

  void title_prints_as_typed_and_wraps() {
    const DocPtr doc = build_title_document(2000, "Cats & <Dogs>", FLOWER_GARDEN, "Quicksand", 60, "center", false);
    QCOMPARE(doc->toPlainText(), QString("Cats & <Dogs>"));
    QCOMPARE(point_size(doc), 60);
    const DocPtr narrow = build_title_document(300, "Cats & <Dogs>", FLOWER_GARDEN, "Quicksand", 60, "center", false);
    QVERIFY(narrow->size().height() > doc->size().height() * 1.5);
  }

  void answer_markup_two_columns() {
    const ExportSource s = small_source();
    Theme theme = FLOWER_GARDEN;
    theme.text_primary = "#111111";
    auto row = [](int n, const QString& word) {
      return QString(
                 "<tr><td width='33' valign='top' style='line-height: 1.10; white-space: nowrap;'><span "
                 "style='font-family: F; "
                 "font-size: 11pt; font-weight: bold;'>%1.</span></td><td valign='top' style='line-height: "
                 "1.10;'><span style='font-family: F; font-size: 11pt;'>%2</span></td></tr>")
          .arg(n)
          .arg(word);
    };
    const QString expected =
        "<p style='font-family: F; font-size: 22pt; font-weight: 700; color: #111111; margin: 0 0 7px 0; "
        "letter-spacing: 1px;'><b>ANSWERS</b></p><table width='100%' cellspacing='0' cellpadding='0'><tr><td><hr "
        "style='border: none; border-top: 2px solid #111111; margin: 0;'></td></tr></table><p style='margin: 11px "
        "0;'></p><table width='100%' cellspacing='0' cellpadding='0'><tr>"
        "<td width='50%' valign='top' style='color: #111111;'><p style='font-family: F; font-size: 15pt; "
        "font-weight: bold; margin: 0 0 5px 0;'>ACROSS</p><table cellspacing='0' cellpadding='2'>" +
        row(1, "CAT") + row(3, "OWL") +
        "</table></td><td width='20'></td><td width='50%' valign='top' style='color: #111111;'><p "
        "style='font-family: F; font-size: 15pt; font-weight: bold; margin: 0 0 5px 0;'>DOWN</p><table "
        "cellspacing='0' cellpadding='2'>" +
        row(1, "COW") + row(2, "TO") + "</table></td></tr></table>";
    QCOMPARE(answer_html(*s.grid, theme, "F", 11, 1.1, false), expected);
  }

  void answer_markup_stacked() {
    auto grid = fixtures::grid_of({{"SEA LION", 0, 0, Direction::ACROSS}});
    Theme theme = FLOWER_GARDEN;
    theme.text_primary = "#222222";
    const QString html = answer_html(*grid, theme, "F", 18, 1.0, true);
    const QString expected_tail =
        "<p style='font-family: F; font-size: 22pt; font-weight: bold; color: #222222; margin: 0 0 9px "
        "0;'>ACROSS</p><table cellspacing='0' cellpadding='2' width='100%'><tr><td width='54' valign='top' "
        "style='line-height: 1.00; white-space: nowrap;'><span style='font-family: F; font-size: 18pt; font-weight: "
        "bold; color: "
        "#222222;'>1.</span></td><td valign='top' style='line-height: 1.00;'><span style='font-family: F; "
        "font-size: 18pt; color: #222222;'>SEA LION</span></td></tr></table><p style='margin: 18px 0;'></p>"
        "<p style='font-family: F; font-size: 22pt; font-weight: bold; color: #222222; margin: 0 0 9px "
        "0;'>DOWN</p><table cellspacing='0' cellpadding='2' width='100%'></table><p style='margin: 18px 0;'></p>";
    QVERIFY2(html.endsWith(expected_tail), qPrintable(html));
    QVERIFY(
        html.startsWith("<p style='font-family: F; font-size: 26pt; font-weight: 700; color: #222222; margin: "
                        "0 0 8px 0;"));
  }

  void single_direction_markup() {
    // Listed by start cell, not by number; empty, blank and escaped clues; two-word suffix.
    auto grid = fixtures::grid_of(
        {{"OWL", 5, 0, Direction::ACROSS}, {"CAT", 2, 3, Direction::ACROSS}, {"SEA LION", 2, 0, Direction::ACROSS}});
    const ClueMap clues = fixtures::clues_of({{"CAT", "Pet & \"friend\""}, {"SEA LION", "   "}});
    Theme theme = FLOWER_GARDEN;
    theme.text_primary = "#333333";
    auto row = [](int n, const QString& clue) {
      return QString(
                 "<tr><td width='30' valign='top' style='line-height: 1.00; white-space: nowrap;'><b "
                 "style='font-family: F; "
                 "font-size: 10pt;'>%1.</b></td><td valign='top' style='line-height: 1.00;'><span "
                 "style='font-family: F; font-size: 10pt;'>%2</span></td></tr>")
          .arg(n)
          .arg(clue);
    };
    const int sea = grid->words().find(2)->number;
    const int cat = grid->words().find(1)->number;
    const int owl = grid->words().find(0)->number;
    const QString expected =
        "<p style='font-family: F; font-size: 16pt; font-weight: bold; color: #333333; margin: 0 0 10px "
        "0;'>ACROSS</p><table cellspacing='0' cellpadding='2' style='color: #333333;'>" +
        row(sea, "(3,4)") + row(cat, "Pet &amp; &quot;friend&quot; (3)") + row(owl, "(3)") + "</table>";
    QCOMPARE(single_direction_html(*grid, clues, theme, "F", 10, 1.0, Direction::ACROSS), expected);
    QCOMPARE(single_direction_html(*grid, clues, theme, "F", 10, 1.0, Direction::DOWN),
             QString("<p style='font-family: F; font-size: 16pt; font-weight: bold; color: #333333; margin: 0 0 10px "
                     "0;'>DOWN</p><table cellspacing='0' cellpadding='2' style='color: #333333;'></table>"));
  }

  void every_document_is_laid_out_at_72_dpi() {
    const ExportSource s = small_source();
    const ExportOptions o;
    const QList<std::function<DocPtr()>> builders = {
        [&] { return build_title_document(s, o, 1000); },
        [&] { return build_clues_document(s, o, 1000, 11); },
        [&] { return build_dynamic_clues_document(s, o, 1000, 500).first; },
        [&] { return build_answer_document_at_size(s, o, 1000, 18); },
        [&] { return build_answer_document_stacked_at_size(s, o, 1000, 18); },
        [&] { return build_answer_list_document(s, o, 1000, 500); },
        [&] { return build_answer_list_stacked_document(s, o, 1000, 500); },
        [&] { return build_answer_list_document_at_pt(s, o, 1000, 500, 18); },
        [&] { return build_single_direction_document(s, o, 1000, 11, Direction::DOWN); },
        [&] { return build_dynamic_single_direction_document(s, o, 1000, 500, Direction::DOWN).first; },
    };
    for (const auto& build : builders) {
      const DocPtr doc = build();
      QPaintDevice* device = doc->documentLayout()->paintDevice();
      QVERIFY(device);
      QCOMPARE(device->logicalDpiY(), 72);
      QCOMPARE(device->logicalDpiX(), 72);
    }
    // One point is one page pixel: a 100-point line is about 100 to 160 pixels high.
    const DocPtr title = build_title_document(3000, "Mm", FLOWER_GARDEN, "Quicksand", 100, "left", false);
    QVERIFY2(title->size().height() > 100 && title->size().height() < 200,
             qPrintable(QString::number(title->size().height())));
  }

  void searches_at_their_bounds() {
    const ExportSource s = small_source();
    const ExportOptions o;
    QCOMPARE(build_dynamic_clues_document(s, o, 2000, 1e9).second, 80);
    QCOMPARE(point_size(build_dynamic_clues_document(s, o, 2000, 1e9).first), 80);
    QCOMPARE(build_dynamic_clues_document(s, o, 2000, 0).second, 10);
    QCOMPARE(point_size(build_dynamic_clues_document(s, o, 2000, 0).first), 10);
    QCOMPARE(point_size(build_answer_list_document(s, o, 2000, 1e9)), 80);
    QCOMPARE(point_size(build_answer_list_document(s, o, 2000, 0)), 10);
    QCOMPARE(point_size(build_answer_list_stacked_document(s, o, 2000, 1e9)), 60);
    QCOMPARE(point_size(build_answer_list_stacked_document(s, o, 2000, 0)), 8);
    QCOMPARE(build_dynamic_single_direction_document(s, o, 2000, 1e9, Direction::ACROSS).second, 80);
    QCOMPARE(build_dynamic_single_direction_document(s, o, 2000, -5, Direction::ACROSS).second, 8);
    QCOMPARE(point_size(build_answer_list_document_at_pt(s, o, 2000, 1e9, 18)), 18);
    QCOMPARE(point_size(build_answer_list_document_at_pt(s, o, 2000, 0, 18)), 7);
    QCOMPARE(point_size(build_answer_list_document_at_pt(s, o, 2000, 0, 5)), 5);
  }

  // A search for a size asked to stop gives no document: it throws
  // ExportStopped before the next size it would lay out.
  void searches_asked_to_stop_give_nothing_data() {
    QTest::addColumn<int>("search");
    QTest::newRow("clue list") << 0;
    QTest::newRow("answer list") << 1;
    QTest::newRow("stacked answer list") << 2;
    QTest::newRow("answer list from a size down") << 3;
    QTest::newRow("one direction's list") << 4;
  }

  void searches_asked_to_stop_give_nothing() {
    QFETCH(int, search);
    const ExportSource s = small_source();
    const ExportOptions o;
    std::stop_source stop;
    stop.request_stop();
    const std::stop_token token = stop.get_token();
    const QList<std::function<DocPtr()>> searches = {
        [&] { return build_dynamic_clues_document(s, o, 2000, 500, token).first; },
        [&] { return build_answer_list_document(s, o, 2000, 500, token); },
        [&] { return build_answer_list_stacked_document(s, o, 2000, 500, 8, token); },
        [&] { return build_answer_list_document_at_pt(s, o, 2000, 0, 18, 7, token); },
        [&] { return build_dynamic_single_direction_document(s, o, 2000, 500, Direction::DOWN, token).first; },
    };
    QVERIFY_THROWS_EXCEPTION(ExportStopped, searches.at(search)());
  }

  void an_exactly_fitting_document_fits() {
    const ExportSource s = small_source();
    const ExportOptions o;
    const double h30 = build_clues_document(s, o, 2000, 30)->size().height();
    QVERIFY(build_clues_document(s, o, 2000, 31)->size().height() > h30);
    QCOMPARE(build_dynamic_clues_document(s, o, 2000, h30).second, 30);
    const double a12 = build_answer_document_at_size(s, o, 2000, 12)->size().height();
    QCOMPARE(point_size(build_answer_list_document_at_pt(s, o, 2000, a12, 20)), 12);
    const double d20 = build_single_direction_document(s, o, 2000, 20, Direction::DOWN)->size().height();
    QCOMPARE(build_dynamic_single_direction_document(s, o, 2000, d20, Direction::DOWN).second, 20);
  }

  void line_spacings_reach_their_documents() {
    const ExportSource s = small_source();
    ExportOptions tight;
    tight.answer_line_spacing = 0.8;
    tight.clue_line_spacing = 0.8;
    ExportOptions loose;
    loose.answer_line_spacing = 2.0;
    loose.clue_line_spacing = 2.0;
    QVERIFY(build_answer_document_at_size(s, loose, 2000, 30)->size().height() >
            build_answer_document_at_size(s, tight, 2000, 30)->size().height());
    QVERIFY(build_answer_document_stacked_at_size(s, loose, 2000, 30)->size().height() >
            build_answer_document_stacked_at_size(s, tight, 2000, 30)->size().height());
    QVERIFY(build_clues_document(s, loose, 2000, 30)->size().height() >
            build_clues_document(s, tight, 2000, 30)->size().height());
  }

  // Documents get their width before their markup, which lays them out once;
  // they are laid out and drawn exactly as when the width comes last.
  void width_before_markup_lays_out_the_same_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("pt");
    QTest::addColumn<double>("width");
    for (const char* kind : {"title", "clues", "answers", "stacked answers", "down"}) {
      QTest::addRow("%s, 9 pt, narrow", kind) << QString::fromLatin1(kind) << 9 << 420.0;
      QTest::addRow("%s, 25 pt", kind) << QString::fromLatin1(kind) << 25 << 2180.0;
      QTest::addRow("%s, 60 pt", kind) << QString::fromLatin1(kind) << 60 << 1200.0;
    }
  }

  void width_before_markup_lays_out_the_same() {
    QFETCH(QString, kind);
    QFETCH(int, pt);
    QFETCH(double, width);
    ClueMap clues;
    const auto grid = fixtures::long_grid(30, 24, &clues);
    clues.insert_or_assign(QStringLiteral("WORDB"), QStringLiteral("日本の首都 & <Tokyo> ") + QString(60, u'x'));
    const QString family = QStringLiteral("Quicksand");
    QString html;
    if (kind == QLatin1String("title"))
      html = title_html(QStringLiteral("A title long enough to wrap on narrow pages"), FLOWER_GARDEN, family, pt,
                        QStringLiteral("center"), true);
    else if (kind == QLatin1String("clues"))
      html = build_clues_html(*grid, clues, FLOWER_GARDEN, pt, family, 0.9);
    else if (kind == QLatin1String("down"))
      html = single_direction_html(*grid, clues, FLOWER_GARDEN, family, pt, 1.2, Direction::DOWN);
    else
      html = answer_html(*grid, FLOWER_GARDEN, family, pt, 1.1, kind == QLatin1String("stacked answers"));
    QFont font(family);
    font.setPointSize(pt);
    font.setHintingPreference(QFont::PreferNoHinting);

    const DocPtr doc = make_document(font, html, width);
    const DocPtr width_last = new_export_document();
    width_last->setDefaultFont(font);
    width_last->setHtml(html);
    width_last->setTextWidth(width);
    set_numbers_on_baselines(*width_last);

    QCOMPARE(doc->size(), width_last->size());
    QCOMPARE(doc->blockCount(), width_last->blockCount());
    for (QTextBlock a = doc->begin(), b = width_last->begin(); a.isValid(); a = a.next(), b = b.next())
      QCOMPARE(doc->documentLayout()->blockBoundingRect(a), width_last->documentLayout()->blockBoundingRect(b));
    // A large glyph's first drawing can differ by a shade from later ones
    // (Qt keeps its image after the first), so both are compared after one.
    drawn(*doc);
    QCOMPARE(drawn(*doc), drawn(*width_last));
  }

  void numbers_stay_whole_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("kind");
    for (const QString& family : export_font_families())
      for (const QString& kind : list_kinds())
        QTest::addRow("%s, %s", qPrintable(family), qPrintable(kind)) << family << kind;
  }

  // No number of up to four digits is broken across lines (the "." alone
  // on the next line, or a digit), at any size from 7 to 60 points.
  void numbers_stay_whole() {
    QFETCH(QString, family);
    QFETCH(QString, kind);
    const ExportSource s = fixtures::source_of(numbered_grid({7, 42, 104, 999, 1000, 8888}), ClueMap(), QString());
    ExportOptions o;
    o.export_font = family;
    const int entries = kind == QLatin1String("down") ? 6 : 12;
    static const QRegularExpression number(QStringLiteral("^\\d+\\.$"));
    for (int pt = 7; pt <= 60; ++pt) {
      const DocPtr doc = list_document(kind, s, o, pt);
      (void)doc->size();
      int numbers = 0;
      for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (!number.match(b.text()).hasMatch()) continue;
        ++numbers;
        QVERIFY2(
            b.layout()->lineCount() == 1,
            qPrintable(QStringLiteral("%1 on %2 lines at %3 pt").arg(b.text()).arg(b.layout()->lineCount()).arg(pt)));
      }
      QCOMPARE(numbers, entries);
    }
  }

  void numbers_sit_on_the_baseline_of_their_text_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");  // the clue of HELLO, or the answer in the answer lists
    const QList<std::pair<const char*, QString>> scripts = {
        {"Japanese", QStringLiteral("こんにちは")},
        {"Korean", QStringLiteral("안녕하세요")},
        {"Chinese", QStringLiteral("你好")},
        {"Arabic", QStringLiteral("مرحبا")},
        {"Devanagari", QStringLiteral("नमस")},
        {"Thai", QStringLiteral("สวัสดี")},
        {"emoji", QStringLiteral("🍕 Italian pie")},
        {"Japanese, then Latin", QStringLiteral("東京 is the capital, a long clue that runs onto a second line of "
                                                "its column, and then a third line, to be sure of it")}};
    // Didot's bold numbers stand a little lower than its regular text, where
    // rows in its own letters keep them (an emoji no taller than them too).
    for (const QString& family : {QStringLiteral("Quicksand"), QStringLiteral("Didot")})
      for (const QString& kind : list_kinds())
        for (const auto& [name, text] : scripts)
          if (family == QLatin1String("Quicksand") || qstrcmp(name, "emoji") != 0)
            QTest::addRow("%s, %s, %s", qPrintable(family), qPrintable(kind), name) << family << kind << text;
  }

  // Each entry number stands on the baseline of the first line of its row's
  // text, however tall the letters of the script that line holds.
  void numbers_sit_on_the_baseline_of_their_text() {
    QFETCH(QString, family);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    const bool answers = kind.contains(QLatin1String("answers"));
    const ExportSource s = beside_a_longer_entry(text, answers);
    ExportOptions o;
    o.export_font = family;
    for (const int pt : {10, 25, 60}) {
      const DocPtr doc = list_document(kind, s, o, pt);
      const QAbstractTextDocumentLayout* layout = doc->documentLayout();
      const auto baseline = [&](const QTextBlock& b) {
        const QTextLine line = b.layout()->lineAt(0);
        return layout->blockBoundingRect(b).top() + line.y() + line.ascent();
      };
      // The row's text is the cell after its number.
      const QTextBlock row_text = block_reading(*doc, answers ? text : text + QStringLiteral(" (5)"));
      QVERIFY(row_text.isValid());
      const QTextBlock number = row_text.previous();
      QCOMPARE(number.text(), QStringLiteral("1."));
      QVERIFY2(qAbs(baseline(number) - baseline(row_text)) < 0.05,
               qPrintable(QStringLiteral("at %1 pt: the number's baseline at %2, the text's at %3")
                              .arg(pt)
                              .arg(baseline(number))
                              .arg(baseline(row_text))));
    }
  }

  void right_to_left_text_keeps_the_row_order_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");  // the clue of HELLO, or the answer in the answer lists
    QTest::addColumn<QString>("rtl");   // its right-to-left run
    const QString arabic = QStringLiteral("مرحبا");
    const QString hebrew = QStringLiteral("שלום");
    for (const QString& kind : list_kinds().mid(0, 2)) {
      QTest::addRow("%s, starts right to left", qPrintable(kind))
          << kind << arabic + QStringLiteral(" — a greeting in Arabic") << arabic;
      QTest::addRow("%s, ends right to left", qPrintable(kind))
          << kind << QStringLiteral("Hello in Arabic: ") + arabic << arabic;
      QTest::addRow("%s, right to left only", qPrintable(kind)) << kind << hebrew << hebrew;
    }
    for (const QString& kind : list_kinds().mid(2)) QTest::addRow("%s", qPrintable(kind)) << kind << arabic << arabic;
  }

  // A row reads number, text, letter count from the left whatever script
  // its text is in, and a right-to-left run inside it reads right to left.
  void right_to_left_text_keeps_the_row_order() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, rtl);
    const bool answers = kind.contains(QLatin1String("answers"));
    const ExportSource s = beside_a_longer_entry(text, answers);
    const QString shown = answers ? text : text + QStringLiteral(" (5)");
    const DocPtr doc = list_document(kind, s, ExportOptions(), 25);
    (void)doc->size();
    const QTextBlock block = block_reading(*doc, shown);
    QVERIFY2(block.isValid(), qPrintable(shown));
    QCOMPARE(block.layout()->lineCount(), 1);
    const QTextLine line = block.layout()->lineAt(0);
    // Set from the left edge of its cell, not the right.
    QVERIFY2(line.naturalTextRect().left() < 1, qPrintable(QString::number(line.naturalTextRect().left())));
    const QString laid = block.text();
    const qsizetype first = laid.indexOf(rtl);
    QVERIFY(first >= 0);
    // Inside the run, each letter's cursor stands left of the one before.
    const int inside = static_cast<int>(first) + 1;
    QVERIFY2(line.cursorToX(inside) > line.cursorToX(inside + 1), qPrintable(laid));
    if (answers) return;
    // The letter count comes last, right of everything before it.
    const qsizetype count = laid.lastIndexOf(QLatin1Char('('));
    for (qsizetype i = 0; i < count; ++i)
      QVERIFY2(line.cursorToX(static_cast<int>(i)) < line.cursorToX(static_cast<int>(count)), qPrintable(laid.left(i)));
  }

  void letter_counts_are_drawn_in_the_typeface_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("clue");
    QTest::addColumn<bool>("as_typed");  // whether the typeface draws the count as text already
    for (const QString& family : export_font_families())
      for (const QString& kind : list_kinds().mid(0, 2))
        for (const auto& [name, clue] : count_clues())
          QTest::addRow("%s, %s, %s", qPrintable(family), qPrintable(kind), name)
              << family << kind << clue
              << (qstrcmp(name, "Latin") == 0 || qstrcmp(name, "Thai") == 0 ||
                  qstrcmp(name, "Devanagari, then Latin") == 0);
  }

  // The letter count after a clue is drawn as the page's typeface draws it
  // alone, on the baseline and in the colour of its row, and its row makes
  // room for it, whatever script the clue ends in. Where the typeface draws
  // it already, the document holds the text as built.
  void letter_counts_are_drawn_in_the_typeface() {
    QFETCH(QString, family);
    QFETCH(QString, kind);
    QFETCH(QString, clue);
    QFETCH(bool, as_typed);
    const ExportSource s = beside_a_longer_entry(clue, false);
    ExportOptions o;
    o.export_font = family;
    const DocPtr doc = list_document(kind, s, o, 25);
    const QTextBlock row = block_reading(*doc, clue + QStringLiteral(" (5)"));
    QVERIFY(row.isValid());
    if (as_typed) {
      QVERIFY(QString(row.text()).remove(QChar(0x2068)).remove(QChar(0x2069)) == clue + QStringLiteral(" (5)"));
      QVERIFY(!doc->toPlainText().contains(QChar::ObjectReplacementCharacter));
    }

    const auto [at, line] = count_place(row);
    QCOMPARE(row.layout()->lineCount(), 1);
    const QRectF box = doc->documentLayout()->blockBoundingRect(row);
    const double x = box.left() + line.cursorToX(at);
    const double baseline = box.top() + line.y() + line.ascent();
    const CountAlone count(QStringLiteral("(5)"), *doc);
    QVERIFY2(qAbs(line.cursorToX(static_cast<int>(row.text().size())) - line.cursorToX(at) -
                  count.line.horizontalAdvance()) < 0.01,
             "the row makes no room for the count as the typeface sets it");

    // The count's box in the row, from the top of its line to the bottom,
    // a pixel wider each way.
    const QRect around(static_cast<int>(std::floor(x)) - 1, static_cast<int>(std::floor(box.top() + line.y())) - 1,
                       static_cast<int>(std::ceil(count.line.horizontalAdvance())) + 3,
                       static_cast<int>(std::ceil(line.height())) + 2);
    QVERIFY(around.height() > 10);
    QVERIFY2(shows_alone_near(drawn(*doc), around, count, QColor(s.theme.text_primary), QPointF(x, baseline)),
             "the count is not drawn as the typeface draws it alone, on the row's baseline");
  }

  // A count too wide for the end of its clue's line starts the next one,
  // whole: at every width, it ends within its cell.
  void a_letter_count_moves_to_the_next_line_whole() {
    const QString clue = QStringLiteral("क्षत्रिय योद्धा का धर्म");
    const ExportSource s = beside_a_longer_entry(clue, false);
    int alone = 0;
    int after_text = 0;
    for (int width = 260; width <= 560; width += 6) {
      const DocPtr doc = build_single_direction_document(s, ExportOptions(), width, 25, Direction::DOWN);
      const QTextBlock row = block_reading(*doc, clue + QStringLiteral(" (5)"));
      QVERIFY(row.isValid());
      const auto [at, line] = count_place(row);
      const CountAlone count(QStringLiteral("(5)"), *doc);
      const double start = line.cursorToX(at);
      const double end = start + count.line.horizontalAdvance();
      QVERIFY2(end <= line.x() + line.width() + 0.01,
               qPrintable(QStringLiteral("at %1: the count ends at %2, its line at %3")
                              .arg(width)
                              .arg(end)
                              .arg(line.x() + line.width())));
      QCOMPARE(line.lineNumber(), row.layout()->lineCount() - 1);
      if (start - line.x() < 0.01)
        ++alone;
      else
        ++after_text;
    }
    // Widths on both sides of the break.
    QVERIFY(alone > 0);
    QVERIFY(after_text > 0);
  }

  void a_letter_count_on_a_line_of_its_own_keeps_its_descent_data() {
    QTest::addColumn<double>("spacing");
    QTest::newRow("default spacing") << ExportOptions().clue_line_spacing;
    QTest::newRow("lines closer than their height") << 0.8;
  }

  // A count that wraps onto a line of its own makes a line as tall as the
  // count's text, on the same baseline as before: a page or column break
  // after its row keeps the parentheses whole, and rows set closer than
  // their lines stand as far apart as rows of text.
  void a_letter_count_on_a_line_of_its_own_keeps_its_descent() {
    QFETCH(double, spacing);
    const QString clue = QStringLiteral("क्षत्रिय योद्धा का धर्म");
    const ExportSource s = beside_a_longer_entry(clue, false);
    ExportOptions o;
    o.clue_line_spacing = spacing;
    for (int width = 260; width <= 560; width += 6) {
      const DocPtr doc = build_single_direction_document(s, o, width, 25, Direction::DOWN);
      const QTextBlock row = block_reading(*doc, clue + QStringLiteral(" (5)"));
      QVERIFY(row.isValid());
      const auto [at, line] = count_place(row);
      if (line.textStart() != at) continue;
      const CountAlone count(QStringLiteral("(5)"), *doc);
      QVERIFY2(qAbs(line.height() - count.line.height()) < 0.01,
               qPrintable(QStringLiteral("at %1: a line %2 high for a count %3 high")
                              .arg(width)
                              .arg(line.height())
                              .arg(count.line.height())));
      const QRectF box = doc->documentLayout()->blockBoundingRect(row);
      const double top = box.top() + line.y();
      if (spacing >= 1) QVERIFY(box.bottom() >= top + count.line.ascent() + count.line.descent() - 0.01);
      const double x = box.left() + line.x();
      const QRect around(static_cast<int>(std::floor(x)) - 1, static_cast<int>(std::floor(top)) - 1,
                         static_cast<int>(std::ceil(count.line.horizontalAdvance())) + 3,
                         static_cast<int>(std::ceil(count.line.height())) + 2);
      QVERIFY2(shows_alone_near(drawn(*doc), around, count, QColor(s.theme.text_primary),
                                QPointF(x, top + count.line.ascent())),
               "the count is not drawn its ascent below the top of its line");
      return;
    }
    QFAIL("the count never wraps onto a line of its own");
  }

  void keycaps_are_drawn_whole_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("kind");
    for (const QString& family : export_font_families())
      for (const QString& kind : {QStringLiteral("title"), QStringLiteral("clues"), QStringLiteral("down")})
        QTest::addRow("%s, %s", qPrintable(family), qPrintable(kind)) << family << kind;
  }

  // A keycap sequence is drawn by one face that has the digit, the selector
  // and the keycap, which it draws together, in the title and the clues.
  void keycaps_are_drawn_whole() {
    QFETCH(QString, family);
    QFETCH(QString, kind);
    const QString keycap = QStringLiteral("1\uFE0F\u20E3");
    const QString text = QStringLiteral("Press ") + keycap + QStringLiteral(" now");
    ExportOptions o;
    o.export_font = family;
    const DocPtr doc = kind == QLatin1String("title")
                           ? build_title_document(2000, text, FLOWER_GARDEN, family, 60, "center", false)
                           : list_document(kind, beside_a_longer_entry(text, false), o, 25);
    (void)doc->size();
    const QTextBlock block = doc->find(keycap).block();
    QVERIFY(block.isValid());
    const int at = static_cast<int>(block.text().indexOf(keycap));
    const QList<QGlyphRun> runs =
        block.layout()->lineForTextPosition(at).glyphRuns(at, static_cast<int>(keycap.size()));
    QCOMPARE(runs.size(), 1);
    for (const char16_t c : {u'1', u'\uFE0F', u'\u20E3'})
      QVERIFY2(runs.front().rawFont().supportsCharacter(QChar(c)), qPrintable(runs.front().rawFont().familyName()));
  }

  void keycaps_keep_clear_of_their_neighbours_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    const QList<std::pair<const char*, QString>> texts = {
        {"a comma after", QStringLiteral("Press 1\uFE0F\u20E3, ok")},
        {"a full stop after", QStringLiteral("Press 1\uFE0F\u20E3. Ok")},
        {"an exclamation mark after", QStringLiteral("Press 1\uFE0F\u20E3! Ok")},
        {"parentheses around", QStringLiteral("Press (1\uFE0F\u20E3) ok")},
        {"no selector", QStringLiteral("Press #\u20E3, ok")},
        {"two together", QStringLiteral("Press 1\uFE0F\u20E3*\uFE0F\u20E3, ok")},
        {"letters beside", QStringLiteral("Press a1\uFE0F\u20E3b ok")},
        {"a count after", QStringLiteral("keycap 1\uFE0F\u20E3 (5)")},
        {"four between blanks", QStringLiteral("keycaps 1\uFE0F\u20E3 2\uFE0F\u20E3 #\uFE0F\u20E3 *\uFE0F\u20E3 end")},
        {"no selector between blanks", QStringLiteral("key 1\u20E3 end")}};
    for (const QString& family : {QStringLiteral("Quicksand"), QStringLiteral("Palatino")})
      for (const QString& kind : {QStringLiteral("title"), QStringLiteral("clues"), QStringLiteral("down")})
        for (const auto& [name, text] : texts)
          QTest::addRow("%s, %s, %s", qPrintable(family), qPrintable(kind), name) << family << kind << text;
  }

  // On the pages as in the clue field, a keycap takes room of its own: its
  // box stays clear of the characters beside it, punctuation and letters as
  // well as another keycap, and of the blanks beside it, which keep their
  // width; the text still reads as typed.
  void keycaps_keep_clear_of_their_neighbours() {
    QFETCH(QString, family);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    ExportOptions o;
    o.export_font = family;
    const DocPtr doc = kind == QLatin1String("title")
                           ? build_title_document(2000, text, FLOWER_GARDEN, family, 60, "center", false)
                           : list_document(kind, beside_a_longer_entry(text, false), o, 25);
    (void)doc->size();
    QTextBlock block;
    for (QTextBlock b = doc->begin(); b.isValid() && !block.isValid(); b = b.next())
      if (letter_counts::block_text(b).contains(text)) block = b;
    QVERIFY2(block.isValid(), "the text does not read as typed");
    // Where a character of `text` stands in the block, past the room
    // inserted before it.
    const QList<qsizetype> rooms = keycaps::rooms_in(block);
    const qsizetype base = letter_counts::block_text(block).indexOf(text);
    const auto at = [&](qsizetype i) {
      qsizetype position = base + i;
      for (const qsizetype room : rooms)
        if (room <= position) ++position;
      return static_cast<int>(position);
    };
    const QTextLine line = block.layout()->lineForTextPosition(at(0));
    QCOMPARE(line.lineNumber(), block.layout()->lineForTextPosition(at(text.size() - 1)).lineNumber());
    const auto ink_of = [&](qsizetype from, qsizetype length) {
      QRectF ink;
      for (const QGlyphRun& run : line.glyphRuns(at(from), static_cast<int>(at(from + length - 1) - at(from) + 1))) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        // The outlines themselves: a glyph's bounding box is rounded out.
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
          ink |= run.rawFont().pathForGlyph(glyphs[i]).boundingRect().translated(positions[i]);
      }
      return ink;
    };
    const QList<keycaps::Span> spans = keycaps::spans(text);
    // The ink of the character at `i`, or of the keycap it begins.
    const auto neighbour_ink = [&](qsizetype i) {
      for (const keycaps::Span& span : spans)
        if (span.start == i) return ink_of(span.start, span.length);
      return ink_of(i, 1);
    };
    const qreal blank =
        QFontMetricsF(block.charFormat().font(), doc->documentLayout()->paintDevice()).horizontalAdvance(u' ');
    const auto x_at = [&](qsizetype i) { return line.cursorToX(at(i)); };
    for (const keycaps::Span& span : spans) {
      const QRectF keycap = ink_of(span.start, span.length);
      QVERIFY(!keycap.isEmpty());
      const qsizetype end = span.start + span.length;
      // A blank beside it keeps its width.
      if (span.start > 0 && text[span.start - 1] == u' ')
        QVERIFY2(keycap.left() - x_at(span.start - 1) >= blank - 0.5, "the keycap takes the blank before it");
      if (end + 1 < text.size() && text[end] == u' ')
        QVERIFY2(x_at(end + 1) - keycap.right() >= blank - 0.5, "the keycap takes the blank after it");
      if (end < text.size() && text[end] != u' ') {
        const QRectF after = neighbour_ink(end);
        QVERIFY2(after.left() >= keycap.right() - 0.5,
                 qPrintable(QStringLiteral("\"%1\" from %2, inside the keycap's box to %3")
                                .arg(text[end])
                                .arg(after.left())
                                .arg(keycap.right())));
      }
      if (span.start > 0 && text[span.start - 1] != u' ') {
        QRectF before;
        for (const keycaps::Span& other : spans)
          if (other.start + other.length == span.start) before = ink_of(other.start, other.length);
        if (before.isNull()) before = ink_of(span.start - 1, 1);
        QVERIFY2(before.right() <= keycap.left() + 0.5,
                 qPrintable(QStringLiteral("\"%1\" to %2, inside the keycap's box from %3")
                                .arg(text[span.start - 1])
                                .arg(before.right())
                                .arg(keycap.left())));
      }
    }
  }

  // The count drawn in the typeface is in the PDF's text after its clue.
  void a_letter_count_reads_back_from_the_pdf() {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
    const QString clue = QStringLiteral("क्षत्रिय");
    const auto grid = fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("count.pdf"));
    try {
      write_pdf(fixtures::source_of(grid, fixtures::clues_of({{"CAT", clue}}), QString()), ExportOptions(),
                Orientation::PORTRAIT, path);
    } catch (const ExportError& e) {
      QFAIL(qPrintable(e.message()));
    }
    QProcess extract;
    extract.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QVERIFY(extract.waitForFinished(60000));
    QCOMPARE(extract.exitCode(), 0);
    const QString text = QString::fromUtf8(extract.readAllStandardOutput()).simplified();
    QVERIFY2(text.contains(clue + QStringLiteral(" (3)")), qPrintable(text));
  }

  void ligature_words_read_back_from_the_pdf_data() {
    QTest::addColumn<QString>("family");
    for (const QString& family : export_font_families()) QTest::newRow(qPrintable(family)) << family;
  }

  // Every letter of ff, fi, fl, ffi and ffl words is in the PDF's text, in
  // both orientations (two-column and one-direction lists).
  void ligature_words_read_back_from_the_pdf() {
    QFETCH(QString, family);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
    const QStringList typed = {QStringLiteral("The office affairs"),    QStringLiteral("An officer and his effort"),
                               QStringLiteral("Fluffy waffles"),        QStringLiteral("Baffling shuffle"),
                               QStringLiteral("Affix the fifth flag"),  QStringLiteral("Sniffle in the fjord"),
                               QStringLiteral("Scaffold of a flotilla")};
    const auto grid = fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS},
                                         {"DOG", 2, 0, Direction::ACROSS},
                                         {"EMU", 4, 0, Direction::ACROSS},
                                         {"ELK", 6, 0, Direction::ACROSS},
                                         {"GNU", 0, 8, Direction::DOWN},
                                         {"YAK", 0, 10, Direction::DOWN},
                                         {"APE", 0, 12, Direction::DOWN}});
    const QStringList words = {"CAT", "DOG", "EMU", "ELK", "GNU", "YAK", "APE"};
    ClueMap clues;
    for (qsizetype i = 0; i < words.size(); ++i) clues.insert_or_assign(words[i], typed[i]);
    ExportOptions o;
    o.export_font = family;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const bool portrait : {true, false}) {
      const QString path = dir.filePath(portrait ? QStringLiteral("p.pdf") : QStringLiteral("l.pdf"));
      try {
        write_pdf(fixtures::source_of(grid, clues, QStringLiteral("Fluffy affairs")), o,
                  portrait ? Orientation::PORTRAIT : Orientation::LANDSCAPE, path);
      } catch (const ExportError& e) {
        QFAIL(qPrintable(e.message()));
      }
      QProcess extract;
      extract.start(pdftotext, {path, QStringLiteral("-")});
      QVERIFY(extract.waitForFinished(60000));
      QCOMPARE(extract.exitCode(), 0);
      const QString text = QString::fromUtf8(extract.readAllStandardOutput()).simplified();
      for (const QString& clue : typed)
        QVERIFY2(text.contains(clue), qPrintable(clue + QStringLiteral(" is not in: ") + text));
      QVERIFY2(text.contains(QStringLiteral("Fluffy affairs")), qPrintable(text));
    }
  }

  void ligature_free_text_is_drawn_as_the_typeface_places_it_data() {
    QTest::addColumn<QString>("family");
    for (const QString& family : export_font_families()) QTest::newRow(qPrintable(family)) << family;
  }

  // Leaving the ligatures out moves nothing else: a list without them
  // (kerned pairs included) is drawn exactly as the typeface's own layout
  // draws it, while one with them is not.
  void ligature_free_text_is_drawn_as_the_typeface_places_it() {
    QFETCH(QString, family);
    const auto grid = fixtures::grid_of({{"WAVE", 0, 0, Direction::ACROSS}, {"WAX", 0, 0, Direction::DOWN}});
    ExportOptions o;
    o.export_font = family;
    QFont plain(family);
    plain.setPointSize(25);
    plain.setHintingPreference(QFont::PreferNoHinting);
    for (const bool ligatures : {false, true}) {
      const ClueMap clues = fixtures::clues_of({{"WAVE", ligatures ? "Official waffle" : "AVATAR Toward Wave, yes."},
                                                {"WAX", ligatures ? "Fluffy office" : "Polish: LT Ty Yo"}});
      const ExportSource s = fixtures::source_of(grid, clues, QString());
      const DocPtr doc = build_clues_document(s, o, 2000, 25);
      const DocPtr typeface =
          make_document(plain, build_clues_html(*grid, clues, FLOWER_GARDEN, 25, family, o.clue_line_spacing), 2000);
      drawn(*doc);
      drawn(*typeface);
      const bool same = drawn(*doc) == drawn(*typeface);
      // Liberation Serif has no ligatures of these letters.
      QCOMPARE(same, !ligatures || family == QLatin1String("Times New Roman"));
    }
  }
};

QTEST_MAIN(TestExportDocuments)
#include "test_export_documents.moc"
