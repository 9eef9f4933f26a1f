/*
 * Pins down the text helpers for whitespace, upper case, letters, code point lengths, fixed
 * decimals and HTML escaping. Most checks run from rows of a _data slot, which Qt Test calls
 * before the slot of the same name. Much of the input lies outside ASCII or outside the BMP, where
 * working on single UTF-16 units would give other answers.
 */
#include "common/text.h"

#include <QTest>

class TestText : public QObject {
  Q_OBJECT
 private slots:
  void is_space_data();
  void is_space();
  void strip_and_split();
  void upper_data();
  void upper();
  void letters_data();
  void letters();
  void length_counts_code_points();
  void fixed_two_decimals_data();
  void fixed_two_decimals();
  void escape_data();
  void escape();
};

void TestText::is_space_data() {
  QTest::addColumn<uint>("code");
  QTest::addColumn<bool>("space");
  // U+001C to U+001F count as space here, as do the no-break spaces U+00A0 and U+202F.
  const uint spaces[] = {0x09, 0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,  0x85,
                         0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (uint c : spaces) QTest::addRow("U+%04X", c) << c << true;
  // Mostly the near neighbours of the ranges above, such as U+0008 before the tab and U+200B after
  // U+200A. U+200B and U+FEFF have no width but are not white space.
  const uint others[] = {0x08, 0x0E, 0x1B, 0x21, 0x200B, 0xFEFF, 0x180E, 0x41};
  for (uint c : others) QTest::addRow("U+%04X", c) << c << false;
}

void TestText::is_space() {
  QFETCH(uint, code);
  QFETCH(bool, space);
  QCOMPARE(text::is_space(static_cast<char32_t>(code)), space);
}

void TestText::strip_and_split() {
  // Only the ends are stripped: the space inside "ice cream" stays.
  QCOMPARE(text::strip(QString::fromUtf8("\u00a0\x1f ice cream\u3000\t")), QStringLiteral("ice cream"));
  QCOMPARE(text::strip(QString::fromUtf8("\u200bword\u200b")), QString::fromUtf8("\u200bword\u200b"));
  QCOMPARE(text::strip(QStringLiteral(" \t\n")), QString());
  // A run of white space is one separator, and white space at the ends yields no empty words.
  QCOMPARE(text::split_ws(QStringLiteral("  ICE  CREAM\tCONE ")),
           (QStringList{QStringLiteral("ICE"), QStringLiteral("CREAM"), QStringLiteral("CONE")}));
  QCOMPARE(text::split_ws(QString::fromUtf8("A\u200bB")), QStringList{QString::fromUtf8("A\u200bB")});
  QVERIFY(text::split_ws(QStringLiteral("   ")).isEmpty());
}

void TestText::upper_data() {
  QTest::addColumn<QString>("in");
  QTest::addColumn<QString>("out");
  QTest::newRow("ascii") << "concrete poem"
                         << "CONCRETE POEM";
  // Upper case can be longer than its input: six letters become seven here, and the ligature below
  // becomes two letters. A mapping of one character to one character would fail both rows.
  QTest::newRow("sharp s") << QString::fromUtf8("straße") << "STRASSE";
  QTest::newRow("ligature") << QString::fromUtf8("\ufb01sh") << "FISH";
  QTest::newRow("accents") << QString::fromUtf8("crème brûlée") << QString::fromUtf8("CRÈME BRÛLÉE");
  QTest::newRow("turkish i is not localised") << "i"
                                              << "I";
}

void TestText::upper() {
  QFETCH(QString, in);
  QFETCH(QString, out);
  QCOMPARE(text::upper(in), out);
}

void TestText::letters_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<bool>("letters");
  QTest::newRow("latin") << "HELLO" << true;
  QTest::newRow("precomposed") << QString::fromUtf8("CRÈME") << true;
  // U+0300 is a combining mark, not a letter, so the decomposed spelling is refused although the
  // precomposed one above passes.
  QTest::newRow("combining") << QString::fromUtf8("CRE\u0300ME") << false;
  QTest::newRow("greek") << QString::fromUtf8("ΑΒΓ") << true;
  QTest::newRow("han") << QString::fromUtf8("漢字") << true;
  QTest::newRow("modifier letter") << QString::fromUtf8("A\u02b0") << true;
  // Each of these letters is a surrogate pair in a QString, and half a pair is no letter, so the
  // test has to be made on whole code points.
  QTest::newRow("outside BMP") << QString::fromUtf8("\U00010400\U00010401") << true;
  QTest::newRow("digit") << "A1" << false;
  QTest::newRow("hyphen") << "A-B" << false;
  QTest::newRow("apostrophe") << "O'NEIL" << false;
  QTest::newRow("no-break space") << QString::fromUtf8("A\u00a0B") << false;
  // An empty word has no character that fails, yet the answer must be false.
  QTest::newRow("empty") << "" << false;
}

