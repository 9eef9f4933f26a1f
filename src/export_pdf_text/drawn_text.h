#pragma once
// What the pages draw, as far as the PDF's glyphs need it: the faces that
// draw the text and the characters each draws, what Qt's PDF writer will
// make of those characters, and, for each text object the writer drew
// (pdf_drawing), the text readers are to take it as where they would not
// take it back from its glyphs (shaped clusters, marks, right-to-left
// text, lines drawn in another order than typed). It knows nothing of the
// file itself.

#include "export_pdf_text/drawn_lines.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <stop_token>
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
  // The glyphs of the runs drawn with the face that no character up to
  // U+FFFF reaches: the writer gives them no text.
  QSet<quint32> nameless;
  // The characters each of them stands for (a shifted mark, a joined form, a
  // conjunct, an emoji sequence), where they are drawn most.
  QHash<quint32, QString> glyph_texts;
};

// How a text object the pages draw is given its characters, where readers
// would not take them back from its glyphs: glyphs that are not, one for
// one, the glyphs its characters reach, marks, or right-to-left text.
struct ObjectText {
  QString face;           // the PostScript name of the face it draws with
  QList<quint32> glyphs;  // as drawn: the file's object shows these
  // Whether it is marked with `text` on its own (where it is in no stretch
  // that is marked whole, see drawn_lines.h).
  bool marked = false;
  QString text;  // its characters as typed, in reading order, without bidirectional controls
  bool right_to_left = false;
  // What each glyph reads as where a cluster's glyphs are drawn in another
  // order than typed (see RunClusters::read_texts); empty when none is.
  std::vector<QString> read_texts;
  // Whether it is one of a stretch drawn in another order than typed (see
  // drawn_lines.h), which the marking makes one text object.
  bool in_stretch = false;
  ObjectPlace place;  // where it draws across
  // Whether it draws only characters that steer how the one before them is
  // drawn (variation selectors, joiners), a glyph each: the shaper draws
  // them with glyphs that take no room, which readers should give their
  // characters without room (see AddedCodes), not marked.
  bool steers = false;
};

// A page's text objects, in the order of its content, and the stretches of
// its lines drawn in another order than typed.
struct DrawnPage {
  std::vector<ObjectText> objects;
  std::vector<Stretch> stretches;
};

// The text the pages draw, as far as the PDF's glyphs need it.
struct DrawnText {
  std::vector<DrawnFace> faces;
  std::vector<DrawnPage> pages;
  QSet<char32_t> code_points;  // every character of the text
  bool arabic = false;         // whether it holds Arabic letters

  // Whether the writer's text of some glyph may need mending.
  bool needs_mending() const;
};

// The faces that draw `texts` in each of `fonts` (fallback faces included)
// and those of the text objects of `pages`, the characters each draws,
// and the text of each of `pages`'s text objects. Texts of ASCII alone are
// not laid out: no glyph of theirs is mistaken. Once `stop` is asked for,
// throws ExportStopped at its next text or page.
DrawnText drawn_text(const QStringList& texts, const QList<QFont>& fonts, const DrawnPages& pages = {},
                     const std::stop_token& stop = {});
