// The text given to the PDF's glyphs after the writer: emoji beyond U+FFFF
// and ideographs that share a radical's glyph read back as typed, files without them stay byte for byte as written,
// nothing it does not understand is changed, and the repair stops when asked.

#include "export/export_error.h"
#include "export/export_text.h"
#include "export_pdf_text/pdf_drawing.h"
#include "export_pdf_text/pdf_text_map.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>
#include <stop_token>
#include <vector>

namespace {

QFont text_font() {
  install_export_font_substitutes();
  QFont font(QStringLiteral("Times New Roman"));
  font.setPointSize(24);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// A one-page PDF, as Qt writes it, that draws `text`.
QByteArray pdf_drawing(const QString& text, QPagedPaintDevice::PdfVersion version = QPagedPaintDevice::PdfVersion_1_4) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPdfVersion(version);
    QPainter painter(&writer);
    painter.setFont(text_font());
    painter.drawText(QPointF(200, 400), text);
  }
  return buffer.data();
}

DrawnText drawn(const QString& text) { return drawn_text({text}, {text_font()}); }

// A document of `text` in the text font, `width` wide (unbounded when 0).
std::unique_ptr<QTextDocument> document_of(const QString& text, double width = 0) {
  auto doc = std::make_unique<QTextDocument>();
  doc->setDefaultFont(text_font());
  if (width > 0) doc->setTextWidth(width);
  doc->setPlainText(text);
  return doc;
}

// A one-page PDF, as Qt's writer writes it, that draws `doc`, and the text
// of `doc` as the PDF needs it: its text objects as they were drawn.
struct DocumentPdf {
  QByteArray pdf;
  DrawnPages pages;
  DrawnText drawn;
};

// A PDF, as Qt's writer writes it, with a page for each of `docs`, which
// draws it, and their text as the PDF needs it.
DocumentPdf pdf_of_pages(const std::vector<const QTextDocument*>& docs) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  DrawnPages pages;
  QStringList texts;
  {
    PdfDrawing writer(&buffer);
    writer.add_documents(docs);
    QPainter painter(&writer);
    for (std::size_t i = 0; i < docs.size(); ++i) {
      if (i > 0) writer.new_page();
      painter.save();
      painter.translate(200, 400);
      const_cast<QTextDocument*>(docs[i])->drawContents(&painter);
      painter.restore();
      texts << docs[i]->toPlainText();
    }
    painter.end();
    pages = writer.take_drawn();
  }
  DrawnText drawn = drawn_text(texts, {text_font()}, pages);
  return {buffer.data(), std::move(pages), std::move(drawn)};
}

DocumentPdf pdf_of(const QTextDocument& doc) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  DrawnPages pages;
  {
    PdfDrawing writer(&buffer);
    writer.add_documents({&doc});
    QPainter painter(&writer);
    painter.translate(200, 400);
    const_cast<QTextDocument&>(doc).drawContents(&painter);
    painter.end();
    pages = writer.take_drawn();
  }
  DrawnText drawn = drawn_text({doc.toPlainText()}, {text_font()}, pages);
  return {buffer.data(), std::move(pages), std::move(drawn)};
}

// The text pdftotext reads from `pdf` (from its page `page` alone, counted
// from 1, where given), in reading order or in the content's order (-raw);
// a null string when it did not run.
QString text_of(const QByteArray& pdf, bool raw = false, int page = 0) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("t.pdf")));
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  file.close();
  QProcess p;
  QStringList options = raw ? QStringList{QStringLiteral("-raw")} : QStringList{};
  if (page > 0)
    options << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
  p.start(QStringLiteral("pdftotext"),
          options + QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"), file.fileName(), QStringLiteral("-")});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  // Without the marks that set off right-to-left text.
  static const QRegularExpression bidi_marks(QStringLiteral("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
  return QString::fromUtf8(p.readAllStandardOutput()).remove(bidi_marks).trimmed();
}

// The characters MuPDF gives the glyphs of `pdf`, one after another in the
// content's order (from the fonts' character maps alone, as readers that
// take no marked text read them); a null string when it did not run.
QString traced_text(const QByteArray& pdf) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("t.pdf")));
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  file.close();
  QProcess p;
  p.start(QStringLiteral("mutool"), {QStringLiteral("trace"), file.fileName()});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  static const QRegularExpression glyph(QStringLiteral(R"re(<g unicode="([^"]*)")re"));
  QXmlStreamReader xml;  // decodes the attribute's entities
  QString text(0, QChar());
  for (auto it = glyph.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
    xml.clear();
    xml.addData(QStringLiteral("<g u=\"%1\"/>").arg(it.next().captured(1)));
    xml.readNextStartElement();
    text += xml.attributes().value(QStringLiteral("u")).toString();
  }
  return text;
}

// The marked texts (ActualText) of `pdf`'s pages, as they are written (in
// hexadecimal); an empty list when qpdf did not run.
QStringList marked_texts(const QByteArray& pdf) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("t.pdf")));
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  file.close();
  QProcess p;
  p.start(QStringLiteral("qpdf"),
          {QStringLiteral("--qdf"), QStringLiteral("--normalize-content=n"), file.fileName(), QStringLiteral("-")});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  static const QRegularExpression marked(QStringLiteral("/ActualText\\s*<[fF][eE][fF][fF]([0-9a-fA-F]*)>"));
  QStringList texts;
  for (auto it = marked.globalMatch(QString::fromLatin1(p.readAllStandardOutput())); it.hasNext();) {
    const QByteArray utf16 = QByteArray::fromHex(it.next().captured(1).toLatin1());
    QString text;
    for (qsizetype i = 0; i + 1 < utf16.size(); i += 2)
      text += QChar(char16_t((uchar(utf16[i]) << 8) | uchar(utf16[i + 1])));
    texts << text;
  }
  return texts;
}

// `text` as a reader that knows every right-to-left letter up to U+FFFF
// (PDFium) reads a marked text it lays out left to right: each stretch
// from such a letter to the next letter of the other direction or digit,
// last first.
QString read_from_the_right(const QString& text) {
  const std::u32string chars = text.toStdU32String();
  auto direction = [](char32_t c) { return c <= 0xFFFF ? QChar::direction(c) : QChar::DirON; };
  std::u32string read;
  for (std::size_t i = 0; i < chars.size();) {
    if (const QChar::Direction d = direction(chars[i]); d != QChar::DirR && d != QChar::DirAL) {
      read += chars[i++];
      continue;
    }
    std::size_t end = i;
    while (end < chars.size() && direction(chars[end]) != QChar::DirL && direction(chars[end]) != QChar::DirEN &&
           direction(chars[end]) != QChar::DirAN)
      ++end;
    read.append(chars.rbegin() + std::ptrdiff_t(chars.size() - end), chars.rbegin() + std::ptrdiff_t(chars.size() - i));
    i = end;
  }
  return QString::fromStdU32String(read);
}

