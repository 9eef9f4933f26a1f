/*
 * Drives the settings dialog with simulated clicks and keys and checks what it shows, which
 * preference keys it writes and when the theme changes. Each test gets a new SessionManager in a
 * temporary home folder, loaded with the defaults by init() or with given JSON by write_prefs(); a
 * dialog built afterwards takes its starting state from it. Controls are found by type and visible
 * label, so a reworded label breaks the tests that look for it. The theme manager is one object
 * for the whole process, which is why init() sets it back before each test.
 */
#include "ui/session.h"
#include "ui/settings_dialog.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFloat16>  // QCOMPARE of JSON values weighs its qfloat16 overload
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Searches all descendants, pages not on view included, and returns the first whose text matches
// exactly, or null. T needs a text() method.
template <typename T>
T* find_by_text(QWidget* root, const QString& text) {
  for (T* w : root->findChildren<T*>()) {
    if (w->text() == text) return w;
  }
  return nullptr;
}

// Comparing the dumped text tells types apart, such as true from "true", and shows both values
// when a check fails.
QString json_text(const Json& j) { return QString::fromStdString(j.dump()); }

// Runs `handler` on the first folder chooser that becomes modal.
void on_next_file_dialog(std::function<void(QFileDialog*)> handler) {
  // The click on Browse does not return until the chooser closes, so the test cannot act on it in
  // the lines that follow. This timer ticks inside the chooser's own event loop instead. It has to
  // be set up before the click, and the handler has to close the chooser or the test hangs.
  auto* poll = new QTimer();
  QObject::connect(poll, &QTimer::timeout, poll, [poll, handler] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      // Stopped before the handler runs, so that no further tick can call it a second time.
      poll->stop();
      // The timer's own signal is still being delivered here, so it cannot be deleted on the spot.
      poll->deleteLater();
      handler(dialog);
    }
  });
  poll->start(10);
}

}  // namespace

