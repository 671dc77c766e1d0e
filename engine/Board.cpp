#include <morvent/Board.hpp>

#include <algorithm>
#include <memory>
#include <new>

#include "engine/BoardAccess.hpp"
#include "engine/LazyRep.hpp"

namespace Lib {

namespace detail {
namespace {

// A complete board that owns its cells.
struct VectorRep : ArrayRep {
  explicit VectorRep(std::vector<Cell>&& v) noexcept
      : ArrayRep{{{1}, RepKind::array, &destroyVector}, v.size(), v.data()},
        storage(std::move(v)) {}
  static void destroyVector(Rep* rep) noexcept { delete static_cast<VectorRep*>(rep); }
  std::vector<Cell> storage;
};

// Releases run one at a time per thread: a release that happens while another is in progress
// (a board dropping the board it was computed from) is queued and run by the outermost one.
thread_local Rep* pendingReleases = nullptr;
thread_local bool releasing = false;

}  // namespace

void releaseRep(Rep* rep) noexcept {
  rep->nextDead = pendingReleases;
  pendingReleases = rep;
  if (releasing) return;
  releasing = true;
  while (Rep* next = pendingReleases) {
    pendingReleases = next->nextDead;
    next->destroy(next);
  }
  releasing = false;
}

Window lazyWindow(const Rep* rep, std::size_t index) {
  // Production changes the representation's cache of produced cells, never the board's value.
  return const_cast<LazyRep*>(static_cast<const LazyRep*>(rep))->window(index);
}

bool lazyKnownEmpty(const Rep* rep) noexcept {
  return static_cast<const LazyRep*>(rep)->knownEmpty();
}

LazyRep::~LazyRep() {
  ::operator delete(first_);
  if (rest_ != nullptr) {
    for (int k = 0; k + 1 < kMaxChunks; ++k)
      ::operator delete(rest_[k]);
    delete[] rest_;
  }
}

Board LazyRep::inputBeforeProduction() {
  std::lock_guard guard(lock_);
  return unstartedInput();
}

namespace {

LazyRep* pendingLazy(const Rep* rep) noexcept {
  if (rep == nullptr || rep->kind != RepKind::lazy) return nullptr;
  auto* lazy = const_cast<LazyRep*>(static_cast<const LazyRep*>(rep));
  return lazy->finished() ? nullptr : lazy;
}

}  // namespace

void produceChainBelow(const Board& board) {
  LazyRep* top = pendingLazy(detail::BoardAccess::rep(board));
  if (top == nullptr) return;
  Board below = top->inputBeforeProduction();
  // Reading `board` then nests one production only: nothing to do, and nothing allocated.
  if (pendingLazy(detail::BoardAccess::rep(below)) == nullptr) return;
  std::vector<Board> chain{board};
  while (LazyRep* lazy = pendingLazy(detail::BoardAccess::rep(below))) {
    Board next = lazy->inputBeforeProduction();
    chain.push_back(std::move(below));
    below = std::move(next);
  }
  // From the far end: each board's input is complete when it is produced. Each is dropped as
  // soon as it is, so that a board's cells are freed once the board after it has finished too.
  while (!chain.empty()) {
    (void)chain.back().size();
    chain.pop_back();
  }
}

Window LazyRep::window(std::size_t index) {
  std::size_t ready = ready_.load(std::memory_order_acquire);
  if (index >= ready) {
    if (finished_.load(std::memory_order_acquire)) {
      // The count read above may predate the last cells: seen after `finished`, it is final.
      ready = ready_.load(std::memory_order_relaxed);
    } else {
      produceThrough(index);
      ready = ready_.load(std::memory_order_acquire);
    }
    if (index >= ready) return {nullptr, nullptr};
  }
  int k = chunkOf(index);
  std::size_t start = chunkStart(k);
  std::size_t end = std::min(ready, start + chunkCapacity(k));
  Cell* cells = chunk(k);
  return {cells + (index - start), cells + (end - start)};
}

void LazyRep::produceThrough(std::size_t index) {
  std::lock_guard guard(lock_);
  std::size_t ready = ready_.load(std::memory_order_relaxed);
  while (ready <= index && !finished_.load(std::memory_order_relaxed)) {
    int k = chunkOf(ready);
    if (k > 0 && rest_ == nullptr) rest_ = new Cell* [kMaxChunks - 1] {};
    Cell*& slot = k == 0 ? first_ : rest_[k - 1];
    if (slot == nullptr) slot = static_cast<Cell*>(::operator new(chunkCapacity(k) * sizeof(Cell)));
    Cell cell;
    if (!produce(cell)) {
      finish();
      finished_.store(true, std::memory_order_release);
      break;
    }
    slot[ready - chunkStart(k)] = cell;
    ++ready;
    ready_.store(ready, std::memory_order_release);
  }
}

}  // namespace detail

Board::Board(std::vector<Cell> cells) {
  if (!cells.empty()) rep_ = new detail::VectorRep(std::move(cells));
}

std::size_t Board::size() const {
  std::size_t n = 0;
  for (auto it = begin(); it != end(); ++it)
    ++n;
  return n;
}

std::vector<Cell> Board::toVector() const {
  std::vector<Cell> cells;
  for (const Cell& c : *this)
    cells.push_back(c);
  return cells;
}

bool operator==(const Board& a, const Board& b) {
  auto i = a.begin();
  auto j = b.begin();
  for (; i != a.end() && j != b.end(); ++i, ++j) {
    if (!sameCell(*i, *j)) return false;
  }
  return i == a.end() && j == b.end();
}

}  // namespace Lib
