/*
 * Paints laid-out pages and saves them as one PDF or as a set of PNG images. do_export builds a
 * single RenderState, and the writer it picks asks that state for its page counts and hands it to
 * the page painters. Every file is opened through QSaveFile and committed as its last step, so an
 * exception before that leaves it uncommitted. Drawing stays on the calling thread; PNG
 * compression runs on others, which are waited for before the images and streams they use go away.
 */
#include "export/page_output.h"

#include "common/file_names.h"
#include "export/export_error.h"
#include "export/page_painters.h"
#include "export/png_stream.h"
#include "export/render_state.h"
#include "export/save_file.h"
#include "ui/grid_view.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <utility>

namespace {

// 300 dots per inch, the resolution every image of the export is drawn for,
// so that a page placed in another program comes out at A4.
constexpr int DOTS_PER_METRE = 11811;

// QImage reports a size of zero or below, or a lack of memory, by being null, so the check comes
// before any use. The fill is needed because a new image's pixels are uninitialised.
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

// The painter's destructor would end the drawing too, but could not report a failure; ending it
// here turns one into an ExportError.
void end_painter(QPainter& painter, const QString& what) {
  if (!painter.end()) throw ExportError(QStringLiteral("Could not finish drawing ") + what);
}

void save_image(const QImage& image, const QString& path) {
  QSaveFile file(path);
  open_for_saving(file);
  write_png(file, path, image, DOTS_PER_METRE);
  commit_saved(file);
}

void write_pdf(const ExportSource& source, const ExportOptions& options, const RenderState& state,
               const QString& filepath, bool is_portrait, int page_w, int page_h) {
  QSaveFile file(filepath);
  open_for_saving(file);
  {
    // The writer and its painter live in this inner block so that both are gone before the file is
    // committed; the painter, declared later, is destroyed first.
    QPdfWriter writer(&file);
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    if (!is_portrait) writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));

    QPainter painter;
    begin_painter(painter, &writer, QStringLiteral("the PDF"));
    const QColor background(source.theme.grid_bg);
    // The sheet is a little larger than the page pixels in one direction
    // (A4 in whole points at 300 dpi: 2479.17 x 3508.33): the background
    // covers both, so that no white edge is left.
    const QRectF sheet = writer.pageLayout().fullRect(QPageLayout::Point);
    // 595 x 842 points times 300 / 72 gives 2479.17 x 3508.33; united with a page of, say, 2480 x
    // 3508 pixels, this covers 2480 x 3508.33.
    const QRectF background_rect =
        QRectF(0, 0, page_w, page_h).united(QRectF(0, 0, sheet.width() * 300 / 72, sheet.height() * 300 / 72));
    // Beginning the painter has already opened the first page, so only later pages call newPage,
    // and each must be given its background again.
    painter.fillRect(background_rect, background);
    paint_puzzle_page(painter, source, options, state);

    // Each continuation page follows the page it continues.
    for (int index = 1; index < state.puzzle_page_count(); ++index) {
      if (!writer.newPage()) throw ExportError(QStringLiteral("Could not add a continuation page to the PDF"));
      painter.fillRect(background_rect, background);
      paint_puzzle_page(painter, source, options, state, index);
    }
    if (!writer.newPage()) throw ExportError(QStringLiteral("Could not add the answer page to the PDF"));
    painter.fillRect(background_rect, background);
    paint_answer_page(painter, source, options, state);

    for (int index = 1; index < state.answer_page_count(); ++index) {
      if (!writer.newPage()) throw ExportError(QStringLiteral("Could not add a continuation page to the PDF"));
      painter.fillRect(background_rect, background);
      paint_answer_page(painter, source, options, state, index);
    }
    end_painter(painter, QStringLiteral("the PDF"));
  }
  commit_saved(file);
}

// Images are drawn on this thread (the grid comes from the live view) and
// compressed on others, a few at a time, while the next one is drawn.
class BackgroundWrites {
 public:
  BackgroundWrites() = default;
  BackgroundWrites(const BackgroundWrites&) = delete;
  BackgroundWrites& operator=(const BackgroundWrites&) = delete;
  // If an exception leaves the owner before finish(), running jobs are still waited for here.
  // Their errors stay in _error and are dropped, as a destructor must not throw.
  ~BackgroundWrites() { _wait_all(); }

