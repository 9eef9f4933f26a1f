#pragma once
// The rich text of the two-column Across/Down clue list, shared by the clue
// preview, the export pages and the export dialog's size fitting.

#include "clue_text/clue_map.h"
#include "crossword/grid.h"
#include "ui/app_font.h"

#include <QString>

struct Theme;

// The HTML of the clue table for the placed words of `grid`: ACROSS on the
// left, DOWN on the right, each ordered by number. Headings are set at
// font_size + 6 points; the rows carry the family and line height but no
// size, so they take the default font of the document showing them. Text
// colour is the theme's text_primary. A number is never broken across lines
// (its cell widens instead), and a clue in a right-to-left script keeps the
// row's order (see directed_cell). Pure: reads its arguments only.
QString build_clues_html(const GridState& grid, const ClueMap& clues, const Theme& theme, int font_size,
                         const QString& font_family = APP_FONT_FAMILY, double line_height = 1.2);

// The style of a row's number cell: the row's line height, and no break
// inside the number, which would otherwise wrap before its "." (or between
// its digits) wherever it is wider than its cell.
QString number_cell_style(const QString& line_height);

// A cell of text, in any script, for a row that reads left to right
// (number, text, letter count). Text holding right-to-left letters, Arabic
// digits or direction marks would turn the cell's whole paragraph round
// (right-aligned, the letter count in mid-line): it is set between
// first-strong isolate marks (U+2068 ... U+2069), so that it reads in its
// own direction, in a cell set left to right (`attribute` is " dir='ltr'").
// Any other text gives no attribute and no marks, so its cell is as it was.
struct DirectedCell {
  QString attribute;  // for the cell's opening tag: empty or " dir='ltr'"
  QString open;       // before the text: empty or U+2068
  QString close;      // after the text: empty or U+2069
};
DirectedCell directed_cell(const QString& text);

// What a row's clue cell shows: the escaped clue, one blank and the letter
// count `suffix`, trimmed at both ends; the suffix alone for an empty clue.
// A clue that needs it (directed_cell) is isolated within the text.
QString clue_with_letter_count(const QString& clue, const QString& suffix);
