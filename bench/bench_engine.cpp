// Layout timings for word lists of 25, 50, 100 and 200 common words, and of
// 1,000 to 10,000 made-up words (a big import).
#include "bench_words.h"
#include "crossword/engine.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringList>

namespace {
QStringList word_list(int n) {
  // Read from the word file on the first call only, so later sizes reuse the list and no file
  // access recurs.
  static const QStringList all = bench_words();
  // A list shorter than n comes back whole, with no padding to reach n.
  return all.mid(0, n);
}

// The words and the engine are made before the loop, so only the build calls are timed, all on one
// engine.
void BM_build(benchmark::State& state) {
  const QStringList words = word_list(static_cast<int>(state.range(0)));
  CrosswordEngine engine;
  for (auto _ : state) benchmark::DoNotOptimize(engine.build(words));
  state.SetComplexityN(state.range(0));
}

void BM_build_with_seed(benchmark::State& state) {
  const QStringList words = word_list(static_cast<int>(state.range(0)));
  CrosswordEngine engine;
  // The seed stays fixed so that each iteration gets the same input.
  for (auto _ : state) benchmark::DoNotOptimize(engine.build_with_seed(words, 123456789));
  state.SetComplexityN(state.range(0));
}

void BM_shake10(benchmark::State& state) {
  const QStringList words = word_list(static_cast<int>(state.range(0)));
  CrosswordEngine engine;
  for (auto _ : state) benchmark::DoNotOptimize(engine.shake(words, 10));
  state.SetComplexityN(state.range(0));
}
// A big import: the deterministic layout of n made-up words.
void BM_build_import(benchmark::State& state) {
  // With the seed fixed, a shorter list is the start of a longer one: the 1,000 words open the
  // 5,000.
  const QStringList words = made_up_word_list(static_cast<int>(state.range(0)), 11);
  CrosswordEngine engine;
  for (auto _ : state) benchmark::DoNotOptimize(engine.build(words));
  state.SetComplexityN(state.range(0));
}
}  // namespace

// Complexity fits a growth curve over the four sizes, using the n each run reports.
BENCHMARK(BM_build)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_build_with_seed)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_shake10)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Complexity();

// One iteration per size, so each figure is a single build, not an average.
BENCHMARK(BM_build_import)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
