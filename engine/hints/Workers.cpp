#include "engine/hints/Workers.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/hints/Hints.hpp"
#include "engine/hints/Slots.hpp"
#include "engine/hints/Threads.hpp"

namespace Lib::hints {

namespace detail {

constinit SleeperCount gSleepers;

namespace {

constexpr int kDefaultThreads = 4;
constexpr int kMaxThreads = 512;
// How long an idle worker keeps looking before it sleeps.
constexpr std::chrono::microseconds kSpin{50};
// A sleeper looks again after this long even if nobody woke it. Wake-ups are by design allowed
// to be lost (see `offer`); this bounds what a lost one can cost, at a handful of wake-ups per
// second per idle worker.
constexpr long kSleepNanoseconds = 100'000'000;

// Bumped by every wake, so a worker that read it before announcing its sleep cannot miss a wake
// that comes after: the kernel refuses to sleep once the word has changed.
struct alignas(64) FutexWord {
  std::atomic<std::uint32_t> value{0};
};
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

constinit FutexWord gFutex;
constinit std::atomic<bool> gStop{false};     // the running workers are to return
constinit std::atomic<bool> gStarted{false};  // workers were started once (or the process exits)
constinit std::atomic<int> gThreadCount{kDefaultThreads};

long futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
                 timeout, nullptr, 0);
}

void futexWake(std::atomic<std::uint32_t>& word, int count) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr,
          nullptr, 0);
}

inline void cpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Takes one wake token if any is left. Seq_cst, like every operation on the sleep path: see
// `sleepOnce`.
bool takeToken() noexcept {
  std::uint32_t n = gSleepers.value.load(std::memory_order_seq_cst);
  while (n != 0) {
    if (gSleepers.value.compare_exchange_weak(n, n - 1, std::memory_order_seq_cst,
                                              std::memory_order_seq_cst)) {
      return true;
    }
  }
  return false;
}

bool workersMayTake() noexcept {
  return gMode.load(std::memory_order_relaxed) != testing::Mode::workersIdle;
}

// The mode is checked again after the take: the steal's acquire of bottom pairs with the
// offer's push, so a hint offered after `setMode(workersIdle)` is seen with that mode and left
// to its reader (dropped here, which the protocol allows).
void runTaken(ThreadRecord& self, Slot* slot) noexcept {
  if (!workersMayTake()) return;
  if (runHint(*slot)) self.workerRuns.add();
}

struct Scanner {
  int next;  // the pool the next scan starts at: the last one that gave something
};

// One look for work: the worker's own pool (it has one only if its record came from a thread
// that offered), then every other pool round-robin from where the last steal succeeded.
bool findAndRun(ThreadRecord& self, Scanner& scanner) noexcept {
  if (!workersMayTake()) return false;
  Slot* slot = nullptr;
  if (self.pool != nullptr && self.pool->take(slot)) {
    runTaken(self, slot);
    return true;
  }
  const int n = poolCount();
  if (n == 0) return false;
  if (scanner.next >= n) scanner.next = 0;
  for (int k = 0; k < n; ++k) {
    int i = scanner.next + k;
    if (i >= n) i -= n;
    Pool* pool = poolAt(i);
    if (pool == self.pool || pool->looksEmpty()) continue;
    for (;;) {
      const Steal result = pool->steal(slot);
      if (result == Steal::taken) {
        scanner.next = i;
        runTaken(self, slot);
        return true;
      }
      if (result == Steal::empty) break;
      // Lost to another thief: the pool may hold more, try it again.
    }
  }
  return false;
}

// Whether any pool has something a worker would take; the re-check after announcing a sleep.
bool anyWork() noexcept {
  if (!workersMayTake()) return false;
  const int n = poolCount();
  for (int i = 0; i < n; ++i) {
    if (!poolAt(i)->looksEmpty()) return true;
  }
  return false;
}

