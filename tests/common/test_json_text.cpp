/*
 * Compares the text that json_text writes with exact expected strings, so spacing, key order and
 * escapes all count. Rows of doubles go through float_repr, and two hand-built ordered_json values
 * go through dump, one on a single line and one indented.
 */
#include "common/json_text.h"

#include <QFloat16>  // QCOMPARE of JSON values weighs its qfloat16 overload
#include <QTest>

class TestJsonText : public QObject {
  Q_OBJECT
 private slots:
  void float_repr_data();
  void float_repr();
  void one_line_and_indented();
};

void TestJsonText::float_repr_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("text");
  QTest::newRow("time") << 1700000000.0 << "1700000000.0";
  QTest::newRow("fraction") << 1700000000.25 << "1700000000.25";
  QTest::newRow("zero") << 0.0 << "0.0";
  // -0.0 equals 0.0 as a number, so only the written sign tells the two apart.
  QTest::newRow("negative zero") << -0.0 << "-0.0";
  QTest::newRow("tenth") << 0.1 << "0.1";
  // The form changes between these neighbours: 0.0001 is still positional and 0.00001 is not; 1e15
  // is positional and 1e16 is not.
  QTest::newRow("small positional") << 0.0001 << "0.0001";
  QTest::newRow("small exponent") << 0.00001 << "1e-05";
  QTest::newRow("large positional") << 1e15 << "1000000000000000.0";
  QTest::newRow("large exponent") << 1e16 << "1e+16";
  QTest::newRow("shortest digits") << 1.0 / 3.0 << "0.3333333333333333";
  QTest::newRow("exponent with digits") << 1.5e-7 << "1.5e-07";
  QTest::newRow("big exponent") << 1.7976931348623157e308 << "1.7976931348623157e+308";
}

void TestJsonText::float_repr() {
  QFETCH(double, value);
  QFETCH(QString, text);
  QCOMPARE(QString::fromStdString(json_text::float_repr(value)), text);
}

void TestJsonText::one_line_and_indented() {
  nlohmann::ordered_json v;
  // The accented letter stays as it is, while the quote, backslash, newline and control byte 0x01
  // are escaped.
  v["zeta"] = "caf\u00e9 \"q\" \\ \n\x01";
  v["alpha"] = nlohmann::ordered_json::array({1, 2.5, true, nullptr});
  v["empty"] = nlohmann::ordered_json::object();
  v["none"] = nlohmann::ordered_json::array();
  // JSON has no NaN, so null is expected.
  v["nan"] = std::nan("");
  QCOMPARE(QString::fromStdString(json_text::dump(v)),
           QString::fromUtf8("{\"zeta\": \"caf\u00e9 \\\"q\\\" \\\\ \\n\\u0001\", \"alpha\": [1, 2.5, true, null], "
                             "\"empty\": {}, \"none\": [], \"nan\": null}"));
  nlohmann::ordered_json nested;
  nested["a"]["b"] = nlohmann::ordered_json::array({"x"});
  nested["c"] = 3;
  QCOMPARE(QString::fromStdString(json_text::dump(nested, 2)),
           QStringLiteral("{\n  \"a\": {\n    \"b\": [\n      \"x\"\n    ]\n  },\n  \"c\": 3\n}"));
}

QTEST_APPLESS_MAIN(TestJsonText)
#include "test_json_text.moc"
