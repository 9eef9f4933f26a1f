#include "ui/long_task.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

struct BackgroundJob::Link {
  std::mutex mutex;
  BackgroundJob* job = nullptr;  // none once the job has gone

  // Queues `call` to the job's thread, unless the job has gone: the job
  // cannot go while this holds the lock, and when it goes Qt drops what
  // was queued to it and not yet run.
  void post(std::function<void()> call) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (job) QMetaObject::invokeMethod(job, std::move(call), Qt::QueuedConnection);
  }
};

namespace {

// The threads of work whose job went before it ended.
struct LetGo {
  std::mutex mutex;
  std::vector<QThread*> threads;
  bool waited_for_at_exit = false;
};

LetGo& let_go_work() {
  static LetGo let_go;
  return let_go;
}

// Keeps `thread` until it ends; the threads that have ended meanwhile go.
void let_go(QThread* thread) {
  if (!QCoreApplication::instance()) {
    // Nothing would wait for it at the end.
    thread->wait();
    delete thread;
    return;
  }
  std::vector<QThread*> ended;
  {
    LetGo& let_go = let_go_work();
    const std::lock_guard<std::mutex> lock(let_go.mutex);
    auto& threads = let_go.threads;
    const auto running = std::partition(threads.begin(), threads.end(), [](QThread* t) { return !t->isFinished(); });
    ended.assign(running, threads.end());
    threads.erase(running, threads.end());
    threads.push_back(thread);
    if (!let_go.waited_for_at_exit) {
      let_go.waited_for_at_exit = true;
      qAddPostRoutine(BackgroundJob::wait_for_work_let_go);
    }
  }
  for (QThread* t : ended) {
    t->wait();
    delete t;
  }
}

}  // namespace

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent), _link(std::make_shared<Link>()) { _link->job = this; }

BackgroundJob::~BackgroundJob() {
  {
    // From here on the work reports to nobody.
    const std::lock_guard<std::mutex> lock(_link->mutex);
    _link->job = nullptr;
  }
  if (!_thread) return;
  _stop.request_stop();
  let_go(_thread);
}

bool BackgroundJob::start(std::function<void(const std::stop_token& stop)> work, std::function<void()> done) {
  if (_thread) return false;
  _stop = std::stop_source();
  _thread = QThread::create(
      [link = _link, work = std::move(work), done = std::move(done), stop = _stop.get_token()]() mutable {
        work(stop);
        // What the work holds goes here, on the thread that used it.
        work = nullptr;
        link->post([link, done = std::move(done)] {
          // On the job's thread, so the job is there.
          link->job->_end(done);
        });
        done = nullptr;
      });
  _thread->setObjectName(QStringLiteral("Background job"));
  _thread->start();
  return true;
}

void BackgroundJob::_end(const std::function<void()>& done) {
  // The worker has nothing left to do but return.
  _thread->wait();
  delete _thread;
  _thread = nullptr;
  // `finished` first: `done` may start the next work, or let the job go
  // (its owner closing, say), and nothing here touches the job after it.
  const QPointer<BackgroundJob> job(this);
  emit finished();
  if (job && done) done();
}

void BackgroundJob::request_stop() { _stop.request_stop(); }

BackgroundJob::Post BackgroundJob::poster() const {
  return [link = _link](std::function<void()> call) { link->post(std::move(call)); };
}

void BackgroundJob::wait_for_work_let_go() {
  while (true) {
    std::vector<QThread*> threads;
    {
      LetGo& let_go = let_go_work();
      const std::lock_guard<std::mutex> lock(let_go.mutex);
      threads.swap(let_go.threads);
      // Qt runs its routines once, at the end: the next work let go asks
      // for this again (twice does no harm).
      if (threads.empty()) let_go.waited_for_at_exit = false;
    }
    if (threads.empty()) return;
    for (QThread* thread : threads) {
      thread->wait();
      delete thread;
    }
  }
}
