// The fault matrix: morvent-bench-test run end to end with each output file, the report template,
// standard output and the process itself under each fault that a user, a full disk or another
// local user can bring about. Every row states the exit status (or the ending signal), the
// message on standard error, and what is on disk afterwards: the failed file as it was before
// (or not there), the other files written or, when the fault is found before measuring, none of
// them begun, nothing half-written and no temporary file left. Each row is a test of its own,
// so ctest runs them side by side.
//
// The runs measure "Quick" (one generation step per iteration) with the shortest time limit, so
// that a row takes a fraction of a second.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/runtime/Child.hpp"

namespace {

namespace fs = std::filesystem;
using RuntimeTest::ChildResult;
using RuntimeTest::ChildSpec;
using RuntimeTest::Sink;

const std::string program = "morvent-bench-test";
const std::string csvHeader = "Name,Mean,MeanLB,MeanUB,Stddev,StddevLB,StddevUB\r\n";
const std::string older = "the file of an earlier run\n";

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh directory for one row, removed with everything in it (permissions restored first).
class Scratch {
 public:
  Scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string("morvent-faults-") + std::to_string(::getpid()) + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '-';
    root_ = fs::temp_directory_path() / name;
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~Scratch() {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
      if (!entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
    }
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }

  // Every temporary file (".NAME.tmp-XXXXXX") anywhere below the directory.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (entry.path().filename().string().find(".tmp-") != std::string::npos)
        found.push_back(entry.path().string());
    }
    return found;
  }

 private:
  fs::path root_;
};

ChildSpec run(std::vector<std::string> args, const char* verbosity = "0") {
  std::vector<std::string> words{"-L", "0.1", "-v", verbosity, "--resamples", "10"};
  words.insert(words.end(), args.begin(), args.end());
  return RuntimeTest::childSpec(MORVENT_BENCH_TEST_PATH, program, std::move(words), {}, Sink::pipe);
}

std::string cannotWrite(const std::string& path, const std::string& reason) {
  return program + ": cannot write \"" + path + "\": " + reason + "\n";
}

bool isRoot() {
  return ::geteuid() == 0;
}

// ---- Output files ------------------------------------------------------------------------------

enum class Option { csv, json, junit, raw, report };

const char* optionWord(Option option) {
  switch (option) {
    case Option::csv:
      return "--csv";
    case Option::json:
      return "--json";
    case Option::junit:
      return "--junit";
    case Option::raw:
      return "--raw";
    case Option::report:
      return "-o";
  }
  return "";
}

enum class Fault {
  missingDirectory,
  directoryInTheWay,
  unwritableDirectory,
  readOnlyFile,
  devFull,
  fileSizeLimit,
  plantedLink,
  danglingLink,
};

// The file-size limit: above the companion CSV file (a header and one record), below every
// other file of one benchmark and below an older CSV file with a header added.
constexpr unsigned long sizeLimit = 600;

struct FileRow {
  Option option;
  Fault fault;
};

