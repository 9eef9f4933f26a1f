#pragma once
// The end of the desktop session, as the system tells it: SIGTERM (logout,
// shutdown, kill), SIGHUP (the terminal closed) and SIGINT (Ctrl+C). Each is
// taken by a handler that only writes a byte to a pipe; the pipe's reading
// end is watched by the event loop, which reports the signal as
// `quit_requested`, so the program can end in order: write what is being
// typed, stop its work, close the project.
//
// A signal that was ignored when the object was made (SIGHUP under nohup)
// stays ignored. A second signal, while the first is being handled, takes
// its default action at once: the user who asks twice is not kept waiting.
//
// One object at a time, made on the event loop's thread once the
// application object exists.

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitSignals(QObject* parent = nullptr);
  // Puts back the actions that were in force before.
  ~QuitSignals() override;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // The first signal taken so far, or 0; read from the event loop's thread.
  int received() const { return _received; }

 signals:
  // Delivered from the event loop for the first signal taken.
  void quit_requested(int signal_number);

 private:
  void _read_pipe();

  QSocketNotifier* _notifier = nullptr;
  int _received = 0;
};
