#pragma once

// The driver's output files: raw data, JSON and JUnit summaries, and the HTML report. Each is
// written to a temporary file beside its path and renamed into place.

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/Config.hpp"
#include "bench/common/Report.hpp"
#include "bench/driver/files/RunContext.hpp"

namespace Bench {

// A file that could not be written or a template that could not be used; the message names the
// file. The driver turns it into a message on standard error and status 1.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes every file that `config` names, from the reports of one run that began at `start`.
void writeFiles(const Config& config, const std::vector<Report>& reports,
                const Files::RunStart& start = {});

}  // namespace Bench
