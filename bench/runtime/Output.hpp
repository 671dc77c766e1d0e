#pragma once

// Standard output's failures. While the main action runs, std::cout writes through a guard that
// passes everything on to the stdio stream and, when a write fails, records the error and ends
// the main action by throwing StdoutFailure (so a closed pipe stops a run at once). The end of
// the run flushes and checks the stream again, which also catches writes through stdio itself.

namespace Runtime::detail {

// Thrown through the program's writes to std::cout; deliberately no std::exception, so that
// handlers in the program for its own errors let it pass.
struct StdoutFailure {
  int error;
};

// Puts /dev/null, opened for the other direction, in place of each closed standard stream
// (descriptors 0, 1 and 2), so that no file opened later takes its number: a program started with
// standard output closed would otherwise print into the first file it opens. Writes to such a
// stream still fail with EBADF, as they would on the closed descriptor.
void reserveStandardStreams() noexcept;

// Installs the guard on std::cout and arms it. Before any thread writes to std::cout.
void armStdoutGuard();

// Stops the guard from throwing (it keeps passing writes on). Idempotent.
void disarmStdoutGuard() noexcept;

// The first write error the guard saw (an errno value), or 0.
int stdoutRunError() noexcept;

// Flushes std::cout and stdout and checks their error state: 0, or the errno value of the
// failure (EPIPE for a closed pipe found by probing when the value is lost).
int flushStdout() noexcept;

// Flushes stdout and stderr without waiting long for a thread that holds the stream's lock
// (for paths where such a thread may never release it). Failures are ignored.
void flushStandardStreamsCarefully() noexcept;

// Writes "<name>: cannot write to standard output: <reason>" on standard error. Allocates nothing.
void reportStdoutError(int error) noexcept;

}  // namespace Runtime::detail
