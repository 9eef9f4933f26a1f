/*
 * Paints splitter handles as flat bars of colour. The splitter creates its own handle type, and a
 * handle reads the colour back from its splitter at each painting, so a new colour needs only a
 * repaint.
 */
#include "widgets/themed_splitter.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

class ThemedHandle : public QSplitterHandle {
 public:
  ThemedHandle(Qt::Orientation orientation, ThemedSplitter* parent) : QSplitterHandle(orientation, parent) {}

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    // The constructor accepts only a ThemedSplitter as parent, so this cast holds.
    painter.fillRect(contentsRect(), static_cast<ThemedSplitter*>(splitter())->handle_color());
  }
};

}  // namespace

ThemedSplitter::ThemedSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}

void ThemedSplitter::set_handle_color(const QColor& color) {
  _handle_color = color;
  for (int i = 0; i < count(); ++i) handle(i)->update();
  for (ThemedSplitter* inner : findChildren<ThemedSplitter*>()) inner->set_handle_color(color);
}

QSplitterHandle* ThemedSplitter::createHandle() { return new ThemedHandle(orientation(), this); }
