// The toolbar: what it emits for the user's actions and never for the
// window's own changes, the theme chooser, the Clear All question and the
// theme's style sheets. Its controls are found by their object names and
// used with the mouse and the keyboard.

#include "app/fake_dialogs.h"
#include "grid/grid_fixtures.h"
#include "ui/theme.h"
#include "ui/toolbar.h"
#include "widgets/fitting_line_edit.h"
#include "widgets/keycaps.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The toolbar's control named `name`; a missing one ends the run.
template <typename T>
T* part(const AppToolbar& bar, const char* name) {
  T* found = bar.findChild<T*>(QString::fromLatin1(name));
  if (!found) qFatal("no %s named \"%s\" in the toolbar", T::staticMetaObject.className(), name);
  return found;
}

QLabel* project_title(const AppToolbar& bar) { return part<QLabel>(bar, "projectTitle"); }
QLineEdit* title_input(const AppToolbar& bar) { return part<QLineEdit>(bar, "crosswordTitle"); }
QComboBox* theme_box(const AppToolbar& bar) { return part<QComboBox>(bar, "themeBox"); }
QPushButton* button(const AppToolbar& bar, const char* name) { return part<QPushButton>(bar, name); }
QList<QFrame*> dividers(const AppToolbar& bar) { return bar.findChildren<QFrame*>(QStringLiteral("toolbarDivider")); }

// Chooses the `index`th entry of a combo box as the user does: opens its
// list, moves to the entry with the keyboard and presses Return.
void choose(QComboBox* box, int index) {
  box->showPopup();
  QAbstractItemView* list = box->view();
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
}

// The rows of `image` between `from` and `to` (columns `left` to `right`)
// that hold ink: pixels far from `paper`. {-1, -1} for none.
std::pair<int, int> ink_rows(const QImage& image, QColor paper, int left, int right, int from, int to) {
  int top = -1;
  int bottom = -1;
  for (int y = from; y < to; ++y) {
    for (int x = left; x < right; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) + std::abs(c.blue() - paper.blue()) >
          90) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return {top, bottom};
}

// Shows `bar` and gives it `title`, as a project's title is given once the
// window is shown; its title field, showing the title from its start.
QLineEdit* titled(AppToolbar& bar, const QString& title) {
  bar.resize(1400, 60);
  bar.show();
  if (!QTest::qWaitForWindowExposed(&bar)) qFatal("the toolbar was not shown");
  bar.set_title(title);
  QLineEdit* field = title_input(bar);
  field->setCursorPosition(0);
  return field;
}

}  // namespace

class TestToolbar : public QObject {
  Q_OBJECT

 private:
  // Spies on all nine signals of a toolbar.
  struct Spies {
    std::vector<std::unique_ptr<QSignalSpy>> all;
    explicit Spies(AppToolbar* bar) {
      all.emplace_back(new QSignalSpy(bar, &AppToolbar::import_requested));
      all.emplace_back(new QSignalSpy(bar, &AppToolbar::export_requested));
      all.emplace_back(new QSignalSpy(bar, &AppToolbar::shake_requested));
      all.emplace_back(new QSignalSpy(bar, &AppToolbar::clear_requested));
      all.emplace_back(new QSignalSpy(bar, &AppToolbar::settings_requested));
      all.emplace_back(new QSignalSpy(bar, &AppToolbar::numbers_toggled));
      all.emplace_back(new QSignalSpy(bar, &AppToolbar::grid_toggled));
      all.emplace_back(new QSignalSpy(bar, &AppToolbar::preview_toggled));
      all.emplace_back(new QSignalSpy(bar, &AppToolbar::title_changed));
    }
    int total() const {
      int n = 0;
      for (const auto& spy : all) n += static_cast<int>(spy->count());
      return n;
    }
  };

 private slots:
  void init() { ThemeManager::instance()->set_theme_by_name(QStringLiteral("Flower Garden")); }

