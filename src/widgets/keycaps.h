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
// the sequence; in a document a blank beside the sequence is widened
// instead. The text of a field stays as typed; in a document whose pages
// are laid out at 72 dots per inch, where a letter spacing in pixels counts
// for nothing, a no-break space is inserted as room between a sequence and
// any other character beside it (ROOM): whatever reads the document's text
// leaves it out (typed_text; rooms_in tells where it stands).

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>

class QFont;
class QLineEdit;
class QPaintDevice;
class QTextBlock;
class QTextDocument;
class QTextFragment;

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

// The character inserted into a document as room beside a keycap sequence:
// a no-break space, widened to the room.
inline constexpr char16_t ROOM = 0x00A0;

// Sets the keycap sequences of `document` in FAMILY (and, should it be
// missing, in the family each had before), padded to their boxes as laid
// out on the document's paint device: where a letter spacing comes to
// nothing on that device, with a ROOM inserted between a sequence and a
// character other than a blank beside it, in the sequence's format. A
// document without one is not changed at all.
void set_in_face(QTextDocument& document);

// Where the ROOMs that set_in_face inserted stand in the text of `block`,
// in order; empty where none was.
QList<qsizetype> rooms_in(const QTextBlock& block);

// The text of `fragment` of a document as typed: without the ROOMs that
// set_in_face inserted. Whatever reads the text of the pages' documents
// reads it through these.
QString typed_text(const QTextFragment& fragment);
// The text of `block` as typed, fragment by fragment.
QString typed_text(const QTextBlock& block);

// The formats of a QTextLayout of `text` in `font` on `device` (a widget:
// a screen) that set its keycap sequences in FAMILY, padded to their boxes
// whatever follows them. Empty for a text without one.
QList<QTextLayout::FormatRange> layout_formats(QStringView text, const QFont& font, QPaintDevice* device);

// Draws the keycap sequences of `field` in FAMILY from now on, padded to
// their boxes, whatever text it is given or the user types. The field's
// text is not changed.
void keep_in_face(QLineEdit& field);

}  // namespace keycaps
