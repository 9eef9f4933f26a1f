// Text in scripts that none of the typefaces covers (Hangul, CJK ideographs,
// Arabic, the scripts of India, emoji, ...) is drawn with real glyphs from an
// installed fallback face, in the export typefaces and in the application's
// own, and the PDF embeds those faces so that its text reads back as typed.

#include "export/export_error.h"
#include "export/export_fixtures.h"
#include "export/export_text.h"
#include "export_output/page_output.h"
#include "ui/app_font.h"

#include <QGlyphRun>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

namespace {

const QString KOREAN_CLUE = QStringLiteral("사랑 in Korean");
const QString JAPANESE_CLUE = QStringLiteral("東京都の空港");
const QString SYMBOL_CLUE = QStringLiteral("Snowman ⛄");  // an emoji of the Basic Multilingual Plane
const QString EMOJI_CLUE = QStringLiteral("Italian pie 🍕");
// Several emoji of one face, one of them twice.
const QString EMOJIS_CLUE = QStringLiteral("🍕🍔 and 🍕 again, 🍟");
// Ideographs whose glyph a face shares with a Kangxi radical (⽇, ⾸).
const QString RADICAL_CLUE = QStringLiteral("日本の首都");
// Arabic letters joined (presentation forms in the face) and lam with alef
// drawn as one glyph.
const QString ARABIC_CLUE = QStringLiteral("ماء سلام");
// In bold, in the title.
const QString EMOJI_TITLE = QStringLiteral("Scripts 🍔");

// A sample of each script a clue is likely typed in whose letters none of the
// typefaces holds, and the symbols of the program's own texts. Letters
// without vowel signs or conjuncts, whose glyphs each stand for one
// character.
struct Sample {
  const char* name;
  QString text;
};

const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = {
      {"Armenian", QStringLiteral("Հայաստան")},
      {"Arabic", QStringLiteral("قمر")},
      {"Devanagari", QStringLiteral("कमल")},
      {"Bengali", QStringLiteral("কলম")},
      {"Gurmukhi", QStringLiteral("ਕਲਮ")},
      {"Gujarati", QStringLiteral("કલમ")},
      {"Tamil", QStringLiteral("மரம")},
      {"Telugu", QStringLiteral("కలప")},
      {"Kannada", QStringLiteral("ಕಮಲ")},
      {"Malayalam", QStringLiteral("കമല")},
      {"Sinhala", QStringLiteral("ලක")},
      {"Thai", QStringLiteral("นก")},
      {"Lao", QStringLiteral("ປາ")},
      {"Georgian", QStringLiteral("მზე")},
      {"Ethiopic", QStringLiteral("ሰላም")},
      {"Khmer", QStringLiteral("កង")},
      {"Myanmar", QStringLiteral("ကမ")},
      {"heavy rule", QStringLiteral("━━━")},
      {"light rule", QStringLiteral("───")},
      {"arrow", QStringLiteral("→")},
      {"ellipsis", QStringLiteral("…")},
      {"shake", QStringLiteral("↻")},
      {"dash", QStringLiteral("—")},
  };
  return all;
}

// Samples whose glyphs do not stand one for one for their characters: marks
// drawn with a consonant or in another form, vowel signs drawn before the
// consonant they follow, conjuncts, points, and an emoji with its
// presentation selector.
const std::vector<Sample>& shaped_samples() {
  static const std::vector<Sample> all = {
      {"Thai water", QStringLiteral("น้ำ")},
      {"Thai river", QStringLiteral("แม่น้ำ")},
      {"Lao water", QStringLiteral("ນ້ຳ")},
      {"Hindi", QStringLiteral("हिन्दी")},
      {"Devanagari conjuncts", QStringLiteral("क्षत्रिय")},
      {"Tamil", QStringLiteral("தமிழ்")},
      {"Khmer", QStringLiteral("ខ្មែរ")},
      {"Myanmar", QStringLiteral("မြန်မာ")},
      {"Hebrew with points", QStringLiteral("שָׁלוֹם")},
      {"emoji with selector", QStringLiteral("❤️")},
  };
  return all;
}

// The word list's font and the export's typefaces, as the pages set them.
std::vector<std::pair<QString, QFont>> text_fonts() {
  std::vector<std::pair<QString, QFont>> fonts = {{QStringLiteral("word list"), ui_font(11)}};
  for (const QString& family : export_font_families()) {
    QFont font(family);
    font.setPointSize(25);
    font.setHintingPreference(QFont::PreferNoHinting);
    fonts.emplace_back(family, font);
  }
  return fonts;
}

