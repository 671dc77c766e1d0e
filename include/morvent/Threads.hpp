#pragma once

// The thread count of the task-hint facility that every build of the engine holds inside.
//
// `morvent` offers small pieces of each step to worker threads. The library starts them on its
// first offer, with the count set here: 4 threads in all unless `setThreadCount` chose another
// before (the benchmark program sets it from its runtime option -N). The count takes in the
// calling thread, so n threads mean n - 1 workers, and n = 1 means none. The results of every
// operation are the same for every count.

#include <morvent/Export.hpp>

namespace Lib::hints {

// The most threads the facility runs; setThreadCount refuses a larger count.
inline constexpr int kMaxThreads = 512;

// Sets the thread count to n, 1 <= n <= kMaxThreads, and starts that many workers less one; throws
// std::invalid_argument for another n. Call it before the first `morvent`, or while no step
// runs: workers already running are stopped first.
MORVENT_API void setThreadCount(int n);

// The thread count in force: the one last set, or the default of 4.
MORVENT_API int threadCount() noexcept;

}  // namespace Lib::hints
