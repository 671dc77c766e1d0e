#include <string>
#include <vector>

#include "bench/common/Format.hpp"
#include "bench/common/Version.hpp"
#include "bench/driver/Metrics.hpp"
#include "bench/driver/OptionTable.hpp"
#include "bench/driver/Options.hpp"

namespace Bench::detail {

namespace {

constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kNameColumn = 24;  // the option forms take columns 2 to 25

// Joins `words` with blanks into lines of at most `lineWidth` columns; lines after the first
// start with `indent` blanks. A word longer than a line stands alone on its line.
std::string wrapped(const std::vector<std::string>& words, std::size_t firstColumn,
                    std::size_t indent) {
  std::string text;
  std::size_t column = firstColumn;
  bool lineEmpty = true;
  for (const std::string& word : words) {
    if (!lineEmpty && column + 1 + word.size() > kLineWidth) {
      text += '\n';
      text.append(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
    lineEmpty = false;
  }
  return text;
}

std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// "-I|--ci CI" in the usage, "-I,--ci CI" in the option list.
std::string forms(const OptionSpec& spec, std::string_view separator) {
  std::string text;
  if (!spec.shortName.empty()) {
    text += spec.shortName;
    text += separator;
  }
  text += spec.longName;
  if (!spec.valueName.empty()) {
    text += ' ';
    text += spec.valueName;
  }
  return text;
}

// One entry of a two-column list: the name in the first column, the description wrapped in the
// second; a name too wide for its column puts the description on the next line.
std::string entry(std::string_view name, std::string_view description) {
  std::string text = "  " + std::string(name);
  std::size_t descriptionColumn = 2 + kNameColumn;
  if (name.size() + 2 > kNameColumn) {
    text += '\n';
    text.append(descriptionColumn, ' ');
  } else {
    text.append(descriptionColumn - text.size(), ' ');
  }
  text += wrapped(wordsOf(description), descriptionColumn, descriptionColumn);
  text += '\n';
  return text;
}

}  // namespace

std::string usageText(std::string_view programName) {
  // The two run modes share their options; listing and the version stand alone.
  // A "|" between alternatives stays at the end of the line of the group before it.
  std::vector<std::string> groups;
  for (const OptionSpec& spec : optionTable()) {
    if (spec.id == OptionId::list) groups.emplace_back("[NAME...] |");
    if (spec.id == OptionId::help) continue;  // help is left out of the brief usage
    groups.push_back(concat({"[", forms(spec, "|"), spec.id == OptionId::list ? "] |" : "]"}));
  }
  std::string prefix = "Usage: " + std::string(programName);
  // Each group is one unit of wrapping; the blanks inside it must not break a line.
  std::string text = prefix;
  std::size_t indent = std::min<std::size_t>(prefix.size() + 1, 40);
  std::size_t column = prefix.size();
  for (const std::string& group : groups) {
    if (column + 1 + group.size() > kLineWidth && column > indent) {
      text += '\n';
      text.append(indent, ' ');
      column = indent;
    } else {
      text += ' ';
      ++column;
    }
    text += group;
    column += group.size();
  }
  return text;
}

std::string helpText(std::string_view programName) {
  std::string text = "Microbenchmark suite - " + versionLine() + "\n\n";
  text += usageText(programName) + "\n\n";
  text += "Available options:\n";
  for (const OptionSpec& spec : optionTable())
    text += entry(forms(spec, ","), spec.help);
  text += "\nRegression metrics (for use with --regress):\n";
  for (const Metric& metric : metricTable())
    text += entry(metric.name, metric.description);
  return text;
}

}  // namespace Bench::detail
