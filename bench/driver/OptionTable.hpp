#pragma once

// The driver's options, shared by the parser and the help text.

#include <span>
#include <string_view>

namespace Bench::detail {

enum class OptionId {
  ci,
  timeLimit,
  resamples,
  regress,
  raw,
  output,
  csv,
  json,
  junit,
  verbosity,
  templateName,
  iters,
  match,
  list,
  version,
  help,
};

struct OptionSpec {
  OptionId id;
  std::string_view longName;   // with its "--"
  std::string_view shortName;  // with its "-", or empty
  std::string_view valueName;  // empty for a switch
  std::string_view help;
};

// In the order of the help text.
std::span<const OptionSpec> optionTable();

}  // namespace Bench::detail
