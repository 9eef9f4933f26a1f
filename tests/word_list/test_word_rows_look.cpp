// How the word list's rows look, pixel for pixel, in every theme: placed and
// not placed rows, phrases too long for their row, a remove button under the
// mouse, a focused clue field, a theme switched under the rows and the first
// screen of a long list. The references are in tests/word_list/word_rows/; a
// row that looks different is written beside the test's temporary files.
// And clues and words in scripts taller than the typeface (Myanmar, Tibetan):
// drawn whole inside their fields, which grow for them, with their rows;
// Latin text keeps the fields' and rows' heights.

#include "crossword/grid.h"
#include "main.h"
#include "ui/app_font.h"
#include "ui/theme.h"
#include "word_list/word_entry.h"
#include "word_list/word_panel.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTextLayout>

#include <cmath>
#include <optional>
#include <utility>

namespace {

const QString REFERENCES = QStringLiteral(LORVI_TESTS_DIR "/word_list/word_rows");

struct Row {
  QString phrase;
  QString clue;
  int number;  // 0: not placed
  Direction direction = Direction::ACROSS;
};

// A grid holding the placed rows with their numbers.
GridState grid_of(const QList<Row>& rows) {
  GridState g;
  int at = 0;
  for (const Row& r : rows) {
    if (r.number == 0) continue;
    PlacedWord w;
    w.word_id = g.next_id();
    w.display_text = r.phrase;
    w.text = QString(r.phrase).remove(QLatin1Char(' '));
    w.direction = r.direction;
    w.start_row = at;
    at += 50;
    w.number = r.number;
    g.add_word(w);
  }
  return g;
}

// The panel holds `rows`, laid out as grid_of places them.
void fill(WordPanel& panel, const QList<Row>& rows) {
  QList<std::pair<QString, QString>> words;
  for (const Row& r : rows) words.append({r.phrase, r.clue});
  panel.add_words_with_clues(words);
  panel.update_from_grid(grid_of(rows));
}

// A few rows of every kind; the mouse goes over ROSE's remove button and the
// focus into LILY's clue field.
QList<Row> short_list() {
  return {{QStringLiteral("ROSE"), QStringLiteral("A flower"), 1},
          {QStringLiteral("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG"), QStringLiteral("Pangram"), 3},
          {QStringLiteral("ICE CREAM"), QString(), 2, Direction::DOWN},
          {QStringLiteral("LILY"), QStringLiteral("White"), 0},
          {QStringLiteral("SUPERCALIFRAGILISTICEXPIALIDOCIOUS"), QString(), 0}};
}

// Forty placed rows, more than a screen; the mouse goes over the remove
// button of the list's second row (3 Across) and the focus into the first
// row's clue field.
QList<Row> long_list() {
  QList<Row> rows;
  const QStringList stems = {QStringLiteral("MAPLE"), QStringLiteral("RIVER STONE"), QStringLiteral("OWL"),
                             QStringLiteral("LANTERN")};
  for (int i = 1; i <= 40; ++i)
    rows.append({stems[i % 4] + QLatin1Char(' ') + QChar(u'A' + i / 26) + QChar(u'A' + i % 26),
                 i % 3 ? QStringLiteral("Clue %1").arg(i) : QString(), i, i % 2 ? Direction::ACROSS : Direction::DOWN});
  return rows;
}

WordEntry* row_of(const WordPanel& panel, const QString& phrase) {
  for (WordEntry* row : panel.findChildren<WordEntry*>())
    if (row->word_key() == phrase) return row;
  return nullptr;
}

// The contents of a field, inside its border and padding: where its text
// may be seen.
QRect contents_of(const QLineEdit* field) {
  QStyleOptionFrame option;
  option.initFrom(field);
  option.rect = field->rect();
  option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
  option.state |= QStyle::State_Sunken;
  return field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
}

// A line of text laid out as a field lays out its text, with its font.
struct Line {
  QTextLayout layout;
  QTextLine line;
  Line(const QString& text, const QFont& font) : layout(text, font) {
    layout.beginLayout();
    line = layout.createLine();
    layout.endLayout();
  }
};

// The text of a field as the field shows it, in the field's coordinates (the
// heights are what counts; the line starts at x = 0): the line's top, where
// the field drew the line last (the top of its caret's rectangle), the
// rectangles of the line's glyph runs (each as high as its face's line) and
// the ink of its glyphs.
struct ShownLine {
  int top = 0;
  QRectF runs;
  QRectF ink;
};

ShownLine shown_line(QLineEdit* field) {
  field->grab();  // the field places its line as it draws it
  ShownLine shown;
  shown.top = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().top();
  const Line text(field->displayText(), field->font());
  for (const QGlyphRun& run : text.line.glyphRuns()) {
    shown.runs |= run.boundingRect();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      const QRectF ink = run.rawFont().boundingRect(glyphs[i]);
      if (!ink.isEmpty()) shown.ink |= ink.translated(positions[i]);
    }
  }
  shown.runs.translate(0, shown.top);
  shown.ink.translate(0, shown.top);
  return shown;
}

