#pragma once
// The part of a widget being painted, told by its paint event to the items
// it paints: the grid view's viewport tells it, and the items that draw
// many squares (the empty squares of grid mode, a very large grid) draw
// only those under the rectangles the paint event asks for, rather than
// every square of the area around them all. The items need not know who
// paints them.

#include <QRegion>

class QWidget;

// While it lives, `widget` paints `region` (in the widget's own
// coordinates). Made on the stack around a paint, on the thread that
// paints; one made inside another's lifetime stands for its own widget
// only.
class PaintedRegion {
 public:
  PaintedRegion(const QWidget* widget, const QRegion& region);
  ~PaintedRegion();
  PaintedRegion(const PaintedRegion&) = delete;
  PaintedRegion& operator=(const PaintedRegion&) = delete;
  PaintedRegion(PaintedRegion&&) = delete;
  PaintedRegion& operator=(PaintedRegion&&) = delete;

  // The part of `widget` being painted, while a PaintedRegion of this
  // thread says so; empty otherwise (no widget, or one that told nothing).
  static QRegion of(const QWidget* widget);

 private:
  const QWidget* _widget;
  QRegion _region;
  const PaintedRegion* _outer;
};
