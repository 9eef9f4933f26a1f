/*
 * Steps in at the ShortcutOverride event, which Qt sends before the key press itself: the key is
 * compared with each action's shortcuts, and the field's own undo state then decides who gets it.
 */
#include "widgets/field_undo_filter.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

#include <algorithm>

namespace {

bool is_shortcut_of(const QKeyEvent& event, const QAction* action) {
  if (!action) return false;
  // The keypad flag is dropped because a shortcut set without it would not match a key pressed
  // there.
  const QKeySequence pressed(
      QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(event.key())));
  const QList<QKeySequence> shortcuts = action->shortcuts();
  return std::any_of(shortcuts.begin(), shortcuts.end(), [&pressed](const QKeySequence& shortcut) {
    return shortcut.matches(pressed) == QKeySequence::ExactMatch;
  });
}

}  // namespace

FieldUndoFilter::FieldUndoFilter(QWidget* window, QAction* undo, QAction* redo, QObject* parent)
    : QObject(parent), _window(window), _undo(undo), _redo(redo) {}

bool FieldUndoFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride) return false;
  auto* field = qobject_cast<QLineEdit*>(watched);
  if (!field || !_window || field->window() != _window) return false;
  const auto& key = *static_cast<QKeyEvent*>(event);
  const bool to_window = (is_shortcut_of(key, _undo) && !field->isUndoAvailable()) ||
                         (is_shortcut_of(key, _redo) && !field->isRedoAvailable());
  if (!to_window) return false;
  // Not claimed by the field: the key goes to the window's shortcut.
  event->ignore();
  // Returning true keeps the event from the field, which would otherwise accept it and so block
  // the shortcut.
  return true;
}
