#pragma once
// The text of the PDF's glyphs where Qt's PDF writer gets it wrong. The
// writer tells each glyph's character by scanning its face's characters up
// to U+FFFF for the first that reaches the glyph: a glyph reached only from
// beyond U+FFFF (most emoji) gets no character, and a glyph that a face
// shares between two characters (an ideograph and its Kangxi radical, 日 and
// ⽇) gets the lower one, whichever was typed. Knowing the text the pages
// draw, the export puts this right in an incremental update appended to the
// writer's file: the bytes the writer wrote stay as they are.

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// A character of the drawn text and the glyph its face draws it with.
struct DrawnChar {
  char32_t code_point = 0;
  quint32 glyph = 0;
};

// A face the text is drawn with: its PostScript name (the name a PDF font
// gives it), the face itself, and its characters beyond ASCII that the text
// draws with it.
struct DrawnFace {
  QString postscript_name;
  QRawFont font;
  std::vector<DrawnChar> chars;
};

// The text the pages draw, as far as the PDF's glyphs need it.
struct DrawnText {
  std::vector<DrawnFace> faces;
  QSet<char32_t> code_points;  // every character of the text
};

// The faces that draw `texts` in each of `fonts` (fallback faces included)
// and the characters each draws. Texts of ASCII alone are not laid out: no
// glyph of theirs is mistaken.
DrawnText drawn_text(const QStringList& texts, const QList<QFont>& fonts);

// The face's PostScript name, from its `name` table; empty when it has none.
QString postscript_name(const QRawFont& font);

// `pdf` with an incremental update that gives the glyphs of `drawn` their
// characters: a glyph without one gets the character beyond U+FFFF whose
// glyph in the same face has clearly the same outline, advance and place;
// a glyph given a visible character that is not in the text (a radical, not
// a tab for a space) gets the one drawn character that shares its glyph.
// Where there is nothing to change, or on anything that is not a PDF as Qt
// writes it, `pdf` is returned unchanged.
QByteArray add_missing_text(const QByteArray& pdf, const DrawnText& drawn);