// What `qpdf` prints for `pdf` with `arguments` before it; a null string
// when it did not run or found a fault.
QString qpdf(const QByteArray& pdf, const QStringList& arguments) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("t.pdf")));
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  file.close();
  QProcess p;
  p.start(QStringLiteral("qpdf"), arguments + QStringList{file.fileName()});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The content of `pdf`'s first page, uncompressed; a null string when qpdf
// did not run.
QString first_page_content(const QByteArray& pdf) {
  static const QRegularExpression content(QStringLiteral(R"re(page 1:[^\n]*\n\s*content:\s*(\d+) 0 R)re"));
  const QRegularExpressionMatch page = content.match(qpdf(pdf, {QStringLiteral("--show-pages")}));
  if (!page.hasMatch()) return {};
  return qpdf(pdf,
              {QStringLiteral("--show-object=%1").arg(page.captured(1)), QStringLiteral("--filtered-stream-data")});
}

// The words pdftotext finds in `pdf` (what a viewer's search and selection
// land on), each with the box it gives it; empty when it did not run.
QList<std::pair<QString, QRectF>> words_of(const QByteArray& pdf) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("t.pdf")));
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  file.close();
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file.fileName(), QStringLiteral("-")});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  QList<std::pair<QString, QRectF>> words;
  QXmlStreamReader xml(p.readAllStandardOutput());
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("word")) continue;
    const QXmlStreamAttributes a = xml.attributes();
    const QPointF top_left(a.value(QStringLiteral("xMin")).toDouble(), a.value(QStringLiteral("yMin")).toDouble());
    const QPointF bottom_right(a.value(QStringLiteral("xMax")).toDouble(), a.value(QStringLiteral("yMax")).toDouble());
    words.append({xml.readElementText(), QRectF(top_left, bottom_right)});
  }
  return words;
}

// Where a viewer's search (poppler's own) finds `word` on the first page of
// `pdf`, in points from the page's top left, each place it finds it.
QList<QRectF> found_by_search(const QByteArray& pdf, const QString& word) {
  const std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(pdf.constData(), int(pdf.size())));
  const std::unique_ptr<poppler::page> page(doc ? doc->create_page(0) : nullptr);
  QList<QRectF> found;
  if (!page) return found;
  const QByteArray utf8 = word.toUtf8();
  const poppler::ustring wanted = poppler::ustring::from_utf8(utf8.constData(), int(utf8.size()));
  poppler::rectf at;
  for (auto direction = poppler::page::search_from_top; page->search(wanted, at, direction, poppler::case_sensitive);
       direction = poppler::page::search_next_result)
    found << QRectF(at.x(), at.y(), at.width(), at.height());
  return found;
}

// The box of the glyphs of `word` among `words` (as words_of finds them):
// the word itself, its punctuation aside, or where pdftotext finds its
// letters one a word (the joined forms of Arabic, in any order), those.
QRectF drawn_box(const QList<std::pair<QString, QRectF>>& words, const QString& word) {
  QRectF box;
  for (const auto& [text, at] : words) {
    QString letters = text.normalized(QString::NormalizationForm_KC);
    letters.remove(QRegularExpression(QStringLiteral("[\\p{P}]")));
    if (letters == word) return at;
    const bool of_word = !letters.isEmpty() && std::all_of(letters.cbegin(), letters.cend(), [&](QChar c) {
      return word.contains(c) && c.script() != QChar::Script_Latin;
    });
    if (of_word) box = box.isNull() ? at : box.united(at);
  }
  return box;
}

// The pages of `pdf` as `program` (pdftoppm, or mutool for MuPDF) draws
// them at `dpi`, one image file after another; a null array when it did
// not run.
QByteArray pixels_of(const QByteArray& pdf, const QString& program, int dpi) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("t.pdf")));
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  file.close();
  const QString resolution = QString::number(dpi);
  const QStringList arguments =
      program == QLatin1String("mutool")
          ? QStringList{QStringLiteral("draw"), QStringLiteral("-q"),
                        QStringLiteral("-r"),   resolution,
                        QStringLiteral("-o"),   dir.filePath(QStringLiteral("page-%d.pnm")),
                        file.fileName()}
          : QStringList{QStringLiteral("-r"), resolution, file.fileName(), dir.filePath(QStringLiteral("page"))};
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  QByteArray pixels;
  QStringList pages = QDir(dir.path()).entryList({QStringLiteral("page*")}, QDir::Files, QDir::Name);
  for (const QString& page : pages) {
    QFile image(dir.filePath(page));
    if (!image.open(QIODevice::ReadOnly)) return {};
    pixels += image.readAll();
  }
  return pages.isEmpty() ? QByteArray() : pixels;
}

