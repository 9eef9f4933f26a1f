#include "desktop_session.h"

#include "app.h"
#include "common/quit_signals.h"
#include "project/sqlite_db.h"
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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// What is being typed is written, the preferences saved, the project
// closed, and the process leaves at once with status 1: the program's
// threads may still be drawing, and exit() would tear down under them what
// they draw with. On the loop's thread only.
[[noreturn]] void leave_without_the_display() {
  writing_thread = QThread::currentThread();
  if (MainWindow* window = window_in_loop.exchange(nullptr)) window->write_before_exit();
  std::fflush(nullptr);
  std::_Exit(1);
}

// What the write before leaving may wait for, and so how long the other
// threads wait for it.
//
// The write (leave_without_the_display) waits for SQLite and for nothing
// else: no event loop, no dialog, no other thread, no display. Each of its
// statements waits at most SQLite's busy timeout, while another program
// holds the file.
//
// A thread that finds the display gone while the loop's thread is inside an
// event has the write posted to the loop, which takes it up once that event
// is over. The event's work waits for nothing but SQLite either: a command
// writes the file in a few statements, each waiting at most the busy
// timeout, and one that fails shows a message box, whose own loop takes the
// write up at once. Beside the waits, its own work takes a moment (an undo
// of thousands of words is the longest).
//
// So a thread that finds the display gone waits for the write to be taken
// up for as long as several such waits and that work together
// (TAKE_UP_WITHIN), then for the write itself (WRITE_WITHIN): the write is
// never cut short by Qt leaving from that thread. A loop's thread that has
// not taken the write up by then is waiting for something that will not
// come, and the platform's own way of leaving goes on.
constexpr std::chrono::milliseconds TAKE_UP_WITHIN{6 * SqliteDb::BUSY_TIMEOUT_MS};
constexpr std::chrono::milliseconds WRITE_WITHIN{4 * SqliteDb::BUSY_TIMEOUT_MS};

// The loop's thread writes, and then ends the process: another thread that
// logs meanwhile (and would leave as soon as its message returns) waits for
// that.
void wait_for_the_write() {
  using namespace std::chrono_literals;
  const auto written_by = std::chrono::steady_clock::now() + WRITE_WITHIN;
  while (std::chrono::steady_clock::now() < written_by) std::this_thread::sleep_for(10ms);
}

// Another thread found the display gone and leaves as soon as its warning
// returns: the loop's thread is asked to write first.
void leave_from_another_thread() {
  using namespace std::chrono_literals;
  QMetaObject::invokeMethod(
      qApp,
      [] {
        if (window_in_loop.load()) leave_without_the_display();
      },
      Qt::QueuedConnection);
  const auto give_up = std::chrono::steady_clock::now() + TAKE_UP_WITHIN;
  while (!writing_thread.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
  if (writing_thread.load()) wait_for_the_write();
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
    if (writer != QThread::currentThread()) wait_for_the_write();
    return;
  }
  if ((type != QtWarningMsg && type != QtCriticalMsg) || !window_in_loop.load() || !display_lost()) return;
  if (on_the_loops_thread()) leave_without_the_display();
  leave_from_another_thread();
}

void let_default_warnings_through(QLoggingCategory* category) {
  if (earlier_category_filter) earlier_category_filter(category);
  if (is_default_category(category->categoryName())) {
    default_warnings_shown = category->isWarningEnabled();
    category->setEnabled(QtWarningMsg, true);
  }
}

// What the program put on the clipboard goes to the desktop's clipboard
// manager, so that it can still be pasted once the program has gone: the
// platform's clipboard is taken down alone, as the application's end would
// take it down. On X11 it asks the manager to save what it holds
// (SAVE_TARGETS), hands it over, and waits for the manager's word, for a
// few seconds at most. Elsewhere there is nothing to hand over: a Wayland
// manager takes the clipboard as it changes.
void hand_the_clipboard_over() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  if (QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration())
    delete platform->clipboard();  // the process leaves next: nothing uses it again
}

// The session has ended and every loop has returned: what is typed is
// written, the preferences stored and the project closed, the clipboard
// handed over, and then the process leaves with `status`. Work let go on
// the way out (an export stopped with its dialog) ends first, so that its
// files are whole or absent. Nothing else is waited for or taken down: the
// window's thousands of rows, the clue preview's layout and a layout under
// way (stopped, at its next word) hold nothing but memory, and the system
// takes that back at once, where taking them down one by one took seconds
// for a long list.
[[noreturn]] void leave_at_the_session_end(MainWindow& window, int status) {
  window.finish_session();
  BackgroundJob::wait_for_work_let_go();
  hand_the_clipboard_over();
  std::fflush(nullptr);
  std::_Exit(status);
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
  earlier_message_handler = qInstallMessageHandler(watch_for_the_display);
  earlier_category_filter = QLoggingCategory::installFilter(let_default_warnings_through);
  static const bool exit_watched = std::atexit(leave_from_inside_the_loop) == 0;
  (void)exit_watched;
  const int status = QApplication::exec();
  QLoggingCategory::installFilter(earlier_category_filter);
  qInstallMessageHandler(earlier_message_handler.load());
  window_in_loop = nullptr;
  if (!_window.session_ending()) return status;
  leave_at_the_session_end(_window, status);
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
