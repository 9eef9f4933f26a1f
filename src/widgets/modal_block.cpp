/*
 * Climbs the parent chain from the widget's window; meeting the active modal widget there means
 * not blocked.
 */
#include "widgets/modal_block.h"

#include <QApplication>
#include <QWidget>

bool blocked_by_modal(const QWidget* widget) {
  const QWidget* modal = QApplication::activeModalWidget();
  if (!modal) return false;
  for (const QWidget* holder = widget->window(); holder; holder = holder->parentWidget())
    if (holder == modal) return false;
  return true;
}
