#pragma once
// The Type0 fonts of a PDF as qpdf reads them (the fonts Qt's PDF writer
// makes of the faces it draws with): their names, character maps and
// embedded font files, and the file written anew with maps changed.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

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

  // Gives font `i` the ToUnicode map `data`.
  void set_to_unicode(int i, const QByteArray& data);
  // Whether anything read so far was out of the ordinary.
  bool any_warnings() const;
  // The whole file written anew: the streams as they were, new maps
  // compressed, every trailer entry kept. Throws.
  QByteArray written();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};
