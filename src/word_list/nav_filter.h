#pragma once
// Keyboard navigation of the word panel: Tab from the word input to the last
// clue field, Tab down the clue fields and back to the word input, Return or
// Enter in a clue field back to the word input.

#include <QList>
#include <QObject>
#include <QPointer>

class QLineEdit;
class WordPanel;

class NavFilter : public QObject {
  Q_OBJECT

 public:
  NavFilter(bool is_word_input, WordPanel* parent_panel, QObject* parent = nullptr);

  bool eventFilter(QObject* obj, QEvent* event) override;

 private:
  // The clue fields of the panel's current rows, top to bottom; fields
  // already destroyed are left out.
  QList<QLineEdit*> _clue_inputs() const;
  QLineEdit* _word_input() const;
  // Gives a clue field the focus and scrolls its row into view.
  void _focus_clue(QLineEdit* field, bool select_all) const;

  bool _is_word_input = false;
  QPointer<WordPanel> _panel;
};
