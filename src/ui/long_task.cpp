#include "ui/long_task.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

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
