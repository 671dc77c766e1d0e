#pragma once

// Per-thread state of the facility: every thread that makes, offers or runs hints owns one
// record, with its counters, its pool and its slots.
//
// Records and pools are never freed (a thread's slot blocks are; see Slots.hpp). A record (with
// its pool) goes to a free list when its thread exits and is taken by the next new thread, so
// counters keep the totals of exited threads. Everything is reachable from globals, so the leak
// checker sees it as in use.

#include <atomic>
#include <cstdint>

#include "engine/hints/Deque.hpp"
#include "engine/hints/Hints.hpp"
#include "engine/hints/Slots.hpp"
#include "engine/hints/TestHooks.hpp"

namespace Lib::hints::detail {

inline constexpr std::size_t kPoolCapacity = 4096;
inline constexpr int kMaxPools = 1024;

// A thread's pool: the deque its offers go to, and the thieves' side of it.
//
// Every core that steals pulls the owner's cache lines (bottom, the cells near it, the slots)
// away from the owner, at a few hundred nanoseconds a line, while a hint's work is a few
// nanoseconds. So thieves visit a pool one at a time and at a bounded rate, and wait for their
// turn on a line of their own that the owner never writes. The deque itself is safe with any
// number of thieves; none of this is needed for correctness.
struct Pool {
  explicit Pool(std::size_t capacity) : deque(capacity) {}

  Deque<Slot*> deque;
  // Held by a thread while it steals from the deque and runs what it took: taken by exchange
  // with acquire before the first steal, released with release after the last run. The owner
  // frees slot storage only after seeing it clear (`quiesce`).
  alignas(64) std::atomic<bool> thief{false};
  std::atomic<std::int64_t> nextVisit{0};  // steady-clock nanoseconds
  // The deque's push count when a visit last found nothing to compute (only stale entries, or
  // none): until the owner pushes again the pool gives a worker no reason to stay awake. Hints
  // deeper in it are then left to their readers, which is always allowed.
  std::atomic<std::int64_t> idleAt{-1};
};

struct alignas(64) ThreadRecord {
  // The test build's counters (TestHooks.hpp); nothing in the delivered builds.
  [[no_unique_address]] TestCounter offers, drops, workerRuns, readerRuns;
  Pool* pool = nullptr;  // set at the first offer; stays with the record for its next thread
  // Offers still to drop without touching the pool, after a push found it full (owner only).
  std::uint32_t dropsAhead = 0;
  Arena arena;
  ThreadRecord* nextAll = nullptr;   // every record ever made, for summing the counters
  ThreadRecord* nextFree = nullptr;  // records of exited threads
};

// The calling thread's record, or null before its first use. Initial-exec TLS: the library is
// linked at program start, and this keeps the hot paths to one thread-pointer-relative load.
extern constinit thread_local ThreadRecord* tlsRecord __attribute__((tls_model("initial-exec")));

// Gives the calling thread a record (a reused one when some thread has exited) and arranges
// that it goes back at thread exit.
ThreadRecord& attachRecord();

inline ThreadRecord& currentRecord() {
  ThreadRecord* record = tlsRecord;
  return record != nullptr ? *record : attachRecord();
}

// The record's pool, made and entered in the pool registry on first need.
Pool& attachPool(ThreadRecord& record);

// The pool registry, for thieves: entries [0, poolCount()) are set and never change.
int poolCount() noexcept;
Pool* poolAt(int index) noexcept;

// Empties the calling thread's pool and returns how many entries it held: for tests and
// benchmarks that time pushes with no worker draining the pool. Inline, so that only they
// compile it.
inline std::size_t drainOwnPool() noexcept {
  ThreadRecord* record = tlsRecord;
  if (record == nullptr || record->pool == nullptr) return 0;
  record->dropsAhead = 0;
  std::size_t n = 0;
  for (Slot* slot = nullptr; record->pool->deque.take(slot);)
    ++n;
  return n;
}

}  // namespace Lib::hints::detail
