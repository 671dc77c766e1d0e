#pragma once

// Runs a program as a child process with a chosen environment and standard streams, and
// collects what it writes and how it ends.

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace RuntimeTest {

enum class Sink {
  pipe,        // collected
  closedPipe,  // a pipe whose read end is closed before the child starts
  devFull,     // /dev/full: every write fails with ENOSPC
  closed,      // no file descriptor at all
  file,        // the file ChildSpec::outFile, created or truncated (standard output only)
};

struct ChildSpec {
  std::string path;               // the program to run
  std::string argv0;              // what it is started under
  std::vector<std::string> args;  // the words after argv0
  std::vector<std::string> env;   // NAME=value; the sanitizers' option variables pass through
  Sink out = Sink::pipe;
  Sink err = Sink::pipe;
  std::string interruptWhenErrHas;  // send `interruptSignal` once stderr holds this text
  int interruptSignal = SIGINT;
  std::string outFile;                         // for Sink::file
  std::optional<unsigned long> fileSizeLimit;  // RLIMIT_FSIZE of the child, in bytes
};

struct ChildResult {
  bool exited = false;  // else ended by a signal
  int status = -1;      // exit status, or the signal number
  std::string out;
  std::string err;
};

// `path` started under the name `argv0` with the words `args`, the environment `env` and
// standard output going to `out`.
inline ChildSpec childSpec(std::string path, std::string argv0, std::vector<std::string> args,
                           std::vector<std::string> env, Sink out) {
  ChildSpec spec;
  spec.path = std::move(path);
  spec.argv0 = std::move(argv0);
  spec.args = std::move(args);
  spec.env = std::move(env);
  spec.out = out;
  return spec;
}

// Fails the current test (and kills the child) when it does not end within a minute.
ChildResult runChild(const ChildSpec& spec);

std::string describe(const ChildResult& result);

// Checks `result` against a table row's expectation: how it ended, the exact standard output
// and error where given, the texts each must hold, and (where the row has them) the texts
// standard error must not hold.
template <class Expect>
void expectOutcome(const ChildResult& result, const Expect& expect) {
  EXPECT_EQ(result.exited, expect.exited) << describe(result);
  EXPECT_EQ(result.status, expect.status) << describe(result);
  if (expect.out) {
    EXPECT_EQ(result.out, *expect.out);
  }
  if (expect.err) {
    EXPECT_EQ(result.err, *expect.err);
  }
  for (const auto& text : expect.outHas)
    EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << result.out;
  for (const auto& text : expect.errHas)
    EXPECT_NE(result.err.find(text), std::string::npos) << text << "\n" << result.err;
  if constexpr (requires { expect.errLacks; }) {
    for (const auto& text : expect.errLacks)
      EXPECT_EQ(result.err.find(text), std::string::npos) << text;
  }
}

}  // namespace RuntimeTest