void TestText::letters() {
  QFETCH(QString, word);
  QFETCH(bool, letters);
  QCOMPARE(text::all_letters(word), letters);
}

void TestText::length_counts_code_points() {
  // The QString holds four UTF-16 units for these two characters.
  QCOMPARE(text::length(QString::fromUtf8("\U00010400\U00010401")), qsizetype(2));
  QCOMPARE(text::length(QString::fromUtf8("É")), qsizetype(1));
  // Nothing is composed before counting: E and its combining accent are two, where the single
  // character É above is one.
  QCOMPARE(text::length(QString::fromUtf8("E\u0301")), qsizetype(2));
  const std::u32string u = text::to_u32(QString::fromUtf8("a\U00010400b"));
  QCOMPARE(u.size(), size_t(3));
  QCOMPARE(u[1], char32_t(0x10400));
  QCOMPARE(text::from_u32(u), QString::fromUtf8("a\U00010400b"));
  // A leading U+FEFF is an ordinary character here, not a byte-order mark.
  const QString bom = QString(QChar(0xFEFF)) + QStringLiteral("AB");
  QCOMPARE(text::from_u32(text::to_u32(bom)), bom);
  // The space goes and U+FEFF stays, in line with is_space.
  QCOMPARE(text::strip(bom + QStringLiteral(" ")), bom);
}

void TestText::fixed_two_decimals_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("text");
  QTest::newRow("1.2") << 1.2 << "1.20";
  QTest::newRow("1") << 1.0 << "1.00";
  QTest::newRow("0.9") << 0.9 << "0.90";
  QTest::newRow("0.8") << 0.8 << "0.80";
  QTest::newRow("2") << 2.0 << "2.00";
  // 1.125 and 1.375 are exact in binary, so they are true ties and go to the even last digit: 1.12
  // and 1.38.
  QTest::newRow("tie to even down") << 1.125 << "1.12";
  QTest::newRow("tie to even up") << 1.375 << "1.38";
  // The double nearest to 2.675 lies slightly below it, so this is no tie and rounds down.
  QTest::newRow("binary below half") << 2.675 << "2.67";
  QTest::newRow("binary below 1.005") << 1.005 << "1.00";
  QTest::newRow("binary above half") << 1.015 << "1.01";
}
void TestText::fixed_two_decimals() {
  QFETCH(double, value);
  QFETCH(QString, text);
  // The local `text` does not hide the namespace here, since a name before :: is looked up only
  // among namespaces and types.
  QCOMPARE(text::format_fixed(value, 2), text);
}

void TestText::escape_data() {
  QTest::addColumn<QString>("in");
  QTest::addColumn<QString>("out");
  QTest::newRow("all five") << "a&b<c>d\"e'f"
                            << "a&amp;b&lt;c&gt;d&quot;e&#x27;f";
  // The input is taken as plain text, so an ampersand is escaped even where it already starts a
  // reference. Escaping twice therefore changes the text twice.
  QTest::newRow("existing reference") << "&amp;"
                                      << "&amp;amp;";
  QTest::newRow("others unchanged") << QStringLiteral("line\nbreak Ωμέγα 😀") << QStringLiteral("line\nbreak Ωμέγα 😀");
}
void TestText::escape() {
  QFETCH(QString, in);
  QFETCH(QString, out);
  QCOMPARE(text::html_escape(in), out);
}

QTEST_APPLESS_MAIN(TestText)
#include "test_text.moc"
