// Compiled as C++17: clang 14 (clang-tidy) does not take qpdf 11's JSON
// header in C++20 (a vector of a class not yet complete).
#include "export_pdf_text/pdf_fonts.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

// next_in as a pointer to const data.
#define ZLIB_CONST
#include <zlib.h>

#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// The value of `key` in dictionary `object`; null when it is no dictionary.
QPDFObjectHandle entry(QPDFObjectHandle object, const char* key) {
  // Null is itself no dictionary, so calls can be nested and a missing step anywhere in the chain
  // ends as null. A stream counts as no dictionary here either; its getDict() has to be passed.
  return object.isDictionary() ? object.getKey(key) : QPDFObjectHandle::newNull();
}

// Copies the data, so the result outlives the qpdf buffer it came from.
QByteArray bytes(const Buffer& buffer) {
  return {reinterpret_cast<const char*>(buffer.getBuffer()), qsizetype(buffer.getSize())};
}

QByteArray stream_data(QPDFObjectHandle stream) {
  return stream.isStream() ? bytes(*stream.getStreamData(qpdf_dl_generalized)) : QByteArray();
}

// Whether `stream` is compressed by deflate alone, as the writer compresses
// the pages' content.
bool deflated_alone(QPDFObjectHandle stream) {
  // A filter given as an array, even of /FlateDecode alone, does not count, and neither does a
  // stream with /DecodeParms, since a predictor would have to be undone after inflating.
  return stream.isStream() && entry(stream.getDict(), "/Filter").isNameAndEquals("/FlateDecode") &&
         entry(stream.getDict(), "/DecodeParms").isNull();
}

}  // namespace

std::optional<QByteArray> inflated(const QByteArray& deflated) {
  // Zeroed, so that zlib takes its own allocator and starts with no input.
  z_stream inflating{};
  if (inflateInit(&inflating) != Z_OK) return std::nullopt;
  QByteArray data;
  // A first guess only: 1000 bytes get room for 5024, doubled to 10048 if that fills up.
  data.resize(deflated.size() * 4 + 1024);
  inflating.next_in = reinterpret_cast<const Bytef*>(deflated.constData());
  inflating.avail_in = uInt(deflated.size());
  int status = Z_OK;
  // Input that breaks off early ends the loop too: with room left but nothing more to read,
  // inflate returns Z_BUF_ERROR, not Z_OK.
  while (status == Z_OK) {
    if (inflating.total_out == uLong(data.size())) data.resize(data.size() * 2);
    // Set anew each round from the count written so far, because resize may have moved the data.
    inflating.next_out = reinterpret_cast<Bytef*>(data.data()) + inflating.total_out;
    inflating.avail_out = uInt(uLong(data.size()) - inflating.total_out);
    status = inflate(&inflating, Z_NO_FLUSH);
  }
  const uLong out = inflating.total_out;
  inflateEnd(&inflating);
  if (status != Z_STREAM_END) return std::nullopt;
  data.truncate(qsizetype(out));
  return data;
}

