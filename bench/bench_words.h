#pragma once
// The fixed word list the benchmarks lay out, one word per line.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

inline QStringList bench_words() {
  QFile f(QStringLiteral(LORVI_BENCH_WORDS));
  QStringList words;
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray& line : f.readAll().split('\n'))
      if (!line.trimmed().isEmpty()) words << QString::fromUtf8(line.trimmed());
  return words;
}
