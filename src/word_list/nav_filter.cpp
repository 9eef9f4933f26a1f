/*
 * Turns Tab, Return and Enter presses into focus moves between the word input and the clue fields.
 * A flag fixed at construction says which of the two the filter serves. The hooks are asked again
 * at each press that needs them, so rows may come and go in between. Returning true keeps the key
 * from the field.
 */
#include "word_list/nav_filter.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

NavFilter::NavFilter(bool is_word_input, Hooks hooks, QObject* parent)
    : QObject(parent), _is_word_input(is_word_input), _hooks(std::move(hooks)) {}

QList<QLineEdit*> NavFilter::_clue_inputs() const {
  return _hooks.clue_inputs ? _hooks.clue_inputs() : QList<QLineEdit*>();
}

QLineEdit* NavFilter::_word_input() const { return _hooks.word_input ? _hooks.word_input() : nullptr; }

void NavFilter::_focus_clue(QLineEdit* field, bool select_all) const {
  field->setFocus();
  if (select_all) field->selectAll();
  if (!_hooks.scroll_to) return;
  // The whole row (phrase and clue field), or the field when it has no row.
  QWidget* row = field->parentWidget() ? field->parentWidget() : field;
  _hooks.scroll_to(row);
}

bool NavFilter::eventFilter(QObject* obj, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();

  if (_is_word_input) {
    if (key != Qt::Key_Tab) return false;
    const QList<QLineEdit*> inputs = _clue_inputs();
    // With no clue field to go to, Tab is left to Qt's own focus handling.
    if (inputs.isEmpty()) return false;
    _focus_clue(inputs.last(), true);
    return true;
  }

  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (QLineEdit* input = _word_input()) {
      input->setFocus();
      input->selectAll();
    }
    // Consumed even without a word input, so the line edit does not handle Return itself.
    return true;
  }
  if (key == Qt::Key_Tab) {
    const QList<QLineEdit*> inputs = _clue_inputs();
    qsizetype idx = -1;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
      if (static_cast<QObject*>(inputs[i]) == obj) {
        idx = i;
        break;
      }
    }
    if (!inputs.isEmpty() && idx >= 0) {
      // With three fields, Tab at index 1 goes to index 2; at index 2, `nxt` is 3 and the word
      // input is next.
      const qsizetype nxt = idx + 1;
      if (nxt >= inputs.size()) {
        if (QLineEdit* input = _word_input()) {
          input->setFocus();
          input->selectAll();
        }
      } else {
        _focus_clue(inputs[nxt], false);
      }
      return true;
    }
    // No clue field listed, or this field's row has left the list.
    if (QLineEdit* input = _word_input()) input->setFocus();
    return true;
  }
  return false;
}
