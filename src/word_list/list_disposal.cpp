#include "word_list/list_disposal.h"

#include <QLayout>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

ListDisposal::ListDisposal(QWidget* holder) : QObject(holder), _holder(holder) {
  _timer = new QTimer(this);
  _timer->setInterval(0);
  connect(_timer, &QTimer::timeout, this, &ListDisposal::_discard_slice);
}

QWidget* ListDisposal::take_out(QScrollArea* scroll) {
  // Hidden whole at once as it leaves the scroll area: hiding or deleting
  // thousands of rows one by one would hold the window for a long moment.
  QWidget* old = scroll->takeWidget();
  // Each row deleted would otherwise be searched for in the list's layout.
  delete old->layout();
  // Kept hidden in the holder, so in its window, until it goes: a row that
  // stays moves from it into the fresh list within one window, which costs
  // the same however long the list (a move between windows goes through
  // every row of the window's focus chain).
  old->setParent(_holder);
  old->hide();
  old->setObjectName(QString());  // the list's name is the fresh list's
  return old;
}

void ListDisposal::discard(QWidget* list, const QList<QWidget*>& going) {
  for (QWidget* widget : going) {
    // A widget taken away answers nothing any more.
    widget->disconnect(_holder);
    _discarded.append(widget);
  }
  _discarded.append(list);
  _timer->start();
}

void ListDisposal::_discard_slice() {
  // Deleted from the event loop, as deleteLater does: a row may be in the
  // middle of a signal.
  qsizetype left = SLICE;
  while (left > 0 && !_discarded.isEmpty()) {
    if (QWidget* widget = _discarded.takeFirst()) {
      widget->deleteLater();
      --left;
    }
  }
  if (_discarded.isEmpty()) _timer->stop();
}
