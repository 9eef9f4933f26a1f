#pragma once
// The disposal of a long list of rows that the word panel takes away whole
// (a clearing, an Undo of a long import). Hiding or deleting thousands of
// rows one by one would hold the window for a long moment, so the list
// leaves the panel's scroll area hidden at once and is deleted later, a
// slice of its widgets at each turn of the event loop, each list after its
// rows.
//
// It needs the widget that holds the lists until they go (the panel, its
// parent): a list waits there hidden, under no object name, so that the
// widgets that stay can move from it into a fresh list within one window.
// When the holder goes first, its hidden lists go with it.

#include <QList>
#include <QObject>
#include <QPointer>

class QScrollArea;
class QTimer;
class QWidget;

class ListDisposal : public QObject {
  Q_OBJECT

 public:
  explicit ListDisposal(QWidget* holder);

  // The widgets deleted at each turn of the event loop.
  static constexpr qsizetype SLICE = 250;

  // Takes the list out of `scroll` and keeps it hidden in the holder,
  // without its layout and its object name; returns it. The scroll area is
  // left without a list. Hiding a long list holds the window a while: a
  // caller that lets the window answer in between hides it first.
  QWidget* take_out(QScrollArea* scroll);

  // Deletes `going` (widgets of `list`) and then `list`, a slice at a time.
  // None of them reaches the holder with a signal from now on.
  void discard(QWidget* list, const QList<QWidget*>& going);

 private:
  // Deletes the next SLICE widgets discarded.
  void _discard_slice();

  QWidget* _holder = nullptr;
  // The widgets discarded and not yet deleted, in the order they go.
  QList<QPointer<QWidget>> _discarded;
  QTimer* _timer = nullptr;
};
