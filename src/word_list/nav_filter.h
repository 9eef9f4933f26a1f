#pragma once
// Keyboard navigation of the word panel: Tab from the word input to the last
// clue field, Tab down the clue fields and back to the word input, Return or
// Enter in a clue field back to the word input.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QLineEdit;
class QWidget;

class NavFilter : public QObject {
  Q_OBJECT

 public:
  // What the filter is told of the list it moves through.
  struct Hooks {
    // The clue fields of the current rows, top to bottom; fields already
    // destroyed are left out.
    std::function<QList<QLineEdit*>()> clue_inputs;
    // The word input, or null once it is gone.
    std::function<QLineEdit*()> word_input;
    // Scrolls a row into view.
    std::function<void(QWidget*)> scroll_to;
  };

  NavFilter(bool is_word_input, Hooks hooks, QObject* parent = nullptr);

  bool eventFilter(QObject* obj, QEvent* event) override;

 private:
  QList<QLineEdit*> _clue_inputs() const;
  QLineEdit* _word_input() const;
  // Gives a clue field the focus and scrolls its row into view.
  void _focus_clue(QLineEdit* field, bool select_all) const;

  bool _is_word_input = false;
  Hooks _hooks;
};
