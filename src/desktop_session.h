#pragma once
// Every way the desktop ends the program, answered for the main window:
// - SIGTERM, SIGHUP and SIGINT (QuitSignals) end it in order, without a
//   question: the field being edited is written, every loop returns, the
//   preferences are stored and the project closed, what the program put on
//   the clipboard goes to the desktop's clipboard manager (waited for half
//   a second at most), and the process leaves at once, without taking the
//   window down; so does the window's closing (Quit), once it has closed;
// - the session manager (XSMP on X11): its save request writes the field
//   being edited and asks whether to save unsaved changes only when the
//   manager lets the program talk to the user (Cancel there cancels the
//   logout); its order to die ends the program as a signal does;
// - the display's connection lost, on X11 or on Wayland: Qt warns and then
//   leaves, by exit() from inside the event loop on X11 while the program's
//   threads still draw, by _exit() from whichever thread found it on
//   Wayland. At the first warning on any thread with the connection broken,
//   the window's thread writes the field being edited and the preferences
//   and closes the project (a warning on another thread waits for it), and
//   the process leaves at once with status 1. This does not hang on the
//   wording of Qt's message nor on the logging rules. A thread of its own
//   watches the connection too, for a window's thread that is busy: the
//   process leaves within a few seconds of the display's loss whatever that
//   thread does, without its write when it is still busy then, and with the
//   project's lock file removed. A display lost as the loop returns for
//   another end (a signal with a question open) is answered by the window's
//   thread as it leaves: it writes and closes, and leaves with status 1.

#include <QObject>

class MainWindow;
class QSessionManager;
class QuitSignals;

class DesktopSession : public QObject {
  Q_OBJECT

 public:
  // Watches for the end of the session on behalf of `window`; both must
  // outlive this object. Made once the application object exists.
  DesktopSession(MainWindow& window, QuitSignals& quit_signals);
  ~DesktopSession() override;
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Shows the window and runs the event loop. When the loop has returned
  // for the end of the session, or because the window has closed, it does
  // not return: the window's work is finished without a question at the
  // session's end (see MainWindow::finish_session), the clipboard handed
  // over, and the process leaves with the loop's result. Otherwise (the
  // window still open) it returns the loop's result.
  int run();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _commit_data(QSessionManager& manager);

  MainWindow& _window;
};
