// The text given to the PDF's glyphs after the writer: emoji beyond U+FFFF
// and ideographs that share a radical's glyph read back as typed, files without them stay byte for byte as written, and
// nothing it does not understand is changed.

#include "export/export_text.h"
#include "export/pdf_text_map.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QFont text_font() {
  install_export_font_substitutes();
  QFont font(QStringLiteral("Times New Roman"));
  font.setPointSize(24);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// A one-page PDF, as Qt writes it, that draws `text`.
QByteArray pdf_drawing(const QString& text) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.setFont(text_font());
    painter.drawText(QPointF(200, 400), text);
  }
  return buffer.data();
}

DrawnText drawn(const QString& text) { return drawn_text({text}, {text_font()}); }

// The text pdftotext reads from `pdf`; a null string when it did not run.
QString text_of(const QByteArray& pdf) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("t.pdf")));
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  file.close();
  QProcess p;
  p.start(QStringLiteral("pdftotext"),
          {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file.fileName(), QStringLiteral("-")});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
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
    // An ideograph beyond U+FFFF, in a face of PostScript outlines.
    QTest::newRow("ideograph beyond U+FFFF") << QStringLiteral("𠮷野家");
    // Ideographs whose glyph the face shares with a Kangxi radical (⽇, ⾸).
    QTest::newRow("ideographs drawn as radicals") << QStringLiteral("日本の首都");
  }

  void glyphs_read_back_as_typed() {
    QFETCH(QString, text);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    const QByteArray pdf = pdf_drawing(text);
    const QByteArray fixed = add_missing_text(pdf, drawn(text));
    // Appended: what the writer wrote is kept as it was.
    QVERIFY(fixed.size() > pdf.size());
    QVERIFY(fixed.startsWith(pdf));
    QCOMPARE(text_of(fixed), text);
    if (!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) {
      QTemporaryDir dir;
      QFile file(dir.filePath(QStringLiteral("t.pdf")));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(fixed);
      file.close();
      QProcess qpdf;
      qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), file.fileName()});
      QVERIFY(qpdf.waitForFinished(60000));
      QVERIFY2(qpdf.exitCode() == 0, qpdf.readAllStandardOutput() + qpdf.readAllStandardError());
    }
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
    QCOMPARE(add_missing_text(pdf, drawn(text)), pdf);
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
};

QTEST_MAIN(TestPdfTextMap)
#include "test_pdf_text_map.moc"
