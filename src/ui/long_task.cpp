#include "ui/long_task.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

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

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob() {
  if (!_thread) return;
  _stop.request_stop();
  _thread->wait();
  delete _thread;
}

bool BackgroundJob::start(std::function<void(const std::stop_token& stop)> work, std::function<void()> done) {
  if (_thread) return false;
  _stop = std::stop_source();
  _thread = QThread::create([this, work = std::move(work), done = std::move(done), stop = _stop.get_token()]() mutable {
    work(stop);
    // What the work holds goes here, on the thread that used it.
    work = nullptr;
    // Queued: dropped when the job is gone (its destructor waits for this
    // thread first, so `this` is valid here).
    QMetaObject::invokeMethod(
        this, [this, done = std::move(done)] { _end(done); }, Qt::QueuedConnection);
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
  if (done) done();
  emit finished();
}

void BackgroundJob::request_stop() { _stop.request_stop(); }

void BackgroundJob::post(std::function<void()> call) {
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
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
