#include "ui/long_task.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

BusyDialog::BusyDialog(const QString& label, QWidget* window) : QProgressDialog(label, QString(), 0, 0, window) {
  setObjectName(QStringLiteral("busyDialog"));
  setWindowTitle(QStringLiteral("Please Wait"));
  setWindowModality(Qt::WindowModal);
  setCancelButton(nullptr);
  setAutoClose(false);
  setAutoReset(false);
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
