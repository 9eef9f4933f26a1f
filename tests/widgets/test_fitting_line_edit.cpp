// The fitting line edit as the user and assistive technology meet it: which
// changes of its text it reports as the user's (typing, and each edit made
// through its accessibility interface) and which as the program's (setText,
// clear), the edits made through its accessibility interface made as the
// same edits by keys make them (Undo steps, caret, validator), and its
// accessibility interface read as a plain line edit's.

#include "widgets/fitting_line_edit.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <utility>

namespace {

// The two fields the interfaces are compared on: a plain line edit and a
// fitting one, of the same text, size and state.
struct Pair {
  QLineEdit plain;
  FittingLineEdit fitting;

  template <typename Set>
  void both(Set set) {
    set(plain);
    set(fitting);
  }
};

// An edit of `how` ("insert", "delete", "replace", or the whole value)
// through `access`, as assistive technology makes it.
void edit_through_accessibility(QAccessibleInterface* access, const QString& how, int start, int end,
                                const QString& given) {
  QAccessibleEditableTextInterface* edit = access->editableTextInterface();
  if (how == QLatin1String("insert"))
    edit->insertText(start, given);
  else if (how == QLatin1String("delete"))
    edit->deleteText(start, end);
  else if (how == QLatin1String("replace"))
    edit->replaceText(start, end, given);
  else
    access->setText(QAccessible::Value, given);
}

}  // namespace

class TestFittingLineEdit : public QObject {
  Q_OBJECT