class TestSettingsDialog : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir _home;
  // Dialogs are given the bare pointer. They are locals of the tests and so are gone before
  // cleanup() destroys the session.
  std::unique_ptr<SessionManager> _session;

  // Replaces the preferences and loads them into the existing session. Call it before building the
  // dialog, whose controls are set from the session when it is built.
  void write_prefs(const QByteArray& json) {
    const QString folder = _home.path() + "/.lorvis_crosswords";
    QDir().mkpath(folder);
    QFile f(folder + "/session.json");
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
    // Brings the bytes out of QFile's buffer, so that load() reads the whole file.
    f.close();
    _session->load();
  }

 private slots:
  void initTestCase() {
    QVERIFY(_home.isValid());
    qputenv("HOME", QFile::encodeName(_home.path()));
    // Qt prefers this variable to HOME for its own settings; with it unset, what a folder chooser
    // remembers lands in the temporary home too.
    qunsetenv("XDG_CONFIG_HOME");
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
  }

  void init() {
    QDir(_home.path() + "/.lorvis_crosswords").removeRecursively();
    // Some rows of the browse test create this folder and another depends on its absence.
    QDir(_home.path() + "/Desktop").removeRecursively();
    ThemeManager::instance()->set_theme_by_name("Flower Garden");
    _session = std::make_unique<SessionManager>();
    // No file exists at this point, so the session holds the defaults.
    _session->load();
  }

  // Runs after each test and each row of data, also after a failure, so no old session is alive
  // when init() clears the folder for the next.
  void cleanup() { _session.reset(); }

  // The row selected in the list decides which page the stack shows, and the bold font follows the
  // selection. Looking through the pages must not write any preference.
  void frame_and_page_switching() {
    SettingsDialog dialog(_session.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.windowTitle(), QString("Settings"));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.minimumSize(), QSize(660, 500));
    QVERIFY(dialog.width() >= 680);
    QCOMPARE(dialog.height(), 520);

    auto* nav = dialog.findChild<QListWidget*>();
    auto* stack = dialog.findChild<QStackedWidget*>();
    QVERIFY(nav && stack);
    QCOMPARE(nav->count(), 3);
    QCOMPARE(nav->item(0)->text(), QString("General"));
    QCOMPARE(nav->item(1)->text(), QString("Export Defaults"));
    QCOMPARE(nav->item(2)->text(), QString("About & Licenses"));
    QCOMPARE(nav->width(), 160);
    QCOMPARE(nav->focusPolicy(), Qt::NoFocus);
    QCOMPARE(nav->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(nav->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(nav->currentRow(), 0);
    QCOMPARE(stack->currentIndex(), 0);
    // Rows in Quicksand 11 pt, the selected one bold.
    const auto bold_rows = [nav] {
      QList<int> rows;
      for (int row = 0; row < nav->count(); ++row) {
        const QFont font = nav->item(row)->font();
        // No expected list contains -1, so a row in the wrong font makes the comparison fail.
        if (font.family() != "Quicksand" || font.pointSize() != 11) return QList<int>{-1};
        if (font.bold()) rows << row;
      }
      return rows;
    };
    QCOMPARE(bold_rows(), QList<int>{0});

    QVERIFY(find_by_text<QCheckBox>(stack->currentWidget(), "Show clue numbers by default"));

    // visualItemRect is in coordinates of the viewport, which is also the widget that receives an
    // item view's mouse events.
    QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, nav->visualItemRect(nav->item(2)).center());
    QCOMPARE(nav->currentRow(), 2);
    QCOMPARE(stack->currentIndex(), 2);
    QVERIFY(stack->currentWidget()->findChild<QScrollArea*>());
    QCOMPARE(bold_rows(), QList<int>{2});

    QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, nav->visualItemRect(nav->item(1)).center());
    QCOMPARE(stack->currentIndex(), 1);
    QVERIFY(find_by_text<QRadioButton>(stack->currentWidget(), "Landscape"));

    // The pages take the extra room; the list keeps its width.
    dialog.resize(1000, 700);
    // Lets the waiting layout and resize events run before the sizes are read.
    QTest::qWait(0);
    QCOMPARE(nav->width(), 160);
    QVERIFY(stack->width() > 800);

    // Tab moves between controls and never lands on the list.
    for (int i = 0; i < 10; ++i) {
      // Sent to whichever widget has the focus, so ten presses walk along the tab order; the
      // dialog itself takes the key if nothing has the focus.
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Tab);
      QVERIFY(QApplication::focusWidget() != nav);
    }
    QVERIFY(!_session->save_pending());
  }

  // A dialog takes its colours from the theme that is current when it is built and keeps them
  // until it is closed.
  void colours_come_from_the_opening_theme() {
    ThemeManager::instance()->set_theme_by_name("Ocean");
    SettingsDialog dialog(_session.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* stack = dialog.findChild<QStackedWidget*>();
    auto* nav = dialog.findChild<QListWidget*>();

    // The two samplers use geometry(), which is relative to the parent widget, as a position in
    // the picture of the dialog. This holds as long as the stack and the list are direct children
    // of the dialog.
    const auto page_colour = [&] {
      const QImage image = dialog.grab().toImage();
      // Just inside the lower right corner, where the page shows its background and no control.
      return image.pixelColor(stack->geometry().bottomRight() - QPoint(4, 4));
    };
    const auto list_colour = [&] {
      const QImage image = dialog.grab().toImage();
      // Near the bottom of the list, below its three rows, so the colour is that of the list and
      // not of a row.
      return image.pixelColor(nav->geometry().bottomLeft() + QPoint(20, -10));
    };
    QCOMPARE(page_colour(), QColor(OCEAN.window_bg));
    QCOMPARE(list_colour(), QColor(OCEAN.chip_bg));

    // The selected row on panel_bg with an accent bar at its left edge,
    // the others on chip_bg.
    const auto row_pixel = [&](int row, int x) {
      const QPoint in_viewport(x, nav->visualItemRect(nav->item(row)).center().y());
      // Two steps: mapToParent takes the point from the viewport to the list, mapTo takes it from
      // the list to the dialog that is grabbed.
      const QPoint at = nav->mapTo(&dialog, nav->viewport()->mapToParent(in_viewport));
      return dialog.grab().toImage().pixelColor(at);
    };
    // x = 1 falls on the accent bar, x = 140 on the row's background towards the right end of the
    // list, which is 160 wide.
    QCOMPARE(row_pixel(0, 1), QColor(OCEAN.accent));
    QCOMPARE(row_pixel(0, 140), QColor(OCEAN.panel_bg));
    QCOMPARE(row_pixel(1, 140), QColor(OCEAN.chip_bg));

    // A theme chosen while the dialog is open leaves its colours alone.
    QTest::mouseClick(find_by_text<QRadioButton>(&dialog, "Classic"), Qt::LeftButton);
    // Compares addresses: current() refers to one of the theme constants, not to a copy.
    QCOMPARE(&ThemeManager::instance()->current(), &CLASSIC);
    QCOMPARE(page_colour(), QColor(OCEAN.window_bg));

    // The first dialog is still open; the second one, built after the change, comes up in the new
    // theme.
    SettingsDialog reopened(_session.get());
    reopened.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reopened));
    const QImage image = reopened.grab().toImage();
    auto* reopened_nav = reopened.findChild<QListWidget*>();
    QCOMPARE(image.pixelColor(reopened_nav->geometry().bottomLeft() + QPoint(20, -10)), QColor(CLASSIC.chip_bg));
  }

  // Each row names a box, the key it writes and the state it has with the default preferences.
  void check_boxes_write_their_keys_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("initial");
    QTest::newRow("numbers") << "Show clue numbers by default"
                             << "view.show_numbers" << true;
    QTest::newRow("grid") << "Grid mode by default (black squares)"
                          << "view.grid_mode" << true;
    QTest::newRow("preview") << "Show clues preview by default"
                             << "view.preview_visible" << true;
    QTest::newRow("shade") << "Shade empty grid cells (shows slight distinction from white cells)"
                           << "view.shade_empty_cells" << false;
    QTest::newRow("window size") << "Remember window size on next launch"
                                 << "settings.remember_window_size" << true;
  }
  // Each press of Space has to store the new state at once as a JSON boolean, and the second press
  // shows that switching back is stored as well.
  void check_boxes_write_their_keys() {
    QFETCH(QString, label);
    QFETCH(QString, key);
    QFETCH(bool, initial);
    const std::string path = key.toStdString();

    SettingsDialog dialog(_session.get());
    auto* box = find_by_text<QCheckBox>(&dialog, label);
    QVERIFY(box);
    QCOMPARE(box->isChecked(), initial);
    QVERIFY(!_session->save_pending());
    // The box shows false for a key that is not stored, and building the dialog must not add that
    // key to the tree.
    if (key == "view.shade_empty_cells")
      QVERIFY(!_session->find(SessionManager::split_path(path)));  // not among the defaults

    QSignalSpy toggled(box, &QCheckBox::toggled);
    // The dialog is not shown in this test; the key event is delivered straight to the box.
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(json_text(_session->get(path)), json_text(Json(!initial)));
    QVERIFY(_session->save_pending());

    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(json_text(_session->get(path)), json_text(Json(initial)));
  }

  // Only true and false count as stored states. "yes" and null leave their boxes at the default,
  // which is on for both, and opening the dialog does not replace the odd values.
  void check_boxes_show_stored_values() {
    write_prefs(R"({"view": {"show_numbers": false, "grid_mode": "yes", "shade_empty_cells": true},)"
                R"( "settings": {"remember_window_size": null}})");
    SettingsDialog dialog(_session.get());
    QCOMPARE(find_by_text<QCheckBox>(&dialog, "Show clue numbers by default")->isChecked(), false);
    QCOMPARE(find_by_text<QCheckBox>(&dialog, "Grid mode by default (black squares)")->isChecked(), true);
    QCOMPARE(find_by_text<QCheckBox>(&dialog, "Shade empty grid cells (shows slight distinction from white cells)")
                 ->isChecked(),
             true);
    QCOMPARE(find_by_text<QCheckBox>(&dialog, "Remember window size on next launch")->isChecked(), true);
    QVERIFY(!_session->save_pending());
  }

  // A button is selected only if the stored text is exactly a theme's name. Otherwise all stay
  // unselected, rather than one being picked as a fallback.
  void theme_buttons_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("selected");
    // Without a file the stored theme is the default "Dark", which has no button.
    QTest::newRow("absent") << QByteArray() << QString();
    QTest::newRow("Dark") << QByteArray(R"({"theme": "Dark"})") << QString();
    QTest::newRow("wrong case") << QByteArray(R"({"theme": "ocean"})") << QString();
    QTest::newRow("not a text") << QByteArray(R"({"theme": 5})") << QString();
    QTest::newRow("Classic") << QByteArray(R"({"theme": "Classic"})") << QString("Classic");
    QTest::newRow("Sunset") << QByteArray(R"({"theme": "Sunset"})") << QString("Sunset");
  }
  void theme_buttons() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, selected);
    if (!stored.isEmpty()) write_prefs(stored);
    SettingsDialog dialog(_session.get());
    QStringList checked;
    QStringList labels;
    // The dialog's other radio buttons, such as those for the export format, match no theme name
    // and drop out here. The labels are gathered in the order findChildren gives, which the
    // comparison below relies on.
    for (auto* b : dialog.findChildren<QRadioButton*>()) {
      for (const Theme* t : ALL_THEMES) {
        if (b->text() == t->name) {
          labels << b->text();
          if (b->isChecked()) checked << b->text();
        }
      }
    }
    QCOMPARE(labels, QStringList({"Flower Garden", "Classic", "Sunset", "Ocean"}));
    QCOMPARE(checked, selected.isEmpty() ? QStringList() : QStringList{selected});
    QVERIFY(!_session->save_pending());
    QCOMPARE(&ThemeManager::instance()->current(), &FLOWER_GARDEN);  // opening switches nothing
  }

  // One click toggles two buttons, the one chosen and the one that loses its selection. The test
  // makes sure that just the chosen one stores its name, and that the theme changes once.
  void choosing_a_theme() {
    write_prefs(R"({"theme": "Classic"})");
    ThemeManager* manager = ThemeManager::instance();
    manager->set_theme_by_name("Classic");
    SettingsDialog dialog(_session.get());
    QSignalSpy spy(manager, &ThemeManager::theme_changed);

    // The button that loses its selection writes nothing.
    auto* classic = find_by_text<QRadioButton>(&dialog, "Classic");
    // No theme has this name, so a write by the button being deselected would show up as "Classic"
    // in its place.
    _session->set("theme", "marker");
    QStringList seen_on_deselect;
    // Connected after the dialog's own handlers and therefore called after them, so it sees what
    // they have stored.
    connect(classic, &QRadioButton::toggled, this, [&] { seen_on_deselect << _session->get_string("theme"); });

    QTest::mouseClick(find_by_text<QRadioButton>(&dialog, "Ocean"), Qt::LeftButton);
    QCOMPARE(json_text(_session->get("theme")), QString("\"Ocean\""));
    QCOMPARE(&manager->current(), &OCEAN);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!classic->isChecked());
    QCOMPARE(seen_on_deselect.size(), 1);
    // Either value is right, depending on which of the two buttons reports its change first.
    QVERIFY(seen_on_deselect[0] == "marker" || seen_on_deselect[0] == "Ocean");
  }

  void choosing_the_current_theme_stores_its_name() {
    // Stored "Dark": nothing selected although Flower Garden is shown.
    SettingsDialog dialog(_session.get());
    // Flower Garden is already the current theme, so the click must store the name without
    // announcing a change.
    QSignalSpy spy(ThemeManager::instance(), &ThemeManager::theme_changed);
    QTest::mouseClick(find_by_text<QRadioButton>(&dialog, "Flower Garden"), Qt::LeftButton);
    QCOMPARE(json_text(_session->get("theme")), QString("\"Flower Garden\""));
    QVERIFY(_session->save_pending());
    QCOMPARE(spy.count(), 0);
  }

  // Lists the buttons expected to be selected in the two pairs, format and orientation. Each pair
  // is judged alone, so a value unknown to one leaves the other at its stored or default choice.
  void export_pairs_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("absent") << QByteArray("{}") << QStringList{"PDF", "Portrait"};
    QTest::newRow("png landscape")
        << QByteArray(R"({"settings": {"export_format": "png", "export_orientation": "landscape"}})")
        << QStringList{"PNG", "Landscape"};
    // The comparison heeds case: "PNG" selects no format, while the orientation still comes from
    // the defaults.
    QTest::newRow("upper case") << QByteArray(R"({"settings": {"export_format": "PNG"}})") << QStringList{"Portrait"};
    QTest::newRow("unknown orientation") << QByteArray(R"({"settings": {"export_orientation": "square"}})")
                                         << QStringList{"PDF"};
    // Here the defaults do not step in: a value that is no text leaves its pair without a
    // selection.
    QTest::newRow("not texts") << QByteArray(R"({"settings": {"export_format": 5, "export_orientation": null}})")
                               << QStringList{};
  }
  void export_pairs() {
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, checked);
    write_prefs(stored);
    SettingsDialog dialog(_session.get());
    QStringList actual;
    // The fixed order of this loop gives the order in which the expected labels have to be listed.
    for (const char* label : {"PDF", "PNG", "Portrait", "Landscape"}) {
      auto* b = find_by_text<QRadioButton>(&dialog, label);
      QVERIFY(b);
      if (b->isChecked()) actual << label;
    }
    QCOMPARE(actual, checked);
    QVERIFY(!_session->save_pending());
  }

  void export_choices_write_their_keys() {
    // "PNG" in capitals selects neither format, so the first click on PNG is a real change and has
    // to store the name in lower case.
    write_prefs(R"({"settings": {"export_format": "PNG"}})");
    SettingsDialog dialog(_session.get());
    auto* pdf = find_by_text<QRadioButton>(&dialog, "PDF");
    auto* png = find_by_text<QRadioButton>(&dialog, "PNG");
    auto* portrait = find_by_text<QRadioButton>(&dialog, "Portrait");
    auto* landscape = find_by_text<QRadioButton>(&dialog, "Landscape");

    QTest::mouseClick(png, Qt::LeftButton);
    QCOMPARE(json_text(_session->get("settings.export_format")), QString("\"png\""));

    // The button that loses its selection writes nothing.
    _session->set("settings.export_format", "marker");
    QStringList seen_on_deselect;
    // Runs after the dialog's own handler for this button, which would by then have replaced the
    // marker with "png" if it wrote on losing the selection.
    connect(png, &QRadioButton::toggled, this,
            [&] { seen_on_deselect << _session->get_string("settings.export_format"); });
    QTest::mouseClick(pdf, Qt::LeftButton);
    QCOMPARE(seen_on_deselect.size(), 1);
    QVERIFY(seen_on_deselect[0] == "marker" || seen_on_deselect[0] == "pdf");
    QCOMPARE(json_text(_session->get("settings.export_format")), QString("\"pdf\""));
    QVERIFY(!png->isChecked());

    QTest::mouseClick(landscape, Qt::LeftButton);
    QCOMPARE(json_text(_session->get("settings.export_orientation")), QString("\"landscape\""));
    QVERIFY(pdf->isChecked());  // the pairs are independent
    QVERIFY(!portrait->isChecked());
    QCOMPARE(json_text(_session->get("settings.export_format")), QString("\"pdf\""));
  }

  // The folder is stored on each change of the text, without waiting for Enter or for the focus to
  // leave the field. A stored value that is no text shows as an empty field.
  void folder_field_writes_every_change() {
    write_prefs(R"({"settings": {"export_folder": 42}})");
    SettingsDialog dialog(_session.get());
    auto* edit = dialog.findChild<QLineEdit*>();
    QVERIFY(edit);
    QCOMPARE(edit->text(), QString());
    QCOMPARE(edit->placeholderText(), QString("Leave blank to ask each time…"));

    QStringList stored;
    // Runs after the dialog's handler, so each entry is what a keystroke left in the session. The
    // "?" would appear if the key held no text.
    connect(edit, &QLineEdit::textChanged, this,
            [&] { stored << _session->get_string("settings.export_folder", "?"); });
    QTest::keyClicks(edit, "abc");
    QCOMPARE(stored, QStringList({"a", "ab", "abc"}));
    QVERIFY(_session->save_pending());
    edit->clear();
    // Clearing the field stores an empty text; the key is not removed.
    QCOMPARE(json_text(_session->get("settings.export_folder")), QString("\"\""));
  }

  // The chooser starts in the folder named in the field, or else in Desktop if there is one, or
  // else in the home folder.
  void browse_starts_in_desktop_or_field_data() {
    QTest::addColumn<bool>("make_desktop");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected_start");  // relative to the home folder
    QTest::newRow("empty field, Desktop") << true << QString() << QString("/Desktop");
    QTest::newRow("empty field, no Desktop") << false << QString() << QString();
    QTest::newRow("folder in field") << true << QString("/exports") << QString("/exports");
  }
  void browse_starts_in_desktop_or_field() {
    QFETCH(bool, make_desktop);
    QFETCH(QString, field);
    QFETCH(QString, expected_start);
    const QString home = _home.path();
    if (make_desktop) QVERIFY(QDir().mkpath(home + "/Desktop"));
    QVERIFY(QDir().mkpath(home + "/exports"));
    // Writes the full path, as the rows give it relative to a home folder whose name changes with
    // each run.
    if (!field.isEmpty()) write_prefs("{\"settings\": {\"export_folder\": \"" + (home + field).toUtf8() + "\"}}");

    SettingsDialog dialog(_session.get());
    auto* edit = dialog.findChild<QLineEdit*>();
    const QString before = edit->text();
    QString start;
    QString caption;
    // Capturing the locals by reference works because the click below returns only once the
    // chooser has closed.
    on_next_file_dialog([&](QFileDialog* chooser) {
      start = chooser->directory().absolutePath();
      caption = chooser->windowTitle();
      chooser->reject();
    });
    QTest::mouseClick(find_by_text<QPushButton>(&dialog, "Browse…"), Qt::LeftButton);
    QCOMPARE(caption, QString("Select Export Folder"));
    // With an empty expected_start this is the home folder itself.
    QCOMPARE(start, QDir(home + expected_start).absolutePath());
    QCOMPARE(edit->text(), before);  // cancelled: nothing changes
    QVERIFY(!_session->save_pending());
  }

  // Accepting the chooser fills the field, and the changed field is what has to reach the session
  // as well.
  void browse_stores_the_chosen_folder() {
    const QString target = _home.path() + "/chosen";
    QVERIFY(QDir().mkpath(target));
    SettingsDialog dialog(_session.get());
    on_next_file_dialog([&](QFileDialog* chooser) {
      chooser->setDirectory(target);
      // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
      // file dialog's own version still runs.
      static_cast<QDialog*>(chooser)->accept();
    });
    QTest::mouseClick(find_by_text<QPushButton>(&dialog, "Browse…"), Qt::LeftButton);
    QCOMPARE(dialog.findChild<QLineEdit*>()->text(), target);
    QCOMPARE(_session->get_string("settings.export_folder"), target);
  }

  // Checks the label that shows LICENSE_TEXT, then how its page scrolls, and last the structure of
  // the text itself, line by line.
  void about_page() {
    SettingsDialog dialog(_session.get());
    auto* stack = dialog.findChild<QStackedWidget*>();
    auto* scroll = stack->widget(2)->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
    QVERIFY(scroll->widgetResizable());
    auto* label = scroll->widget()->findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), QString::fromUtf8(LICENSE_TEXT));
    QCOMPARE(label->textInteractionFlags(), Qt::TextInteractionFlags(Qt::TextSelectableByMouse));
    // As plain text, nothing in the licences can be taken for markup.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(label->wordWrap());
    QCOMPARE(label->font().family(), QString("Quicksand"));
    QCOMPARE(label->font().pointSize(), 10);

    // Opens at the top; the text is taller than the dialog, so it scrolls,
    // and the scroll position survives a visit to another page.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* nav = dialog.findChild<QListWidget*>();
    nav->setCurrentRow(2);
    // The page has to be laid out before the range of its scroll bar means anything.
    QTest::qWait(0);
    QScrollBar* bar = scroll->verticalScrollBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 0);
    QVERIFY(label->geometry().width() <= scroll->viewport()->width());  // wrapped, no sideways scrolling
    bar->setValue(bar->maximum() / 2);
    nav->setCurrentRow(0);
    nav->setCurrentRow(2);
    QCOMPARE(bar->value(), bar->maximum() / 2);

    const QString text = QString::fromUtf8(LICENSE_TEXT);
    QVERIFY(text.endsWith('\n') && !text.endsWith("\n\n"));
    // The last newline is dropped first, or the split would end with an empty line and
    // lines.last() would not be the address.
    const QStringList lines = text.chopped(1).split('\n');
    QCOMPARE(lines.first(), QString("Lorvi's Crosswords"));
    const QString rule(54, QChar(0x2501));
    QCOMPARE(lines.count(rule), 2);
    const qsizetype first_rule = lines.indexOf(rule);
    // The heading stands two lines below the first rule and is underlined by as many thin strokes
    // as it has characters.
    const QString heading = lines[first_rule + 2];
    QCOMPARE(lines[first_rule + 3], QString(heading.size(), QChar(0x2500)));

    // Six blocks of name, notice, licence, address and a blank line.
    const qsizetype blocks = first_rule + 5;
    QStringList names;
    for (int b = 0; b < 6; ++b) {
      // Each block takes five lines, so the fourth one, b = 3, starts 15 lines after the first.
      const qsizetype at = blocks + 5 * b;
      names << lines[at];
      // Exactly two spaces of indent: a third one fails the check.
      QVERIFY(lines[at + 1].startsWith("  ") && !lines[at + 1].startsWith("   "));
      QVERIFY(lines[at + 2].startsWith("  Licence: "));
      QVERIFY(lines[at + 3].startsWith("  https://"));
      QCOMPARE(lines[at + 4], QString());
    }
    QCOMPARE(names,
             QStringList({"Qt GUI", "Qt Framework", "Qt Widgets", "SQLite", "nlohmann/json", "Quicksand Typeface"}));
    // 22 is 4 * 5 + 2, the licence line of the fifth block, nlohmann/json.
    QVERIFY(lines[blocks + 22].startsWith("  Licence: MIT"));
    // Six blocks of five lines end at 30, where the second rule follows. The disclaimer's heading
    // comes two lines after it, with ten strokes for its ten letters.
    QCOMPARE(lines[blocks + 30], rule);
    QCOMPARE(lines[blocks + 32], QString("Disclaimer"));
    QCOMPARE(lines[blocks + 33], QString(10, QChar(0x2500)));
    QVERIFY(lines.last().contains("@lorviscrosswords.example"));
  }

  void closing_keeps_changes_data() {
    QTest::addColumn<bool>("with_button");
    QTest::newRow("Close") << true;
    QTest::newRow("Escape") << false;
  }
  // The choice is stored when the box is toggled, not when the dialog closes. Escape therefore
  // keeps it just as Close does, and the two differ only in the dialog's result.
  void closing_keeps_changes() {
    QFETCH(bool, with_button);
    SettingsDialog dialog(_session.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(find_by_text<QCheckBox>(&dialog, "Show clue numbers by default"), Qt::Key_Space);
    auto* close = find_by_text<QPushButton>(&dialog, "Close");
    QVERIFY(close);
    QCOMPARE(close->font().family(), QString("Quicksand"));
    QCOMPARE(close->font().weight(), QFont::DemiBold);
    QCOMPARE(close->height(), 32);
    if (with_button)
      QTest::mouseClick(close, Qt::LeftButton);
    else
      QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), with_button ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(_session->get_bool("view.show_numbers", true), false);
  }
};

// Widgets need a full QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"
