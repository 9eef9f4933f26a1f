#pragma once
// A disk that fills up, for the tests of the writers: while a FileSizeLimit
// lives, no file of this process can grow past `bytes` (a write beyond fails
// with EFBIG instead of raising SIGXFSZ).

#include <sys/resource.h>

#include <csignal>

namespace testutil {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    _ok = ::getrlimit(RLIMIT_FSIZE, &_old) == 0;
    _old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit low = _old;
    low.rlim_cur = bytes;
    _ok = _ok && ::setrlimit(RLIMIT_FSIZE, &low) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &_old);
    std::signal(SIGXFSZ, _old_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool active() const { return _ok; }

 private:
  struct rlimit _old {};
  void (*_old_handler)(int) = nullptr;
  bool _ok = false;
};

}  // namespace testutil
