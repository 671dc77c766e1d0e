/*
 * Routes the global forms of new and delete to one allocate and release pair, so a block from one
 * form can be freed through another. Throwing forms call allocate directly and let its exception
 * out, while the nothrow forms go through a wrapper that turns it into a null pointer. The delete
 * forms drop the size and alignment they are given, since release works from the pointer alone.
 */
#include "bench/allocation/ReplacedAllocation.hpp"

#include <new>

void ReplacedAllocation::install() noexcept {}

#if MORVENT_REPLACES_ALLOCATION

// The replacements must be visible to the shared libraries the program loads (the engine and
// the C++ library allocate too), whatever visibility the rest of the program is built with.
#define MORVENT_REPLACEMENT __attribute__((visibility("default")))

namespace {

using ReplacedAllocation::allocate;
using ReplacedAllocation::release;

// Catches every exception, not just std::bad_alloc: one that left this noexcept function would end
// the process through std::terminate.
void* allocateNothrow(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

// std::align_val_t is a scoped enumeration, so it needs an explicit cast to become the plain
// number that allocate takes.
std::size_t alignmentOf(std::align_val_t alignment) noexcept {
  return static_cast<std::size_t>(alignment);
}

}  // namespace

// No alignment is requested here, and the 0 tells allocate to use the default one.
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
// The compiler picks the aligned forms for types whose alignment exceeds the default of new.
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
// The language calls the nothrow deletes when a constructor throws after a nothrow new got its
// block.
MORVENT_REPLACEMENT void operator delete(void* block, const std::nothrow_t&) noexcept {
  release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block, const std::nothrow_t&) noexcept {
  release(block);
}
// The sized forms must land in the same release as the unsized ones, because the compiler may
// choose either for a given delete expression.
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
