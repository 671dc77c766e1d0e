#pragma once

// The thread that runs the main action: its call stack is the -K limit, with a guard region below
// it and an alternate signal stack, so that an overflow is recognised and reported instead of
// crashing the process.

#include <cstddef>
#include <exception>
#include <functional>

namespace Runtime::detail {

// The smallest call stack the action thread gets, whatever -K asks for: room for the thread's
// own bookkeeping and a few ordinary calls.
inline constexpr std::size_t kMinimumStack = std::size_t{64} << 10;

// The stack size for a -K limit: rounded up to whole pages, at least kMinimumStack.
std::size_t stackSizeFor(std::size_t limit) noexcept;

// Installs the SIGSEGV and SIGBUS handler that recognises an overflow of the action thread's
// stack. Other faults go to the action that was in place before.
void installOverflowHandler();

// Runs `action` on a new thread with a stack of stackSizeFor(limit) bytes and waits for it.
// Returns what the action threw (nullptr when it returned). Does not return when the stack
// overflows: then it flushes the standard streams, writes the overflow report and exits with
// status 2. An action thread that ends without returning or throwing (pthread_exit) yields a
// failure that the top-level handler reports as an uncaught exception.
std::exception_ptr runOnStack(std::size_t limit, const std::function<void()>& action);

// Thrown into the top-level handler when the action thread ended without returning or throwing.
struct ThreadAbandoned {};

}  // namespace Runtime::detail
