// The top-level handler and the runtime's last resorts.

#include "bench/runtime/Handler.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "bench/common/ExitRequest.hpp"
#include "bench/runtime/Heap.hpp"
#include "bench/runtime/Output.hpp"
#include "bench/runtime/Report.hpp"
#include "bench/runtime/Signals.hpp"

namespace Runtime::detail {

namespace {

constexpr int kFailureStatus = 1;
constexpr int kOverflowStatus = 2;
constexpr int kUncaughtStatus = 250;
constexpr int kHeapStatus = 251;
constexpr int kOtherCodeStatus = 255;

constexpr const char* kReportFailedText =
    "encountered an exception while trying to report an exception.\n"
    "One possible reason for this is that we failed while trying to encode an error message. "
    "Check that your locale is configured properly.";
constexpr const char* kUncaughtText = "main thread exited (uncaught exception)";

// A closed pipe ends the run silently with success; any other write error is a failure.
[[noreturn]] void endByStdoutError(int error) noexcept {
  if (error == EPIPE) std::exit(0);
  reportStdoutError(error);
  std::exit(kFailureStatus);
}

[[noreturn]] void endByExitRequest(int code, int flushError) noexcept {
  // A failed flush overrides only a requested 0; a request for 3 still ends with 3.
  if (code == 0 && flushError != 0) endByStdoutError(flushError);
  if (code >= 0 && code <= 255) std::exit(code);
  // Turns -15 into signal 15. Values outside both ranges, such as 256 or -128, fall through to
  // 255.
  if (code >= -127 && code <= -1) endBySignal(-code);
  std::exit(kOtherCodeStatus);
}

// Leaves through _exit throughout, so no exit handlers or static destructors run while other
// threads may still be active. Since _exit does not flush stdio either, the flush has to come
// first.
[[noreturn]] void onTerminate() noexcept {
  flushStandardStreamsCarefully();
  if (const int error = stdoutRunError()) {
    if (error == EPIPE) ::_exit(0);
    reportStdoutError(error);
    ::_exit(kFailureStatus);
  }
  // Null when std::terminate was called with no exception in flight; the general report below then
  // applies.
  if (const std::exception_ptr failure = std::current_exception()) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      reportHeapExhausted(heapLimit());
      ::_exit(kHeapStatus);
    } catch (...) {
    }
  }
  writeReport({kUncaughtText});
  ::_exit(kUncaughtStatus);
}

}  // namespace

void finish(std::exception_ptr failure) noexcept {
  // Read before the limit is lifted, because heapLimit() gives nothing afterwards and the heap
  // report below still needs the value.
  const std::optional<std::size_t> limit = heapLimit();
  // From here on the limit cannot refuse an allocation made while flushing or reporting, which
  // matters most when the heap limit is what ended the run.
  liftHeapLimit();
  const int runError = stdoutRunError();
  // Kept apart from runError: that one decides the exit whatever the failure, while this one
  // counts only after a plain return or a request for status 0.
  const int flushError = flushStdout();
  std::fflush(stderr);
  if (runError != 0) endByStdoutError(runError);
  if (!failure) {
    if (flushError != 0) endByStdoutError(flushError);
    std::exit(0);
  }
  // Rethrowing lets the handlers sort the failure by type. std::bad_alloc derives from
  // std::exception, so its handler must stay ahead of the general one.
  try {
    std::rethrow_exception(failure);
  } catch (const Bench::ExitRequest& request) {
    endByExitRequest(request.status(), flushError);
  } catch (const StdoutFailure& stdoutFailure) {
    endByStdoutError(stdoutFailure.error);
  } catch (const std::bad_alloc&) {
    reportHeapExhausted(limit);
    std::exit(kHeapStatus);
  } catch (const std::exception& error) {
    // Stays false both when writeReport returns false and when it throws, so either way the fixed
    // text is tried next. The inner catch also keeps the exception from leaving this noexcept
    // function.
    bool reported = false;
    try {
      reported = writeReport({error.what()});
    } catch (...) {
    }
    if (!reported) writeReport({kReportFailedText});
    std::exit(kFailureStatus);
  } catch (...) {
    writeReport({kUncaughtText});
    std::exit(kUncaughtStatus);
  }
  std::exit(kUncaughtStatus);  // not reached: every branch above ends the process
}

// Skips finish and its exit handlers: after the flush and the report the process leaves directly
// through _exit.
void endStackOverflow(std::size_t stackSize) noexcept {
  flushStandardStreamsCarefully();
  reportStackOverflow(stackSize);
  ::_exit(kOverflowStatus);
}

void installTerminateHandler() noexcept {
  // Applies to the whole process and replaces the handler set before, which is not kept.
  std::set_terminate(onTerminate);
}

}  // namespace Runtime::detail
