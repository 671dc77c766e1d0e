#pragma once

// Boards: immutable, reference-counted sequences of cells that may be produced on demand.
//
// A board is one pointer. The empty board is the null pointer: it allocates nothing and copying
// it touches no counter. A non-empty board points at a representation shared by all its copies:
// either a complete array, or a lazy sequence whose cells are produced when a reader first
// reaches them and are stored for every later reader. Any number of threads may read one board
// at once; production is serialised inside the lazy representation.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include <morvent/Cell.hpp>
#include <morvent/Export.hpp>

namespace Lib {

class Board;

namespace detail {

// The engine's own access to a board's representation (engine/BoardAccess.hpp).
struct BoardAccess;

enum class RepKind : std::uint8_t { array, lazy };

struct Rep {
  // Copies of a board share one count. Static boards start so high that it never reaches zero.
  mutable std::atomic<std::int64_t> refs;
  RepKind kind;
  // Frees the representation; null for static boards.
  void (*destroy)(Rep*) noexcept;
  // Links representations whose release is deferred, so that dropping a long chain of boards
  // that hold each other does not recurse.
  Rep* nextDead = nullptr;
};

// A complete board: `size` cells at `cells`, size > 0.
struct ArrayRep : Rep {
  std::size_t size;
  const Cell* cells;
};

// Cells readable without further production: [first, last). Empty at the end of the board.
struct Window {
  const Cell* first;
  const Cell* last;
};

MORVENT_API void releaseRep(Rep* rep) noexcept;
MORVENT_API Window lazyWindow(const Rep* rep, std::size_t index);
MORVENT_API bool lazyKnownEmpty(const Rep* rep) noexcept;

// The readable cells from `index` on, producing cell `index` first when it is still pending.
inline Window windowAt(const Rep* rep, std::size_t index) {
  if (rep->kind == RepKind::array) {
    auto* a = static_cast<const ArrayRep*>(rep);
    if (index < a->size) return {a->cells + index, a->cells + a->size};
    return {nullptr, nullptr};
  }
  return lazyWindow(rep, index);
}

inline constexpr std::int64_t kStaticRefs = std::int64_t{1} << 62;

}  // namespace detail

class MORVENT_API Board {
 public:
  class Iterator {
   public:
    using value_type = Cell;
    using difference_type = std::ptrdiff_t;
    using reference = const Cell&;
    using pointer = const Cell*;
    using iterator_concept = std::forward_iterator_tag;
    using iterator_category = std::forward_iterator_tag;

    Iterator() = default;
    const Cell& operator*() const noexcept { return *cur_; }
    const Cell* operator->() const noexcept { return cur_; }
    Iterator& operator++() {
      ++cur_;
      ++index_;
      if (cur_ == last_) refill();
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept {
      return a.atEnd() ? b.atEnd() : a.cur_ == b.cur_;
    }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) noexcept {
      return it.atEnd();
    }

   private:
    friend class Board;
    explicit Iterator(const detail::Rep* rep) : rep_(rep) {
      if (rep_) refill();
    }
    bool atEnd() const noexcept { return cur_ == last_; }
    void refill() {
      detail::Window w = detail::windowAt(rep_, index_);
      cur_ = w.first;
      last_ = w.last;
    }

    const Cell* cur_ = nullptr;
    const Cell* last_ = nullptr;
    const detail::Rep* rep_ = nullptr;
    std::size_t index_ = 0;
  };

  constexpr Board() noexcept = default;
  Board(std::vector<Cell> cells);
  Board(std::initializer_list<Cell> cells) : Board(std::vector<Cell>(cells)) {}

  Board(const Board& other) noexcept : rep_(other.rep_) {
    if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Board(Board&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  Board& operator=(const Board& other) noexcept {
    Board copy(other);
    swap(copy);
    return *this;
  }
  Board& operator=(Board&& other) noexcept {
    Board moved(std::move(other));
    swap(moved);
    return *this;
  }
  // constexpr only so that the engine's static boards are constant-initialised; a board with a
  // representation is never destroyed in a constant expression.
  constexpr ~Board() {
    // acq_rel: the last owner must see every other owner's reads finished before it frees.
    if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) detail::releaseRep(rep_);
  }
  void swap(Board& other) noexcept { std::swap(rep_, other.rep_); }

  Iterator begin() const { return Iterator(rep_); }
  std::default_sentinel_t end() const noexcept { return {}; }

  // Whether the board has no cell; produces at most its first cell.
  bool empty() const { return rep_ == nullptr || begin() == end(); }
  // Whether the board is empty without producing anything: false when that is still unknown.
  bool knownEmpty() const noexcept {
    return rep_ == nullptr || (rep_->kind == detail::RepKind::lazy && detail::lazyKnownEmpty(rep_));
  }
  // The number of cells; produces them all.
  std::size_t size() const;
  std::vector<Cell> toVector() const;

  friend MORVENT_API bool operator==(const Board& a, const Board& b);

 private:
  friend struct detail::BoardAccess;

  // Adopts one reference to `rep` (for the engine's own representations).
  explicit constexpr Board(detail::Rep* rep) noexcept : rep_(rep) {}

  detail::Rep* rep_ = nullptr;
};

}  // namespace Lib
