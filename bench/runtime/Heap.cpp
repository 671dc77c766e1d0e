// The replaced global allocation functions and the heap counters behind -M and -T.
//
// Every form of operator new and delete is replaced as one set (bench/allocation/), so that
// whatever form allocates a block, the matching form that frees it sees the same counters. All of
// them sit on allocate and release here, and these on malloc,
// posix_memalign and free; the live count uses malloc_usable_size on both sides, so sized and
// unsized deletes subtract exactly what the new added.
//
// Cost. Without -M and -T an allocation pays one relaxed load of the mode word.
// -T is meant to run while benchmarks are timed, so its count must not make threads contend:
// each thread adds to a counter of its own (a plain load and store on its own cache line), and a
// query sums the counters. A thread's counter outlives the thread and passes to a later thread,
// which goes on adding to it, so the sum never loses what an ended thread counted.
// -M needs one exact live total to compare with the limit: one relaxed fetch_add on a shared
// counter per new, one fetch_sub per delete. Relaxed order is enough, as the counter orders
// nothing else and each read-modify-write is atomic. Near the limit, threads that allocate at
// the same time may see each other's additions before they are undone and both fail; that only
// makes the limit strict, never loose.

#include "bench/runtime/Heap.hpp"

#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/runtime/Runtime.hpp"

namespace Runtime::detail {

namespace {

enum Mode : unsigned { countLive = 1u, countAllocated = 2u };

// The mode and the limit are read on every allocation and written at start-up: one cache line,
// apart from the counters that allocations write.
struct alignas(64) Settings {
  std::atomic<unsigned> mode{0};
  std::atomic<std::size_t> limit{0};  // 0: none; any size_t, beyond the signed range too
};
struct alignas(64) Counter {
  std::atomic<std::int64_t> value{0};
};

// One thread's cumulative count. Only the owning thread writes `allocated`; any thread reads it.
// `owned` hands the counter from an ended thread to a new one: the release store when the old
// owner ends and the acquiring exchange of the new owner order the old owner's last store before
// the new owner's first load, so no addition is lost.
struct alignas(64) ThreadCounter {
  std::atomic<std::int64_t> allocated{0};
  std::atomic<bool> owned{true};
  ThreadCounter* next = nullptr;  // fixed once the counter is in the list
};

// Constant-initialised, so they are ready for allocations made during static initialisation.
constinit Settings settings;
constinit Counter live;
// Additions made when no thread counter could be had (its own allocation failed).
constinit Counter unownedAllocated;
// Push-only list of every thread counter; counters are never freed.
constinit std::atomic<ThreadCounter*> threadCounters{nullptr};

}  // namespace

void configureHeap(std::optional<std::size_t> limit, bool collectStats) noexcept {
  settings.limit.store(limit ? *limit : 0, std::memory_order_relaxed);
  settings.mode.store((limit ? countLive : 0u) | (collectStats ? countAllocated : 0u),
                      std::memory_order_relaxed);
}

void liftHeapLimit() noexcept {
  settings.limit.store(0, std::memory_order_relaxed);
}

std::int64_t liveBytes() noexcept {
  return live.value.load(std::memory_order_relaxed);
}

std::optional<std::size_t> heapLimit() noexcept {
  const auto limit = settings.limit.load(std::memory_order_relaxed);
  if (limit == 0) return std::nullopt;
  return limit;
}

namespace {

std::int64_t totalAllocated() noexcept {
  std::int64_t total = unownedAllocated.value.load(std::memory_order_relaxed);
  for (const ThreadCounter* counter = threadCounters.load(std::memory_order_acquire);
       counter != nullptr; counter = counter->next) {
    total += counter->allocated.load(std::memory_order_relaxed);
  }
  return total;
}

}  // namespace

#if MORVENT_HEAP_ACCOUNTING

namespace {

// The library is linked into programs, never loaded later, so the initial-exec model holds and
// spares the call that general-dynamic access would make on every allocation.
__attribute__((tls_model("initial-exec"))) constinit thread_local ThreadCounter* ownCounter =
    nullptr;
pthread_key_t counterKey;
pthread_once_t counterKeyOnce = PTHREAD_ONCE_INIT;

// Runs when a thread that owns a counter ends; an allocation after it claims a counter again.
void releaseCounter(void* counter) {
  ownCounter = nullptr;
  static_cast<ThreadCounter*>(counter)->owned.store(false, std::memory_order_release);
}

// A free counter from the list, or a new one (from malloc, which counts nothing).
ThreadCounter* claimCounter() noexcept {
  ::pthread_once(&counterKeyOnce, [] { ::pthread_key_create(&counterKey, releaseCounter); });
  ThreadCounter* counter = threadCounters.load(std::memory_order_acquire);
  for (; counter != nullptr; counter = counter->next) {
    bool expected = false;
    if (!counter->owned.load(std::memory_order_relaxed) &&
        counter->owned.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
      break;
    }
  }
  if (counter == nullptr) {
    void* storage = nullptr;
    if (::posix_memalign(&storage, alignof(ThreadCounter), sizeof(ThreadCounter)) != 0) {
      return nullptr;
    }
    counter = new (storage) ThreadCounter;
    counter->next = threadCounters.load(std::memory_order_relaxed);
    while (!threadCounters.compare_exchange_weak(counter->next, counter, std::memory_order_release,
                                                 std::memory_order_relaxed)) {
    }
  }
  ::pthread_setspecific(counterKey, counter);
  ownCounter = counter;
  return counter;
}

inline void countAllocation(std::size_t bytes) noexcept {
  ThreadCounter* counter = ownCounter;
  if (counter == nullptr && (counter = claimCounter()) == nullptr) {
    unownedAllocated.value.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    return;
  }
  // Only this thread writes the counter: a load and a store, no read-modify-write.
  counter->allocated.store(
      counter->allocated.load(std::memory_order_relaxed) + static_cast<std::int64_t>(bytes),
      std::memory_order_relaxed);
}

// Counts a fresh block; false (and nothing counted) when the limit refuses it.
inline bool admit(void* block, std::size_t requested) noexcept {
  const unsigned mode = settings.mode.load(std::memory_order_relaxed);
  if (mode == 0) [[likely]]
    return true;
  if (mode & countLive) {
    const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
    const auto before = live.value.fetch_add(size, std::memory_order_relaxed);
    const auto limit = settings.limit.load(std::memory_order_relaxed);
    // The live count may drift below zero (see configureHeap), and then nothing is over.
    const std::int64_t after = before + size;
    if (limit != 0 && after > 0 && static_cast<std::uint64_t>(after) > limit) {
      live.value.fetch_sub(size, std::memory_order_relaxed);
      return false;
    }
  }
  if (mode & countAllocated) countAllocation(requested);
  return true;
}

inline void release(void* block) noexcept {
  if (block == nullptr) return;
  if (settings.mode.load(std::memory_order_relaxed) & countLive) {
    live.value.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)),
                         std::memory_order_relaxed);
  }
  std::free(block);
}