// `pdf` with a second font that shares the glyphs (the CID font) and the
// map of the font that draws face `face`, and draws the last text object
// that font drew; a null array when qpdf did not run or the file was not
// as the writer writes it.
QByteArray with_font_sharing_glyphs(const QByteArray& pdf, const QString& face) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("t.pdf")));
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  file.close();
  const QString edited = dir.filePath(QStringLiteral("t.qdf"));
  QProcess p;
  p.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                   QStringLiteral("--normalize-content=n"), file.fileName(), edited});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  QFile qdf_file(edited);
  if (!qdf_file.open(QIODevice::ReadOnly)) return {};
  QByteArray qdf = qdf_file.readAll();
  qdf_file.close();
  // The font, a copy of it under a new number, named on the page next to it.
  const qsizetype named = qdf.indexOf("  /BaseFont /" + face.toLatin1() + '\n');
  const qsizetype begin = qdf.lastIndexOf("\n", qdf.lastIndexOf(" 0 obj\n", named)) + 1;
  const qsizetype body = qdf.indexOf('\n', begin) + 1;
  const qsizetype end = qdf.indexOf("endobj\n", named);
  if (named < 0 || begin <= 0 || end < 0 || !qdf.mid(body, end - body).contains("/Subtype /Type0")) return {};
  const QByteArray number = qdf.mid(begin, qdf.indexOf(' ', begin) - begin);
  const QRegularExpression size_entry(QStringLiteral(R"(/Size (\d+))"));
  const QRegularExpressionMatch size = size_entry.match(QString::fromLatin1(qdf));
  const QRegularExpressionMatch resource =
      QRegularExpression(QStringLiteral(R"(/(F\d+) %1 0 R\n)").arg(QString::fromLatin1(number)))
          .match(QString::fromLatin1(qdf));
  if (!size.hasMatch() || !resource.hasMatch()) return {};
  const QByteArray copy = size.captured(1).toLatin1();
  const QByteArray name = resource.captured(1).toLatin1();
  const QByteArray font = qdf.mid(body, end - body);
  qdf.replace(resource.capturedStart(0), resource.capturedLength(0),
              '/' + name + ' ' + number + " 0 R\n    /X" + name + ' ' + copy + " 0 R\n");
  // The content's last line that sets the font.
  const qsizetype shown = qdf.lastIndexOf("\n/" + name + ' ') + 1;
  const qsizetype xref = qdf.lastIndexOf("\nxref\n");
  if (shown <= 0 || xref < 0 || shown > xref) return {};
  qdf.insert(xref + 1, copy + " 0 obj\n" + font + "endobj\n\n");
  qdf.replace(shown, name.size() + 1, "/X" + name);
  qdf.replace("/Size " + copy, "/Size " + QByteArray::number(copy.toInt() + 1));
  // fix-qdf sets the offsets and lengths that moved.
  QFile out(edited);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(qdf) != qdf.size()) return {};
  out.close();
  p.start(QStringLiteral("fix-qdf"), {edited});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

// The first part of the file identifier in the trailer of `pdf`.
QString first_id(const QByteArray& pdf) {
  static const QRegularExpression id(QStringLiteral(R"(/ID\s*\[\s*<([0-9a-fA-F]+)>)"));
  return id.match(qpdf(pdf, {QStringLiteral("--show-object=trailer")})).captured(1);
}

// `pdf` with the data of every stream whose dictionary holds `key` changed
// in its middle.
QByteArray with_garbled_streams(QByteArray pdf, const QByteArray& key) {
  for (qsizetype at = pdf.indexOf(key); at >= 0; at = pdf.indexOf(key, at + 1)) {
    const qsizetype data = pdf.indexOf("stream\n", at) + 7;
    for (qsizetype i = data + 20; i < data + 40; ++i) pdf[i] = char(pdf[i] ^ 0x5A);
  }
  return pdf;
}

}  // namespace

class TestPdfTextMap : public QObject {
  Q_OBJECT

