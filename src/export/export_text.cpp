#include "export/export_text.h"

#include "ui/script_faces.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QImage>
#include <QTextDocument>

namespace {

// 72 dots per inch in dots per metre, rounded: QImage reports it back as 72.
constexpr int DOTS_PER_METRE_72_DPI = 2835;

}  // namespace

QPaintDevice* export_layout_device() {
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(DOTS_PER_METRE_72_DPI);
    image.setDotsPerMeterY(DOTS_PER_METRE_72_DPI);
    return image;
  }();
  return &device;
}

DocPtr new_export_document() {
  install_export_font_substitutes();
  auto doc = std::make_unique<QTextDocument>();
  doc->documentLayout()->setPaintDevice(export_layout_device());
  return doc;
}

const QStringList& export_font_families() {
  static const QStringList families = {QStringLiteral("Quicksand"), QStringLiteral("Palatino"),
                                       QStringLiteral("Times New Roman"), QStringLiteral("Georgia"),
                                       QStringLiteral("Didot")};
  return families;
}

void install_export_font_substitutes() {
  static const bool installed = [] {
    // Debian's look-alikes: URW's Palatino and Century Schoolbook clones
    // (fonts-urw-base35), the metric clone of Times New Roman
    // (fonts-liberation2) and the Greek Font Society's Didot (fonts-gfs-didot).
    QFont::insertSubstitutions(QStringLiteral("Palatino"),
                               {QStringLiteral("P052"), QStringLiteral("TeX Gyre Pagella")});
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitutions(QStringLiteral("Georgia"), {QStringLiteral("C059"), QStringLiteral("DejaVu Serif")});
    QFont::insertSubstitution(QStringLiteral("Didot"), QStringLiteral("GFS Didot"));
    // The faces Qt would leave unused for Thaana.
    register_script_faces();
    return true;
  }();
  (void)installed;
}
