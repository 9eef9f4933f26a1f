#include "export/png_stream.h"

#include "export/export_error.h"
#include "export/save_file.h"

#include <zlib.h>

#include <QIODevice>
#include <QImage>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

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

void put_u32(QByteArray& out, quint32 v) {
  const std::array<char, 4> bytes = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                                     static_cast<char>(v)};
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
// row's red, green and blue bytes, filtered.
QByteArray filtered_rows(const std::vector<quint32>& pixels, int width, int rows) {
  const auto row_bytes = static_cast<qsizetype>(width) * 3 + 1;
  QByteArray out(row_bytes * rows, Qt::Uninitialized);
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  for (int y = 0; y < rows; ++y) {
    const quint32* src = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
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
  return out;
}

}  // namespace

PngStream::Piece PngStream::_compress(const std::vector<quint32>& pixels, int width, int rows, bool last) {
  const QByteArray raw = filtered_rows(pixels, width, rows);
  Piece piece;
  piece.last = last;
  piece.raw_size = static_cast<std::size_t>(raw.size());
  piece.adler = adler32_z(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(raw.constData()),
                          static_cast<z_size_t>(raw.size()));
  // Raw deflate; every piece but the last ends on a byte boundary without
  // closing the stream, so that the pieces join into one stream.
  z_stream z{};
  if (deflateInit2(&z, COMPRESSION_LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    piece.failed = true;
    return piece;
  }
  piece.data.resize(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(raw.size())) + 16));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(piece.data.data());
  z.avail_out = static_cast<uInt>(piece.data.size());
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  piece.failed = last ? rc != Z_STREAM_END : (rc != Z_OK || z.avail_in != 0);
  piece.data.resize(static_cast<qsizetype>(z.total_out));
  deflateEnd(&z);
  return piece;
}

PngStream::PngStream(QIODevice& out, const QString& path, int width, int height, int dots_per_metre)
    : _out(out),
      _path(path),
      _width(width),
      _height(height),
      _max_pending(static_cast<std::size_t>(std::max(2U, std::thread::hardware_concurrency())) * 2) {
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
  // The zlib header of the image data: deflate with a 32 KiB window, fastest.
  _idat_prefix = QByteArray("\x78\x01", 2);
  _write(head);
}

PngStream::~PngStream() {
  for (auto& pending : _pending)
    if (pending.valid()) pending.wait();
}

void PngStream::_write(const QByteArray& bytes) {
  errno = 0;
  if (_out.write(bytes) != bytes.size()) {
    const QString reason = write_failure_reason(errno, _out);
    throw ExportError(file_error_text(
        QStringLiteral("Could not write the image") + (reason.isEmpty() ? QString() : QStringLiteral(", ") + reason),
        _path));
  }
}

void PngStream::_write_oldest() {
  Piece piece = _pending.front().get();
  _pending.pop_front();
  if (piece.failed) throw ExportError(file_error_text(QStringLiteral("Could not compress the image"), _path));
  _adler = adler32_combine(_adler, piece.adler, static_cast<z_off_t>(piece.raw_size));
  QByteArray data = std::exchange(_idat_prefix, QByteArray()) + piece.data;
  if (piece.last) put_u32(data, static_cast<quint32>(_adler));  // the zlib trailer
  _write(chunk("IDAT", data));
}

void PngStream::write_rows(const QImage& band, int rows) {
  if (rows < 0) rows = band.height();
  if (band.width() != _width || rows > band.height() || _rows_written + rows > _height ||
      (band.format() != QImage::Format_RGB32 && band.format() != QImage::Format_ARGB32_Premultiplied &&
       band.format() != QImage::Format_ARGB32))
    throw ExportError(file_error_text(QStringLiteral("Image rows of the wrong shape"), _path));
  for (int y = 0; y < rows; ++y) {
    if (_piece_pixels.empty()) _piece_pixels.reserve(static_cast<std::size_t>(_width) * ROWS_PER_PIECE);
    const auto* line = reinterpret_cast<const quint32*>(band.constScanLine(y));
    _piece_pixels.insert(_piece_pixels.end(), line, line + _width);
    ++_piece_rows;
    ++_rows_written;
    if (_piece_rows == ROWS_PER_PIECE || _rows_written == _height) _start_piece();
  }
}

void PngStream::_start_piece() {
  while (_pending.size() >= _max_pending) _write_oldest();
  const bool last = _rows_written == _height;
  _pending.push_back(
      std::async(std::launch::async, &PngStream::_compress, std::move(_piece_pixels), _width, _piece_rows, last));
  _piece_pixels = {};
  _piece_rows = 0;
}

void PngStream::finish() {
  if (_rows_written != _height) throw ExportError(file_error_text(QStringLiteral("The image is incomplete"), _path));
  while (!_pending.empty()) _write_oldest();
  _write(chunk("IEND", QByteArray()));
}

void write_png(QIODevice& out, const QString& path, const QImage& image, int dots_per_metre) {
  PngStream stream(out, path, image.width(), image.height(), dots_per_metre);
  stream.write_rows(image);
  stream.finish();
}
