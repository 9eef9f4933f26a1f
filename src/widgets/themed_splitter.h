#pragma once
// A splitter whose handles are a plain bar of one colour. It carries no style
// sheet: a sheet on a splitter would reach every widget inside it (the word
// list's thousands of rows among them; see RowLook).

#include <QColor>
#include <QSplitter>

class ThemedSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit ThemedSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

  // The colour of every handle, this splitter's and those of the themed
  // splitters inside it.
  void set_handle_color(const QColor& color);
  const QColor& handle_color() const { return _handle_color; }

 protected:
  QSplitterHandle* createHandle() override;

 private:
  QColor _handle_color;
};
