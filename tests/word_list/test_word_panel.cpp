// The word panel: adding, refusing, removing, batches, clearing, signal
// order, grouping by a laid-out grid, counters, clue keeping, keyboard
// navigation, what a screen reader meets and styling.

#include "common/text.h"
#include "crossword/grid.h"
#include "support/grid_builders.h"
#include "ui/theme.h"
#include "widgets/keycaps.h"
#include "word_list/nav_filter.h"
#include "word_list/section_header.h"
#include "word_list/word_entry.h"
#include "word_list/word_panel.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Placed = fixtures::NumberedWord;
constexpr auto& grid_of = fixtures::grid_with_numbers;

void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A phrase of its own for every number: WORDA, WORDB, ..., WORDZ, WORDAB, ...
QString numbered_phrase(int i) {
  QString suffix;
  for (int n = i; suffix.isEmpty() || n > 0; n /= 26) suffix += QChar(u'A' + n % 26);
  return QStringLiteral("WORD") + suffix;
}

}  // namespace

class TestWordPanel : public QObject {
  Q_OBJECT

  // The panel's parts, found as a user finds them: by their names. A part
  // that cannot be found ends the run.
  template <typename T>
  static T* part(const QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no %s named \"%s\"", T::staticMetaObject.className(), name);
    return found;
  }
  static QLineEdit* input(const WordPanel& p) { return part<QLineEdit>(p, "wordInput"); }
  static QPushButton* add_button(const WordPanel& p) { return part<QPushButton>(p, "addWordButton"); }
  // The counters: "wordCountPill", "acrossPill", "downPill", "unplacedPill".
  static QPushButton* pill(const WordPanel& p, const char* name) { return part<QPushButton>(p, name); }
  static QList<QPushButton*> pills(const WordPanel& p) {
    return {pill(p, "wordCountPill"), pill(p, "acrossPill"), pill(p, "downPill"), pill(p, "unplacedPill")};
  }
  static QScrollArea* scroll_area(const WordPanel& p) { return part<QScrollArea>(p, "wordListScroll"); }
  static QWidget* list(const WordPanel& p) { return part<QWidget>(p, "wordList"); }
  static QLayout* list_layout(const WordPanel& p) { return list(p)->layout(); }
  // The section headers and rows the list lays out, top to bottom. A row
  // that left the list stays a child of it until its deletion, drawn where
  // it last stood: only the layout tells the rows of the list from it.
  static QList<QWidget*> list_items(const WordPanel& p) {
    QList<QWidget*> out;
    QLayout* layout = list_layout(p);
    for (int i = 0; i < layout->count(); ++i)
      if (QWidget* w = layout->itemAt(i)->widget()) out.append(w);
    return out;
  }
  static QList<WordEntry*> entries(const WordPanel& p) {
    QList<WordEntry*> out;
    for (QWidget* w : list_items(p))
      if (auto* e = qobject_cast<WordEntry*>(w)) out.append(e);
    return out;
  }
  static QList<SectionHeader*> section_headers(const WordPanel& p) {
    QList<SectionHeader*> out;
    for (QWidget* w : list_items(p))
      if (auto* h = qobject_cast<SectionHeader*>(w)) out.append(h);
    return out;
  }
  static QStringList headers(const WordPanel& p) {
    QStringList out;
    for (SectionHeader* h : section_headers(p)) out.append(h->title());
    return out;
  }
  static SectionHeader* header(const WordPanel& p, const QString& title) {
    for (SectionHeader* h : section_headers(p))
      if (h->title() == title) return h;
    return nullptr;
  }
  // The one-pixel rule a section header draws beside its title.
  static QFrame* rule_of(const SectionHeader* h) { return part<QFrame>(*h, "sectionRule"); }
  static QString badge(WordEntry* e) { return e->badge_text(); }
  // Clicks a row's remove button where the row draws it.
  static void click_remove(WordEntry* e) { QTest::mouseClick(e, Qt::LeftButton, {}, e->remove_button_rect().center()); }
  // Whether some pixel of a row's phrase is painted in a colour.
  static bool phrase_painted_in(WordEntry* e, const QColor& colour) {
    const QImage shot = e->grab().toImage();
    const QRect part = e->phrase_rect();
    for (int y = part.top(); y <= part.bottom(); ++y)
      for (int x = part.left(); x <= part.right(); ++x)
        if (shot.pixelColor(x, y) == colour) return true;
    return false;
  }
  // The tool tip the row shows with the mouse at a point of it.
  static QString tool_tip_at(WordEntry* e, QPoint at) {
    QToolTip::hideText();  // a tip goes after a short delay
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return QStringLiteral("(a tip stays)");
    QHelpEvent help(QEvent::ToolTip, at, e->mapToGlobal(at));
    QCoreApplication::sendEvent(e, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }
  // The colours a widget's style gives it.
  // The colour a widget is drawn in, just inside its top edge.
  static QColor background_of(QWidget* w) { return w->grab().toImage().pixelColor(w->width() / 2, 4); }
  static WordEntry* row_of(const WordPanel& p, const QString& key) {
    for (WordEntry* e : entries(p))
      if (e->word_key() == key) return e;
    return nullptr;
  }
  // The panel shown and active, so that focus can be checked.
  static void show_active(WordPanel& p) {
    p.resize(320, 600);
    p.show();
    p.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p));
  }
  static void type_and_return(WordPanel& p, const QString& text) {
    input(p)->setText(text);
    QTest::keyClick(input(p), Qt::Key_Return);
  }

 private slots:
  void cleanup() { ThemeManager::instance()->set_theme(FLOWER_GARDEN); }

  // ---- adding from the word input --------------------------------------

  void add_typed_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("added");    // empty: nothing added
    QTest::addColumn<QString>("tooltip");  // the input's tooltip afterwards
    QTest::addColumn<QString>("left");     // the input's text afterwards
    QTest::newRow("plain") << "rose"
                           << "ROSE"
                           << ""
                           << "";
    QTest::newRow("white space trimmed") << " \ttulip\u00A0"
                                         << "TULIP"
                                         << ""
                                         << "";
    QTest::newRow("digits removed") << "3 bears"
                                    << "BEARS"
                                    << "Accepted as: BEARS"
                                    << "";
    QTest::newRow("inner blanks kept") << "Rock & Roll"
                                       << "ROCK  ROLL"
                                       << "Accepted as: ROCK  ROLL"
                                       << "";
    QTest::newRow("accent removed") << QStringLiteral("café") << "CAF"
                                    << "Accepted as: CAF"
                                    << "";
    QTest::newRow("full upper-casing") << QStringLiteral("straße") << "STRASSE"
                                       << ""
                                       << "";
    QTest::newRow("two letters with blank") << "a b"
                                            << "A B"
                                            << ""
                                            << "";
    QTest::newRow("one letter") << "x"
                                << ""
                                << "Word must be at least 2 letters"
                                << "x";
    QTest::newRow("no letters") << "123"
                                << ""
                                << "Word must be at least 2 letters"
                                << "123";
    QTest::newRow("letters of another script") << QStringLiteral("ωμ") << ""
                                               << "Word must be at least 2 letters" << QStringLiteral("ωμ");
    QTest::newRow("blanks only") << "   "
                                 << ""
                                 << ""
                                 << "   ";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
  }
  void add_typed() {
    QFETCH(QString, typed);
    QFETCH(QString, added);
    QFETCH(QString, tooltip);
    QFETCH(QString, left);
    WordPanel p;
    show_active(p);
    QSignalSpy added_spy(&p, &WordPanel::word_added);
    QSignalSpy changed_spy(&p, &WordPanel::words_changed);
    QSignalSpy clues_spy(&p, &WordPanel::clues_changed);
    type_and_return(p, typed);
    QCOMPARE(input(p)->toolTip(), tooltip);
    QCOMPARE(input(p)->text(), left);
    QCOMPARE(clues_spy.count(), 0);
    if (added.isEmpty()) {
      QCOMPARE(added_spy.count(), 0);
      QCOMPARE(changed_spy.count(), 0);
      QVERIFY(p.words().isEmpty());
    } else {
      QCOMPARE(added_spy.count(), 1);
      QCOMPARE(added_spy.at(0).at(0).toString(), added);
      QCOMPARE(changed_spy.count(), 1);
      QCOMPARE(changed_spy.at(0).at(0).toStringList(), QStringList{added});
      QCOMPARE(p.words(), QStringList{added});
      QVERIFY(input(p)->hasFocus());
    }
  }

  void add_with_plus_button() {
    WordPanel p;
    show_active(p);
    QSignalSpy added_spy(&p, &WordPanel::word_added);
    input(p)->setText(QStringLiteral("lily"));
    QTest::mouseClick(add_button(p), Qt::LeftButton);
    QCOMPARE(added_spy.count(), 1);
    QCOMPARE(p.words(), QStringList{QStringLiteral("LILY")});
    QVERIFY(input(p)->text().isEmpty());
    QVERIFY(input(p)->hasFocus());
  }

  void already_listed_only_clears_input() {
    WordPanel p;
    type_and_return(p, QStringLiteral("3 roses"));
    QCOMPARE(input(p)->toolTip(), QStringLiteral("Accepted as: ROSES"));
    QSignalSpy added_spy(&p, &WordPanel::word_added);
    QSignalSpy changed_spy(&p, &WordPanel::words_changed);
    type_and_return(p, QStringLiteral("Roses"));
    QCOMPARE(added_spy.count(), 0);
    QCOMPARE(changed_spy.count(), 0);
    QVERIFY(input(p)->text().isEmpty());
    QCOMPARE(input(p)->toolTip(), QStringLiteral("Accepted as: ROSES"));
    QCOMPARE(p.words(), QStringList{QStringLiteral("ROSES")});
    // The field was emptied as an edit of its own: its Undo brings the
    // phrase back.
    QVERIFY(input(p)->isUndoAvailable());
    input(p)->undo();
    QCOMPARE(input(p)->text(), QStringLiteral("Roses"));
  }

  void tooltip_stays_until_replaced() {
    WordPanel p;
    type_and_return(p, QStringLiteral("x"));
    type_and_return(p, QStringLiteral("rose"));
    QCOMPARE(p.words(), QStringList{QStringLiteral("ROSE")});
    QCOMPARE(input(p)->toolTip(), QStringLiteral("Word must be at least 2 letters"));
  }

  // ---- signal order ------------------------------------------------------

  void add_and_remove_emission_order() {
    WordPanel p;
    QStringList log;
    connect(&p, &WordPanel::word_added, this, [&](const QString& w) {
      // The list already holds the word and the input is already empty.
      log << QStringLiteral("added %1 listed=%2 input='%3'")
                 .arg(w, p.words().contains(w) ? QStringLiteral("yes") : QStringLiteral("no"), input(p)->text());
    });
    connect(&p, &WordPanel::word_removed, this, [&](const QString& w) {
      log << QStringLiteral("removed %1 listed=%2")
                 .arg(w, p.words().contains(w) ? QStringLiteral("yes") : QStringLiteral("no"));
    });
    connect(&p, &WordPanel::words_changed, this,
            [&](const QStringList& ws) { log << QStringLiteral("changed [%1]").arg(ws.join(QLatin1Char(','))); });
    connect(&p, &WordPanel::clues_changed, this, [&] { log << QStringLiteral("clues"); });

    type_and_return(p, QStringLiteral("rose"));
    type_and_return(p, QStringLiteral("ice cream"));
    p.update_from_grid(GridState());  // rows to click; an update sends no signal
    click_remove(row_of(p, QStringLiteral("ROSE")));
    // The row stays on show until the next update; its phrase is no longer
    // listed: nothing.
    click_remove(row_of(p, QStringLiteral("ROSE")));
    p.add_words_with_clues({{QStringLiteral("lily"), QStringLiteral("White")}, {QStringLiteral("iris"), QString()}});
    p.clear_all();
    p.clear_all();
    QCOMPARE(log, (QStringList{
                      QStringLiteral("added ROSE listed=yes input=''"),
                      QStringLiteral("changed [ROSE]"),
                      QStringLiteral("added ICE CREAM listed=yes input=''"),
                      QStringLiteral("changed [ROSE,ICE CREAM]"),
                      QStringLiteral("removed ROSE listed=no"),
                      QStringLiteral("changed [ICE CREAM]"),
                      QStringLiteral("changed [ICE CREAM,LILY,IRIS]"),
                      QStringLiteral("changed []"),
                      QStringLiteral("changed []"),
                  }));
  }

  // ---- batches ------------------------------------------------------------

  void batch_with_clues() {
    WordPanel p;
    QSignalSpy changed_spy(&p, &WordPanel::words_changed);
    QSignalSpy added_spy(&p, &WordPanel::word_added);
    p.add_words_with_clues({{QStringLiteral("rose"), QStringLiteral("A flower")},
                            {QStringLiteral("ROSE"), QStringLiteral("second")},
                            {QStringLiteral("x"), QStringLiteral("short")},
                            {QStringLiteral("ice-cream"), QStringLiteral("cold")},
                            {QStringLiteral("tulip"), QString()},
                            {QStringLiteral("  café  au lait "), QStringLiteral("  hot ")},
                            {QStringLiteral("ab\tcd"), QStringLiteral("tab")},
                            {QStringLiteral("b4"), QStringLiteral("digit")},
                            {QStringLiteral("Ωμέγα"), QStringLiteral("Greek")}});
    const QStringList expected{QStringLiteral("ROSE"), QStringLiteral("TULIP"), QStringLiteral("CAFÉ  AU LAIT"),
                               QStringLiteral("ΩΜΈΓΑ")};
    QCOMPARE(p.words(), expected);
    QCOMPARE(added_spy.count(), 0);
    QCOMPARE(changed_spy.count(), 1);
    QCOMPARE(changed_spy.at(0).at(0).toStringList(), expected);
    const ClueMap clues = p.get_clues();
    QCOMPARE(clues.keys(),
             (std::vector<QString>{QStringLiteral("ROSE"), QStringLiteral("CAFÉ  AU LAIT"), QStringLiteral("ΩΜΈΓΑ")}));
    QCOMPARE(clues.at(QStringLiteral("ROSE")), QStringLiteral("A flower"));
    QCOMPARE(clues.at(QStringLiteral("CAFÉ  AU LAIT")), QStringLiteral("  hot "));  // stored unchanged
  }

  void batch_adding_nothing_emits_nothing() {
    WordPanel p;
    p.add_words_with_clues({{QStringLiteral("rose"), QString()}});
    QSignalSpy changed_spy(&p, &WordPanel::words_changed);
    p.add_words_with_clues({{QStringLiteral("Rose"), QStringLiteral("dropped")}, {QStringLiteral("1"), QString()}});
    p.add_words_with_clues({});
    QCOMPARE(changed_spy.count(), 0);
    QVERIFY(!p.get_clues().contains(QStringLiteral("ROSE")));
  }

  // ---- grouping by the grid -------------------------------------------------

  void update_from_grid_sections_and_counters() {
    WordPanel p;
    p.add_words_with_clues({{QStringLiteral("ice cream"), QString()},
                            {QStringLiteral("rose"), QStringLiteral("A flower")},
                            {QStringLiteral("butterfly"), QString()},
                            {QStringLiteral("moss"), QString()},
                            {QStringLiteral("ant"), QString()},
                            {QStringLiteral("rat"), QString()},
                            {QStringLiteral("bee"), QString()}});
    QSignalSpy changed_spy(&p, &WordPanel::words_changed);
    QSignalSpy clues_spy(&p, &WordPanel::clues_changed);
    // RAT has no display text and is found by its grid text; MOSS and ROSE
    // share number 3 and keep word-list order; BEE is placed under another
    // phrase and so is not placed; the grid's OTHER matches no phrase.
    p.update_from_grid(grid_of({{QStringLiteral("ICE CREAM"), Direction::DOWN, 5},
                                {QStringLiteral("MOSS"), Direction::ACROSS, 3},
                                {QStringLiteral("ROSE"), Direction::ACROSS, 3},
                                {QStringLiteral("OTHER"), Direction::ACROSS, 1},
                                {QStringLiteral("ANT"), Direction::ACROSS, 2},
                                {QString(), Direction::DOWN, 4, QStringLiteral("RAT")},
                                {QStringLiteral("BE E"), Direction::DOWN, 6}}));
    QCOMPARE(changed_spy.count(), 0);
    QCOMPARE(clues_spy.count(), 0);
    QCOMPARE(headers(p), (QStringList{QStringLiteral("ACROSS"), QStringLiteral("DOWN"), QStringLiteral("Not placed")}));
    QStringList rows;
    for (WordEntry* e : entries(p)) rows << badge(e) + QLatin1Char('|') + e->word_key();
    QCOMPARE(rows,
             (QStringList{QStringLiteral("2 Across|ANT"), QStringLiteral("3 Across|ROSE"),
                          QStringLiteral("3 Across|MOSS"), QStringLiteral("4 Down|RAT"),
                          QStringLiteral("5 Down|ICE CREAM"), QStringLiteral("?|BUTTERFLY"), QStringLiteral("?|BEE")}));
    QCOMPARE(row_of(p, QStringLiteral("ROSE"))->clue_input()->text(), QStringLiteral("A flower"));
    QVERIFY(!row_of(p, QStringLiteral("BEE"))->is_placed());
    QCOMPARE(pill(p, "wordCountPill")->text(), QStringLiteral("7 words"));
    QCOMPARE(pill(p, "acrossPill")->text(), QStringLiteral("3 across"));
    QCOMPARE(pill(p, "downPill")->text(), QStringLiteral("2 down"));
    QCOMPARE(pill(p, "unplacedPill")->text(), QStringLiteral("2 unplaced"));
    // The list ends with its stretch, after every header and row.
    QCOMPARE(list_layout(p)->count(), 3 + 7 + 1);
    QVERIFY(list_layout(p)->itemAt(list_layout(p)->count() - 1)->spacerItem());

    // An empty grid lists everything as not placed; rows of the previous
    // grid are released later, not at once.
    QPointer<WordEntry> old_row = row_of(p, QStringLiteral("ANT"));
    p.update_from_grid(GridState());
    QCOMPARE(headers(p), QStringList{QStringLiteral("Not placed")});
    QCOMPARE(entries(p).size(), 7);
    QVERIFY(old_row);
    flush_deletes();
    QVERIFY(!old_row);
  }

  void counters_data() {
    QTest::addColumn<int>("across");
    QTest::addColumn<int>("down");
    QTest::addColumn<int>("unplaced");
    QTest::addColumn<QStringList>("shown");  // texts of the visible pills
    QTest::newRow("none") << 0 << 0 << 0 << QStringList{"No words yet"};
    QTest::newRow("one across") << 1 << 0 << 0 << QStringList{"1 word", "1 across"};
    QTest::newRow("all kinds") << 3 << 2 << 1 << QStringList{"6 words", "3 across", "2 down", "1 unplaced"};
    QTest::newRow("only unplaced") << 0 << 0 << 2 << QStringList{"2 words", "2 unplaced"};
    QTest::newRow("no grouping") << 1000 << 1 << 0 << QStringList{"1001 words", "1000 across", "1 down"};
  }
  void counters() {
    QFETCH(int, across);
    QFETCH(int, down);
    QFETCH(int, unplaced);
    QFETCH(QStringList, shown);
    const int total = across + down + unplaced;
    WordPanel p;
    const auto add_phrases = [&p](int from, int to) {
      QList<std::pair<QString, QString>> batch;
      for (int i = from; i < to; ++i) batch.append({numbered_phrase(i), QString()});
      p.add_words_with_clues(batch);
    };
    // The first `a` phrases placed across and the next `d` down.
    const auto grid_placing = [](int a, int d) {
      QList<Placed> placed;
      for (int i = 0; i < a + d; ++i)
        placed.append({numbered_phrase(i), i < a ? Direction::ACROSS : Direction::DOWN, i + 1});
      return grid_of(placed);
    };
    const auto visible_pills = [&p] {
      QStringList visible;
      for (QPushButton* pill : pills(p))
        if (!pill->isHidden()) visible << pill->text();
      return visible;
    };
    // An earlier state with every counter on show, which must not leak through.
    add_phrases(0, 15);
    p.update_from_grid(grid_placing(5, 5));
    QCOMPARE(visible_pills(), (QStringList{"15 words", "5 across", "5 down", "5 unplaced"}));
    // The list brought to `total` phrases: the last ones removed with their
    // rows' buttons, or more added.
    for (int i = 14; i >= total; --i) click_remove(row_of(p, numbered_phrase(i)));
    add_phrases(15, total);
    QCOMPARE(p.words().size(), total);
    p.update_from_grid(grid_placing(across, down));
    QCOMPARE(visible_pills(), shown);
  }

  void unplaced_rows_have_no_number() {
    WordPanel p;
    p.add_words_with_clues({{QStringLiteral("rose"), QString()}, {QStringLiteral("lily"), QString()}});
    p.update_from_grid(GridState());
    for (WordEntry* e : entries(p)) {
      QCOMPARE(badge(e), QStringLiteral("?"));
      QVERIFY(!e->is_placed());
    }
  }

  void clear_all_empties_everything() {
    WordPanel p;
    p.add_words_with_clues({{QStringLiteral("rose"), QStringLiteral("A flower")}});
    p.update_from_grid(grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1}}));
    QSignalSpy changed_spy(&p, &WordPanel::words_changed);
    QSignalSpy removed_spy(&p, &WordPanel::word_removed);
    p.clear_all();
    QCOMPARE(changed_spy.count(), 1);
    QCOMPARE(changed_spy.at(0).at(0).toStringList(), QStringList());
    QCOMPARE(removed_spy.count(), 0);
    QVERIFY(p.words().isEmpty());
    QVERIFY(p.get_clues().empty());
    QVERIFY(entries(p).isEmpty());
    QVERIFY(headers(p).isEmpty());
    QCOMPARE(pill(p, "wordCountPill")->text(), QStringLiteral("No words yet"));
    QVERIFY(pill(p, "acrossPill")->isHidden());
    // Re-adding the phrase brings no old clue back.
    type_and_return(p, QStringLiteral("rose"));
    QVERIFY(!p.get_clues().contains(QStringLiteral("ROSE")));
  }

  // A long list cleared (another crossword opened) is out of sight and out
  // of the keyboard's reach at once; its rows are all deleted later, also
  // when the list is cleared again meanwhile or the panel goes first.
  void cleared_long_list_goes_at_once_data() {
    QTest::addColumn<QString>("then");
    QTest::newRow("rows deleted in time") << QStringLiteral("wait");
    QTest::newRow("cleared again meanwhile") << QStringLiteral("again");
    QTest::newRow("panel deleted meanwhile") << QStringLiteral("panel");
  }
  void cleared_long_list_goes_at_once() {
    QFETCH(QString, then);
    auto p = std::make_unique<WordPanel>();
    show_active(*p);
    QList<std::pair<QString, QString>> batch;
    QList<Placed> placed;
    for (int i = 0; i < 600; ++i) {
      batch.append({numbered_phrase(i), QStringLiteral("Clue %1").arg(i)});
      placed.append({numbered_phrase(i), i % 2 ? Direction::ACROSS : Direction::DOWN, i + 1});
    }
    const auto list_all = [&] {
      p->add_words_with_clues(batch);
      p->update_from_grid(grid_of(placed));
    };
    list_all();
    QList<QPointer<QWidget>> old;
    for (WordEntry* e : entries(*p)) old.append(e);
    for (SectionHeader* h : section_headers(*p)) old.append(h);
    const QPointer<QWidget> old_list = list(*p);
    WordEntry* focused = row_of(*p, numbered_phrase(5));
    focused->clue_input()->setFocus();
    QTRY_VERIFY(focused->clue_input()->hasFocus());

    p->clear_all();
    QVERIFY(entries(*p).isEmpty());
    QVERIFY(list(*p)->isVisible());
    QCOMPARE(scroll_area(*p)->widget(), list(*p));
    QVERIFY(input(*p)->hasFocus());
    for (const QPointer<QWidget>& w : std::as_const(old)) {
      QVERIFY(w);
      QVERIFY(!w->isVisible());
      QVERIFY(!list(*p)->isAncestorOf(w));
    }
    // Tab goes through the panel's own controls only.
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY(p->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == p.get());
    }

    if (then == QStringLiteral("again")) {
      list_all();
      QCOMPARE(entries(*p).size(), 600);
      QVERIFY(entries(*p).at(0)->isVisible());
      p->clear_all();
      QVERIFY(entries(*p).isEmpty());
    } else if (then == QStringLiteral("panel")) {
      p.reset();
      for (const QPointer<QWidget>& w : std::as_const(old)) QVERIFY(!w);
      QVERIFY(!old_list);
      return;
    }
    QTRY_VERIFY(std::none_of(old.begin(), old.end(), [](const QPointer<QWidget>& w) { return !w.isNull(); }));
    QTRY_VERIFY(!old_list);
    // The panel lists again as before.
    list_all();
    QCOMPARE(entries(*p).size(), 600);
    QCOMPARE(row_of(*p, numbered_phrase(7))->clue_input()->text(), QStringLiteral("Clue 7"));
  }

  // ---- clues across rebuilds ------------------------------------------------

  void clues_follow_phrases_across_rebuilds() {
    WordPanel p;
    p.add_words_with_clues({{QStringLiteral("rose"), QString()}, {QStringLiteral("lily"), QStringLiteral("White")}});
    p.update_from_grid(GridState());
    // Typed but not finished: the rebuild keeps it, trimmed.
    row_of(p, QStringLiteral("ROSE"))->clue_input()->setText(QStringLiteral("  Red  flower "));
    row_of(p, QStringLiteral("LILY"))->clue_input()->setText(QStringLiteral("   "));
    p.update_from_grid(grid_of({{QStringLiteral("ROSE"), Direction::DOWN, 1}}));
    QVERIFY(row_of(p, QStringLiteral("ROSE"))->is_placed());
    QCOMPARE(row_of(p, QStringLiteral("ROSE"))->clue_input()->text(), QStringLiteral("Red  flower"));
    const ClueMap clues = p.get_clues();
    QCOMPARE(clues.at(QStringLiteral("ROSE")), QStringLiteral("Red  flower"));
    QCOMPARE(clues.at(QStringLiteral("LILY")), QString());  // a field of blanks erases the clue
    // The map keeps its first order when values are rewritten.
    QCOMPARE(clues.keys(), (std::vector<QString>{QStringLiteral("LILY"), QStringLiteral("ROSE")}));
  }

  // A clue's keycap sequence is drawn whole, as the field draws it when set
  // in the keycap face (its text then sits a little higher or lower).
  void clue_field_draws_keycaps_whole() {
    WordPanel p;
    p.add_words_with_clues({{QStringLiteral("rose"), QStringLiteral("1\uFE0F\u20E3")}});
    p.update_from_grid(GridState());
    QLineEdit* field = entries(p).first()->clue_input();
    field->resize(200, field->height());
    const QImage drawn = field->grab().toImage();
    QFont face(keycaps::FAMILY);
    face.setPointSize(field->font().pointSize());
    field->setFont(face);
    const QImage in_face = field->grab().toImage();
    const QRect inside = drawn.rect().adjusted(4, 6, -4, -6);
    bool same = false;
    for (int dy = -5; dy <= 5 && !same; ++dy) same = drawn.copy(inside) == in_face.copy(inside.translated(0, dy));
    QVERIFY(same);
  }

  // Every listed phrase has its entry, an empty clue for a phrase without
  // one, whether or not its field was ever touched.
  void get_clues_holds_every_listed_phrase() {
    WordPanel p;
    p.add_words_with_clues({{QStringLiteral("rose"), QStringLiteral("  Red ")},
                            {QStringLiteral("lily"), QString()},
                            {QStringLiteral("iris"), QString()}});
    p.update_from_grid(GridState());
    ClueMap clues = p.get_clues();
    QCOMPARE(clues.keys(),
             (std::vector<QString>{QStringLiteral("ROSE"), QStringLiteral("LILY"), QStringLiteral("IRIS")}));
    QCOMPARE(clues.at(QStringLiteral("ROSE")), QStringLiteral("Red"));
    QCOMPARE(clues.at(QStringLiteral("LILY")), QString());
    // A renumbering that keeps the rows reads again only the field typed in.
    row_of(p, QStringLiteral("IRIS"))->clue_input()->setText(QStringLiteral("Blue"));
    p.update_from_grid(grid_of({{QStringLiteral("LILY"), Direction::DOWN, 1}}));
    clues = p.get_clues();
    QCOMPARE(clues.size(), std::size_t{3});
    QCOMPARE(clues.at(QStringLiteral("IRIS")), QStringLiteral("Blue"));
    QCOMPARE(clues.at(QStringLiteral("LILY")), QString());
  }

  void get_clues_returns_a_copy() {
    WordPanel p;
    p.add_words_with_clues({{QStringLiteral("rose"), QStringLiteral("A flower")}});
    p.update_from_grid(GridState());
    const ClueMap before = p.get_clues();
    entries(p).first()->clue_input()->setText(QStringLiteral("Changed"));
    QCOMPARE(before.at(QStringLiteral("ROSE")), QStringLiteral("A flower"));
    QCOMPARE(p.get_clues().at(QStringLiteral("ROSE")), QStringLiteral("Changed"));
  }

  void clue_field_finishing_relays_clues_changed() {
    WordPanel p;
    show_active(p);
    p.add_words_with_clues({{QStringLiteral("rose"), QString()}, {QStringLiteral("lily"), QString()}});
    p.update_from_grid(GridState());
    QSignalSpy clues_spy(&p, &WordPanel::clues_changed);
    QLineEdit* field = entries(p).first()->clue_input();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Red"));
    QCOMPARE(clues_spy.count(), 0);
    entries(p).last()->clue_input()->setFocus();  // leaving the field finishes editing
    QCOMPARE(clues_spy.count(), 1);
    QCOMPARE(p.get_clues().at(QStringLiteral("ROSE")), QStringLiteral("Red"));

    // A row released while its edited field has the focus goes quietly.
    QTest::keyClicks(entries(p).last()->clue_input(), QStringLiteral("White"));
    p.update_from_grid(GridState());
    flush_deletes();
    QCOMPARE(p.get_clues().at(QStringLiteral("LILY")), QStringLiteral("White"));
  }

  // ---- removing ---------------------------------------------------------------

  void remove_button_forgets_phrase_and_clue() {
    WordPanel p;
    p.add_words_with_clues(
        {{QStringLiteral("rose"), QStringLiteral("A flower")}, {QStringLiteral("ice cream"), QStringLiteral("Cold")}});
    // As the main window does: every change of the list is laid out again.
    connect(&p, &WordPanel::words_changed, this, [&p](const QStringList& words) {
      QList<Placed> placed;
      int n = 1;
      for (const QString& w : words) placed.append({w, Direction::ACROSS, n++});
      p.update_from_grid(grid_of(placed));
    });
    p.update_from_grid(
        grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1}, {QStringLiteral("ICE CREAM"), Direction::DOWN, 2}}));
    QPointer<WordEntry> row = row_of(p, QStringLiteral("ICE CREAM"));
    row->clue_input()->setText(QStringLiteral("Very cold"));  // typed, not finished

    QSignalSpy removed_spy(&p, &WordPanel::word_removed);
    QSignalSpy changed_spy(&p, &WordPanel::words_changed);
    click_remove(row);
    QCOMPARE(removed_spy.count(), 1);
    QCOMPARE(removed_spy.at(0).at(0).toString(), QStringLiteral("ICE CREAM"));
    QCOMPARE(changed_spy.at(0).at(0).toStringList(), QStringList{QStringLiteral("ROSE")});
    QVERIFY(row);  // still alive: the rebuild ran inside its own signal
    QCOMPARE(entries(p).size(), 1);

    // The removed phrase does not come back with its clue.
    const ClueMap clues = p.get_clues();
    QVERIFY(!clues.contains(QStringLiteral("ICE CREAM")));
    QCOMPARE(clues.keys(), std::vector<QString>{QStringLiteral("ROSE")});
    flush_deletes();
    QVERIFY(!row);

    p.add_words_with_clues({{QStringLiteral("ice cream"), QString()}});
    QCOMPARE(row_of(p, QStringLiteral("ICE CREAM"))->clue_input()->text(), QString());
  }

  // ---- keyboard navigation ---------------------------------------------------

  void navigation_data() {
    // Fields: -1 the word input, 0 ROSE (1 Across), 1 ICE CREAM (2 Down),
    // 2 BUTTERFLY (not placed).
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("selected");
    QTest::newRow("input Tab to last field") << -1 << int(Qt::Key_Tab) << 2 << true;
    QTest::newRow("Tab to next field") << 0 << int(Qt::Key_Tab) << 1 << false;
    QTest::newRow("Tab into not placed") << 1 << int(Qt::Key_Tab) << 2 << false;
    QTest::newRow("Tab from last field") << 2 << int(Qt::Key_Tab) << -1 << true;
    QTest::newRow("Return in field") << 0 << int(Qt::Key_Return) << -1 << true;
    QTest::newRow("Enter in field") << 1 << int(Qt::Key_Enter) << -1 << true;
  }
  void navigation() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    QFETCH(bool, selected);
    WordPanel p;
    show_active(p);
    p.add_words_with_clues({{QStringLiteral("ice cream"), QStringLiteral("Cold")},
                            {QStringLiteral("rose"), QStringLiteral("Red")},
                            {QStringLiteral("butterfly"), QStringLiteral("Wings")}});
    p.update_from_grid(
        grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1}, {QStringLiteral("ICE CREAM"), Direction::DOWN, 2}}));
    p.update_from_grid(
        grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1}, {QStringLiteral("ICE CREAM"), Direction::DOWN, 2}}));
    flush_deletes();
    input(p)->setText(QStringLiteral("draft"));
    const auto field = [&p](int i) -> QLineEdit* { return i < 0 ? input(p) : entries(p).at(i)->clue_input(); };
    QCOMPARE(entries(p).at(2)->word_key(), QStringLiteral("BUTTERFLY"));

    QSignalSpy added_spy(&p, &WordPanel::word_added);
    QSignalSpy clues_spy(&p, &WordPanel::clues_changed);
    field(from)->setFocus();
    QTest::keyClick(field(from), Qt::Key_S);
    const QString text_before = field(from)->text();
    field(from)->deselect();
    QTest::keyClick(field(from), Qt::Key(key));
    QVERIFY(field(to)->hasFocus());
    QCOMPARE(field(to)->hasSelectedText(), selected);
    if (selected) QCOMPARE(field(to)->selectedText(), field(to)->text());
    QCOMPARE(field(from)->text(), text_before);  // the key never reached the field
    QCOMPARE(added_spy.count(), 0);
    // A clue field that loses the focus finishes editing, once.
    QCOMPARE(clues_spy.count(), from >= 0 ? 1 : 0);
  }

  // Tab walks down a list taller than the panel: every field it reaches is
  // scrolled into view with its whole row, and so is the last field that Tab
  // in the word input jumps to.
  void tab_scrolls_the_focused_row_into_view() {
    WordPanel p;
    show_active(p);
    p.resize(320, 300);
    QList<std::pair<QString, QString>> data;
    for (char c = 'A'; c <= 'P'; ++c) data.append({QStringLiteral("WORD%1%1").arg(QChar(c)), QString()});
    p.add_words_with_clues(data);
    p.update_from_grid(GridState());
    flush_deletes();
    QWidget* viewport = scroll_area(p)->viewport();
    QTRY_VERIFY(entries(p).last()->isVisible());
    const auto in_view = [viewport](WordEntry* row) {
      const QRect shown(row->mapTo(viewport, QPoint(0, 0)), row->size());
      return viewport->rect().contains(shown);
    };
    QTRY_VERIFY(!in_view(entries(p).last()));

    input(p)->setFocus();
    QTest::keyClick(input(p), Qt::Key_Tab);
    QVERIFY(entries(p).last()->clue_input()->hasFocus());
    QVERIFY(in_view(entries(p).last()));

    scroll_area(p)->verticalScrollBar()->setValue(0);
    entries(p).first()->clue_input()->setFocus();
    for (int i = 1; i < entries(p).size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY(entries(p).at(i)->clue_input()->hasFocus());
      QVERIFY2(in_view(entries(p).at(i)), qPrintable(entries(p).at(i)->word_key()));
    }
  }

  void navigation_keys_left_alone() {
    WordPanel p;
    show_active(p);
    // No rows yet (one empty rebuild): Tab in the input goes on to Qt.
    p.update_from_grid(GridState());
    input(p)->setFocus();
    QTest::keyClick(input(p), Qt::Key_Tab);
    QVERIFY(!input(p)->hasFocus());

    p.add_words_with_clues({{QStringLiteral("rose"), QString()}, {QStringLiteral("lily"), QString()}});
    p.update_from_grid(GridState());
    QLineEdit* first = entries(p).first()->clue_input();
    first->setFocus();
    QTest::keyClicks(first, QStringLiteral("ab"));
    QTest::keyClick(first, Qt::Key_Left);
    QTest::keyClick(first, Qt::Key_X);
    QCOMPARE(first->text(), QStringLiteral("axb"));
    // Shift+Tab is Qt's: the focus goes back along the focus chain.
    QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(!first->hasFocus());
    QVERIFY(!input(p)->hasFocus());
    QVERIFY(!entries(p).last()->clue_input()->hasFocus());

    // Return in the word input still adds the word.
    input(p)->setFocus();
    type_and_return(p, QStringLiteral("iris"));
    QVERIFY(p.words().contains(QStringLiteral("IRIS")));
  }

  void tab_from_row_pending_deletion() {
    WordPanel p;
    show_active(p);
    p.add_words_with_clues({{QStringLiteral("rose"), QString()}, {QStringLiteral("lily"), QString()}});
    p.update_from_grid(grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1}}));
    QPointer<QLineEdit> old_field = entries(p).first()->clue_input();
    input(p)->setText(QStringLiteral("draft"));
    p.update_from_grid(GridState());  // ROSE's placed row leaves the list, deletion pending
    QVERIFY(old_field);
    old_field->setFocus();
    QTest::keyClick(old_field, Qt::Key_Tab);
    QVERIFY(input(p)->hasFocus());
    QVERIFY(!input(p)->hasSelectedText());
  }

  // Delete or Space on a row (reached with Shift+Tab from its clue field)
  // removes its word, and the focus goes to the row now in its place: the
  // one before when the last went, the word input when none is left. The
  // row goes only after its key handler is done.
  void keyboard_removal_hands_the_focus_on_data() {
    QTest::addColumn<int>("words");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focused");  // the phrase of the focused row, or "input"
    QTest::newRow("first, Delete") << 3 << 0 << int(Qt::Key_Delete) << "WORDB";
    QTest::newRow("middle, Space") << 3 << 1 << int(Qt::Key_Space) << "WORDC";
    QTest::newRow("last, Delete") << 3 << 2 << int(Qt::Key_Delete) << "WORDB";
    QTest::newRow("the only one, Space") << 1 << 0 << int(Qt::Key_Space) << "input";
    QTest::newRow("far down a long list") << 30 << 25 << int(Qt::Key_Delete) << "WORDAB";
  }

  void keyboard_removal_hands_the_focus_on() {
    QFETCH(int, words);
    QFETCH(int, removed);
    QFETCH(int, key);
    QFETCH(QString, focused);
    WordPanel p;
    show_active(p);
    p.resize(320, 300);
    connect(&p, &WordPanel::words_changed, this, [&p](const QStringList&) { p.update_from_grid(GridState()); });
    QList<std::pair<QString, QString>> data;
    for (int i = 0; i < words; ++i) data.append({numbered_phrase(i), QString()});
    p.add_words_with_clues(data);
    flush_deletes();
    QPointer<WordEntry> row = entries(p).at(removed);
    row->clue_input()->setFocus();
    QTest::keyClick(row->clue_input(), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(row->hasFocus());

    QTest::keyPress(row, Qt::Key(key));
    QVERIFY(!p.words().contains(row->word_key()));
    QVERIFY(row);
    QTest::keyRelease(row, Qt::Key(key));
    flush_deletes();
    QVERIFY(!row);
    QWidget* now = QApplication::focusWidget();
    QVERIFY(now);
    if (focused == "input") {
      QCOMPARE(now, input(p));
      return;
    }
    QCOMPARE(now, row_of(p, focused));
    const QWidget* viewport = scroll_area(p)->viewport();
    QVERIFY(viewport->rect().contains(QRect(now->mapTo(viewport, QPoint(0, 0)), now->size())));
    // And on: the next removal from there hands it on again.
    QTest::keyClick(now, Qt::Key_Delete);
    flush_deletes();
    QVERIFY(QApplication::focusWidget());
    QVERIFY(!p.words().contains(focused));
  }

  // A list emptied and filled again (as undo and redo do) gives the focus
  // back to the row of the same phrase, else to the row in its place.
  void refilled_list_gives_the_focus_back_data() {
    QTest::addColumn<bool>("in_clue");
    QTest::addColumn<QString>("gone");  // a phrase that does not come back
    QTest::newRow("row, same phrase back") << false << "";
    QTest::newRow("clue field, same phrase back") << true << "";
    QTest::newRow("row, phrase gone") << false << "WORDC";
  }

  void refilled_list_gives_the_focus_back() {
    QFETCH(bool, in_clue);
    QFETCH(QString, gone);
    WordPanel p;
    show_active(p);
    connect(&p, &WordPanel::words_changed, this, [&p](const QStringList&) { p.update_from_grid(GridState()); });
    QList<std::pair<QString, QString>> data;
    for (int i = 0; i < 4; ++i) data.append({numbered_phrase(i), QString()});
    p.add_words_with_clues(data);
    WordEntry* row = row_of(p, QStringLiteral("WORDC"));
    if (in_clue)
      row->clue_input()->setFocus();
    else
      row->setFocus();
    {
      const QSignalBlocker blocker(&p);
      p.clear_all();
    }
    QCOMPARE(QApplication::focusWidget(), input(p));
    data.removeIf([&gone](const auto& pair) { return pair.first == gone; });
    p.add_words_with_clues(data);
    flush_deletes();
    WordEntry* now = row_of(p, gone.isEmpty() ? QStringLiteral("WORDC") : QStringLiteral("WORDD"));
    QCOMPARE(QApplication::focusWidget(), in_clue ? static_cast<QWidget*>(now->clue_input()) : now);
  }

  // A clue longer than its field reads from its start while the field has
  // no focus: when the row is made, when a rebuild puts a new clue in it and
  // when the focus leaves it. Tab brings the caret in at the end.
  void long_clues_read_from_their_start() {
    WordPanel p;
    show_active(p);
    const QString long_clue = QStringLiteral("Something a class might describe as 'orbit', at some length");
    p.add_words_with_clues({{QStringLiteral("rose"), long_clue}, {QStringLiteral("lily"), long_clue}});
    p.update_from_grid(GridState());
    QLineEdit* rose = row_of(p, QStringLiteral("ROSE"))->clue_input();
    QLineEdit* lily = row_of(p, QStringLiteral("LILY"))->clue_input();
    QVERIFY(QFontMetrics(rose->font()).horizontalAdvance(long_clue) > rose->width());
    QCOMPARE(rose->cursorPosition(), 0);
    QCOMPARE(lily->cursorPosition(), 0);

    rose->setFocus();
    QTest::keyClick(rose, Qt::Key_Tab);
    QVERIFY(lily->hasFocus());
    QCOMPARE(lily->cursorPosition(), long_clue.size());
    QCOMPARE(rose->cursorPosition(), 0);
    QTest::keyClick(lily, Qt::Key_Backtab, Qt::ShiftModifier);  // to its row
    QCOMPARE(lily->cursorPosition(), 0);

    // A row made anew (as an undo does), its clue put in.
    p.clear_all();
    p.add_words_with_clues({{QStringLiteral("rose"), long_clue + QStringLiteral(" again")}});
    p.update_from_grid(GridState());
    QCOMPARE(row_of(p, QStringLiteral("ROSE"))->clue_input()->cursorPosition(), 0);
  }

  void update_keeps_unchanged_rows() {
    WordPanel p;
    show_active(p);
    p.add_words_with_clues({{QStringLiteral("rose"), QString()},
                            {QStringLiteral("lily"), QStringLiteral("White")},
                            {QStringLiteral("iris"), QString()}});
    p.update_from_grid(
        grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1}, {QStringLiteral("LILY"), Direction::DOWN, 2}}));
    QPointer<WordEntry> rose = row_of(p, QStringLiteral("ROSE"));
    QPointer<WordEntry> lily = row_of(p, QStringLiteral("LILY"));
    QPointer<WordEntry> iris = row_of(p, QStringLiteral("IRIS"));
    QPointer<SectionHeader> down = header(p, QStringLiteral("DOWN"));
    lily->clue_input()->setFocus();
    QTest::keyClicks(lily->clue_input(), QStringLiteral(" flower"));

    // Renumbered and moved to the other section, still placed: the same rows
    // with new badges. IRIS is now placed: a new row. The DOWN header stays.
    p.update_from_grid(grid_of({{QStringLiteral("IRIS"), Direction::ACROSS, 1},
                                {QStringLiteral("LILY"), Direction::DOWN, 2},
                                {QStringLiteral("ROSE"), Direction::DOWN, 3}}));
    flush_deletes();
    QVERIFY(!iris);
    QCOMPARE(row_of(p, QStringLiteral("ROSE")), rose.data());
    QCOMPARE(row_of(p, QStringLiteral("LILY")), lily.data());
    QCOMPARE(header(p, QStringLiteral("DOWN")), down.data());
    QCOMPARE(headers(p), (QStringList{"ACROSS", "DOWN"}));
    QStringList badges;
    for (WordEntry* e : entries(p)) badges << e->word_key() + QLatin1Char(' ') + badge(e);
    QCOMPARE(badges, (QStringList{"IRIS 1 Across", "LILY 2 Down", "ROSE 3 Down"}));
    // The order on screen is the order of the list: the headers and rows
    // drawn, top to bottom.
    QList<QWidget*> drawn = list(p)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    drawn.removeIf([&p](const QWidget* w) { return !w->isVisibleTo(&p); });
    std::stable_sort(drawn.begin(), drawn.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    QCOMPARE(drawn, (QList<QWidget*>{header(p, QStringLiteral("ACROSS")), entries(p).at(0),
                                     header(p, QStringLiteral("DOWN")), entries(p).at(1), entries(p).at(2)}));
    // The field being typed in keeps its text and the focus.
    QCOMPARE(lily->clue_input()->text(), QStringLiteral("White flower"));
    QVERIFY(lily->clue_input()->hasFocus());
    // Tab still walks the fields in list order.
    QTest::keyClick(lily->clue_input(), Qt::Key_Tab);
    QVERIFY(rose->clue_input()->hasFocus());
  }

  // The clue being typed stays exactly as typed whatever brings the list up
  // to date under it: its text (blanks at its ends included), caret,
  // selection and undo steps. It is stored stripped when the field is left,
  // and an undo that changes that very clue shows the stored clue.
  void typed_clue_stays_as_typed_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selected");  // characters selected back from the caret
    QTest::addColumn<QString>("update");
    const QStringList updates{QStringLiteral("layout"), QStringLiteral("renumbering"), QStringLiteral("growing list"),
                              QStringLiteral("unrelated undo"), QStringLiteral("undo taking most rows")};
    struct Typing {
      const char* name;
      QString typed;
      int cursor;
      int selected;
    };
    const QList<Typing> typings{
        {"trailing blank", QStringLiteral("a "), 2, 0},
        {"leading blank", QStringLiteral(" a"), 0, 0},
        {"blanks selected", QStringLiteral("a  b "), 3, 2},
        {"caret in the middle", QStringLiteral("a b"), 1, 0},
        {"trailing blank, caret before it", QStringLiteral("a "), 1, 0},
    };
    for (const Typing& t : typings)
      for (const QString& update : updates)
        QTest::addRow("%s, %s", t.name, qPrintable(update)) << t.typed << t.cursor << t.selected << update;
  }
  void typed_clue_stays_as_typed() {
    QFETCH(QString, typed);
    QFETCH(int, cursor);
    QFETCH(int, selected);
    QFETCH(QString, update);
    WordPanel p;
    show_active(p);
    // A long list, most of which an undo takes away: the rows that stay
    // move to a fresh list, in steps with the event loop running between.
    const bool long_list = update == QLatin1String("undo taking most rows");
    QList<std::pair<QString, QString>> first{{QStringLiteral("rose"), QString()},
                                             {QStringLiteral("lily"), QStringLiteral("White")},
                                             {QStringLiteral("iris"), QString()}};
    QList<Placed> first_placed{{QStringLiteral("ROSE"), Direction::ACROSS, 1},
                               {QStringLiteral("LILY"), Direction::DOWN, 2},
                               {QStringLiteral("IRIS"), Direction::ACROSS, 3}};
    for (int i = 0; long_list && i < 700; ++i) {
      first.append({numbered_phrase(i), QString()});
      first_placed.append({numbered_phrase(i), Direction::DOWN, i + 4});
    }
    p.add_words_with_clues(first);
    p.update_from_grid(grid_of(first_placed));
    QLineEdit* field = row_of(p, QStringLiteral("ROSE"))->clue_input();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, typed);
    // The caret and the selection are moved as the arrow keys move them.
    QTest::keyClick(field, Qt::Key_End);
    for (int i = typed.size(); i > cursor + selected; --i) QTest::keyClick(field, Qt::Key_Left);
    for (int i = 0; i < selected; ++i) QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    const int caret = field->cursorPosition();
    const QString selection = field->selectedText();
    QCOMPARE(caret, cursor);
    QCOMPARE(selection.size(), selected);

    if (update == QLatin1String("layout")) {
      p.update_from_grid(grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1},
                                  {QStringLiteral("LILY"), Direction::DOWN, 2},
                                  {QStringLiteral("IRIS"), Direction::ACROSS, 3}}));
    } else if (update == QLatin1String("renumbering")) {
      p.update_from_grid(grid_of({{QStringLiteral("IRIS"), Direction::ACROSS, 1},
                                  {QStringLiteral("ROSE"), Direction::DOWN, 2},
                                  {QStringLiteral("LILY"), Direction::DOWN, 3}}));
    } else if (update == QLatin1String("growing list")) {
      // A long batch goes on show in steps, the event loop running between.
      p.set_progress_handler([](int, int) {
        QCoreApplication::processEvents();
        return true;
      });
      QList<std::pair<QString, QString>> batch;
      QList<Placed> placed{{QStringLiteral("ROSE"), Direction::ACROSS, 1}};
      for (int i = 0; i < 600; ++i) {
        batch.append({numbered_phrase(i), QString()});
        placed.append({numbered_phrase(i), Direction::DOWN, i + 2});
      }
      p.add_words_with_clues(batch);
      p.update_from_grid(grid_of(placed));
      QCOMPARE(entries(p).size(), 603);
    } else {
      // The window writes the clue being typed first (stripped, as the
      // panel reads it), then lays the stored list over the panel's.
      QList<std::pair<QString, QString>> stored{{QStringLiteral("ROSE"), text::strip(typed)},
                                                {QStringLiteral("LILY"), QStringLiteral("Changed")}};
      QList<Placed> placed{{QStringLiteral("ROSE"), Direction::ACROSS, 1},
                           {QStringLiteral("LILY"), Direction::DOWN, 2}};
      for (int i = 0; long_list && i < 300; ++i) {
        stored.append({numbered_phrase(i), QString()});
        placed.append({numbered_phrase(i), Direction::DOWN, i + 3});
      }
      int steps = 0;
      p.set_progress_handler([&steps](int, int) {
        ++steps;
        QCoreApplication::processEvents();
        return true;
      });
      QSignalSpy finished(&p, &WordPanel::clues_changed);
      p.set_words_with_clues(stored);
      p.update_from_grid(grid_of(placed));
      QCOMPARE(row_of(p, QStringLiteral("LILY"))->clue_input()->text(), QStringLiteral("Changed"));
      QCOMPARE(entries(p).size(), stored.size());
      // Nothing finished the clue being typed.
      QCOMPARE(finished.size(), 0);
      if (long_list) QVERIFY(steps > 1);
    }
    flush_deletes();
    QCOMPARE(row_of(p, QStringLiteral("ROSE"))->clue_input(), field);
    QVERIFY(field->hasFocus());
    QCOMPARE(field->text(), typed);
    QCOMPARE(field->cursorPosition(), caret);
    QCOMPARE(field->selectedText(), selection);
    // The field's own undo still steps back through what was typed.
    QVERIFY(field->isUndoAvailable());
    field->undo();
    QCOMPARE(field->text(), QString());
    field->redo();
    QCOMPARE(field->text(), typed);

    // Left, the clue is stored stripped.
    QTest::keyClick(field, Qt::Key_Tab);
    QVERIFY(!field->hasFocus());
    QCOMPARE(*p.get_clues().find(QStringLiteral("ROSE")), text::strip(typed));

    // An undo that really changes this clue shows the stored clue, in the
    // field being edited too.
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QList<std::pair<QString, QString>> stored;
    for (const QString& word : p.words())
      stored.append({word, word == QLatin1String("ROSE") ? QStringLiteral("Thorny") : QString()});
    p.set_words_with_clues(stored);
    QCOMPARE(field->text(), QStringLiteral("Thorny"));
    QCOMPARE(*p.get_clues().find(QStringLiteral("ROSE")), QStringLiteral("Thorny"));
  }

  // The row being typed in moves between the placed rows and "Not placed"
  // (a layout after an added word, a Shake Up or an undo): the clue goes on
  // as typed, its blanks, caret, focus and Undo kept, in a row drawn, listed
  // and named as one of its new side.
  void typed_clue_stays_as_its_row_changes_sides_data() {
    QTest::addColumn<bool>("placed_before");
    QTest::addColumn<bool>("most_rows_go");  // an undo takes most of a long list
    QTest::newRow("placed to not placed") << true << false;
    QTest::newRow("not placed to placed") << false << false;
    QTest::newRow("placed to not placed, most rows going") << true << true;
    QTest::newRow("not placed to placed, most rows going") << false << true;
  }
  void typed_clue_stays_as_its_row_changes_sides() {
    QFETCH(bool, placed_before);
    QFETCH(bool, most_rows_go);
    WordPanel p;
    show_active(p);
    // LILY placed, ROSE placed or not, and the first `others` numbered phrases.
    const auto grid = [](bool rose_placed, int others) {
      QList<Placed> placed{{QStringLiteral("LILY"), Direction::DOWN, 1}};
      if (rose_placed) placed.append({QStringLiteral("ROSE"), Direction::ACROSS, 2});
      for (int i = 0; i < others; ++i) placed.append({numbered_phrase(i), Direction::DOWN, i + 3});
      return grid_of(placed);
    };
    QList<std::pair<QString, QString>> words{{QStringLiteral("rose"), QString()},
                                             {QStringLiteral("lily"), QStringLiteral("White")}};
    for (int i = 0; most_rows_go && i < 700; ++i) words.append({numbered_phrase(i), QString()});
    p.add_words_with_clues(words);
    p.update_from_grid(grid(placed_before, most_rows_go ? 700 : 0));
    QLineEdit* field = row_of(p, QStringLiteral("ROSE"))->clue_input();
    const QColor look_before = background_of(row_of(p, QStringLiteral("ROSE")));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("a "));
    QTest::keyClick(field, Qt::Key_Left);

    if (most_rows_go) {
      // The window writes the clue being typed (stripped), then lays the
      // stored list over the panel's; the rows that stay move to a fresh
      // list, in steps with the event loop running between.
      words.resize(2 + 300);
      words[0].second = QStringLiteral("a");
      p.set_progress_handler([](int, int) {
        QCoreApplication::processEvents();
        return true;
      });
      p.set_words_with_clues(words);
    }
    p.update_from_grid(grid(!placed_before, most_rows_go ? 300 : 0));
    flush_deletes();

    // The typing goes on where it was, in the field that has the focus.
    WordEntry* row = row_of(p, QStringLiteral("ROSE"));
    QVERIFY(row);
    field = row->clue_input();
    QVERIFY(field->hasFocus());
    QCOMPARE(field->text(), QStringLiteral("a "));
    QCOMPARE(field->cursorPosition(), 1);
    QTest::keyClick(field, Qt::Key_B);
    QCOMPARE(field->text(), QStringLiteral("ab "));
    QCOMPARE(field->cursorPosition(), 2);
    // Its own Undo takes it back, what was typed before the move too.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(field->text(), QStringLiteral("a "));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(field->text(), QString());
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(field->text(), QStringLiteral("ab "));

    // Listed, drawn and named as a row of its new side.
    QString section;
    for (QWidget* w : list_items(p)) {
      if (const auto* h = qobject_cast<SectionHeader*>(w)) section = h->title();
      if (w == row) break;
    }
    QCOMPARE(section, placed_before ? QStringLiteral("Not placed") : QStringLiteral("ACROSS"));
    QCOMPARE(row->is_placed(), !placed_before);
    QCOMPARE(badge(row), placed_before ? QStringLiteral("?") : QStringLiteral("2 Across"));
    WordEntry made_so(QStringLiteral("ROSE"), 2, QStringLiteral("Across"), !placed_before);
    made_so.resize(row->size());
    QVERIFY(background_of(row) != look_before);
    QCOMPARE(background_of(row), background_of(&made_so));
    QCOMPARE(field->placeholderText(), made_so.clue_input()->placeholderText());
    QCOMPARE(field->accessibleName(), made_so.clue_input()->accessibleName());
    QCOMPARE(row->accessibleName(), made_so.accessibleName());

    // Left, the clue is stored stripped.
    QSignalSpy finished(&p, &WordPanel::clues_changed);
    QTest::keyClick(field, Qt::Key_Tab);
    QVERIFY(!field->hasFocus());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(*p.get_clues().find(QStringLiteral("ROSE")), QStringLiteral("ab"));
  }

  // A stored list laid over the panel's (an undo): the rows of the phrases
  // that stay are kept and show the stored clues at once; words_changed
  // comes once when the list changed, and not when only clues did.
  void stored_list_replaces_the_panels() {
    WordPanel p;
    show_active(p);
    p.add_words_with_clues(
        {{QStringLiteral("rose"), QStringLiteral("Red")}, {QStringLiteral("lily"), QStringLiteral("White")}});
    // Until the layout comes, the counter says what is being listed.
    QCOMPARE(pill(p, "wordCountPill")->text(), QStringLiteral("Listing 2 words\u2026"));
    p.update_from_grid(
        grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1}, {QStringLiteral("LILY"), Direction::DOWN, 2}}));
    QCOMPARE(pill(p, "wordCountPill")->text(), QStringLiteral("2 words"));
    const QPointer<WordEntry> rose = row_of(p, QStringLiteral("ROSE"));
    const QPointer<WordEntry> lily = row_of(p, QStringLiteral("LILY"));
    QSignalSpy changed(&p, &WordPanel::words_changed);
    QSignalSpy clues(&p, &WordPanel::clues_changed);

    p.set_words_with_clues({{QStringLiteral("ROSE"), QStringLiteral("Thorny")}, {QStringLiteral("LILY"), QString()}});
    QCOMPARE(changed.size(), 0);
    QCOMPARE(rose->clue_input()->text(), QStringLiteral("Thorny"));
    QCOMPARE(lily->clue_input()->text(), QString());

    // A phrase that the word list would not take is left out, as from a batch.
    p.set_words_with_clues({{QStringLiteral("TULIP"), QStringLiteral("Two lips")},
                            {QStringLiteral("ROSE"), QStringLiteral("Thorny")},
                            {QStringLiteral("A1"), QString()}});
    const QStringList listed{QStringLiteral("TULIP"), QStringLiteral("ROSE")};
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toStringList(), listed);
    QCOMPARE(p.words(), listed);
    p.update_from_grid(
        grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1}, {QStringLiteral("TULIP"), Direction::DOWN, 2}}));
    flush_deletes();
    QCOMPARE(row_of(p, QStringLiteral("ROSE")), rose.data());
    QVERIFY(!lily);
    QCOMPARE(row_of(p, QStringLiteral("TULIP"))->clue_input()->text(), QStringLiteral("Two lips"));
    const ClueMap map = p.get_clues();
    QCOMPARE(map.size(), std::size_t{2});
    QCOMPARE(*map.find(QStringLiteral("ROSE")), QStringLiteral("Thorny"));
    QCOMPARE(*map.find(QStringLiteral("TULIP")), QStringLiteral("Two lips"));
    QCOMPARE(clues.size(), 0);
  }

  // The counter says that a long batch is being listed until its layout
  // comes; when the layouts end without one (the layout failed), it counts
  // the rows on show again.
  void counter_after_a_failed_layout() {
    WordPanel p;
    p.add_words_with_clues({{QStringLiteral("rose"), QString()}, {QStringLiteral("lily"), QString()}});
    p.update_from_grid(grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1}}));
    QCOMPARE(pill(p, "wordCountPill")->text(), QStringLiteral("2 words"));
    QList<std::pair<QString, QString>> batch;
    for (int i = 0; i < 300; ++i) batch.append({numbered_phrase(i), QString()});
    p.add_words_with_clues(batch);
    QCOMPARE(pill(p, "wordCountPill")->text(), QStringLiteral("Listing 302 words\u2026"));
    p.end_listing();
    QCOMPARE(pill(p, "wordCountPill")->text(), QStringLiteral("2 words"));
    QCOMPARE(pill(p, "acrossPill")->text(), QStringLiteral("1 across"));
    QCOMPARE(pill(p, "unplacedPill")->text(), QStringLiteral("1 unplaced"));
    // A layout that comes later counts them all.
    p.update_from_grid(grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1}}));
    QCOMPARE(pill(p, "wordCountPill")->text(), QStringLiteral("302 words"));
    p.end_listing();
    QCOMPARE(pill(p, "wordCountPill")->text(), QStringLiteral("302 words"));
  }

  void rebuilds_keep_one_filter_pair() {
    WordPanel p;
    p.add_words_with_clues({{QStringLiteral("rose"), QString()}});
    for (int i = 0; i < 5; ++i) p.update_from_grid(GridState());
    flush_deletes();
    QCOMPARE(p.findChildren<NavFilter*>().size(), 2);
  }

  // ---- long lists -----------------------------------------------------------------

  // A big batch, then most of it removed or its rows moved between sections:
  // after each update the list shows exactly the rows of the grid, in order,
  // each on show and laid out below the one before it as soon as the update
  // returns, and the rows that left are released.
  void long_list_updates_data() {
    QTest::addColumn<int>("words");
    QTest::addColumn<int>("kept");    // words still listed at the second update
    QTest::addColumn<int>("placed");  // of those, the ones the second grid places
    QTest::newRow("all placed again") << 400 << 400 << 400;
    QTest::newRow("most removed") << 400 << 30 << 30;
    QTest::newRow("placed rows become unplaced") << 400 << 400 << 150;
    QTest::newRow("removed and all unplaced") << 300 << 250 << 0;
  }
  void long_list_updates() {
    QFETCH(int, words);
    QFETCH(int, kept);
    QFETCH(int, placed);
    WordPanel p;
    show_active(p);
    QList<std::pair<QString, QString>> batch;
    QStringList phrases;
    for (int i = 0; i < words; ++i) {
      phrases << numbered_phrase(i);
      batch.append({phrases.last(), i % 7 ? QString() : QStringLiteral("Clue %1").arg(i)});
    }
    // The first `count` phrases placed, odd ones across and even ones down,
    // numbered in reverse list order.
    const auto grid_for = [&phrases](int count) {
      QList<Placed> words_placed;
      for (int i = 0; i < count; ++i)
        words_placed.append({phrases[i], i % 2 ? Direction::ACROSS : Direction::DOWN, count - i});
      return grid_of(words_placed);
    };
    // The headers and rows the list must show, in order.
    const auto expected = [&phrases](int listed, int count) {
      QStringList across, down, shown;
      for (int i = count - 1; i >= 0; --i)
        (i % 2 ? across : down) << QStringLiteral("%1 %2|%3").arg(count - i).arg(i % 2 ? "Across" : "Down", phrases[i]);
      if (!across.isEmpty()) shown << QStringLiteral("ACROSS") << across;
      if (!down.isEmpty()) shown << QStringLiteral("DOWN") << down;
      if (count < listed) shown << QStringLiteral("Not placed");
      for (int i = count; i < listed; ++i) shown << QStringLiteral("?|") + phrases[i];
      return shown;
    };
    const auto shown = [&p] {
      // The list's widget may be a fresh one after an update.
      QLayout* layout = list_layout(p);
      QStringList out;
      int bottom = -1;
      for (int i = 0; i < layout->count(); ++i) {
        QWidget* w = layout->itemAt(i)->widget();
        if (!w) {
          out << QStringLiteral("(stretch)");
          continue;
        }
        auto* row = qobject_cast<WordEntry*>(w);
        out << (row ? badge(row) + QLatin1Char('|') + row->word_key() : qobject_cast<SectionHeader*>(w)->title());
        if (!w->isVisibleTo(&p) || w->height() <= 0 || w->y() <= bottom) out.last() += QStringLiteral(" (misplaced)");
        bottom = w->geometry().bottom();
      }
      return out;
    };

    p.add_words_with_clues(batch);
    p.update_from_grid(grid_for(words));
    QCOMPARE(shown(), expected(words, words) << QStringLiteral("(stretch)"));
    QCOMPARE(row_of(p, phrases[7])->clue_input()->text(), QStringLiteral("Clue 7"));

    // A clue typed but not finished stays with its phrase, and its field
    // keeps the focus, in sight.
    for (int i = kept; i < words; ++i) click_remove(row_of(p, phrases[i]));
    QCOMPARE(p.words(), phrases.mid(0, kept));
    row_of(p, phrases[1])->clue_input()->setFocus();
    QTRY_VERIFY(row_of(p, phrases[1])->clue_input()->hasFocus());
    row_of(p, phrases[1])->clue_input()->setText(QStringLiteral("Typed"));
    p.update_from_grid(grid_for(placed));
    QCOMPARE(shown(), expected(kept, placed) << QStringLiteral("(stretch)"));
    QCOMPARE(row_of(p, phrases[1])->clue_input()->text(), QStringLiteral("Typed"));
    QVERIFY(row_of(p, phrases[1])->clue_input()->hasFocus());
    QWidget* viewport = scroll_area(p)->viewport();
    const QRect field(row_of(p, phrases[1])->clue_input()->mapTo(viewport, QPoint()),
                      row_of(p, phrases[1])->clue_input()->size());
    QVERIFY(viewport->rect().contains(field));
    QCOMPARE(row_of(p, phrases[7])->clue_input()->text(), QStringLiteral("Clue 7"));
    flush_deletes();
    QCOMPARE(list(p)->findChildren<WordEntry*>().size(), kept);
  }

  // A long update goes on show in steps with the progress handler between
  // them; an update asked for from the handler (the event loop runs there)
  // is shown once the running one is done, and a clearing waits too.
  void long_update_reports_progress_data() {
    QTest::addColumn<bool>("clear");  // the handler clears the list instead
    QTest::newRow("update from the handler") << false;
    QTest::newRow("clearing from the handler") << true;
  }
  void long_update_reports_progress() {
    QFETCH(bool, clear);
    WordPanel p;
    show_active(p);
    QList<std::pair<QString, QString>> batch;
    QList<Placed> all_across;
    for (int i = 0; i < 700; ++i) {
      batch.append({numbered_phrase(i), QString()});
      all_across.append({batch.last().first, Direction::ACROSS, i + 1});
    }
    p.add_words_with_clues(batch);
    QList<std::pair<int, int>> calls;
    bool reentered = false;
    p.set_progress_handler([&](int done, int total) {
      calls.append({done, total});
      if (reentered) return true;
      reentered = true;
      if (clear)
        p.clear_all();
      else
        p.update_from_grid(GridState());  // everything not placed
      return true;
    });
    p.update_from_grid(grid_of(all_across));

    QVERIFY(reentered);
    QVERIFY(calls.size() > 2);
    for (const auto& [done, total] : calls) QVERIFY(done > 0 && done <= total);
    QCOMPARE(calls.last().first, calls.last().second);  // the last call says it is done
    QCOMPARE(calls.first().second, 700);                // counted in rows, as the dialog names them
    if (clear) {
      QVERIFY(p.words().isEmpty());
      QVERIFY(entries(p).isEmpty());
      QVERIFY(headers(p).isEmpty());
      QCOMPARE(pill(p, "wordCountPill")->text(), QStringLiteral("No words yet"));
    } else {
      QCOMPARE(headers(p), QStringList{QStringLiteral("Not placed")});
      QCOMPARE(entries(p).size(), 700);
      QCOMPARE(entries(p).last()->word_key(), batch.last().first);
      QVERIFY(entries(p).last()->isVisibleTo(&p));
      QCOMPARE(pill(p, "unplacedPill")->text(), QStringLiteral("700 unplaced"));
    }
    flush_deletes();
    QCOMPARE(list(p)->findChildren<WordEntry*>().size(), clear ? 0 : 700);
  }

  // A long update whose progress handler stops it (the program is ending),
  // as its rows are made, as they go on show, or as the rows that stay move
  // to a fresh list: the update says so and asks nothing more of the
  // handler, and the list stays sound, laid out with each of its rows once
  // and no row of the panel's outside it, the counter saying that the words
  // are still being listed. The next update lists every phrase and shows
  // every row.
  void a_stopped_listing_is_finished_by_the_next_update_data() {
    QTest::addColumn<int>("stop_at");  // the handler's call that answers "stop"
    QTest::addColumn<bool>("most_rows_go");
    QTest::newRow("as rows are made") << 1 << false;
    QTest::newRow("as rows go on show") << 3 << false;
    QTest::newRow("as rows move to a fresh list") << 2 << true;
  }
  void a_stopped_listing_is_finished_by_the_next_update() {
    QFETCH(int, stop_at);
    QFETCH(bool, most_rows_go);
    WordPanel p;
    show_active(p);
    QList<std::pair<QString, QString>> words;
    for (int i = 0; i < (most_rows_go ? 800 : 700); ++i) words.append({numbered_phrase(i), QString()});
    if (most_rows_go) {
      // Listed whole first; then most of the list goes (an undo).
      p.add_words_with_clues(words);
      p.update_from_grid(GridState());
      words.resize(300);
      p.set_words_with_clues(words);
    } else {
      p.add_words_with_clues(words);
    }
    int calls = 0;
    p.set_progress_handler([&](int, int) {
      QCoreApplication::processEvents();
      return ++calls < stop_at;
    });
    QVERIFY(!p.update_from_grid(GridState()));
    QCOMPARE(calls, stop_at);

    QVERIFY(list_layout(p)->isEnabled());
    flush_deletes();
    const QList<WordEntry*> listed = entries(p);
    QVERIFY(std::count_if(listed.cbegin(), listed.cend(), [&p](WordEntry* e) { return e->isVisibleTo(&p); }) <
            words.size());
    QCOMPARE(QSet<WordEntry*>(listed.cbegin(), listed.cend()).size(), listed.size());
    QCOMPARE(list(p)->findChildren<WordEntry*>(Qt::FindDirectChildrenOnly).size(), listed.size());
    QVERIFY(pill(p, "wordCountPill")->text().startsWith(QStringLiteral("Listing")));

    p.set_progress_handler([](int, int) {
      QCoreApplication::processEvents();
      return true;
    });
    QVERIFY(p.update_from_grid(GridState()));
    flush_deletes();
    QStringList keys;
    for (WordEntry* e : entries(p)) {
      keys.append(e->word_key());
      QVERIFY(e->isVisibleTo(&p));
    }
    QCOMPARE(keys, p.words());
    QCOMPARE(headers(p), QStringList{QStringLiteral("Not placed")});
    QVERIFY(header(p, QStringLiteral("Not placed"))->isVisibleTo(&p));
    QCOMPARE(list(p)->findChildren<WordEntry*>(Qt::FindDirectChildrenOnly).size(), words.size());
    QCOMPARE(pill(p, "wordCountPill")->text(), QStringLiteral("%1 words").arg(words.size()));
  }

  // While a long update runs, the window paints the list between batches:
  // every widget that can be seen then stands in its own place, below the
  // one before it in the list.
  void long_update_never_shows_a_row_out_of_place() {
    WordPanel p;
    show_active(p);
    QList<std::pair<QString, QString>> batch;
    for (int i = 0; i < 1300; ++i) batch.append({numbered_phrase(i), QString()});
    // One row is on show already and stays.
    p.add_words_with_clues(batch.mid(0, 1));
    p.update_from_grid(GridState());
    p.add_words_with_clues(batch);
    // What can be seen of the list: each widget below the one before it.
    QStringList faults;
    QWidget* shown_list = list(p);
    QLayout* layout = list_layout(p);
    const auto check_places = [&] {
      int bottom = 0;
      for (int i = 0; i < layout->count(); ++i) {
        QWidget* w = layout->itemAt(i)->widget();
        if (!w || !w->isVisibleTo(&p) || !w->geometry().intersects(shown_list->rect())) continue;
        if (w->y() < bottom) faults << QStringLiteral("item %1 at y %2, above the one before it").arg(i).arg(w->y());
        bottom = w->geometry().bottom() + 1;
      }
    };
    int calls = 0;
    p.set_progress_handler([&](int, int) {
      ++calls;
      QCoreApplication::processEvents();
      check_places();
      return true;
    });
    p.update_from_grid(GridState());
    QVERIFY(calls > 2);
    check_places();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 3).join(QStringLiteral("; "))));
    QCOMPARE(entries(p).size(), 1300);
    for (WordEntry* e : entries(p)) QVERIFY(e->isVisibleTo(&p) && shown_list->rect().contains(e->geometry()));
  }

  // What reaches the screen after a long update, shown in batches, is what
  // the panel paints afresh: no row or part of one is left unpainted.
  void long_update_reaches_the_screen() {
    // The word field's caret, blinking, would make the screen and the
    // panel's own drawing differ whenever a blink falls between the two.
    const int flash_time = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([flash_time] { QApplication::setCursorFlashTime(flash_time); });
    WordPanel p;
    show_active(p);
    p.set_progress_handler([](int, int) {
      QCoreApplication::processEvents();
      return true;
    });
    QList<std::pair<QString, QString>> batch;
    for (int i = 0; i < 600; ++i)
      batch.append({QStringLiteral("WORD%1").arg(QChar(u'A' + i % 26)).repeated(1 + i / 26),
                    i % 3 ? QString() : QStringLiteral("Clue")});
    p.add_words_with_clues(batch);
    p.update_from_grid(GridState());
    QCOMPARE(entries(p).size(), 600);
    // Scrolled to the middle of the list, whose rows were shown in a later batch.
    scroll_area(p)->verticalScrollBar()->setValue(scroll_area(p)->verticalScrollBar()->maximum() / 2);
    const auto on_screen = [&p] {
      QCoreApplication::processEvents();
      return p.screen()->grabWindow(p.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    QTRY_COMPARE(on_screen(), p.grab().toImage().convertToFormat(QImage::Format_RGB32));
  }

  void import_refusal_data() {
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("adding");
    QTest::addColumn<bool>("refused");
    QTest::newRow("empty list filled") << 0 << 10000 << false;
    QTest::newRow("up to the limit") << 9990 << 10 << false;
    QTest::newRow("one past it") << 9990 << 11 << true;
    QTest::newRow("far past it") << 0 << 50000 << true;
  }
  void import_refusal() {
    QFETCH(int, listed);
    QFETCH(int, adding);
    QFETCH(bool, refused);
    QCOMPARE(WordPanel::import_refusal(listed, adding).isEmpty(), !refused);
  }

  // ---- scrolling to a section -------------------------------------------------

  void pill_scrolls_to_section() {
    WordPanel p;
    show_active(p);
    p.resize(320, 300);
    QList<std::pair<QString, QString>> batch;
    QList<Placed> placed;
    const QString letters = QStringLiteral("ABCDEFGHIJKL");
    for (int i = 0; i < 12; ++i) {
      const QString w = QString(letters[i]).repeated(3);
      batch.append({w, QString()});
      placed.append({w, i < 6 ? Direction::ACROSS : Direction::DOWN, i + 1});
    }
    p.add_words_with_clues(batch);
    p.update_from_grid(grid_of(placed));
    QScrollBar* bar = scroll_area(p)->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    SectionHeader* down = header(p, QStringLiteral("DOWN"));
    QVERIFY(down);
    const int expected = std::min(down->mapTo(list(p), QPoint(0, 0)).y(), bar->maximum());
    QVERIFY(expected > 0);
    QTest::mouseClick(pill(p, "downPill"), Qt::LeftButton);
    QCOMPARE(bar->value(), 0);  // on the next turn of the event loop
    QTRY_COMPARE(bar->value(), expected);
    QTest::mouseClick(pill(p, "acrossPill"), Qt::LeftButton);
    QTRY_COMPARE(bar->value(), 0);
    QTest::mouseClick(pill(p, "unplacedPill"), Qt::LeftButton);  // no such section: nothing moves
    QTest::qWait(10);
    QCOMPARE(bar->value(), 0);
  }

  // ---- rows and headers ---------------------------------------------------------

  void entry_row_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("spoken");  // the word as a screen reader names it
    QTest::newRow("placed") << "ROSE" << 3 << "Across" << true << "3 Across"
                            << "(4)"
                            << "Write a clue..."
                            << "3 Across ROSE (4)";
    QTest::newRow("phrase") << "ICE CREAM" << 12 << "Down" << true << "12 Down"
                            << "(8)"
                            << "Write a clue..."
                            << "12 Down ICE CREAM (8)";
    QTest::newRow("placed without number") << "ROSE" << 0 << "" << true << "?"
                                           << "(4)"
                                           << "Write a clue..."
                                           << "ROSE (4)";
    QTest::newRow("not placed") << "ROCK  ROLL" << 7 << "Down" << false << "?"
                                << "(8)"
                                << "Write a clue (will apply when placed)..."
                                << "ROCK  ROLL (8), not placed";
    QTest::newRow("code points") << QStringLiteral("𝔸𝔹 C") << 1 << "Across" << true << "1 Across"
                                 << "(3)"
                                 << "Write a clue..." << QStringLiteral("1 Across 𝔸𝔹 C (3)");
  }
  void entry_row() {
    QFETCH(QString, display);
    QFETCH(int, number);
    QFETCH(QString, direction);
    QFETCH(bool, placed);
    QFETCH(QString, badge);
    QFETCH(QString, length);
    QFETCH(QString, placeholder);
    QFETCH(QString, spoken);
    WordEntry e(display, number, direction, placed, QStringLiteral("  a  clue "));
    QCOMPARE(e.badge_text(), badge);
    QCOMPARE(e.phrase_text(), display);
    QCOMPARE(e.count_text(), length);
    // A screen reader hears what the row shows: the row is the button that
    // removes the word, and the clue field says whose clue it holds.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&e);
    QVERIFY(row);
    QCOMPARE(row->role(), QAccessible::Button);
    QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Remove ") + spoken);
    QAccessibleInterface* clue = QAccessible::queryAccessibleInterface(e.clue_input());
    QVERIFY(clue);
    QCOMPARE(clue->role(), QAccessible::EditableText);
    QCOMPARE(clue->text(QAccessible::Name), QStringLiteral("Clue for ") + spoken);
    QCOMPARE(clue->parent(), row);
    QCOMPARE(e.clue_input()->placeholderText(), placeholder);
    QCOMPARE(e.clue_input()->text(), QStringLiteral("  a  clue "));
    QCOMPARE(e.clue_text(), QStringLiteral("a  clue"));
    QCOMPARE(e.word_key(), display);
  }

  void long_phrases_stay_inside_the_sidebar() {
    // A phrase wider than its row is shortened in its label, so the row keeps
    // its letter count and remove button in view, and the other rows too.
    WordPanel p;
    show_active(p);
    p.add_words_with_clues({{QStringLiteral("supercalifragilisticexpialidocious"), QString()},
                            {QStringLiteral("the quick brown fox jumps over the lazy dog"), QString()},
                            {QStringLiteral("ice cream"), QString()}});
    p.update_from_grid(GridState());
    QWidget* viewport = scroll_area(p)->viewport();
    QTRY_VERIFY(entries(p).first()->isVisible());
    QCoreApplication::processEvents();
    for (WordEntry* e : entries(p)) {
      for (const QRect& part : {e->count_rect(), e->remove_button_rect()}) {
        QVERIFY2(!part.isEmpty(), qPrintable(e->word_key()));
        const QRect shown(e->mapTo(viewport, part.topLeft()), part.size());
        QVERIFY2(shown.right() < viewport->width(), qPrintable(e->word_key()));
      }
    }
    // A phrase that fits is shown whole; a longer one ends in "…" and shows
    // the whole phrase as its tool tip, over the phrase only.
    WordEntry* ice = row_of(p, QStringLiteral("ICE CREAM"));
    QCOMPARE(ice->shown_phrase(), QStringLiteral("ICE CREAM"));
    QCOMPARE(tool_tip_at(ice, ice->phrase_rect().center()), QString());
    for (const QString& phrase : {QStringLiteral("SUPERCALIFRAGILISTICEXPIALIDOCIOUS"),
                                  QStringLiteral("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG")}) {
      WordEntry* row = row_of(p, phrase);
      QCOMPARE(row->phrase_text(), phrase);
      QVERIFY2(row->shown_phrase().endsWith(QChar(0x2026)), qPrintable(row->shown_phrase()));
      QVERIFY(phrase.startsWith(row->shown_phrase().chopped(1)));
      QCOMPARE(tool_tip_at(row, row->phrase_rect().center()), phrase);
      QCOMPARE(tool_tip_at(row, row->count_rect().center()), QString());
    }
  }

  // The remove button is clicked with the mouse, or from the keyboard: Shift+Tab
  // from the clue field reaches the row, and Delete or Space removes it.
  void entry_remove_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("removed");
    QTest::newRow("two clicks on the button") << "click twice" << 2;
    QTest::newRow("click on the phrase") << "click phrase" << 0;
    QTest::newRow("pressed on the button, released beside it") << "press and leave" << 0;
    QTest::newRow("Delete") << "Delete" << 1;
    QTest::newRow("Space") << "Space" << 1;
  }
  void entry_remove() {
    QFETCH(QString, action);
    QFETCH(int, removed);
    WordEntry e(QStringLiteral("ICE CREAM"), 2, QStringLiteral("Down"));
    e.resize(300, e.sizeHint().height());
    e.show();
    e.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&e));
    QSignalSpy spy(&e, &WordEntry::remove_clicked);
    const QPoint button = e.remove_button_rect().center();
    if (action == QStringLiteral("click twice")) {
      QTest::mouseClick(&e, Qt::LeftButton, {}, button);
      QTest::mouseClick(&e, Qt::LeftButton, {}, button);
    } else if (action == QStringLiteral("click phrase")) {
      QTest::mouseClick(&e, Qt::LeftButton, {}, e.phrase_rect().center());
    } else if (action == QStringLiteral("press and leave")) {
      QTest::mousePress(&e, Qt::LeftButton, {}, button);
      QTest::mouseRelease(&e, Qt::LeftButton, {}, e.count_rect().center());
    } else {
      e.clue_input()->setFocus();
      QTRY_VERIFY(e.clue_input()->hasFocus());
      QTest::keyClick(e.clue_input(), Qt::Key_Backtab, Qt::ShiftModifier);
      QVERIFY(e.hasFocus());
      QTest::keyClick(&e, action == QStringLiteral("Delete") ? Qt::Key_Delete : Qt::Key_Space);
    }
    QCOMPARE(spy.count(), removed);
    for (const QList<QVariant>& signal : std::as_const(spy))
      QCOMPARE(signal.at(0).toString(), QStringLiteral("ICE CREAM"));
  }

  // A screen reader's Press on a row removes its word; the names follow a
  // new number.
  void screen_reader_press_removes_the_word() {
    WordPanel p;
    show_active(p);
    connect(&p, &WordPanel::words_changed, this, [&p](const QStringList& words) {
      QList<Placed> placed;
      int n = 1;
      for (const QString& w : words) placed.append({w, w == "ROSE" ? Direction::ACROSS : Direction::DOWN, n++});
      p.update_from_grid(grid_of(placed));
    });
    p.add_words_with_clues({{QStringLiteral("rose"), QString()}, {QStringLiteral("ice cream"), QString()}});
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(row_of(p, QStringLiteral("ICE CREAM")));
    QVERIFY(row);
    QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Remove 2 Down ICE CREAM (8)"));
    QAccessibleActionInterface* actions = row->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

    QAccessibleInterface* rose = QAccessible::queryAccessibleInterface(row_of(p, QStringLiteral("ROSE")));
    rose->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(p.words(), QStringList{QStringLiteral("ICE CREAM")});
    flush_deletes();
    QCOMPARE(entries(p).size(), 1);
    // Renumbered: the row and its clue field are named anew.
    QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Remove 1 Down ICE CREAM (8)"));
    QCOMPARE(QAccessible::queryAccessibleInterface(row_of(p, QStringLiteral("ICE CREAM"))->clue_input())
                 ->text(QAccessible::Name),
             QStringLiteral("Clue for 1 Down ICE CREAM (8)"));
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(p.words().isEmpty());
  }

  // In a long list the clue fields' names follow a renumbering a slice at a
  // time, with the event loop running between; each row names its new
  // number at once, and so does the field with the focus.
  void screen_reader_names_follow_a_long_renumbering() {
    WordPanel p;
    show_active(p);
    constexpr int count = 600;
    QList<std::pair<QString, QString>> batch;
    QStringList phrases;
    for (int i = 0; i < count; ++i) {
      phrases << numbered_phrase(i);
      batch.append({phrases.last(), QString()});
    }
    p.add_words_with_clues(batch);
    const auto numbered = [&phrases](bool reversed) {
      QList<Placed> placed;
      for (int i = 0; i < count; ++i) placed.append({phrases[i], Direction::DOWN, reversed ? count - i : i + 1});
      return grid_of(placed);
    };
    p.update_from_grid(numbered(false));
    WordEntry* first = row_of(p, phrases[0]);
    WordEntry* last = row_of(p, phrases[count - 1]);
    const auto name_of = [](QObject* object) {
      return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
    };
    QTRY_COMPARE(
        name_of(last->clue_input()),
        QStringLiteral("Clue for %1 Down %2 (%3)").arg(count).arg(phrases[count - 1]).arg(phrases[count - 1].size()));
    last->clue_input()->setFocus();

    p.update_from_grid(numbered(true));
    QCOMPARE(name_of(first),
             QStringLiteral("Remove %1 Down %2 (%3)").arg(count).arg(phrases[0]).arg(phrases[0].size()));
    QCOMPARE(name_of(last->clue_input()),
             QStringLiteral("Clue for 1 Down %1 (%2)").arg(phrases[count - 1]).arg(phrases[count - 1].size()));
    QTRY_COMPARE(name_of(first->clue_input()),
                 QStringLiteral("Clue for %1 Down %2 (%3)").arg(count).arg(phrases[0]).arg(phrases[0].size()));
  }

  void screen_reader_reads_rows_in_screen_order_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("first");  // each placed word: phrase, A(cross) or D(own), number
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("focused");  // the row whose clue field has the focus
    QTest::addColumn<int>("dropped");      // more words, listed and placed down, then taken away
    const QStringList three{"ROSE", "LILY", "IRIS"};
    QTest::newRow("new row above a kept one")
        << three << QStringList{"ROSE A 1"} << QStringList{"LILY A 1", "ROSE A 2"} << QString() << 0;
    QTest::newRow("renumbered") << three << QStringList{"ROSE A 1", "LILY A 2", "IRIS A 3"}
                                << QStringList{"IRIS A 1", "LILY A 2", "ROSE A 3"} << QString() << 0;
    QTest::newRow("section made above another")
        << three << QStringList{"LILY D 1"} << QStringList{"ROSE A 1", "LILY D 2"} << QString() << 0;
    QTest::newRow("rows change sections") << three << QStringList{"ROSE A 1", "LILY D 2", "IRIS D 3"}
                                          << QStringList{"LILY A 1", "IRIS A 2", "ROSE D 3"} << QString() << 0;
    QTest::newRow("focused row to not placed, another from it")
        << three << QStringList{"ROSE A 1", "LILY A 2"} << QStringList{"LILY A 1", "IRIS A 2"} << "ROSE" << 0;
    QTest::newRow("most rows going, the focused row moved first")
        << three << QStringList{"ROSE A 1", "LILY D 2"} << QStringList{"ROSE A 1", "LILY D 2"} << "LILY" << 300;
  }

  // A screen reader walking the panel meets the section headers and rows of
  // the list in the order in which they stand on screen, after layouts that
  // renumber rows, move them between sections and to or from "Not placed",
  // make sections and rows above those kept, or move the rows to a fresh
  // list; each row's place among its siblings is told as it is read.
  void screen_reader_reads_rows_in_screen_order() {
    QFETCH(QStringList, words);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, focused);
    QFETCH(int, dropped);
    WordPanel p;
    show_active(p);
    const auto grid = [](const QStringList& placed, int more) {
      QList<Placed> out;
      for (const QString& word : placed) {
        const QStringList parts = word.split(QLatin1Char(' '));
        out.append({parts[0], parts[1] == QLatin1String("A") ? Direction::ACROSS : Direction::DOWN, parts[2].toInt()});
      }
      for (int i = 0; i < more; ++i) out.append({numbered_phrase(i), Direction::DOWN, int(placed.size()) + i + 1});
      return grid_of(out);
    };
    QList<std::pair<QString, QString>> listed;
    for (const QString& word : words) listed.append({word, QString()});
    for (int i = 0; i < dropped; ++i) listed.append({numbered_phrase(i), QString()});
    p.add_words_with_clues(listed);
    p.update_from_grid(grid(first, dropped));
    if (!focused.isEmpty()) {
      row_of(p, focused)->clue_input()->setFocus();
      QTRY_VERIFY(row_of(p, focused)->clue_input()->hasFocus());
    }
    if (dropped > 0) {
      listed.resize(words.size());
      p.set_progress_handler([](int, int) {
        QCoreApplication::processEvents();
        return true;
      });
      p.set_words_with_clues(listed);
    }
    p.update_from_grid(grid(second, 0));
    flush_deletes();

    // The headers and rows as the reader meets them, walking the panel's
    // accessibility tree depth first; and each one's index as its parent
    // tells it.
    QList<QObject*> read;
    QStringList misplaced;
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* at) {
      for (int i = 0; i < at->childCount(); ++i) {
        QAccessibleInterface* child = at->child(i);
        if (!child) continue;
        if (at->indexOfChild(child) != i) misplaced << child->text(QAccessible::Name);
        QObject* object = child->object();
        if (qobject_cast<WordEntry*>(object) || qobject_cast<SectionHeader*>(object))
          read.append(object);
        else
          walk(child);
      }
    };
    walk(QAccessible::queryAccessibleInterface(&p));
    QCOMPARE(misplaced, QStringList());
    // The headers and rows drawn, top to bottom.
    QList<QWidget*> drawn = list(p)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    drawn.removeIf([&p](const QWidget* w) { return !w->isVisibleTo(&p); });
    std::sort(drawn.begin(), drawn.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    QCOMPARE(std::count_if(drawn.cbegin(), drawn.cend(), [](QWidget* w) { return qobject_cast<WordEntry*>(w); }),
             words.size());
    QCOMPARE(read, QList<QObject*>(drawn.cbegin(), drawn.cend()));
  }

  void screen_reader_press_waits_for_a_modal_dialog_data() {
    QTest::addColumn<Qt::WindowModality>("modality");
    QTest::addColumn<bool>("panel_in_dialog");
    QTest::addColumn<bool>("blocked");
    QTest::newRow("application-modal dialog over the panel") << Qt::ApplicationModal << false << true;
    QTest::newRow("window-modal dialog over the panel") << Qt::WindowModal << false << true;
    QTest::newRow("modeless dialog over the panel") << Qt::NonModal << false << false;
    QTest::newRow("the panel in the modal dialog") << Qt::ApplicationModal << true << false;
  }

  // While a modal dialog blocks the panel's window, a screen reader's Press
  // on a row removes nothing, as a click would not; once the dialog has
  // closed, it removes the word. A panel in the modal dialog itself is not
  // blocked by it.
  void screen_reader_press_waits_for_a_modal_dialog() {
    QFETCH(Qt::WindowModality, modality);
    QFETCH(bool, panel_in_dialog);
    QFETCH(bool, blocked);
    QWidget window;
    QDialog dialog(&window);
    auto* p = new WordPanel();
    (new QVBoxLayout(panel_in_dialog ? static_cast<QWidget*>(&dialog) : &window))->addWidget(p);
    connect(p, &WordPanel::words_changed, this, [p](const QStringList&) { p->update_from_grid(GridState()); });
    p->add_words_with_clues({{QStringLiteral("rose"), QString()}, {QStringLiteral("lily"), QString()}});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    dialog.setWindowModality(modality);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const auto press = [p](const QString& word) {
      QAccessibleInterface* row = QAccessible::queryAccessibleInterface(row_of(*p, word));
      QVERIFY(row && row->actionInterface());
      row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    press(QStringLiteral("ROSE"));
    QCOMPARE(p->words(), blocked ? QStringList({"ROSE", "LILY"}) : QStringList({"LILY"}));
    dialog.close();
    press(QStringLiteral("LILY"));
    QCOMPARE(p->words(), blocked ? QStringList({"ROSE"}) : QStringList());
  }

  // A click removes a row; the row that moves under the still pointer shows
  // its remove button lit and the pointing hand at once.
  void row_moving_under_the_pointer_shows_its_hover_look() {
    WordPanel p;
    show_active(p);
    connect(&p, &WordPanel::words_changed, this, [&p](const QStringList&) { p.update_from_grid(GridState()); });
    p.add_words_with_clues({{QStringLiteral("rose"), QString()},
                            {QStringLiteral("lily"), QString()},
                            {QStringLiteral("iris"), QString()}});
    flush_deletes();
    const QColor accent(ThemeManager::instance()->current().accent);
    // The remove button drawn lit: its circle in the accent colour, above the glyph.
    const auto lit = [&accent](WordEntry* e) {
      const QRect button = e->remove_button_rect();
      return e->grab().toImage().pixelColor(button.center().x(), button.top() + 3) == accent;
    };
    WordEntry* lily = row_of(p, QStringLiteral("LILY"));
    WordEntry* iris = row_of(p, QStringLiteral("IRIS"));
    const QPoint button = lily->remove_button_rect().center();
    const QPoint lily_place = lily->geometry().center();
    QTest::mouseMove(lily, button);
    QTRY_COMPARE(lily->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(lit(lily));
    QVERIFY(!lit(iris));
    QTest::mouseClick(lily, Qt::LeftButton, {}, button);
    QCOMPARE(p.words(), (QStringList{"ROSE", "IRIS"}));
    flush_deletes();
    QCOMPARE(iris->geometry().center(), lily_place);
    QCOMPARE(iris->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(lit(iris));
  }

  void entry_cursor_points_over_the_button_only() {
    WordEntry e(QStringLiteral("ICE CREAM"), 2, QStringLiteral("Down"));
    e.resize(300, e.sizeHint().height());
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QTest::mouseMove(&e, e.remove_button_rect().center());
    QTRY_COMPARE(e.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&e, e.phrase_rect().center());
    QTRY_COMPARE(e.cursor().shape(), Qt::ArrowCursor);
    // Also when the mouse goes from the button straight into the clue field.
    QTest::mouseMove(&e, e.remove_button_rect().center());
    QTRY_COMPARE(e.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(e.clue_input(), e.clue_input()->rect().center());
    QTRY_COMPARE(e.cursor().shape(), Qt::ArrowCursor);
  }

  void entry_clue_signal() {
    WordEntry e(QStringLiteral("ICE CREAM"), 2, QStringLiteral("Down"));
    QSignalSpy clue(&e, &WordEntry::clue_changed);
    QTest::keyClicks(e.clue_input(), QStringLiteral("cold"));
    QCOMPARE(clue.count(), 0);
    emit e.clue_input()->editingFinished();
    QCOMPARE(clue.count(), 1);
  }

  // ---- theme ----------------------------------------------------------------------

  void styles_follow_theme() {
    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Sunset"));
    WordPanel p;
    QVERIFY(input(p)->styleSheet().contains(QStringLiteral("background-color: #1E0C22;")));
    p.add_words_with_clues({{QStringLiteral("rose"), QString()}, {QStringLiteral("lily"), QString()}});
    p.update_from_grid(grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1}}));
    WordEntry* rose = row_of(p, QStringLiteral("ROSE"));
    QCOMPARE(background_of(rose), QColor(QStringLiteral("#3D1E45")));

    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Ocean"));
    QCOMPARE(background_of(rose), QColor(QStringLiteral("#1C3450")));
    QVERIFY(phrase_painted_in(rose, QColor(QStringLiteral("#B8E8E8"))));
    WordEntry* lily = row_of(p, QStringLiteral("LILY"));
    QCOMPARE(background_of(lily), QColor(QStringLiteral("#142840")));
    QVERIFY(phrase_painted_in(lily, QColor(QStringLiteral("#3A6070"))));
    QCOMPARE(rule_of(section_headers(p).first())->styleSheet(), QStringLiteral("background-color: #2E6E8E;"));
    QCOMPARE(pill(p, "wordCountPill")->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(pill(p, "downPill")->cursor().shape(), Qt::PointingHandCursor);

    // Rows built after the change take the new theme.
    p.update_from_grid(GridState());
    QCOMPARE(background_of(row_of(p, QStringLiteral("ROSE"))), QColor(QStringLiteral("#142840")));
    // A row created without a theme takes the current one.
    WordEntry loose(QStringLiteral("IRIS"), 1, QStringLiteral("Down"));
    QCOMPARE(background_of(&loose), QColor(QStringLiteral("#1C3450")));
  }

  void painted_backgrounds_match_theme() {
    // The type selectors must match the classes: check what is painted, with
    // the panel inside a window of another colour, as in the main window.
    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Sunset"));
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::green);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* p = new WordPanel(&window);
    p->setGeometry(10, 10, 320, 500);
    p->add_words_with_clues({{QStringLiteral("rose"), QString()}, {QStringLiteral("lily"), QString()}});
    p->update_from_grid(grid_of({{QStringLiteral("ROSE"), Direction::ACROSS, 1}}));
    window.resize(340, 520);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();
    QCOMPARE(shot.pixelColor(5, 5), QColor(Qt::green));
    QCOMPARE(shot.pixelColor(13, 13), QColor(QStringLiteral("#220E28")));
    WordEntry* rose = row_of(*p, QStringLiteral("ROSE"));
    const auto colour_in = [&](QWidget* w, QPoint at) { return shot.pixelColor(w->mapTo(&window, at)); };
    QCOMPARE(colour_in(rose, QPoint(rose->width() / 2, 4)), QColor(QStringLiteral("#3D1E45")));
    WordEntry* lily = row_of(*p, QStringLiteral("LILY"));
    QCOMPARE(colour_in(lily, QPoint(lily->width() / 2, 4)), QColor(QStringLiteral("#2D1433")));
    // Between the rows the list shows the panel colour.
    QCOMPARE(colour_in(rose, QPoint(rose->width() / 2, rose->height() + 2)), QColor(QStringLiteral("#220E28")));
    // The header's rule is one solid line in the border colour, also after
    // a theme change.
    QFrame* line = rule_of(section_headers(*p).first());
    const auto rule_colour = [&](const QImage& image) {
      return image.pixelColor(line->mapTo(&window, QPoint(line->width() / 2, 0)));
    };
    QCOMPARE(rule_colour(shot), QColor(QStringLiteral("#6B3A7A")));
    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Flower Garden"));
    const QImage after = window.grab().toImage();
    QCOMPARE(rule_colour(after), QColor(QStringLiteral("#E8A0C0")));
    QCOMPARE(after.pixelColor(13, 13), QColor(QStringLiteral("#F7CCE0")));
    QCOMPARE(after.pixelColor(rose->mapTo(&window, QPoint(rose->width() / 2, rose->height() + 2))),
             QColor(QStringLiteral("#F7CCE0")));
  }
};

QTEST_MAIN(TestWordPanel)
#include "test_word_panel.moc"
