#pragma once

// A bounded work-stealing deque of the Chase-Lev kind, with the memory orders of N. M. Lê,
// A. Pop, A. Cohen and F. Zappa Nardelli, "Correct and Efficient Work-Stealing for Weak Memory
// Models" (PPoPP 2013), minus the growing: a full deque refuses the push instead of resizing.
//
// Thread ownership: only the owner pushes and takes (at the bottom); any thread may steal (at the
// top). An empty steal does not mean the deque stays empty, and a lost steal means another thread
// got that element first.
//
// Where this departs from the paper:
// - push reads the shared top only when an owner-side copy of it says the deque is full. The copy
//   never runs ahead of the real top, so it can only make the deque look fuller than it is.
// - the buffer has twice as many cells as the deque holds items. A push into a deque that was
//   just full then writes a cell half the buffer away from the one a thief has just read, not
//   that very cell, so the owner and the thieves do not pass one cache line to and fro.
// - every store of bottom is a release store, where the paper has relaxed stores after a fence.
//   The paper's proof uses the C11 rule that later stores of the same thread continue a release
//   sequence; C++20 dropped that rule. On x86-64 a release store is the same plain move.
// - ThreadSanitizer does not model stand-alone fences, so a build under it uses the equivalent
//   sequentially consistent operations on the atomics themselves.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#if defined(__SANITIZE_THREAD__)
#define MORVENT_HINTS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORVENT_HINTS_TSAN 1
#endif
#endif

namespace Lib::hints::detail {

enum class Steal { taken, empty, lost };

template <class T>
class Deque {
  static_assert(std::atomic<T>::is_always_lock_free, "elements must be lock-free atomics");

 public:
  // `capacity`, the most items the deque holds, must be a power of two, at least 2.
  explicit Deque(std::size_t capacity)
      : capacity_(static_cast<std::int64_t>(capacity)),
        mask_(2 * static_cast<std::int64_t>(capacity) - 1),
        items_(makeItems(capacity)) {}

  Deque(const Deque&) = delete;
  Deque& operator=(const Deque&) = delete;

  std::size_t capacity() const noexcept { return static_cast<std::size_t>(capacity_); }

  // Owner only. False when the deque is full; the item is then not stored.
  bool push(T item) noexcept {
    // Relaxed: only the owner writes bottom.
    const std::int64_t b = bottom_.load(std::memory_order_relaxed);
    if (b - topCache_ >= capacity_) {
      // Acquire: every change of top is a CAS with release (seq_cst), and later CASes continue
      // its release sequence, so reading top here orders after each thief's read of the element
      // it took, before we overwrite that element's cell below.
      topCache_ = top_.load(std::memory_order_acquire);
      if (b - topCache_ >= capacity_) return false;
    }
    // Relaxed: published by the release store of bottom; a thief reads the cell only after an
    // acquire load of bottom that sees b + 1 or later.
    items_[b & mask_].store(item, std::memory_order_relaxed);
    bottom_.store(b + 1, std::memory_order_release);
    return true;
  }

  // Owner only. Takes the most recently pushed item; false when empty or a thief won the last.
  bool take(T& item) noexcept {
    const std::int64_t b = bottom_.load(std::memory_order_relaxed) - 1;
#ifdef MORVENT_HINTS_TSAN
    bottom_.store(b, std::memory_order_seq_cst);
    std::int64_t t = top_.load(std::memory_order_seq_cst);
#else
    // Release: a thief that reads this smaller bottom still reads the cells below it, which
    // earlier pushes wrote.
    bottom_.store(b, std::memory_order_release);
    // Seq_cst fence: the claim on cell b (the smaller bottom) and the read of top must not be
    // reordered, or the owner and a thief could both take the last item. It pairs with the fence
    // in steal between its reads of top and bottom.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::int64_t t = top_.load(std::memory_order_relaxed);
#endif
    if (t > b) {
      // Empty: put bottom back. Release for the same reason as above.
      bottom_.store(b + 1, std::memory_order_release);
      return false;
    }
    // Relaxed: the owner wrote this cell itself.
    item = items_[b & mask_].load(std::memory_order_relaxed);
    if (t < b) return true;
    // The last item: race the thieves for it by moving top, as a steal does. Seq_cst so that
    // the CAS is ordered with the thieves' CASes and reads of bottom.
    const bool won = top_.compare_exchange_strong(t, t + 1, std::memory_order_seq_cst,
                                                  std::memory_order_relaxed);
    bottom_.store(b + 1, std::memory_order_release);
    return won;
  }

