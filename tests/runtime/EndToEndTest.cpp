// The runtime layer seen from outside: the probe program is started with chosen arguments,
// environment and standard streams, and how it ends is checked against tables of cases.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/runtime/Heap.hpp"
#include "bench/runtime/Options.hpp"
#include "tests/runtime/Child.hpp"

// The case tables name only the fields that matter to each row; GCC 12 warns about the fields a
// designated initializer leaves to their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace RuntimeTest {
namespace {

// The defaults describe a plain success with status 0, so a row names just what differs. An unset
// `out` or `err` leaves that stream unchecked, while an empty string demands that nothing was
// written. expectOutcome reads these members by name.
struct Expect {
  bool exited = true;  // false: ended by the signal in `status`
  int status = 0;
  std::optional<std::string> out;  // exact
  std::vector<std::string> outHas;
  std::optional<std::string> err;  // exact
  std::vector<std::string> errHas;
  std::vector<std::string> errLacks;
};

struct Case {
  const char* label;
  ChildSpec spec;
  Expect expect;
  // A row marked true is skipped, with a printed note, in a build without heap accounting.
  bool needsHeapAccounting = false;  // -M, -T and a failing malloc behind our operator new
};

// The child sees just `env` and the sanitizers' variables, so a MORVENT_RTS set in the tester's
// shell cannot change a result. Its argv0 is "probe", which is why the expected messages begin
// with that word.
ChildSpec probe(std::vector<std::string> args, std::vector<std::string> env = {},
                Sink out = Sink::pipe) {
  return childSpec(RUNTIME_PROBE_PATH, "probe", std::move(args), std::move(env), out);
}

// What the probe's "show" action prints.
std::string shown(int threads, std::vector<std::string> args = {"show"},
                  std::size_t stack = Runtime::kDefaultStackLimit, std::string heap = "none",
                  std::string stats = "off", std::string name = "probe") {
  // Compared as exact text, so the order of the lines and the final line end matter. For example,
  // shown(2, {"show", "a", "b"}, mib, "2097152") gives name=probe, threads=2, stack=1048576,
  // heap=2097152 and stats=off, then one arg line for each of the three words.
  std::string text = "name=" + name + "\nthreads=" + std::to_string(threads) +
                     "\nstack=" + std::to_string(stack) + "\nheap=" + heap + "\nstats=" + stats +
                     "\n";
  for (const auto& arg : args)
    text += "arg=" + arg + "\n";
  return text;
}

// The label in the trace tells which row failed. Failed expectations do not stop the test, so the
// loops go on to the remaining rows.
void check(const Case& row) {
  SCOPED_TRACE(row.label);
  if (row.needsHeapAccounting && !Runtime::detail::kHeapAccounting) {
    // GoogleTest counts the early return as a pass, so this line is the one sign that the row did
    // not run.
    std::cout << "[ skipped  ] " << row.label << ": no heap accounting in this build\n";
    return;
  }
  expectOutcome(runChild(row.spec), row.expect);
}

// hardware_concurrency may return 0 when the number is unknown; the clamp turns that into 1. The
// row for a bare -N expects the runtime to arrive at the same number.
int machineThreads() {
  return static_cast<int>(
      std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, Runtime::kMaxThreads));
}

// The sanitizers' allocators end the process on a failed malloc unless told to return null.
std::vector<std::string> allocatorMayFail() {
  std::vector<std::string> env;
  for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    // Keeps the inherited value in front: detect_leaks=0 becomes
    // detect_leaks=0:allocator_may_return_null=1. It has to be carried over here, because
    // environmentFor passes on the test's own value only for a variable that the spec does not
    // set.
    env.push_back(std::string(name) + "=" + (value ? std::string(value) + ":" : "") +
                  "allocator_may_return_null=1");
  }
  return env;
}

constexpr const char* kRefusedHint = "probe: use `probe +RTS -?' for the list of runtime options\n";