// The characters of `text` that `font` and its fallbacks draw as the empty
// box of a missing glyph.
QString missing_glyphs(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int missing = 0;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (const quint32 glyph : run.glyphIndexes()) {
      if (glyph == 0) ++missing;
    }
  }
  return missing == 0 ? QString() : QStringLiteral("%1 of \"%2\"").arg(missing).arg(text);
}

// The text `tool` (poppler) reads from the PDF at `path`; a null string
// when it did not run.
QString poppler(const QString& tool, const QStringList& arguments) {
  QProcess p;
  p.start(tool, arguments);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// What `qpdf --check` says of the PDF at `path` when it finds it unsound
// (or cannot run); empty for a sound file.
QString qpdf_check_failure(const QString& path) {
  QProcess qpdf;
  qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
  if (!qpdf.waitForFinished(60000)) return QStringLiteral("qpdf --check did not finish");
  if (qpdf.exitStatus() == QProcess::NormalExit && qpdf.exitCode() == 0) return QString();
  return QString::fromUtf8(qpdf.readAllStandardOutput() + qpdf.readAllStandardError());
}

// Writes the PDF of `source` in `family` to `path`; the export's message
// when it fails.
QString write_portrait_pdf(const ExportSource& source, const QString& family, const QString& path,
                           Orientation orientation = Orientation::PORTRAIT) {
  ExportOptions options;
  options.export_font = family;
  try {
    write_pdf(source, options, orientation, path);
  } catch (const ExportError& e) {
    return e.message();
  }
  return {};
}

}  // namespace

class TestExportScripts : public QObject {
  Q_OBJECT

 private slots:
  void every_typeface_finds_glyphs_data() {
    QTest::addColumn<QFont>("font");
    for (const QString& family : export_font_families()) {
      for (const bool bold : {false, true}) {
        QFont font(family);
        font.setPointSize(25);
        font.setBold(bold);
        font.setHintingPreference(QFont::PreferNoHinting);
        QTest::addRow("%s%s", qPrintable(family), bold ? " bold" : "") << font;
      }
    }
    // The word panel and the grid's letters.
    QTest::newRow("word panel") << ui_font(11);
    QTest::newRow("grid letters") << ui_pixel_font(40, QFont::DemiBold);
  }

  void every_typeface_finds_glyphs() {
    QFETCH(QFont, font);
    install_export_font_substitutes();
    for (const QString& text : {KOREAN_CLUE, JAPANESE_CLUE, SYMBOL_CLUE, EMOJI_CLUE, ARABIC_CLUE}) {
      const QString missing = missing_glyphs(text, font);
      QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing glyphs: ") + missing));
    }
  }

  void every_script_is_drawn_data() {
    QTest::addColumn<QString>("sample");
    for (const Sample& sample : samples()) QTest::newRow(sample.name) << sample.text;
  }

  void every_script_is_drawn() {
    QFETCH(QString, sample);
    install_export_font_substitutes();
    for (const auto& [name, font] : text_fonts()) {
      const QString missing = missing_glyphs(sample, font);
      QVERIFY2(missing.isEmpty(), qPrintable(name + QStringLiteral(": missing glyphs: ") + missing));
    }
  }

  void every_script_reads_back_data() {
    QTest::addColumn<QString>("family");
    for (const QString& family : export_font_families()) QTest::newRow(qPrintable(family)) << family;
  }

