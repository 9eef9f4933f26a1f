#pragma once
// Pools of threads of the program's own, for long work that must not run on
// Qt's global pool: the window's thread waits on that one whenever it paints
// a large area or scales an image (Qt spreads such work over it), and work
// of seconds there would hold the window still.

#include <QThreadPool>

#include <future>
#include <memory>
#include <type_traits>
#include <utility>

class QString;

// A new pool named `name`, one thread per core (at least two), for the life
// of the program: it is never destroyed, so that no work outlives it at exit,
// and its idle threads end on their own (and come back when needed). Made
// once by each user, kept in a function's static.
QThreadPool& lasting_worker_pool(const QString& name);

// Runs `work` on `pool`: what it returns, or throws, comes through the
// future. A future let go of does not wait for the work, which keeps what
// it needs in `work` itself.
template <class Work>
std::future<std::invoke_result_t<Work&>> run_on(QThreadPool& pool, Work work) {
  using Result = std::invoke_result_t<Work&>;
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
  std::future<Result> result = task->get_future();
  pool.start([task] { (*task)(); });
  return result;
}
