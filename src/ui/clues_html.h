#pragma once
// The rich text of the two-column Across/Down clue list, shared by the clue
// preview, the export pages and the export dialog's size fitting.

#include "crossword/grid.h"
#include "ui/app_font.h"
#include "ui/clue_map.h"

#include <QString>

struct Theme;

// The HTML of the clue table for the placed words of `grid`: ACROSS on the
// left, DOWN on the right, each ordered by number. Headings are set at
// font_size + 6 points; the rows carry the family and line height but no
// size, so they take the default font of the document showing them. Text
// colour is the theme's text_primary. A number is never broken across lines
// (its cell widens instead). Pure: reads its arguments only.
QString build_clues_html(const GridState& grid, const ClueMap& clues, const Theme& theme, int font_size,
                         const QString& font_family = APP_FONT_FAMILY, double line_height = 1.2);

// The style of a row's number cell: the row's line height, and no break
// inside the number, which would otherwise wrap before its "." (or between
// its digits) wherever it is wider than its cell.
QString number_cell_style(const QString& line_height);

// The text with &, <, >, " and ' replaced by &amp; &lt; &gt; &quot; &#x27;.
QString html_escape(const QString& s);

// The number in fixed-point notation with `decimals` digits after the point,
// rounded from its exact binary value, ties to even (1.125 gives "1.12").
// Independent of the locale.
QString format_fixed(double value, int decimals);
