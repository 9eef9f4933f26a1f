#pragma once
// The PDF's fonts that draw the faces of the text, and their glyphs as the
// writer embedded them: each font's ToUnicode map, mended where the map
// alone tells (glyphs a face shares between two characters, Arabic
// presentation forms), and the glyphs the writer gave no text told by
// their outlines, matched to the face's glyphs in a subset that the writer
// embeds of them on its own. Needs the drawn text and the PDF's fonts as
// qpdf reads them.

#include "export_pdf_text/char_maps.h"
#include "export_pdf_text/drawn_text.h"

#include <QHash>
#include <QRawFont>

#include <vector>

class PdfFonts;

// A glyph that the outline of another shares names neither.
constexpr quint32 NO_GLYPH = 0xFFFFFFFF;

// A font of the PDF that draws a face of the text, and its ToUnicode map.
struct PdfFont {
  const DrawnFace* face = nullptr;
  int index = 0;  // among the PDF's fonts
  CharMap map;
  CharMap writer_map;  // the map as the writer made it
  // The face's glyph of each code of the writer's map, as the character it
  // gives the code reaches it (none where that is no one character).
  QHash<quint32, quint32> named_glyphs;
  bool changed = false;
  QRawFont subset;                         // read when glyphs may be told by their outlines
  std::vector<quint32> unnamed;            // the subset's glyphs without text
  QHash<quint32, quint32> unnamed_glyphs;  // the face's glyph of each it could be told
  // The first code past the subset's glyphs, from which glyphs get codes of
  // their own (see AddedCodes); 0 where none may be added.
  quint32 first_free = 0;
};

// Reads font `index` of `pdf`, of the face it draws, and mends what its map
// alone tells: the texts of shared glyphs and of presentation forms. A font
// without face where its map does not read.
PdfFont read_font(const PdfFonts& pdf, int index, const DrawnFace& face, const DrawnText& drawn);

// Tells the glyphs without text of `fonts` by their outlines: gives them the
// text they stand for (the same for every glyph of the face with that
// outline), and notes the face's glyph of each.
void tell_unnamed_glyphs(std::vector<PdfFont>& fonts);

// The face's glyph that glyph `cid` of `font` is; NO_GLYPH when not known.
quint32 glyph_of(const PdfFont& font, quint32 cid);

// Gives the glyphs of `font` without text whose face's glyph the runs they
// are drawn in told (`told`) the text that glyph stands for.
void give_told_text(PdfFont& font, const QHash<quint32, quint32>& told);
