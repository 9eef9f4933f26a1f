#pragma once
// Keycap sequences (1️⃣: a digit, "#" or "*", the emoji selector U+FE0F and
// the combining keycap U+20E3) drawn whole in a face that has the keycap,
// in the clue field, the clue preview and the export's pages.
//
// The typefaces draw the digit but have no keycap, and Qt draws the keycap
// alone in the first fallback face that has it, apart from its digit: an
// empty box over the letter after it. Symbola (fonts-symbola) draws the
// digit, the selector and the keycap together, the keycap around the digit;
// but the keycap is a mark without an advance whose box is wider than the
// digit, and would cover the blanks beside it. Each sequence is padded to
// its box: the room its box needs before it is added after the character
// before it (a blank, or any character of ASCII), the room after it after
// the sequence; in a document, whose pages may be laid out at 72 dots per
// inch, where a letter spacing in pixels counts for nothing, a blank beside
// the sequence is widened instead. The text itself stays as typed.

#include <QLatin1String>
#include <QList>
#include <QStringView>
#include <QTextLayout>

class QFont;
class QLineEdit;
class QPaintDevice;
class QTextDocument;

namespace keycaps {

// The face the keycap sequences are drawn with.
inline constexpr QLatin1String FAMILY("Symbola");

// Where a keycap sequence lies in a text, in UTF-16 units.
struct Span {
  qsizetype start = 0;
  qsizetype length = 0;
};

// The keycap sequences of `text`, in order: a digit, "#" or "*", then a
// variation selector (U+FE0F, or U+FE0E) or none, then U+20E3.
QList<Span> spans(QStringView text);

// Sets the keycap sequences of `document` in FAMILY (and, should it be
// missing, in the family each had before), padded to their boxes as laid
// out on the document's paint device. A document without one is not
// changed at all.
void set_in_face(QTextDocument& document);

// The formats of a QTextLayout of `text` in `font` on `device` (a widget:
// a screen) that set its keycap sequences in FAMILY, padded to their boxes
// whatever follows them. Empty for a text without one.
QList<QTextLayout::FormatRange> layout_formats(QStringView text, const QFont& font, QPaintDevice* device);

// Draws the keycap sequences of `field` in FAMILY from now on, padded to
// their boxes, whatever text it is given or the user types. The field's
// text is not changed.
void keep_in_face(QLineEdit& field);

}  // namespace keycaps