// Every row compares the whole output of "show", so a wrong setting fails it, and so does a lost,
// extra or reordered word. Four threads come from the probe's built-in -N4; a row that expects 4
// therefore shows that no outside -N took effect, as when "+RTS -N2" follows "--" and stays with
// the program's words.
TEST(RuntimeEndToEnd, OptionsAndSectionsReachTheProgram) {
  // Sizes are in binary units: -K1m must give 1048576 bytes and -M2m 2097152.
  const std::size_t mib = std::size_t{1} << 20;
  const std::vector<Case> cases = {
      {"built-in -N4 alone", probe({"show", "a"}), {.out = shown(4, {"show", "a"}), .err = ""}},
      {"command line beats the environment",
       probe({"show", "+RTS", "-N3", "-RTS"}, {"MORVENT_RTS=-N2"}),
       {.out = shown(3)}},
      {"environment split at any white space",
       probe({"show"}, {"MORVENT_RTS= -N2\t -T\n"}),
       {.out = shown(2, {"show"}, Runtime::kDefaultStackLimit, "none", "on")}},
      {"unclosed section runs to the end", probe({"show", "+RTS", "-N5"}), {.out = shown(5)}},
      {"--RTS is dropped and stops scanning",
       probe({"show", "--RTS", "+RTS"}),
       {.out = shown(4, {"show", "+RTS"})}},
      {"-- stops scanning and is kept",
       probe({"show", "--", "+RTS", "-N2", "-RTS"}),
       {.out = shown(4, {"show", "--", "+RTS", "-N2", "-RTS"})}},
      {"several sections, program words kept in order",
       probe({"show", "a", "+RTS", "-N2", "-RTS", "b", "+RTS", "-K1m", "-M2m"}),
       {.out = shown(2, {"show", "a", "b"}, mib, std::to_string(2 * mib))}},
      {"-N alone takes the machine's processors",
       probe({"show", "+RTS", "-N"}),
       {.out = shown(machineThreads())}},
      {"empty built-in options leave one thread",
       probe({"show"}, {"PROBE_BUILTIN="}),
       {.out = shown(1)}},
  };
  for (const auto& row : cases)
    check(row);

  // Only the name changes here; the program started is still the one at RUNTIME_PROBE_PATH. The
  // directories must be gone from the name it shows.
  Case underPath{
      "the name is the last component of the path",
      probe({"show"}),
      {.out = shown(4, {"show"}, Runtime::kDefaultStackLimit, "none", "off", "renamed")}};
  underPath.spec.argv0 = "/some/where/renamed";
  check(underPath);
}

// "show" writes to standard output, so an empty one proves that the action did not run. Rows with
// errHas fix just the start of the message, which names the option and, for the environment, the
// variable it came from. Two rows are the counterpart and expect success: disabled options with
// none given, and -?, whose summary goes to standard output.
TEST(RuntimeEndToEnd, RefusedOptionsEndBeforeTheMainAction) {
  const std::vector<Case> cases = {
      {"unknown option",
       probe({"show", "+RTS", "-Z"}),
       {.status = 1,
        .out = "",
        .err = "probe: unknown runtime option `-Z'\n" + std::string(kRefusedHint)}},
      {"malformed thread count",
       probe({"show", "+RTS", "-Nx"}),
       {.status = 1, .out = "", .errHas = {"probe: bad runtime option `-Nx': "}}},
      {"malformed size in the environment",
       probe({"show"}, {"MORVENT_RTS=-Kfoo"}),
       {.status = 1,
        .out = "",
        .errHas = {"probe: bad runtime option `-Kfoo' (in MORVENT_RTS): "}}},
      {"options disabled by the program",
       probe({"show", "+RTS", "-N2"}, {"PROBE_NO_OPTIONS=1"}),
       {.status = 1, .out = "", .errHas = {"probe: runtime option `-N2' refused"}}},
      {"no options with options disabled",
       probe({"show"}, {"PROBE_NO_OPTIONS=1"}),
       {.out = shown(4), .err = ""}},
      {"the option summary",
       probe({"show", "+RTS", "-?"}),
       {.outHas = {"Usage: probe [+RTS", "-K<size>", "MORVENT_RTS"}, .err = ""}},
      {"a failing start hook",
       probe({"show"}, {"PROBE_START_FAIL=1"}),
       {.status = 1, .out = "", .err = "probe: start failed\n"}},
  };
  for (const auto& row : cases)
    check(row);
}

