#pragma once
// The page-based export formats: a two-page A4 PDF (puzzle page, then answer
// page) and a set of four PNG images (puzzle page, answer page, a page-wide
// clue strip and the bare grid). Each raises ExportError when anything fails,
// so that a failure is never reported as success.

#include "export/export_options.h"
#include "export/export_source.h"

#include <QImage>
#include <QRectF>
#include <QString>

class QTextDocument;

// The bare grid's scale: image pixels per scene unit.
inline constexpr double EMPTY_GRID_SCALE = 3.0;
// What the PNG set adds to the stem, in the order of writing.
inline constexpr const char* PNG_SUFFIXES[] = {"_puzzle", "_answers", "_clues", "_empty"};

// Writes the PDF at `filepath` when `is_pdf`, else the four PNG images named
// after `filepath`'s folder, stem and suffix (the file at `filepath` itself is
// never written). Throws ExportError.
void do_export(const ExportSource& source, const ExportOptions& options, const QString& filepath, bool is_pdf,
               bool is_portrait);

// The clue strip: title (when there is one) and clue list, `page_w` wide.
QImage render_clues_image(const ExportSource& source, const ExportOptions& options, int page_w, double margin_h,
                          const QTextDocument& title_doc, double title_h, double title_gap,
                          const QTextDocument& clues_doc);

// The grid alone, letters hidden, EMPTY_GRID_SCALE pixels per scene unit.
QImage render_empty_grid_image(const ExportSource& source, const QRectF& source_rect);
