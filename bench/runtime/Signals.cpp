// SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP and the end of the process by a signal.

#include "bench/runtime/Signals.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "bench/runtime/Output.hpp"
#include "bench/runtime/Report.hpp"
#include "bench/runtime/Runtime.hpp"

namespace Runtime {

namespace {

std::atomic<SignalCleanup> signalCleanup{nullptr};

}  // namespace

void setSignalCleanup(SignalCleanup cleanup) noexcept {
  signalCleanup.store(cleanup);
}

namespace detail {

namespace {

constexpr int kInterruptedStatus = 252;
constexpr int watchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The watched signals that were not ignored at start-up.
sigset_t watched;

// Flushing is not safe inside a signal handler, so a thread of its own takes the watched signals
// with sigwait and does the work in an ordinary context.
void* waitForSignals(void*) {
  int received = 0;
  while (sigwait(&watched, &received) != 0) {
  }
  // Only the user's interrupt keeps what was printed; SIGTERM and SIGHUP end the process as
  // their default action would, with the temporary files removed.
  if (received == SIGINT) flushStandardStreamsCarefully();
  runSignalCleanup();
  endBySignal(received);
  writeReport({"interrupted"});
  ::_exit(kInterruptedStatus);
}

}  // namespace

void ignoreBrokenPipe() noexcept {
  ::signal(SIGPIPE, SIG_IGN);
}

void ignoreFileSizeSignal() noexcept {
  ::signal(SIGXFSZ, SIG_IGN);
}

void watchInterrupt() {
  sigemptyset(&watched);
  for (int signal : watchedSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&watched, signal);
  }
  if (sigisemptyset(&watched)) return;

  if (const int error = ::pthread_sigmask(SIG_BLOCK, &watched, nullptr)) {
    throw std::system_error(error, std::system_category(), "cannot block the interrupt signals");
  }
  pthread_t watcher;
  if (const int error = ::pthread_create(&watcher, nullptr, waitForSignals, nullptr)) {
    throw std::system_error(error, std::system_category(), "cannot start the interrupt thread");
  }
  ::pthread_detach(watcher);
}

void runSignalCleanup() noexcept {
  if (const SignalCleanup cleanup = signalCleanup.load()) cleanup();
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

}  // namespace detail

}  // namespace Runtime