  // One clue per sample, each clue the sample alone. Right-to-left letters
  // may read back as their presentation forms.
  void every_script_reads_back() {
    QFETCH(QString, family);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      QSKIP("poppler's pdftotext is not installed");
    QStringList answers;
    ClueMap clues;
    for (const Sample& sample : samples()) {
      answers << QStringLiteral("SAMPLE") + QChar(static_cast<char16_t>(u'A' + answers.size()));
      clues.insert_or_assign(answers.back(), sample.text);
    }
    const auto grid = fixtures::ladder_of(answers, static_cast<int>(answers.size() / 2));
    const auto view = fixtures::view_of(grid);
    const ExportSource source = fixtures::source_of(grid, clues, QStringLiteral("Scripts"), view.get());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("scripts.pdf"));
    const QString failure = write_portrait_pdf(source, family, path);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString text = poppler(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})
                             .normalized(QString::NormalizationForm_KC);
    QVERIFY(!text.isNull());
    for (const Sample& sample : samples()) {
      QVERIFY2(text.contains(sample.text.normalized(QString::NormalizationForm_KC)),
               qPrintable(QStringLiteral("%1 (%2) not in the PDF's text:\n%3").arg(sample.name, sample.text, text)));
    }
  }

  void every_shaped_script_is_drawn_data() {
    QTest::addColumn<QString>("sample");
    for (const Sample& sample : shaped_samples()) QTest::newRow(sample.name) << sample.text;
  }

  void every_shaped_script_is_drawn() {
    QFETCH(QString, sample);
    install_export_font_substitutes();
    for (const auto& [name, font] : text_fonts()) {
      const QString missing = missing_glyphs(sample, font);
      QVERIFY2(missing.isEmpty(), qPrintable(name + QStringLiteral(": missing glyphs: ") + missing));
    }
  }

  void every_shaped_script_reads_back_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<Orientation>("orientation");
    for (const QString& family : export_font_families()) {
      QTest::addRow("%s, portrait", qPrintable(family)) << family << Orientation::PORTRAIT;
      QTest::addRow("%s, landscape", qPrintable(family)) << family << Orientation::LANDSCAPE;
    }
  }

  // Each sample is a clue, on the puzzle page, and an answer, on the answer
  // page (the emoji a clue alone); both read back as typed.
  void every_shaped_script_reads_back() {
    QFETCH(QString, family);
    QFETCH(Orientation, orientation);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
      QSKIP("poppler's pdftotext and qpdf are not installed");
    QStringList answers;
    ClueMap clues;
    for (const Sample& sample : shaped_samples()) {
      const bool letters = QChar::isLetter(sample.text.front().unicode());
      answers << (letters ? sample.text : QStringLiteral("HEART"));
      clues.insert_or_assign(answers.back(), sample.text);
    }
    const auto grid = fixtures::ladder_of(answers, static_cast<int>(answers.size() / 2));
    const auto view = fixtures::view_of(grid);
    const ExportSource source = fixtures::source_of(grid, clues, QStringLiteral("Shaped"), view.get());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("shaped.pdf"));
    const QString failure = write_portrait_pdf(source, family, path, orientation);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QString text = poppler(QStringLiteral("pdftotext"),
                           {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})
                       .normalized(QString::NormalizationForm_KC);
    QVERIFY(!text.isNull());
    text.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    for (const Sample& sample : shaped_samples()) {
      const QString typed = sample.text.normalized(QString::NormalizationForm_KC);
      const bool letters = QChar::isLetter(sample.text.front().unicode());
      // The sample alone, not as a part of another.
      const QRegularExpression alone(QStringLiteral("(?<![\\p{L}\\p{M}])") + QRegularExpression::escape(typed) +
                                     QStringLiteral("(?![\\p{L}\\p{M}])"));
      QVERIFY2(text.count(alone) >= (letters ? 2 : 1),
               qPrintable(QStringLiteral("%1 (%2) not on both pages:\n%3").arg(sample.name, sample.text, text)));
    }
    const QString unsound = qpdf_check_failure(path);
    QVERIFY2(unsound.isEmpty(), qPrintable(unsound));
  }

  void bold_titles_read_back_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("title");
    // Scripts whose fallback face has no bold: Qt makes the bold itself.
    const std::vector<Sample> titles = {{"Syriac", QStringLiteral("ܫܠܡܐ")}, {"Mongolian", QStringLiteral("ᠮᠣᠩᠭᠣᠯ")}};
    for (const QString& family : export_font_families())
      for (const Sample& title : titles)
        QTest::addRow("%s, %s", qPrintable(family), title.name) << family << title.text;
  }

  // A bold title reads back as typed, on both pages, whatever face draws it.
  void bold_titles_read_back() {
    QFETCH(QString, family);
    QFETCH(QString, title);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
      QSKIP("poppler's pdftotext and qpdf are not installed");
    const auto grid = fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}});
    const auto view = fixtures::view_of(grid);
    const ExportSource source = fixtures::source_of(grid, fixtures::clues_of({{"CAT", "A pet"}}), title, view.get());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("title.pdf"));
    const QString failure = write_portrait_pdf(source, family, path);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QString text = poppler(QStringLiteral("pdftotext"),
                           {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QVERIFY(!text.isNull());
    text.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    QVERIFY2(text.count(title) == 2,
             qPrintable(QStringLiteral("\"%1\" not twice in the PDF's text:\n%2").arg(title, text)));
    const QString unsound = qpdf_check_failure(path);
    QVERIFY2(unsound.isEmpty(), qPrintable(unsound));
  }

  void keycaps_read_back_data() {
    QTest::addColumn<QString>("family");
    for (const QString& family : export_font_families()) QTest::newRow(qPrintable(family)) << family;
  }

  // Keycap sequences, with the emoji selector and without, read back as
  // typed, on the line of their clue.
  void keycaps_read_back() {
    QFETCH(QString, family);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
      QSKIP("poppler's pdftotext and qpdf are not installed");
    const QString clue = QStringLiteral("Press 1\uFE0F\u20E3 then #\u20E3 to call");
    const auto grid = fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}});
    const auto view = fixtures::view_of(grid);
    const ExportSource source = fixtures::source_of(grid, fixtures::clues_of({{"CAT", clue}}), QString(), view.get());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("keycaps.pdf"));
    const QString failure = write_portrait_pdf(source, family, path);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString text = poppler(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QVERIFY(!text.isNull());
    QVERIFY2(text.contains(clue + QStringLiteral(" (3)")), qPrintable(text));
    const QString unsound = qpdf_check_failure(path);
    QVERIFY2(unsound.isEmpty(), qPrintable(unsound));
  }

  void the_pdf_reads_back_every_script_data() {
    QTest::addColumn<QString>("family");
    for (const QString& family : export_font_families()) QTest::newRow(qPrintable(family)) << family;
  }

  void the_pdf_reads_back_every_script() {
    QFETCH(QString, family);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty())
      QSKIP("poppler's pdftotext and pdffonts are not installed");
    const auto grid = fixtures::grid_of({{"사랑", 0, 0, Direction::ACROSS},
                                         {"PIZZA", 0, 4, Direction::DOWN},
                                         {"TOKYO", 2, 0, Direction::ACROSS},
                                         {"SNOW", 0, 6, Direction::DOWN},
                                         {"FOOD", 4, 3, Direction::ACROSS},
                                         {"JAPAN", 0, 8, Direction::DOWN},
                                         {"WATER", 6, 0, Direction::ACROSS}});
    const ClueMap clues = fixtures::clues_of({{"사랑", KOREAN_CLUE},
                                              {"PIZZA", EMOJI_CLUE},
                                              {"TOKYO", JAPANESE_CLUE},
                                              {"SNOW", SYMBOL_CLUE},
                                              {"FOOD", EMOJIS_CLUE},
                                              {"JAPAN", RADICAL_CLUE},
                                              {"WATER", ARABIC_CLUE}});
    const auto view = fixtures::view_of(grid);
    const ExportSource source = fixtures::source_of(grid, clues, EMOJI_TITLE, view.get());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("scripts.pdf"));
    const QString failure = write_portrait_pdf(source, family, path);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QString text = poppler(QStringLiteral("pdftotext"),
                           {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QVERIFY(!text.isNull());
    // Without the marks that set off right-to-left text.
    text.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    for (const QString& clue :
         {KOREAN_CLUE, JAPANESE_CLUE, SYMBOL_CLUE, EMOJI_CLUE, EMOJIS_CLUE, RADICAL_CLUE, ARABIC_CLUE, EMOJI_TITLE})
      QVERIFY2(text.contains(clue), qPrintable(QStringLiteral("\"%1\" not in the PDF's text:\n%2").arg(clue, text)));
    // The answer page lists the Hangul answer.
    QVERIFY2(text.count(QStringLiteral("사랑")) >= 2, qPrintable(text));

    // The file is sound throughout, its added text included.
    if (!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) {
      const QString unsound = qpdf_check_failure(path);
      QVERIFY2(unsound.isEmpty(), qPrintable(unsound));
    }

    // Every face is embedded: pdffonts' "emb" column says "yes" on each row
    // (name, type, encoding, emb, sub, uni, object ID).
    const QString fonts = poppler(QStringLiteral("pdffonts"), {path});
    QVERIFY(!fonts.isNull());
    const QStringList rows = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY(!rows.isEmpty());
    for (const QString& row : rows) {
      const QStringList columns = row.split(u' ', Qt::SkipEmptyParts);
      QVERIFY2(columns.size() >= 7 && columns[columns.size() - 5] == QLatin1String("yes"), qPrintable(fonts));
    }
  }
};

QTEST_MAIN(TestExportScripts)
#include "test_export_scripts.moc"
