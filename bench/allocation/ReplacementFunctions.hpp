/*
 * Defines the whole set of global allocation operators in the including source file, each a thin
 * forward to allocate or release. The operators are ordinary external definitions, so a second
 * including file in one program would define them twice; only the two helpers in the detail
 * namespace are inline. Replacing the set as a whole keeps new and delete matched: no block from
 * allocate can reach the C++ library's own delete.
 */
#pragma once

// The definitions of every form of the global operator new and delete, over
// ReplacedAllocation::allocate and ReplacedAllocation::release. Include this in the one source file
// of a program that defines those two, after them (see ReplacedAllocation.hpp).

#include <new>

#include "bench/allocation/ReplacedAllocation.hpp"

#if MORVENT_REPLACES_ALLOCATION

// The replacements must be visible to the shared libraries the program loads (the engine and
// the C++ library allocate too), whatever visibility the rest of the program is built with.
#define MORVENT_REPLACEMENT __attribute__((visibility("default")))

namespace ReplacedAllocation::detail {

// Gives the nothrow forms their contract over a function that reports failure by throwing: the
// exception ends here and the caller sees a null pointer.
inline void* allocateNothrow(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

// Unwraps the scoped enumeration; the value is passed on unchanged, in bytes.
inline std::size_t alignmentOf(std::align_val_t alignment) noexcept {
  return static_cast<std::size_t>(alignment);
}

}  // namespace ReplacedAllocation::detail

// A failure leaves as the exception allocate throws, as callers of the plain form expect; they
// don't test for null.
MORVENT_REPLACEMENT void* operator new(std::size_t size) {
  return ReplacedAllocation::allocate(size, 0);
}
// For arrays, size already includes any room the compiler needs to store the element count, so
// nothing is added here.
MORVENT_REPLACEMENT void* operator new[](std::size_t size) {
  return ReplacedAllocation::allocate(size, 0);
}
MORVENT_REPLACEMENT void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return ReplacedAllocation::detail::allocateNothrow(size, 0);
}
MORVENT_REPLACEMENT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ReplacedAllocation::detail::allocateNothrow(size, 0);
}
// A type declared alignas(64), for example, arrives here with alignment 64 where the default
// alignment of new is smaller.
MORVENT_REPLACEMENT void* operator new(std::size_t size, std::align_val_t alignment) {
  return ReplacedAllocation::allocate(size, ReplacedAllocation::detail::alignmentOf(alignment));
}
MORVENT_REPLACEMENT void* operator new[](std::size_t size, std::align_val_t alignment) {
  return ReplacedAllocation::allocate(size, ReplacedAllocation::detail::alignmentOf(alignment));
}
// Combines both variations: the alignment is honoured and a failure comes back as null.
MORVENT_REPLACEMENT void* operator new(std::size_t size, std::align_val_t alignment,
                                       const std::nothrow_t&) noexcept {
  return ReplacedAllocation::detail::allocateNothrow(
      size, ReplacedAllocation::detail::alignmentOf(alignment));
}
MORVENT_REPLACEMENT void* operator new[](std::size_t size, std::align_val_t alignment,
                                         const std::nothrow_t&) noexcept {
  return ReplacedAllocation::detail::allocateNothrow(
      size, ReplacedAllocation::detail::alignmentOf(alignment));
}

// A null pointer may arrive here, and release accepts it.
MORVENT_REPLACEMENT void operator delete(void* block) noexcept {
  ReplacedAllocation::release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block) noexcept {
  ReplacedAllocation::release(block);
}
// Reached when a constructor throws during a nothrow new expression; an ordinary delete expression
// doesn't select it.
MORVENT_REPLACEMENT void operator delete(void* block, const std::nothrow_t&) noexcept {
  ReplacedAllocation::release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block, const std::nothrow_t&) noexcept {
  ReplacedAllocation::release(block);
}
// The size is left unnamed because release takes only the block.
MORVENT_REPLACEMENT void operator delete(void* block, std::size_t) noexcept {
  ReplacedAllocation::release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block, std::size_t) noexcept {
  ReplacedAllocation::release(block);
}
// Aligned blocks go to the same release as the others, so whatever allocate does for a large
// alignment must be undoable from the pointer alone.
MORVENT_REPLACEMENT void operator delete(void* block, std::align_val_t) noexcept {
  ReplacedAllocation::release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block, std::align_val_t) noexcept {
  ReplacedAllocation::release(block);
}
MORVENT_REPLACEMENT void operator delete(void* block, std::align_val_t,
                                         const std::nothrow_t&) noexcept {
  ReplacedAllocation::release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block, std::align_val_t,
                                           const std::nothrow_t&) noexcept {
  ReplacedAllocation::release(block);
}
MORVENT_REPLACEMENT void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  ReplacedAllocation::release(block);
}
MORVENT_REPLACEMENT void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  ReplacedAllocation::release(block);
}

#endif
