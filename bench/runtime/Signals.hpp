#pragma once

// Signals the runtime takes care of: SIGPIPE (ignored, so a closed pipe shows up as EPIPE),
// SIGXFSZ (ignored, so a write past the file-size limit fails with EFBIG and is reported like any
// other failed write), SIGINT (the user's interrupt: the standard streams are flushed, then the
// process ends by SIGINT itself), SIGTERM and SIGHUP (the process ends by the signal), and ending
// the process by a signal. Before a watched signal ends the process, the cleanup that the program
// set (Runtime::setSignalCleanup) runs, so that it can remove its temporary files.

namespace Runtime::detail {

void ignoreBrokenPipe() noexcept;

// Ignores SIGXFSZ. Called first thing at start-up, before anything is written.
void ignoreFileSizeSignal() noexcept;

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and starts the thread that waits for
// them. Called before any other thread starts, so that all of them inherit the mask and only the
// waiting thread takes the signals. A signal that is ignored at start-up (SIGINT for a background
// job, SIGHUP under nohup) stays ignored.
void watchInterrupt();

// Runs the cleanup that the program set, if any. Async-signal-safe as far as the cleanup is.
void runSignalCleanup() noexcept;

// Ends the process by `signal` with its default action. Returns only when that does not end the
// process: a stop or continue signal, a signal whose default action is to ignore it, or a number
// that is no signal.
void endBySignal(int signal) noexcept;

}  // namespace Runtime::detail
