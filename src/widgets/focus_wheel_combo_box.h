#pragma once
// A drop-down box that takes the mouse wheel only while it has keyboard focus
// (after a click on it, or Tab), as FocusWheelSlider does: scrolling a column
// of options scrolls the column and changes no box that happens to pass
// under the pointer.

#include "widgets/arrow_combo_box.h"

class FocusWheelComboBox : public ArrowComboBox {
 public:
  explicit FocusWheelComboBox(QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};