bool spinForWork(ThreadRecord& self, Scanner& scanner) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + kSpin;
  do {
    for (int i = 0; i < 32; ++i)
      cpuRelax();
    if (gStop.load(std::memory_order_relaxed)) return false;
    if (findAndRun(self, scanner)) return true;
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Sleeps until woken, or until the timeout; true when it timed out.
//
// The sleeper reads the futex word, then announces itself (a token), then looks for work once
// more, then waits for the word to change. A waker takes a token, then bumps the word, then
// wakes. All of it is seq_cst, so in the single order of these operations a waker that took
// our token bumps the word after we read it: either the kernel sees the changed word and does
// not sleep, or we are already queued and the wake finds us.
//
// A woken sleeper's token was taken by its waker. Leaving any other way (work found, timeout,
// changed word, signal) it takes back a token if one is left, so the count does not grow with
// workers that are awake.
bool sleepOnce() noexcept {
  const std::uint32_t word = gFutex.value.load(std::memory_order_seq_cst);
  gSleepers.value.fetch_add(1, std::memory_order_seq_cst);
  if (gStop.load(std::memory_order_seq_cst) || anyWork()) {
    takeToken();
    return false;
  }
  const timespec timeout{0, kSleepNanoseconds};
  if (futexWait(gFutex.value, word, &timeout) == 0) return false;
  const int error = errno;
  takeToken();
  return error == ETIMEDOUT;
}

void workerMain(int index) noexcept {
  ThreadRecord* self;
  try {
    self = &attachRecord();
  } catch (...) {
    return;  // out of memory: this worker does not run; readers compute what it would have
  }
  Scanner scanner{index};
  bool timedOut = false;
  // Acquire: pairs with the stopper's store; nothing else is handed over by it.
  while (!gStop.load(std::memory_order_acquire)) {
    if (findAndRun(*self, scanner)) {
      timedOut = false;
      continue;
    }
    // After a timeout nothing was offered for a while: look once and sleep again, no spinning.
    if (!timedOut && spinForWork(*self, scanner)) continue;
    timedOut = sleepOnce();
  }
}

// The running workers. Leaked on purpose: the atexit handler and late offers may use it during
// static destruction.
struct WorkerSet {
  std::mutex control;  // start, stop, exit
  std::vector<std::thread> threads;
  bool exiting = false;
  bool atexitRegistered = false;
};

WorkerSet& workerSet() {
  static WorkerSet* const instance = new WorkerSet;
  return *instance;
}

void stopLocked(WorkerSet& set) noexcept {
  if (set.threads.empty()) return;
  gStop.store(true, std::memory_order_seq_cst);
  gFutex.value.fetch_add(1, std::memory_order_seq_cst);
  futexWake(gFutex.value, INT_MAX);
  const std::thread::id self = std::this_thread::get_id();
  for (std::thread& thread : set.threads) {
    // `exit` called from inside a hint's work: that worker cannot join itself.
    if (thread.get_id() == self) {
      thread.detach();
    } else {
      thread.join();
    }
  }
  set.threads.clear();
  // The tokens of the joined workers are void; with none left an offer makes no system call.
  gSleepers.value.store(0, std::memory_order_relaxed);
  gStop.store(false, std::memory_order_relaxed);
}

// Registered when workers first start, so it runs before the static destructors of everything
// constructed until then; workers are joined before the process tears anything down.
void stopAtExit() noexcept {
  WorkerSet& set = workerSet();
  std::lock_guard lock(set.control);
  set.exiting = true;
  stopLocked(set);
}

void startLocked(WorkerSet& set) {
  gStarted.store(true, std::memory_order_release);
  if (set.exiting) return;
  if (!set.atexitRegistered) {
    if (std::atexit(stopAtExit) != 0) {
      throw std::runtime_error("hints: cannot register the exit handler; no workers started");
    }
    set.atexitRegistered = true;
  }
  const int workers = gThreadCount.load(std::memory_order_relaxed) - 1;
  set.threads.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i)
    set.threads.emplace_back(workerMain, i);
}

}  // namespace

void wakeOne() noexcept {
  if (!takeToken()) return;
  gFutex.value.fetch_add(1, std::memory_order_seq_cst);
  futexWake(gFutex.value, 1);
}

void ensureWorkersStarted() noexcept {
  // Acquire: pairs with the release in startLocked (nothing more is needed than the flag).
  if (gStarted.load(std::memory_order_acquire)) return;
  WorkerSet& set = workerSet();
  std::lock_guard lock(set.control);
  if (gStarted.load(std::memory_order_relaxed)) return;
  try {
    startLocked(set);
  } catch (...) {
    // Fewer workers than asked for, perhaps none: readers compute what nobody else does.
  }
}

}  // namespace detail

void setThreadCount(int n) {
  if (n < 1 || n > detail::kMaxThreads) {
    throw std::invalid_argument("hints::setThreadCount: the thread count must be between 1 and " +
                                std::to_string(detail::kMaxThreads) + ", not " + std::to_string(n));
  }
  detail::WorkerSet& set = detail::workerSet();
  std::lock_guard lock(set.control);
  detail::stopLocked(set);
  detail::gThreadCount.store(n, std::memory_order_relaxed);
  detail::startLocked(set);
}

int threadCount() noexcept {
  return detail::gThreadCount.load(std::memory_order_relaxed);
}

}  // namespace Lib::hints