  // Blocks while MAX_PENDING jobs are unfinished: at 1, the second add waits for the first job to
  // end. An earlier failure does not stop the new job from starting; it surfaces in finish(). The
  // async policy forces a thread, where the default one could put the work off until get().
  void add(std::function<void()> job) {
    while (_pending.size() >= MAX_PENDING) _wait_oldest();
    _pending.push_back(std::async(std::launch::async, std::move(job)));
  }

  // Waits for every write; throws the first failure.
  void finish() {
    _wait_all();
    // The exchange clears the stored error, so a second finish() does not throw it again.
    if (_error) std::rethrow_exception(std::exchange(_error, nullptr));
  }

 private:
  static constexpr std::size_t MAX_PENDING = 1;  // page images held at once, besides the one being drawn

  // Needs a non-empty queue. get() rethrows what the job threw, and only the first such error is
  // kept; the pop follows the catch so that a failed job leaves the queue as well.
  void _wait_oldest() {
    try {
      _pending.front().get();
    } catch (...) {
      if (!_error) _error = std::current_exception();
    }
    _pending.pop_front();
  }
  void _wait_all() {
    while (!_pending.empty()) _wait_oldest();
  }

  std::deque<std::future<void>> _pending;
  std::exception_ptr _error;
};

void write_png_set(const ExportSource& source, const ExportOptions& options, const RenderState& state,
                   const QString& filepath, int page_w, int page_h) {
  const QFileInfo info(filepath);
  const QString folder = info.path();
  const QString stem = path_stem(filepath);
  // The suffix is whatever follows the stem: with the stem "week" of "/out/week.png" it is ".png",
  // and path_for("_x_2") gives "/out/week_x_2.png".
  const QString suffix = info.fileName().mid(stem.size());
  auto path_for = [&](const QByteArray& added) {
    return folder + QLatin1Char('/') + stem + QString::fromUtf8(added) + suffix;
  };

  BackgroundWrites writes;
  auto save_in_background = [&](QImage image, const QString& path) {
    // The job owns its image and path, so it does not depend on locals of the caller that end
    // while it runs.
    writes.add([image = std::move(image), path] { save_image(image, path); });
  };
  using PagePainter = void (*)(QPainter&, const ExportSource&, const ExportOptions&, const RenderState&, int);
  auto write_page = [&](PagePainter paint, const QString& what, const char* added, int index = 0) {
    QImage image = new_page_image(source, page_w, page_h);
    QPainter painter;
    begin_painter(painter, &image, what);
    paint(painter, source, options, state, index);
    // The painter must let go of the image before the image is moved into the job.
    end_painter(painter, what);
    save_in_background(std::move(image), path_for(continuation_suffix(added, index)));
  };
  write_page(paint_puzzle_page, QStringLiteral("the puzzle page"), PNG_SUFFIXES[0]);
  for (int index = 1; index < state.puzzle_page_count(); ++index)
    write_page(paint_puzzle_page, QStringLiteral("a continuation page"), PNG_SUFFIXES[0], index);
  write_page(paint_answer_page, QStringLiteral("the answer page"), PNG_SUFFIXES[1]);
  for (int index = 1; index < state.answer_page_count(); ++index)
    write_page(paint_answer_page, QStringLiteral("a continuation page"), PNG_SUFFIXES[1], index);
  // The strip is drawn while the arguments are evaluated, so on this thread; only its saving goes
  // to the background.
  save_in_background(render_clues_image(source, options, page_w, state.margins.h, *state.title_doc, state.title_h,
                                        state.title_gap, *state.clues_doc),
                     path_for(PNG_SUFFIXES[2]));
  // The bare grid comes last: it is kept only when every image before it was
  // written, and what was written before a failure stays on disk.
  write_empty_grid_png(source, state.grid_source_rect, path_for(PNG_SUFFIXES[3]), EMPTY_GRID_BAND_ROWS,
                       [&] { writes.finish(); });
}

}  // namespace

// Page numbers in names count from 1 and the first page has none: index 0 leaves "_x" as it is,
// index 1 gives "_x_2".
QByteArray continuation_suffix(const char* added, int index) {
  QByteArray suffix(added);
  if (index > 0) suffix += '_' + QByteArray::number(index + 1);
  return suffix;
}

void do_export(const ExportSource& source, const ExportOptions& options, const QString& filepath, bool is_pdf,
               bool is_portrait) {
  const int page_w = page_width(is_portrait);
  const int page_h = page_height(is_portrait);
  const RenderState state = build_render_state(source, options, page_w, page_h, is_portrait);
  if (is_pdf)
    write_pdf(source, options, state, filepath, is_portrait, page_w, page_h);
  else
    write_png_set(source, options, state, filepath, page_w, page_h);
}