// Sets the fault up for `option` and runs the program with it and a companion file that is
// fine (the CSV file, or for the CSV row a JSON summary), then checks the result.
void checkFileFault(const FileRow& row) {
  Scratch scratch;
  const fs::path root = scratch.root();
  const bool csv = row.option == Option::csv;
  const fs::path companion = root / (csv ? "companion.json" : "companion.csv");
  fs::path target = root / "out";
  ChildSpec spec;
  std::string reason;
  bool succeeds = false;
  std::function<void()> checkTarget;

  switch (row.fault) {
    case Fault::missingDirectory:
      target = root / "missing" / "out";
      reason = "No such file or directory";
      checkTarget = [&] { EXPECT_FALSE(fs::exists(root / "missing")); };
      break;
    case Fault::directoryInTheWay:
      fs::create_directory(target);
      reason = "Is a directory";
      checkTarget = [&] {
        EXPECT_TRUE(fs::is_directory(target));
        EXPECT_TRUE(fs::is_empty(target));
      };
      break;
    case Fault::unwritableDirectory:
      if (isRoot()) GTEST_SKIP() << "runs as root, whom no directory permission denies";
      fs::create_directory(root / "locked");
      ::chmod((root / "locked").c_str(), 0555);
      target = root / "locked" / "out";
      reason = "Permission denied";
      checkTarget = [&] { EXPECT_FALSE(fs::exists(target)); };
      break;
    case Fault::readOnlyFile:
      if (isRoot()) GTEST_SKIP() << "runs as root, whom no file permission denies";
      put(target, older);
      ::chmod(target.c_str(), 0444);
      reason = "Permission denied";
      checkTarget = [&] { EXPECT_EQ(contents(target), older); };
      break;
    case Fault::devFull:
      target = "/dev/full";
      reason = "No space left on device";
      checkTarget = [] {};
      break;
    case Fault::fileSizeLimit:
      // An older CSV file so long that not even the header fits under the limit.
      put(target, csv ? std::string(sizeLimit - 20, 'e') : older);
      reason = "File too large";
      checkTarget = [&, before = contents(target)] { EXPECT_EQ(contents(target), before); };
      break;
    case Fault::plantedLink: {
      // Another user's link in a sticky, world-writable directory points at a private file.
      fs::create_directory(root / "private");
      ::chmod((root / "private").c_str(), 0700);
      put(root / "private" / "secret", older);
      fs::create_directory(root / "shared");
      ::chmod((root / "shared").c_str(), 01777);
      target = root / "shared" / "out";
      fs::create_symlink(root / "private" / "secret", target);
      if (isRoot()) {
        // The kernel refuses root to follow it only with fs.protected_symlinks on.
        if (contents("/proc/sys/fs/protected_symlinks").rfind('1', 0) != 0) {
          GTEST_SKIP() << "runs as root with fs.protected_symlinks off: the kernel lets root "
                          "follow any link, so a plain open would write the file too";
        }
        ASSERT_EQ(::lchown(target.c_str(), 65534, 65534), 0) << std::strerror(errno);
      } else {
        ::chmod((root / "private" / "secret").c_str(), 0400);
      }
      reason = "Permission denied";
      checkTarget = [&] {
        EXPECT_TRUE(fs::is_symlink(target));
        EXPECT_EQ(contents(root / "private" / "secret"), older);
      };
      break;
    }
    case Fault::danglingLink:
      fs::create_symlink("made-by-link", target);
      succeeds = true;
      checkTarget = [&] {
        EXPECT_TRUE(fs::is_symlink(target));
        const std::string made = contents(root / "made-by-link");
        if (csv) {
          EXPECT_TRUE(made.starts_with(csvHeader + "Quick,")) << made;
        } else {
          EXPECT_FALSE(made.empty());
        }
      };
      break;
  }

  spec = run({optionWord(row.option), target.string(), csv ? "--json" : "--csv", companion.string(),
              "Quick"});
  if (row.fault == Fault::fileSizeLimit) spec.fileSizeLimit = sizeLimit;
  const ChildResult result = RuntimeTest::runChild(spec);
  const std::string summary = RuntimeTest::describe(result);

  ASSERT_TRUE(result.exited) << summary;
  EXPECT_EQ(result.status, succeeds ? 0 : 1) << summary;
  EXPECT_EQ(result.err, succeeds ? "" : cannotWrite(target.string(), reason));
  EXPECT_EQ(result.out, "");
  checkTarget();
  // Every named file is checked before anything runs, by opening it as the write will; a fault
  // found then stops the run, and nothing else is written. The CSV file's header goes in then
  // too. A fault that only the write itself meets (a full device, the file-size limit) costs
  // only its own file.
  const bool foundFirst = csv || (row.fault != Fault::devFull && row.fault != Fault::fileSizeLimit);
  if (foundFirst && !succeeds) {
    EXPECT_FALSE(fs::exists(companion));
  } else if (csv) {
    EXPECT_TRUE(contents(companion).starts_with("{")) << companion;
  } else {
    const std::string table = contents(companion);
    EXPECT_TRUE(table.starts_with(csvHeader + "Quick,") && table.ends_with("\r\n")) << table;
  }
  EXPECT_EQ(scratch.temporaries(), std::vector<std::string>{});
}

