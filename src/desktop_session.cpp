#include "desktop_session.h"

#include "app.h"
#include "common/quit_signals.h"
#include "project/project_lock.h"
#include "ui/long_task.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif
#include <private/qguiapplication_p.h>
#include <qpa/qplatformclipboard.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The window whose typing the loss of the display must not lose, set while
// its event loop runs, and the message handler before the program's own:
// read by the message handler on whatever thread logs.
std::atomic<MainWindow*> window_in_loop{nullptr};
std::atomic<QtMessageHandler> earlier_message_handler{nullptr};
QLoggingCategory::CategoryFilter earlier_category_filter = nullptr;
// Whether the logging rules show the warnings of Qt's default category;
// the filter below lets them all through to the handler, which then prints
// only these.
std::atomic<bool> default_warnings_shown{true};
// The connection to the display, whichever system it is (the other is
// null), taken on the loop's thread as the loop starts.
std::atomic<xcb_connection_t*> x11_connection{nullptr};
std::atomic<wl_display*> wayland_connection{nullptr};
// The thread that writes before the process leaves, once it has begun.
std::atomic<QThread*> writing_thread{nullptr};

bool is_default_category(const char* name) { return name == nullptr || std::strcmp(name, "default") == 0; }

void take_the_display_connection() {
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) x11_connection = x11->connection();
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    if (QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface())
      wayland_connection = static_cast<wl_display*>(native->nativeResourceForIntegration("display"));
}

// Whether the connection to the display has broken. The platform checks
// the same, warns and leaves, by exit() on X11, by _exit() on Wayland, on
// whichever thread found it.
bool display_lost() {
  xcb_connection_t* x11 = x11_connection;
  wl_display* wayland = wayland_connection;
  return (x11 && xcb_connection_has_error(x11) != 0) || (wayland && wl_display_get_error(wayland) != 0);
}

bool on_the_loops_thread() {
  MainWindow* window = window_in_loop;
  return window && QThread::currentThread() == window->thread();
}

