#pragma once
// One row of the word panel: badge (number and direction, or "?"), the
// phrase with its letter count, a remove button and an inline clue field.

#include "ui/theme.h"

#include <QFrame>
#include <QRect>
#include <QString>

class ElidingLabel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;

class WordEntry : public QFrame {
  Q_OBJECT

 public:
  // Without a theme the row takes the theme manager's current theme. A row
  // made with a parent is styled by the style sheet of the list it goes into
  // (WordEntry::style_rules there); a row without one styles itself.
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
  // Where the remove button is, in the row's coordinates.
  QRect remove_button_rect() const;

  void update_theme(const Theme& theme);
  // The style sheet rules of every row, placed or not, in a theme.
  static QString style_rules(const Theme& theme);
  // Shows a new number and direction label (the badge of a renumbered entry).
  void set_badge(int number, const QString& direction_label);

 protected:
  void paintEvent(QPaintEvent* event) override;

 signals:
  void remove_clicked(const QString& display_text);
  void clue_changed();

 private:
  void _apply_theme(const Theme& theme);

  QString _display_text;
  bool _placed = true;
  bool _styled_by_list = false;
  const Theme* _theme = nullptr;
  QLabel* _badge = nullptr;
  QSpacerItem* _sep_item = nullptr;
  ElidingLabel* _word_label = nullptr;
  QLabel* _len_label = nullptr;
  QPushButton* _remove_btn = nullptr;
  QLineEdit* _clue_input = nullptr;

  friend class TestWordPanel;
};
