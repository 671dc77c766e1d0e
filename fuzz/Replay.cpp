// Runs a fuzz target's entry over files, without libFuzzer: every file of each directory given
// (or each file given), in name order. A directory may hold a file SKIP whose lines are
// "<file name> <reason>": those inputs are not run, and the reason is printed.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/Fuzz.hpp"

namespace {

std::map<std::string, std::string> skipsIn(const std::filesystem::path& directory) {
  std::map<std::string, std::string> skips;
  std::ifstream list(directory / "SKIP");
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    skips[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return skips;
}

void replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::cout << "replaying " << file.string() << " (" << bytes.size() << " bytes)" << std::endl;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  std::size_t skipped = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path = argv[i];
    if (!std::filesystem::exists(path)) {
      std::cout << "no inputs in " << path.string() << " (it does not exist)\n";
      continue;
    }
    if (!std::filesystem::is_directory(path)) {
      replay(path);
      ++replayed;
      continue;
    }
    const std::map<std::string, std::string> skips = skipsIn(path);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      if (entry.is_regular_file() && entry.path().filename() != "SKIP")
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      if (const auto skip = skips.find(file.filename().string()); skip != skips.end()) {
        std::cout << "skipped " << file.string() << ": " << skip->second << "\n";
        ++skipped;
        continue;
      }
      replay(file);
      ++replayed;
    }
  }
  std::cout << "replayed " << replayed << " inputs, skipped " << skipped << "\n";
  return 0;
}
