#pragma once
// Long work without a frozen window: the work runs on a thread of its own
// while the window's thread waits in an event loop under a progress dialog.
// The window keeps painting, but user input waits until the work is done
// and the dialog, modal to the window, keeps the window from being closed,
// so no edit comes in between.

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <exception>
#include <functional>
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

// Runs `work` on one of the program's lasting threads, which stay until the
// application goes: text laid out on a thread holds that thread's fonts, so
// a layout made there stays drawable after the work is done. When every one
// of them is busy, `work` runs at once on the calling thread, and this
// returns false.
bool run_on_lasting_thread(const std::function<void()>& work);

// Runs `job(i)` for every i from 0 to count - 1, side by side on the
// lasting threads and the calling thread, and returns once every one has
// ended, throwing the first error (the jobs not yet begun then do not run).
void run_side_by_side(int count, const std::function<void(int)>& job);

// Work done partly on the window's thread, in steps, and partly on threads
// of its own. Between steps, and while work runs on its own thread, the
// window's thread runs its event loop (without user input), so that the
// window keeps painting and answering the system. The progress dialog
// appears once the work has taken longer than `quiet_ms`, so that short
// work shows none, and goes with this.
class PacedWork {
 public:
  static constexpr int QUIET_MS = 400;

  PacedWork(QWidget* window, QString label, int quiet_ms = QUIET_MS);
  ~PacedWork();
  PacedWork(const PacedWork&) = delete;
  PacedWork& operator=(const PacedWork&) = delete;

  // Between two pieces of work on the window's thread.
  void step();
  // Runs `work` on a lasting thread (run_on_lasting_thread) and returns
  // once it has ended, throwing what it threw.
  void run(const std::function<void()>& work);

 private:
  void _show_dialog();

  QPointer<QWidget> _window;
  QString _label;
  int _quiet_ms;
  QElapsedTimer _clock;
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