// An exit status keeps only 8 bits, so 256 passed on unchanged would look like success; the row
// expects 255. A request of -n ends the process by signal n, as -15 does by SIGTERM. Where signal
// n cannot end it, the status is 255: on common Linux platforms 17 is SIGCHLD, ignored by default,
// 19 is SIGSTOP, which only stops, and 128 and 1000 are no signals. The "before exit" text checks
// that earlier output is not lost.
TEST(RuntimeEndToEnd, TopLevelHandlerMapsFailuresToStatuses) {
  // Shared by the three rows with status 250; running out of memory on another thread has its own
  // status, 251.
  const std::string uncaught = "probe: main thread exited (uncaught exception)\n";
  const std::vector<Case> cases = {
      {"an error names the program and its message",
       probe({"throw", "std.last: empty list"}),
       {.status = 1, .out = "", .err = "probe: std.last: empty list\n"}},
      {"exit request 0", probe({"exit", "0"}), {.out = "before exit\n", .err = ""}},
      {"exit request 1", probe({"exit", "1"}), {.status = 1, .out = "before exit\n", .err = ""}},
      {"exit request 64", probe({"exit", "64"}), {.status = 64, .out = "before exit\n", .err = ""}},
      {"exit request 255", probe({"exit", "255"}), {.status = 255, .err = ""}},
      {"exit request 256", probe({"exit", "256"}), {.status = 255, .err = ""}},
      {"exit request -128", probe({"exit", "-128"}), {.status = 255, .err = ""}},
      {"exit request -1000", probe({"exit", "-1000"}), {.status = 255, .err = ""}},
      {"exit request -15 ends by SIGTERM",
       probe({"exit", "-15"}),
       {.exited = false, .status = SIGTERM, .out = "before exit\n"}},
      {"exit request -9 ends by SIGKILL",
       probe({"exit", "-9"}),
       {.exited = false, .status = SIGKILL}},
      {"exit request by an ignored signal", probe({"exit", "-17"}), {.status = 255}},
      {"exit request by a stop signal", probe({"exit", "-19"}), {.status = 255}},
      {"a non-standard exception", probe({"throw-int"}), {.status = 250, .err = uncaught}},
      {"an exception leaving another thread",
       probe({"thread-throw"}),
       {.status = 250, .err = uncaught}},
      {"the action's thread exits", probe({"pthread-exit"}), {.status = 250, .err = uncaught}},
      {"heap failure leaving another thread",
       probe({"thread-oom"}),
       {.status = 251, .err = "probe: Out of memory\n\n"}},
  };
  for (const auto& row : cases)
    check(row);

  // Every write to /dev/full fails, so the message is lost and the status alone can tell of the
  // error. It must stay 1, as for an error that was reported.
  Case unreportable{"the report itself cannot be written", probe({"throw", "lost"}), {.status = 1}};
  unreportable.spec.err = Sink::devFull;
  check(unreportable);
}

// The size reported is the one in use, not the one asked for: -K100001 rounds up to 25 pages of
// 4096 bytes, which is 102400, and -K1k is raised to 65536. The two "deep 2000" rows make the same
// call under 8 MiB and 1 MiB, so the limit alone decides between success and overflow.
TEST(RuntimeEndToEnd, StackLimitIsEnforcedAndReported) {
  // PROBE_NO_HINTS=1 must remove exactly this line and leave the one before it unchanged.
  const std::string hint = "probe: Use `+RTS -Ksize -RTS' to increase it.\n";
  const std::vector<Case> cases = {
      {"overflow under -K256k",
       probe({"recurse", "+RTS", "-K256k"}),
       {.status = 2,
        .out = "recursing\n",
        .err = "probe: Stack space overflow: current size 262144 bytes.\n" + hint}},
      {"a tiny -K gets the smallest stack",
       probe({"recurse", "+RTS", "-K1k"}),
       // (a sanitizer may warn that this is too small for it)
       {.status = 2,
        .errHas = {"probe: Stack space overflow: current size 65536 bytes.\n" + hint}}},
      {"sizes round up to whole pages",
       probe({"recurse", "+RTS", "-K100001"}),
       {.status = 2, .errHas = {"current size 102400 bytes."}}},
      {"without hints",
       probe({"recurse", "+RTS", "-K256k"}, {"PROBE_NO_HINTS=1"}),
       {.status = 2, .err = "probe: Stack space overflow: current size 262144 bytes.\n"}},
      {"a deep call fits in a larger limit",
       probe({"deep", "2000", "+RTS", "-K8m"}),
       {.out = "deep done\n", .err = ""}},
      {"the same call overflows a smaller limit",
       probe({"deep", "2000", "+RTS", "-K1m"}),
       {.status = 2, .errHas = {"Stack space overflow: current size 1048576 bytes."}}},
  };
  for (const auto& row : cases)
    check(row);
}

// A fault that is no overflow must keep its own ending, or a plain bad access would be reported as
// a stack that is too small.
TEST(RuntimeEndToEnd, OtherFaultsAreNotTakenForOverflows) {
  const ChildResult result = runChild(probe({"segv", "+RTS", "-K256k"}));
  EXPECT_EQ(result.err.find("Stack space overflow"), std::string::npos) << describe(result);
#if RUNTIME_TEST_SANITIZED
  // A sanitizer may catch the fault and exit with a status of its own, so only the overflow's
  // status 2 is ruled out.
  EXPECT_FALSE(result.exited && result.status == 2) << describe(result);
#else
  EXPECT_FALSE(result.exited) << describe(result);
  EXPECT_EQ(result.status, SIGSEGV) << describe(result);
#endif
}

