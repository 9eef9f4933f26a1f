#pragma once
// Writes an opaque image as a PNG file a band of rows at a time, so that an
// image far larger than memory allows (the bare grid of a big crossword) can
// be drawn and written in pieces. The file holds 8-bit RGB (every pixel of
// the export is opaque, so no alpha is stored), records its resolution, and
// is compressed for speed rather than size: pieces of rows are compressed
// by a fixed set of workers, one per core, shared by every stream, and
// joined into one stream.

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QImage;
class QIODevice;

class PngStream {
  struct Piece;

 public:
  // The pieces' buffers, which streams written one after another may share,
  // so that a set of images takes its memory once (fresh memory is costly:
  // each page of it is cleared by the system on first use). It must outlive
  // the streams that use it and serve one stream at a time.
  class Buffers {
   public:
    Buffers();
    ~Buffers();
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;

   private:
    friend class PngStream;
    std::vector<std::unique_ptr<Piece>> _pieces;
  };

  // Starts the file on `out` (which must stay open until `finish`) for an
  // image of `width` x `height` pixels at `dots_per_metre`, using `buffers`
  // (or buffers of its own). Throws ExportError naming `path` when the start
  // cannot be written.
  PngStream(QIODevice& out, const QString& path, int width, int height, int dots_per_metre, Buffers* buffers = nullptr);
  ~PngStream();
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  // Appends the rows of `band` (as wide as the image, 32-bit RGB or ARGB,
  // opaque): its first `rows` rows, all by default. The rows are copied, so
  // the band may be reused as soon as this returns; it waits only when
  // every piece the stream holds is still being compressed. Throws
  // ExportError when a write fails or more rows come than the image has.
  void write_rows(const QImage& band, int rows = -1);
  // Ends the file once every row was written; throws ExportError otherwise.
  void finish();

 private:
  // A piece of rows, compressed on one of the shared workers; its buffers
  // are kept for the next piece.
  struct Piece {
    std::vector<quint32> pixels;  // the rows as drawn
    int rows = 0;
    bool last = false;
    std::vector<char> data;  // raw deflate
    unsigned long adler = 0;
    std::size_t raw_size = 0;
    bool failed = false;
    bool compressed = false;  // under _mutex
  };
  static void _compress(Piece& piece, int width);
  Piece& _filling_piece();
  void _start_piece();
  void _wait_for(Piece& piece);
  void _write_oldest();
  void _write(const char* bytes, qint64 size);

  QIODevice& _out;
  QString _path;
  int _width;
  int _height;
  std::size_t _max_pieces;
  int _rows_written = 0;
  Buffers _own_buffers;
  Buffers& _buffers;
  std::vector<Piece*> _free;
  std::deque<Piece*> _pending;  // being compressed or waiting to be written, in order
  Piece* _filling = nullptr;
  std::mutex _mutex;
  std::condition_variable _compressed;
  bool _idat_started = false;
  unsigned long _adler = 1;  // of no data
};

// Writes a whole opaque image as PNG to `out` (see PngStream).
void write_png(QIODevice& out, const QString& path, const QImage& image, int dots_per_metre,
               PngStream::Buffers* buffers = nullptr);
