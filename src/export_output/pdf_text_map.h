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
//
// The glyphs the shaper makes (shifted marks, joined forms, conjuncts, emoji
// sequences) get no text from the writer either: each is given the
// characters it stands for where it is drawn (see glyph_clusters.h).
//
// A glyph's text cannot tell what a shaped cluster stands for (a conjunct,
// a vowel sign drawn before its consonant, a mark drawn as part of another
// glyph), and readers place a mark's text where its glyph is drawn: a run
// of glyphs that do not stand one for one, in order, for its characters, or
// that holds marks, is given its characters as marked content (ActualText),
// which readers take in place of the glyphs' own text. So is right-to-left
// text, whose glyphs readers would take one a line in the content's order;
// the words of a line and the blanks between them, which the writer draws
// as text objects of their own, are made one text object and marked whole,
// since readers would put each marked word on a line of its own.

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QStringList>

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
  // The runs drawn after this one that belong to it, in the order they are
  // drawn; empty for a run of one text object.
  std::vector<FaceGlyphs> more;
  // What each glyph reads as where a cluster's glyphs are drawn in another
  // order than typed (see RunClusters::read_texts); empty when none is.
  std::vector<QString> read_texts;
};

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

// `pdf` with the glyphs of `drawn` given their characters:
// - a glyph without one gets the character beyond U+FFFF whose glyph, as
//   the writer embeds it, has the very same outline and advance, or the
//   characters that glyph stands for in the runs (a shifted mark, a joined
//   form, a conjunct, an emoji sequence), as its outline or the run it is
//   drawn in tells it;
// - a glyph given a visible character that is not in the text (a radical,
//   not a tab for a space) gets the one drawn character that shares its
//   glyph;
// - a glyph given an Arabic presentation form that is not in the text gets
//   the letters the form stands for;
// - a text object that draws the glyphs of one of `drawn`'s runs is marked
//   with its characters (left-to-right text word by word where it draws the
//   blanks between them); the text objects of a right-to-left run of
//   several, drawn one after the other in the same state, are made one text
//   object, marked whole. A glyph the file does not name matches any glyph
//   of a run, where one run alone fits.
// Where there is nothing to change, or on anything that is not a whole PDF
// that reads without a fault, `pdf` is returned unchanged. Once `stop` is
// asked for, throws ExportStopped at its next font or page.
QByteArray add_missing_text(const QByteArray& pdf, const DrawnText& drawn, const std::stop_token& stop = {});
