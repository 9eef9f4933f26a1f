/*
 * Checks UTF-8 decoding and the wording of error messages. utf8::check reports the first fault and
 * how many bytes before it are usable, either for a complete input or for one that may go on;
 * decode_replace puts U+FFFD in place of faults instead. The os_error slots cover how a path is
 * quoted and how an errno value becomes a message.
 */
#include <QTest>

#include "common/os_error.h"
#include "common/utf8.h"

#include <cerrno>

class TestUtf8 : public QObject {
  Q_OBJECT

 private slots:
  // The error texts of a strict decoder that sees the whole input at once.
  void error_text_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // The literal is split because a hex escape takes in every hex digit after it: "\xe9cd" would
    // be read as one escape.
    QTest::newRow("lead without continuation")
        << QByteArray(
               "ab\xe9"
               "cd")
        << "'utf-8' codec can't decode byte 0xe9 in position 2: invalid continuation byte";
    QTest::newRow("lone continuation") << QByteArray("a\x80")
                                       << "'utf-8' codec can't decode byte 0x80 in position 1: invalid start byte";
    QTest::newRow("byte never used") << QByteArray("\xff")
                                     << "'utf-8' codec can't decode byte 0xff in position 0: invalid start byte";
    // 0xC0 could only begin an overlong form, so it is refused as a start byte and the range is
    // that one byte.
    QTest::newRow("overlong lead") << QByteArray("\xc0\xaf")
                                   << "'utf-8' codec can't decode byte 0xc0 in position 0: invalid start byte";
    // The range covers the bytes that began well, E2 82 at 2 and 3, and leaves out the x that
    // broke the sequence.
    QTest::newRow("two of three") << QByteArray("ab\xe2\x82x")
                                  << "'utf-8' codec can't decode bytes in position 2-3: invalid continuation byte";
    QTest::newRow("three of four") << QByteArray("ab\xf0\x9f\x98x")
                                   << "'utf-8' codec can't decode bytes in position 2-4: invalid continuation byte";
    // After 0xED only 80 to 9F may follow; A0 would encode a surrogate. The fault is therefore the
    // lead byte alone.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80")
                               << "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte";
    QTest::newRow("cut off at the end") << QByteArray("ab\xe2\x82")
                                        << "'utf-8' codec can't decode bytes in position 2-3: unexpected end of data";
    QTest::newRow("lead at the end") << QByteArray("ab\xc3")
                                     << "'utf-8' codec can't decode byte 0xc3 in position 2: unexpected end of data";
  }

  void error_text() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    // Starts at a value no count can have, so a check that never sets it fails the last
    // comparison.
    qsizetype consumed = -1;
    const auto err = utf8::check(bytes.constData(), bytes.size(), true, &consumed);
    QVERIFY(err.has_value());
    QCOMPARE(utf8::error_text(*err), expected);
    QCOMPARE(consumed, err->start);
  }

  void cut_off_sequence_waits_for_more() {
    // With the third argument false the input may go on, so the unfinished E2 82 is no error. The
    // count stops at 2, before it, which tells the caller which bytes to keep for the next piece.
    const QByteArray bytes("ab\xe2\x82");
    qsizetype consumed = -1;
    QVERIFY(!utf8::check(bytes.constData(), bytes.size(), false, &consumed).has_value());
    QCOMPARE(consumed, 2);

    // ED A0 can begin no valid character, yet at the end of an open input it is held back in the
    // same way.
    const QByteArray surrogate("a\xed\xa0");
    QVERIFY(!utf8::check(surrogate.constData(), surrogate.size(), false, &consumed).has_value());
    QCOMPARE(consumed, 1);
  }

  void decode_replace_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("valid") << QByteArray("caf\xc3\xa9 \xf0\x9f\x98\x80") << QString::fromUtf8("café 😀");
    // E2 82 and F0 9F 98 are cut-off sequences and give one U+FFFD each. FF gives one, and ED, A0
    // and 80 are each a fault of their own, which makes four in a row after the x.
    QTest::newRow("one replacement per range") << QByteArray("c\xe2\x82x\xff\xed\xa0\x80z\xf0\x9f\x98")
                                               << QString::fromUtf8("c\uFFFDx\uFFFD\uFFFD\uFFFD\uFFFDz\uFFFD");
    QTest::newRow("leading byte-order mark kept") << QByteArray(
                                                         "\xef\xbb\xbf"
                                                         "a")
                                                  << QChar(0xFEFF) + QString("a");
    QTest::newRow("byte-order mark after a bad byte")
        << QByteArray("\xff\xef\xbb\xbf") << QString::fromUtf8("\uFFFD\uFEFF");
  }

  void decode_replace() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(utf8::decode_replace(bytes), expected);
  }

  // Only \r\n counts as a pair: the \n\r\r after c is three line ends. A lone \r at the very end
  // is changed too.
  void unify_line_ends() { QCOMPARE(utf8::unify_line_ends("a\r\nb\rc\n\r\rd\r"), QString("a\nb\nc\n\n\nd\n")); }

  void quoted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/tmp/x.csv"
                           << "'/tmp/x.csv'";
    // A single quote in the text switches the outer quotes to double ones. With both kinds
    // present, as in the next row, the outer quotes stay single and the inner single quote is
    // escaped.
    QTest::newRow("single quote") << "it's.csv"
                                  << "\"it's.csv\"";
    QTest::newRow("both quotes") << "it's \"x\".csv"
                                 << "'it\\'s \"x\".csv'";
    QTest::newRow("controls") << "a\tb\nc\x01\\"
                              << "'a\\tb\\nc\\x01\\\\'";
    QTest::newRow("printable non-ASCII kept") << QString::fromUtf8("é東😀") << QString::fromUtf8("'é東😀'");
    QTest::newRow("unprintable escaped") << QString::fromUtf8("\u00a0\u200b\u2028") << "'\\xa0\\u200b\\u2028'";
  }

  void quoted() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(os_error::quoted(text), expected);
  }

  void os_error_text() {
    // The expected numbers and words are those of Linux with glibc. Without a path the message
    // ends after the words, with no colon.
    QCOMPARE(os_error::text(ENOENT, "/tmp/x.csv"), QString("[Errno 2] No such file or directory: '/tmp/x.csv'"));
    QCOMPARE(os_error::text(EIO), QString("[Errno 5] Input/output error"));
  }
};

QTEST_GUILESS_MAIN(TestUtf8)
#include "test_utf8.moc"
