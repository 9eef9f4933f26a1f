#pragma once
// Writes an opaque image as a PNG file a band of rows at a time, so that an
// image far larger than memory allows (the bare grid of a big crossword) can
// be drawn and written in pieces. The file holds 8-bit RGB (every pixel of
// the export is opaque, so no alpha is stored), records its resolution, and
// is compressed for speed rather than size: pieces of rows are compressed
// on all the processor's cores at once and joined into one stream.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <deque>
#include <future>
#include <vector>

class QImage;
class QIODevice;

class PngStream {
 public:
  // Starts the file on `out` (which must stay open until `finish`) for an
  // image of `width` x `height` pixels at `dots_per_metre`. Throws
  // ExportError naming `path` when the start cannot be written.
  PngStream(QIODevice& out, const QString& path, int width, int height, int dots_per_metre);
  ~PngStream();
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  // Appends the rows of `band` (as wide as the image, 32-bit RGB or ARGB,
  // opaque): its first `rows` rows, all by default. The band may be reused
  // as soon as this returns. Throws ExportError when a write fails or more
  // rows come than the image has.
  void write_rows(const QImage& band, int rows = -1);
  // Ends the file once every row was written; throws ExportError otherwise.
  void finish();

 private:
  struct Piece {
    QByteArray data;  // raw deflate
    unsigned long adler = 0;
    std::size_t raw_size = 0;
    bool last = false;
    bool failed = false;
  };
  static Piece _compress(const std::vector<quint32>& pixels, int width, int rows, bool last);
  void _start_piece();
  void _write_oldest();
  void _write(const QByteArray& bytes);

  QIODevice& _out;
  QString _path;
  int _width;
  int _height;
  std::size_t _max_pending;
  int _rows_written = 0;
  std::vector<quint32> _piece_pixels;
  int _piece_rows = 0;
  std::deque<std::future<Piece>> _pending;
  QByteArray _idat_prefix;
  unsigned long _adler = 1;  // of no data
};

// Writes a whole opaque image as PNG to `out` (see PngStream).
void write_png(QIODevice& out, const QString& path, const QImage& image, int dots_per_metre);