  void construction_state() {
    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Ocean"));
    AppToolbar bar;
    QCOMPARE(project_title(bar)->text(), QStringLiteral("Untitled"));
    QCOMPARE(part<QLabel>(bar, "productName")->text(), QStringLiteral("Lorvi's Crosswords"));
    QVERIFY(title_input(bar)->text().isEmpty());
    QCOMPARE(title_input(bar)->placeholderText(), QStringLiteral("Name your crossword..."));
    QComboBox* themes = theme_box(bar);
    QCOMPARE(themes->count(), 4);
    const QStringList names{"Flower Garden", "Classic", "Sunset", "Ocean"};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(themes->itemText(i), names[i]);
      QCOMPARE(themes->itemData(i).toString(), names[i]);
    }
    QCOMPARE(themes->currentIndex(), 3);
    QVERIFY(button(bar, "numbersToggle")->isChecked() && button(bar, "gridToggle")->isChecked() &&
            button(bar, "previewToggle")->isChecked());
    QCOMPARE(button(bar, "shakeButton")->text(), QStringLiteral("\u21BB Shake Up"));
    QCOMPARE(dividers(bar).size(), 2);
    QVERIFY(!bar.isMovable());
    QVERIFY(!bar.isFloatable());
    QCOMPARE(bar.minimumHeight(), 52);
    QCOMPARE(bar.maximumHeight(), 52);
  }

  void constructing_emits_nothing() {
    // Spies can only attach after construction; a toolbar whose construction
    // emitted would also show it in its toggles' states and the title field.
    AppToolbar bar;
    Spies spies(&bar);
    bar.set_initial_state(false, true, false);
    bar.set_title(QStringLiteral("Quiet"));
    bar.set_project_title(QStringLiteral("Quiet"));
    QCOMPARE(spies.total(), 0);
    QVERIFY(!button(bar, "numbersToggle")->isChecked());
    QVERIFY(button(bar, "gridToggle")->isChecked());
    QVERIFY(!button(bar, "previewToggle")->isChecked());
    QCOMPARE(title_input(bar)->text(), QStringLiteral("Quiet"));
  }

  void title_field() {
    AppToolbar bar;
    QLineEdit* field = title_input(bar);
    QSignalSpy edited(&bar, &AppToolbar::title_changed);
    QTest::keyClicks(field, QStringLiteral(" ab"));
    QCOMPARE(edited.count(), 3);
    QCOMPARE(edited.at(2).at(0).toString(), QStringLiteral(" ab"));
    QCOMPARE(bar.crossword_title(), QStringLiteral("ab"));
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(edited.count(), 6);
    QCOMPARE(edited.at(5).at(0).toString(), QString());

    bar.set_title(QStringLiteral("  Sea  Life \t"));
    QCOMPARE(edited.count(), 6);
    QCOMPARE(bar.crossword_title(), QStringLiteral("Sea  Life"));
    bar.set_title(QStringLiteral("   "));
    QCOMPARE(bar.crossword_title(), QString());
  }

  void project_title_label_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << QString() << QStringLiteral("Untitled");
    QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("   ");
    QTest::newRow("markup stays text") << QStringLiteral("<b>Bold</b> & co") << QStringLiteral("<b>Bold</b> & co");
  }

  void project_title_label() {
    QFETCH(QString, title);
    QFETCH(QString, shown);
    AppToolbar bar;
    bar.set_project_title(title);
    QCOMPARE(project_title(bar)->text(), shown);
    QCOMPARE(project_title(bar)->textFormat(), Qt::PlainText);
  }

  // A title too long for its label shows in full as the label's tool tip,
  // as the text itself: markup in it is neither rendered nor lost.
  void elided_title_tool_tip_is_plain_data() {
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << QStringLiteral("A very long crossword title about the birds of the coast");
    QTest::newRow("markup") << QStringLiteral(
        "<img src=\"/some/pic.png\" width=300><b>Bold</b> and a long tail of text");
  }
  void elided_title_tool_tip_is_plain() {
    QFETCH(QString, title);
    AppToolbar bar;
    bar.set_project_title(title);
    QLabel* label = project_title(bar);
    label->setFixedWidth(60);
    bar.resize(900, 52);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    label->repaint();
    const QString tip = label->toolTip();
    QVERIFY(!tip.isEmpty());
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
      shown.setHtml(tip);
    else
      shown.setPlainText(tip);
    QCOMPARE(shown.toPlainText(), title);
  }

  void toggles_emit_their_state() {
    AppToolbar bar;
    const struct {
      QPushButton* button;
      void (AppToolbar::*signal)(bool);
    } toggles[] = {{button(bar, "numbersToggle"), &AppToolbar::numbers_toggled},
                   {button(bar, "gridToggle"), &AppToolbar::grid_toggled},
                   {button(bar, "previewToggle"), &AppToolbar::preview_toggled}};
    for (const auto& toggle : toggles) {
      QSignalSpy spy(&bar, toggle.signal);
      QTest::mouseClick(toggle.button, Qt::LeftButton);
      QTest::mouseClick(toggle.button, Qt::LeftButton);
      QCOMPARE(spy.count(), 2);
      QCOMPARE(spy.at(0).at(0).toBool(), false);
      QCOMPARE(spy.at(1).at(0).toBool(), true);
    }
  }

  void command_buttons() {
    AppToolbar bar;
    FakeDialogs dialogs;
    bar.set_dialog_provider(&dialogs);
    Spies spies(&bar);
    QSignalSpy shake(&bar, &AppToolbar::shake_requested);
    QSignalSpy import(&bar, &AppToolbar::import_requested);
    QSignalSpy exported(&bar, &AppToolbar::export_requested);
    QTest::mouseClick(button(bar, "shakeButton"), Qt::LeftButton);
    QTest::mouseClick(button(bar, "importButton"), Qt::LeftButton);
    QTest::mouseClick(button(bar, "exportCrosswordButton"), Qt::LeftButton);
    QCOMPARE(shake.count(), 1);
    QCOMPARE(import.count(), 1);
    QCOMPARE(exported.count(), 1);
    QCOMPARE(spies.total(), 3);
    QVERIFY(dialogs.questions.isEmpty());

    bar.set_export_available(false);
    QTest::mouseClick(button(bar, "exportCrosswordButton"), Qt::LeftButton);
    QCOMPARE(exported.count(), 1);
  }

  void clear_all_asks_first_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("emitted");
    QTest::newRow("yes") << int(QMessageBox::Yes) << 1;
    QTest::newRow("no") << int(QMessageBox::No) << 0;
    QTest::newRow("closed") << int(QMessageBox::NoButton) << 0;
  }

  void clear_all_asks_first() {
    QFETCH(int, answer);
    QFETCH(int, emitted);
    AppToolbar bar;
    FakeDialogs dialogs;
    bar.set_dialog_provider(&dialogs);
    dialogs.question_answers.enqueue(static_cast<QMessageBox::StandardButton>(answer));
    QSignalSpy cleared(&bar, &AppToolbar::clear_requested);
    QTest::mouseClick(button(bar, "clearAllButton"), Qt::LeftButton);
    QCOMPARE(dialogs.questions.size(), 1);
    QCOMPARE(dialogs.questions[0].title, QStringLiteral("Clear All"));
    QCOMPARE(dialogs.questions[0].text, QStringLiteral("Remove all words and start fresh?"));
    QCOMPARE(cleared.count(), emitted);
  }

  void theme_choice_switches_and_restyles() {
    AppToolbar bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QComboBox* themes = theme_box(bar);
    QSignalSpy chosen(themes, &QComboBox::activated);
    QSignalSpy changed(ThemeManager::instance(), &ThemeManager::theme_changed);
    const QString before = bar.styleSheet();

    // Choosing the theme already shown changes nothing.
    QCOMPARE(themes->currentIndex(), 0);
    choose(themes, 0);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(bar.styleSheet(), before);

    choose(themes, 3);
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ThemeManager::instance()->current().name, QStringLiteral("Ocean"));
    QCOMPARE(themes->currentIndex(), 3);
    QCOMPARE(bar.styleSheet(),
             QStringLiteral("QToolBar { background-color: %1; border-bottom: 1px solid %2; spacing: 0; }")
                 .arg(OCEAN.panel_bg, OCEAN.cell_border));
  }

  void sheets_follow_the_theme() {
    AppToolbar bar;
    QComboBox* combo = theme_box(bar);
    QPushButton* export_button = button(bar, "exportCrosswordButton");
    QPushButton* import_button = button(bar, "importButton");
    QPushButton* clear_button = button(bar, "clearAllButton");
    for (const Theme* theme : ALL_THEMES) {
      ThemeManager::instance()->set_theme(*theme);
      QCOMPARE(combo->currentText(), theme->name);
      QCOMPARE(bar.styleSheet(),
               QStringLiteral("QToolBar { background-color: %1; border-bottom: 1px solid %2; spacing: 0; }")
                   .arg(theme->panel_bg, theme->cell_border));
      QCOMPARE(project_title(bar)->styleSheet(),
               QStringLiteral("color: %1; background: transparent;").arg(theme->text_primary));
      QCOMPARE(part<QLabel>(bar, "productName")->styleSheet(),
               QStringLiteral("color: %1; background: transparent;").arg(theme->text_secondary));
      for (QFrame* divider : dividers(bar))
        QCOMPARE(divider->styleSheet(), QStringLiteral("background-color: %1; border: none;").arg(theme->cell_border));
      QVERIFY(export_button->styleSheet().contains(QStringLiteral("background-color: %1;").arg(theme->accent)));
      QVERIFY(export_button->styleSheet().contains(
          QStringLiteral("QPushButton:hover { background-color: %1; }").arg(theme->accent_hover)));
      QCOMPARE(import_button->styleSheet(), button(bar, "shakeButton")->styleSheet());
      QVERIFY(import_button->styleSheet().contains(QStringLiteral("border: 1.5px solid %1;").arg(theme->accent)));
      QVERIFY(clear_button->styleSheet().contains(QStringLiteral("color: #B45309; border-color: #B45309;")));
      QVERIFY(clear_button->styleSheet().contains(
          QStringLiteral("background-color: %1; color: %2;").arg(theme->chip_bg, theme->text_secondary)));
      QCOMPARE(button(bar, "numbersToggle")->styleSheet(), button(bar, "previewToggle")->styleSheet());
      QVERIFY(button(bar, "gridToggle")
                  ->styleSheet()
                  .contains(QStringLiteral("QPushButton:checked { background-color: %1; color: %2; border-color: %1; }")
                                .arg(theme->accent, theme->accent_text)));
      QVERIFY(title_input(bar)->styleSheet().contains(
          QStringLiteral("QLineEdit:focus { border-color: %1; }").arg(theme->accent)));
      QVERIFY(combo->styleSheet().contains(QStringLiteral("selection-background-color: %1; selection-color: %2;")
                                               .arg(theme->accent, theme->accent_text)));
    }
  }

  // A title in a tall script, or with marks above and below its letters, is
  // drawn whole inside the field, as tall as its letters drawn unclipped;
  // the field grows for it, as the clue fields do.
  void title_field_draws_tall_scripts_whole_data() {
    QTest::addColumn<QString>("title");
    QTest::newRow("Myanmar") << QStringLiteral("မြန်မာ");
    QTest::newRow("Tibetan") << QStringLiteral("བསྒྲིགས");
    QTest::newRow("Thai with marks") << QStringLiteral("ปั๊ม");
  }

  void title_field_draws_tall_scripts_whole() {
    QFETCH(QString, title);
    AppToolbar bar;
    QLineEdit* field = titled(bar, title);
    const QImage shown = field->grab().toImage();
    const QColor paper(FLOWER_GARDEN.grid_bg);
    // Inside its one-pixel border and its padding.
    const auto [top, bottom] = ink_rows(shown, paper, 11, shown.width() - 11, 1, shown.height() - 1);
    QVERIFY(top > 1 && bottom < shown.height() - 2);
    // The same letters drawn with room to spare.
    QImage free_room(400, 300, QImage::Format_ARGB32_Premultiplied);
    free_room.fill(paper);
    {
      QPainter painter(&free_room);
      painter.setFont(field->font());
      painter.setPen(QColor(FLOWER_GARDEN.text_primary));
      painter.drawText(QPointF(20, 150), title);
    }
    const auto [free_top, free_bottom] = ink_rows(free_room, paper, 0, free_room.width(), 0, free_room.height());
    QVERIFY(free_top >= 0);
    QVERIFY2(bottom - top >= free_bottom - free_top - 1,
             qPrintable(QStringLiteral("%1 rows of ink in the field, %2 drawn freely")
                            .arg(bottom - top + 1)
                            .arg(free_bottom - free_top + 1)));
  }

  // A keycap in the title is drawn as the clue fields draw it: whole, in
  // the keycap face, not as an empty box.
  void title_field_draws_keycaps_whole() {
    const QString title = QStringLiteral("Press 1\uFE0F\u20E3");
    AppToolbar bar;
    QLineEdit* field = titled(bar, title);
    FittingLineEdit clue_like;
    clue_like.setStyleSheet(field->styleSheet());
    clue_like.setFont(field->font());
    clue_like.set_least_height(30);
    keycaps::keep_in_face(clue_like);
    clue_like.setText(title);
    clue_like.setCursorPosition(0);
    clue_like.resize(field->size());
    clue_like.show();
    QVERIFY(QTest::qWaitForWindowExposed(&clue_like));
    // Inside the rounded border, which shows what lies behind the field.
    QCOMPARE(clue_like.size(), field->size());
    const QRect inside = field->rect().adjusted(8, 3, -8, -3);
    const QImage title_image = field->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(inside);
    QCOMPARE(title_image, clue_like.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(inside));
  }

  void project_title_keeps_keycaps_clear_data() {
    QTest::addColumn<QString>("after");
    QTest::newRow("comma") << QStringLiteral(", ok");
    QTest::newRow("full stop") << QStringLiteral(". ok");
    QTest::newRow("exclamation mark") << QStringLiteral("! ok");
    QTest::newRow("parenthesis") << QStringLiteral(") ok");
    QTest::newRow("blank") << QStringLiteral(" ok");
  }

  // The bold project title draws a keycap whole, and nothing that follows
  // it (punctuation or a blank and a word) inside the keycap's box: the
  // title drawn up to the keycap is drawn alike, to the box's last column,
  // with the rest after it.
  void project_title_keeps_keycaps_clear() {
    QFETCH(QString, after);
    const QString keycap = QStringLiteral("Press 1\uFE0F\u20E3");
    AppToolbar bar;
    QLabel* label = project_title(bar);
    label->setFixedWidth(400);
    bar.resize(1400, 52);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const auto shown = [&](const QString& title) {
      bar.set_project_title(title);
      return bar.grab(QRect(label->mapTo(&bar, QPoint()), label->size()))
          .toImage()
          .convertToFormat(QImage::Format_RGB32);
    };
    const QImage alone = shown(keycap);
    const QImage followed = shown(keycap + after);
    QCOMPARE(alone.size(), followed.size());
    const QColor paper = alone.pixelColor(0, 0);
    // The last column of the keycap's box.
    int edge = -1;
    for (int x = alone.width() - 1; x >= 0 && edge < 0; --x)
      if (ink_rows(alone, paper, x, x + 1, 0, alone.height()).first >= 0) edge = x;
    QVERIFY(edge > 0);
    QCOMPARE(followed.copy(0, 0, edge + 1, followed.height()), alone.copy(0, 0, edge + 1, alone.height()));
    // The rest is drawn, after the box.
    QVERIFY(ink_rows(followed, paper, edge + 1, followed.width(), 0, followed.height()).first >= 0);
  }

  // The theme box shows a drop-down arrow in the theme's text colour, so
  // that it does not read as a text field.
  void theme_box_shows_its_arrow() {
    AppToolbar bar;
    bar.resize(1400, 60);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    for (const Theme* theme : ALL_THEMES) {
      ThemeManager::instance()->set_theme(*theme);
      QComboBox* combo = theme_box(bar);
      const QImage image = combo->grab().toImage();
      const QColor text(theme->text_primary);
      int arrow_pixels = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() - 24; x < image.width(); ++x)
          if (fixtures::near_color(image.pixelColor(x, y), text, 40)) ++arrow_pixels;
      QVERIFY2(arrow_pixels >= 6, qPrintable(theme->name + ": " + QString::number(arrow_pixels)));
    }
  }
};

QTEST_MAIN(TestToolbar)
#include "test_toolbar.moc"