// At deflate's fastest level: the pages are compressed once more than the
// writer compresses them, and a page of clues, made of few distinct lines,
// compresses well at any level.
DeflatedPart deflated_part(const std::vector<QByteArrayView>& pieces, QByteArrayView before, bool last) {
  DeflatedPart part;
  // The length before compression: it sets the output bound below, and joined_deflated needs it to
  // combine the checksums.
  for (const QByteArrayView piece : pieces) part.size += piece.size();
  z_stream stream{};
  // Raw deflate at the speed the writer's content is read back at: the
  // zlib header and checksum are the whole stream's (joined_deflated).
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("content not compressed");
  // Set up only once deflateInit2 has succeeded, so that the throws below release zlib's state as
  // well.
  const auto end = qScopeGuard([&stream] { deflateEnd(&stream); });
  // At most the last 32768 bytes (1 << 15), as far back as deflate can refer; a shorter `before`
  // is taken whole.
  const QByteArrayView window = before.last(std::min<qsizetype>(before.size(), qsizetype(1) << MAX_WBITS));
  if (!window.isEmpty() &&
      deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(window.data()), uInt(window.size())) != Z_OK)
    throw std::runtime_error("content not compressed");
  // Room that is not cleared first: only what is compressed is written
  // (the bound, and the few bytes that end a part).
  const uLong bound = deflateBound(&stream, uLong(part.size)) + 16;
  const std::unique_ptr<Bytef[]> out(new Bytef[bound]);  // NOLINT(cppcoreguidelines-avoid-c-arrays)
  stream.next_out = out.get();
  stream.avail_out = uInt(bound);
  // Raw deflate keeps no checksum, so it is summed here, over the pieces alone and not over the
  // window.
  uLong adler = adler32(0, nullptr, 0);
  for (const QByteArrayView piece : pieces) {
    adler = adler32_z(adler, reinterpret_cast<const Bytef*>(piece.data()), std::size_t(piece.size()));
    stream.next_in = reinterpret_cast<const Bytef*>(piece.data());
    stream.avail_in = uInt(piece.size());
    // An empty piece skips this loop, since deflate reports an error when called again with
    // nothing to do. Output that runs full counts as a failure, as the buffer never grows.
    while (stream.avail_in > 0) {
      if (deflate(&stream, Z_NO_FLUSH) != Z_OK || stream.avail_out == 0)
        throw std::runtime_error("content not compressed");
    }
  }
  // A part that others follow ends on a whole byte, its last block not the
  // stream's last.
  const int ending = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  // One call must finish the job: Z_FINISH reports Z_STREAM_END only when everything fitted into
  // the buffer.
  if (ending != (last ? Z_STREAM_END : Z_OK)) throw std::runtime_error("content not compressed");
  part.bytes.assign(reinterpret_cast<const char*>(out.get()), bound - stream.avail_out);
  part.adler = quint32(adler);
  return part;
}

std::string joined_deflated(const std::vector<DeflatedPart>& parts) {
  // Two bytes of header and four of checksum go around the parts.
  std::size_t size = 6;
  for (const DeflatedPart& part : parts) size += part.bytes.size();
  std::string stream;
  stream.reserve(size);
  // The header compress2 writes at the fastest level: deflate, a 32 KB
  // window, no dictionary.
  stream += "\x78\x01";
  // The checksum of no data, which is 1, is the start to which the parts' checksums are joined.
  uLong adler = adler32(0, nullptr, 0);
  for (const DeflatedPart& part : parts) {
    stream += part.bytes;
    // Order matters, and the length is that of the part's uncompressed data, not of its bytes
    // here.
    adler = adler32_combine(adler, part.adler, z_off_t(part.size));
  }
  // Highest byte first, as zlib stores it: 0x01020304 is written as 01 02 03 04.
  for (const int shift : {24, 16, 8, 0}) stream += char((adler >> shift) & 0xFF);
  return stream;
}

// The handles point into `doc`, so changes made through them are what written() writes. `doc`
// stands first so that it is destroyed last. A position in `fonts` or `pages` is the index the
// public methods take.
struct PdfFonts::Impl {
  QPDF doc;
  std::vector<QPDFObjectHandle> fonts;
  std::vector<QPDFPageObjectHelper> pages;
};

PdfFonts::PdfFonts(const QByteArray& pdf) : _impl(std::make_unique<Impl>()) {
  QPDF& doc = _impl->doc;
  // Only keeps warnings from being printed; they are still collected for any_warnings().
  doc.setSuppressWarnings(true);
  doc.setAttemptRecovery(false);
  doc.processMemoryFile("PDF", pdf.constData(), size_t(pdf.size()));
  // A file that needs a password has already thrown above; this refuses one that opens without.
  if (doc.isEncrypted()) throw std::runtime_error("encrypted");
  // These are the file's indirect objects, so a font written directly into a page's resources gets
  // no index.
  for (QPDFObjectHandle& object : doc.getAllObjects()) {
    if (entry(object, "/Subtype").isNameAndEquals("/Type0")) _impl->fonts.push_back(object);
  }
  _impl->pages = QPDFPageDocumentHelper(doc).getAllPages();
}

// Defined here, where Impl is complete, as the unique_ptr needs to delete it.
PdfFonts::~PdfFonts() = default;

int PdfFonts::count() const { return int(_impl->fonts.size()); }

QString PdfFonts::name(int i) const {
  QPDFObjectHandle base = entry(_impl->fonts.at(size_t(i)), "/BaseFont");
  // Drops the leading slash: "/Arial" becomes "Arial".
  return base.isName() ? QString::fromStdString(base.getName()).mid(1) : QString();
}

