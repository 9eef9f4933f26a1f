/*
 * Checks the verdict, the phrase and the cleaned flag that word_rules gives for a raw word, with
 * one table for check_typed_word and one for check_batch_word. Both trim and upper-case the text
 * and turn down blank, too short or already listed words. They part ways on other characters: the
 * typed check removes them and sets cleaned, while the batch check answers NOT_LETTERS and also
 * accepts letters beyond A to Z. Qt Test runs each test slot once per row of the _data slot that
 * shares its name.
 */
#include <QTest>

#include "crossword/word_rules.h"

using word_rules::Verdict;

// Makes Verdict known to Qt's meta-type system, through which the table columns and QFETCH carry
// it. The macro must stand outside any namespace or class.
Q_DECLARE_METATYPE(word_rules::Verdict)

class TestWordRules : public QObject {
  Q_OBJECT

 private slots:
  void typed_word_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("cleaned");

    const QStringList none;
    QTest::newRow("plain") << "rose" << none << Verdict::ACCEPTED << "ROSE" << false;
    QTest::newRow("trimmed") << "  tulip \t" << none << Verdict::ACCEPTED << "TULIP" << false;
    QTest::newRow("listed, other case") << "Rose" << QStringList{"ROSE"} << Verdict::ALREADY_LISTED << "ROSE" << false;
    // Removing the 3 leaves a blank in front of BEARS, so trimming has to act after the removal
    // too.
    QTest::newRow("digits removed") << "3 bears" << none << Verdict::ACCEPTED << "BEARS" << true;
    // Only the & goes; the blanks on both sides of it stay, which gives two in a row.
    QTest::newRow("inner blanks kept") << "Rock & Roll" << none << Verdict::ACCEPTED << "ROCK  ROLL" << true;
    QTest::newRow("accent removed") << QString::fromUtf8("café") << none << Verdict::ACCEPTED << "CAF" << true;
    // The sharp s becomes SS instead of being dropped like the accented letter above, so nothing
    // counts as cleaned.
    QTest::newRow("sharp s upper-cased") << QString::fromUtf8("straße") << none << Verdict::ACCEPTED << "STRASSE"
                                         << false;
    QTest::newRow("two single letters") << "a b" << none << Verdict::ACCEPTED << "A B" << false;
    QTest::newRow("one letter") << "x" << none << Verdict::TOO_SHORT << "X" << false;
    // Input that cleaning uses up is TOO_SHORT; EMPTY is kept for input that was blank from the
    // start.
    QTest::newRow("digits only") << "123" << none << Verdict::TOO_SHORT << "" << true;
    QTest::newRow("blanks only") << "   " << none << Verdict::EMPTY << "" << false;
    QTest::newRow("nothing") << "" << none << Verdict::EMPTY << "" << false;
  }

  void typed_word() {
    QFETCH(QString, raw);
    QFETCH(QStringList, listed);
    QFETCH(Verdict, verdict);
    QFETCH(QString, phrase);
    QFETCH(bool, cleaned);
    const auto check = word_rules::check_typed_word(raw, listed);
    QCOMPARE(check.verdict, verdict);
    QCOMPARE(check.phrase, phrase);
    QCOMPARE(check.cleaned, cleaned);
    QCOMPARE(check.accepted(), verdict == Verdict::ACCEPTED);
  }

  void batch_word_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("phrase");

    const QStringList none;
    QTest::newRow("plain") << "rose" << none << Verdict::ACCEPTED << "ROSE";
    QTest::newRow("trimmed") << QString::fromUtf8("\u3000 tulip \n") << none << Verdict::ACCEPTED << "TULIP";
    QTest::newRow("accent kept") << QString::fromUtf8("café") << none << Verdict::ACCEPTED << QString::fromUtf8("CAFÉ");
    QTest::newRow("sharp s") << QString::fromUtf8("straße") << none << Verdict::ACCEPTED << "STRASSE";
    QTest::newRow("other script") << QString::fromUtf8("東京") << none << Verdict::ACCEPTED
                                  << QString::fromUtf8("東京");
    QTest::newRow("inner blanks kept") << "ice  cream" << none << Verdict::ACCEPTED << "ICE  CREAM";
    // A rejected word still comes back trimmed and upper-cased, with the offending character in
    // place.
    QTest::newRow("hyphen") << "ice-cream" << none << Verdict::NOT_LETTERS << "ICE-CREAM";
    QTest::newRow("apostrophe") << "o'clock" << none << Verdict::NOT_LETTERS << "O'CLOCK";
    QTest::newRow("inner tab") << "ice\tcream" << none << Verdict::NOT_LETTERS << "ICE\tCREAM";
    QTest::newRow("digit") << "3d" << none << Verdict::NOT_LETTERS << "3D";
    QTest::newRow("one letter") << "x" << none << Verdict::TOO_SHORT << "X";
    QTest::newRow("one letter and blanks") << "x  " << none << Verdict::TOO_SHORT << "X";
    QTest::newRow("listed") << "Rose" << QStringList{"ROSE"} << Verdict::ALREADY_LISTED << "ROSE";
    // The listed entries are not trimmed for the comparison, so the trailing blank makes this a
    // different word.
    QTest::newRow("listed needs exact match") << "rose" << QStringList{"ROSE "} << Verdict::ACCEPTED << "ROSE";
    QTest::newRow("blanks only") << "  " << none << Verdict::EMPTY << "";
  }

  void batch_word() {
    QFETCH(QString, raw);
    QFETCH(QStringList, listed);
    QFETCH(Verdict, verdict);
    QFETCH(QString, phrase);
    const auto check = word_rules::check_batch_word(raw, QSet<QString>(listed.cbegin(), listed.cend()));
    QCOMPARE(check.verdict, verdict);
    QCOMPARE(check.phrase, phrase);
    QVERIFY(!check.cleaned);
  }
};

QTEST_GUILESS_MAIN(TestWordRules)
#include "test_word_rules.moc"
