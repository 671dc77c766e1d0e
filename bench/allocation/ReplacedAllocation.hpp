#pragma once

// The replaceable global allocation functions, every form of operator new and delete as one set,
// over two functions that the program or test defines. The runtime counts its heap through them;
// tests and benchmarks that watch or fail allocations use them too.
//
// The source file that defines `allocate` and `release` includes ReplacementFunctions.hpp after
// them, once per program: the replacements then sit in the same object as the two functions, so
// the compiler can inline them into every new and delete, and the linker takes the replacements
// whenever it takes the pair (a static archive's member is linked only for a symbol still
// undefined when the linker reaches it, and a sanitizer's runtime, linked first, defines the
// allocation functions already).

#include <cstddef>

// ThreadSanitizer's runtime defines the global allocation functions itself, so its builds keep
// those: there the library replaces nothing and the two functions are never called.
#if defined(__SANITIZE_THREAD__)
#define MORVENT_REPLACES_ALLOCATION 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORVENT_REPLACES_ALLOCATION 0
#endif
#endif
#ifndef MORVENT_REPLACES_ALLOCATION
#define MORVENT_REPLACES_ALLOCATION 1
#endif

namespace ReplacedAllocation {

// A block of at least `size` bytes (0 asks for a block of its own too), aligned to `alignment`
// (0 for the default alignment of new). Throws std::bad_alloc when there is none; the forms
// that must not throw return a null pointer then.
void* allocate(std::size_t size, std::size_t alignment);
// Frees a block from `allocate`; does nothing for a null pointer.
void release(void* block) noexcept;

}  // namespace ReplacedAllocation
