#include "export_pdf_text/pdf_text_map.h"

#include "common/console.h"
#include "export/export_error.h"
#include "export_pdf_text/char_maps.h"
#include "export_pdf_text/marked_runs.h"
#include "export_pdf_text/pdf_fonts.h"
#include "export_pdf_text/subset_glyphs.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>

namespace {

// Whether the file ends as a whole PDF does.
bool ends_whole(const QByteArray& pdf) { return QByteArrayView(pdf).trimmed().endsWith("%%EOF"); }

// Gives each of `fonts` the codes of its own that `added` holds for it, font
// by font. A font that cannot take them (two fonts of the file that share
// its glyphs) is left without, its first_free set to 0, and the terminal
// told; whether every font took its codes.
bool add_codes(PdfFonts& pdf, std::vector<PdfFont>& fonts, const CodesByFont& added) {
  bool all = true;
  for (PdfFont& font : fonts) {
    const auto codes = added.constFind(font.index);
    if (codes == added.constEnd() || codes->glyphs.empty()) continue;
    try {
      pdf.add_codes(font.index, font.first_free, codes->glyphs, codes->widths);
    } catch (const ExportStopped&) {
      throw;
    } catch (const std::exception& e) {
      print_line(QStringLiteral("[Export] PDF: the glyphs of %1 drawn out of typed order keep their own codes: %2")
                     .arg(font.face->postscript_name, QString::fromUtf8(e.what())));
      font.first_free = 0;
      all = false;
    }
  }
  return all;
}

}  // namespace

QByteArray add_missing_text(const QByteArray& pdf, const DrawnText& drawn, const std::stop_token& stop,
                            std::size_t* steps) {
  if (!drawn.needs_mending() || !pdf.startsWith("%PDF-") || !ends_whole(pdf)) return pdf;
  try {
    PdfFonts pdf_fonts(pdf);
    // The pages' content decompressed while the fonts are read.
    auto contents = std::make_unique<PageContents>(pdf_fonts);
    std::vector<PdfFont> fonts;
    for (int i = 0; i < pdf_fonts.count(); ++i) {
      const QString name = pdf_fonts.name(i);
      const auto face = std::find_if(drawn.faces.begin(), drawn.faces.end(),
                                     [&](const DrawnFace& f) { return f.postscript_name == name; });
      if (face == drawn.faces.end()) continue;
      stop_if_asked(stop);
      PdfFont font = read_font(pdf_fonts, i, *face, drawn);
      if (font.face) fonts.push_back(std::move(font));
    }
    stop_if_asked(stop);
    tell_unnamed_glyphs(fonts);
    ToldGlyphs told;
    CodesByFont added;
    std::map<int, std::string> pages = mark_runs(pdf_fonts, *contents, fonts, drawn, told, added, stop, steps);
    if (!add_codes(pdf_fonts, fonts, added)) {
      // Marked again without the codes of the fonts that could not take
      // them; the others get the very same codes again.
      told.clear();
      added.clear();
      contents = std::make_unique<PageContents>(pdf_fonts);
      pages = mark_runs(pdf_fonts, *contents, fonts, drawn, told, added, stop, steps);
    }
    for (const auto& [p, content] : pages) pdf_fonts.set_page_content(p, content);
    bool changed = !pages.empty();
    for (PdfFont& font : fonts) {
      give_told_text(font, told.value(font.index));
      const AddedCodes codes = added.value(font.index);
      if (codes.glyphs.empty()) continue;
      for (std::size_t k = 0; k < codes.texts.size(); ++k)
        font.map[font.first_free + quint32(k)] =
            Utf16(codes.texts[k].utf16(), codes.texts[k].utf16() + codes.texts[k].size());
      font.changed = true;
    }
    for (const PdfFont& font : fonts) {
      if (!font.changed) continue;
      pdf_fonts.set_to_unicode(font.index, write_char_map(font.map));
      changed = true;
    }
    if (!changed || pdf_fonts.any_warnings()) return pdf;
    stop_if_asked(stop);
    // The file is written anew, the writer's streams as they are.
    const QByteArray mended = pdf_fonts.written();
    return pdf_fonts.any_warnings() ? pdf : mended;
  } catch (const ExportStopped&) {
    throw;
  } catch (const std::exception&) {
    return pdf;
  }
}
