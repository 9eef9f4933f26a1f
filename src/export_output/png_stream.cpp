#include "export_output/png_stream.h"

#include "common/worker_pool.h"
#include "export/export_error.h"
#include "export_output/save_file.h"

#include <zlib.h>

#include <QIODevice>
#include <QImage>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// zlib's fastest level: the images are mostly flat colour, which compresses
// well at any level, and the highest levels cost seconds on a big grid.
constexpr int COMPRESSION_LEVEL = 1;
// Rows compressed as one piece: small enough to share a big image among the
// processor's cores, large enough that the pieces cost little in size.
constexpr int ROWS_PER_PIECE = 32;
// The filter of every row: each byte less the same byte of the pixel to its
// left, which turns runs of one colour into runs of zeros.
constexpr unsigned char FILTER_SUB = 1;

void put_u32(char* out, quint32 v) {
  out[0] = static_cast<char>(v >> 24);
  out[1] = static_cast<char>(v >> 16);
  out[2] = static_cast<char>(v >> 8);
  out[3] = static_cast<char>(v);
}

void put_u32(QByteArray& out, quint32 v) {
  std::array<char, 4> bytes{};
  put_u32(bytes.data(), v);
  out.append(bytes.data(), 4);
}

// One chunk of the PNG format: length, type, data and the CRC of type and data.
QByteArray chunk(const char* type, const QByteArray& data) {
  QByteArray out;
  out.reserve(data.size() + 12);
  put_u32(out, static_cast<quint32>(data.size()));
  out.append(type, 4);
  out.append(data);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.constData()), static_cast<z_size_t>(data.size()));
  put_u32(out, static_cast<quint32>(crc));
  return out;
}

// The rows of a piece as the PNG stream holds them: a filter byte, then the
// row's red, green and blue bytes, filtered; `out` holds 3 * width + 1 bytes
// a row.
void filter_rows(const quint32* pixels, int width, int rows, unsigned char* out) {
  unsigned char* dst = out;
  for (int y = 0; y < rows; ++y) {
    const quint32* src = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    *dst++ = FILTER_SUB;
    unsigned char left_r = 0;
    unsigned char left_g = 0;
    unsigned char left_b = 0;
    for (int x = 0; x < width; ++x) {
      const auto r = static_cast<unsigned char>(src[x] >> 16);
      const auto g = static_cast<unsigned char>(src[x] >> 8);
      const auto b = static_cast<unsigned char>(src[x]);
      *dst++ = static_cast<unsigned char>(r - left_r);
      *dst++ = static_cast<unsigned char>(g - left_g);
      *dst++ = static_cast<unsigned char>(b - left_b);
      left_r = r;
      left_g = g;
      left_b = b;
    }
  }
}

// The workers that compress the pieces of every stream. A piece's job never
// waits for anything, so the streams can share them freely.
QThreadPool& workers() {
  static QThreadPool& pool = lasting_worker_pool(QStringLiteral("PNG pieces"));
  return pool;
}

// What a worker keeps from one piece to the next: the deflate state (reset
// rather than made anew), the filtered rows and the compressed bytes, each
// grown to the largest piece it met.
class WorkerScratch {
 public:
  WorkerScratch() = default;
  ~WorkerScratch() {
    if (_ready) deflateEnd(&_z);
  }
  WorkerScratch(const WorkerScratch&) = delete;
  WorkerScratch& operator=(const WorkerScratch&) = delete;

  // A deflate stream ready for a new piece, or null when zlib has no memory.
  z_stream* deflater() {
    if (_ready) return deflateReset(&_z) == Z_OK ? &_z : nullptr;
    _ready = deflateInit2(&_z, COMPRESSION_LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    return _ready ? &_z : nullptr;
  }
  unsigned char* raw(std::size_t size) { return _grown(_raw, size); }
  unsigned char* out(std::size_t size) { return _grown(_out, size); }

 private:
  // Untouched bytes cost no memory until they are written.
  struct Buffer {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
  };
  static unsigned char* _grown(Buffer& buffer, std::size_t size) {
    if (buffer.size < size) {
      buffer.bytes.reset();
      buffer.bytes.reset(new unsigned char[size]);  // NOLINT(cppcoreguidelines-owning-memory): left uninitialised
      buffer.size = size;
    }
    return buffer.bytes.get();
  }

  z_stream _z{};
  bool _ready = false;
  Buffer _raw;
  Buffer _out;
};

}  // namespace

