#include <QTest>

#include "crossword/word_rules.h"

using word_rules::Verdict;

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
    QTest::newRow("plain") << "rose" << none << Verdict::Accepted << "ROSE" << false;
    QTest::newRow("trimmed") << "  tulip \t" << none << Verdict::Accepted << "TULIP" << false;
    QTest::newRow("listed, other case") << "Rose" << QStringList{"ROSE"} << Verdict::AlreadyListed << "ROSE"
                                        << false;
    QTest::newRow("digits removed") << "3 bears" << none << Verdict::Accepted << "BEARS" << true;
    QTest::newRow("inner blanks kept") << "Rock & Roll" << none << Verdict::Accepted << "ROCK  ROLL" << true;
    QTest::newRow("accent removed") << QString::fromUtf8("café") << none << Verdict::Accepted << "CAF" << true;
    QTest::newRow("sharp s upper-cased") << QString::fromUtf8("straße") << none << Verdict::Accepted << "STRASSE"
                                         << false;
    QTest::newRow("two single letters") << "a b" << none << Verdict::Accepted << "A B" << false;
    QTest::newRow("one letter") << "x" << none << Verdict::TooShort << "X" << false;
    QTest::newRow("digits only") << "123" << none << Verdict::TooShort << "" << true;
    QTest::newRow("blanks only") << "   " << none << Verdict::Empty << "" << false;
    QTest::newRow("nothing") << "" << none << Verdict::Empty << "" << false;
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
    QCOMPARE(check.accepted(), verdict == Verdict::Accepted);
  }

  void batch_word_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("phrase");

    const QStringList none;
    QTest::newRow("plain") << "rose" << none << Verdict::Accepted << "ROSE";
    QTest::newRow("trimmed") << QString::fromUtf8("\u3000 tulip \n") << none << Verdict::Accepted << "TULIP";
    QTest::newRow("accent kept") << QString::fromUtf8("café") << none << Verdict::Accepted
                                 << QString::fromUtf8("CAFÉ");
    QTest::newRow("sharp s") << QString::fromUtf8("straße") << none << Verdict::Accepted << "STRASSE";
    QTest::newRow("other script") << QString::fromUtf8("東京") << none << Verdict::Accepted
                                  << QString::fromUtf8("東京");
    QTest::newRow("inner blanks kept") << "ice  cream" << none << Verdict::Accepted << "ICE  CREAM";
    QTest::newRow("hyphen") << "ice-cream" << none << Verdict::NotLetters << "ICE-CREAM";
    QTest::newRow("apostrophe") << "o'clock" << none << Verdict::NotLetters << "O'CLOCK";
    QTest::newRow("inner tab") << "ice\tcream" << none << Verdict::NotLetters << "ICE\tCREAM";
    QTest::newRow("digit") << "3d" << none << Verdict::NotLetters << "3D";
    QTest::newRow("one letter") << "x" << none << Verdict::TooShort << "X";
    QTest::newRow("one letter and blanks") << "x  " << none << Verdict::TooShort << "X";
    QTest::newRow("listed") << "Rose" << QStringList{"ROSE"} << Verdict::AlreadyListed << "ROSE";
    QTest::newRow("listed needs exact match") << "rose" << QStringList{"ROSE "} << Verdict::Accepted << "ROSE";
    QTest::newRow("blanks only") << "  " << none << Verdict::Empty << "";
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
