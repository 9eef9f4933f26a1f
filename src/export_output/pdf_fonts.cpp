// Compiled as C++17: clang 14 (clang-tidy) does not take qpdf 11's JSON
// header in C++20 (a vector of a class not yet complete).
#include "export_output/pdf_fonts.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <stdexcept>

namespace {

// The value of `key` in dictionary `object`; null when it is no dictionary.
QPDFObjectHandle entry(QPDFObjectHandle object, const char* key) {
  return object.isDictionary() ? object.getKey(key) : QPDFObjectHandle::newNull();
}

QByteArray bytes(const Buffer& buffer) {
  // The constructor copies the bytes, so the result stays valid after the qpdf buffer is released.
  return {reinterpret_cast<const char*>(buffer.getBuffer()), qsizetype(buffer.getSize())};
}

QByteArray stream_data(QPDFObjectHandle stream) {
  return stream.isStream() ? bytes(*stream.getStreamData(qpdf_dl_generalized)) : QByteArray();
}

}  // namespace

struct PdfFonts::Impl {
  // Declared before `fonts`, whose handles refer into it, so that it is destroyed after them.
  QPDF doc;
  std::vector<QPDFObjectHandle> fonts;
};

PdfFonts::PdfFonts(const QByteArray& pdf) : _impl(std::make_unique<Impl>()) {
  QPDF& doc = _impl->doc;
  // This only keeps warnings from being printed: qpdf still collects them, and any_warnings()
  // relies on that.
  doc.setSuppressWarnings(true);
  doc.setAttemptRecovery(false);
  doc.processMemoryFile("PDF", pdf.constData(), size_t(pdf.size()));
  // An encrypted file that needs no password opens without an error, so it has to be turned down
  // here.
  if (doc.isEncrypted()) throw std::runtime_error("encrypted");
  for (QPDFObjectHandle& object : doc.getAllObjects()) {
    // The position in this list is the index `i` that the other methods take; at() throws on one
    // out of range.
    if (entry(object, "/Subtype").isNameAndEquals("/Type0")) _impl->fonts.push_back(object);
  }
}

PdfFonts::~PdfFonts() = default;

int PdfFonts::count() const { return int(_impl->fonts.size()); }

QString PdfFonts::name(int i) const {
  QPDFObjectHandle base = entry(_impl->fonts.at(size_t(i)), "/BaseFont");
  // qpdf gives names with their slash: "/Sans" becomes "Sans".
  return base.isName() ? QString::fromStdString(base.getName()).mid(1) : QString();
}

QByteArray PdfFonts::to_unicode(int i) const { return stream_data(entry(_impl->fonts.at(size_t(i)), "/ToUnicode")); }

QByteArray PdfFonts::font_file(int i) const {
  QPDFObjectHandle descendants = entry(_impl->fonts.at(size_t(i)), "/DescendantFonts");
  if (!descendants.isArray() || descendants.getArrayNItems() != 1) return {};
  QPDFObjectHandle cid_font = descendants.getArrayItem(0);
  // Only with the identity map is a character code's CID also the glyph's number in the file.
  if (!entry(cid_font, "/CIDToGIDMap").isNameAndEquals("/Identity")) return {};
  return stream_data(entry(entry(cid_font, "/FontDescriptor"), "/FontFile2"));
}

void PdfFonts::set_to_unicode(int i, const QByteArray& data) {
  QPDFObjectHandle map = entry(_impl->fonts.at(size_t(i)), "/ToUnicode");
  if (!map.isStream()) throw std::logic_error("no ToUnicode map");
  // The null filter and parameters drop the old ones, since `data` is not compressed; written()
  // compresses it.
  map.replaceStreamData(data.toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

bool PdfFonts::any_warnings() const { return _impl->doc.anyWarnings(); }

QByteArray PdfFonts::written() {
  QPDFWriter writer(_impl->doc);
  writer.setOutputMemory();
  // Streams already filtered pass through undecoded, while the next setting compresses those
  // without a filter, such as replaced maps.
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setCompressStreams(true);
  writer.write();
  return bytes(*writer.getBufferSharedPointer());
}