// The first and last rows of `area` with a pixel unlike `background`.
std::optional<std::pair<int, int>> ink_rows(const QImage& image, const QRect& area, QRgb background) {
  std::optional<std::pair<int, int>> rows;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixel(x, y) != background) {
        rows = rows ? std::pair(rows->first, y) : std::pair(y, y);
        break;
      }
  return rows;
}

// Checks that a field shows its whole text inside its contents: the
// rectangles of the glyph runs and the glyphs' ink placed where the field
// puts its line, and the text's ink as drawn, which reaches as far above and
// below the line's top as the same line drawn freely does.
void check_text_inside(QLineEdit* field) {
  field->clearFocus();  // no caret in the way
  const QRect contents = contents_of(field);
  const ShownLine shown = shown_line(field);
  QVERIFY2(!shown.runs.isEmpty() && !shown.ink.isEmpty(), "the field shows no text");
  const auto inside = [&contents](const QRectF& r) {
    return r.top() >= contents.top() && r.bottom() <= contents.top() + contents.height();
  };
  QVERIFY2(inside(shown.runs), qPrintable(QStringLiteral("the line from y = %1 to %2, the contents from %3 to %4")
                                              .arg(shown.runs.top())
                                              .arg(shown.runs.bottom())
                                              .arg(contents.top())
                                              .arg(contents.top() + contents.height())));
  QVERIFY(inside(shown.ink));

  // The text as drawn in the field's contents (between its rounded corners
  // and right of its text): its ink reaches as far above and below the
  // line's top as the ink of the same line drawn alone, so none is cut off.
  const QImage drawn = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb background = drawn.pixel(contents.right() - 8, contents.center().y());
  const int text_left = contents.left() + 4;
  const int text_right = std::min(contents.right() - 8, text_left + int(std::ceil(shown.runs.width())) + 4);
  const auto in_field =
      ink_rows(drawn, QRect(text_left, contents.top(), text_right - text_left, contents.height()), background);

  const Line text(field->displayText(), field->font());
  QImage alone(QSize(int(text.line.naturalTextWidth()) + 8, int(std::ceil(text.line.height())) + 40),
               QImage::Format_RGB32);
  alone.fill(background);
  {
    QPainter painter(&alone);
    painter.setPen(field->palette().color(QPalette::Text));
    text.layout.draw(&painter, QPointF(4, 20));  // the line's top at y = 20
  }
  const auto free = ink_rows(alone, alone.rect(), background);
  QVERIFY(in_field && free);
  QCOMPARE(in_field->first - shown.top, free->first - 20);
  QCOMPARE(in_field->second - shown.top, free->second - 20);
}

}  // namespace

