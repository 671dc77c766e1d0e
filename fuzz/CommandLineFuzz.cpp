// The driver's command line and the selection of benchmarks by name. Input: the arguments,
// separated by NUL bytes. Every mode but measuring runs through the driver's entry; a measuring
// command line has its selection checked against a direct reading of the matching rules.

#include <algorithm>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "bench/common/Version.hpp"
#include "bench/driver/Driver.hpp"
#include "bench/driver/Options.hpp"
#include "bench/driver/Run.hpp"
#include "bench/driver/Select.hpp"
#include "fuzz/Fuzz.hpp"

namespace {

using Bench::detail::MatchKind;

// Built on the first call and kept. The order matters: benchmarks() copies it, so index i means
// the same entry in both lists, which the iterations check in the entry point relies on.
const std::vector<std::string>& names() {
  static const std::vector<std::string> list = {
      "Seq", "Seq/small", "Par/4", "Par/15", "life/glider", "Zürich*", "[x]", "a b", "-"};
  return list;
}

const std::vector<Bench::Benchmark>& benchmarks() {
  static const std::vector<Bench::Benchmark> list = [] {
    std::vector<Bench::Benchmark> made;
    for (const std::string& name : names()) {
      Bench::Benchmark b;
      b.name = name;
      // The batch ignores its iteration count and does no work, so a benchmark that is run adds no
      // cost of its own.
      b.batch = [](const Bench::Environment&, std::int64_t) {};
      made.push_back(std::move(b));
    }
    return made;
  }();
  return list;
}

// Maps only ASCII letters, whatever the locale. The UTF-8 bytes of "ü" lie outside A to Z and pass
// through, so "Zürich*" becomes "zürich*".
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Whether `name` selects the benchmark `full` under `kind`; nothing for globs, whose matcher
// has its own target.
std::optional<bool> selects(MatchKind kind, const std::string& name, const std::string& full) {
  switch (kind) {
    case MatchKind::prefix:
      // Starting the backward search at 0 leaves position 0 as the one place to match, which makes
      // this a prefix test: "Seq" selects "Seq" and "Seq/small". An empty name selects every
      // benchmark.
      return full.rfind(name, 0) == 0;
    case MatchKind::pattern:
      return full.find(name) != std::string::npos;
    case MatchKind::ipattern:
      // Both sides are lowered, so "PAR" finds "Par/4" as well as "Par/15".
      return lower(full).find(lower(name)) != std::string::npos;
    case MatchKind::glob:
      break;
  }
  return std::nullopt;
}

// The selection for `names` under `kind`, checked against the rules; nothing when nothing is
// selected (the driver then refuses the command line).
std::optional<std::vector<std::size_t>> checkedSelection(MatchKind kind,
                                                         const std::vector<std::string>& names) {
  std::vector<std::size_t> selected;
  try {
    selected = Bench::detail::selectBenchmarks(benchmarks(), kind, names);
  } catch (const Bench::detail::SelectionError&) {
    Fuzz::check(!names.empty(), "no names never fails to select");
    return std::nullopt;
  }
  // This must come before the bounds check below, which calls back() and so needs at least one
  // element.
  Fuzz::check(!selected.empty(), "a selection that succeeds is not empty");
  // Sorted with no equal neighbours means strictly increasing. That lets back() stand for the
  // largest index below, and binary_search needs the order too.
  Fuzz::check(std::is_sorted(selected.begin(), selected.end()) &&
                  std::adjacent_find(selected.begin(), selected.end()) == selected.end(),
              "the selection is in list order without repeats");
  Fuzz::check(selected.back() < benchmarks().size(), "the selection is within the list");
  if (names.empty()) {
    // The indices are distinct and within the list by now, so an equal size proves that none is
    // left out.
    Fuzz::check(selected.size() == benchmarks().size(), "no names select every benchmark");
    return selected;
  }
  // Globs must leave here: selects() gives nothing for them, and the loop below dereferences its
  // result unconditionally.
  if (kind == MatchKind::glob) return selected;
  for (std::size_t i = 0; i < benchmarks().size(); ++i) {
    const bool any = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return *selects(kind, name, benchmarks()[i].name);
    });
    // Comparing for equality checks both directions, a missed match as well as an index that no
    // name accounts for.
    Fuzz::check(any == std::binary_search(selected.begin(), selected.end(), i),
                "a benchmark is selected exactly when some name matches it");
  }
  return selected;
}

