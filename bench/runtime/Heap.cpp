// The replaced global allocation functions and the heap counters behind -M and -T.
//
// Every form of operator new and delete is replaced as one set, so that whatever form allocates
// a block, the matching form that frees it sees the same counters. All of them sit on malloc,
// posix_memalign and free; the live count uses malloc_usable_size on both sides, so sized and
// unsized deletes subtract exactly what the new added.
//
// Cost: without -M and -T an allocation pays one relaxed load of the mode word. With them it
// pays one relaxed fetch_add per counter (plus a fetch_sub when the limit refuses). Relaxed
// order is enough: the counters order nothing else, and each read-modify-write is atomic, so no
// update is lost between threads. Near the limit, threads that allocate at the same time may
// see each other's additions before they are undone and both fail; that only makes the limit
// strict, never loose.

#include "bench/runtime/Heap.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/runtime/Runtime.hpp"

namespace Runtime::detail {

namespace {

enum Mode : unsigned { countLive = 1u, countAllocated = 2u };

// The mode and the limit are read on every allocation and written at start-up: one cache line,
// apart from the counters that every allocation writes.
struct alignas(64) Settings {
  std::atomic<unsigned> mode{0};
  std::atomic<std::int64_t> limit{0};  // 0: none
};
struct alignas(64) Counter {
  std::atomic<std::int64_t> value{0};
};

// Constant-initialised, so they are ready for allocations made during static initialisation.
constinit Settings settings;
constinit Counter live;
constinit Counter allocated;

}  // namespace

void configureHeap(std::optional<std::size_t> limit, bool collectStats) noexcept {
  settings.limit.store(limit ? static_cast<std::int64_t>(*limit) : 0, std::memory_order_relaxed);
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
  return static_cast<std::size_t>(limit);
}

#if MORVENT_HEAP_ACCOUNTING

namespace {

// Counts a fresh block; false (and nothing counted) when the limit refuses it.
inline bool admit(void* block, std::size_t requested) noexcept {
  const unsigned mode = settings.mode.load(std::memory_order_relaxed);
  if (mode == 0) [[likely]]
    return true;
  if (mode & countLive) {
    const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
    const auto before = live.value.fetch_add(size, std::memory_order_relaxed);
    const auto limit = settings.limit.load(std::memory_order_relaxed);
    if (limit != 0 && before + size > limit) {
      live.value.fetch_sub(size, std::memory_order_relaxed);
      return false;
    }
  }
  if (mode & countAllocated) {
    allocated.value.fetch_add(static_cast<std::int64_t>(requested), std::memory_order_relaxed);
  }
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

void* allocateNothrow(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

std::size_t alignmentOf(std::align_val_t alignment) noexcept {
  const auto value = static_cast<std::size_t>(alignment);
  return value < sizeof(void*) ? sizeof(void*) : value;
}

}  // namespace

#endif

}  // namespace Runtime::detail

namespace Runtime {

std::optional<std::int64_t> bytesAllocated() noexcept {
  if (!detail::heapAccounting ||
      !(detail::settings.mode.load(std::memory_order_relaxed) & detail::countAllocated)) {
    return std::nullopt;
  }
  return detail::allocated.value.load(std::memory_order_relaxed);
}

}  // namespace Runtime

#if MORVENT_HEAP_ACCOUNTING

// The replacements must be visible to the shared libraries the program loads (the engine and
// the C++ library allocate too), whatever visibility the rest of this library is built with.
#define MORVENT_REPLACEMENT __attribute__((visibility("default")))

using Runtime::detail::alignmentOf;
using Runtime::detail::allocate;
using Runtime::detail::allocateNothrow;
using Runtime::detail::release;

MORVENT_REPLACEMENT void* operator new(std::size_t size) {
  return allocate(size, 0);
}
MORVENT_REPLACEMENT void* operator new[](std::size_t size) {
  return allocate(size, 0);
}
MORVENT_REPLACEMENT void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateNothrow(size, 0);
}
MORVENT_REPLACEMENT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateNothrow(size, 0);
}
MORVENT_REPLACEMENT void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, alignmentOf(alignment));
}
MORVENT_REPLACEMENT void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, alignmentOf(alignment));
}
MORVENT_REPLACEMENT void* operator new(std::size_t size, std::align_val_t alignment,
                                       const std::nothrow_t&) noexcept {
  return allocateNothrow(size, alignmentOf(alignment));
}
MORVENT_REPLACEMENT void* operator new[](std::size_t size, std::align_val_t alignment,
                                         const std::nothrow_t&) noexcept {
  return allocateNothrow(size, alignmentOf(alignment));
}

MORVENT_REPLACEMENT void operator delete(void* block) noexcept {
  release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block) noexcept {
  release(block);
}
MORVENT_REPLACEMENT void operator delete(void* block, const std::nothrow_t&) noexcept {
  release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block, const std::nothrow_t&) noexcept {
  release(block);
}
MORVENT_REPLACEMENT void operator delete(void* block, std::size_t) noexcept {
  release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}
MORVENT_REPLACEMENT void operator delete(void* block, std::align_val_t) noexcept {
  release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block, std::align_val_t) noexcept {
  release(block);
}
MORVENT_REPLACEMENT void operator delete(void* block, std::align_val_t,
                                         const std::nothrow_t&) noexcept {
  release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block, std::align_val_t,
                                           const std::nothrow_t&) noexcept {
  release(block);
}
MORVENT_REPLACEMENT void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}

#endif
