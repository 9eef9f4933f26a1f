// The project's history at the size of a big import, the project layer
// alone (no window): Undo and Redo of an import of 5,001 made-up words into
// a list of 4,999, and Undo of Clear All at 10,000 words. Each figure is the
// time of the ProjectManager call, the file written and committed; the step
// back (a Redo after an Undo, an Undo after a Redo) is left out.
#include "bench_words.h"
#include "project/project_manager.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>

namespace {

constexpr int KEPT = 4999;
constexpr int IMPORTED = 5001;
constexpr int CLEARED = 10000;

WordList with_clues(const QStringList& words) {
  WordList list;
  for (const QString& w : words) list.append(WordPair{w, QStringLiteral("Clue for ") + w.toLower()});
  return list;
}

// Runs `timed` once per iteration, timed alone, and `untimed` after it.
void time_call(benchmark::State& state, const std::function<std::optional<QString>()>& timed,
               const std::function<std::optional<QString>()>& untimed) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::optional<QString> done = timed();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (!done || !untimed()) state.SkipWithError("nothing to undo or redo");
  }
}

// A project of KEPT words into which IMPORTED more were imported.
struct ImportedProject {
  QTemporaryDir dir;
  ProjectManager project;

  ImportedProject() {
    const QStringList words = made_up_word_list(KEPT + IMPORTED, 11);
    project.new_project(dir.filePath(QStringLiteral("History.lvx")));
    project.db()->batch_add_words(with_clues(words.mid(0, KEPT)));
    project.batch_import(with_clues(words.mid(KEPT)));
  }
};

void BM_undo_import(benchmark::State& state) {
  ImportedProject p;
  time_call(
      state, [&] { return p.project.undo(); }, [&] { return p.project.redo(); });
  state.counters["words"] = KEPT + IMPORTED;
}

void BM_redo_import(benchmark::State& state) {
  ImportedProject p;
  p.project.undo();
  time_call(
      state, [&] { return p.project.redo(); }, [&] { return p.project.undo(); });
  state.counters["words"] = KEPT + IMPORTED;
}

void BM_undo_clear_all(benchmark::State& state) {
  QTemporaryDir dir;
  ProjectManager project;
  project.new_project(dir.filePath(QStringLiteral("History.lvx")));
  project.db()->batch_add_words(with_clues(made_up_word_list(CLEARED, 11)));
  project.clear_all();
  time_call(
      state, [&] { return project.undo(); }, [&] { return project.redo(); });
  state.counters["words"] = CLEARED;
}

}  // namespace

BENCHMARK(BM_undo_import)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_redo_import)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_undo_clear_all)->UseManualTime()->Unit(benchmark::kMillisecond);
