// The guard on std::cout and the flushing of the standard streams at the end of a run.

#include "bench/runtime/Output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <new>
#include <streambuf>

#include "bench/runtime/Report.hpp"

namespace Runtime::detail {

namespace {

std::atomic<int> firstError{0};
std::atomic<bool> armed{false};

int recordError(int error) noexcept {
  int expected = 0;
  return firstError.compare_exchange_strong(expected, error, std::memory_order_relaxed) ? error
                                                                                        : expected;
}

// Passes every write on to the stream std::cout had before (the stdio-synchronised one, so output
// keeps its order with stdio). It keeps no buffer of its own: each failure is seen at the call
// that caused it, while errno still holds its reason.
class Guard final : public std::streambuf {
 public:
  explicit Guard(std::streambuf* inner) noexcept : inner_(inner) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    errno = 0;
    const int_type result = inner_->sputc(traits_type::to_char_type(c));
    if (traits_type::eq_int_type(result, traits_type::eof())) fail();
    return result;
  }

  std::streamsize xsputn(const char_type* text, std::streamsize count) override {
    errno = 0;
    const std::streamsize written = inner_->sputn(text, count);
    if (written < count) fail();
    return written;
  }

  int sync() override {
    errno = 0;
    const int result = inner_->pubsync();
    if (result != 0) fail();
    return result;
  }

 private:
  void fail() {
    const int error = recordError(errno != 0 ? errno : EIO);
    // The stream catches this and, as its exception mask has badbit, throws it on unchanged.
    if (armed.load(std::memory_order_relaxed)) throw StdoutFailure{error};
  }

  std::streambuf* inner_;
};

// Never destroyed: std::cout may still flush through it while the process exits.
alignas(Guard) unsigned char guardStorage[sizeof(Guard)];
Guard* guard = nullptr;

// A write end whose reader is gone reports POLLERR.
int probeError() noexcept {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  if (::poll(&out, 1, 0) == 1 && (out.revents & POLLERR)) return EPIPE;
  return EIO;
}

void flushWithin(std::FILE* stream, int kAttempts) noexcept {
  for (int i = 0; i < kAttempts; ++i) {
    if (::ftrylockfile(stream) == 0) {
      ::fflush_unlocked(stream);
      ::funlockfile(stream);
      return;
    }
    const timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

void reserveStandardStreams() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number, which is `fd`, since the lower ones are open.
    const int placeholder = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (placeholder >= 0 && placeholder != fd) ::close(placeholder);
  }
}

void armStdoutGuard() {
  if (guard == nullptr) {
    guard = new (guardStorage) Guard(std::cout.rdbuf());
    std::cout.rdbuf(guard);
  }
  armed.store(true, std::memory_order_relaxed);
  std::cout.exceptions(std::ios::badbit);
}

void disarmStdoutGuard() noexcept {
  armed.store(false, std::memory_order_relaxed);
  std::cout.exceptions(std::ios::goodbit);
}

int stdoutRunError() noexcept {
  return firstError.load(std::memory_order_relaxed);
}

int flushStdout() noexcept {
  disarmStdoutGuard();
  int error = 0;
  errno = 0;
  std::cout.flush();
  if (std::cout.bad()) error = errno;
  errno = 0;
  if (std::fflush(stdout) != 0 && error == 0) error = errno;
  if (error == 0 && !std::cout.bad() && !std::ferror(stdout)) return 0;
  if (error == 0) error = stdoutRunError();
  return error != 0 ? error : probeError();
}

void flushStandardStreamsCarefully() noexcept {
  constexpr int kAttempts = 500;  // about half a second each
  flushWithin(stdout, kAttempts);
  flushWithin(stderr, kAttempts);
}

void reportStdoutError(int error) noexcept {
  const char* reason = ::strerrordesc_np(error);
  char line[160];
  std::snprintf(line, sizeof line, "cannot write to standard output: %s",
                reason != nullptr ? reason : "unknown error");
  writeReport({line});
}

}  // namespace Runtime::detail
