#pragma once
// The pieces of the pages' lines drawn in another order than typed, from
// the drawing itself: the writer draws the text objects of a line where
// the layout's bidirectional reordering put them, and each knows where its
// characters stand in the line's text. Wherever the order across differs
// from the order typed (right-to-left words, digits of any script beside
// them, embeddings, isolates, overrides), the least stretch of objects that
// holds the difference is one stretch, which readers are given as one text
// in typed order. Needs the drawn text objects alone (pdf_drawing).

#include "export_pdf_text/pdf_drawing.h"

#include <QString>

#include <cstddef>
#include <vector>

// A stretch of a line's text objects drawn in another order than typed:
// objects `first` to `first` + the number of `order` of a page, one after
// another in its content.
struct Stretch {
  std::size_t first = 0;
  // Its objects, as offsets from `first`, in the order typed (but for
  // objects drawn so near each other that a pixel may take ink of both,
  // which keep the order they were drawn in).
  std::vector<std::size_t> order;
  // Its characters as typed (see typed_text), from the first of its
  // objects' characters to the last.
  QString text;
};

// The stretches of page `page` of `drawn`, in the order of the content.
// A stretch whose objects the content does not draw one after another (an
// object of another line or of none drawn between them) is left out.
std::vector<Stretch> stretches_of(const DrawnPages& drawn, std::size_t page);

// The characters `from` to `to` of `line`'s block text as typed: without
// bidirectional controls, the characters that stand for nothing and
// objects (a letter count drawn on its own).
QString typed_text(const DrawnLine& line, int from, int to);

// Whether `c` only steers the order of right-to-left text: the layout draws
// it as nothing, and it is no letter of the text.
bool is_bidi_control(char32_t c);
