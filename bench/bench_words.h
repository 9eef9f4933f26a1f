#pragma once
// The fixed word list the benchmarks lay out, one word per line.

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <random>

inline QStringList bench_words() {
  QFile f(QStringLiteral(LORVI_BENCH_WORDS));
  QStringList words;
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray& line : f.readAll().split('\n'))
      if (!line.trimmed().isEmpty()) words << QString::fromUtf8(line.trimmed());
  return words;
}

// `count` distinct pronounceable made-up words of 4 to `longest` letters
// (consonants and vowels in turn), none of them in `avoid`, the same for the
// same seed: word lists far longer than the fixed one.
inline QStringList made_up_word_list(int count, unsigned seed, int longest = 11, const QStringList& avoid = {}) {
  static const char* consonants = "BCDFGHKLMNPRSTVZ";
  static const char* vowels = "AEIOU";
  std::mt19937 rng(seed);
  QSet<QString> seen(avoid.cbegin(), avoid.cend());
  QStringList out;
  while (out.size() < count) {
    const int length = 4 + static_cast<int>(rng() % static_cast<unsigned>(longest - 3));
    QString w;
    for (int i = 0; i < length; ++i) w += QLatin1Char(i % 2 ? vowels[rng() % 5] : consonants[rng() % 16]);
    if (seen.contains(w)) continue;
    seen.insert(w);
    out << w;
  }
  return out;
}

// Writes a CSV of `count` made-up words (seed 11), each with the clue "Clue
// for" and the word, as an import reads it; false when it cannot be written.
inline bool write_made_up_csv(const QString& path, int count) {
  QFile csv(path);
  if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  csv.write("word,clue\n");
  for (const QString& word : made_up_word_list(count, 11))
    csv.write(word.toUtf8() + ",Clue for " + word.toLower().toUtf8() + '\n');
  return true;
}
