#include "widgets/focus_wheel_combo_box.h"

#include <QWheelEvent>

FocusWheelComboBox::FocusWheelComboBox(QWidget* parent) : ArrowComboBox(parent) {
  // A click or Tab gives it focus; the wheel does not.
  setFocusPolicy(Qt::StrongFocus);
}

void FocusWheelComboBox::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  ArrowComboBox::wheelEvent(event);
}
