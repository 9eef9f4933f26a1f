#pragma once
// The page-based export formats: an A4 PDF (puzzle page, then answer page,
// each followed by the pages that carry on a list too long for it) and a set
// of PNG images (the same pages, a page-wide clue strip and the bare grid).
// Each raises ExportError when anything fails, so that a failure is never
// reported as success.

#include "export/export_options.h"
#include "export/export_source.h"
#include "export/render_state.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <stop_token>

class QTextDocument;

// The bare grid's scale: image pixels per scene unit.
inline constexpr double EMPTY_GRID_SCALE = 3.0;
// What the PNG set adds to the stem: the puzzle page, the answer page, the
// clue strip and the bare grid. The pages are written first, each followed by
// its continuation pages, which add "_2", "_3", ... ("_puzzle_2").
inline constexpr const char* PNG_SUFFIXES[] = {"_puzzle", "_answers", "_clues", "_empty"};

// What a page adds to the stem: `added` itself for page 0 and for the n-th
// continuation page `added`, "_" and n + 1.
QByteArray continuation_suffix(const char* added, int index);

// Writes the PDF at `path`: the puzzle page, its continuation pages, the
// answer page, its continuation pages. Throws ExportError. Once `stop` is
// asked for, the next page throws ExportStopped and no file is written.
// Everything is laid out and drawn on the calling thread.
void write_pdf(const ExportSource& source, const ExportOptions& options, Orientation orientation, const QString& path,
               const std::stop_token& stop = {});

// Writes the PNG images into `folder`, named `stem` and each one's suffix
// (PNG_SUFFIXES, ".png"): four, and one more for each continuation page.
// Returns the paths of the files written. Throws ExportError. Once `stop` is
// asked for, the next page or band throws ExportStopped: the images written
// before stay whole, the one being written is not written.
QStringList write_png_set(const ExportSource& source, const ExportOptions& options, Orientation orientation,
                          const QString& folder, const QString& stem, const std::stop_token& stop = {});

// Removes the continuation images of an earlier export, `earlier` (names in
// `folder`), that are not among the files just `written` (paths). Only files
// and links go; throws ExportError naming the first that cannot.
void remove_earlier_pages(const QString& folder, const QStringList& earlier, const QStringList& written);

// The clue strip: title (when there is one) and clue list, `page_w` wide.
QImage render_clues_image(const ExportSource& source, const ExportOptions& options, int page_w, double margin_h,
                          const QTextDocument& title_doc, double title_h, double title_gap,
                          const QTextDocument& clues_doc);

// The same image written as PNG at `path`, drawn and written `band_rows` rows
// at a time, so that a long list's strip is never held whole; every pixel is
// that of render_clues_image. `before_commit` as for the bare grid below.
// Throws ExportError.
inline constexpr int CLUE_STRIP_BAND_ROWS = 1024;
void write_clues_png(const ExportSource& source, const ExportOptions& options, int page_w, double margin_h,
                     const QTextDocument& title_doc, double title_h, double title_gap, const QTextDocument& clues_doc,
                     const QString& path, int band_rows = CLUE_STRIP_BAND_ROWS,
                     const std::function<void()>& before_commit = {});

// The grid alone, letters hidden, EMPTY_GRID_SCALE pixels per scene unit.
QImage render_empty_grid_image(const ExportSource& source, const QRectF& source_rect);

// The same image written as PNG at `path`, drawn and written `band_rows` rows
// at a time so that memory stays bounded however big the grid; every pixel
// is that of render_empty_grid_image. `before_commit` runs once the file is
// complete and may throw to leave the target as it was. Throws ExportError.
inline constexpr int EMPTY_GRID_BAND_ROWS = 512;
void write_empty_grid_png(const ExportSource& source, const QRectF& source_rect, const QString& path,
                          int band_rows = EMPTY_GRID_BAND_ROWS, const std::function<void()>& before_commit = {});
