#pragma once
// The characters each glyph of a shaped run stands for, and what each glyph
// of a cluster drawn in another order than typed reads as so that its
// glyphs, read as drawn, read as typed. The shaper tells only
// which glyphs and characters belong together (a cluster: a consonant with
// its vowel signs and marks, a conjunct, a ligature, an emoji sequence);
// within a cluster a glyph that the font's character map gives a character
// of the cluster stands for it, a glyph named by a character that the
// cluster's characters decompose to (a letter with its nukta, a part of
// Thai sara am) for those, and the glyphs left (a shifted mark, a vowel sign
// in a positional form, a ligature) for the characters left, in order.

#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>

#include <vector>

// The glyph `font`'s character map gives `code_point`; 0 when none.
quint32 cmap_glyph(const QRawFont& font, char32_t code_point);

// A character of a run, in typed order, and the run's glyphs the shaper
// draws it with (their indexes in the run).
struct CharGlyphs {
  char32_t code_point = 0;
  std::vector<qsizetype> glyphs;
};

struct RunClusters {
  // For each glyph of the run, the characters it stands for, in typed
  // order; empty for a glyph that stands for none (a piece of a character
  // another glyph stands for).
  std::vector<QString> texts;
  // For each glyph of a cluster whose glyphs are drawn in another order
  // than typed (a vowel sign drawn before its consonant), the part of the
  // cluster's text it reads as: the glyph drawn j-th reads as what the
  // glyph j-th in typed order stands for (`texts`), so that the glyphs,
  // read as drawn, read as typed; a glyph that would read as nothing takes
  // a character of the next, or a word joiner where the glyphs outnumber
  // the characters. Empty for the other glyphs, and all empty (the list
  // itself) where no cluster is drawn so, and always for right-to-left
  // text.
  std::vector<QString> read_texts;
};

// The clusters of a run of `glyphs` drawn with `font`, of `chars`, where
// `named` gives the character that names each glyph the character map
// reaches (up to U+FFFF).
RunClusters clusters_of(const QRawFont& font, const QList<quint32>& glyphs, const std::vector<CharGlyphs>& chars,
                        bool right_to_left, const QHash<quint32, char32_t>& named);
