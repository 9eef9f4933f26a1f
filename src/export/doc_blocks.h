#pragma once
// The blocks of a laid-out document (paragraphs, table cells' paragraphs)
// by where they lie, so that the blocks a region of the document can show
// are found without walking the whole document: a long list drawn over many
// pages costs each page only its own rows.

#include <QRectF>
#include <QTextBlock>

#include <functional>
#include <vector>

class QTextDocument;

class DocBlocks {
 public:
  // The boxes of `doc`'s blocks as it is laid out now.
  explicit DocBlocks(const QTextDocument& doc);

  // Calls `visit` with each block whose box reaches into the rows from `top`
  // to `bottom` (document coordinates), and its box.
  void visit_rows(double top, double bottom, const std::function<void(const QTextBlock&, const QRectF&)>& visit) const;

 private:
  struct Entry {
    QTextBlock block;
    QRectF box;
  };
  std::vector<Entry> _by_top;  // by the top of the box
  double _tallest = 0;
};
