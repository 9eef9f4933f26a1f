#include "export_output/page_output.h"

#include "common/text.h"
#include "export/export_error.h"
#include "export/export_text.h"
#include "export/render_state.h"
#include "export_output/page_painters.h"
#include "export_output/png_stream.h"
#include "export_output/save_file.h"
#include "export_pdf_text/pdf_drawing.h"
#include "export_pdf_text/pdf_text_map.h"
#include "ui/app_font.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace {

// 300 dots per inch, the resolution every image of the export is drawn for,
// so that a page placed in another program comes out at A4.
constexpr int DOTS_PER_METRE = 11811;

QImage new_page_image(const ExportSource& source, int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) throw ExportError(QStringLiteral("Could not create an image of %1 x %2 pixels").arg(w).arg(h));
  image.setDotsPerMeterX(DOTS_PER_METRE);
  image.setDotsPerMeterY(DOTS_PER_METRE);
  image.fill(QColor(source.theme.grid_bg));
  return image;
}

void begin_painter(QPainter& painter, QPaintDevice* device, const QString& what) {
  if (!painter.begin(device)) throw ExportError(QStringLiteral("Could not start drawing ") + what);
  painter.setRenderHint(QPainter::Antialiasing, true);
}

void end_painter(QPainter& painter, const QString& what) {
  if (!painter.end()) throw ExportError(QStringLiteral("Could not finish drawing ") + what);
}

// The memory a PNG set is drawn in and compressed from, taken once for the
// set: fresh memory is costly (the system clears each page of it on first
// use), and the images come one after another.
struct ImageMemory {
  QImage canvas;  // each page in turn, then the bands of the clue strip and the bare grid
  PngStream::Buffers pieces;
};

// An image of `w` x `h` for drawing, in `memory`'s canvas where that is big
// enough (then valid until the canvas is next used), else of its own.
QImage image_in(ImageMemory* memory, const ExportSource& source, int w, int h) {
  const qsizetype row_bytes = static_cast<qsizetype>(w) * 4;
  if (!memory || memory->canvas.isNull() || memory->canvas.sizeInBytes() < row_bytes * h)
    return new_page_image(source, w, h);
  QImage image(memory->canvas.bits(), w, h, row_bytes, memory->canvas.format());
  image.setDotsPerMeterX(DOTS_PER_METRE);
  image.setDotsPerMeterY(DOTS_PER_METRE);
  image.fill(QColor(source.theme.grid_bg));
  return image;
}

// The rows of `w`-wide images that `memory`'s canvas holds, none without one.
int canvas_rows(const ImageMemory* memory, int w) {
  if (!memory || memory->canvas.isNull()) return 0;
  return static_cast<int>(memory->canvas.sizeInBytes() / (static_cast<qsizetype>(w) * 4));
}

// Once `stop` is asked for, the file is not written (nor left half
// written).
void save_image(const QImage& image, const QString& path, PngStream::Buffers* buffers = nullptr,
                const std::stop_token& stop = {}) {
  SaveFile file(path);
  write_png(file.device(), path, image, DOTS_PER_METRE, buffers);
  stop_if_asked(stop);
  file.commit();
}

// The documents of the pages.
std::vector<const QTextDocument*> documents_of(const RenderState& state) {
  std::vector<const QTextDocument*> documents;
  for (const DocPtr* doc : {&state.title_doc, &state.clues_doc, &state.answer_doc}) {
    if (*doc) documents.push_back(doc->get());
  }
  if (state.ls_data) {
    const LandscapeLayout& ls = *state.ls_data;
    for (const DocPtr* doc : {&ls.ls_title_doc, &ls.across_doc, &ls.down_doc, &ls.ls_answer_doc}) {
      if (*doc) documents.push_back(doc->get());
    }
  }
  return documents;
}

