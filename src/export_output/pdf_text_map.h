#pragma once
// The text of the PDF's glyphs where Qt's PDF writer gets it wrong. The
// writer tells each glyph's character by scanning its face's characters up
// to U+FFFF for the first that reaches the glyph: a glyph reached only from
// beyond U+FFFF (most emoji) gets no character, a glyph that a face shares
// between two characters (an ideograph and its Kangxi radical, 日 and ⽇)
// gets the lower one, whichever was typed, and the joined forms of Arabic
// letters read back as the presentation forms that reach them. Knowing the
// text the pages draw, the export puts this right in the file's ToUnicode
// maps; a file that needs none of it stays the writer's bytes.

#include <QByteArray>
#include <QFont>
#include <QHash>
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
  // The drawn characters beyond U+FFFF that no character up to U+FFFF
  // shares a glyph with: the writer gives their glyphs no text.
  std::vector<DrawnChar> wide;
  // The text the writer gives a drawn character that shares its glyph with a
  // lower one (the radical ⽇ for 日), and that drawn character; only where
  // the lower one is not drawn itself and one drawn character alone has
  // that glyph.
  QHash<char32_t, char32_t> shared;
};

// The text the pages draw, as far as the PDF's glyphs need it.
struct DrawnText {
  std::vector<DrawnFace> faces;
  QSet<char32_t> code_points;  // every character of the text
  bool arabic = false;         // whether it holds Arabic letters

  // Whether the writer's text of some glyph may need mending.
  bool needs_mending() const;
};

// The faces that draw `texts` in each of `fonts` (fallback faces included)
// and the characters each draws. Texts of ASCII alone are not laid out: no
// glyph of theirs is mistaken.
DrawnText drawn_text(const QStringList& texts, const QList<QFont>& fonts);

// The face's PostScript name, from its `name` table; empty when it has none.
QString postscript_name(const QRawFont& font);

// `pdf` with the glyphs of `drawn` given their characters:
// - a glyph without one gets the character beyond U+FFFF whose glyph, as
//   the writer embeds it, has the very same outline and advance;
// - a glyph given a visible character that is not in the text (a radical,
//   not a tab for a space) gets the one drawn character that shares its
//   glyph;
// - a glyph given an Arabic presentation form that is not in the text gets
//   the letters the form stands for.
// Where there is nothing to change, or on anything that is not a whole PDF
// that reads without a fault, `pdf` is returned unchanged.
QByteArray add_missing_text(const QByteArray& pdf, const DrawnText& drawn);
