#pragma once

// The top-level handler: how the process ends after the main action.

#include <cstddef>
#include <exception>

namespace Runtime::detail {

// Ends the process after the main action (or start-up) ended with `failure`, or returned when it
// is null. Flushes standard output, then standard error, and exits by the kind of failure:
//   returned                           0
//   Bench::ExitRequest(n)              n for 0..255; by signal -n for -127..-1; 255 otherwise
//   std::bad_alloc                     the heap report, 251
//   std::exception                     "<name>: <what()>", 1
//   anything else, or a thread ended
//   without returning or throwing      "<name>: main thread exited (uncaught exception)", 250
// A write error on standard output takes precedence when it ended the action (a closed pipe: 0,
// silently; any other: its message, 1), and turns a success into status 1 when the final flush
// finds it.
[[noreturn]] void finish(std::exception_ptr failure) noexcept;

// The end after the action thread's stack overflowed: flush, report, status 2.
[[noreturn]] void endStackOverflow(std::size_t stackSize) noexcept;

// The last resort for std::terminate (an exception that left a thread or a noexcept function):
// the same report as the handler for a heap failure or a standard-output failure; otherwise
// "main thread exited (uncaught exception)" and status 250.
void installTerminateHandler() noexcept;

}  // namespace Runtime::detail
