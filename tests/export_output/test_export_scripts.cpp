// Text in scripts that none of the typefaces covers (Hangul, CJK ideographs,
// Arabic, the scripts of India, emoji, ...) is drawn with real glyphs from an
// installed fallback face, in the export typefaces and in the application's
// own, and the PDF embeds those faces so that its text reads back as typed.

#include "export/export_error.h"
#include "export/export_fixtures.h"
#include "export/export_options.h"
#include "export/export_text.h"
#include "export_output/page_output.h"
#include "ui/app_font.h"

#include <QGlyphRun>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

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

// A sample word of every script the project's fonts cover (the typefaces,
// Noto's faces of the world's scripts, DejaVu, Symbola): living scripts
// with words as they are written (vowel signs, conjuncts, points, joined
// and right-to-left letters; right-to-left phrases of several words, and
// one that ends in a question mark), historic ones with letters of theirs,
// emoji and a keycap.
const std::vector<Sample>& covered_samples() {
  static const std::vector<Sample> all = {
      {"Latin", QStringLiteral("Crossword")},
      {"Latin with accents", QStringLiteral("Ångström café")},
      {"Greek", QStringLiteral("Ελληνικά")},
      {"Cyrillic", QStringLiteral("Русский")},
      {"Armenian", QStringLiteral("Հայերեն")},
      {"Georgian", QStringLiteral("ქართული")},
      {"Hebrew", QStringLiteral("עברית")},
      {"Hebrew with points", QStringLiteral("שָׁלוֹם")},
      {"Hebrew phrase", QStringLiteral("שלום עולם")},
      {"Arabic", QStringLiteral("العربية")},
      {"vocalised Arabic", QStringLiteral("كِتَابٌ")},
      {"Arabic phrase", QStringLiteral("ماء سلام")},
      {"Arabic question", QStringLiteral("ما هذا؟")},
      {"Persian", QStringLiteral("فارسی")},
      {"Urdu", QStringLiteral("اردو")},
      {"Syriac", QStringLiteral("ܫܠܡܐ")},
      {"Thaana", QStringLiteral("ދިވެހި")},
      {"Thaana phrase", QStringLiteral("ދިވެހި ބަސް")},
      {"N'Ko", QStringLiteral("ߒߞߏ")},
      {"Samaritan", QStringLiteral("ࠀࠁࠂࠃ")},
      {"Mandaic", QStringLiteral("ࡀࡁࡂࡃ")},
      {"Hindi", QStringLiteral("हिंदी")},
      {"Hindi lion", QStringLiteral("सिंह")},
      {"Hindi drop", QStringLiteral("बिंदु")},
      {"Hindi worry", QStringLiteral("चिंता")},
      {"Hindi life", QStringLiteral("ज़िंदगी")},
      {"Hindi sign", QStringLiteral("संकेत")},
      {"Devanagari conjuncts", QStringLiteral("क्षत्रिय")},
      {"Bengali", QStringLiteral("বাংলা")},
      {"Gurmukhi", QStringLiteral("ਪੰਜਾਬੀ")},
      {"Gujarati", QStringLiteral("ગુજરાતી")},
      {"Oriya", QStringLiteral("ଓଡ଼ିଆ")},
      {"Tamil", QStringLiteral("தமிழ்")},
      {"Telugu", QStringLiteral("తెలుగు")},
      {"Kannada", QStringLiteral("ಕನ್ನಡ")},
      {"Malayalam", QStringLiteral("മലയാളം")},
      {"Sinhala", QStringLiteral("සිංහල")},
      {"Thai", QStringLiteral("ภาษาไทย")},
      {"Thai river", QStringLiteral("แม่น้ำ")},
      {"Lao", QStringLiteral("ພາສາລາວ")},
      {"Tibetan", QStringLiteral("བོད་ཡིག")},
      {"Myanmar", QStringLiteral("မြန်မာ")},
      {"Myanmar city", QStringLiteral("ရန်ကုန်")},
      {"Khmer", QStringLiteral("ភាសាខ្មែរ")},
      {"Mongolian", QStringLiteral("ᠮᠣᠩᠭᠣᠯ")},
      {"Ethiopic", QStringLiteral("አማርኛ")},
      {"Cherokee", QStringLiteral("ᏣᎳᎩ")},
      {"Canadian syllabics", QStringLiteral("ᓀᐦᐃᔭᐍᐏᐣ")},
      {"Tifinagh", QStringLiteral("ⵜⴰⵎⴰⵣⵉⵖⵜ")},
      {"Ogham", QStringLiteral("ᚑᚌᚐᚋ")},
      {"Runic", QStringLiteral("ᚱᚢᚾᛁᚲ")},
      {"Coptic", QStringLiteral("ⲙⲉⲧⲣⲉⲙⲛⲭⲏⲙⲓ")},
      {"Glagolitic", QStringLiteral("ⰀⰁⰂⰃ")},
      {"Hangul", QStringLiteral("한국어")},
      {"Hiragana", QStringLiteral("ひらがな")},
      {"Katakana", QStringLiteral("カタカナ")},
      {"Han", QStringLiteral("漢字")},
      {"Bopomofo", QStringLiteral("ㄅㄆㄇㄈ")},
      {"Yi", QStringLiteral("ꆈꌠꉙ")},
      {"Lisu", QStringLiteral("ꓡꓲ ꓢꓴ")},
      {"Vai", QStringLiteral("ꕙꔤ")},
      {"Bamum", QStringLiteral("ꚠꚡꚢꚣ")},
      {"Adlam", QStringLiteral("𞤀𞤣𞤤𞤢𞤥")},
      {"Balinese", QStringLiteral("ᬩᬮᬶ")},
      {"Javanese", QStringLiteral("ꦗꦮ")},
      {"Sundanese", QStringLiteral("ᮞᮥᮔ᮪ᮓ")},
      {"Buginese", QStringLiteral("ᨅᨔ ᨕᨘᨁᨗ")},
      {"Batak", QStringLiteral("ᯀᯁᯂᯃ")},
      {"Tagalog", QStringLiteral("ᜊᜌ᜔ᜊᜌᜒᜈ᜔")},
      {"Hanunoo", QStringLiteral("ᜠᜡᜢᜣ")},
      {"Buhid", QStringLiteral("ᝀᝁᝂᝃ")},
      {"Tagbanwa", QStringLiteral("ᝠᝡᝢᝣ")},
      {"Tai Le", QStringLiteral("ᥐᥑᥒᥓ")},
      {"New Tai Lue", QStringLiteral("ᦀᦁᦂᦃ")},
      {"Tai Tham", QStringLiteral("ᨲᩱ")},
      {"Tai Viet", QStringLiteral("ꪀꪁꪂꪃ")},
      {"Cham", QStringLiteral("ꨀꨁꨂꨃ")},
      {"Kayah Li", QStringLiteral("ꤊꤋꤌꤍ")},
      {"Rejang", QStringLiteral("ꤰꤱꤲꤳ")},
      {"Lepcha", QStringLiteral("ᰀᰁᰂᰃ")},
      {"Limbu", QStringLiteral("ᤀᤁᤂᤃ")},
      {"Ol Chiki", QStringLiteral("ᱥᱟᱱᱛᱟᱲᱤ")},
      {"Meetei Mayek", QStringLiteral("ꯃꯩꯇꯩ")},
      {"Syloti Nagri", QStringLiteral("ꠀꠁꠃꠄ")},
      {"Saurashtra", QStringLiteral("ꢂꢃꢄꢅ")},
      {"Phags-pa", QStringLiteral("ꡀꡁꡂꡃ")},
      {"Chakma", QStringLiteral("𑄃𑄄𑄅𑄆")},
      {"Sharada", QStringLiteral("𑆃𑆄𑆅𑆆")},
      {"Brahmi", QStringLiteral("𑀅𑀆𑀇𑀈")},
      {"Kaithi", QStringLiteral("𑂃𑂄𑂅𑂆")},
      {"Sora Sompeng", QStringLiteral("𑃐𑃑𑃒𑃓")},
      {"Mahajani", QStringLiteral("𑅐𑅑𑅒𑅓")},
      {"Khojki", QStringLiteral("𑈀𑈁𑈂𑈃")},
      {"Multani", QStringLiteral("𑊀𑊁𑊂𑊃")},
      {"Khudawadi", QStringLiteral("𑊰𑊱𑊲𑊳")},
      {"Grantha", QStringLiteral("𑌅𑌆𑌇𑌈")},
      {"Newa", QStringLiteral("𑐀𑐁𑐂𑐃")},
      {"Tirhuta", QStringLiteral("𑒁𑒂𑒃𑒄")},
      {"Siddham", QStringLiteral("𑖀𑖁𑖂𑖃")},
      {"Modi", QStringLiteral("𑘀𑘁𑘂𑘃")},
      {"Takri", QStringLiteral("𑚀𑚁𑚂𑚃")},
      {"Ahom", QStringLiteral("𑜀𑜁𑜂𑜃")},
      {"Dogra", QStringLiteral("𑠀𑠁𑠂𑠃")},
      {"Warang Citi", QStringLiteral("𑢠𑢡𑢢𑢣")},
      {"Zanabazar Square", QStringLiteral("𑨀𑨋𑨌𑨍")},
      {"Soyombo", QStringLiteral("𑩐𑩜𑩝𑩞")},
      {"Pau Cin Hau", QStringLiteral("𑫀𑫁𑫂𑫃")},
      {"Bhaiksuki", QStringLiteral("𑰀𑰁𑰂𑰃")},
      {"Marchen", QStringLiteral("𑱲𑱳𑱴𑱵")},
      {"Masaram Gondi", QStringLiteral("𑴀𑴁𑴂𑴃")},
      {"Gunjala Gondi", QStringLiteral("𑵠𑵡𑵢𑵣")},
      {"Hanifi Rohingya", QStringLiteral("𐴀𐴁𐴂𐴃")},
      {"Mende Kikakui", QStringLiteral("𞠀𞠁𞠂𞠃")},
      {"Medefaidrin", QStringLiteral("𖹀𖹁𖹂𖹃")},
      {"Miao", QStringLiteral("𖼀𖼁𖼂𖼃")},
      {"Pahawh Hmong", QStringLiteral("𖬀𖬁𖬂𖬃")},
      {"Nyiakeng Puachue Hmong", QStringLiteral("𞄀𞄁𞄂𞄃")},
      {"Wancho", QStringLiteral("𞋀𞋁𞋂𞋃")},
      {"Mro", QStringLiteral("𖩀𖩁𖩂𖩃")},
      {"Bassa Vah", QStringLiteral("𖫐𖫑𖫒𖫓")},
      {"Osage", QStringLiteral("𐒰𐒱𐒲𐒳")},
      {"Osmanya", QStringLiteral("𐒀𐒁𐒂𐒃")},
      {"Deseret", QStringLiteral("𐐀𐐁𐐂𐐃")},
      {"Shavian", QStringLiteral("𐑐𐑑𐑒𐑓")},
      {"Duployan", QStringLiteral("𛰀𛰁𛰂𛰃")},
      {"Gothic", QStringLiteral("𐌰𐌱𐌲𐌳")},
      {"Old Italic", QStringLiteral("𐌀𐌁𐌂𐌃")},
      {"Old Permic", QStringLiteral("𐍐𐍑𐍒𐍓")},
      {"Old Turkic", QStringLiteral("𐰀𐰁𐰂𐰃")},
      {"Old Hungarian", QStringLiteral("𐲀𐲁𐲂𐲃")},
      {"Ugaritic", QStringLiteral("𐎀𐎁𐎂𐎃")},
      {"Old Persian", QStringLiteral("𐎠𐎡𐎢𐎣")},
      {"Linear A", QStringLiteral("𐘀𐘁𐘂𐘃")},
      {"Linear B", QStringLiteral("𐀀𐀁𐀂𐀃")},
      {"Cypriot", QStringLiteral("𐠀𐠁𐠂𐠃")},
      {"Carian", QStringLiteral("𐊠𐊡𐊢𐊣")},
      {"Lycian", QStringLiteral("𐊀𐊁𐊂𐊃")},
      {"Lydian", QStringLiteral("𐤠𐤡𐤢𐤣")},
      {"Phoenician", QStringLiteral("𐤀𐤁𐤂𐤃")},
      {"Imperial Aramaic", QStringLiteral("𐡀𐡁𐡂𐡃")},
      {"Palmyrene", QStringLiteral("𐡠𐡡𐡢𐡣")},
      {"Nabataean", QStringLiteral("𐢀𐢁𐢂𐢃")},
      {"Hatran", QStringLiteral("𐣠𐣡𐣢𐣣")},
      {"Old South Arabian", QStringLiteral("𐩠𐩡𐩢𐩣")},
      {"Old North Arabian", QStringLiteral("𐪀𐪁𐪂𐪃")},
      {"Manichaean", QStringLiteral("𐫀𐫁𐫂𐫃")},
      {"Avestan", QStringLiteral("𐬀𐬁𐬂𐬃")},
      {"Inscriptional Parthian", QStringLiteral("𐭀𐭁𐭂𐭃")},
      {"Inscriptional Pahlavi", QStringLiteral("𐭠𐭡𐭢𐭣")},
      {"Psalter Pahlavi", QStringLiteral("𐮀𐮁𐮂𐮃")},
      {"Kharoshthi", QStringLiteral("𐨀𐨐𐨑𐨒")},
      {"Meroitic Cursive", QStringLiteral("𐦠𐦡𐦢𐦣")},
      {"Meroitic Hieroglyphs", QStringLiteral("𐦀𐦁𐦂𐦃")},
      {"Old Sogdian", QStringLiteral("𐼀𐼁𐼂𐼃")},
      {"Sogdian", QStringLiteral("𐼰𐼱𐼲𐼳")},
      {"Elymaic", QStringLiteral("𐿠𐿡𐿢𐿣")},
      {"Yezidi", QStringLiteral("𐺀𐺁𐺂𐺃")},
      {"Caucasian Albanian", QStringLiteral("𐔰𐔱𐔲𐔳")},
      {"Elbasan", QStringLiteral("𐔀𐔁𐔂𐔃")},
      {"Cuneiform", QStringLiteral("𒀀𒀁𒀂𒀃")},
      {"Egyptian Hieroglyphs", QStringLiteral("𓀀𓀁𓀂𓀃")},
      {"Anatolian Hieroglyphs", QStringLiteral("𔐀𔐁𔐂𔐃")},
      {"Tangut", QStringLiteral("𗀀𗀁𗀂𗀃")},
      {"Nushu", QStringLiteral("𛅰𛅱𛅲𛅳")},
      {"SignWriting", QStringLiteral("𝠀𝠁𝠂𝠃")},
      {"emoji", QStringLiteral("🍕🍔")},
      {"keycap", QStringLiteral("1️⃣")},
  };
  return all;
}

