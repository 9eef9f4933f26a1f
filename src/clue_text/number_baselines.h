#pragma once
// Entry numbers on the baselines of their clues, in every script.

class QTextDocument;

// In the clue and answer lists of `document` (laid out at its width), sets
// each entry number (a row's first cell, "12.") on the baseline of the first
// line of the row's text. A clue whose first line is drawn by a fallback face
// with taller letters than the typeface's (Japanese, Korean) would otherwise
// leave its number above the line, and one with shorter letters (Devanagari)
// below it. The higher of the two cells gains top padding; rows whose
// baselines already meet are left as they are, and a document without such
// rows is not changed at all.
//
// A document may come with its layout turned off, as it is built (its text
// width set): the paddings its rows will need are then foreseen, from the
// first line of each row's text laid out alone at the width the document
// gives it, and set before the document's one layout, which this turns on.
// The laid-out rows are measured all the same, and any foreseen wrongly set
// as measured: the document comes out as if laid out first and measured,
// without laying out the whole of it a second time.
void set_numbers_on_baselines(QTextDocument& document);
