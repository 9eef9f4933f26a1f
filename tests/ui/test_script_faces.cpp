// Text in Thaana is drawn with Noto Sans Thaana's glyphs, not empty boxes:
// the copy of the face that names the script in an empty table of
// substitution rules, registered at start, is shaped as the face itself.

#include "ui/app_font.h"
#include "ui/script_faces.h"

#include <QFile>
#include <QGlyphRun>
#include <QProcess>
#include <QRawFont>
#include <QStandardPaths>
#include <QTest>
#include <QTextLayout>

namespace {

const QString DHIVEHI = QStringLiteral("\u078B\u07A8\u0788\u07AC\u0780\u07A8");  // ދިވެހި

// The font files fontconfig lists for Dhivehi, as `fc-list` gives them.
QStringList dhivehi_font_files() {
  QProcess p;
  p.start(QStringLiteral("fc-list"), {QStringLiteral(":lang=dv"), QStringLiteral("file")});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  QStringList files;
  for (QString line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
    line = line.trimmed();
    if (line.endsWith(u':')) line.chop(1);
    files << line;
  }
  files.sort();
  return files;
}

QByteArray read_file(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The script tags a `GSUB` or `GPOS` table names.
QStringList scripts_of(const QByteArray& table) {
  QStringList tags;
  if (table.size() < 10) return tags;
  const auto u16 = [&](qsizetype at) { return (quint8(table[at]) << 8) | quint8(table[at + 1]); };
  const int list = u16(4);
  for (int i = 0; i < u16(list); ++i) tags << QString::fromLatin1(table.mid(list + 2 + 6 * i, 4));
  return tags;
}

// How `text` is laid out in `font`: each run's face (its family, or "none"
// for a run of boxes, which no face draws) and glyphs.
QList<std::pair<QString, QList<quint32>>> runs_of(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QList<std::pair<QString, QList<quint32>>> runs;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont face = run.rawFont();
    // A run of boxes has a face without tables, whose family Qt cannot ask.
    const QString family = face.fontTable("name").isEmpty() ? QStringLiteral("none") : face.familyName();
    runs.append({family, run.glyphIndexes()});
  }
  return runs;
}

}  // namespace

class TestScriptFaces : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { register_script_faces(); }

  // The copy of each face for Dhivehi has the face's glyphs, metrics and
  // positioning rules, a substitution table naming Thaana alone, and names
  // of its own.
  void the_copy_is_the_face_with_thaana_named() {
    const QStringList files = dhivehi_font_files();
    if (files.isEmpty()) QSKIP("fc-list lists no face for Dhivehi");
    for (const QString& path : files) {
      const QByteArray face = read_file(path);
      const QByteArray copy = script_faces::copy_with_empty_substitutions(face, "thaa");
      QVERIFY2(!copy.isEmpty(), qPrintable(path));
      const QRawFont original(face, 20, QFont::PreferNoHinting);
      const QRawFont made(copy, 20, QFont::PreferNoHinting);
      QVERIFY(original.isValid() && made.isValid());
      QVERIFY(original.fontTable("GSUB").isEmpty());
      QCOMPARE(scripts_of(made.fontTable("GSUB")), QStringList{QStringLiteral("thaa")});
      for (const char* table : {"glyf", "loca", "hmtx", "cmap", "GPOS", "GDEF", "OS/2"})
        QVERIFY2(made.fontTable(table) == original.fontTable(table), table);
      QCOMPARE(made.familyName(), original.familyName() + QStringLiteral(" Qt"));
      QCOMPARE(made.styleName(), original.styleName());
      // Already named, a face is not copied again.
      QVERIFY(script_faces::copy_with_empty_substitutions(copy, "thaa").isEmpty());
    }
  }

  void what_is_no_face_is_not_copied_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("not a font") << QByteArray("%PDF-1.4 and more text than a font header");
    const QStringList files = dhivehi_font_files();
    if (files.isEmpty()) return;
    const QByteArray face = read_file(files.first());
    QTest::newRow("cut short") << face.left(face.size() / 2);
    QTest::newRow("a table past its end") << face.left(200);
  }

  void what_is_no_face_is_not_copied() {
    QFETCH(QByteArray, data);
    QVERIFY(script_faces::copy_with_empty_substitutions(data, "thaa").isEmpty());
  }

  // Thaana in the window's typeface (the clue fields, the title, the clue
  // preview) and in the faces of the export's typefaces, bold too, is drawn
  // with the glyphs of the copy of Noto Sans Thaana: the same glyphs as the
  // face itself gives, where Qt 6.4 alone drew boxes.
  void thaana_is_drawn_with_its_face_data() {
    QTest::addColumn<QFont>("font");
    QTest::newRow("window") << ui_font(13);
    QTest::newRow("window, bold") << ui_font(13, QFont::Bold);
    for (const char* family : {"P052", "Liberation Serif", "C059", "GFS Didot"}) {
      QFont font{QLatin1String(family)};
      font.setPointSize(25);
      QTest::newRow(family) << font;
    }
  }

  void thaana_is_drawn_with_its_face() {
    QFETCH(QFont, font);
    const QStringList files = dhivehi_font_files();
    if (files.isEmpty()) QSKIP("fc-list lists no face for Dhivehi");
    const QRawFont original(read_file(files.first()), 20, QFont::PreferNoHinting);
    const QList<quint32> glyphs = original.glyphIndexesForString(DHIVEHI);
    const auto runs = runs_of(DHIVEHI, font);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.front().first, QStringLiteral("Noto Sans Thaana Qt"));
    // The glyph of each letter and vowel sign, in the order of the text.
    QCOMPARE(runs.front().second, glyphs);
  }
};

QTEST_MAIN(TestScriptFaces)
#include "test_script_faces.moc"
