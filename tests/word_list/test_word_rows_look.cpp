// How the word list's rows look, pixel for pixel, in every theme: placed and
// not placed rows, phrases too long for their row, a remove button under the
// mouse, a focused clue field, a theme switched under the rows and the first
// screen of a long list. The references are in tests/word_list/word_rows/; a
// row that looks different is written beside the test's temporary files.

#include "crossword/grid.h"
#include "main.h"
#include "ui/app_font.h"
#include "ui/theme.h"
#include "word_list/word_entry.h"
#include "word_list/word_panel.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QtTest>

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
    QList<std::pair<QString, QString>> words;
    for (const Row& r : rows) words.append({r.phrase, r.clue});
    panel.add_words_with_clues(words);
    panel.update_from_grid(grid_of(rows));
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