// The text the pages draw (the title, the clues, the answers and the grid's
// letters), the faces that draw it and the text objects `drawn` of the
// pages.
DrawnText text_of_pages(const ExportSource& source, const ExportOptions& options, const DrawnPages& drawn,
                        const std::stop_token& stop) {
  QStringList texts{source.title};
  for (const auto& [phrase, clue] : source.clues) texts << phrase << text::upper(phrase) << clue;
  for (const auto& [key, word] : source.grid_state().words()) texts << word.text << word.display_text;
  QList<QFont> fonts;
  for (const bool bold : {false, true}) {
    QFont font(options.export_font);
    font.setPointSize(12);
    if (bold) font.setWeight(QFont::Bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    fonts << font;
  }
  fonts << ui_pixel_font(40, QFont::Bold);
  return drawn_text(texts, fonts, drawn, stop);
}

void write_pdf_pages(const ExportSource& source, const ExportOptions& options, const RenderState& state,
                     const QString& filepath, Orientation orientation, int page_w, int page_h,
                     const std::stop_token& stop) {
  // The writer's file is finished in memory (a few megabytes at most): the
  // text of some glyphs is put right before it is saved.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  DrawnPages drawn;
  {
    PdfDrawing writer(&buffer);
    writer.set_resolution(300);
    writer.set_page_layout(
        QPageLayout(QPageSize(QPageSize::A4),
                    orientation == Orientation::LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // The documents' lines, so that each text object drawn from one is
    // known as a piece of it.
    writer.add_documents(documents_of(state));

    QPainter painter;
    begin_painter(painter, &writer, QStringLiteral("the PDF"));
    const QColor background(source.theme.grid_bg);
    // The sheet is a little larger than the page pixels in one direction
    // (A4 in whole points at 300 dpi: 2479.17 x 3508.33): the background
    // covers both, so that no white edge is left.
    const QRectF sheet = writer.page_layout().fullRect(QPageLayout::Point);
    const QRectF background_rect =
        QRectF(0, 0, page_w, page_h).united(QRectF(0, 0, sheet.width() * 300 / 72, sheet.height() * 300 / 72));
    // Each continuation page follows the page it continues.
    bool first_page = true;
    for_each_page(state, [&](PagePart part, int index) {
      if (!first_page && !writer.new_page())
        throw ExportError(index == 0 ? QStringLiteral("Could not add the answer page to the PDF")
                                     : QStringLiteral("Could not add a continuation page to the PDF"));
      first_page = false;
      painter.fillRect(background_rect, background);
      stop_if_asked(stop);
      page_painter(part)(painter, source, options, state, index);
    });
    end_painter(painter, QStringLiteral("the PDF"));
    drawn = writer.take_drawn();
  }
  stop_if_asked(stop);
  const QByteArray pdf = add_missing_text(buffer.data(), text_of_pages(source, options, drawn, stop), stop);
  buffer.close();
  stop_if_asked(stop);
  write_file_atomically(filepath, pdf);
}

}  // namespace

QByteArray continuation_suffix(const char* added, int index) {
  QByteArray suffix(added);
  if (index > 0) suffix += '_' + QByteArray::number(index + 1);
  return suffix;
}

void write_pdf(const ExportSource& source, const ExportOptions& options, Orientation orientation, const QString& path,
               const std::stop_token& stop) {
  // The PDF holds the pages alone.
  const RenderState state = build_render_state(source, options, orientation, RenderPurpose::PAGES_ONLY, stop);
  write_pdf_pages(source, options, state, path, orientation, page_width(orientation), page_height(orientation), stop);
}

void remove_earlier_pages(const QString& folder, const QStringList& earlier, const QStringList& written) {
  QStringList written_names;
  for (const QString& path : written) written_names << QFileInfo(path).fileName();
  for (const QString& name : earlier) {
    if (written_names.contains(name)) continue;
    const QString path = folder + QLatin1Char('/') + name;
    const QFileInfo info(path);
    if (!info.isFile() && !info.isSymLink()) continue;
    QFile file(path);
    if (!file.remove())
      throw ExportError(file_error_text(
          QStringLiteral("Could not remove a page of the earlier export, ") + file.errorString(), path));
  }
}

namespace {

int clue_strip_height(const ExportOptions& options, double title_h, double title_gap, const QTextDocument& clues_doc) {
  return static_cast<int>((title_h + title_gap + clues_doc.size().height()) + options.margin_v * 2);
}

// How far the ink of a line of text may reach beyond the box its layout
// gives it (a line spacing below 1, tall marks above or below a script's
// letters), in page pixels; also more than the height of the tallest glyph
// on a page, twice the largest size (a 120-point title).
constexpr int INK_REACH = 256;

// Draws the part of `doc`, placed at (x, y), that can reach into the page
// rows `rows`: every line whose box comes within INK_REACH of them, whole
// and unclipped, as drawing the whole document draws it.
void draw_document_rows(QPainter& painter, const QTextDocument& doc, double x, double y, const QRectF& rows) {
  const QRectF reach = rows.translated(-x, -y).adjusted(0, -INK_REACH, 0, INK_REACH);
  if (reach.bottom() < 0 || reach.top() > doc.size().height()) return;
  painter.save();
  painter.translate(x, y);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = reach;
  doc.documentLayout()->draw(&painter, context);
  painter.restore();
}

}  // namespace

QImage render_clues_image(const ExportSource& source, const ExportOptions& options, int page_w, double margin_h,
                          const QTextDocument& title_doc, double title_h, double title_gap,
                          const QTextDocument& clues_doc) {
  const int margin_v = options.margin_v;
  QImage image = new_page_image(source, page_w, clue_strip_height(options, title_h, title_gap, clues_doc));
  QPainter painter;
  begin_painter(painter, &image, QStringLiteral("the clue strip"));
  double current_y = margin_v;
  if (source.has_title() && title_h > 0) {
    draw_document_at(painter, title_doc, margin_h, current_y);
    current_y += title_h + title_gap;
  }
  draw_document_at(painter, clues_doc, margin_h, current_y);
  end_painter(painter, QStringLiteral("the clue strip"));
  return image;
}

namespace {

QSize empty_grid_size(const QRectF& source_rect) {
  return {std::max(1, static_cast<int>(source_rect.width() * EMPTY_GRID_SCALE)),
          std::max(1, static_cast<int>(source_rect.height() * EMPTY_GRID_SCALE))};
}

// Draws the rows from `top` of an image into `band` (as wide as the image):
// the whole image's drawing moved up by whole pixels. `draw` gets the
// painter and the rows of the image that the band covers.
using BandPainter = std::function<void(QPainter& painter, const QRectF& rows)>;

void render_band(const ExportSource& source, QImage& band, int top, const BandPainter& draw, const QString& what) {
  band.fill(QColor(source.theme.grid_bg));
  QPainter painter;
  begin_painter(painter, &band, what);
  painter.translate(0, -top);
  draw(painter, QRectF(0, top, band.width(), band.height()));
  end_painter(painter, what);
}

// The bare grid's drawing: `drawing` (the scene, letters hidden) cropped to
// `source_rect`, scaled to `size` as the scene's own render() scales it (one
// ratio, the smaller, for both directions).
BandPainter empty_grid_painter(const SceneSnapshot::Drawing* drawing, const QRectF& source_rect, const QSize& size) {
  return [drawing, source_rect, size](QPainter& painter, const QRectF& rows) {
    if (!drawing) return;
    painter.setClipRect(rows);
    const qreal ratio = std::min(size.width() / source_rect.width(), size.height() / source_rect.height());
    painter.setWorldTransform(QTransform().scale(ratio, ratio).translate(-source_rect.left(), -source_rect.top()),
                              true);
    // Only the items that reach the band's rows are asked to draw, so that a
    // band costs what it shows: the band in scene units, a cell more above
    // and below, the whole image wide. Drawn one to one, the scene adds no
    // scaling of its own.
    const QRectF image(0, 0, size.width() / ratio, size.height() / ratio);
    const QRectF band = QRectF(0, rows.top() / ratio - CELL_SIZE, image.width(), rows.height() / ratio + 2 * CELL_SIZE)
                            .intersected(image)
                            .translated(source_rect.topLeft());
    if (band.isEmpty()) return;
    drawing->render(&painter, band, band, Qt::IgnoreAspectRatio);
  };
}

// Writes an image of `size` as PNG at `path`, `band_rows` rows at a time.
// Each band is drawn with `overlap` rows more above and below, which are
// then dropped, so that what is cut by the edges of the drawing lies that
// far from the rows kept.
// The band and the stream's buffers are taken from `memory` when given (a
// band that does not fit its canvas keeps fewer rows; the file is the same
// whatever the rows of a band).
void write_banded_png(const ExportSource& source, const QSize& size, const QString& path, int band_rows, int overlap,
                      const BandPainter& draw, const QString& what, const std::function<void()>& before_commit,
                      ImageMemory* memory, const std::stop_token& stop = {}) {
  SaveFile file(path);
  PngStream png(file.device(), path, size.width(), size.height(), DOTS_PER_METRE, memory ? &memory->pieces : nullptr);
  // One band, drawn again for each stretch of rows: the stream copies the
  // rows it is given and compresses them on its workers while the next
  // stretch is drawn.
  int rows = std::min(std::max(1, band_rows), size.height());
  if (const int fit = canvas_rows(memory, size.width()) - 2 * overlap; fit >= 1) rows = std::min(rows, fit);
  QImage band = image_in(memory, source, size.width(), rows + 2 * overlap);
  for (int top = 0; top < size.height(); top += rows) {
    stop_if_asked(stop);
    render_band(source, band, top - overlap, draw, what);
    const int count = std::min(rows, size.height() - top);
    // The kept rows, without a copy.
    const QImage kept(band.constScanLine(overlap), band.width(), count, band.bytesPerLine(), band.format());
    png.write_rows(kept, count);
  }
  png.finish();
  stop_if_asked(stop);
  if (before_commit) before_commit();
  file.commit();
}

// The clue strip, as write_clues_png, drawn in `memory` when given.
void write_clue_strip(const ExportSource& source, const ExportOptions& options, int page_w, double margin_h,
                      const QTextDocument& title_doc, double title_h, double title_gap, const QTextDocument& clues_doc,
                      const QString& path, int band_rows, const std::function<void()>& before_commit,
                      ImageMemory* memory, const std::stop_token& stop = {}) {
  const QSize size(page_w, clue_strip_height(options, title_h, title_gap, clues_doc));
  const bool with_title = source.has_title() && title_h > 0;
  const double clues_y = options.margin_v + (with_title ? title_h + title_gap : 0.0);
  const BandPainter draw = [&](QPainter& painter, const QRectF& rows) {
    if (with_title) draw_document_rows(painter, title_doc, margin_h, options.margin_v, rows);
    draw_document_rows(painter, clues_doc, margin_h, clues_y, rows);
  };
  // Text from 64 pixels up is not taken from the glyph cache but filled as
  // outlines, and an outline cut by the edge of the image it is drawn on can
  // come out a shade different, also rows away from that edge: each band is
  // drawn with room for a whole glyph above and below the rows it keeps.
  write_banded_png(source, size, path, band_rows, INK_REACH, draw, QStringLiteral("the clue strip"), before_commit,
                   memory, stop);
}

// The bare grid, as write_empty_grid_png, drawn in `memory` when given.
void write_bare_grid(const ExportSource& source, const QRectF& source_rect, const QString& path, int band_rows,
                     const std::function<void()>& before_commit, ImageMemory* memory,
                     const std::stop_token& stop = {}) {
  const QSize size = empty_grid_size(source_rect);
  // The cells keep the default number size; only the letters go. One copy
  // of the scene serves every band.
  std::optional<SceneSnapshot::Drawing> drawing;
  if (source.scene) drawing.emplace(*source.scene, CellLook{true, std::nullopt});
  // The grid's text is small enough for the glyph cache: its bands need no
  // overlap.
  write_banded_png(source, size, path, band_rows, 0,
                   empty_grid_painter(drawing ? &*drawing : nullptr, source_rect, size),
                   QStringLiteral("the bare grid"), before_commit, memory, stop);
}

QStringList write_png_pages(const ExportSource& source, const ExportOptions& options, const RenderState& state,
                            const QString& folder, const QString& stem, int page_w, int page_h,
                            const std::stop_token& stop) {
  // Every image's path, noted as it goes to its writer.
  QStringList written;
  auto path_for = [&](const QByteArray& added) {
    written << folder + QLatin1Char('/') + stem + QString::fromUtf8(added) + QLatin1String(".png");
    return written.back();
  };

  // Each page is drawn in the canvas, on this thread, and compressed on the
  // stream's workers.
  ImageMemory memory;
  memory.canvas = new_page_image(source, page_w, page_h);
  bool first = true;
  for_each_page(state, [&](PagePart part, int index) {
    const bool puzzle = part == PagePart::PUZZLE;
    const QString what = index > 0 ? QStringLiteral("a continuation page")
                         : puzzle  ? QStringLiteral("the puzzle page")
                                   : QStringLiteral("the answer page");
    stop_if_asked(stop);
    if (!std::exchange(first, false)) memory.canvas.fill(QColor(source.theme.grid_bg));
    QPainter painter;
    begin_painter(painter, &memory.canvas, what);
    page_painter(part)(painter, source, options, state, index);
    end_painter(painter, what);
    save_image(memory.canvas, path_for(continuation_suffix(PNG_SUFFIXES[puzzle ? 0 : 1], index)), &memory.pieces, stop);
  });
  // The clue strip and the bare grid are drawn and written in bands, in the
  // same memory; what was written before a failure stays on disk.
  write_clue_strip(source, options, page_w, state.margins.h, *state.title_doc, state.title_h, state.title_gap,
                   *state.clues_doc, path_for(PNG_SUFFIXES[2]), CLUE_STRIP_BAND_ROWS, {}, &memory, stop);
  write_bare_grid(source, state.grid_source_rect, path_for(PNG_SUFFIXES[3]), EMPTY_GRID_BAND_ROWS, {}, &memory, stop);
  return written;
}

}  // namespace

QStringList write_png_set(const ExportSource& source, const ExportOptions& options, Orientation orientation,
                          const QString& folder, const QString& stem, const std::stop_token& stop) {
  const RenderState state = build_render_state(source, options, orientation, RenderPurpose::EXPORT, stop);
  return write_png_pages(source, options, state, folder, stem, page_width(orientation), page_height(orientation), stop);
}

void write_clues_png(const ExportSource& source, const ExportOptions& options, int page_w, double margin_h,
                     const QTextDocument& title_doc, double title_h, double title_gap, const QTextDocument& clues_doc,
                     const QString& path, int band_rows, const std::function<void()>& before_commit) {
  write_clue_strip(source, options, page_w, margin_h, title_doc, title_h, title_gap, clues_doc, path, band_rows,
                   before_commit, nullptr);
}

QImage render_empty_grid_image(const ExportSource& source, const QRectF& source_rect) {
  const QSize size = empty_grid_size(source_rect);
  QImage image = new_page_image(source, size.width(), size.height());
  // The cells keep the default number size; only the letters go.
  std::optional<SceneSnapshot::Drawing> drawing;
  if (source.scene) drawing.emplace(*source.scene, CellLook{true, std::nullopt});
  render_band(source, image, 0, empty_grid_painter(drawing ? &*drawing : nullptr, source_rect, size),
              QStringLiteral("the bare grid"));
  return image;
}

void write_empty_grid_png(const ExportSource& source, const QRectF& source_rect, const QString& path, int band_rows,
                          const std::function<void()>& before_commit) {
  write_bare_grid(source, source_rect, path, band_rows, before_commit, nullptr);
}