inline void* tryAllocate(std::size_t size, std::size_t alignment) noexcept {
  void* block = nullptr;
  const std::size_t bytes = size == 0 ? 1 : size;
  if (alignment <= alignof(std::max_align_t)) {
    block = std::malloc(bytes);
  } else if (posix_memalign(&block, alignment, bytes) != 0) {
    block = nullptr;
  }
  if (block != nullptr && !admit(block, size)) {
    std::free(block);
    block = nullptr;
  }
  return block;
}

// The throwing forms: on failure, call the new handler and retry, or throw when there is none.
void* allocate(std::size_t size, std::size_t alignment) {
  for (;;) {
    if (void* block = tryAllocate(size, alignment)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

#endif

}  // namespace Runtime::detail

namespace Runtime {

std::optional<std::int64_t> bytesAllocated() noexcept {
  if (!detail::kHeapAccounting ||
      !(detail::settings.mode.load(std::memory_order_relaxed) & detail::countAllocated)) {
    return std::nullopt;
  }
  return detail::totalAllocated();
}

}  // namespace Runtime

#if MORVENT_HEAP_ACCOUNTING

// The replaced allocation functions sit on these two. Alignments up to malloc's own take malloc.
void* ReplacedAllocation::allocate(std::size_t size, std::size_t alignment) {
  return Runtime::detail::allocate(size, alignment);
}

void ReplacedAllocation::release(void* block) noexcept {
  Runtime::detail::release(block);
}

#include "bench/allocation/ReplacementFunctions.hpp"

#endif
