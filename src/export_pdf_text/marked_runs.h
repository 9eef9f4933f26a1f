#pragma once
// The drawn runs marked with their text on the pages: each text object that
// draws a run whose glyphs readers would not take back as its characters is
// found by its font's glyphs and given the run's text as marked content
// (ActualText), the text objects of a run of several made one in typed
// order, and the glyphs of a cluster drawn in another order than typed (or
// of selectors) shown by codes of their own that read as typed; the text
// objects of a line drawn in another order than typed are made one in typed
// order and marked whole. Runs of several are found in proportion to the
// text objects, by the sum of their parts' keys. Needs the
// drawn runs, the PDF's fonts read (subset_glyphs) and the content streams
// (content_stream).

#include "export_pdf_text/drawn_text.h"
#include "export_pdf_text/subset_glyphs.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <map>
#include <stop_token>
#include <tuple>
#include <utility>
#include <vector>

class PdfFonts;

// The codes of their own that the glyphs of a font get where they read as
// another text than their own (see DrawnRun::read_texts): the same glyph is
// drawn, so the pages do not change, and its code gives that text. One code
// for each glyph and text.
struct AddedCodes {
  std::vector<quint32> glyphs;  // the glyph of each code, from the font's first_free on
  std::vector<QString> texts;   // the text of each
  // Whether each is as wide as nothing (a selector that steers the glyph
  // before it, drawn by a glyph of its own that takes no room).
  std::vector<bool> zero_wide;
  std::map<std::tuple<quint32, QString, bool>, quint32> code_of;  // by glyph, text and whether zero-wide
};

// The added codes by font index.
using CodesByFont = QHash<int, AddedCodes>;

// The face's glyph of PDF glyphs that neither the writer's text nor their
// outlines told, as the run they are drawn in tells it: by font index, by
// glyph.
using ToldGlyphs = QHash<int, QHash<quint32, quint32>>;

// The pages of `pdf` with the runs of `drawn` marked: the new content of
// each page where any was, by page. Notes in `told` the glyphs of the runs
// found that were not known, and in `added` the codes the fonts' glyphs get
// of their own (none for a font whose first_free is 0). Once `stop` is
// asked for, throws ExportStopped at its next page. Adds to `steps`, where
// given, the runs, lines and text objects it compared: in proportion to the
// text objects, whatever the runs.
std::map<int, QByteArray> mark_runs(const PdfFonts& pdf, const std::vector<PdfFont>& fonts, const DrawnText& drawn,
                                    ToldGlyphs& told, CodesByFont& added, const std::stop_token& stop,
                                    std::size_t* steps = nullptr);
