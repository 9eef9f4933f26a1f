#pragma once
// One row of the word panel: badge (number and direction, or "?"), the
// phrase with its letter count, a remove button and an inline clue field.
// The row draws its badge, phrase, count and remove button itself, in room
// its layout keeps for them; only the clue field is a widget of its own
// (a long list has thousands of rows, and every widget costs memory and
// time). The row's frame and its clue field look as RowLook gives them.
// To a screen reader the row is its remove button (named "Remove" and the
// word, with a Press action that a modal dialog over the row's window
// refuses, as it does a click), holding the clue field ("Clue for" the
// word); the row's accessibility interface is made only when one is asked
// for.

#include "ui/theme.h"
#include "widgets/fitting_line_edit.h"

#include <QFont>
#include <QFrame>
#include <QRect>
#include <QString>

class QLineEdit;
class QSpacerItem;

class WordEntry : public QFrame {
  Q_OBJECT

 public:
  // Without a theme the row takes the theme manager's current theme.
  explicit WordEntry(const QString& display_text, int number = 0, const QString& direction_label = QString(),
                     bool placed = true, const QString& clue = QString(), const Theme* theme = nullptr,
                     QWidget* parent = nullptr);
  ~WordEntry() override;

  // The clue field's text without white space at either end.
  QString clue_text() const;
  // The phrase the row was built for: the key of its clue.
  const QString& word_key() const { return _display_text; }
  bool is_placed() const { return _placed; }
  QLineEdit* clue_input() const { return _clue_input; }
  // Puts a clue in the clue field. A field without the focus shows its clue
  // from the start; the caret goes to the end when the keyboard brings the
  // focus in.
  void set_clue(const QString& clue);
  // Shows the stored clue `clue`, unless the field holds it already as the
  // store keeps clues (without white space at either end): the text being
  // typed, its caret, selection and undo steps are never replaced by the
  // same clue normalised.
  void show_stored_clue(const QString& clue);

  // What the row shows and where, in the row's coordinates (read by the
  // tests as a user reads the row): the badge, the whole phrase, the phrase
  // as drawn at the row's present width (ending in "…" when it does not
  // fit), the letter count, and the places of the phrase, the count and the
  // remove button.
  const QString& badge_text() const { return _badge_text; }
  const QString& phrase_text() const { return _display_text; }
  QString shown_phrase() const;
  const QString& count_text() const { return _count_text; }
  QRect phrase_rect() const;
  QRect count_rect() const;
  QRect remove_button_rect() const;

  // What a screen reader calls the row's word: its number and direction
  // (or that it is not placed), the phrase and its letter count.
  QString spoken_label() const;
  // Removes the row's word, as its remove button does.
  void press_remove();

  void update_theme(const Theme& theme);
  // Shows a new number and direction label (the badge of a renumbered entry).
  // The row's and its clue field's accessible names follow when
  // update_spoken_names is called (at once for a row with the focus; the
  // row's own accessible interface names it as it is now meanwhile).
  void set_badge(int number, const QString& direction_label);
  // Moves the row to the other side of placed and not placed: it is drawn,
  // and its clue field looks and is named, as a row made so (a not placed
  // row's badge is "?"; set_badge gives a placed one its number). What the
  // clue field holds, its caret, selection and undo steps stay as they are.
  void set_placed(bool placed);
  // Gives the row and its clue field the accessible names of its badge, if
  // a new badge has come since they were given.
  void update_spoken_names();
  bool spoken_names_stale() const { return _names_stale; }

  // Whether the clue field's text has changed since the row was made or
  // since the last call.
  bool take_clue_edited();

 signals:
  void remove_clicked(const QString& display_text);
  void clue_changed();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  class PartRoom;

  void _apply_theme(const Theme& theme);
  void _set_hovered(bool hovered);
  void _update_accessible_name();
  // Whether any of the row lies inside its parents, up to the window (a
  // row of a long list is mostly scrolled out of sight).
  bool _in_sight() const;
  bool _clue_has_focus() const;

  QString _display_text;
  QString _badge_text;
  QString _count_text;
  bool _placed = true;
  bool _hovered = false;      // the mouse is over the remove button
  bool _pressed = false;      // the remove button is held down
  bool _names_stale = false;  // the accessible names lag behind the badge
  bool _clue_edited = false;  // the clue field's text changed since asked
  const Theme* _theme = nullptr;
  QFont _badge_font;
  QFont _phrase_font;
  QFont _count_font;
  QFont _button_font;
  PartRoom* _badge_room = nullptr;
  QSpacerItem* _sep_item = nullptr;
  PartRoom* _phrase_room = nullptr;
  PartRoom* _count_room = nullptr;
  PartRoom* _button_room = nullptr;
  FittingLineEdit* _clue_input = nullptr;
};
