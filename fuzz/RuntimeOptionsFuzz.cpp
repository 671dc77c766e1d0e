// The runtime's option scanner over its three sources, against a small model of the rules:
// the built-in text, then the environment variable, then the command line's runtime sections;
// the words outside those sections reach the program unchanged and in order.
// Input: one byte of flags (bit 0: options beyond the built-in ones are accepted; bit 1: the
// environment variable is set; bits 2-7: the processor count), then NUL-separated parts: the
// built-in text, the variable's value, and the command-line words.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "bench/runtime/Options.hpp"
#include "fuzz/Fuzz.hpp"
#include "fuzz/SizeModel.hpp"

namespace {

// Each input is resolved twice, by Runtime::resolveStartup and by the functions here that fill a
// Model, and the two results must match. sortWords splits the command line first; apply then takes
// the words one by one, built-in before environment before command line, so a later value
// overwrites an earlier one. Refusals are compared by number alone, not by their text.
struct Model {
  Runtime::Options options;
  bool summary = false;
  std::size_t complaints = 0;
  std::vector<std::string> programArgs;
  std::vector<std::string> runtimeWords;
};

// The appended blank ends the last word, so no flush is needed after the loop; runs of blanks
// yield no empty words.
std::vector<std::string> blankSeparated(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// Sections may open and close repeatedly until a terminator hands over all that is left. "--RTS"
// is dropped but "--" is kept: `a +RTS -T -- b` gives program words a, --, b and runtime word -T.
void sortWords(const std::vector<std::string>& words, Model& model) {
  bool runtime = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--RTS" || w == "--") {
      model.programArgs.insert(model.programArgs.end(),
                               words.begin() + static_cast<long>(i) + (w == "--RTS" ? 1 : 0),
                               words.end());
      return;
    }
    if (w == "+RTS" || w == "-RTS") {
      runtime = w == "+RTS";
      continue;
    }
    (runtime ? model.runtimeWords : model.programArgs).push_back(w);
  }
}

void apply(const std::string& w, unsigned processors, Model& model) {
  // substr throws when its start lies past the end, so a one-character word needs the length test.
  const std::string rest = w.size() >= 2 ? w.substr(2) : "";
  if (w.rfind("-N", 0) == 0) {
    if (rest.empty()) {
      model.options.threads = static_cast<int>(std::clamp(processors, 1u, 512u));
      return;
    }
    const bool digits =
        std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
    const std::size_t first = rest.find_first_not_of('0');
    // Leading zeros are stripped before the length test, so std::stoi sees at most three digits
    // and cannot overflow. "-N0512" gives 512, while "-N0" (no nonzero digit) and "-N513" are
    // refused and leave the thread count as it was.
    const bool inRange = digits && first != std::string::npos && rest.size() - first <= 3 &&
                         std::stoi(rest.substr(first)) <= 512;
    if (inRange)
      model.options.threads = std::stoi(rest.substr(first));
    else
      ++model.complaints;
  } else if (w.rfind("-K", 0) == 0 || w.rfind("-M", 0) == 0) {
    const std::optional<std::size_t> size = Fuzz::referenceSize(rest);
    if (!size)
      ++model.complaints;
    else if (w[1] == 'K')
      model.options.stackLimit = *size;
    else
      model.options.heapLimit = *size;
  } else if (w == "-T") {
    model.options.collectStats = true;
  } else if (w == "-?") {
    model.summary = true;
  } else {
    ++model.complaints;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool acceptAll = (data[0] & 1) != 0;
  const bool environmentSet = (data[0] & 2) != 0;
  // The shift leaves 0 to 63; apply raises 0 to 1 for a bare -N.
  const unsigned processors = data[0] >> 2;
  std::vector<std::string> parts = Fuzz::splitAt(Fuzz::asText(data + 1, size - 1), '\0');
  // Guarantees both option texts exist, empty if the input ended early, so that parts[1] and
  // begin() + 2 below stay valid.
  parts.resize(std::max<std::size_t>(parts.size(), 2));
  const std::vector<std::string> words(parts.begin() + 2, parts.end());

  Runtime::StartupConfig config;
  config.acceptAllOptions = acceptAll;
  config.builtinOptions = parts[0];
  std::vector<std::string> looked;
  const Runtime::EnvironmentLookup environment =
      [&](const char* name) -> std::optional<std::string> {
    // Records each lookup, so the check below also catches a repeated one.
    looked.emplace_back(name);
    if (environmentSet) return parts[1];
    return std::nullopt;
  };
  const Runtime::Startup startup =
      Runtime::resolveStartup(words, config, environment, processors, "fuzz");

  Model model;
  sortWords(words, model);
  // Built-in options are applied whatever acceptAll says.
  for (const std::string& w : blankSeparated(parts[0]))
    apply(w, processors, model);
  const std::vector<std::string> fromEnvironment =
      environmentSet ? blankSeparated(parts[1]) : std::vector<std::string>{};
  if (acceptAll) {
    for (const std::string& w : fromEnvironment)
      apply(w, processors, model);
    for (const std::string& w : model.runtimeWords)
      apply(w, processors, model);
    // Added once, however many words were refused: two bad words make three errors.
    if (model.complaints > 0) ++model.complaints;  // the pointer to -?
  } else {
    // Here even valid options are refused, one complaint for each word.
    model.complaints += fromEnvironment.size() + model.runtimeWords.size();
  }

  Fuzz::check(looked == std::vector<std::string>{Runtime::kOptionsVariable},
              "the environment is asked for the options variable alone");
  Fuzz::check(startup.programArgs == model.programArgs,
              "the program's words come through unchanged and in order");
  Fuzz::check(startup.errors.size() == model.complaints, "one complaint per refused option");
  Fuzz::check(startup.options == model.options, "the options are the model's");
  Fuzz::check(startup.showSummary == model.summary, "-? asks for the summary");
  return 0;
}
