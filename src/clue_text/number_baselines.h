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
void set_numbers_on_baselines(QTextDocument& document);
