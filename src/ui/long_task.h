#pragma once
// Long work without a frozen window: the work runs on a thread of its own
// while the window's thread waits in an event loop under a progress dialog.
// The window keeps painting, but user input waits until the work is done
// and the dialog, modal to the window, keeps the window from being closed,
// so no edit comes in between.

#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <exception>
#include <optional>
#include <thread>
#include <utility>

class QWidget;

// The progress dialog: no cancel button, and neither Escape nor the close
// button takes it away while the work runs.
class BusyDialog : public QProgressDialog {
  Q_OBJECT

 public:
  BusyDialog(const QString& label, QWidget* window);
  // Gives the activation back to the window when the window had it: the
  // system need not (without a window manager none is active then, and
  // neither the focus nor a shortcut of the window answers).
  ~BusyDialog() override;
  BusyDialog(const BusyDialog&) = delete;
  BusyDialog& operator=(const BusyDialog&) = delete;

  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QPointer<QWidget> _window;
  bool _window_was_active = false;
};

// Progress through work done on the window's thread in steps: the dialog
// appears at the first step, and after each step the event loop runs
// (without user input) so that the window keeps painting; the dialog goes
// at the last step.
class StepProgress {
 public:
  // `label` holds %L1 for the total.
  StepProgress(QWidget* window, QString label);
  ~StepProgress();
  StepProgress(const StepProgress&) = delete;
  StepProgress& operator=(const StepProgress&) = delete;

  void step(int done, int total);

 private:
  QWidget* _window;
  QString _label;
  QPointer<BusyDialog> _dialog;
};

// Waits in an event loop until `done` has been called from any thread.
class WorkWaiter {
 public:
  WorkWaiter();
  ~WorkWaiter();
  WorkWaiter(const WorkWaiter&) = delete;
  WorkWaiter& operator=(const WorkWaiter&) = delete;

  void wait();
  void done();

 private:
  class Loop;
  Loop* _loop;
};

// Runs `work` on a thread of its own and returns its result (or throws what
// it threw); the progress dialog over `window` shows `label` while it runs.
template <typename Work>
auto run_long_task(QWidget* window, const QString& label, Work work) -> decltype(work()) {
  using Result = decltype(work());
  std::optional<Result> result;
  std::exception_ptr error;
  BusyDialog dialog(label, window);
  dialog.show();
  WorkWaiter waiter;
  std::thread worker([&] {
    try {
      result.emplace(work());
    } catch (...) {
      error = std::current_exception();
    }
    waiter.done();
  });
  waiter.wait();
  worker.join();
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}