void PngStream::_compress(Piece& piece, int width) {
  thread_local WorkerScratch scratch;
  piece.failed = true;
  piece.data.clear();
  const std::size_t raw_size = (static_cast<std::size_t>(width) * 3 + 1) * static_cast<std::size_t>(piece.rows);
  piece.raw_size = raw_size;
  unsigned char* raw = scratch.raw(raw_size);
  filter_rows(piece.pixels.data(), width, piece.rows, raw);
  piece.adler = adler32_z(adler32(0, nullptr, 0), raw, static_cast<z_size_t>(raw_size));
  z_stream* z = scratch.deflater();
  if (!z) return;
  // Raw deflate; every piece but the last ends on a byte boundary without
  // closing the stream, so that the pieces join into one stream.
  const std::size_t bound = deflateBound(z, static_cast<uLong>(raw_size)) + 16;
  unsigned char* out = scratch.out(bound);
  z->next_in = raw;
  z->avail_in = static_cast<uInt>(raw_size);
  z->next_out = out;
  z->avail_out = static_cast<uInt>(bound);
  const int rc = deflate(z, piece.last ? Z_FINISH : Z_SYNC_FLUSH);
  piece.failed = piece.last ? rc != Z_STREAM_END : (rc != Z_OK || z->avail_in != 0);
  piece.data.assign(out, out + z->total_out);
}

PngStream::Buffers::Buffers() = default;
PngStream::Buffers::~Buffers() = default;

PngStream::PngStream(QIODevice& out, const QString& path, int width, int height, int dots_per_metre, Buffers* buffers)
    : _out(out),
      _path(path),
      _width(width),
      _height(height),
      _max_pieces(static_cast<std::size_t>(workers().maxThreadCount()) * 2),
      _buffers(buffers ? *buffers : _own_buffers) {
  for (const auto& piece : _buffers._pieces) _free.push_back(piece.get());
  QByteArray head("\x89PNG\r\n\x1a\n", 8);
  QByteArray ihdr;
  put_u32(ihdr, static_cast<quint32>(width));
  put_u32(ihdr, static_cast<quint32>(height));
  ihdr.append(char(8));  // bits per sample
  ihdr.append(char(2));  // colour type: RGB
  ihdr.append(char(0));  // deflate
  ihdr.append(char(0));  // adaptive filtering, one filter byte per row
  ihdr.append(char(0));  // not interlaced
  head += chunk("IHDR", ihdr);
  QByteArray phys;
  put_u32(phys, static_cast<quint32>(dots_per_metre));
  put_u32(phys, static_cast<quint32>(dots_per_metre));
  phys.append(char(1));  // the unit is the metre
  head += chunk("pHYs", phys);
  _write(head.constData(), head.size());
}

PngStream::~PngStream() {
  // The workers may still be using the pieces.
  for (Piece* piece : _pending) _wait_for(*piece);
}

void PngStream::_wait_for(Piece& piece) {
  std::unique_lock<std::mutex> lock(_mutex);
  _compressed.wait(lock, [&piece] { return piece.compressed; });
}

void PngStream::_write(const char* bytes, qint64 size) {
  if (size == 0) return;
  errno = 0;
  if (_out.write(bytes, size) != size) {
    const QString reason = write_failure_reason(errno, _out);
    throw ExportError(file_error_text(
        QStringLiteral("Could not write the image") + (reason.isEmpty() ? QString() : QStringLiteral(", ") + reason),
        _path));
  }
}

