#pragma once
// How a long export lets the window it runs for go on meanwhile. The writers
// do two kinds of work: drawing, which only the calling thread may do (the
// grid comes from the live view), done in pieces of a page or a band; and
// work that touches no widget (laying out the text, finishing the PDF),
// which may run on another thread. An empty pace does everything at once on
// the calling thread.

#include <functional>
#include <optional>
#include <utility>

struct ExportPace {
  // Runs between two pieces of drawing, on the calling thread.
  std::function<void()> between;
  // Runs `work`, which touches no widget, and returns once it has ended,
  // throwing what it threw; it may run it on another thread.
  std::function<void(const std::function<void()>& work)> away;

  void step() const {
    if (between) between();
  }
  void run(const std::function<void()>& work) const {
    if (away)
      away(work);
    else
      work();
  }
  // The result of `work`, run as run() runs it.
  template <typename Work>
  auto compute(Work work) const -> decltype(work()) {
    std::optional<decltype(work())> result;
    run([&] { result.emplace(work()); });
    return std::move(*result);
  }
};
