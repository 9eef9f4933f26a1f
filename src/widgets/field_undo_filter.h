#pragma once
// Undo and Redo from the keyboard while a text field has the focus. A text
// field claims the Undo and Redo keys for its own typing; this filter hands
// them to the window's Undo and Redo actions whenever the focused field of
// the window has nothing of its own to undo (or redo), so the shortcuts undo
// the project's last edit right after a word was added, and still undo the
// typing while the user is in the middle of it.

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

class FieldUndoFilter : public QObject {
  Q_OBJECT

 public:
  // Watches the text fields of `window` (installed on the application by
  // the caller); `undo` and `redo` are the window's actions.
  FieldUndoFilter(QWidget* window, QAction* undo, QAction* redo, QObject* parent = nullptr);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _window;
  QPointer<QAction> _undo;
  QPointer<QAction> _redo;
};