void PngStream::_write_oldest() {
  Piece& piece = *_pending.front();
  _wait_for(piece);
  _pending.pop_front();
  _free.push_back(&piece);
  if (piece.failed) throw ExportError(file_error_text(QStringLiteral("Could not compress the image"), _path));
  _adler = adler32_combine(_adler, piece.adler, static_cast<z_off_t>(piece.raw_size));
  // One IDAT chunk a piece; the first starts with the zlib header (deflate
  // with a 32 KiB window, fastest), the last ends with the zlib trailer.
  const bool first = !std::exchange(_idat_started, true);
  const std::array<char, 2> zlib_header = {'\x78', '\x01'};
  std::array<char, 4> trailer{};
  put_u32(trailer.data(), static_cast<quint32>(_adler));
  const qint64 head_size = first ? 2 : 0;
  const qint64 tail_size = piece.last ? 4 : 0;
  const auto data_size = static_cast<qint64>(piece.data.size());
  std::array<char, 8> start{};
  put_u32(start.data(), static_cast<quint32>(head_size + data_size + tail_size));
  std::memcpy(start.data() + 4, "IDAT", 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(start.data() + 4), 4);
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(zlib_header.data()), static_cast<z_size_t>(head_size));
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data.data()), static_cast<z_size_t>(data_size));
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(trailer.data()), static_cast<z_size_t>(tail_size));
  std::array<char, 4> end{};
  put_u32(end.data(), static_cast<quint32>(crc));
  _write(start.data(), 8);
  _write(zlib_header.data(), head_size);
  _write(piece.data.data(), data_size);
  _write(trailer.data(), tail_size);
  _write(end.data(), 4);
}

PngStream::Piece& PngStream::_filling_piece() {
  if (_filling) return *_filling;
  if (_free.empty() && _buffers._pieces.size() < _max_pieces) {
    _buffers._pieces.push_back(std::make_unique<Piece>());
    _free.push_back(_buffers._pieces.back().get());
  }
  while (_free.empty()) _write_oldest();
  _filling = _free.back();
  _free.pop_back();
  _filling->rows = 0;
  _filling->pixels.resize(static_cast<std::size_t>(_width) * ROWS_PER_PIECE);
  return *_filling;
}

void PngStream::write_rows(const QImage& band, int rows) {
  if (rows < 0) rows = band.height();
  if (band.width() != _width || rows > band.height() || _rows_written + rows > _height ||
      (band.format() != QImage::Format_RGB32 && band.format() != QImage::Format_ARGB32_Premultiplied &&
       band.format() != QImage::Format_ARGB32))
    throw ExportError(file_error_text(QStringLiteral("Image rows of the wrong shape"), _path));
  const auto row_size = static_cast<std::size_t>(_width) * sizeof(quint32);
  for (int y = 0; y < rows; ++y) {
    Piece& piece = _filling_piece();
    std::memcpy(piece.pixels.data() + static_cast<std::size_t>(piece.rows) * static_cast<std::size_t>(_width),
                band.constScanLine(y), row_size);
    ++piece.rows;
    ++_rows_written;
    if (piece.rows == ROWS_PER_PIECE || _rows_written == _height) _start_piece();
  }
}

void PngStream::_start_piece() {
  Piece* piece = std::exchange(_filling, nullptr);
  piece->last = _rows_written == _height;
  piece->compressed = false;
  _pending.push_back(piece);
  workers().start([this, piece] {
    bool failed = false;
    try {
      _compress(*piece, _width);
    } catch (...) {  // no memory left
      failed = true;
    }
    // Told under the lock, so that the stream outlives the telling.
    const std::lock_guard<std::mutex> lock(_mutex);
    piece->failed = piece->failed || failed;
    piece->compressed = true;
    _compressed.notify_all();
  });
}

void PngStream::finish() {
  if (_rows_written != _height) throw ExportError(file_error_text(QStringLiteral("The image is incomplete"), _path));
  while (!_pending.empty()) _write_oldest();
  const QByteArray end = chunk("IEND", QByteArray());
  _write(end.constData(), end.size());
}

void write_png(QIODevice& out, const QString& path, const QImage& image, int dots_per_metre,
               PngStream::Buffers* buffers) {
  PngStream stream(out, path, image.width(), image.height(), dots_per_metre, buffers);
  stream.write_rows(image);
  stream.finish();
}
