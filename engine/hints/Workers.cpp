// The worker threads' lifecycle: start, the loop of looking, spinning and sleeping, and stop.

#include "engine/hints/Workers.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/hints/Sleep.hpp"
#include "engine/hints/Steal.hpp"
#include "engine/hints/Threads.hpp"

namespace Lib::hints::detail {

namespace {

constexpr int kDefaultThreads = 4;
// How long a worker that ran nothing keeps looking before it sleeps: a little over two visit
// intervals of the stealing policy, so that while hints flow about one worker stays awake.
constexpr std::int64_t kSpinNs = 25'000;

constinit std::atomic<bool> gStop{false};     // the running workers are to return
constinit std::atomic<bool> gStarted{false};  // workers were started once (or the process exits)
constinit std::atomic<int> gThreadCount{kDefaultThreads};

inline void cpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void workerLoop(ThreadRecord& self, Sleeper& me, int index) noexcept {
  Scanner scanner{index};
  std::int64_t lastRan = nowNs();
  // Acquire: pairs with the stopper's store; nothing else is handed over by it.
  while (!gStop.load(std::memory_order_acquire)) {
    if (visitPools(self, scanner)) {
      lastRan = nowNs();
      continue;
    }
    if (nowNs() - lastRan < kSpinNs) {
      for (int i = 0; i < 32; ++i)
        cpuRelax();
      continue;
    }
    sleepOnce(me, gStop);
    lastRan = nowNs();
  }
}

void workerMain(Sleeper* me, int index) noexcept {
  ThreadRecord* self = nullptr;
  try {
    self = &attachRecord();
  } catch (...) {
  }
  if (self != nullptr) {
    workerLoop(*self, *me, index);
    return;
  }
  // Out of memory: this worker does not run, and must not count as awake, or offers would
  // never wake the others.
  countAwake(-1);
}

// The running workers. Leaked on purpose: the atexit handler and late offers may use it during
// static destruction.
struct WorkerSet {
  std::mutex control;  // start, stop, exit
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<Sleeper>> sleepers;  // grows, never shrinks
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
  wakeAllToStop(set.sleepers.data(), set.threads.size());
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
  resetSleepers();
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
  const auto workers = static_cast<std::size_t>(gThreadCount.load(std::memory_order_relaxed) - 1);
  while (set.sleepers.size() < workers)
    set.sleepers.push_back(std::make_unique<Sleeper>());
  set.threads.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    // Counted awake from the start; it falls asleep when it finds nothing to do.
    countAwake(+1);
    try {
      set.threads.emplace_back(workerMain, set.sleepers[i].get(), static_cast<int>(i));
    } catch (...) {
      countAwake(-1);
      throw;
    }
  }
}

}  // namespace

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

void restartWorkers(int n) {
  WorkerSet& set = workerSet();
  std::lock_guard lock(set.control);
  stopLocked(set);
  gThreadCount.store(n, std::memory_order_relaxed);
  startLocked(set);
}

int threadCountInForce() noexcept {
  return gThreadCount.load(std::memory_order_relaxed);
}

}  // namespace Lib::hints::detail
