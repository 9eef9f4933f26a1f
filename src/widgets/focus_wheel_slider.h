#pragma once
// A slider that takes the mouse wheel only while it has keyboard focus (after
// a click on it, or Tab). Otherwise the wheel goes on to what holds it, so
// scrolling a column of sliders scrolls the column and moves no slider that
// happens to pass under the pointer.

#include <QSlider>

class FocusWheelSlider : public QSlider {
 public:
  explicit FocusWheelSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};
