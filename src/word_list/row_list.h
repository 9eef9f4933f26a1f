#pragma once
// The list of the word panel: the widget whose layout holds the section
// headers and rows from top to bottom. It gives them to assistive technology
// (a screen reader walking the list) in the order of its layout, which is
// the order in which they stand on screen. A plain widget gives its children
// in the order in which they were made or came to it, and a layout keeps
// rows, and moves them, whatever their place: a row kept while new rows come
// before it, a renumbered row or a section made after another would be read
// out of place.
// Only the widgets its layout holds are its children to assistive
// technology: a row taken out of the list is not read while it waits for
// its deletion.

#include <QWidget>

class RowList : public QWidget {
  Q_OBJECT

 public:
  explicit RowList(QWidget* parent = nullptr);

 private:
  // The list as assistive technology sees it (see the top of this file).
  class Accessible;
};
