// The split of the command line between the runtime and the program.

#include <string>
#include <string_view>
#include <vector>

#include "bench/runtime/Options.hpp"

namespace Runtime {

// Runs of blanks count as one separator and quotes are ordinary characters, so empty or all-blank
// text gives no words.
std::vector<std::string> splitWords(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  std::vector<std::string> words;
  std::size_t pos = text.find_first_not_of(kBlanks);
  while (pos != std::string_view::npos) {
    const std::size_t end = text.find_first_of(kBlanks, pos);
    words.emplace_back(text.substr(pos, end == std::string_view::npos ? text.npos : end - pos));
    pos = end == std::string_view::npos ? end : text.find_first_not_of(kBlanks, end);
  }
  return words;
}

CommandLine splitCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  bool inSection = false;
  for (auto word = words.begin(); word != words.end(); ++word) {
    if (*word == "--RTS") {
      // Starting at `word + 1` drops the marker; the rest reaches the program unexamined, even a
      // later "+RTS".
      line.programArgs.insert(line.programArgs.end(), word + 1, words.end());
      break;
    }
    if (*word == "--") {
      // Here the marker itself is kept: "a +RTS -s -- b" gives the program "a", "--", "b" and the
      // runtime "-s".
      line.programArgs.insert(line.programArgs.end(), word, words.end());
      break;
    }
    if (*word == "+RTS") {
      // Sections may repeat, and one left open runs to the end of the words.
      inSection = true;
    } else if (*word == "-RTS") {
      inSection = false;
    } else {
      (inSection ? line.runtimeOptions : line.programArgs).push_back(*word);
    }
  }
  return line;
}

}  // namespace Runtime
