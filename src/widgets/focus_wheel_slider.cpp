#include "widgets/focus_wheel_slider.h"

#include <QWheelEvent>

FocusWheelSlider::FocusWheelSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
  // A click or Tab gives it focus; the wheel does not.
  setFocusPolicy(Qt::StrongFocus);
}

void FocusWheelSlider::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  QSlider::wheelEvent(event);
}
