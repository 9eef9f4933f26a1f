#include "grid/painted_region.h"

namespace {

// The innermost region told on this thread; each one knows the one it
// stands in.
thread_local const PaintedRegion* innermost = nullptr;

}  // namespace

PaintedRegion::PaintedRegion(const QWidget* widget, const QRegion& region)
    : _widget(widget), _region(region), _outer(innermost) {
  innermost = this;
}

PaintedRegion::~PaintedRegion() { innermost = _outer; }

QRegion PaintedRegion::of(const QWidget* widget) {
  if (!widget) return {};
  for (const PaintedRegion* told = innermost; told; told = told->_outer)
    if (told->_widget == widget) return told->_region;
  return {};
}
