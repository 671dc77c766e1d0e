// The action thread: a call stack of the -K size in a mapping of our own, a PROT_NONE guard region
// below it, and an alternate signal stack for the fault handler.
//
// On an overflow the handler runs on the alternate stack of the faulting thread. It only does
// async-signal-safe things: it marks the overflow, posts the semaphore the main thread waits on,
// and parks the faulting thread for good. The main thread, on its own healthy stack, then
// flushes, reports and exits, as flushing cannot be done inside a signal handler.

#include "bench/runtime/Stack.hpp"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cxxabi.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include "bench/runtime/Handler.hpp"

namespace Runtime::detail {

namespace {

constexpr std::size_t kGuardSize = std::size_t{256} << 10;
constexpr std::size_t kAlternateStackSize = std::size_t{64} << 10;

// Written before the action thread starts; the handler only reads them.
std::atomic<std::uintptr_t> guardLow{0};
std::atomic<std::uintptr_t> guardHigh{0};
std::atomic<bool> overflowed{false};
sem_t finished;
struct sigaction previousSegv {};
struct sigaction previousBus {};

std::size_t pageSize() noexcept {
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t roundUp(std::size_t value, std::size_t unit) noexcept {
  const std::size_t rest = value % unit;
  if (rest == 0) return value;
  return value > SIZE_MAX - (unit - rest) ? SIZE_MAX - (SIZE_MAX % unit) : value + (unit - rest);
}

bool inGuard(std::uintptr_t address) noexcept {
  return address >= guardLow.load(std::memory_order_relaxed) &&
         address < guardHigh.load(std::memory_order_relaxed);
}

void onFault(int signal, siginfo_t* info, void* context) {
  // A fault (si_code > 0) in the guard region, or one taken with the stack pointer already in
  // it (a frame that starts below the stack), is the action thread running out of stack.
  bool overflow = inGuard(reinterpret_cast<std::uintptr_t>(info->si_addr));
#if defined(__x86_64__)
  if (!overflow && context != nullptr) {
    const auto* machine = &static_cast<ucontext_t*>(context)->uc_mcontext;
    overflow = inGuard(static_cast<std::uintptr_t>(machine->gregs[REG_RSP]));
  }
#endif
  if (overflow && info->si_code > 0) {
    overflowed.store(true, std::memory_order_relaxed);
    ::sem_post(&finished);
    for (;;)
      ::pause();
  }
  // Anything else goes back to the action in place before: returning re-runs the faulting
  // instruction under it; a signal sent by someone is sent again.
  ::sigaction(signal, signal == SIGSEGV ? &previousSegv : &previousBus, nullptr);
  if (info->si_code <= 0) ::raise(signal);
}

struct Context {
  const std::function<void()>* action;
  void* alternateStack;
  std::exception_ptr failure;
  bool completed = false;
};

// Restores the thread's previous alternate stack (a sanitizer's runtime may have set one up and
// unmaps whatever is installed when the thread ends) and wakes the main thread, however the
// thread ends.
struct ThreadEnd {
  stack_t previous{};
  bool restore = false;
  ~ThreadEnd() {
    if (restore) ::sigaltstack(&previous, nullptr);
    ::sem_post(&finished);
  }
};

void* runAction(void* argument) {
  auto& context = *static_cast<Context*>(argument);
  ThreadEnd end;
  stack_t alternate{};
  alternate.ss_sp = context.alternateStack;
  alternate.ss_size = kAlternateStackSize;
  end.restore = ::sigaltstack(&alternate, &end.previous) == 0;
  try {
    (*context.action)();
  } catch (abi::__forced_unwind&) {
    throw;  // pthread_exit or cancellation: must go on, and leaves `completed` false
  } catch (...) {
    context.failure = std::current_exception();
  }
  context.completed = true;
  return nullptr;
}

void* mapOrThrow(std::size_t bytes, const char* what) {
  void* region = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (region == MAP_FAILED) {
    throw std::system_error(errno, std::system_category(),
                            "cannot reserve " + std::to_string(bytes) + " bytes for " + what);
  }
  return region;
}

}  // namespace

std::size_t stackSizeFor(std::size_t limit) noexcept {
  const std::size_t size = roundUp(limit, pageSize());
  return size < kMinimumStack ? kMinimumStack : size;
}

void installOverflowHandler() {
  struct sigaction action {};
  action.sa_sigaction = onFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGSEGV, &action, &previousSegv) != 0 ||
      ::sigaction(SIGBUS, &action, &previousBus) != 0) {
    throw std::system_error(errno, std::system_category(), "cannot install the fault handler");
  }
}

std::exception_ptr runOnStack(std::size_t limit, const std::function<void()>& action) {
  const std::size_t size = stackSizeFor(limit);
  const std::size_t guard = roundUp(kGuardSize, pageSize());
  if (size > SIZE_MAX - guard) {
    throw std::system_error(ENOMEM, std::system_category(),
                            "cannot reserve " + std::to_string(size) + " bytes for the call stack");
  }
  auto* region = static_cast<char*>(mapOrThrow(guard + size, "the call stack"));
  if (::mprotect(region, guard, PROT_NONE) != 0) {
    throw std::system_error(errno, std::system_category(), "cannot protect the stack guard");
  }
  void* alternateStack = mapOrThrow(kAlternateStackSize, "the signal stack");
  guardLow.store(reinterpret_cast<std::uintptr_t>(region), std::memory_order_relaxed);
  guardHigh.store(reinterpret_cast<std::uintptr_t>(region + guard), std::memory_order_relaxed);
  ::sem_init(&finished, 0, 0);

  Context context{&action, alternateStack, nullptr};
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setstack(&attributes, region + guard, size);
  pthread_t thread;
  const int error = ::pthread_create(&thread, &attributes, runAction, &context);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) {
    throw std::system_error(error, std::system_category(), "cannot start the main action's thread");
  }

  while (::sem_wait(&finished) != 0) {
  }
  if (overflowed.load(std::memory_order_relaxed)) endStackOverflow(size);
  ::pthread_join(thread, nullptr);
  ::munmap(alternateStack, kAlternateStackSize);
  ::munmap(region, guard + size);
  if (!context.completed) return std::make_exception_ptr(ThreadAbandoned{});
  return context.failure;
}

}  // namespace Runtime::detail