class TestWordRowsLook : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // As the program starts: its own typeface, and a caret that does not
    // blink, so that a focused field looks the same at every moment.
    QVERIFY(!register_application_fonts(QStringLiteral(LORVI_SOURCE_DIR "/src/assets/fonts")).isEmpty());
    QFont font = ui_font(13);
    font.setStyleStrategy(QFont::PreferAntialias);
    QApplication::setFont(font);
    QApplication::setCursorFlashTime(0);
  }
  void cleanup() { ThemeManager::instance()->set_theme(FLOWER_GARDEN); }

  // A clue or a typed word in a script taller than the typeface: the field
  // grows until the whole line (every face's ascent and descent, and the
  // ink of the glyphs) fits inside its contents, and the row with it; text
  // that fits keeps the fields' heights, 26 for a clue and 38 for the word
  // input, and Latin rows keep their height.
  void tall_scripts_fit_their_fields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("latin");  // keeps the heights of Latin rows
    QTest::addColumn<bool>("grows");  // must grow

    // "Myanmar" and "country" in Myanmar, "Tibetan language", "Thai
    // language here" and "Hindi language".
    const QString myanmar = QStringLiteral("\u1019\u103C\u1014\u103A\u1019\u102C");
    const QString pyi = QStringLiteral("\u1015\u103C\u100A\u103A");
    const QString tibetan = QStringLiteral("\u0F56\u0F7C\u0F51\u0F0B\u0F66\u0F90\u0F51\u0F0B\u0F40\u0FB1\u0F72\u0F0B");
    const QString thai =
        QStringLiteral("\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 \u0E17\u0E35\u0E48\u0E19\u0E35\u0E48");
    const QString hindi = QStringLiteral("\u0939\u093F\u0928\u094D\u0926\u0940 \u092D\u093E\u0937\u093E");
    QTest::newRow("Latin") << QStringLiteral("A flower") << true << false;
    QTest::newRow("Latin, accents and descenders")
        << QStringLiteral("\u00C5ngstr\u00F6m's jiggly quay, \u00C9") << true << false;
    QTest::newRow("Myanmar") << myanmar << false << true;
    QTest::newRow("Myanmar, two words") << myanmar + QLatin1Char(' ') + pyi << false << true;
    QTest::newRow("Latin and Myanmar") << QStringLiteral("Capital of ") + myanmar << false << true;
    QTest::newRow("Tibetan") << tibetan << false << true;
    QTest::newRow("Thai") << thai << false << false;
    QTest::newRow("Hindi") << hindi << false << false;
  }
  void tall_scripts_fit_their_fields() {
    QFETCH(QString, text);
    QFETCH(bool, latin);
    QFETCH(bool, grows);
    const QList<Row> rows = {{QStringLiteral("ROSE"), QStringLiteral("A flower"), 1},
                             {QStringLiteral("TULIP"), text, 2},
                             {QStringLiteral("LILY"), QStringLiteral("White"), 3}};
    WordPanel panel;
    fill(panel, rows);
    panel.resize(320, 600);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto* input = panel.findChild<QLineEdit*>(QStringLiteral("wordInput"));
    QVERIFY(input);
    QCOMPARE(input->height(), 38);
    input->setText(text);
    QCoreApplication::processEvents();

    WordEntry* latin_row = row_of(panel, QStringLiteral("ROSE"));
    WordEntry* row = row_of(panel, QStringLiteral("TULIP"));
    WordEntry* next = row_of(panel, QStringLiteral("LILY"));
    QVERIFY(latin_row && row && next);
    QLineEdit* field = row->clue_input();
    QCOMPARE(field->text(), text);
    QCOMPARE(latin_row->clue_input()->height(), 26);

    check_text_inside(field);
    if (QTest::currentTestFailed()) return;
    check_text_inside(input);
    if (QTest::currentTestFailed()) return;

    if (latin) {
      QCOMPARE(field->height(), 26);
      QCOMPARE(input->height(), 38);
      QCOMPARE(row->height(), latin_row->height());
    }
    if (grows) {
      QVERIFY(field->height() > 26);
      QVERIFY(input->height() > 38);
      QCOMPARE(row->height(), latin_row->height() + field->height() - 26);
      // The grown fields' lines stand in the middle, not high.
      for (QLineEdit* f : {field, input}) {
        const QRect contents = contents_of(f);
        const QRectF runs = shown_line(f).runs;
        const qreal above = runs.top() - contents.top();
        const qreal below = contents.top() + contents.height() - runs.bottom();
        const QString gaps = QStringLiteral("%1 pixels above the line, %2 below").arg(above).arg(below);
        QVERIFY2(std::abs(above - below) <= 2, qPrintable(gaps));
      }
    }
    // The row holds its field, and the list lays the next row out below it.
    QVERIFY(row->contentsRect().contains(field->geometry()));
    const int spacing = panel.findChild<QWidget*>(QStringLiteral("wordList"))->layout()->spacing();
    QCOMPARE(next->y(), row->geometry().bottom() + 1 + spacing);
  }

  // The clue field follows its text as it changes, typed or set by code
  // (as the panel sets a clue kept for its phrase), and the row and the
  // list follow the field; back in Latin, all is as before.
  void fields_follow_their_text() {
    const QList<Row> rows = {{QStringLiteral("ROSE"), QStringLiteral("A flower"), 1},
                             {QStringLiteral("TULIP"), QStringLiteral("Spring"), 2},
                             {QStringLiteral("LILY"), QStringLiteral("White"), 3}};
    WordPanel panel;
    fill(panel, rows);
    panel.resize(320, 600);
    panel.show();
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    WordEntry* row = row_of(panel, QStringLiteral("TULIP"));
    WordEntry* next = row_of(panel, QStringLiteral("LILY"));
    QVERIFY(row && next);
    QLineEdit* field = row->clue_input();
    const int row_height = row->height();
    const int next_y = next->y();
    QCOMPARE(field->height(), 26);

    const QString myanmar = QStringLiteral("\u1019\u103C\u1014\u103A\u1019\u102C");
    row->set_clue(myanmar);
    QTRY_VERIFY(field->height() > 26);
    QTRY_COMPARE(row->height(), row_height + field->height() - 26);
    QTRY_COMPARE(next->y(), next_y + field->height() - 26);
    check_text_inside(field);
    if (QTest::currentTestFailed()) return;

    row->set_clue(QStringLiteral("Spring"));
    QTRY_COMPARE(field->height(), 26);
    QTRY_COMPARE(row->height(), row_height);
    QTRY_COMPARE(next->y(), next_y);

    // Typed, a letter at a time.
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    field->selectAll();
    for (const QChar letter : myanmar)
      QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(letter), Qt::NoModifier);
    QCOMPARE(field->text(), myanmar);
    QTRY_VERIFY(field->height() > 26);
    QTRY_COMPARE(next->y(), next_y + field->height() - 26);
    check_text_inside(field);
  }

  void rows_look_as_before_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("built_in");  // the theme the rows were made in
    QTest::addColumn<bool>("long_list");
    for (const Theme* theme : ALL_THEMES) {
      QTest::addRow("%s, short list", qPrintable(theme->name)) << theme->name << theme->name << false;
      QTest::addRow("%s, long list", qPrintable(theme->name)) << theme->name << theme->name << true;
    }
    QTest::newRow("Sunset after Ocean") << "Sunset"
                                        << "Ocean" << false;
    QTest::newRow("Classic after Flower Garden, long list") << "Classic"
                                                            << "Flower Garden" << true;
  }
  void rows_look_as_before() {
    QFETCH(QString, theme);
    QFETCH(QString, built_in);
    QFETCH(bool, long_list);
    ThemeManager::instance()->set_theme_by_name(built_in);
    const QList<Row> rows = long_list ? ::long_list() : short_list();

    WordPanel panel;
    fill(panel, rows);
    panel.resize(320, 600);
    // The pointer left by the case before would light the row that comes
    // under it: it waits away from the panel.
    QCursor::setPos(QGuiApplication::primaryScreen()->availableGeometry().bottomRight());
    panel.show();
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    ThemeManager::instance()->set_theme_by_name(theme);

    WordEntry* hovered = row_of(panel, rows[long_list ? 2 : 0].phrase);
    WordEntry* focused = row_of(panel, rows[long_list ? 0 : 3].phrase);
    QVERIFY(hovered && focused);
    focused->clue_input()->setFocus();
    QTRY_VERIFY(focused->clue_input()->hasFocus());
    QTest::mouseMove(hovered, hovered->remove_button_rect().center());
    QCoreApplication::processEvents();
    const QImage shot = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);

    QString name = theme.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    name += long_list ? QStringLiteral("-long.png") : QStringLiteral("-short.png");
    const QImage reference(QDir(REFERENCES).filePath(name));
    int differing = 0;
    QPoint first(-1, -1);
    if (reference.size() == shot.size()) {
      const QImage ref = reference.convertToFormat(QImage::Format_RGB32);
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
          if (shot.pixel(x, y) != ref.pixel(x, y) && differing++ == 0) first = QPoint(x, y);
    }
    if (reference.size() != shot.size() || differing > 0) {
      const QString dir = QDir::temp().filePath(QStringLiteral("lorvi-word-rows"));
      QDir().mkpath(dir);
      shot.save(QDir(dir).filePath(name));
      QFAIL(qPrintable(QStringLiteral("%1: %2 pixels differ, the first at (%3, %4); the rows as drawn are in %5")
                           .arg(name)
                           .arg(reference.size() == shot.size() ? differing : shot.width() * shot.height())
                           .arg(first.x())
                           .arg(first.y())
                           .arg(dir)));
    }
  }
};

QTEST_MAIN(TestWordRowsLook)
#include "test_word_rows_look.moc"
