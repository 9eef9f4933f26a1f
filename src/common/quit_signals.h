#pragma once
// The end of the session, as the system tells it: SIGTERM (logout,
// shutdown, kill), SIGHUP (the terminal closed, or logout: systemd-logind
// sends SIGTERM and SIGHUP back to back) and SIGINT (Ctrl+C). Each is taken
// by a handler that does only what is safe in a signal handler: it sets
// lock-free flags and writes a byte to a pipe, and for a repeated Ctrl+C
// puts the default action back and raises the signal again. The pipe's
// reading end is watched by the event loop, which reports the request as
// `quit_requested`, so the program can end in order: write what is being
// typed, stop its work, close the project.
//
// Any mix of these signals, however close together, is one request to end
// in order. Only Ctrl+C pressed again (SIGINT after SIGINT) ends at once:
// when the event loop has answered the first request (what was being typed
// is written by then), the second SIGINT takes its default action there and
// then; before that, the loop first answers the request and then ends the
// process, and a third SIGINT ends it at once whatever the loop is doing.
//
// A signal that was ignored when the object was made (SIGHUP under nohup)
// stays ignored.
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
  // Delivered from the event loop, once, for the first signal taken; its
  // slots (on the loop's thread) have run before a repeated Ctrl+C may end
  // the process.
  void quit_requested(int signal_number);

 private:
  void _read_pipe();

  QSocketNotifier* _notifier = nullptr;
  int _received = 0;
};
