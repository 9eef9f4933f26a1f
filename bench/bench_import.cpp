// Reading and checking a CSV import of n distinct words: each row is checked
// against the words listed so far, so the whole import should grow linearly.
#include "project/csv_import.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace {

// The n-th word of a list of distinct letter-only words: "W" and the number
// written in the letters A to Z.
QByteArray nth_word(int n) {
  QByteArray word("W");
  do {
    word.append(static_cast<char>('A' + n % 26));
    n /= 26;
  } while (n > 0);
  return word;
}

QByteArray csv_of(int rows) {
  QByteArray csv("word,clue\n");
  for (int i = 0; i < rows; ++i) csv += nth_word(i) + ",Clue number " + QByteArray::number(i) + '\n';
  return csv;
}

void BM_csv_import(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const QByteArray csv = csv_of(rows);
  for (auto _ : state) {
    const csv_import::CsvImport imported = csv_import::import_bytes(csv, QStringLiteral("list.csv"), QStringList());
    if (imported.accepted.size() != rows) state.SkipWithError("not every word was accepted");
    benchmark::DoNotOptimize(imported);
  }
  state.SetComplexityN(rows);
}

}  // namespace

BENCHMARK(BM_csv_import)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond)->Complexity();
