#pragma once
// The Type0 fonts of a PDF as qpdf reads them (the fonts Qt's PDF writer
// makes of the faces it draws with): their names, character maps and
// embedded font files and codes; the pages' content and the fonts each page names;
// and the file written anew with maps and content changed.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// `deflated` (data compressed by deflate) decompressed whole; null where it
// does not decompress whole. Safe on any thread.
std::optional<QByteArray> inflated(const QByteArray& deflated);

// A part of a stream compressed by deflate, compressed on its own (see
// deflated_part): raw deflate, ended so that the next part may follow; and
// the Adler-32 checksum and the length of what it holds.
struct DeflatedPart {
  std::string bytes;
  quint32 adler = 1;
  qsizetype size = 0;
};

// `pieces`, one after another, compressed by deflate as a part of a stream
// that goes on from `before` (what precedes the part: its last 32 KB, which
// the part's matches may reach), the stream's last part where `last`. Safe
// on any thread. Throws std::runtime_error where zlib fails.
DeflatedPart deflated_part(const std::vector<QByteArrayView>& pieces, QByteArrayView before, bool last);

// `parts`, a stream's parts in order (the last one last), made one zlib
// stream, as page content is stored.
std::string joined_deflated(const std::vector<DeflatedPart>& parts);

class PdfFonts {
 public:
  // Reads `pdf`, which must outlive this object. Throws std::exception on
  // any fault: the file is not recovered from damage.
  explicit PdfFonts(const QByteArray& pdf);
  ~PdfFonts();
  PdfFonts(const PdfFonts&) = delete;
  PdfFonts& operator=(const PdfFonts&) = delete;

  // The number of Type0 fonts.
  int count() const;
  // The PostScript name of font `i`'s face (its /BaseFont).
  QString name(int i) const;
  // Font `i`'s ToUnicode map, decoded; empty when it has none. Throws.
  QByteArray to_unicode(int i) const;
  // The TrueType file embedded for font `i`, decoded, when its glyphs are
  // numbered as the file numbers them (/CIDToGIDMap /Identity); else empty.
  // Throws.
  QByteArray font_file(int i) const;

  // The number of pages.
  int page_count() const;
  // The content of page `p`, decoded (its streams one after another). Throws.
  QByteArray page_content(int p) const;
  // The Type0 fonts page `p` names in its resources: each resource name
  // (without its slash) and the font's index.
  std::map<QByteArray, int> page_fonts(int p) const;
  // The data of page `p`'s one content stream as stored, where deflate
  // alone compresses it (as the writer compresses the pages' content; see
  // `inflated`); empty otherwise. Throws.
  QByteArray deflated_content(int p) const;
  // Gives page `p` the content that `deflated` compresses (see `deflated`),
  // in one stream.
  void set_page_content(int p, const std::string& deflated);

  // Gives font `i` codes of its own for glyphs it already draws: code
  // `first` + k draws the glyph of code `glyphs[k]`, as wide, or as wide as
  // `widths[k]` (in thousandths of the font's size) where that is given
  // (glyphs are placed one by one, so that the width only tells readers the
  // room a glyph's text takes). `first` must lie past every glyph of the
  // font, whose glyphs must be numbered as its file numbers them; its
  // code-to-glyph map is written out in full. Throws.
  void add_codes(int i, unsigned first, const std::vector<unsigned>& glyphs,
                 const std::vector<std::optional<int>>& widths = {});
  // Gives font `i` the ToUnicode map `data`.
  void set_to_unicode(int i, const QByteArray& data);
  // Whether anything read so far was out of the ordinary.
  bool any_warnings() const;
  // The whole file written anew: the streams as they were, new maps and
  // content compressed, every trailer entry kept. Throws.
  QByteArray written();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};
