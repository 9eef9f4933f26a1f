#pragma once
// A drop-down box that shows its arrow under a style sheet. Styling the
// drop-down part of a QComboBox takes the platform's arrow away, and the box
// then reads as a text field: this one draws a small chevron in its text
// colour inside the drop-down part.

#include <QComboBox>

class ArrowComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

  // Width of the part at the right edge that holds the arrow; the style
  // sheet's drop-down part should be this wide.
  static constexpr int DROP_DOWN_WIDTH = 20;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