std::string fileRowName(const ::testing::TestParamInfo<FileRow>& info);

void PrintTo(const FileRow& row, std::ostream* out) {
  *out << fileRowName({row, 0});
}

class FileFaults : public ::testing::TestWithParam<FileRow> {};

TEST_P(FileFaults, FailOnlyTheirFileAndLeaveNothingHalfWritten) {
  checkFileFault(GetParam());
}

std::vector<FileRow> fileRows() {
  std::vector<FileRow> rows;
  for (Option option : {Option::csv, Option::json, Option::junit, Option::raw, Option::report}) {
    for (Fault fault : {Fault::missingDirectory, Fault::directoryInTheWay,
                        Fault::unwritableDirectory, Fault::readOnlyFile, Fault::devFull,
                        Fault::fileSizeLimit, Fault::plantedLink, Fault::danglingLink}) {
      rows.push_back({option, fault});
    }
  }
  return rows;
}

std::string fileRowName(const ::testing::TestParamInfo<FileRow>& info) {
  static const char* const options[] = {"csv", "json", "junit", "raw", "report"};
  static const char* const faults[] = {
      "MissingDirectory", "DirectoryInTheWay", "UnwritableDirectory", "ReadOnlyFile",
      "DevFull",          "FileSizeLimit",     "PlantedLink",         "DanglingLink"};
  return std::string(options[static_cast<int>(info.param.option)]) +
         faults[static_cast<int>(info.param.fault)];
}

INSTANTIATE_TEST_SUITE_P(Matrix, FileFaults, ::testing::ValuesIn(fileRows()), fileRowName);

// Several failed files: one line each, every one under the program's name. Faults found by the
// check before measuring stop the run with nothing written; faults met by the writes themselves
// leave the files that can be written written.
TEST(Matrix, EveryFailedFileHasALineOfItsOwn) {
  Scratch scratch;
  const fs::path root = scratch.root();
  fs::create_directory(root / "taken");
  const std::string missing = (root / "missing" / "summary.json").string();
  const std::string taken = (root / "taken").string();
  const fs::path raw = root / "raw.jsonl";
  const ChildResult checked = RuntimeTest::runChild(
      run({"--json", missing, "--junit", taken, "--raw", raw.string(), "Quick"}));
  EXPECT_EQ(checked.status, 1) << RuntimeTest::describe(checked);
  EXPECT_EQ(checked.err, cannotWrite(missing, "No such file or directory") +
                             cannotWrite(taken, "Is a directory"));
  EXPECT_FALSE(fs::exists(raw));

  const ChildResult written = RuntimeTest::runChild(
      run({"--json", "/dev/full", "--junit", "/dev/full", "--raw", raw.string(), "Quick"}));
  EXPECT_EQ(written.status, 1) << RuntimeTest::describe(written);
  EXPECT_EQ(written.err, cannotWrite("/dev/full", "No space left on device") +
                             cannotWrite("/dev/full", "No space left on device"));
  EXPECT_TRUE(contents(raw).starts_with("{\"benchmark\":\"Quick\""));
  EXPECT_EQ(scratch.temporaries(), std::vector<std::string>{});
}

// ---- The report template, an input ----------------------------------------------------------

class TemplateFaults : public ::testing::TestWithParam<bool> {};

