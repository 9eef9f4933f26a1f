#pragma once
// The letter count after a clue, "(3)", in the page's typeface whatever
// script the clue ends in.
//
// Qt gives the blank, the parentheses and the digits after a clue the script
// of the letters before them, and for a script whose shaping needs OpenType
// (Devanagari, Tamil, Khmer, Sinhala, Syriac, ...) it draws that whole run,
// count included, in the fallback face of the script: "(3)" would come out
// in Noto Sans Devanagari's parentheses and digits beside counts in the
// page's typeface. No format of the count's own changes that. Such a count
// becomes an inline object of the document instead, which lays the count
// out on its own (in no script but its own) and draws it in the page's font
// on the line's baseline, as wide as the typeface sets it, so that lines
// wrap and lists are measured with it; a count that wraps onto a line of
// its own makes that line as tall as a line of its text, descent included.
// Every other count stays text.

#include <QString>
#include <QTextFormat>

class QFont;
class QPaintDevice;
class QTextBlock;
class QTextDocument;

namespace letter_counts {

// The object type of a count drawn as an object, and the property of its
// format that holds the count's text ("(3)").
inline constexpr int OBJECT_TYPE = QTextFormat::UserObject + 1;
inline constexpr int TEXT_PROPERTY = QTextFormat::UserProperty + 1;

// Where the letter count that `text` ends with ("(3)", "(3,4)", alone or
// after a blank) begins; -1 when it ends in none.
qsizetype count_start(const QString& text);

// Whether `font`, laying out `text` on `device`, draws the letter count that
// starts at `count_from` in a face other than the one it draws the count
// alone with.
bool count_in_another_face(const QString& text, qsizetype count_from, const QFont& font, const QPaintDevice* device);

// In the clue cells of `document` (the second column of its two-column
// tables), each letter count that the document would draw in a face other
// than its font's becomes an object drawing it in that font (the count's
// own font, resolved against the document's default). Call it on the
// document as built, before anything else edits it; a document whose
// counts are all drawn in its typeface is not changed at all.
void set_counts_in_typeface(QTextDocument& document);

// The text of `block` as typed: each count object read as its count, and
// without the room inserted beside keycap sequences (keycaps.h).
QString block_text(const QTextBlock& block);

}  // namespace letter_counts