QByteArray PdfFonts::to_unicode(int i) const { return stream_data(entry(_impl->fonts.at(size_t(i)), "/ToUnicode")); }

// Must be called before add_codes gives the font its codes: that replaces the /Identity name by a
// stream, after which this returns empty.
QByteArray PdfFonts::font_file(int i) const {
  QPDFObjectHandle descendants = entry(_impl->fonts.at(size_t(i)), "/DescendantFonts");
  if (!descendants.isArray() || descendants.getArrayNItems() != 1) return {};
  QPDFObjectHandle cid_font = descendants.getArrayItem(0);
  if (!entry(cid_font, "/CIDToGIDMap").isNameAndEquals("/Identity")) return {};
  return stream_data(entry(entry(cid_font, "/FontDescriptor"), "/FontFile2"));
}

namespace {

// The width /W gives code `cid` of a CID font; null when it gives none.
QPDFObjectHandle width_in(QPDFObjectHandle widths, unsigned cid) {
  // /W mixes two forms, a first code with a list of widths, and a first code, last code and one
  // width. In [3 [500 600] 10 12 700], code 4 is at 1 in the list and gets 600; code 11 lies
  // within 10 to 12 and gets 700. An entry of neither form ends the search with null.
  const int count = widths.isArray() ? widths.getArrayNItems() : 0;
  for (int k = 0; k + 1 < count;) {
    QPDFObjectHandle from = widths.getArrayItem(k);
    QPDFObjectHandle next = widths.getArrayItem(k + 1);
    if (!from.isInteger()) break;
    const long long first = from.getIntValue();
    if (next.isArray()) {
      // Signed, so that a code below `first` gives a negative position instead of wrapping round.
      const long long at = static_cast<long long>(cid) - first;
      if (at >= 0 && at < next.getArrayNItems()) return next.getArrayItem(int(at));
      k += 2;
    } else {
      if (k + 2 >= count || !next.isInteger()) break;
      if (static_cast<long long>(cid) >= first && static_cast<long long>(cid) <= next.getIntValue())
        return widths.getArrayItem(k + 2);
      k += 3;
    }
  }
  return QPDFObjectHandle::newNull();
}

}  // namespace

void PdfFonts::add_codes(int i, unsigned first, const std::vector<unsigned>& glyphs,
                         const std::vector<std::optional<int>>& given_widths) {
  QPDFObjectHandle descendants = entry(_impl->fonts.at(size_t(i)), "/DescendantFonts");
  if (!descendants.isArray() || descendants.getArrayNItems() != 1) throw std::runtime_error("no CID font");
  QPDFObjectHandle cid_font = descendants.getArrayItem(0);
  if (!entry(cid_font, "/CIDToGIDMap").isNameAndEquals("/Identity"))
    throw std::runtime_error("glyphs not numbered as the file numbers them");
  // Returns before anything is changed, so a font without new codes keeps its /Identity map.
  if (glyphs.empty()) return;
  std::string map;
  // Two bytes for each code, high byte first. With `first` 5 and glyphs {2, 3}, codes 0 to 4 map
  // to themselves, 5 to 2 and 6 to 3, in 14 bytes.
  map.reserve(2 * (first + glyphs.size()));
  auto put = [&](unsigned glyph) {
    map += char((glyph >> 8) & 0xFF);
    map += char(glyph & 0xFF);
  };
  for (unsigned cid = 0; cid < first; ++cid) put(cid);
  for (const unsigned glyph : glyphs) put(glyph);
  // From here on the /Identity check above fails, so a second call for this font, or for another
  // that shares its CID font, throws.
  cid_font.replaceKey("/CIDToGIDMap", QPDFObjectHandle::newStream(&_impl->doc, map));

  QPDFObjectHandle widths = entry(cid_font, "/W");
  QPDFObjectHandle fallback = entry(cid_font, "/DW");
  // 1000 is the width PDF assumes where /DW is absent.
  if (!fallback.isNumber()) fallback = QPDFObjectHandle::newInteger(1000);
  QPDFObjectHandle added = QPDFObjectHandle::newArray();
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    // `given_widths` may be shorter than `glyphs`, or empty; the codes past its end take their
    // glyph's own width.
    if (k < given_widths.size() && given_widths[k]) {
      added.appendItem(QPDFObjectHandle::newInteger(*given_widths[k]));
      continue;
    }
    // A glyph's number serves as its code here, because the map was /Identity until now.
    QPDFObjectHandle width = width_in(widths, glyphs[k]);
    added.appendItem(width.isNumber() ? width.shallowCopy() : fallback.shallowCopy());
  }
  if (!widths.isArray()) {
    widths = QPDFObjectHandle::newArray();
    cid_font.replaceKey("/W", widths);
  }
  // Adds one group in the first form width_in reads, such as 5 [500 600] for codes 5 and 6.
  widths.appendItem(QPDFObjectHandle::newInteger(first));
  widths.appendItem(added);
}

