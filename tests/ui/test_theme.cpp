/*
 * Checks the theme records and the manager that hands out the current one. The four shipped
 * records are flattened to text and compared field by field with expected lists, while the
 * remaining tests drive the manager: switching by name or by record, the change signal it sends,
 * and the colour strings it parses. The manager is a single object shared by the whole run, so
 * each test row first puts it back on Flower Garden and then starts listening. Themes are compared
 * by address where identity matters, because callers are given the global records themselves.
 */
#include "ui/theme.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Every token of a theme as text, in the record's field order; the palette
// as one space-separated entry.
QStringList tokens(const Theme& t) {
  // The order here must match the expected lists in tokens_data, 25 entries each, since the
  // comparison goes by position. QString::number gives the shortest plain form, so an opacity of
  // 0.25 becomes "0.25" and 0.0 becomes "0", not "0.0".
  return {t.name,
          t.icon,
          t.window_bg,
          t.panel_bg,
          t.grid_bg,
          t.cell_bg,
          t.cell_border,
          t.cell_text,
          t.cell_shadow,
          t.cell_hover,
          t.word_palette.join(' '),
          t.accent,
          t.accent_hover,
          t.accent_text,
          t.text_primary,
          t.text_secondary,
          t.chip_bg,
          t.chip_text,
          t.chip_unplaced_bg,
          t.chip_unplaced_text,
          t.show_decorations ? "true" : "false",
          QString::number(t.decoration_opacity),
          QString::number(t.cell_radius),
          t.empty_cell_bg,
          t.empty_grid_bg};
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and feeds a slot from the one of
// the same name ending in _data, once per row. A failed QCOMPARE or QVERIFY returns from the
// function it stands in, so later checks in that row do not run.
class TestTheme : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this once, ahead of the first init(). The starting theme can only be seen here:
  // from then on init() selects Flower Garden itself and would hide a different start.
  void initTestCase() {
    // Before any switch the manager starts on Flower Garden.
    ThemeManager* manager = ThemeManager::instance();
    QVERIFY(manager);
    QCOMPARE(ThemeManager::instance(), manager);
    // Addresses are compared, not contents: current() must refer to the global record, so a copy
    // with equal fields would fail.
    QCOMPARE(&manager->current(), &FLOWER_GARDEN);
    // With no parent, no other QObject deletes the manager along with its children.
    QVERIFY(manager->parent() == nullptr);
  }

  // Runs before every test function and every data row, so a theme left behind by one row cannot
  // reach the next. Tests create their spies afterwards, so a signal sent by this reset is not
  // counted.
  void init() { ThemeManager::instance()->set_theme_by_name("Flower Garden"); }

  void themes_in_order() {
    QStringList names;
    for (const Theme* t : ALL_THEMES) names << t->name;
    QCOMPARE(names, QStringList({"Flower Garden", "Classic", "Sunset", "Ocean"}));
    // The positions matter beyond this test: the rows of tokens_data pick their record by index 0
    // to 3.
    QCOMPARE(ALL_THEMES[0], &FLOWER_GARDEN);
    QCOMPARE(ALL_THEMES[1], &CLASSIC);
    QCOMPARE(ALL_THEMES[2], &SUNSET);
    QCOMPARE(ALL_THEMES[3], &OCEAN);
  }

  // In each list the two palette literals stand without a comma between them, so they join into
  // one entry of twelve colours. A comma there would make 26 entries and shift the ones after it.
  void tokens_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Flower Garden")
        << 0
        << QStringList{"Flower Garden",
                       "[Flowers]",
                       "#FCDDE8",
                       "#F7CCE0",
                       "#FCE8F3",
                       "#FFF0F8",
                       "#E8A0C0",
                       "#B45309",
                       "rgba(180, 80, 120, 0.18)",
                       "#FFD6EC",
                       "#F2829C #B8D48A #C49AE8 #F7C460 #80CCE0 #F4A0B8 #A8E0A0 #E0A0F8 #F7A860 #80E0C8 "
                       "#F480A0 #A0D880",
                       "#D4407A",
                       "#BC2860",
                       "#FFFFFF",
                       "#92400E",
                       "#B45309",
                       "#F0B8D0",
                       "#92400E",
                       "#E8C8D8",
                       "#A878A0",
                       "true",
                       "0.25",
                       "10",
                       "#FFF4B3",
                       "#E8D98C"};
    QTest::newRow("Classic") << 1
                             << QStringList{
                                    "Classic",
                                    "[Classic]",
                                    "#FFFFFF",
                                    "#FFFFFF",
                                    "#FFFFFF",
                                    "#FFFFFF",
                                    "#000000",
                                    "#000000",
                                    "rgba(0, 0, 0, 0)",
                                    "#F0F0F0",
                                    "#FFFFFF #FFFFFF #FFFFFF #FFFFFF #FFFFFF #FFFFFF #FFFFFF #FFFFFF #FFFFFF #FFFFFF "
                                    "#FFFFFF #FFFFFF",
                                    "#000000",
                                    "#333333",
                                    "#FFFFFF",
                                    "#000000",
                                    "#333333",
                                    "#FFFFFF",
                                    "#000000",
                                    "#FFFFFF",
                                    "#999999",
                                    "false",
                                    "0",
                                    "0",
                                    "#000000",
                                    "#000000"};
    QTest::newRow("Sunset") << 2
                            << QStringList{
                                   "Sunset",
                                   "[Sunset]",
                                   "#1A0A1E",
                                   "#220E28",
                                   "#1E0C22",
                                   "#2D1433",
                                   "#6B3A7A",
                                   "#FFD700",
                                   "rgba(255, 140, 50, 0.12)",
                                   "#3D1E45",
                                   "#FF6B6B #FF8E53 #FFD93D #FF6B9D #C56BFF #FF8E7A #FFB347 #FF6B8A #E87BFF #FFAB76 "
                                   "#FF7B7B #D4A5FF",
                                   "#FF6B6B",
                                   "#FF4757",
                                   "#FFFFFF",
                                   "#FFE8D6",
                                   "#A88B9B",
                                   "#3D1E45",
                                   "#FFD6B8",
                                   "#2D1433",
                                   "#6B4A5A",
                                   "false",
                                   "0",
                                   "8",
                                   "#1C1C1C",
                                   "#111111"};
    QTest::newRow("Ocean") << 3
                           << QStringList{
                                  "Ocean",
                                  "[Ocean]",
                                  "#0A1628",
                                  "#0E1E30",
                                  "#0C1A2C",
                                  "#142840",
                                  "#2E6E8E",
                                  "#E0F4F4",
                                  "rgba(50, 180, 220, 0.10)",
                                  "#1C3450",
                                  "#4ECDC4 #45B7D1 #96E6A1 #78D5C8 #6BC5D2 #A8E6CF #55C6D0 #88D8B0 #7ECFC0 #69D2E7 "
                                  "#5BC0BE #98D7C2",
                                  "#4ECDC4",
                                  "#3AB5AD",
                                  "#0A1628",
                                  "#E0F4F4",
                                  "#6A8FA0",
                                  "#1C3450",
                                  "#B8E8E8",
                                  "#142840",
                                  "#3A6070",
                                  "false",
                                  "0",
                                  "8",
                                  "#1C1C1C",
                                  "#111111"};
  }
  void tokens() {
    QFETCH(int, index);
    QFETCH(QStringList, expected);
    const Theme& theme = *ALL_THEMES[static_cast<std::size_t>(index)];
    // The leading :: is needed because inside the class the plain name finds this slot, which
    // takes no argument, and hides the helper.
    QCOMPARE(::tokens(theme), expected);
    // The size is pinned first because the wrap below depends on it: 13 % 12 is 1, the second
    // colour.
    QCOMPARE(theme.word_palette.size(), 12);
    // A colour index past the palette wraps around.
    QCOMPARE(theme.word_palette[13 % theme.word_palette.size()], theme.word_palette[1]);
  }

  void record_defaults() {
    // Empty braces leave each field at its default, so these checks show what a record gets when
    // it omits a field: a corner radius of 8, for example, not 0.
    const Theme plain{};
    QCOMPARE(plain.show_decorations, false);
    QCOMPARE(plain.decoration_opacity, 0.0);
    QCOMPARE(plain.cell_radius, 8);
    QCOMPARE(plain.empty_cell_bg, QString("#1C1C1C"));
    QCOMPARE(plain.empty_grid_bg, QString("#111111"));
  }

  void switch_by_name() {
    ThemeManager* manager = ThemeManager::instance();
    QSignalSpy spy(manager, &ThemeManager::theme_changed);

    QStringList seen_during_delivery;
    // The connection is direct, as sender and receiver share a thread, so the lambda runs inside
    // the set_theme_by_name call and sees the manager's state at the moment of delivery.
    const auto conn = connect(manager, &ThemeManager::theme_changed, this, [&](const Theme& t) {
      QCOMPARE(&t, &manager->current());  // the very record, already current
      seen_during_delivery << manager->current().name;
    });

    manager->set_theme_by_name("Ocean");
    QCOMPARE(&manager->current(), &OCEAN);
    QCOMPARE(spy.count(), 1);
    // The spy keeps arguments as QVariant copies, so the name is compared here; the address would
    // differ from that of OCEAN.
    QCOMPARE(spy.at(0).at(0).value<Theme>().name, QString("Ocean"));
    QCOMPARE(seen_during_delivery, QStringList({"Ocean"}));

    // Choosing the current theme again is silent, by name here and by record below, so the count
    // stays at 1.
    manager->set_theme_by_name("Ocean");
    QCOMPARE(spy.count(), 1);

    manager->set_theme(OCEAN);
    QCOMPARE(spy.count(), 1);

    manager->set_theme_by_name("Classic");
    QCOMPARE(&manager->current(), &CLASSIC);
    QCOMPARE(spy.count(), 2);
    // The lambda refers to locals of this function, while the manager and the test object outlive
    // it, so the connection has to go before they do.
    disconnect(conn);
  }

  // Names must match exactly: case counts and surrounding blanks are not trimmed, unlike in the
  // colour texts further down.
  void unknown_names_change_nothing_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("lower case") << "ocean";
    QTest::newRow("blank before") << " Ocean";
    QTest::newRow("blank after") << "Ocean ";
    QTest::newRow("stored default") << "Dark";
    QTest::newRow("empty") << "";
  }
  void unknown_names_change_nothing() {
    QFETCH(QString, name);
    ThemeManager* manager = ThemeManager::instance();
    QSignalSpy spy(manager, &ThemeManager::theme_changed);
    manager->set_theme_by_name(name);
    // Relies on init() having selected Flower Garden before this row.
    QCOMPARE(&manager->current(), &FLOWER_GARDEN);
    QCOMPARE(spy.count(), 0);
  }

  void receivers_run_in_connection_order() {
    ThemeManager* manager = ThemeManager::instance();
    QStringList order;
    // As context objects these end their connections when they are destroyed, so no disconnect is
    // needed. They are declared after the list and so are destroyed before it.
    QObject a, b;
    connect(manager, &ThemeManager::theme_changed, &a, [&] { order << "first"; });
    connect(manager, &ThemeManager::theme_changed, &b, [&] { order << "second"; });
    manager->set_theme_by_name("Sunset");
    QCOMPARE(order, QStringList({"first", "second"}));
  }

  void color_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("a");
    // Alpha is the fraction times 255 with the rest cut off: 0.18 gives 45.9 and so 45. The ocean
    // row tells this from rounding, as 0.10 gives 25.5 and 25 is expected, not 26.
    QTest::newRow("flower shadow") << FLOWER_GARDEN.cell_shadow << true << 180 << 80 << 120 << 45;
    // Fully transparent is still a valid colour, distinct from a text that fails to parse.
    QTest::newRow("classic shadow") << CLASSIC.cell_shadow << true << 0 << 0 << 0 << 0;
    QTest::newRow("sunset shadow") << SUNSET.cell_shadow << true << 255 << 140 << 50 << 30;
    QTest::newRow("ocean shadow") << OCEAN.cell_shadow << true << 50 << 180 << 220 << 25;
    QTest::newRow("alpha 1") << "rgba(1, 2, 3, 1)" << true << 1 << 2 << 3 << 255;
    QTest::newRow("alpha 0.999 truncated") << "rgba(1, 2, 3, 0.999)" << true << 1 << 2 << 3 << 254;
    QTest::newRow("no blanks, signs") << "rgba(+10,20,-0,0.5)" << true << 10 << 20 << 0 << 127;
    QTest::newRow("five parts") << "rgba(1, 2, 3, 0.5, 99)" << true << 1 << 2 << 3 << 127;
    // The closing character is dropped without being checked, so a bracket serves as well as a
    // parenthesis.
    QTest::newRow("any last character") << "rgba(1, 2, 3, 0.5]" << true << 1 << 2 << 3 << 127;
    QTest::newRow("hex with blanks") << "  #FCDDE8 \t" << true << 252 << 221 << 232 << 255;
    QTest::newRow("hex") << "#0A1628" << true << 10 << 22 << 40 << 255;
    QTest::newRow("capital prefix") << "RGBA(1, 2, 3, 0.5)" << false << 0 << 0 << 0 << 0;
    QTest::newRow("too few parts") << "rgba(1, 2, 3)" << false << 0 << 0 << 0 << 0;
    QTest::newRow("not numbers") << "rgba(a, b, c, d)" << false << 0 << 0 << 0 << 0;
    QTest::newRow("empty part") << "rgba(1, , 3, 0.5)" << false << 0 << 0 << 0 << 0;
    // A channel above 255 makes the whole colour invalid; it is not clamped.
    QTest::newRow("out of range") << "rgba(300, 0, 0, 0.5)" << false << 0 << 0 << 0 << 0;
    QTest::newRow("bare prefix") << "rgba(" << false << 0 << 0 << 0 << 0;
    QTest::newRow("unknown name") << "#XYZ" << false << 0 << 0 << 0 << 0;
  }
  void color() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const QColor c = ThemeManager::color(text);
    QCOMPARE(c.isValid(), valid);
    // The channel columns of invalid rows are only filler. An invalid QColor reports an alpha of
    // 255, so comparing it with their 0 would fail.
    if (!valid) return;
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(int, a);
    QCOMPARE(c.red(), r);
    QCOMPARE(c.green(), g);
    QCOMPARE(c.blue(), b);
    QCOMPARE(c.alpha(), a);
  }
};

// Runs with a QCoreApplication only, so no display is needed; QColor is a plain value type and
// works without a GUI application. A test that creates widgets could not run under this main.
QTEST_GUILESS_MAIN(TestTheme)
#include "test_theme.moc"