// The template is loaded and checked before anything is measured: a fault stops the run there,
// before the CSV file gets its header.
TEST_P(TemplateFaults, StopTheRunBeforeMeasuring) {
  const bool unreadable = GetParam();
  if (unreadable && isRoot()) GTEST_SKIP() << "runs as root, whom no file permission denies";
  Scratch scratch;
  const fs::path root = scratch.root();
  const fs::path source = root / "mine.mustache";
  if (unreadable) {
    put(source, "{{#benchmarks}}{{name}}{{/benchmarks}}");
    ::chmod(source.c_str(), 0);
  }
  put(root / "report.html", older);
  const ChildResult result =
      RuntimeTest::runChild(run({"-o", (root / "report.html").string(), "-t", source.string(),
                                 "--csv", (root / "companion.csv").string(), "Quick"}));
  const std::string summary = RuntimeTest::describe(result);
  EXPECT_TRUE(result.exited) << summary;
  EXPECT_EQ(result.status, 1) << summary;
  EXPECT_TRUE(result.err.starts_with(program + ": ")) << summary;
  EXPECT_NE(result.err.find("\"" + source.string() + "\""), std::string::npos) << summary;
  EXPECT_NE(result.err.find(unreadable ? "Permission denied" : "No such file or directory"),
            std::string::npos)
      << summary;
  EXPECT_EQ(contents(root / "report.html"), older);
  EXPECT_FALSE(fs::exists(root / "companion.csv")) << summary;
  EXPECT_EQ(scratch.temporaries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Matrix, TemplateFaults, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unreadable" : "Missing";
                         });

// ---- Standard output -------------------------------------------------------------------------

struct StdoutRow {
  const char* name;
  Sink sink;
  bool help;  // print the help text (a few kilobytes) instead of running
  bool exited;
  int status;
  std::string err;
};

void PrintTo(const StdoutRow& row, std::ostream* out) {
  *out << row.name;
}

class StdoutFaults : public ::testing::TestWithParam<StdoutRow> {};

TEST_P(StdoutFaults, EndWithTheirStatusAndMessage) {
  const StdoutRow& row = GetParam();
  Scratch scratch;
  const fs::path csv = scratch.root() / "summary.csv";
  ChildSpec spec = row.help ? run({"--help"}) : run({"--csv", csv.string(), "Quick"}, "1");
  spec.out = row.sink;
  if (row.sink == Sink::file) {
    spec.outFile = (scratch.root() / "stdout").string();
    spec.fileSizeLimit = 1024;
  }
  const ChildResult result = RuntimeTest::runChild(spec);
  const std::string summary = RuntimeTest::describe(result);
  EXPECT_EQ(result.exited, row.exited) << summary;
  EXPECT_EQ(result.status, row.status) << summary;
  EXPECT_EQ(result.err, row.err);
  if (!row.help) {
    // The run stops at its first line; the CSV file holds its header, and nothing that was
    // meant for standard output.
    EXPECT_EQ(contents(csv), csvHeader);
  } else {
    EXPECT_LE(fs::file_size(scratch.root() / "stdout"), 1024u);
  }
  EXPECT_EQ(scratch.temporaries(), std::vector<std::string>{});
}

const std::string stdoutFailure = program + ": cannot write to standard output: ";

INSTANTIATE_TEST_SUITE_P(
    Matrix, StdoutFaults,
    ::testing::Values(
        StdoutRow{"Closed", Sink::closed, false, true, 1, stdoutFailure + "Bad file descriptor\n"},
        StdoutRow{"DevFull", Sink::devFull, false, true, 1,
                  stdoutFailure + "No space left on device\n"},
        // A reader that went away ends the run quietly, as for `| head`.
        StdoutRow{"ClosedPipe", Sink::closedPipe, false, true, 0, ""},
        StdoutRow{"FileSizeLimit", Sink::file, true, true, 1, stdoutFailure + "File too large\n"}),
    [](const ::testing::TestParamInfo<StdoutRow>& info) { return info.param.name; });

// ---- Signals ---------------------------------------------------------------------------------

struct SignalRow {
  int signal;
  bool duringWrite;  // else during measuring
};

void PrintTo(const SignalRow& row, std::ostream* out) {
  *out << "signal " << row.signal << (row.duringWrite ? " during the write" : " during measuring");
}

