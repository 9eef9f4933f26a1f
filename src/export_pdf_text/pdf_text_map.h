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
// since readers would put each marked word on a line of its own.//
// This is the step that puts the rooms of that work together: what the
// pages draw (drawn_text), the fonts' maps (char_maps) and glyphs
// (subset_glyphs) in the file as qpdf reads it (pdf_fonts), and the runs
// marked in the pages' content (marked_runs, on content_stream).

#include "export_pdf_text/drawn_text.h"

#include <QByteArray>

#include <stop_token>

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
//   several, drawn one after the other in the same state in whatever order,
//   are made one text object in typed order, marked whole; so are those of
//   a line drawn in another order than typed (one that begins with a
//   right-to-left word and holds left-to-right ones, or a right-to-left
//   word beside a number), from its first part out of order to its last,
//   with their text. A glyph the file does not name matches any glyph of a
//   run, where one run alone fits;
// - the glyphs of selectors that steer an emoji read as the selectors from
//   codes of their own that take no room.
// Where there is nothing to change, or on anything that is not a whole PDF
// that reads without a fault, `pdf` is returned unchanged. Once `stop` is
// asked for, throws ExportStopped at its next font or page. Adds to
// `steps`, where given, the runs, lines and text objects the marking
// compared (see mark_runs).
QByteArray add_missing_text(const QByteArray& pdf, const DrawnText& drawn, const std::stop_token& stop = {},
                            std::size_t* steps = nullptr);
