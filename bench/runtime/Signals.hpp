#pragma once

// Signals the runtime takes care of: SIGPIPE (ignored, so a closed pipe shows up as EPIPE) and
// SIGINT (the user's interrupt: the standard streams are flushed, then the process ends by
// SIGINT itself), and ending the process by a signal.

namespace Runtime::detail {

void ignoreBrokenPipe() noexcept;

// Blocks SIGINT in the calling thread and starts the thread that waits for it. Called before any
// other thread starts, so that all of them inherit the mask and only the waiting thread takes the
// signal. When SIGINT is ignored at start-up (as for a background job), it stays ignored.
void watchInterrupt();

// Ends the process by `signal` with its default action. Returns only when that does not end the
// process: a stop or continue signal, a signal whose default action is to ignore it, or a number
// that is no signal.
void endBySignal(int signal) noexcept;

}  // namespace Runtime::detail
