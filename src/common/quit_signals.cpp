#include "common/quit_signals.h"

#include "common/console.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

constexpr std::array<int, 3> QUIT_SIGNALS{SIGTERM, SIGHUP, SIGINT};

// The byte that tells the loop that Ctrl+C was pressed again before it had
// answered the first request. Signal numbers are far below it.
constexpr unsigned char AGAIN = 0xFF;

// Shared with the handler, which may touch nothing else. The handler may
// run on any thread, so the flags are lock-free atomics.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
std::atomic<int> first_signal{0};
std::atomic<bool> interrupted{false};   // a SIGINT has been taken
std::atomic<bool> answered{false};      // the loop has answered the first request
std::atomic<bool> again_posted{false};  // AGAIN is on its way to the loop

// Made once for the life of the process and never closed: a handler still
// running on another thread as the object goes writes into this pipe, never
// into a file that has taken over a closed descriptor. Set before any
// handler is installed.
int pipe_ends[2] = {-1, -1};

// The actions in force before, put back when the object goes.
std::array<struct sigaction, QUIT_SIGNALS.size()> previous{};
std::array<bool, QUIT_SIGNALS.size()> installed{};

// The signal's default action, at once. Called from the handler, the signal
// is blocked until it returns and is taken then.
void end_at_once(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(number, &action, nullptr);
  ::raise(number);
}

void post(unsigned char byte) { [[maybe_unused]] const ssize_t written = ::write(pipe_ends[1], &byte, 1); }

extern "C" void on_quit_signal(int number) {
  const int saved = errno;
  const bool interrupted_again = number == SIGINT && interrupted.exchange(true);
  int none = 0;
  if (first_signal.compare_exchange_strong(none, number)) post(static_cast<unsigned char>(number));
  if (interrupted_again) {
    // Once the loop has answered, what was typed is written: end now.
    // Before that, the loop answers and then ends; pressed once more, the
    // loop is not answering, and the process ends now.
    if (answered.load() || again_posted.exchange(true))
      end_at_once(number);
    else
      post(AGAIN);
  }
  // Any other signal after the first is the same request, on its way.
  errno = saved;
}

bool make_pipe() {
  if (pipe_ends[0] >= 0) {
    unsigned char byte = 0;
    while (::read(pipe_ends[0], &byte, 1) == 1) {
    }
    return true;
  }
  return ::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) == 0;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  if (!make_pipe()) {
    print_line(QStringLiteral("[Session] Could not watch for the end of the session: ") +
               QString::fromLocal8Bit(std::strerror(errno)));
    pipe_ends[0] = pipe_ends[1] = -1;
    return;
  }
  first_signal = 0;
  interrupted = false;
  answered = false;
  again_posted = false;
  _notifier = new QSocketNotifier(pipe_ends[0], QSocketNotifier::Read, this);
  connect(_notifier, &QSocketNotifier::activated, this, &QuitSignals::_read_pipe);
  for (std::size_t i = 0; i < QUIT_SIGNALS.size(); ++i) {
    installed[i] = false;
    if (::sigaction(QUIT_SIGNALS[i], nullptr, &previous[i]) != 0) continue;
    if (previous[i].sa_handler == SIG_IGN) continue;  // ignored by whoever started us: it stays so
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed[i] = ::sigaction(QUIT_SIGNALS[i], &action, nullptr) == 0;
  }
}

QuitSignals::~QuitSignals() {
  for (std::size_t i = 0; i < QUIT_SIGNALS.size(); ++i)
    if (installed[i]) ::sigaction(QUIT_SIGNALS[i], &previous[i], nullptr);
  installed = {};
  delete _notifier;
}

void QuitSignals::_read_pipe() {
  unsigned char byte = 0;
  bool again = false;
  bool first = false;
  while (::read(pipe_ends[0], &byte, 1) == 1) {
    if (byte == AGAIN) {
      again = true;
    } else if (_received == 0) {
      _received = byte;
      first = true;
    }
  }
  if (first) emit quit_requested(_received);
  if (_received != 0) answered = true;
  if (again) end_at_once(SIGINT);
}
