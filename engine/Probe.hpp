#pragma once

// Probes into the engine's representations, for tests: they observe how much work was done
// without relying on timing. Only the test build of the engine (MORVENT_TESTING) has them.

#ifndef MORVENT_TESTING
#error "engine/Probe.hpp belongs to the test build of the engine (MORVENT_TESTING)"
#endif

#include <cstddef>
#include <cstdint>

#include <morvent/Board.hpp>

namespace Lib::probe {

// How many cells of `board` exist so far: its size when complete, the produced prefix when it
// is produced on demand.
std::size_t producedCells(const Board& board) noexcept;

// Whether the board is produced on demand.
bool isLazy(const Board& board) noexcept;

// How many live sets the calling thread has built since it started.
std::uint64_t liveSetBuilds() noexcept;

}  // namespace Lib::probe