void PdfFonts::set_to_unicode(int i, const QByteArray& data) {
  QPDFObjectHandle map = entry(_impl->fonts.at(size_t(i)), "/ToUnicode");
  if (!map.isStream()) throw std::logic_error("no ToUnicode map");
  // Null filter and parameters mark the data as uncompressed; written() compresses it.
  map.replaceStreamData(data.toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

int PdfFonts::page_count() const { return int(_impl->pages.size()); }

QByteArray PdfFonts::page_content(int p) const {
  QPDFObjectHandle contents = entry(_impl->pages.at(size_t(p)).getObjectHandle(), "/Contents");
  if (deflated_alone(contents)) {
    // Should zlib not get through the data, qpdf's own decoding below is tried.
    if (std::optional<QByteArray> data = inflated(bytes(*contents.getRawStreamData()))) return *data;
  }
  if (contents.isStream()) return stream_data(contents);
  if (!contents.isArray()) throw std::runtime_error("no page content");
  QByteArray all;
  for (int i = 0; i < contents.getArrayNItems(); ++i) {
    QPDFObjectHandle part = contents.getArrayItem(i);
    if (!part.isStream()) throw std::runtime_error("page content is not a stream");
    // The newline keeps the last token of one stream from running into the first of the next.
    all += stream_data(part) + '\n';
  }
  return all;
}

std::map<QByteArray, int> PdfFonts::page_fonts(int p) const {
  std::map<QByteArray, int> named;
  QPDFObjectHandle fonts = entry(entry(_impl->pages.at(size_t(p)).getObjectHandle(), "/Resources"), "/Font");
  if (!fonts.isDictionary()) return named;
  for (const std::string& key : fonts.getKeys()) {
    const QPDFObjectHandle font = fonts.getKey(key);
    for (size_t i = 0; i < _impl->fonts.size(); ++i) {
      // Fonts are matched by object number, so two resource names for one object both get its
      // index; fonts that are not Type0 are left out.
      if (font.isIndirect() && font.getObjGen() == _impl->fonts[i].getObjGen())
        named.emplace(QByteArray::fromStdString(key).mid(1), int(i));
    }
  }
  return named;
}

QByteArray PdfFonts::deflated_content(int p) const {
  QPDFObjectHandle contents = entry(_impl->pages.at(size_t(p)).getObjectHandle(), "/Contents");
  return deflated_alone(contents) ? bytes(*contents.getRawStreamData()) : QByteArray();
}

void PdfFonts::set_page_content(int p, const std::string& deflated) {
  QPDFObjectHandle page = _impl->pages.at(size_t(p)).getObjectHandle();
  QPDFObjectHandle contents = entry(page, "/Contents");
  // Compressed here, so that the file is written with it as it is.
  const QPDFObjectHandle filter = QPDFObjectHandle::newName("/FlateDecode");
  // A single stream keeps its object and only its data changes; an array of streams, or no
  // content, gives way to one new stream.
  if (contents.isStream()) {
    contents.replaceStreamData(deflated, filter, QPDFObjectHandle::newNull());
  } else {
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&_impl->doc);
    stream.replaceStreamData(deflated, filter, QPDFObjectHandle::newNull());
    page.replaceKey("/Contents", stream);
  }
}

// Worth asking again after written(), since writing can read objects not touched before.
bool PdfFonts::any_warnings() const { return _impl->doc.anyWarnings(); }

QByteArray PdfFonts::written() {
  QPDFWriter writer(_impl->doc);
  writer.setOutputMemory();
  // With no decoding, streams that already have a filter are copied as stored; setCompressStreams
  // then deflates only those without one, such as new ToUnicode maps.
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setCompressStreams(true);
  writer.write();
  return bytes(*writer.getBufferSharedPointer());
}
