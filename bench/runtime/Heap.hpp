#pragma once

// Heap accounting: the replaced global allocation functions count the live bytes (for -M) and
// the cumulative bytes (for -T) of every block allocated through operator new, over all threads.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bench/allocation/ReplacedAllocation.hpp"

namespace Runtime::detail {

// Builds that keep the sanitizer's allocation functions (ThreadSanitizer's) do no accounting:
// -M is not enforced and -T collects nothing there.
#define MORVENT_HEAP_ACCOUNTING MORVENT_REPLACES_ALLOCATION
inline constexpr bool kHeapAccounting = MORVENT_HEAP_ACCOUNTING != 0;

// Starts counting: live bytes when a limit is given (an allocation that would take them past it
// fails), cumulative bytes when `collectStats`. Meant for start-up, before other threads
// allocate: a block allocated before its kind of counting started and freed afterwards makes the
// live count drift low by its size.
void configureHeap(std::optional<std::size_t> limit, bool collectStats) noexcept;

// Drops the limit but keeps counting, so that the top-level handler can allocate its report.
void liftHeapLimit() noexcept;

// The live bytes counted since counting started (usable sizes of the blocks).
std::int64_t liveBytes() noexcept;

// The limit in force, if any.
std::optional<std::size_t> heapLimit() noexcept;

}  // namespace Runtime::detail
