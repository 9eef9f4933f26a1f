#pragma once
// Lower bounds on the laid-out heights of the clue and answer lists, cheap
// enough to take before every trial size of a search.
//
// A list's floor is the height of the same list with every row one line
// tall: a short list of two one-line rows is laid out by the very builders
// of the pages, and the distance between its rows gives the height of a
// row, which is then counted for each row of the real list that is surely
// as tall. A row whose text is set in the typeface itself (it holds a Latin
// letter, or nothing but digits, punctuation and blanks) is: its number is
// set in the same fonts, its line is at least as tall as the typeface's, and
// wrapping only adds lines. So is every row where the typeface's bold line
// (the number's) is as tall as its regular one. A row in another script,
// beside a number lower than the regular line (P052 and GFS Didot have
// bold lines lower than their regular ones), may be set wholly in a lower
// face, and counts for nothing. A list is never lower than its floor: a size
// whose floor is taller than the room is too tall, and needs no layout to
// know it.

#include "crossword/grid.h"
#include "export/export_options.h"
#include "export/export_source.h"

namespace height_floor {

// The two-column clue list (build_clues_document) at `pt` points.
double clues(const ExportSource& source, const ExportOptions& options, double width, int pt);
// The answer key at `pt` points, in two columns or stacked.
double answers(const ExportSource& source, const ExportOptions& options, double width, int pt, bool stacked);
// One direction's clues for the landscape page.
double single_direction(const ExportSource& source, const ExportOptions& options, double width, int pt,
                        Direction direction);

}  // namespace height_floor
