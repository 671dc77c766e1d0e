#pragma once

// Helpers of the file-writer tests: a scratch directory, running the independent readers, and
// reading files back.

#include <filesystem>
#include <string>
#include <vector>

namespace FilesTest {

// A fresh directory under the system's temporary directory, removed with its contents.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // The names of the entries in the directory, sorted: shows leftover temporary files.
  std::vector<std::string> entries() const;

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  int status = -1;     // exit status, or -1 when the command did not exit normally
  std::string output;  // standard output
};

// Runs `arguments` (no shell) and collects its standard output. Standard error goes to
// `stderrFile` when one is given, and otherwise passes through to the test's log.
CommandResult run(const std::vector<std::string>& arguments, const std::string& stderrFile = "");

// Runs the Python reader tests/driver/files/readback.py with `arguments`.
CommandResult readBack(const std::vector<std::string>& arguments);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace FilesTest
