#include "desktop_session.h"

#include "app.h"
#include "common/quit_signals.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif
#if __has_include(<xcb/xcb.h>) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define LORVI_WATCH_X11 1
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The window whose typing the loss of the display must not lose; set while
// its event loop runs, read on the loop's thread.
MainWindow* window_in_loop = nullptr;
QtMessageHandler earlier_message_handler = nullptr;
QLoggingCategory::CategoryFilter earlier_category_filter = nullptr;
// Whether the logging rules show the warnings of Qt's default category;
// the filter below lets them all through to the handler, which then prints
// only these.
std::atomic<bool> default_warnings_shown{true};

bool is_default_category(const char* name) { return name == nullptr || std::strcmp(name, "default") == 0; }

// Whether the connection to the display has broken. Qt checks the same at
// each turn of its event loop, warns and leaves by exit().
bool display_lost() {
#ifdef LORVI_WATCH_X11
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  return connection && xcb_connection_has_error(connection) != 0;
#else
  return false;
#endif
}

bool on_the_loops_thread() { return window_in_loop && QThread::currentThread() == window_in_loop->thread(); }

// What is being typed is written, the project closed, and the process
// leaves at once: the program's threads may still be drawing, and exit()
// would tear down under them what they draw with.
[[noreturn]] void leave_without_the_display() {
  MainWindow* window = std::exchange(window_in_loop, nullptr);
  window->write_before_exit();
  std::fflush(nullptr);
  std::_Exit(1);
}

// Qt's warning before it leaves comes while everything still stands. Any
// warning on the loop's thread is the moment to look at the connection, so
// that neither the warning's wording nor the logging rules matter.
void watch_for_the_display(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const bool hidden = type == QtWarningMsg && is_default_category(context.category) && !default_warnings_shown;
  if (!hidden && earlier_message_handler) earlier_message_handler(type, context, message);
  if ((type == QtWarningMsg || type == QtCriticalMsg) && on_the_loops_thread() && display_lost())
    leave_without_the_display();
}

void let_default_warnings_through(QLoggingCategory* category) {
  if (earlier_category_filter) earlier_category_filter(category);
  if (is_default_category(category->categoryName())) {
    default_warnings_shown = category->isWarningEnabled();
    category->setEnabled(QtWarningMsg, true);
  }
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
  window_in_loop = &_window;
  earlier_message_handler = qInstallMessageHandler(watch_for_the_display);
  earlier_category_filter = QLoggingCategory::installFilter(let_default_warnings_through);
  static const bool exit_watched = std::atexit(leave_from_inside_the_loop) == 0;
  (void)exit_watched;
  const int status = QApplication::exec();
  QLoggingCategory::installFilter(earlier_category_filter);
  qInstallMessageHandler(earlier_message_handler);
  window_in_loop = nullptr;
  if (_window.session_ending()) _window.close();
  return status;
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
