#include "common/quit_signals.h"

#include "common/console.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

constexpr std::array<int, 3> QUIT_SIGNALS{SIGTERM, SIGHUP, SIGINT};

// Shared with the handler, which may touch nothing else.
int pipe_ends[2] = {-1, -1};
volatile std::sig_atomic_t first_signal = 0;

// The actions in force before, put back when the object goes.
std::array<struct sigaction, QUIT_SIGNALS.size()> previous{};
std::array<bool, QUIT_SIGNALS.size()> installed{};

extern "C" void on_quit_signal(int number) {
  if (first_signal != 0) {
    // Asked again while ending: the default action, at once. The signal
    // is blocked while its handler runs, so it is taken on return.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
    ::raise(number);
    return;
  }
  first_signal = number;
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(pipe_ends[1], &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    print_line(QStringLiteral("[Session] Could not watch for the end of the session: ") +
               QString::fromLocal8Bit(std::strerror(errno)));
    pipe_ends[0] = pipe_ends[1] = -1;
    return;
  }
  first_signal = 0;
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
  for (int& end : pipe_ends) {
    if (end >= 0) ::close(end);
    end = -1;
  }
}

void QuitSignals::_read_pipe() {
  unsigned char byte = 0;
  while (::read(pipe_ends[0], &byte, 1) == 1) {
    if (_received != 0) continue;
    _received = byte;
    emit quit_requested(_received);
  }
}