QImage render_clues_image(const ExportSource& source, const ExportOptions& options, int page_w, double margin_h,
                          const QTextDocument& title_doc, double title_h, double title_gap,
                          const QTextDocument& clues_doc) {
  const int margin_v = options.margin_v;
  const double clues_h = clues_doc.size().height();
  // The sum is cut down to whole pixels: 80.5 + 20 + 900.7 with margins of 100 is 1201.2, so 1201
  // rows.
  const int img_h = static_cast<int>((title_h + title_gap + clues_h) + margin_v * 2);
  QImage image = new_page_image(source, page_w, img_h);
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

// Fractions are dropped, but neither side falls below 1, so an empty rectangle still gives an
// image that can be created. At a scale of 2, 100.3 x 0.2 becomes 200 x 1.
QSize empty_grid_size(const QRectF& source_rect) {
  return {std::max(1, static_cast<int>(source_rect.width() * EMPTY_GRID_SCALE)),
          std::max(1, static_cast<int>(source_rect.height() * EMPTY_GRID_SCALE))};
}

// Draws the rows from `top` of the bare grid into `band` (as wide as the
// grid): the whole grid's drawing moved up by whole pixels, so each pixel is
// the one a drawing of the whole grid gives.
void render_empty_grid_band(const ExportSource& source, const QRectF& source_rect, const QSize& size, int top,
                            QImage& band) {
  // Bands are reused, so the rows of an earlier drawing must be covered first. Without a view the
  // band stays plain background.
  band.fill(QColor(source.theme.grid_bg));
  QPainter painter;
  begin_painter(painter, &band, QStringLiteral("the bare grid"));
  if (source.view) {
    // With `top` at 300, row 300 of the grid lands on the band's row 0. The target stays the whole
    // grid's size, which keeps the scale equal in every band.
    painter.translate(0, -top);
    source.view->scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), source_rect);
  }
  end_painter(painter, QStringLiteral("the bare grid"));
}

}  // namespace

QImage render_empty_grid_image(const ExportSource& source, const QRectF& source_rect) {
  const QSize size = empty_grid_size(source_rect);
  QImage image = new_page_image(source, size.width(), size.height());
  // The cells keep the view's current number size; only the letters go.
  const GridViewRenderGuard guard(source.view, true, std::nullopt);
  render_empty_grid_band(source, source_rect, size, 0, image);
  return image;
}

// Holds two bands in memory instead of the whole image. `before_commit` runs once all rows are
// written; if it throws, the grid file is not committed.
void write_empty_grid_png(const ExportSource& source, const QRectF& source_rect, const QString& path, int band_rows,
                          const std::function<void()>& before_commit) {
  const QSize size = empty_grid_size(source_rect);
  QSaveFile file(path);
  open_for_saving(file);
  PngStream png(file, path, size.width(), size.height(), DOTS_PER_METRE);
  // Two bands: one is drawn here while the other is compressed on another
  // thread.
  const int rows = std::min(std::max(1, band_rows), size.height());
  QImage bands[2] = {new_page_image(source, size.width(), rows), new_page_image(source, size.width(), rows)};
  // Declared after the stream and the bands, so it is destroyed before them: a future from
  // std::async waits for its thread, which still uses both.
  std::future<void> compressing;
  {
    const GridViewRenderGuard guard(source.view, true, std::nullopt);
    int which = 0;
    // For 1000 rows in bands of 300, `top` is 0, 300, 600 and 900, and the last band writes 100
    // rows. Flipping `which` draws into the band whose compression was already collected, while
    // the other may still be in use.
    for (int top = 0; top < size.height(); top += rows, which ^= 1) {
      QImage& band = bands[which];
      try {
        render_empty_grid_band(source, source_rect, size, top, band);
      } catch (...) {
        // wait() rather than get(), so that a failed compression cannot replace the drawing error
        // being passed on.
        if (compressing.valid()) compressing.wait();
        throw;
      }
      // Collecting the previous band before starting the next keeps the rows in order with one
      // thread at a time in the stream, and rethrows a failed write.
      if (compressing.valid()) compressing.get();
      const int count = std::min(rows, size.height() - top);
      compressing = std::async(std::launch::async, [&png, &band, count] { png.write_rows(band, count); });
    }
  }
  if (compressing.valid()) compressing.get();
  png.finish();
  // An empty function is allowed and skipped, since calling one would throw.
  if (before_commit) before_commit();
  commit_saved(file);
}