  // Any thread. `empty` when there was nothing to take, `lost` when another thread took the top
  // item first (the deque may hold more).
  Steal steal(T& item) noexcept {
#ifdef MORVENT_HINTS_TSAN
    std::int64_t t = top_.load(std::memory_order_seq_cst);
    const std::int64_t b = bottom_.load(std::memory_order_seq_cst);
#else
    // Acquire: reading top as left by the last CAS orders what follows after what that thread
    // saw before its CAS, so we never see an older bottom than it did.
    std::int64_t t = top_.load(std::memory_order_acquire);
    // Seq_cst fence: pairs with the fence in take; of a thief reading an old bottom and the
    // owner reading an old top, at most one happens, so both cannot claim the last item without
    // meeting at the CAS on top.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Acquire: pairs with the owner's release stores of bottom, so the cells below it are written.
    const std::int64_t b = bottom_.load(std::memory_order_acquire);
#endif
    if (t >= b) return Steal::empty;
    // Relaxed: ordered by the acquire of bottom above. If the owner has meanwhile refilled this
    // cell (possible only once top has moved past t), the CAS below fails and the value is
    // discarded.
    const T x = items_[t & mask_].load(std::memory_order_relaxed);
    // Seq_cst: the CAS that claims cell t; it is the release that push's acquire of top pairs
    // with, and it is totally ordered with the owner's CAS in take.
    if (!top_.compare_exchange_strong(t, t + 1, std::memory_order_seq_cst,
                                      std::memory_order_relaxed)) {
      return Steal::lost;
    }
    item = x;
    return Steal::taken;
  }

  // Owner only. Drops every item: a thief that has not yet claimed one by its CAS on top never
  // will. Moving top to bottom by CAS, as a steal moves it by one, so every steal that did claim
  // an item is ordered before the clear (its CAS is in the release sequence the clear reads).
  void clear() noexcept {
    const std::int64_t b = bottom_.load(std::memory_order_relaxed);
    // Acquire: reads the last steal's CAS, which orders each successful steal before us.
    std::int64_t t = top_.load(std::memory_order_acquire);
    while (t < b && !top_.compare_exchange_weak(t, b, std::memory_order_seq_cst,
                                                std::memory_order_acquire)) {
    }
    topCache_ = b;
  }

  // Any thread: a cheap, racy look that lets a thief skip a deque that is empty right now
  // without paying for the fence in steal. Relaxed: it is only a hint; steal decides.
  bool looksEmpty() const noexcept {
    return top_.load(std::memory_order_relaxed) >= bottom_.load(std::memory_order_relaxed);
  }

  // Any thread: how many pushes the deque has had, as of a moment ago. Relaxed: only a hint
  // that lets a thief see whether anything was pushed since it last looked.
  std::int64_t pushCount() const noexcept {
    return bottom_.load(std::memory_order_relaxed);
  }

 private:
  static std::unique_ptr<std::atomic<T>[]> makeItems(std::size_t capacity) {
    if (capacity < 2 || (capacity & (capacity - 1)) != 0) {
      throw std::invalid_argument("work-stealing deque: capacity must be a power of two >= 2");
    }
    return std::make_unique<std::atomic<T>[]>(2 * capacity);
  }

  // Thieves write top; keep it off the owner's line.
  alignas(64) std::atomic<std::int64_t> top_{0};
  // The owner's line: bottom (written by the owner, read by thieves), the owner's copy of top
  // and the fixed shape of the buffer.
  alignas(64) std::atomic<std::int64_t> bottom_{0};
  std::int64_t topCache_ = 0;  // owner only: a value top had at some time, never ahead of it
  const std::int64_t capacity_;
  const std::int64_t mask_;  // of the cell index: 2 * capacity_ cells
  const std::unique_ptr<std::atomic<T>[]> items_;
};

}  // namespace Lib::hints::detail
