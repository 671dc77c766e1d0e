#include "engine/hints/Workers.hpp"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Futex.hpp"
#include "engine/hints/Hints.hpp"
#include "engine/hints/Slots.hpp"
#include "engine/hints/Threads.hpp"

namespace Lib::hints {

namespace detail {

constinit WakeWanted gWakeWanted;

namespace {

constexpr int kDefaultThreads = 4;
constexpr int kMaxThreads = 512;

// The pace of the thieves. Moving one cache line between two cores costs a few hundred
// nanoseconds on the machines this runs on, and a hint's work a few nanoseconds, so every hint a
// worker computes costs the owner more (the reader then misses on the slot) than it saves.
// Workers therefore visit each pool at most once per interval and take a few entries per visit:
// they still take hints, but the offering thread barely notices them. Stale entries count too:
// looking at a slot's tag pulls its line away from the owner, who will soon reuse the slot.
constexpr std::int64_t kVisitIntervalNs = 10'000;
constexpr int kTakenPerVisit = 4;
// How long a worker that ran nothing keeps looking before it sleeps: a little over two visit
// intervals, so that while hints flow about one worker stays awake.
constexpr std::int64_t kSpinNs = 25'000;
// A sleeper looks again after this long even if nobody woke it: a backstop only. A wake-up lost
// by design (see `offer`) is made good by the next offer, and a hint nobody takes is computed by
// its reader. Each timed wake costs tens of microseconds of CPU, so it is kept rare.
constexpr long kSleepNanoseconds = 999'000'000;

constinit std::atomic<bool> gStop{false};     // the running workers are to return
constinit std::atomic<bool> gStarted{false};  // workers were started once (or the process exits)
constinit std::atomic<int> gThreadCount{kDefaultThreads};

std::int64_t nowNs() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline void cpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// One per worker: the futex word it sleeps on and its place on the sleepers' list. Never freed
// (a waker may still touch it after the worker is gone: harmless, nobody waits on it).
struct Sleeper {
  std::atomic<std::uint32_t> word{0};
  Sleeper* next = nullptr;  // guarded by SleepState::mutex
  bool listed = false;      // guarded by SleepState::mutex
};

using Lib::detail::futexWait;
using Lib::detail::futexWakeOne;

// Who sleeps, and how many workers are awake. Workers take the mutex to fall asleep and to
// leave a sleep on their own; an offer only try_locks it, so an offer never waits.
//
// A waker unlists a sleeper and counts it awake before waking it, so the count is exact and at
// most one wake is in flight while no worker is awake. A sleeper reads its word under the mutex
// when it lists itself; a waker changes the word under the mutex when it unlists it; so the
// kernel either sees the changed word and does not sleep, or the wake finds the sleeper queued.
struct SleepState {
  std::mutex mutex;
  Sleeper* listed = nullptr;
  int awake = 0;

