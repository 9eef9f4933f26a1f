#include "ui/long_task.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// The window last given back its activation by a dialog going, which the
// system may not have carried out yet when the next dialog comes.
QPointer<QWidget> owed_activation;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

bool is_active(const QWidget* window) {
  const QWidget* active = QApplication::activeWindow();
  return window && (active == window || (!active && owed_activation == window));
}

}  // namespace

BusyDialog::BusyDialog(const QString& label, QWidget* window)
    : QProgressDialog(label, QString(), 0, 0, window),
      _window(window ? window->window() : nullptr),
      _window_was_active(is_active(_window)) {
  setObjectName(QStringLiteral("busyDialog"));
  setWindowTitle(QStringLiteral("Please Wait"));
  setWindowModality(Qt::WindowModal);
  setCancelButton(nullptr);
  setAutoClose(false);
  setAutoReset(false);
}

BusyDialog::~BusyDialog() {
  if (!_window_was_active || !_window) return;
  hide();
  if (QApplication::activeWindow() == _window) return;
  owed_activation = _window;
  _window->activateWindow();
}

void BusyDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

StepProgress::StepProgress(QWidget* window, QString label) : _window(window), _label(std::move(label)) {}

StepProgress::~StepProgress() { delete _dialog; }

void StepProgress::step(int done, int total) {
  if (done >= total) {
    delete _dialog;
    _dialog = nullptr;
    return;
  }
  if (!_dialog) {
    _dialog = new BusyDialog(_label.arg(total), _window);
    _dialog->show();
  }
  _dialog->setMaximum(total);
  _dialog->setValue(done);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace {

// Made at the first call, once the application is there, and ended as the
// application goes, before it takes the fonts away (a thread's font cache
// goes with the thread).
QThreadPool* lasting_threads() {
  static QThreadPool* pool = nullptr;
  static const bool made = [] {
    if (!QCoreApplication::instance()) return false;
    pool = new QThreadPool;
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    qAddPostRoutine([] {
      delete pool;
      pool = nullptr;
    });
    return true;
  }();
  (void)made;
  return pool;
}

}  // namespace

bool run_on_lasting_thread(const std::function<void()>& work) {
  QThreadPool* pool = lasting_threads();
  if (pool && pool->tryStart(work)) return true;
  work();
  return false;
}

void run_side_by_side(int count, const std::function<void(int)>& job) {
  struct Shared {
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
    std::exception_ptr error;
  } shared;
  auto take_jobs = [&shared, &job, count] {
    for (int i = shared.next++; i < count; i = shared.next++) {
      try {
        job(i);
      } catch (...) {
        const std::lock_guard lock(shared.mutex);
        if (!shared.error) shared.error = std::current_exception();
        shared.next = count;
      }
    }
  };
  const int helpers = std::min(count - 1, QThread::idealThreadCount() - 1);
  for (int h = 0; h < helpers; ++h) {
    {
      const std::lock_guard lock(shared.mutex);
      ++shared.running;
    }
    const bool away = run_on_lasting_thread([&shared, &take_jobs] {
      take_jobs();
      const std::lock_guard lock(shared.mutex);
      --shared.running;
      shared.ended.notify_all();
    });
    if (!away) break;  // it ran here, and took every job left
  }
  take_jobs();
  std::unique_lock lock(shared.mutex);
  shared.ended.wait(lock, [&shared] { return shared.running == 0; });
  if (shared.error) std::rethrow_exception(shared.error);
}

PacedWork::PacedWork(QWidget* window, QString label, int quiet_ms)
    : _window(window), _label(std::move(label)), _quiet_ms(quiet_ms) {
  _clock.start();
}

PacedWork::~PacedWork() { delete _dialog; }

void PacedWork::_show_dialog() {
  if (_dialog) return;
  _dialog = new BusyDialog(_label, _window);
  _dialog->show();
}

void PacedWork::step() {
  if (!_dialog && _clock.elapsed() >= _quiet_ms) _show_dialog();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PacedWork::run(const std::function<void()>& work) {
  // The dialog comes when the quiet time is over, also while the work runs.
  QTimer due;
  due.setSingleShot(true);
  QObject::connect(&due, &QTimer::timeout, [this] { _show_dialog(); });
  if (!_dialog) due.start(static_cast<int>(std::max<qint64>(0, _quiet_ms - _clock.elapsed())));
  std::exception_ptr error;
  WorkWaiter waiter;
  const bool away = run_on_lasting_thread([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    waiter.done();
  });
  if (away) waiter.wait();
  if (error) std::rethrow_exception(error);
}

class WorkWaiter::Loop : public QEventLoop {};

WorkWaiter::WorkWaiter() : _loop(new Loop) {}

WorkWaiter::~WorkWaiter() { delete _loop; }

void WorkWaiter::wait() {
  // Input waits until the work is done; painting, timers and the dialog go on.
  _loop->exec(QEventLoop::ExcludeUserInputEvents);
}

void WorkWaiter::done() {
  // Queued to the waiting thread: delivered once its loop runs, even when
  // the work ends before the wait begins.
  QMetaObject::invokeMethod(
      _loop, [loop = _loop] { loop->quit(); }, Qt::QueuedConnection);
}
