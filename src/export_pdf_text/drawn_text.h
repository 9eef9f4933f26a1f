#pragma once
// What the pages draw, as far as the PDF's glyphs need it: the faces that
// draw the text and the characters each draws, what Qt's PDF writer will
// make of those characters, and the runs of the documents' lines whose
// glyphs readers would not take back as their characters (shaped clusters,
// marks, right-to-left text), each with the text it stands for. It lays the
// text out with Qt alone; it knows nothing of the PDF.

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

class QTextDocument;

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

// Glyphs of one face, as the writer draws them in one text object.
struct FaceGlyphs {
  QString face;           // the face's PostScript name
  QList<quint32> glyphs;  // in the order they are drawn
};

// A run of glyphs of one face, as the writer draws it in one text object
// (a script's run within a line), that readers would not take back as its
// characters from its glyphs: glyphs that are not, one for one, the glyphs
// its characters reach, marks, or right-to-left text. Right-to-left text
// that the line draws in several runs side by side (its words, and the
// blanks between them in the typeface) is one run of several text objects.
struct DrawnRun {
  QString face;           // the face's PostScript name
  QList<quint32> glyphs;  // in the order they are drawn
  QString text;           // in reading order, without bidirectional controls
  bool right_to_left = false;
  // The runs that belong to it besides this one: for a right-to-left run of
  // several, in the order they were typed (this one first); for a line
  // drawn in another order than typed, as drawn. Empty for a run of one
  // text object. The writer may draw them in any order.
  std::vector<FaceGlyphs> more;
  // What each glyph reads as where a cluster's glyphs are drawn in another
  // order than typed (see RunClusters::read_texts); empty when none is.
  std::vector<QString> read_texts;
  // For a line drawn in another order than typed (a line whose right-to-left
  // words come first, drawn at the right of the words typed after them):
  // the index of each of its text objects (this run's first, then `more`'s)
  // in the order they read as typed. `text` is then the whole line's, and
  // the run marks the line whole. Empty for any other run.
  std::vector<std::size_t> typed_order;
};

// Whether runs `a` and `b` stand for the same text, read the same way.
// Texts that are canonically equivalent are one text (ज़ typed as one
// character or as ज with its nukta, a letter's points typed in either
// order): the shaper draws them with the same glyphs, and readers take them
// as the same, so that glyphs drawn for both are not taken for glyphs of two
// texts.
bool same_text(const DrawnRun& a, const DrawnRun& b);

// Whether `run` draws only characters that steer how the one before them
// is drawn (variation selectors, joiners), a glyph each: the shaper draws
// them with glyphs that take no room, which readers should give their
// characters without room (see AddedCodes).
bool only_steers(const DrawnRun& run);

// The text the pages draw, as far as the PDF's glyphs need it.
struct DrawnText {
  std::vector<DrawnFace> faces;
  std::vector<DrawnRun> runs;
  QSet<char32_t> code_points;  // every character of the text
  bool arabic = false;         // whether it holds Arabic letters

  // Whether the writer's text of some glyph may need mending.
  bool needs_mending() const;
};

// The faces that draw `texts` in each of `fonts` (fallback faces included)
// and the characters each draws, and the runs of `documents`' lines, as
// they are laid out, whose glyphs do not stand one for one for their
// characters. Texts of ASCII alone are not laid out: no glyph of theirs is
// mistaken. Once `stop` is asked for, throws ExportStopped at its next text
// or line.
DrawnText drawn_text(const QStringList& texts, const QList<QFont>& fonts,
                     const std::vector<const QTextDocument*>& documents = {}, const std::stop_token& stop = {});
