#pragma once
// A clue of many scripts, as long as asked: Arabic, Persian and Hebrew
// words, numbers in European, Arabic-Indic and Persian digits, keycaps and
// flags among Latin words, whole parts only (at most `length` UTF-16 units),
// the same for the same length. Shared by the benchmarks and the tests of
// the export dialog.

#include <QString>
#include <QStringList>

inline QString mixed_script_clue(int length) {
  static const QStringList parts =
      QStringLiteral(
          "word كتاب 12 שלום ١٢٣ ایران ۴۵ 1️⃣ night 🇮🇷 قمر the עולם #️⃣ "
          "river ٣٥ دينار 🇮🇱 پایتخت ספר 2024 and")
          .split(QLatin1Char(' '));
  QString clue;
  clue.reserve(length + 16);
  for (int i = 0;; ++i) {
    // A stride prime to the number of parts: every part comes beside
    // every other in turn.
    const QString& part = parts[(i * 7) % parts.size()];
    if (clue.size() + 1 + part.size() > length) break;
    if (!clue.isEmpty()) clue += QLatin1Char(' ');
    clue += part;
  }
  return clue;
}