// `text` as the tests compare what readers take from a PDF: NFKC, without
// the directional marks a reader adds around right-to-left text.
QString as_read(const QString& text) {
  static const QRegularExpression marks(
      QStringLiteral("[\\x{061C}\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
  return text.normalized(QString::NormalizationForm_KC).remove(marks);
}

// One crossword whose clues are the covered samples, exported once to the
// PDF and the PNG set, and the PDF's text in both of a reader's orders.
struct CoveredExport {
  QString failure;   // the export's or a tool's fault; empty when all went well
  QString raw;       // pdftotext -raw: the content's order
  QString reading;   // pdftotext: reading order
  QString mupdf;     // mutool draw -F txt (MuPDF takes no marked text); null without mutool
  int unmapped = 0;  // the glyphs MuPDF finds no character for
  QStringList png_faults;
};

CoveredExport export_covered_samples() {
  CoveredExport out;
  QStringList answers;
  ClueMap clues;
  for (const Sample& sample : covered_samples()) {
    // Answers of Latin letters: the clues are what is tried.
    const auto n = answers.size();
    answers << QStringLiteral("W") + QChar(char16_t(u'A' + n / 26)) + QChar(char16_t(u'A' + n % 26));
    clues.insert_or_assign(answers.back(), sample.text);
  }
  const auto grid = fixtures::ladder_of(answers, static_cast<int>(answers.size() / 2));
  const auto view = fixtures::view_of(grid);
  const ExportSource source = fixtures::source_of(grid, clues, QStringLiteral("Scripts"), view.get());
  QTemporaryDir dir;
  if (!dir.isValid()) return {QStringLiteral("no temporary folder"), {}, {}, {}, 0, {}};
  const QString path = dir.filePath(QStringLiteral("scripts.pdf"));
  out.failure = write_portrait_pdf(source, QStringLiteral("Quicksand"), path);
  if (!out.failure.isEmpty()) return out;
  try {
    for (const QString& png :
         write_png_set(source, ExportOptions{}, Orientation::PORTRAIT, dir.path(), QStringLiteral("scripts"))) {
      // Read as far as its size: the bare grid of so many words is larger
      // than Qt decodes whole.
      if (QImageReader reader(png); !reader.canRead() || reader.size().isEmpty()) out.png_faults << png;
    }
  } catch (const ExportError& e) {
    out.failure = e.message();
    return out;
  }
  // Kept, with its clues a line each, for scripts/pdf-readers.
  if (const QString into = qEnvironmentVariable("LORVI_TEST_SCRIPTS_PDF_INTO"); !into.isEmpty()) {
    QFile::remove(into + QStringLiteral("/scripts.pdf"));
    QFile::copy(path, into + QStringLiteral("/scripts.pdf"));
    QFile expected(into + QStringLiteral("/scripts.txt"));
    if (expected.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      for (const Sample& sample : covered_samples()) expected.write(sample.text.toUtf8() + '\n');
    }
  }
  const QString pdftotext = QStringLiteral("pdftotext");
  const QStringList utf8 = {QStringLiteral("-enc"), QStringLiteral("UTF-8")};
  out.raw = as_read(poppler(pdftotext, QStringList{QStringLiteral("-raw")} + utf8 + QStringList{path, "-"}));
  out.reading = as_read(poppler(pdftotext, utf8 + QStringList{path, "-"}));
  if (out.raw.isEmpty() || out.reading.isEmpty()) out.failure = QStringLiteral("pdftotext read nothing");
  if (!QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty()) {
    const QString mutool = QStringLiteral("mutool");
    out.mupdf = as_read(poppler(mutool, {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"),
                                         QStringLiteral("-o"), QStringLiteral("-"), path}));
    // A glyph without a character is traced as U+FFFD.
    out.unmapped = int(poppler(mutool, {QStringLiteral("trace"), path}).count(QChar(0xFFFD)));
    if (out.mupdf.isEmpty()) out.failure = QStringLiteral("mutool read nothing");
  }
  if (out.failure.isEmpty()) out.failure = qpdf_check_failure(path);
  return out;
}

// Clues that mix a shaped left-to-right script with right-to-left words:
// the shaped word at the start, in the middle and at the end of its line,
// and a clue that wraps over lines. Each part alone reads back as typed.
// Each ends in a left-to-right word, so that its letter count stays out of
// its right-to-left text.
struct MixedClue {
  const char* name;
  QString text;
  const char* unread_by_mupdf = nullptr;  // why MuPDF does not read it as typed, as it does not its part alone
};

const std::vector<MixedClue>& mixed_clues() {
  static const char* lam_alef = "the lam with alef ligature's letters are given last first";
  static const char* keycap = "the keycap, drawn as one glyph, reads without its selector";
  static const std::vector<MixedClue> all = {
      {"Devanagari first", QStringLiteral("ज़िंदगी and سلام then ماء؟ today"), lam_alef},
      {"Devanagari in the middle", QStringLiteral("Vowel ज़िंदगी and سلام then ماء؟"), lam_alef},
      {"Khmer last", QStringLiteral("Word עברית in ភាសាខ្មែរ")},
      {"Myanmar first", QStringLiteral("မြန်မာ and فارسی city")},
      {"Bengali beside Urdu", QStringLiteral("Pen কিতাব or اردو today")},
      {"Thai beside Syriac", QStringLiteral("River แม่น้ำ is ܫܠܡܐ here")},
      {"Tamil beside a Hebrew phrase", QStringLiteral("தமிழ் then שלום עולם again")},
      {"Tibetan beside Arabic", QStringLiteral("Script བོད་ཡིག and العربية too"),
       "a blank after a mark drawn over its letter"},
      {"Hangul beside Hebrew", QStringLiteral("한국어 and עברית too")},
      {"wrapped", QStringLiteral("Life ज़िंदगी and ماء then ភាសាខ្មែរ or עברית with မြန်မာ ").repeated(4).trimmed()},
      {"Arabic first", QStringLiteral("كتاب then word")},
      {"Arabic first beside Khmer", QStringLiteral("كتاب then ភាសាខ្មែរ")},
      {"Hebrew first beside Devanagari", QStringLiteral("עברית first then ज़िंदगी")},
      // Right-to-left words of two faces side by side, which the writer
      // draws face by face and the blank between them last.
      {"Arabic beside Hebrew", QStringLiteral("Then عربي שלום world")},
      {"Arabic-Indic digits", QStringLiteral("Word كتاب ١٢ end")},
      {"Persian digits first", QStringLiteral("کتاب ۱۲ end")},
      // Digits of Arabic before a right-to-left word, which the line draws
      // at the word's right, and after one.
      {"Arabic-Indic price", QStringLiteral("Price ٣٥ دينار today")},
      {"Arabic-Indic price at the end", QStringLiteral("Pay ٣٥ دينار")},
      {"Arabic-Indic number before a word", QStringLiteral("The ١٢ كتاب")},
      {"Arabic-Indic number before two scripts", QStringLiteral("Cost ١٠ شيكل ספר now")},
      {"two Arabic-Indic numbers", QStringLiteral("Take ٤٥ كتاب and ٤٦ قلم home")},
      {"Arabic-Indic numbers apart", QStringLiteral("Number ٣ and ٤ دينار")},
      // Keycaps, emoji and flags among right-to-left words.
      {"keycaps between Hebrew words", QStringLiteral("שלום 1️⃣ עולם 2️⃣"), keycap},
      {"keycaps around Hebrew words", QStringLiteral("1️⃣ עולם שלום #️⃣ end"), keycap},
      {"a flag after Persian", QStringLiteral("تهران ۱۴۰۳ پایتخت ایران 🇮🇷")},
      // An embedding of right-to-left text.
      {"an embedding", QStringLiteral("one \u202B12 אב 34\u202C two")},
      {"wrapped with an emoji and a keycap",
       QStringLiteral("Rain 🌧️ falls on كتاب and שלום with 1️⃣ then عربي שלום world and ")
               .repeated(3) +
           QStringLiteral("more"),
       keycap},
  };
  return all;
}

// A mixed clue among clues that draw some of its runs with the same glyphs:
// its words typed another way (a letter as one character or as a letter and
// its mark, marks in another order), or its right-to-left phrase beside
// another blank.
struct MixedInContext {
  const char* name;
  QString clue;
  QStringList others;
  bool others_read_back = true;           // false where they do not alone (a clue that begins right to left)
  const char* unread_by_mupdf = nullptr;  // as for MixedClue
};

const std::vector<MixedInContext>& mixed_in_context() {
  static const char* lam_alef = "the lam with alef ligature's letters are given last first";
  static const std::vector<MixedInContext> all = {
      // ज़ as ज and its nukta, and as one character.
      {"Devanagari typed two ways",
       QStringLiteral("Vowel \u091C\u093C\u093F\u0902\u0926\u0917\u0940 and سلام then ماء؟"),
       {QStringLiteral("\u095B\u093F\u0902\u0926\u0917\u0940"), QStringLiteral("A Latin clue")},
       true,
       lam_alef},
      // ড় as ড and its nukta, and as one character, before a vowel sign
      // drawn before it.
      {"Bengali typed two ways",
       QStringLiteral("House \u09AC\u09BE\u09A1\u09BC\u09BF or اردو here"),
       {QStringLiteral("\u09AC\u09BE\u09DC\u09BF")}},
      // The shin dot before the qamats, and after it.
      {"Hebrew points typed in two orders",
       QStringLiteral("Word \u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD and ភាសាខ្មែរ today"),
       {QStringLiteral("Peace \u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD friend"), QStringLiteral("ភាសាខ្មែរ")}},
      // ྡྷ as ྡ and ྷ, and as one character.
      {"Tibetan typed two ways",
       QStringLiteral("Sage \u0F56\u0F74\u0F51\u0FA1\u0FB7 and العربية too"),
       {QStringLiteral("\u0F56\u0F74\u0F51\u0FA2")}},
      // The other clue begins with the phrase: the blank after it is drawn
      // at its left, where the mixed clue draws the blank before it.
      {"Thai beside a phrase another clue begins with",
       QStringLiteral("River แม่น้ำ اردو اردو اردو the end"),
       {QStringLiteral("اردو اردو اردو then end")},
       false},
      // The same words in another order, which the lines draw with the
      // same glyphs.
      {"Hebrew words in two orders", QStringLiteral("אבג one דהו two"), {QStringLiteral("דהו one אבג two")}},
      {"Hebrew and Arabic words in two orders",
       QStringLiteral("Word אבג عرب דהו عرب 12 end"),
       {QStringLiteral("Word דהו عرب אבג عرب 12 end")}},
      {"a city beside the same words",
       QStringLiteral("مرحبا ١٢٣ Paris ۴۵ שלום"),
       {QStringLiteral("Paris مرحبا ١٢٣ ۴۵ שלום")}},
      // Alone, in type large enough that it wraps.
      {"wrapped, Hebrew first",
       QStringLiteral("שלום comes before ज़िंदगी and ភាសាខ្មែរ in words ").repeated(8).trimmed(),
       {}},
  };
  return all;
}

// One crossword whose clues are `texts`, exported once to the PDF, and the
// PDF's text in both of poppler's orders and in MuPDF's, each with its lines
// joined.
struct MixedExport {
  QString failure;
  QString raw;
  QString reading;
  QString mupdf;  // null without mutool
};

MixedExport export_clues(const QStringList& texts) {
  MixedExport out;
  QStringList answers;
  ClueMap clues;
  for (const QString& text : texts) {
    const auto n = answers.size();
    answers << QStringLiteral("MIX") + QChar(char16_t(u'A' + n));
    clues.insert_or_assign(answers.back(), text);
  }
  // All across: one column of clues, whose lines no other column's meet.
  const auto grid = fixtures::ladder_of(answers, static_cast<int>(answers.size()));
  const auto view = fixtures::view_of(grid);
  const ExportSource source = fixtures::source_of(grid, clues, QStringLiteral("Mixed"), view.get());
  QTemporaryDir dir;
  if (!dir.isValid()) return {QStringLiteral("no temporary folder"), {}, {}, {}};
  const QString path = dir.filePath(QStringLiteral("mixed.pdf"));
  out.failure = write_portrait_pdf(source, QStringLiteral("Quicksand"), path);
  if (!out.failure.isEmpty()) return out;
  const QStringList utf8 = {QStringLiteral("-enc"), QStringLiteral("UTF-8")};
  const auto joined = [](const QString& text) { return as_read(text).remove(QChar(0x200F)).simplified(); };
  out.raw =
      joined(poppler(QStringLiteral("pdftotext"), QStringList{QStringLiteral("-raw")} + utf8 + QStringList{path, "-"}));
  out.reading = joined(poppler(QStringLiteral("pdftotext"), utf8 + QStringList{path, "-"}));
  if (out.raw.isEmpty() || out.reading.isEmpty()) out.failure = QStringLiteral("pdftotext read nothing");
  if (!QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty()) {
    out.mupdf =
        joined(poppler(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"),
                                                  QStringLiteral("-o"), QStringLiteral("-"), path}));
    if (out.mupdf.isEmpty()) out.failure = QStringLiteral("mutool read nothing");
  }
  if (out.failure.isEmpty()) out.failure = qpdf_check_failure(path);
  return out;
}

MixedExport export_mixed_clues() {
  QStringList texts;
  for (const MixedClue& clue : mixed_clues()) texts << clue.text;
  return export_clues(texts);
}

// The samples that MuPDF, which reads each glyph's text in the content's
// order, cannot read as typed, and why.
const QHash<QString, QString>& unread_by_mupdf() {
  static const QString blank =
      QStringLiteral("MuPDF sets a blank after a mark drawn over its letter, which has no advance of its own");
  static const QHash<QString, QString> rows = {
      {QStringLiteral("Arabic phrase"),
       QStringLiteral("the lam with alef ligature's letters are given last first, for readers that read "
                      "right-to-left glyphs from the right; MuPDF takes them as they come")},
      {QStringLiteral("Hindi sign"), blank},
      {QStringLiteral("Oriya"), blank},
      {QStringLiteral("Tibetan"), blank},
      {QStringLiteral("Tagalog"), blank},
      {QStringLiteral("keycap"),
       QStringLiteral("the emoji selector is drawn by no glyph, so that no glyph's text holds it")},
  };
  return rows;
}

// Whether `text` holds `word` as a word of its own, not as a part of
// another.
bool holds_alone(const QString& text, const QString& word) {
  const QRegularExpression alone(QStringLiteral("(?<![\\p{L}\\p{M}])") + QRegularExpression::escape(word) +
                                 QStringLiteral("(?![\\p{L}\\p{M}])"));
  return text.contains(alone);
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

  void every_covered_script_exports_data() {
    QTest::addColumn<QString>("sample");
    for (const Sample& sample : covered_samples()) QTest::newRow(sample.name) << sample.text;
  }

  // A crossword whose clues hold a sample of every script exports to the PDF
  // and the PNG set, and each clue reads back from the PDF as typed, in the
  // content's order and in reading order (poppler). MuPDF, which reads the
  // glyphs' own text, finds a character for every glyph and reads each clue
  // as typed but those named, whose every letter it still reads. One export
  // serves every row.
  void every_covered_script_exports() {
    QFETCH(QString, sample);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
      QSKIP("poppler's pdftotext and qpdf are not installed");
    static const CoveredExport done = export_covered_samples();
    QVERIFY2(done.failure.isEmpty(), qPrintable(done.failure));
    QVERIFY2(done.png_faults.isEmpty(), qPrintable(done.png_faults.join(u' ')));
    const QString typed = as_read(sample);
    QVERIFY2(holds_alone(done.raw, typed), qPrintable(QStringLiteral("%1 not in pdftotext -raw").arg(sample)));
    QVERIFY2(holds_alone(done.reading, typed), qPrintable(QStringLiteral("%1 not in pdftotext").arg(sample)));
    if (done.mupdf.isNull()) return;
    QCOMPARE(done.unmapped, 0);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    if (!unread_by_mupdf().contains(name)) {
      QVERIFY2(holds_alone(done.mupdf, typed), qPrintable(QStringLiteral("%1 not in mutool's text").arg(sample)));
      return;
    }
    QVERIFY2(!holds_alone(done.mupdf, typed), "reads as typed in mutool's text: no longer to be named");
    // Every letter and mark is read all the same (the selectors and joiners
    // that steer emoji are drawn by no glyph of their own).
    for (const char32_t c : typed.toStdU32String()) {
      const QString letter = QString::fromStdU32String(std::u32string(1, c));
      const bool steers = (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200C || c == 0x200D;
      QVERIFY2(steers || done.mupdf.contains(letter),
               qPrintable(QStringLiteral("%1 of %2 not in mutool's text").arg(letter, sample)));
    }
  }

  void mixed_clues_read_back_data() {
    QTest::addColumn<QString>("clue");
    QTest::addColumn<bool>("read_by_mupdf");
    for (const MixedClue& clue : mixed_clues())
      QTest::newRow(clue.name) << clue.text << (clue.unread_by_mupdf == nullptr);
  }

  // A clue that mixes a shaped script with right-to-left words reads back
  // as typed in both of poppler's orders, and in MuPDF where it reads each
  // part alone so, whatever its line holds beside the shaped word. In
  // reading order each word reads as typed: there poppler orders the words
  // of a line that mixes directions by its own reckoning (it sets no blank
  // after a right-to-left word that a left-to-right one follows, as in a
  // line of Latin and Hebrew alone, and may take the next line of a clue
  // whose line ends in one for another column). One export serves every
  // row.
  void mixed_clues_read_back() {
    QFETCH(QString, clue);
    QFETCH(bool, read_by_mupdf);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
      QSKIP("poppler's pdftotext and qpdf are not installed");
    static const MixedExport done = export_mixed_clues();
    QVERIFY2(done.failure.isEmpty(), qPrintable(done.failure));
    const QString typed = as_read(clue);
    QVERIFY2(holds_alone(done.raw, typed), qPrintable(QStringLiteral("not in pdftotext -raw:\n") + done.raw));
    for (const QString& word : typed.split(u' ', Qt::SkipEmptyParts))
      QVERIFY2(done.reading.contains(word), qPrintable(word + QStringLiteral(" not in pdftotext:\n") + done.reading));
    if (!done.mupdf.isNull() && read_by_mupdf)
      QVERIFY2(holds_alone(done.mupdf, typed), qPrintable(QStringLiteral("not in mutool's text:\n") + done.mupdf));
  }

  void mixed_clues_read_back_in_context_data() {
    QTest::addColumn<QString>("clue");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<bool>("others_read_back");
    QTest::addColumn<bool>("read_by_mupdf");
    for (const MixedInContext& row : mixed_in_context())
      QTest::newRow(row.name) << row.clue << row.others << row.others_read_back << (row.unread_by_mupdf == nullptr);
  }

  // A mixed clue reads back as typed whatever the other clues hold, and so
  // do the others where they read so alone: in both of poppler's orders,
  // and in MuPDF where it reads the clue so alone (see
  // mixed_clues_read_back).
  void mixed_clues_read_back_in_context() {
    QFETCH(QString, clue);
    QFETCH(QStringList, others);
    QFETCH(bool, others_read_back);
    QFETCH(bool, read_by_mupdf);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
      QSKIP("poppler's pdftotext and qpdf are not installed");
    const MixedExport done = export_clues(QStringList{clue} + others);
    QVERIFY2(done.failure.isEmpty(), qPrintable(done.failure));
    for (const QString& text : QStringList{clue} + (others_read_back ? others : QStringList{})) {
      const QString typed = as_read(text);
      QVERIFY2(holds_alone(done.raw, typed),
               qPrintable(typed + QStringLiteral(" not in pdftotext -raw:\n") + done.raw));
      for (const QString& word : typed.split(u' ', Qt::SkipEmptyParts))
        QVERIFY2(done.reading.contains(word), qPrintable(word + QStringLiteral(" not in pdftotext:\n") + done.reading));
      if (!done.mupdf.isNull() && read_by_mupdf)
        QVERIFY2(holds_alone(done.mupdf, typed),
                 qPrintable(typed + QStringLiteral(" not in mutool's text:\n") + done.mupdf));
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
  // typed, on the line of their clue, in either of a reader's orders: the
  // room beside those set against punctuation is read as nothing.
  void keycaps_read_back() {
    QFETCH(QString, family);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
      QSKIP("poppler's pdftotext and qpdf are not installed");
    const QString clue = QStringLiteral("Press 1\uFE0F\u20E3 then #\u20E3 to call, or (2\uFE0F\u20E3), 3\u20E3!");
    const auto grid = fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}});
    const auto view = fixtures::view_of(grid);
    const ExportSource source = fixtures::source_of(grid, fixtures::clues_of({{"CAT", clue}}), QString(), view.get());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("keycaps.pdf"));
    const QString failure = write_portrait_pdf(source, family, path);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    for (const QStringList& order : {QStringList{}, QStringList{QStringLiteral("-raw")}}) {
      const QString text =
          poppler(QStringLiteral("pdftotext"),
                  order + QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
      QVERIFY(!text.isNull());
      QVERIFY2(text.contains(clue + QStringLiteral(" (3)")), qPrintable(text));
    }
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