 private slots:
  void glyphs_read_back_as_typed_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << QStringLiteral("Italian pie 🍕");
    QTest::newRow("several, one twice") << QStringLiteral("🍕🍔 and 🍕 again");
    // Cards of one size whose pips alone tell them apart.
    QTest::newRow("look-alikes") << QStringLiteral("🂡🂢🂣");
    QTest::newRow("big cats alike") << QStringLiteral("Tiger 🐅 and leopard 🐆");
    // An ideograph beyond U+FFFF, in a face of PostScript outlines.
    QTest::newRow("ideograph beyond U+FFFF") << QStringLiteral("𠮷野家");
    // Ideographs whose glyph the face shares with a Kangxi radical (⽇, ⾸).
    QTest::newRow("ideographs drawn as radicals") << QStringLiteral("日本の首都");
    // Arabic letters in their joined forms, and lam and alef drawn as one.
    QTest::newRow("Arabic") << QStringLiteral("ماء");
    QTest::newRow("Arabic with a ligature") << QStringLiteral("سلام");
    QTest::newRow("all of them") << QStringLiteral("Pizza 🍕 at 日本 ماء");
  }

  void glyphs_read_back_as_typed() {
    QFETCH(QString, text);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const QByteArray pdf = pdf_drawing(text);
    QVERIFY(drawn(text).needs_mending());
    const QByteArray fixed = add_missing_text(pdf, drawn(text));
    QVERIFY(fixed != pdf);
    QCOMPARE(text_of(fixed), text);
    if (!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
      QVERIFY(!qpdf(fixed, {QStringLiteral("--check")}).isNull());
  }

  // Runs of glyphs that stand for their characters other than one for one
  // read back as typed: marks drawn in other forms or with their
  // consonant, vowel signs drawn first, conjuncts, points; among Latin
  // text, and over lines that wrap.
  void shaped_runs_read_back_as_typed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::newRow("Thai") << QStringLiteral("น้ำ") << 0.0;
    QTest::newRow("Hindi") << QStringLiteral("हिन्दी") << 0.0;
    QTest::newRow("Hebrew with points") << QStringLiteral("שָׁלוֹם") << 0.0;
    QTest::newRow("among Latin") << QStringLiteral("Water is น้ำ, a river แม่น้ำ") << 0.0;
    QTest::newRow("emoji with its selector") << QStringLiteral("Love ❤️") << 0.0;
    // The selector drawn by a glyph of a face that draws it as a blank:
    // the blank typed after it is read.
    QTest::newRow("emoji with its selector before a blank") << QStringLiteral("Rain 🌧️ falls") << 0.0;
    QTest::newRow("wrapped") << QStringLiteral("हिन्दी क्षत्रिय ").repeated(12).trimmed() << 300.0;
  }

  void shaped_runs_read_back_as_typed() {
    QFETCH(QString, text);
    QFETCH(double, width);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const auto doc = document_of(text, width);
    if (width > 0) QVERIFY(doc->documentLayout()->documentSize().height() > 3 * QFontMetricsF(text_font()).height());
    const DocumentPdf written = pdf_of(*doc);
    const QByteArray& pdf = written.pdf;
    QVERIFY(text_of(pdf) != text);
    const QByteArray fixed = add_missing_text(pdf, written.drawn);
    QCOMPARE(text_of(fixed).simplified(), text);
    if (!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
      QVERIFY(!qpdf(fixed, {QStringLiteral("--check")}).isNull());
  }

  // A line that mixes directions and wraps: the blanks that end its lines,
  // which the layout draws with no run there, leave its shaped and
  // right-to-left runs marked, so that the text reads as typed in the
  // content's order.
  void mixed_lines_that_wrap_read_back_as_typed_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("shaped words end lines") << QStringLiteral("हिन्दी שלום ភាសាខ្មែរ سلام ").repeated(6).trimmed();
    QTest::newRow("right-to-left words end lines") << QStringLiteral("কিতাব and עברית ").repeated(8).trimmed();
  }

  void mixed_lines_that_wrap_read_back_as_typed() {
    QFETCH(QString, text);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const auto doc = document_of(text, 300);
    QVERIFY(doc->documentLayout()->documentSize().height() > 3 * QFontMetricsF(text_font()).height());
    const DocumentPdf written = pdf_of(*doc);
    const QByteArray& pdf = written.pdf;  // lays the document out
    const QByteArray fixed = add_missing_text(pdf, written.drawn);
    QCOMPARE(text_of(fixed, true).remove(QChar(0x200F)).simplified(), text);
    if (!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
      QVERIFY(!qpdf(fixed, {QStringLiteral("--check")}).isNull());
  }

  // Text whose glyphs readers take back as its characters, one for one,
  // left to right, is not marked: readers that take a marked text leave out
  // its characters beyond U+FFFF (PDFium) or read it otherwise than the
  // glyphs' own text. Letters beyond U+FFFF and emoji among them.
  void text_read_from_its_glyphs_is_not_marked_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("Latin") << QStringLiteral("Plain words");
    QTest::newRow("Gothic, beyond U+FFFF") << QStringLiteral("Word 𐌰𐌱𐌲𐌳 end");
    QTest::newRow("emoji beyond U+FFFF") << QStringLiteral("Italian pie 🍕");
    QTest::newRow("ideographs and radicals") << QStringLiteral("日本の首都");
  }

  void text_read_from_its_glyphs_is_not_marked() {
    QFETCH(QString, text);
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) QSKIP("qpdf is not installed");
    const auto doc = document_of(text);
    const DocumentPdf written = pdf_of(*doc);
    const QByteArray fixed = add_missing_text(written.pdf, written.drawn);
    QVERIFY(!qpdf(fixed, {QStringLiteral("--check")}).isNull());
    QCOMPARE(marked_texts(fixed), QStringList());
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QCOMPARE(text_of(fixed), text);
  }

  // Every glyph of a shaped run gets the characters it stands for in the
  // fonts' character maps (a shifted tone mark, a split vowel, a conjunct, a
  // joined form), and the glyphs of a vowel sign drawn before its consonant
  // read as typed where they are drawn: a reader that takes the glyphs'
  // text in the content's order reads the run as typed, and the pages are
  // drawn to the very same pixels as the writer's.
  void every_glyph_reads_back_in_typed_order_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("Thai tone marks shifted") << QStringLiteral("ที่นี่");
    QTest::newRow("Thai sara am split") << QStringLiteral("น้ำ");
    QTest::newRow("Devanagari vowel sign before") << QStringLiteral("किताब");
    QTest::newRow("Devanagari conjuncts") << QStringLiteral("क्षत्रिय");
    QTest::newRow("Devanagari words") << QStringLiteral("किताब और सिंह");
    QTest::newRow("Devanagari vowel sign before a nasal") << QStringLiteral("हिंदी");
    QTest::newRow("Devanagari nukta") << QStringLiteral("ज़िंदगी");
    QTest::newRow("Devanagari vowel ligature") << QStringLiteral("मैं");
    QTest::newRow("Bengali vowel sign before") << QStringLiteral("কিতাব");
    QTest::newRow("Gurmukhi vowel sign before") << QStringLiteral("ਪੰਜਾਬੀ ਕਿਤਾਬ");
    QTest::newRow("Khmer") << QStringLiteral("ខ្មែរ");
    QTest::newRow("Khmer words") << QStringLiteral("ភាសាខ្មែរ");
    QTest::newRow("Myanmar medial ra") << QStringLiteral("မြန်မာ");
    QTest::newRow("Mongolian joined") << QStringLiteral("ᠮᠣᠩᠭᠣᠯ");
  }

  void every_glyph_reads_back_in_typed_order() {
    QFETCH(QString, text);
    if (QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty()) QSKIP("mutool is not installed");
    const auto doc = document_of(text);
    const DocumentPdf written = pdf_of(*doc);
    const QByteArray& pdf = written.pdf;  // lays the document out
    const QByteArray fixed = add_missing_text(pdf, written.drawn);
    const QString traced = traced_text(fixed);
    QVERIFY2(!traced.contains(QChar(0xFFFD)), qPrintable(traced));
    // The writer gives a blank the text of a tab.
    const QString read = QString(traced).replace(u'\t', u' ').normalized(QString::NormalizationForm_KC);
    QCOMPARE(read, text.normalized(QString::NormalizationForm_KC));
    for (const auto& [program, dpi] :
         {std::pair(QStringLiteral("pdftoppm"), 96), std::pair(QStringLiteral("pdftoppm"), 144),
          std::pair(QStringLiteral("mutool"), 96), std::pair(QStringLiteral("mutool"), 144)}) {
      if (QStandardPaths::findExecutable(program).isEmpty()) continue;
      const QByteArray drawn_pixels = pixels_of(pdf, program, dpi);
      QVERIFY2(!drawn_pixels.isEmpty(), qPrintable(program));
      QVERIFY2(pixels_of(fixed, program, dpi) == drawn_pixels,
               qPrintable(QStringLiteral("%1 at %2 dpi draws other pixels").arg(program).arg(dpi)));
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
      QVERIFY(!qpdf(fixed, {QStringLiteral("--check")}).isNull());
  }

  // Right-to-left text reads back as typed in reading order and in the
  // content's order, whose reader would take its glyphs one a line: words
  // whose blanks the face draws itself (Hebrew) or the typeface (Arabic, in
  // a fallback face), with a mark or a question mark at their end, and the
  // letters of scripts that poppler does not know as right-to-left. Its
  // marked text reads as typed in a reader that reads the right-to-left
  // letters of every script up to U+FFFF from the right, too.
  void right_to_left_runs_read_back_in_both_orders_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("Hebrew") << QStringLiteral("עברית");
    QTest::newRow("Hebrew phrase") << QStringLiteral("שלום עולם טוב");
    QTest::newRow("Arabic phrase") << QStringLiteral("ماء سلام عليكم");
    QTest::newRow("vocalised Arabic") << QStringLiteral("كِتَابٌ");
    QTest::newRow("Arabic question") << QStringLiteral("ما هذا؟");
    QTest::newRow("N'Ko") << QStringLiteral("ߒߞߏ");
    QTest::newRow("Samaritan") << QStringLiteral("ࠀࠁࠂࠃ");
    QTest::newRow("Mandaic") << QStringLiteral("ࡀࡁࡂࡃ");
    QTest::newRow("Adlam, beyond U+FFFF") << QStringLiteral("𞤀𞤣𞤤𞤢𞤥");
  }

  void right_to_left_runs_read_back_in_both_orders() {
    QFETCH(QString, text);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const auto doc = document_of(QStringLiteral("Clue: ") + text);
    const DocumentPdf written = pdf_of(*doc);
    const QByteArray& pdf = written.pdf;
    QVERIFY(!text_of(pdf, true).contains(text));
    const QByteArray fixed = add_missing_text(pdf, written.drawn);
    // Without the right-to-left mark that ends a run whose last character
    // is not a letter.
    const QString raw = text_of(fixed, true).remove(QChar(0x200F));
    QCOMPARE(raw, QStringLiteral("Clue: ") + text);
    QVERIFY2(text_of(fixed).remove(QChar(0x200F)).contains(text), qPrintable(text_of(fixed)));
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) return;
    QVERIFY(!qpdf(fixed, {QStringLiteral("--check")}).isNull());
    const QStringList marked = marked_texts(fixed);
    QVERIFY(!marked.isEmpty());
    QString read;
    for (const QString& part : marked) read += read_from_the_right(part);
    QVERIFY2(read.remove(QChar(0x200F)).contains(text), qPrintable(read));
  }

  // Clues that mix right-to-left words with numbers, in the digits of
  // any script, before, between and after them, in lines that begin in
  // either direction, alone or wrapped: the marking ends at once and reads
  // back as typed in the content's order, each word in reading order.
  void right_to_left_words_beside_digits_read_back_as_typed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::newRow("Arabic, Arabic-Indic digits") << QStringLiteral("Word كتاب ١٢ end") << 0.0;
    QTest::newRow("Hebrew, Arabic-Indic digits") << QStringLiteral("Word עברית ١٢ end") << 0.0;
    QTest::newRow("Persian, extended digits") << QStringLiteral("Word کتاب ۱۲ end") << 0.0;
    QTest::newRow("Urdu, extended digits") << QStringLiteral("Pen اردو ۳۴ today") << 0.0;
    QTest::newRow("Syriac, Arabic-Indic digits") << QStringLiteral("Word ܫܠܡܐ ١٢ end") << 0.0;
    QTest::newRow("Arabic, European digits") << QStringLiteral("Word كتاب 12 end") << 0.0;
    QTest::newRow("Arabic, Devanagari digits") << QStringLiteral("Word كتاب १२ end") << 0.0;
    QTest::newRow("Arabic, Bengali digits") << QStringLiteral("Word كتاب ১২ end") << 0.0;
    QTest::newRow("Arabic, Thai digits") << QStringLiteral("Word كتاب ๑๒ end") << 0.0;
    QTest::newRow("number after the word") << QStringLiteral("Word كتاب ١٢") << 0.0;
    QTest::newRow("numbers between words") << QStringLiteral("عدد ١٢ و ٣٤ here") << 0.0;
    QTest::newRow("begins with the number") << QStringLiteral("١٢ كتاب end") << 0.0;
    QTest::newRow("begins right to left") << QStringLiteral("كتاب ١٢ end") << 0.0;
    QTest::newRow("Hebrew first, European digits") << QStringLiteral("אבג 1000 word") << 0.0;
    QTest::newRow("two scripts first") << QStringLiteral("كتاب ٣ אבג 1000 word") << 0.0;
    QTest::newRow("wrapped") << QStringLiteral("Word كتاب ١٢ end, עברית ۱۲ and 7 ").repeated(5).trimmed() << 300.0;
    QTest::newRow("wrapped, begins right to left")
        << QStringLiteral("كتاب ١٢ end עברית ۳۴ word ").repeated(5).trimmed() << 300.0;
  }

  void right_to_left_words_beside_digits_read_back_as_typed() {
    QFETCH(QString, text);
    QFETCH(double, width);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const auto doc = document_of(text, width);
    const DocumentPdf written = pdf_of(*doc);
    const QByteArray& pdf = written.pdf;  // lays the document out
    const QByteArray fixed = add_missing_text(pdf, written.drawn);
    const QString raw = text_of(fixed, true).remove(QChar(0x200F));
    // Compared code point for code point: the lines that wrap are one.
    QCOMPARE(width > 0 ? raw.simplified() : raw, text);
    const QString reading = text_of(fixed);
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
      QVERIFY2(reading.contains(word), qPrintable(word + QStringLiteral(" not in:\n") + reading));
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) return;
    QVERIFY(!qpdf(fixed, {QStringLiteral("--check")}).isNull());
    // Each line marked once at most, with as many characters as it draws
    // and a mark before each right-to-left stretch.
    qsizetype marked = 0;
    for (const QString& part : marked_texts(fixed)) marked += part.size();
    QVERIFY2(marked <= 2 * text.size(), qPrintable(QString::number(marked)));
  }

  // A line that begins left to right and draws a right-to-left word and a
  // number in another order than typed is marked over those alone: the
  // words before and after them are found where their glyphs are drawn, as
  // in the writer's file, while the line reads back as typed.
  void words_beside_a_stretch_out_of_order_are_found_where_drawn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("drawn_words");
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("Word كتاب ١٢ end")
                                         << QStringList{QStringLiteral("Word"), QStringLiteral("end")};
    QTest::newRow("European digits") << QStringLiteral("Only עברית 12 then more words")
                                     << QStringList{QStringLiteral("Only"), QStringLiteral("then"),
                                                    QStringLiteral("more"), QStringLiteral("words")};
  }

  void words_beside_a_stretch_out_of_order_are_found_where_drawn() {
    QFETCH(QString, text);
    QFETCH(QStringList, drawn_words);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const auto doc = document_of(text);
    const DocumentPdf written = pdf_of(*doc);
    const QByteArray& pdf = written.pdf;  // lays the document out
    const QByteArray fixed = add_missing_text(pdf, written.drawn);
    QCOMPARE(text_of(fixed, true).remove(QChar(0x200F)), text);
    const QList<std::pair<QString, QRectF>> as_written = words_of(pdf);
    const QList<std::pair<QString, QRectF>> found = words_of(fixed);
    for (const QString& word : drawn_words) {
      auto box_of = [&word](const QList<std::pair<QString, QRectF>>& words) {
        const auto it = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.first == word; });
        return it == words.end() ? QRectF() : it->second;
      };
      const QRectF where_drawn = box_of(as_written);
      QVERIFY2(!where_drawn.isNull(), qPrintable(word));
      const QRectF where_found = box_of(found);
      QVERIFY2(qAbs(where_found.left() - where_drawn.left()) < 0.01 &&
                   qAbs(where_found.right() - where_drawn.right()) < 0.01,
               qPrintable(word + QStringLiteral(" not found where it is drawn")));
    }
  }

  // The objects of a line drawn in another order than typed are made one
  // in typed order, but glyphs drawn over each other (a keycap over its
  // digit, a mark over its letter) keep the order they were drawn in: the
  // pages draw the very same pixels as the writer's.
  void stretches_draw_the_writers_pixels_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("keycaps among Hebrew words") << QStringLiteral("1\uFE0F\u20E3 עולם שלום #\uFE0F\u20E3 end");
    QTest::newRow("a keycap after a Hebrew word") << QStringLiteral("שלום 1\uFE0F\u20E3 עולם 2\uFE0F\u20E3");
    QTest::newRow("marks over Arabic letters") << QStringLiteral("Word كِتَابٌ ١٢ end");
  }

  void stretches_draw_the_writers_pixels() {
    QFETCH(QString, text);
    const auto doc = document_of(text);
    const DocumentPdf written = pdf_of(*doc);
    QVERIFY(!written.drawn.pages.empty() && !written.drawn.pages.front().stretches.empty());
    const QByteArray fixed = add_missing_text(written.pdf, written.drawn);
    QVERIFY(fixed != written.pdf);
    for (const auto& [program, dpi] :
         {std::pair(QStringLiteral("pdftoppm"), 72), std::pair(QStringLiteral("pdftoppm"), 150),
          std::pair(QStringLiteral("mutool"), 72), std::pair(QStringLiteral("mutool"), 150)}) {
      if (QStandardPaths::findExecutable(program).isEmpty()) continue;
      const QByteArray drawn_pixels = pixels_of(written.pdf, program, dpi);
      QVERIFY2(!drawn_pixels.isEmpty(), qPrintable(program));
      QVERIFY2(pixels_of(fixed, program, dpi) == drawn_pixels,
               qPrintable(QStringLiteral("%1 at %2 dpi draws other pixels").arg(program).arg(dpi)));
    }
  }

  // A viewer's search finds each word of a line drawn in another order than
  // typed: the words read where they are drawn over their glyphs, and each
  // word of a stretch of the line marked as one (a line that begins right
  // to left, a right-to-left word and a number) at least over a part of its
  // glyphs (readers spread the stretch's text, as typed, over it).
  void viewers_search_finds_words_over_their_glyphs_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("drawn_words");    // read where drawn
    QTest::addColumn<QStringList>("stretch_words");  // found over a part of their glyphs
    QTest::newRow("begins right to left") << QStringLiteral("قمر in Arabic, it shines at night") << QStringList()
                                          << QStringList{QStringLiteral("Arabic"), QStringLiteral("shines")};
    QTest::newRow("Arabic-Indic digits before a word")
        << QStringLiteral("Price ٣٥ دينار today") << QStringList{QStringLiteral("Price"), QStringLiteral("today")}
        << QStringList{QStringLiteral("دينار")};
    QTest::newRow("a word before digits")
        << QStringLiteral("Read طريق ١٢ now and more")
        << QStringList{QStringLiteral("Read"), QStringLiteral("now"), QStringLiteral("and"), QStringLiteral("more")}
        << QStringList{QStringLiteral("طريق")};
  }

  void viewers_search_finds_words_over_their_glyphs() {
    QFETCH(QString, text);
    QFETCH(QStringList, drawn_words);
    QFETCH(QStringList, stretch_words);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const auto doc = document_of(text);
    const DocumentPdf written = pdf_of(*doc);
    const QByteArray fixed = add_missing_text(written.pdf, written.drawn);
    QCOMPARE(text_of(fixed, true).remove(QChar(0x200F)), text);
    const QList<std::pair<QString, QRectF>> as_drawn = words_of(written.pdf);
    for (const QString& word : drawn_words) {
      const QRectF drawn = drawn_box(as_drawn, word);
      const QList<QRectF> found = found_by_search(fixed, word);
      QVERIFY2(!drawn.isNull() && found.size() == 1, qPrintable(word));
      QVERIFY2(qAbs(found[0].left() - drawn.left()) < 0.01 && qAbs(found[0].right() - drawn.right()) < 0.01,
               qPrintable(word + QStringLiteral(" found away from its glyphs")));
    }
    for (const QString& word : stretch_words) {
      const QRectF drawn = drawn_box(as_drawn, word);
      const QList<QRectF> found = found_by_search(fixed, word);
      QVERIFY2(!drawn.isNull() && !found.isEmpty(), qPrintable(word));
      QVERIFY2(found[0].left() < drawn.right() && drawn.left() < found[0].right(),
               qPrintable(word + QStringLiteral(" found at %1 to %2, drawn at %3 to %4")
                                     .arg(found[0].left())
                                     .arg(found[0].right())
                                     .arg(drawn.left())
                                     .arg(drawn.right())));
    }
  }

  // The marking goes through each text object of the pages once, whatever
  // the lines hold: its steps grow in proportion to the lines, each of
  // distinct words, drawn in another order than typed (a Hebrew word
  // first, the whole line; Latin first, the Hebrew word and its number).
  void marking_grows_in_proportion_to_the_lines_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("Hebrew word first") << QStringLiteral("%1 %2 word");
    QTest::newRow("Latin first") << QStringLiteral("Word %1 %2 end");
  }

  void marking_grows_in_proportion_to_the_lines() {
    QFETCH(QString, line);
    auto steps_for = [&line](int count) -> std::size_t {
      QStringList lines;
      for (int i = 0; i < count; ++i) {
        QString word;  // four Hebrew letters, another for each line
        for (int k = 0, n = i; k < 4; ++k, n /= 22) word += QChar(char16_t(0x05D0 + n % 22));
        lines << line.arg(word).arg(i);
      }
      const auto doc = document_of(lines.join(u'\n'));
      const DocumentPdf written = pdf_of(*doc);
      std::size_t steps = 0;
      const QByteArray fixed = add_missing_text(written.pdf, written.drawn, {}, &steps);
      return fixed == written.pdf ? 0 : steps;
    };
    const std::size_t few = steps_for(4000);
    const std::size_t many = steps_for(32000);
    QVERIFY(few >= 4000);
    QVERIFY2(many <= 8 * few + few / 20,
             qPrintable(QStringLiteral("%1 steps for 4,000 lines, %2 for 32,000").arg(few).arg(many)));
  }

  // A line's marked text is its own, whatever the lines before it hold:
  // a line whose parts another line draws too, in the same order, reads
  // back as typed, and so does the other.
  void a_line_keeps_its_own_text_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("shorter line first") << QStringLiteral("שלום world") << QStringLiteral("عربي שלום world");
    QTest::newRow("longer line first") << QStringLiteral("عربي שלום world") << QStringLiteral("שלום world");
  }

  void a_line_keeps_its_own_text() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const auto doc = document_of(first + u'\n' + second);
    const DocumentPdf written = pdf_of(*doc);
    const QByteArray& pdf = written.pdf;  // lays the document out
    const QString raw = text_of(add_missing_text(pdf, written.drawn), true).remove(QChar(0x200F));
    QCOMPARE(raw.split(u'\n'), (QStringList{first, second}));
  }

  // The text repair asked to stop gives nothing, neither the text of the
  // pages nor a mended file: it throws ExportStopped at its next step.
  void repair_asked_to_stop_gives_nothing_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("emoji") << QStringLiteral("Italian pie 🍕");
    QTest::newRow("shaped run") << QStringLiteral("Water is น้ำ");
  }

  void repair_asked_to_stop_gives_nothing() {
    QFETCH(QString, text);
    std::stop_source stop;
    stop.request_stop();
    const auto doc = document_of(text);
    const DocumentPdf written = pdf_of(*doc);
    const QByteArray& pdf = written.pdf;
    QVERIFY_THROWS_EXCEPTION(ExportStopped, drawn_text({text}, {text_font()}, written.pages, stop.get_token()));
    const DrawnText needed = written.drawn;
    QVERIFY(needed.needs_mending());
    QVERIFY_THROWS_EXCEPTION(ExportStopped, add_missing_text(pdf, needed, stop.get_token()));
  }

  // Words typed two ways that the shaper draws with the very same glyphs
  // (a letter with its mark as one character and as two, a letter with its
  // nukta as one character and as two, points in either order), each on a
  // line of its own: each line reads back as it was typed, code point for
  // code point, in the content's order, whatever the other holds.
  void glyphs_of_two_texts_keep_their_own_text_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("mark composed and apart") << QStringLiteral("Caf\u00E9") << QStringLiteral("Cafe\u0301");
    QTest::newRow("vowel sign drawn first")
        << QStringLiteral("Vowel \u091C\u093C\u093F\u0902\u0926\u0917\u0940 and سلام")
        << QStringLiteral("\u095B\u093F\u0902\u0926\u0917\u0940 is life");
    QTest::newRow("right-to-left with points")
        << QStringLiteral("Word \u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD and ភាសាខ្មែរ")
        << QStringLiteral("\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD");
  }

  void glyphs_of_two_texts_keep_their_own_text() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const auto doc = document_of(first + QLatin1Char('\n') + second);
    const DocumentPdf written = pdf_of(*doc);
    const QStringList lines = text_of(add_missing_text(written.pdf, written.drawn), true)
                                  .remove(QChar(0x200F))
                                  .split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].trimmed(), first);
    QCOMPARE(lines[1].trimmed(), second);
  }

  // Pages are marked each on its own, the codes their glyphs get of their
  // own then made the file's page by page: two words whose vowel sign is
  // drawn before its consonant (a code of its own for each glyph of the
  // cluster), one page after the other, each read back as typed on its own
  // page, and from the codes alone in the content's order, however many
  // pages are marked at once.
  void pages_keep_the_codes_of_their_own_text() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const QString book = QStringLiteral("\u0915\u093F\u0924\u093E\u092C one");
    const QString meeting = QStringLiteral("\u092E\u093F\u0932\u0928 two");
    QStringList texts;
    for (int i = 0; i < 12; ++i) texts << (i % 2 == 0 ? book : meeting) + QLatin1Char(' ') + QString::number(i);
    std::vector<std::unique_ptr<QTextDocument>> docs;
    std::vector<const QTextDocument*> pages;
    for (const QString& text : texts) {
      docs.push_back(document_of(text));
      pages.push_back(docs.back().get());
    }
    const DocumentPdf written = pdf_of_pages(pages);
    const QByteArray fixed = add_missing_text(written.pdf, written.drawn);
    QVERIFY(fixed != written.pdf);
    for (qsizetype i = 0; i < texts.size(); ++i)
      QCOMPARE(text_of(fixed, true, int(i) + 1).remove(QChar(0x200F)).simplified(), texts[i]);
    // From the codes alone, as readers that take no marked text read them.
    if (QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty()) QSKIP("mutool is not installed");
    QCOMPARE(traced_text(fixed).replace(u'\t', u' '), texts.join(QString()));
  }

  // A right-to-left phrase that one line draws after a shaped word and the
  // blank before it, and another line begins with, the blank after it drawn
  // at its left: the blanks read where they were typed on both lines.
  void right_to_left_phrases_keep_their_blanks() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const QString mixed = QStringLiteral("River แม่น้ำ اردو اردو اردو the end");
    const QString begins = QStringLiteral("اردو اردو اردو then end");
    const auto doc = document_of(mixed + QLatin1Char('\n') + begins);
    const DocumentPdf written = pdf_of(*doc);
    const QByteArray& pdf = written.pdf;
    const QString text = text_of(add_missing_text(pdf, written.drawn), true).remove(QChar(0x200F));
    QVERIFY2(text.split(u'\n').value(0).simplified() == mixed, qPrintable(text));
  }

  // A font that cannot take codes of its own for glyphs drawn out of typed
  // order (another font of the file shares its glyphs) keeps its own codes,
  // and every other font is still put right: the ideographs drawn as
  // radicals, and the first font's glyphs read as typed.
  void one_fonts_failure_keeps_the_others_text() {
    for (const char* program : {"pdftotext", "qpdf", "fix-qdf"}) {
      if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) QSKIP("poppler or qpdf is not installed");
    }
    const QString text = QStringLiteral("किताब\nकिताब\n日本の首都");
    const auto doc = document_of(text);
    const DocumentPdf written = pdf_of(*doc);
    const QByteArray& pdf = written.pdf;  // lays the document out
    const DrawnText needed = written.drawn;
    QString reordered;  // the face of glyphs drawn out of typed order
    for (const DrawnPage& page : needed.pages) {
      for (const ObjectText& object : page.objects) {
        if (!object.read_texts.empty()) reordered = object.face;
      }
    }
    QVERIFY(!reordered.isEmpty());
    const QByteArray shared = with_font_sharing_glyphs(pdf, reordered);
    QVERIFY(!shared.isEmpty());
    QVERIFY(text_of(shared) != text);
    const QByteArray fixed = add_missing_text(shared, needed);
    QVERIFY(fixed != shared);
    QCOMPARE(text_of(fixed), text);
    QVERIFY(!qpdf(fixed, {QStringLiteral("--check")}).isNull());
  }

  // Every entry of the writer's trailer is kept: the file identifier, which
  // a PDF/A file must have, keeps the part that names the document.
  void the_file_keeps_its_identifier() {
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) QSKIP("qpdf is not installed");
    const QString text = QStringLiteral("Italian pie 🍕");
    const QByteArray pdf = pdf_drawing(text, QPagedPaintDevice::PdfVersion_A1b);
    const QString id = first_id(pdf);
    QVERIFY(!id.isEmpty());
    const QByteArray fixed = add_missing_text(pdf, drawn(text));
    QVERIFY(fixed != pdf);
    QCOMPARE(first_id(fixed), id);
  }

  // A font whose name holds "stream" is read whole, its map included.
  void a_font_named_stream_is_read_whole() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const QString text = QStringLiteral("日本の首都");
    QByteArray pdf = pdf_drawing(text);
    DrawnText named = drawn(text);
    const auto face =
        std::find_if(named.faces.begin(), named.faces.end(), [](const DrawnFace& f) { return !f.shared.isEmpty(); });
    QVERIFY(face != named.faces.end());
    // A name of the same length, so that no offset in the file moves.
    const QString name = QStringLiteral("stream") + face->postscript_name.mid(6);
    QCOMPARE(name.size(), face->postscript_name.size());
    pdf.replace('/' + face->postscript_name.toLatin1(), '/' + name.toLatin1());
    face->postscript_name = name;
    QCOMPARE(text_of(add_missing_text(pdf, named)), text);
  }

  void pdfs_without_them_stay_as_written_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QStringLiteral("Plain words, 42");
    QTest::newRow("accents") << QStringLiteral("Crème brûlée");
    QTest::newRow("symbol below U+FFFF") << QStringLiteral("Snowman ⛄");
    QTest::newRow("Hangul") << QStringLiteral("사랑");
  }

  void pdfs_without_them_stay_as_written() {
    QFETCH(QString, text);
    const QByteArray pdf = pdf_drawing(text);
    // Not even read.
    QVERIFY(!drawn(text).needs_mending());
    QCOMPARE(add_missing_text(pdf, drawn(text)), pdf);
    // Laid out in a document, whose text objects are known.
    const auto doc = document_of(text);
    const DocumentPdf written = pdf_of(*doc);
    QVERIFY(!written.drawn.needs_mending());
    QCOMPARE(add_missing_text(written.pdf, written.drawn), written.pdf);
  }

  // A glyph gets a character only when its outline is the character's.
  void no_glyph_gets_another_character_data() {
    QTest::addColumn<QString>("drawn_with");
    QTest::addColumn<QString>("text_given");
    QTest::newRow("another emoji") << QStringLiteral("🍕") << QStringLiteral("🍔");
    QTest::newRow("a look-alike") << QStringLiteral("🂡") << QStringLiteral("🂢");
  }

  void no_glyph_gets_another_character() {
    QFETCH(QString, drawn_with);
    QFETCH(QString, text_given);
    const QByteArray pdf = pdf_drawing(drawn_with);
    QCOMPARE(add_missing_text(pdf, drawn(text_given)), pdf);
  }

  void what_it_does_not_understand_stays_as_it_is_data() {
    QTest::addColumn<QByteArray>("damaged");
    const QByteArray pdf = pdf_drawing(QStringLiteral("Italian pie 🍕"));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a PDF") << QByteArray("%PDF-1.4\nstartxref\n99999\n%%EOF\n");
    QTest::newRow("cut in half") << pdf.left(pdf.size() / 2);
    QTest::newRow("cut before its end") << pdf.left(pdf.lastIndexOf("%%EOF"));
    QByteArray moved = pdf;
    moved.replace(QByteArray("startxref\n") + QByteArray::number(pdf.lastIndexOf("\nxref") + 1),
                  QByteArray("startxref\n") + QByteArray::number(pdf.lastIndexOf("\nxref") - 5));
    QTest::newRow("table misplaced") << moved;
    QByteArray table = pdf;
    const qsizetype xref = table.lastIndexOf("\nxref");
    table.replace(xref + 30, 10, "00000000zz");
    QTest::newRow("table garbled") << table;
    QTest::newRow("font file garbled") << with_garbled_streams(pdf, "/Length1");
    QByteArray map = pdf;
    map.replace("beginbfrange", "beginbfrangX");
    QTest::newRow("character map garbled") << map;
    const QByteArray updated = add_missing_text(pdf, drawn(QStringLiteral("Italian pie 🍕")));
    QVERIFY(updated != pdf);
    QTest::newRow("already updated") << updated;
  }

  void what_it_does_not_understand_stays_as_it_is() {
    QFETCH(QByteArray, damaged);
    QCOMPARE(add_missing_text(damaged, drawn(QStringLiteral("Italian pie 🍕"))), damaged);
  }

  // A page whose text objects are not those noted as drawn (one fewer, one
  // more) is left as the writer wrote it, where the same page with its own
  // notes is marked.
  void a_page_not_as_drawn_is_left_as_written_data() {
    QTest::addColumn<int>("noted");  // objects noted beside those drawn
    QTest::newRow("one fewer noted") << -1;
    QTest::newRow("one more noted") << 1;
  }

  void a_page_not_as_drawn_is_left_as_written() {
    QFETCH(int, noted);
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) QSKIP("qpdf is not installed");
    const auto doc = document_of(QStringLiteral("אבג one דהו two\nWord كتاب ١٢ end"));
    const DocumentPdf written = pdf_of(*doc);
    QVERIFY(!marked_texts(add_missing_text(written.pdf, written.drawn)).isEmpty());
    DrawnPages pages = written.pages;
    std::vector<DrawnObject>& objects = pages.pages.front();
    QVERIFY(objects.size() > 1);
    if (noted < 0)
      objects.pop_back();
    else
      objects.push_back(objects.back());
    const QByteArray fixed = add_missing_text(written.pdf, drawn_text({doc->toPlainText()}, {text_font()}, pages));
    QCOMPARE(marked_texts(fixed), QStringList());
    const QString content = first_page_content(written.pdf);
    QVERIFY(content.contains(QStringLiteral("Tj")));
    QCOMPARE(first_page_content(fixed), content);
  }
};

QTEST_MAIN(TestPdfTextMap)
#include "test_pdf_text_map.moc"