  void publish() noexcept {
    // Relaxed: the flag is a hint for offers; the mutex orders everything else.
    gWakeWanted.value.store(awake == 0 && listed != nullptr ? 1 : 0, std::memory_order_relaxed);
  }
  void list(Sleeper& s) noexcept {
    s.next = listed;
    listed = &s;
    s.listed = true;
  }
  void unlist(Sleeper& s) noexcept {
    for (Sleeper** p = &listed; *p != nullptr; p = &(*p)->next) {
      if (*p == &s) {
        *p = s.next;
        break;
      }
    }
    s.next = nullptr;
    s.listed = false;
  }
};

SleepState& sleepState() {
  static SleepState* const instance = new SleepState;
  return *instance;
}

bool workersMayTake() noexcept {
  return gMode.load(std::memory_order_relaxed) != testing::Mode::workersIdle;
}

// The mode is checked again after the take: the steal's acquire of bottom pairs with the
// offer's push, so a hint offered after `setMode(workersIdle)` is seen with that mode and left
// to its reader (dropped here, which the protocol allows).
void runTaken(ThreadRecord& self, Slot* slot) noexcept {
  if (workersMayTake() && runHint(*slot)) self.workerRuns.add();
}

struct Scanner {
  int next;  // the pool the next scan starts at: round-robin
};

// Whether a pool may hold something to compute: not empty, and pushed to since a visit last
// found nothing to compute in it.
bool mayHaveWork(const Pool& pool) noexcept {
  return !pool.deque.looksEmpty() &&
         pool.idleAt.load(std::memory_order_relaxed) != pool.deque.pushCount();
}

// One look for work: the worker's own pool (it has one only if its record came from a thread
// that offered), then the other pools in turn, visiting the first whose turn has come. True when
// it computed something.
bool visitPools(ThreadRecord& self, Scanner& scanner) noexcept {
  if (!workersMayTake()) return false;
  Slot* slot = nullptr;
  const std::uint64_t runsBefore = self.workerRuns.get();
  if (self.pool != nullptr) {
    for (int taken = 0; taken < kTakenPerVisit && self.pool->deque.take(slot); ++taken) {
      runTaken(self, slot);
    }
    if (self.workerRuns.get() != runsBefore) return true;
  }
  const int n = poolCount();
  if (n == 0) return false;
  if (scanner.next >= n) scanner.next = 0;
  const std::int64_t now = nowNs();
  for (int k = 0; k < n; ++k) {
    int i = scanner.next + k;
    if (i >= n) i -= n;
    Pool* pool = poolAt(i);
    if (pool == self.pool) continue;
    // Relaxed loads of the thieves' line only, never of the owner's: waiting for a turn costs
    // the owner nothing.
    if (now < pool->nextVisit.load(std::memory_order_relaxed)) continue;
    // Acquire/release on the flag: the next visitor sees the pace set by the last one.
    if (pool->thief.load(std::memory_order_relaxed) ||
        pool->thief.exchange(true, std::memory_order_acquire)) {
      continue;
    }
    const std::int64_t pushes = pool->deque.pushCount();
    for (int stolen = 0; stolen < kTakenPerVisit;) {
      const Steal result = pool->deque.steal(slot);
      if (result == Steal::empty) break;
      if (result == Steal::taken) {
        ++stolen;
        runTaken(self, slot);
      }
      // Lost: the owner took the last item; look again.
    }
    const bool computed = self.workerRuns.get() != runsBefore;
    if (!computed) pool->idleAt.store(pushes, std::memory_order_relaxed);
    pool->nextVisit.store(nowNs() + kVisitIntervalNs, std::memory_order_relaxed);
    pool->thief.store(false, std::memory_order_release);
    if (computed) {
      scanner.next = i + 1;
      return true;
    }
  }
  return false;
}

// Whether any pool may have something to compute: the look of the last worker to fall asleep.
bool anyWork() noexcept {
  if (!workersMayTake()) return false;
  const int n = poolCount();
  for (int i = 0; i < n; ++i) {
    if (mayHaveWork(*poolAt(i))) return true;
  }
  return false;
}

void sleepOnce(Sleeper& me) noexcept {
  SleepState& state = sleepState();
  std::uint32_t word;
  bool last;
  {
    std::lock_guard lock(state.mutex);
    last = --state.awake == 0;
    state.list(me);
    state.publish();
    word = me.word.load(std::memory_order_relaxed);
  }
  // The last worker to fall asleep looks once more after announcing it: an offer that came
  // before saw a worker awake (this one) and woke nobody. The others leave that to it. The stop
  // flag is read after the mutex, so a stopper that set it before taking the mutex is seen here.
  if (!gStop.load(std::memory_order_acquire) && !(last && anyWork())) {
    const timespec timeout{0, kSleepNanoseconds};
    futexWait(me.word, word, &timeout);
  }
  std::lock_guard lock(state.mutex);
  if (me.listed) {  // not woken by a waker (which would have unlisted us and counted us awake)
    state.unlist(me);
    ++state.awake;
    state.publish();
  }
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
    sleepOnce(me);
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
  SleepState& state = sleepState();
  std::lock_guard lock(state.mutex);
  --state.awake;
  state.publish();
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
  SleepState& state = sleepState();
  {
    std::lock_guard lock(state.mutex);
    while (state.listed != nullptr)
      state.unlist(*state.listed);
    for (std::size_t i = 0; i < set.threads.size(); ++i) {
      set.sleepers[i]->word.fetch_add(1, std::memory_order_relaxed);
    }
  }
  for (std::size_t i = 0; i < set.threads.size(); ++i)
    futexWakeOne(set.sleepers[i]->word);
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
  {
    std::lock_guard lock(state.mutex);
    state.awake = 0;
    state.listed = nullptr;
    state.publish();
  }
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
  SleepState& state = sleepState();
  for (std::size_t i = 0; i < workers; ++i) {
    // Counted awake from the start; it falls asleep when it finds nothing to do.
    {
      std::lock_guard lock(state.mutex);
      ++state.awake;
      state.publish();
    }
    try {
      set.threads.emplace_back(workerMain, set.sleepers[i].get(), static_cast<int>(i));
    } catch (...) {
      std::lock_guard lock(state.mutex);
      --state.awake;
      state.publish();
      throw;
    }
  }
}

}  // namespace

void wakeOne() noexcept {
  SleepState& state = sleepState();
  std::unique_lock lock(state.mutex, std::try_to_lock);
  // A busy mutex: a worker is falling asleep or waking right now. Skipping the wake is a lost
  // wake-up of the kind `offer` accepts; the next offer tries again.
  if (!lock.owns_lock()) return;
  Sleeper* sleeper = state.listed;
  if (sleeper == nullptr || state.awake != 0) return;
  state.unlist(*sleeper);
  ++state.awake;
  state.publish();
  sleeper->word.fetch_add(1, std::memory_order_relaxed);
  lock.unlock();
  futexWakeOne(sleeper->word);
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