class SignalFaults : public ::testing::TestWithParam<SignalRow> {};

TEST_P(SignalFaults, EndByTheSignalAndLeaveNoTemporaryFile) {
  const SignalRow& row = GetParam();
  Scratch scratch;
  const fs::path root = scratch.root();
  const fs::path csv = root / "summary.csv";
  const fs::path json = root / "summary.json";
  const fs::path report = root / "report.html";
  put(json, older);
  ChildSpec spec;
  if (row.duringWrite) {
    // The report is the first of the two to be renamed into place: its temporary file exists,
    // whole, when the signal comes, and the JSON summary is not begun.
    spec = run({"--csv", csv.string(), "-o", report.string(), "--json", json.string(), "Quick"});
    spec.env.push_back(std::string("LD_PRELOAD=") + MORVENT_PAUSE_LIBRARY);
    spec.interruptWhenErrHas = "paused before rename\n";
  } else {
    // "Threads" says so on standard error as its first batch starts, a long one.
    spec = run({"--csv", csv.string(), "-o", report.string(), "--json", json.string(), "Threads"});
    spec.interruptWhenErrHas = "tasks=";
  }
  spec.interruptSignal = row.signal;
  const ChildResult result = RuntimeTest::runChild(spec);
  const std::string summary = RuntimeTest::describe(result);
  EXPECT_FALSE(result.exited) << summary;
  EXPECT_EQ(result.status, row.signal) << summary;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(contents(json), older);
  EXPECT_FALSE(fs::exists(report));
  if (row.duringWrite) {
    const std::string table = contents(csv);
    EXPECT_TRUE(table.starts_with(csvHeader + "Quick,") && table.ends_with("\r\n")) << table;
  } else {
    EXPECT_EQ(contents(csv), csvHeader);
  }
  EXPECT_EQ(scratch.temporaries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Matrix, SignalFaults,
                         ::testing::Values(SignalRow{SIGINT, false}, SignalRow{SIGTERM, false},
                                           SignalRow{SIGHUP, false}, SignalRow{SIGINT, true},
                                           SignalRow{SIGTERM, true}, SignalRow{SIGHUP, true}),
                         [](const ::testing::TestParamInfo<SignalRow>& info) {
                           const std::string name = info.param.signal == SIGINT    ? "Sigint"
                                                    : info.param.signal == SIGTERM ? "Sigterm"
                                                                                   : "Sighup";
                           return name +
                                  (info.param.duringWrite ? "DuringTheWrite" : "DuringMeasuring");
                         });

// ---- Several runs on one CSV file ------------------------------------------------------------

TEST(Matrix, FourProcessesAppendingToOneCsvFileKeepEveryRecordWhole) {
  Scratch scratch;
  const fs::path csv = scratch.root() / "shared.csv";
  constexpr int kRuns = 4;
  std::vector<ChildResult> results(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    threads.emplace_back([&, i] {
      results[i] = RuntimeTest::runChild(run({"--csv", csv.string(), "Quick"}));
    });
  }
  for (auto& thread : threads)
    thread.join();
  for (const auto& result : results) {
    EXPECT_TRUE(result.exited && result.status == 0) << RuntimeTest::describe(result);
  }

  // Every line is a whole header or a whole record of seven fields; each run added one of each.
  const std::string text = contents(csv);
  ASSERT_TRUE(text.ends_with("\r\n")) << text;
  int headers = 0;
  int records = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << text;
    const std::string line = text.substr(start, end - start);
    if (line + "\r\n" == csvHeader) {
      ++headers;
    } else {
      EXPECT_TRUE(line.starts_with("Quick,")) << line;
      EXPECT_EQ(std::count(line.begin(), line.end(), ','), 6) << line;
      ++records;
    }
    start = end + 2;
  }
  EXPECT_EQ(headers, kRuns);
  EXPECT_EQ(records, kRuns);
}

}  // namespace
