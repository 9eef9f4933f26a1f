#include "export/doc_blocks.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>

DocBlocks::DocBlocks(const QTextDocument& doc) {
  const QAbstractTextDocumentLayout* layout = doc.documentLayout();
  _by_top.reserve(static_cast<std::size_t>(doc.blockCount()));
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QRectF box = layout->blockBoundingRect(b);
    _by_top.push_back(Entry{b, box});
    _tallest = std::max(_tallest, box.height());
  }
  std::stable_sort(_by_top.begin(), _by_top.end(),
                   [](const Entry& a, const Entry& b) { return a.box.top() < b.box.top(); });
}

void DocBlocks::visit_rows(double top, double bottom,
                           const std::function<void(const QTextBlock&, const QRectF&)>& visit) const {
  // Every box that reaches into the rows starts at most the tallest box's
  // height above them, and no lower than their bottom.
  auto it = std::lower_bound(_by_top.begin(), _by_top.end(), top - _tallest,
                             [](const Entry& e, double y) { return e.box.top() < y; });
  for (; it != _by_top.end() && it->box.top() <= bottom; ++it)
    if (it->box.bottom() >= top) visit(it->block, it->box);
}
