#pragma once
// The pages' text objects given their text in the pages' content: each
// object is the one drawn in its place (pdf_drawing), checked against the
// glyphs it shows; the objects of a stretch of a line drawn in another
// order than typed made one text object and marked whole with the
// stretch's text as typed; each other object whose glyphs readers would
// not take back as its characters marked with its text (ActualText), and
// the glyphs of a cluster drawn in another order than typed (or of
// selectors) shown by codes of their own that read as typed. In one pass
// over each page's objects. Needs the drawn text (drawn_text), the PDF's
// fonts read (subset_glyphs) and the content streams (content_stream).

#include "export_pdf_text/drawn_text.h"
#include "export_pdf_text/subset_glyphs.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <deque>
#include <future>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

class PdfFonts;

// The codes of their own that the glyphs of a font get where they read as
// another text than their own (see DrawnRun::read_texts): the same glyph is
// drawn, so the pages do not change, and its code gives that text. One code
// for each glyph and text.
struct AddedCodes {
  std::vector<quint32> glyphs;  // the glyph of each code, from the font's first_free on
  std::vector<QString> texts;   // the text of each
  // The width of each that is not as wide as its glyph, in thousandths of
  // the font's size: none for a selector that steers the glyph before it
  // (drawn by a glyph of its own that takes no room), the room to the far
  // end of a stretch marked whole for its last glyph (see mark_runs).
  std::vector<std::optional<int>> widths;
  std::map<std::tuple<quint32, QString, std::optional<int>>, quint32> code_of;  // by glyph, text and width
  bool refused = false;  // whether a code was asked for past the two bytes of a code
};

// The added codes by font index.
using CodesByFont = QHash<int, AddedCodes>;

// The face's glyph of PDF glyphs that neither the writer's text nor their
// outlines told, as the run they are drawn in tells it: by font index, by
// glyph.
using ToldGlyphs = QHash<int, QHash<quint32, quint32>>;

// The content of a PDF's pages, page after page, each decompressed on
// threads of their own a few pages before it is asked for: made as soon as
// the file is read, the first pages are ready when the marking begins.
class PageContents {
 public:
  explicit PageContents(const PdfFonts& pdf);
  ~PageContents();
  PageContents(const PageContents&) = delete;
  PageContents& operator=(const PageContents&) = delete;

  // The next page's content, decoded (the first page's first). Throws as
  // PdfFonts does, and std::out_of_range past the last page.
  QByteArray next();

 private:
  void _start_ahead();

  const PdfFonts& _pdf;
  const int _count;
  int _started = 0;
  int _taken = 0;
  std::deque<std::future<std::optional<QByteArray>>> _ahead;
};

// The pages of `pdf` with their text objects marked as `drawn` says: the
// new content of each page where any was, by page, compressed (see
// `deflated`). The pages' content comes from `contents`, not yet asked for
// any page. Notes in `told` the glyphs of the objects that the file does
// not name, and in `added` the codes the fonts' glyphs get of their own
// (none for a font whose first_free is 0), numbered in the order the pages
// and their objects first ask for them. The pages are marked a few at a
// time on threads of their own, each with codes of its own that are then
// made the file's in page order; the file comes out as if marked page
// after page. Once `stop` is asked for, throws ExportStopped within its
// next few thousand objects. Adds to `steps`, where given, every object
// and stretch it went through.
std::map<int, std::string> mark_runs(const PdfFonts& pdf, PageContents& contents, const std::vector<PdfFont>& fonts,
                                     const DrawnText& drawn, ToldGlyphs& told, CodesByFont& added,
                                     const std::stop_token& stop, std::size_t* steps = nullptr);
