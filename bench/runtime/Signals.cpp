// SIGPIPE, SIGINT and the end of the process by a signal.

#include "bench/runtime/Signals.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "bench/runtime/Output.hpp"
#include "bench/runtime/Report.hpp"

namespace Runtime::detail {

namespace {

constexpr int interruptedStatus = 252;

// Flushing is not safe inside a signal handler, so a thread of its own takes SIGINT with
// sigwait and does the work in an ordinary context.
void* waitForInterrupt(void*) {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  int received = 0;
  while (sigwait(&interrupt, &received) != 0 || received != SIGINT) {
  }
  flushStandardStreamsCarefully();
  endBySignal(SIGINT);
  writeReport({"interrupted"});
  ::_exit(interruptedStatus);
}

}  // namespace

void ignoreBrokenPipe() noexcept {
  ::signal(SIGPIPE, SIG_IGN);
}

void watchInterrupt() {
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;

  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &interrupt, nullptr)) {
    throw std::system_error(error, std::system_category(), "cannot block SIGINT");
  }
  pthread_t watcher;
  if (const int error = ::pthread_create(&watcher, nullptr, waitForInterrupt, nullptr)) {
    throw std::system_error(error, std::system_category(), "cannot start the interrupt thread");
  }
  ::pthread_detach(watcher);
}

void endBySignal(int signal) noexcept {
  switch (signal) {
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
      return;
    default:
      break;
  }
  sigset_t only;
  sigemptyset(&only);
  if (sigaddset(&only, signal) != 0) return;  // no signal, or one the C library keeps for itself
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signal, &defaultAction, nullptr);  // fails only for SIGKILL, which needs none
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  // raise directs the signal at this thread, where it is now unblocked, so no other thread's
  // mask or sigwait can take it first.
  ::raise(signal);
}

}  // namespace Runtime::detail