// The limit is shown in bytes and in whole megabytes, rounded down: 3.5 times 1048576 is 3670016
// bytes, shown as 3 MB. Going over it ends the run with 251, but a nothrow allocation gets null
// and the run still ends with 0. The "huge" row sets allocatorMayFail so that a sanitizer's
// allocator does not end the process before the probe can report. The last row needs no
// accounting, as it expects no statistics.
TEST(RuntimeEndToEnd, HeapLimitAndStatistics) {
  const std::string hint = "probe: Use `+RTS -M<size>' to increase it.\n";
  const std::vector<Case> cases = {
      {"over -M1m",
       probe({"hog", "+RTS", "-M1m"}),
       {.status = 251,
        .out = "",
        .err = "probe: Heap exhausted;\nprobe: Current maximum heap size is 1048576 bytes (1 "
               "MB).\n" +
               hint},
       true},
      {"a fractional limit",
       probe({"hog", "+RTS", "-M3.5m"}),
       {.status = 251, .errHas = {"Current maximum heap size is 3670016 bytes (3 MB)."}},
       true},
      {"without hints",
       probe({"hog", "+RTS", "-M1m"}, {"PROBE_NO_HINTS=1"}),
       {.status = 251,
        .err = "probe: Heap exhausted;\nprobe: Current maximum heap size is 1048576 bytes (1 "
               "MB).\n"},
       true},
      {"nothrow allocations get null under the limit",
       probe({"hog-nothrow", "+RTS", "-M4m"}),
       {.outHas = {"refused after "}, .err = ""},
       true},
      {"a failing allocation without a limit",
       probe({"huge", "1152921504606846976"}, allocatorMayFail()),
       {.status = 251, .out = "", .errHas = {"probe: Out of memory\n\n"}},  // after any warning
       true},
      {"-T counts allocations", probe({"stats", "+RTS", "-T"}), {.out = "stats grew\n"}, true},
      {"no statistics without -T", probe({"stats"}), {.out = "stats=none\n"}},
  };
  for (const auto& row : cases)
    check(row);
}

// A closed pipe means that the reader wants no more, so the run ends quietly with 0, while a full
// device is an error with status 1. That error replaces an exit request of 0 but not one of 64,
// which keeps its status and adds no message. The rows reach the failure by different ways: during
// a long run, at the last flush, and through stdio.
TEST(RuntimeEndToEnd, StandardOutputFailures) {
  // The ending is the system's text for ENOSPC, the error that /dev/full gives for every write.
  const std::string full = "probe: cannot write to standard output: No space left on device\n";
  const std::vector<Case> cases = {
      {"closed pipe ends the run at once with success",
       probe({"flood", "1000000"}, {}, Sink::closedPipe),
       {.err = ""}},
      {"closed pipe seen by stdio at the end",
       probe({"printf", "hi"}, {}, Sink::closedPipe),
       {.err = ""}},
      {"closed pipe with an exit request", probe({"exit", "0"}, {}, Sink::closedPipe), {.err = ""}},
      {"full device at the final flush",
       probe({"print", "hello"}, {}, Sink::devFull),
       {.status = 1, .err = full}},
      {"full device during the run stops it",
       probe({"flood", "1000000"}, {}, Sink::devFull),
       {.status = 1, .err = full}},
      {"full device through stdio",
       probe({"printf", "hello"}, {}, Sink::devFull),
       {.status = 1, .err = full}},
      {"full device turns exit request 0 into a failure",
       probe({"print-exit", "hello", "0"}, {}, Sink::devFull),
       {.status = 1, .err = full}},
      {"full device leaves a failing exit request alone",
       probe({"print-exit", "hello", "64"}, {}, Sink::devFull),
       {.status = 64, .err = ""}},
      {"no standard output at all",
       probe({"print", "hello"}, {}, Sink::closed),
       {.status = 1, .err = "probe: cannot write to standard output: Bad file descriptor\n"}},
  };
  for (const auto& row : cases)
    check(row);
}

// The signal must end the process itself, not lead to an exit status, so that a parent can tell an
// interrupted run from a failed one.
TEST(RuntimeEndToEnd, InterruptFlushesThenEndsBySigint) {
  ChildSpec spec = probe({"wait-interrupt"});
  // Waiting for this text keeps the signal from arriving before the action is ready for it.
  spec.interruptWhenErrHas = "ready\n";
  const ChildResult result = runChild(spec);
  EXPECT_FALSE(result.exited) << describe(result);
  EXPECT_EQ(result.status, SIGINT) << describe(result);
  // 100000 bytes and a tail of 21 make 100021. That is more than a Linux pipe holds by default
  // (65536), so the output fits only because runChild goes on reading after it has sent the
  // signal.
  EXPECT_EQ(result.out.size(), 1000 * 100 + std::string("tail without line end").size());
  // The tail has no line end, so a flush that stopped at the last full line would lose it.
  EXPECT_TRUE(result.out.ends_with("tail without line end")) << describe(result);
  EXPECT_EQ(result.err, "ready\n");
}

}  // namespace
}  // namespace RuntimeTest