// Runs the driver's entry and returns the status it asked for (0 when it simply returns).
int runDriver(const std::vector<std::string>& args, std::string& out, std::string& err) {
  std::ostringstream outStream;
  std::ostringstream errStream;
  int status = 0;
  try {
    Bench::detail::runDriver(Bench::defaultConfig(), benchmarks(), args, "/bin/fuzz", outStream,
                             errStream, Bench::detail::RunSettings{});
  } catch (const Bench::ExitRequest& request) {
    status = request.status();
  }
  // Copied after the catch, so the text written before an ExitRequest reaches the caller too.
  out = outStream.str();
  err = errStream.str();
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Splitting an empty text would give one empty word, so empty input is turned into no arguments
  // here. A trailing NUL does add an empty argument: "a" and a NUL give "a" and "".
  const std::vector<std::string> args =
      size == 0 ? std::vector<std::string>{} : Fuzz::splitAt(Fuzz::asText(data, size), '\0');

  Bench::detail::Mode mode;
  try {
    // Parsing here first tells which outcome to expect; the same arguments then go through the
    // driver's entry, unless the mode is measuring.
    mode = Bench::detail::parseCommandLine(Bench::defaultConfig(), args);
  } catch (const Bench::detail::CommandLineError& error) {
    std::string out, err;
    Fuzz::check(runDriver(args, out, err) == 1, "a refused command line ends with status 1");
    Fuzz::check(out.empty(), "a refused command line prints nothing on standard output");
    Fuzz::check(err.rfind(error.what(), 0) == 0, "the refusal is printed first");
    Fuzz::check(err.find("Usage: fuzz") != std::string::npos, "the usage text follows");
    return 0;
  }

  if (const auto* run = std::get_if<Bench::detail::RunMode>(&mode)) {
    // Measuring would take the time limit and write files: check the selection alone.
    checkedSelection(run->match, run->names);
    return 0;
  }

  std::string out, err;
  const int status = runDriver(args, out, err);
  if (const auto* iterations = std::get_if<Bench::detail::IterationsMode>(&mode)) {
    const auto selected = checkedSelection(iterations->match, iterations->names);
    // A refused selection has its own status, 64, apart from the 1 of a command line that does not
    // parse.
    if (!selected) {
      Fuzz::check(status == 64, "names that select nothing end with status 64");
      return 0;
    }
    Fuzz::check(status == 0, "running iterations ends with status 0");
    std::string expected;
    // Under quiet the expected text stays empty, so the driver must then print nothing on standard
    // output.
    if (iterations->config.verbosity != Bench::Verbosity::quiet) {
      for (std::size_t i : *selected)
        expected += "benchmarking " + names()[i] + "\n";
    }
    Fuzz::check(out == expected, "each selected benchmark runs once, in list order");
  } else if (std::holds_alternative<Bench::detail::HelpMode>(mode)) {
    Fuzz::check(status == 0 && out.find("\nUsage: fuzz") != std::string::npos,
                "help ends with status 0 and prints the usage");
  } else if (std::holds_alternative<Bench::detail::ListMode>(mode)) {
    Fuzz::check(status == 0 && err.empty(), "listing succeeds");
    // Sorting needs a copy, since names() is constant and its order differs: "Par/15" sorts before
    // "Par/4" but follows it in the list.
    std::vector<std::string> sorted = names();
    std::sort(sorted.begin(), sorted.end());
    std::string expected;
    for (const std::string& name : sorted)
      expected += name + "\n";
    Fuzz::check(out == expected, "the list holds every benchmark, sorted");
  } else {
    Fuzz::check(status == 0 && out == Bench::versionLine() + "\n", "the version line");
  }
  return 0;
}