 private slots:
  void user_and_program_changes_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("users");
    QTest::addColumn<bool>("through_accessibility");
    // The field holds "Old clue".
    QTest::newRow("typed") << "type" << QStringLiteral("Old clue!") << true << false;
    QTest::newRow("program's setText") << "setText" << QStringLiteral("New") << false << false;
    QTest::newRow("program's clear") << "clear" << QString() << false << false;
    QTest::newRow("accessible value") << "value" << QStringLiteral("New") << true << true;
    QTest::newRow("accessible value emptied") << "value empty" << QString() << true << true;
    QTest::newRow("accessible insert") << "insert" << QStringLiteral("Old clue!") << true << true;
    QTest::newRow("accessible insert past the end") << "insert far" << QStringLiteral("Old clue!") << true << true;
    QTest::newRow("accessible delete") << "delete" << QStringLiteral("clue") << true << true;
    QTest::newRow("accessible delete past the end") << "delete far" << QStringLiteral("Old ") << true << true;
    QTest::newRow("accessible replace") << "replace" << QStringLiteral("New clue") << true << true;
    QTest::newRow("accessible value unchanged") << "value same" << QStringLiteral("Old clue") << false << false;
    QTest::newRow("accessible name is no text") << "name" << QStringLiteral("Old clue") << false << false;
  }

  // What the field reports for each way its text changes: the user's text
  // (typed, or given through the accessibility interface) and, for the
  // latter, that it came that way; the program's text, nothing.
  void user_and_program_changes() {
    QFETCH(QString, how);
    QFETCH(QString, expected);
    QFETCH(bool, users);
    QFETCH(bool, through_accessibility);
    FittingLineEdit field(QStringLiteral("Old clue"));
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    QSignalSpy user(&field, &FittingLineEdit::user_text_changed);
    QSignalSpy outside(&field, &FittingLineEdit::text_set_through_accessibility);
    QSignalSpy changed(&field, &QLineEdit::textChanged);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&field);
    QVERIFY(access && access->textInterface() && access->editableTextInterface());
    QAccessibleEditableTextInterface* edit = access->editableTextInterface();

    if (how == QLatin1String("type")) {
      field.end(false);
      QTest::keyClicks(&field, QStringLiteral("!"));
    } else if (how == QLatin1String("setText")) {
      field.setText(expected);
    } else if (how == QLatin1String("clear")) {
      field.clear();
    } else if (how.startsWith(QLatin1String("value"))) {
      access->setText(QAccessible::Value, expected);
    } else if (how == QLatin1String("insert")) {
      edit->insertText(8, QStringLiteral("!"));
    } else if (how == QLatin1String("insert far")) {
      edit->insertText(50, QStringLiteral("!"));
    } else if (how == QLatin1String("delete")) {
      edit->deleteText(0, 4);
    } else if (how == QLatin1String("delete far")) {
      edit->deleteText(4, 50);
    } else if (how == QLatin1String("replace")) {
      edit->replaceText(0, 3, QStringLiteral("New"));
    } else if (how == QLatin1String("name")) {
      access->setText(QAccessible::Name, QStringLiteral("Clue"));
    }

    QCOMPARE(field.text(), expected);
    QCOMPARE(changed.count(), expected == QLatin1String("Old clue") ? 0 : 1);
    QCOMPARE(user.count(), users ? 1 : 0);
    if (users) QCOMPARE(user.at(0).at(0).toString(), expected);
    QCOMPARE(outside.count(), through_accessibility ? 1 : 0);
    if (through_accessibility) QCOMPARE(outside.at(0).at(0).toString(), expected);
  }

  // A value that the field's validator does not take whole is refused, as a
  // line edit's own interface refuses it.
  void accessible_value_meets_the_validator() {
    FittingLineEdit field(QStringLiteral("12"));
    field.setValidator(new QIntValidator(0, 99, &field));
    QSignalSpy user(&field, &FittingLineEdit::user_text_changed);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&field);
    access->setText(QAccessible::Value, QStringLiteral("abc"));
    QCOMPARE(field.text(), QStringLiteral("12"));
    QCOMPARE(user.count(), 0);
    access->setText(QAccessible::Value, QStringLiteral("34"));
    QCOMPARE(field.text(), QStringLiteral("34"));
    QCOMPARE(user.count(), 1);
  }

  void accessible_edits_are_typed_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");
    // "abcd" was typed, and the caret moved back to 2.
    QTest::newRow("insert at the caret") << "insert" << 2 << 2 << "X"
                                         << "abXcd" << 3;
    QTest::newRow("insert before the caret") << "insert" << 0 << 0 << "XY"
                                             << "XYabcd" << 2;
    QTest::newRow("insert past the end") << "insert" << 50 << 50 << "X"
                                         << "abcdX" << 5;
    QTest::newRow("delete") << "delete" << 1 << 3 << ""
                            << "ad" << 1;
    QTest::newRow("delete past the end") << "delete" << 3 << 50 << ""
                                         << "abc" << 3;
    QTest::newRow("replace") << "replace" << 1 << 3 << "XYZ"
                             << "aXYZd" << 4;
    QTest::newRow("value") << "value" << 0 << 0 << "new"
                           << "new" << 3;
  }

  // An edit made through the accessibility interface is the field's own, as
  // typing is: the caret lands after what it put in (where the edit was),
  // and the field's Undo takes back that edit alone, leaving what was typed
  // before it.
  void accessible_edits_are_typed() {
    QFETCH(QString, how);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QFETCH(int, caret);
    FittingLineEdit field;
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.setFocus();
    QTest::keyClicks(&field, QStringLiteral("abcd"));
    QTest::keyClick(&field, Qt::Key_Left);
    QTest::keyClick(&field, Qt::Key_Left);
    QCOMPARE(field.cursorPosition(), 2);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&field);
    edit_through_accessibility(access, how, start, end, given);

    QCOMPARE(field.text(), expected);
    QCOMPARE(field.cursorPosition(), caret);
    QCOMPARE(access->textInterface()->cursorPosition(), caret);
    QVERIFY(field.isUndoAvailable());
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(field.text(), QStringLiteral("abcd"));
    QTest::keyClick(&field, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(field.text(), expected);
  }

  void accessible_edits_refused_as_keys_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("read_only");
    QTest::addColumn<QString>("expected");
    // "12" in a field for 0 to 99, the caret at 1.
    QTest::newRow("replace by words") << "replace" << 0 << 2 << "not a number" << false << "12";
    QTest::newRow("insert a letter") << "insert" << 1 << 1 << "x" << false << "12";
    QTest::newRow("insert past the top") << "insert" << 2 << 2 << "5" << false << "12";
    QTest::newRow("read-only, insert") << "insert" << 1 << 1 << "3" << true << "12";
    QTest::newRow("read-only, delete") << "delete" << 0 << 1 << "" << true << "12";
    QTest::newRow("read-only, value") << "value" << 0 << 0 << "34" << true << "12";
    // What keys may give, the interface gives too.
    QTest::newRow("replace by a number") << "replace" << 0 << 1 << "3" << false << "32";
    QTest::newRow("delete all") << "delete" << 0 << 2 << "" << false << "";
  }

  // What keys may not put into the field, the accessibility interface may
  // not either: text the field's validator refuses, and any change of a
  // read-only field. A refused edit leaves the text, the caret and the
  // selection as they were, and tells nothing.
  void accessible_edits_refused_as_keys() {
    QFETCH(QString, how);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, given);
    QFETCH(bool, read_only);
    QFETCH(QString, expected);
    FittingLineEdit field(QStringLiteral("12"));
    field.setValidator(new QIntValidator(0, 99, &field));
    field.setReadOnly(read_only);
    field.setCursorPosition(1);
    QSignalSpy user(&field, &FittingLineEdit::user_text_changed);
    QSignalSpy outside(&field, &FittingLineEdit::text_set_through_accessibility);
    QSignalSpy changed(&field, &QLineEdit::textChanged);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&field);
    edit_through_accessibility(access, how, start, end, given);

    QCOMPARE(field.text(), expected);
    const bool taken = expected != QLatin1String("12");
    QCOMPARE(changed.count(), taken ? 1 : 0);
    QCOMPARE(user.count(), taken ? 1 : 0);
    QCOMPARE(outside.count(), taken ? 1 : 0);
    if (!taken) {
      QCOMPARE(field.cursorPosition(), 1);
      QVERIFY(!field.hasSelectedText());
      QVERIFY(!field.isUndoAvailable());
    }
  }

  void accessible_edits_undo_as_keys_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("emptied");  // the typed text deleted by keys before the edit
    QTest::addColumn<QString>("typed_after");
    // "abcd" was typed, and the caret stands after it.
    QTest::newRow("paste at the caret") << "insert" << 4 << 4 << "XY" << false << "";
    QTest::newRow("paste at the caret, typing after") << "insert" << 4 << 4 << "XY" << false << "z";
    QTest::newRow("paste before the caret, typing after") << "insert" << 1 << 1 << "XY" << false << "z";
    QTest::newRow("paste into a field emptied by keys") << "insert" << 0 << 0 << "XY" << true << "";
    QTest::newRow("replace") << "replace" << 1 << 3 << "XY" << false << "";
    QTest::newRow("replace, typing after") << "replace" << 1 << 3 << "XY" << false << "z";
    QTest::newRow("value, typing after") << "value" << 0 << 0 << "new" << false << "z";
    QTest::newRow("delete at the caret") << "delete" << 3 << 4 << "" << false << "";
    QTest::newRow("delete, typing after") << "delete" << 1 << 3 << "" << false << "z";
    QTest::newRow("value emptied, typing after") << "value" << 0 << 0 << "" << false << "z";
  }

  // An edit made through the accessibility interface is a step of the
  // field's Undo as the same edit by keys is: text put in as a paste
  // (Ctrl+V), text taken out as Delete on a selection. One Undo takes a
  // paste back to the text before it, also right after typing; what is typed
  // after the edit is a step of its own as after Ctrl+V. Undo and Redo go
  // through the same texts, with the caret in the same places, either way.
  void accessible_edits_undo_as_keys() {
    QFETCH(QString, how);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, given);
    QFETCH(bool, emptied);
    QFETCH(QString, typed_after);
    // What the field shows after the edit, after each Undo and then after
    // each Redo: the text and the caret.
    const auto steps = [&](bool through_accessibility) {
      QStringList shown;
      FittingLineEdit field;
      field.show();
      if (!QTest::qWaitForWindowActive(&field)) return shown;
      const auto note = [&] { shown << field.text() + QLatin1Char('|') + QString::number(field.cursorPosition()); };
      QTest::keyClicks(&field, QStringLiteral("abcd"));
      if (emptied) {
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&field, Qt::Key_Delete);
      }
      note();
      if (through_accessibility) {
        edit_through_accessibility(QAccessible::queryAccessibleInterface(&field), how, start, end, given);
      } else {
        // The caret or the selection put in place by keys, then Ctrl+V, or
        // Delete.
        if (how == QLatin1String("value")) {
          QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        } else {
          QTest::keyClick(&field, Qt::Key_Home);
          for (int i = 0; i < start; ++i) QTest::keyClick(&field, Qt::Key_Right);
          for (int i = start; i < end; ++i) QTest::keyClick(&field, Qt::Key_Right, Qt::ShiftModifier);
        }
        if (given.isEmpty()) {
          QTest::keyClick(&field, Qt::Key_Delete);
        } else {
          QGuiApplication::clipboard()->setText(given);
          QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        }
      }
      QTest::keyClicks(&field, typed_after);
      note();
      for (int i = 0; i < 10 && field.isUndoAvailable(); ++i) {
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        note();
      }
      for (int i = 0; i < 10 && field.isRedoAvailable(); ++i) {
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        note();
      }
      return shown;
    };
    const QStringList by_keys = steps(false);
    const QStringList through_accessibility = steps(true);
    QVERIFY(by_keys.size() > 3);
    // The text before the edit, then the edit as wanted.
    QVERIFY(by_keys.at(1) != by_keys.at(0));
    if (typed_after.isEmpty())
      QCOMPARE(by_keys.at(2).section(QLatin1Char('|'), 0, 0), by_keys.at(0).section(QLatin1Char('|'), 0, 0));
    QCOMPARE(through_accessibility, by_keys);
  }

  void reads_as_a_line_edit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("echo");
    QTest::newRow("words") << QStringLiteral("A red flower. It grows in gardens") << int(QLineEdit::Normal);
    QTest::newRow("empty, its placeholder told") << QString() << int(QLineEdit::Normal);
    QTest::newRow("password") << QStringLiteral("secret words") << int(QLineEdit::Password);
    QTest::newRow("no echo") << QStringLiteral("secret words") << int(QLineEdit::NoEcho);
  }

  // Assistive technology reads the field as it reads a plain line edit of
  // the same text and state: its role, state, names, text, caret, selection
  // and the characters under points.
  void reads_as_a_line_edit() {
    QFETCH(QString, text);
    QFETCH(int, echo);
    Pair pair;
    pair.both([&](QLineEdit& field) {
      field.setText(text);
      field.setEchoMode(QLineEdit::EchoMode(echo));
      field.setPlaceholderText(QStringLiteral("Write a clue..."));
      field.setAccessibleName(QStringLiteral("Clue"));
      field.setReadOnly(echo == QLineEdit::NoEcho);
      field.setFixedSize(400, 30);
      field.show();
      QVERIFY(QTest::qWaitForWindowExposed(&field));
      if (!text.isEmpty()) field.setSelection(2, 3);
    });
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(&pair.plain);
    QAccessibleInterface* fitting = QAccessible::queryAccessibleInterface(&pair.fitting);
    QVERIFY(plain && fitting);
    QCOMPARE(fitting->role(), plain->role());
    const QAccessible::State want = plain->state();
    const QAccessible::State got = fitting->state();
    QCOMPARE(got.editable, want.editable);
    QCOMPARE(got.readOnly, want.readOnly);
    QCOMPARE(got.passwordEdit, want.passwordEdit);
    QCOMPARE(got.selectableText, want.selectableText);
    QCOMPARE(got.focusable, want.focusable);
    for (const QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
      QCOMPARE(fitting->text(t), plain->text(t));

    QAccessibleTextInterface* read = fitting->textInterface();
    QAccessibleTextInterface* model = plain->textInterface();
    QVERIFY(read && model && fitting->editableTextInterface());
    QCOMPARE(read->characterCount(), model->characterCount());
    QCOMPARE(read->cursorPosition(), model->cursorPosition());
    QCOMPARE(read->selectionCount(), model->selectionCount());
    int start = 0;
    int end = 0;
    int model_start = 0;
    int model_end = 0;
    read->selection(0, &start, &end);
    model->selection(0, &model_start, &model_end);
    QCOMPARE(std::pair(start, end), std::pair(model_start, model_end));
    QCOMPARE(read->text(1, 6), model->text(1, 6));
    QCOMPARE(read->text(6, 1), model->text(6, 1));
    for (const QAccessible::TextBoundaryType boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                         QAccessible::SentenceBoundary, QAccessible::LineBoundary}) {
      for (const int offset : {-2, 0, 5, 16, 30}) {
        const auto compare = [&](auto reader) {
          start = end = model_start = model_end = 0;
          QCOMPARE((read->*reader)(offset, boundary, &start, &end),
                   (model->*reader)(offset, boundary, &model_start, &model_end));
          QCOMPARE(std::pair(start, end), std::pair(model_start, model_end));
        };
        compare(&QAccessibleTextInterface::textAtOffset);
        compare(&QAccessibleTextInterface::textBeforeOffset);
        compare(&QAccessibleTextInterface::textAfterOffset);
      }
    }
    for (const int x : {0, 10, 60, 200, 399}) {
      const QPoint at(x, 15);
      QCOMPARE(read->offsetAtPoint(pair.fitting.mapToGlobal(at)), model->offsetAtPoint(pair.plain.mapToGlobal(at)));
    }
    if (echo != QLineEdit::Normal) QCOMPARE(read->characterRect(1), QRect());

    // The caret and the selection set through the interface.
    pair.both([&](QLineEdit& field) {
      QAccessibleTextInterface* it = QAccessible::queryAccessibleInterface(&field)->textInterface();
      it->setCursorPosition(3);
      if (!text.isEmpty()) it->addSelection(1, 4);
    });
    QCOMPARE(pair.fitting.selectionStart(), pair.plain.selectionStart());
    QCOMPARE(pair.fitting.selectedText(), pair.plain.selectedText());
    pair.both(
        [&](QLineEdit& field) { QAccessible::queryAccessibleInterface(&field)->textInterface()->removeSelection(0); });
    QCOMPARE(pair.fitting.hasSelectedText(), pair.plain.hasSelectedText());
    QCOMPARE(pair.fitting.cursorPosition(), pair.plain.cursorPosition());
  }

  void character_rects_cover_the_drawn_characters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("caret_at_end");
    QTest::newRow("from the start") << QStringLiteral("MOWWOM MOW") << false;
    QTest::newRow("scrolled to its end") << QString(QStringLiteral("MOWWOM ")).repeated(12) << true;
  }

  // Each character's rectangle stands where the field draws it: the field
  // puts the caret at its left edge for a point just inside it, and at its
  // right edge for a point just inside that; it lies across the field's line.
  void character_rects_cover_the_drawn_characters() {
    QFETCH(QString, text);
    QFETCH(bool, caret_at_end);
    FittingLineEdit field(text);
    field.setFixedSize(200, 30);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    if (caret_at_end)
      field.end(false);
    else
      field.home(false);
    field.repaint();
    QAccessibleTextInterface* read = QAccessible::queryAccessibleInterface(&field)->textInterface();
    const QRect drawn_on(field.mapToGlobal(QPoint()), field.size());
    int told = 0;
    for (int i = 0; i < text.size(); ++i) {
      if (text.at(i) == QLatin1Char(' ')) continue;
      const QRect r = read->characterRect(i);
      QVERIFY2(r.width() > 4, qPrintable(QString::number(i)));
      // Characters scrolled out of the field are not checked.
      if (!drawn_on.contains(r)) continue;
      ++told;
      QVERIFY(r.top() <= drawn_on.center().y() && r.bottom() >= drawn_on.center().y());
      QCOMPARE(read->offsetAtPoint(QPoint(r.left() + 1, r.center().y())), i);
      QCOMPARE(read->offsetAtPoint(QPoint(r.right() - 1, r.center().y())), i + 1);
    }
    QVERIFY(told > 5);
    QCOMPARE(read->characterRect(int(text.size())), QRect());
  }
};

QTEST_MAIN(TestFittingLineEdit)
#include "test_fitting_line_edit.moc"
