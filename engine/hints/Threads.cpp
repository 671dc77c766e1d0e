#include "engine/hints/Threads.hpp"

#include <memory>
#include <mutex>

namespace Lib::hints::detail {

constinit thread_local ThreadRecord* tlsRecord = nullptr;

namespace {

// The registry of records and pools. Leaked on purpose: it must outlive every thread, static
// destruction included, and a pointer in a global keeps it reachable for the leak checker.
struct Registry {
  std::mutex mutex;  // guards the lists and appends to `pools`; never taken on a hot path
  ThreadRecord* all = nullptr;
  ThreadRecord* free = nullptr;
  // Append-only: a slot is written once, under the mutex, before poolCount is raised with
  // release; thieves load poolCount with acquire and then read slots below it relaxed.
  std::atomic<Pool*> pools[kMaxPools] = {};
  std::atomic<int> poolCount{0};
};

Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

// Returns the thread's record when the thread exits, its slot storage freed. Its thread_local
// destructor runs after the thread's last use of the facility; for the main thread it runs
// inside `exit`, while workers may still steal from the record's pool: the storage is freed only
// after the pool is quiesced, and the pool itself lives on with the record.
struct ExitHook {
  void arm() noexcept {}
  ~ExitHook();
};

thread_local ExitHook exitHook;
// Set once the hook has run: a thread that still uses the facility after that (from another
// thread_local destructor) gets a record that is never returned, rather than a hook that
// would never run.
constinit thread_local bool exitHookDone = false;

ExitHook::~ExitHook() {
  ThreadRecord* record = tlsRecord;
  exitHookDone = true;
  tlsRecord = nullptr;
  if (record == nullptr) return;
  releaseArena(record->arena, record->pool);
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  record->nextFree = reg.free;
  reg.free = record;
}

}  // namespace

ThreadRecord& attachRecord() {
  Registry& reg = registry();
  ThreadRecord* record;
  {
    std::lock_guard lock(reg.mutex);
    if (reg.free != nullptr) {
      record = reg.free;
      reg.free = record->nextFree;
      record->nextFree = nullptr;
    } else {
      record = new ThreadRecord;
      record->nextAll = reg.all;
      reg.all = record;
    }
  }
  // The mutex hands the record over: the exited thread's writes to it (its pool's owner side,
  // its arena) happen before ours.
  tlsRecord = record;
  if (!exitHookDone) exitHook.arm();
  return *record;
}

Pool& attachPool(ThreadRecord& record) {
  if (record.pool != nullptr) return *record.pool;
  auto pool = std::make_unique<Pool>(kPoolCapacity);
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  const int n = reg.poolCount.load(std::memory_order_relaxed);
  if (n < kMaxPools) {
    reg.pools[n].store(pool.get(), std::memory_order_relaxed);
    // Release: a thief that reads the new count also sees the entry and the constructed pool.
    reg.poolCount.store(n + 1, std::memory_order_release);
  }
  // With the registry full (more offering threads alive at once than it holds) the pool stays
  // out of it: no worker steals from it and, once full, it drops every offer. The reader then
  // computes every value, which is always correct.
  record.pool = pool.release();
  return *record.pool;
}

int poolCount() noexcept {
  return registry().poolCount.load(std::memory_order_acquire);
}

Pool* poolAt(int index) noexcept {
  return registry().pools[index].load(std::memory_order_relaxed);
}

#ifdef MORVENT_TESTING
testing::Counters rawCounters() noexcept {
  Registry& reg = registry();
  testing::Counters sum;
  std::lock_guard lock(reg.mutex);
  for (const ThreadRecord* r = reg.all; r != nullptr; r = r->nextAll) {
    sum.offers += r->offers.get();
    sum.drops += r->drops.get();
    sum.workerRuns += r->workerRuns.get();
    sum.readerRuns += r->readerRuns.get();
  }
  return sum;
}
#endif

}  // namespace Lib::hints::detail