// How long the process may stay once the display has been found gone,
// however busy the window's thread: the write that it takes up meanwhile
// (leave_without_the_display) waits for SQLite and for nothing else, a
// moment unless another program holds the file; the window's thread takes
// it up as soon as the event it is inside is over, and a message box's own
// loop takes it up at once. A window's thread still busy at the end of it
// (a long undo, a file held for longer than SQLite waits) is left to it:
// the process leaves without that write, and its lock files go with it, so
// that the project can be opened again at once.
constexpr std::chrono::milliseconds LEAVE_WITHIN{8'000};

// When the process leaves at the latest: set by the first thread that finds
// the display gone, and the same for every thread after it.
std::chrono::steady_clock::time_point leave_deadline() {
  static const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + LEAVE_WITHIN;
  return deadline;
}

// On any thread but the loop's: the loop's thread writes and then ends the
// process, which this thread waits for until the deadline. It then ends the
// process itself, taking the project's lock files away first, and touching
// nothing that the loop's thread may hold (not even the standard streams,
// which that thread may be printing to).
[[noreturn]] void leave_by_the_deadline() {
  using namespace std::chrono_literals;
  const auto deadline = leave_deadline();
  while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ProjectLock::remove_held_files();
  std::_Exit(1);
}

// What is being typed is written, the preferences saved, the project
// closed, and the process leaves at once with status 1: the program's
// threads may still be drawing, and exit() would tear down under them what
// they draw with. On the loop's thread only.
[[noreturn]] void leave_without_the_display() {
  leave_deadline();
  writing_thread = QThread::currentThread();
  if (MainWindow* window = window_in_loop.exchange(nullptr)) window->write_before_exit();
  std::fflush(nullptr);
  std::_Exit(1);
}

// Another thread found the display gone (Qt leaves from that thread as soon
// as its warning returns): the loop's thread is asked, once, to write and
// leave, and this thread waits for it until the deadline.
[[noreturn]] void leave_from_another_thread() {
  static const bool asked = [] {
    leave_deadline();
    QMetaObject::invokeMethod(
        qApp,
        [] {
          if (window_in_loop.load()) leave_without_the_display();
        },
        Qt::QueuedConnection);
    return true;
  }();
  (void)asked;
  leave_by_the_deadline();
}

// Qt's warning before it leaves comes while everything still stands. Any
// warning, on any thread, is the moment to look at the connection, so that
// neither the warning's wording nor the logging rules matter. Once the
// loop's thread writes, a message from any other thread waits for it: the
// platform may leave on that thread right after its warning.
void watch_for_the_display(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const bool hidden = type == QtWarningMsg && is_default_category(context.category) && !default_warnings_shown;
  if (const QtMessageHandler earlier = earlier_message_handler; !hidden && earlier) earlier(type, context, message);
  if (QThread* const writer = writing_thread) {
    if (writer != QThread::currentThread()) leave_by_the_deadline();
    return;
  }
  if ((type != QtWarningMsg && type != QtCriticalMsg) || !window_in_loop.load() || !display_lost()) return;
  if (on_the_loops_thread()) leave_without_the_display();
  leave_from_another_thread();
}

// Watches the display's connection from a thread of its own while the event
// loop runs. On X11 only the window's thread finds the connection broken,
// once back in its loop, and a busy one would keep the process and its
// project's lock for as long as it is busy: this thread finds the display
// gone as the connection hangs up, and sees to it that the process leaves
// within LEAVE_WITHIN all the same.
class DisplayWatch {
 public:
  DisplayWatch() = default;
  ~DisplayWatch() { stop(); }
  DisplayWatch(const DisplayWatch&) = delete;
  DisplayWatch& operator=(const DisplayWatch&) = delete;

  // Watches the connection's socket, `display` (nothing when negative).
  void start(int display) {
    if (display < 0 || ::pipe2(_wake.data(), O_CLOEXEC) != 0) return;
    _thread = std::thread([this, display, stop = _wake[0]] {
      // Asking for no events: the socket's data stays the platform's, and
      // only its hanging up or an error wakes this thread.
      std::array<pollfd, 2> watched{{{display, 0, 0}, {stop, POLLIN, 0}}};
      while (::poll(watched.data(), watched.size(), -1) < 0 && errno == EINTR) {
      }
      if (watched[1].revents != 0 || (watched[0].revents & (POLLHUP | POLLERR)) == 0) return;
      {
        const std::lock_guard<std::mutex> lock(_mutex);
        // Once the loop has returned, the window's thread leaves on its own.
        if (_stopped || !window_in_loop.load()) return;
        _leaving = true;
      }
      leave_from_another_thread();
    });
  }

  // Once the loop has returned. A watch that found the display gone before
  // waits for the window's thread to write and leave, which that thread,
  // out of its loop, now does on its own: the watch is let go, and still
  // ends the process at the deadline if it has not gone by then. Joining
  // it would keep the window's thread from its writes until then.
  void stop() {
    if (!_thread.joinable()) return;
    bool leaving = false;
    {
      const std::lock_guard<std::mutex> lock(_mutex);
      _stopped = true;
      leaving = _leaving;
    }
    if (leaving) {
      _thread.detach();
      return;
    }
    const char byte = 0;
    while (::write(_wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    _thread.join();
    ::close(_wake[0]);
    ::close(_wake[1]);
  }

 private:
  std::array<int, 2> _wake{-1, -1};
  std::thread _thread;
  std::mutex _mutex;
  bool _stopped = false;  // the loop has returned
  bool _leaving = false;  // the watch found the display gone while it ran
};

// The socket of the connection to the display, or -1.
int display_socket() {
  if (xcb_connection_t* x11 = x11_connection) return xcb_get_file_descriptor(x11);
  if (wl_display* wayland = wayland_connection) return wl_display_get_fd(wayland);
  return -1;
}

void let_default_warnings_through(QLoggingCategory* category) {
  if (earlier_category_filter) earlier_category_filter(category);
  if (is_default_category(category->categoryName())) {
    default_warnings_shown = category->isWarningEnabled();
    category->setEnabled(QtWarningMsg, true);
  }
}

// How long the clipboard's hand-over may keep the process. A clipboard
// manager takes what it is handed within milliseconds; Qt waits for its
// word for up to five seconds, which a manager that never answers (hung,
// or busy elsewhere) would add to every end.
constexpr std::chrono::milliseconds HAND_OVER_WITHIN{500};

// What the program put on the clipboard goes to the desktop's clipboard
// manager, so that it can still be pasted once the program has gone, and
// then the process leaves with `status`: the platform's clipboard is taken
// down alone, as the application's end would take it down. On X11 it asks
// the manager to save what it holds (SAVE_TARGETS), hands it over, and
// waits for the manager's word; a thread of its own ends the process at
// HAND_OVER_WITHIN if that word has not come by then. Everything of the
// user's is written before. Elsewhere there is nothing to hand over: a
// Wayland manager takes the clipboard as it changes.
[[noreturn]] void hand_the_clipboard_over_and_leave(int status) {
  std::fflush(nullptr);
  QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
  if (platform && QGuiApplication::platformName() == QLatin1String("xcb")) {
    try {
      std::thread([status] {
        std::this_thread::sleep_for(HAND_OVER_WITHIN);
        std::_Exit(status);
      }).detach();
    } catch (const std::system_error&) {
      std::_Exit(status);  // nothing would bound the wait
    }
    delete platform->clipboard();  // the process leaves next: nothing uses it again
  }
  std::_Exit(status);
}

// Every loop has returned, for the end of the session or because the
// window has closed: what is typed is written, the preferences stored and
// the project closed (at the session's end here, without a question; the
// window's closing did it already), the clipboard handed over, and then
// the process leaves with `status`. Work let go on the way out (an export
// stopped with its dialog) ends first, so that its files are whole or
// absent. Nothing else is waited for or taken down: the window's thousands
// of rows, the clue preview's layout and a layout under way (stopped, at
// its next word) hold nothing but memory, and the system takes that back
// at once, where taking them down one by one took seconds for a long list.
// When the display has gone meanwhile (found as the loop returned, or by
// now), nothing is drawn or handed over, and the process leaves with
// status 1, as when the display's loss ends it in its loop.
[[noreturn]] void leave_once_the_loop_has_returned(MainWindow& window, int status) {
  if (display_lost()) {
    if (window.session_ending()) window.write_before_exit();
    BackgroundJob::wait_for_work_let_go();
    std::fflush(nullptr);
    std::_Exit(1);
  }
  if (window.session_ending()) window.finish_session();
  BackgroundJob::wait_for_work_let_go();
  hand_the_clipboard_over_and_leave(status);
}

// exit() called from inside the event loop, on its thread, without a
// warning first (another display system that leaves so).
void leave_from_inside_the_loop() {
  if (on_the_loops_thread()) leave_without_the_display();
}

}  // namespace

DesktopSession::DesktopSession(MainWindow& window, QuitSignals& quit_signals) : _window(window) {
  connect(&quit_signals, &QuitSignals::quit_requested, &window, [&window] { window.end_session(); });
  // A signal taken while the window was being built is answered as soon
  // as the loop runs.
  if (quit_signals.received() != 0) QTimer::singleShot(0, &window, [&window] { window.end_session(); });
  // The session manager's order to die reaches the program as the
  // application's Quit event.
  QCoreApplication::instance()->installEventFilter(this);
#ifndef QT_NO_SESSIONMANAGER
  connect(qApp, &QGuiApplication::commitDataRequest, this, &DesktopSession::_commit_data, Qt::DirectConnection);
#endif
}

DesktopSession::~DesktopSession() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

int DesktopSession::run() {
  _window.show();
  take_the_display_connection();
  window_in_loop = &_window;
  DisplayWatch display_watch;
  display_watch.start(display_socket());
  earlier_message_handler = qInstallMessageHandler(watch_for_the_display);
  earlier_category_filter = QLoggingCategory::installFilter(let_default_warnings_through);
  static const bool exit_watched = std::atexit(leave_from_inside_the_loop) == 0;
  (void)exit_watched;
  const int status = QApplication::exec();
  QLoggingCategory::installFilter(earlier_category_filter);
  qInstallMessageHandler(earlier_message_handler.load());
  window_in_loop = nullptr;
  display_watch.stop();
  if (!_window.session_ending() && _window.isVisible()) return status;
  leave_once_the_loop_has_returned(_window, status);
}

bool DesktopSession::eventFilter(QObject* watched, QEvent* event) {
  // Without a question, as for a signal. Once the window is closed, the
  // Quit event that follows is Qt's own, and goes on.
  if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && _window.isVisible() &&
      !_window.session_ending()) {
    _window.end_session();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void DesktopSession::_commit_data(QSessionManager& manager) {
#ifndef QT_NO_SESSIONMANAGER
  // Asking the manager whether the user may be asked waits for its answer:
  // only done when there is something to ask.
  if (!_window.commit_for_session([&manager] { return manager.allowsInteraction(); })) manager.cancel();
#else
  (void)manager;
#endif
}
