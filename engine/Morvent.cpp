// The parallel generation step: the sequential step's work, with one task hint offered per
// input entry (pass 1, all before the sort) and one per result cell (pass 2, each offered before
// the rule loop searches for the next kept cell).

#include <morvent/Lib.hpp>
#include "engine/BoardAccess.hpp"
#include "engine/Step.hpp"
#include "engine/hints/Hints.hpp"

namespace Lib {

namespace {

// Pass-1 work: start the entry's neighbour sequence, making its first cell available.
Cell firstNeighbor(Cell entry) noexcept {
  return detail::offsetCell(entry, detail::kSquareOffsets[0]);
}

// Pass-2 work: take the kept record's cell.
Cell keptCell(Cell cell) noexcept {
  return cell;
}

// Offers one hint per entry, in board order, and returns the hints in offer order.
std::vector<hints::Slot*> hintNeighbors(hints::Batch& batch, const Board& board) {
  std::vector<hints::Slot*> slots;
  for (const Cell& entry : board) {
    hints::Slot* slot = batch.make(&firstNeighbor, entry);
    hints::offer(slot);
    slots.push_back(slot);
  }
  return slots;
}

// The neighbour sequences joined in board order: each hint's value is the first cell of its
// sequence, read when the join reaches it (computed here if no worker has), and the other eight
// cells follow from the entry.
detail::CellArray concatNeighbors(const std::vector<hints::Slot*>& slots) {
  detail::CellArray cells(9 * slots.size());
  Cell* out = cells.begin();
  for (hints::Slot* slot : slots) {
    *out++ = hints::read(*slot);
    const Cell entry{slot->inX.load(std::memory_order_relaxed),
                     slot->inY.load(std::memory_order_relaxed)};
    for (std::size_t k = 1; k < detail::kSquareOffsets.size(); ++k) {
      *out++ = detail::offsetCell(entry, detail::kSquareOffsets[k]);
    }
  }
  return cells;
}

}  // namespace

namespace {

[[gnu::noinline]] Board morventOfNonEmpty(const Board& board) {
  if (board.knownEmpty()) return Board{};

  hints::Batch batch;
  detail::CellArray cells = concatNeighbors(hintNeighbors(batch, board));
  std::stable_sort(cells.begin(), cells.end(), CellLess{});
  detail::RuleLoop loop(std::move(cells), board);

  // Pass 2 alternates with the rule loop: the hint of record j is offered before the search for
  // record j + 1 begins. The result holds the records' cells, which the hints' values equal.
  std::vector<Cell> result;
  detail::KeptPair kept;
  while (loop.next(kept)) {
    hints::offer(batch.make(&keptCell, kept.cell));
    result.push_back(kept.cell);
  }
  return Board(std::move(result));
}

}  // namespace

// No entry, no hint, no set: the next generation of the empty board is empty, at the cost of a
// test and a store.
// Aligned to a cache line so that its few instructions never straddle two.
[[gnu::aligned(64)]] Board morvent(const Board& board) {
  if (detail::BoardAccess::rep(board) == nullptr) [[likely]]
    return Board{};
  return morventOfNonEmpty(board);
}

}  // namespace Lib
