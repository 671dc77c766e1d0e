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

// Checks, before anything is measured, that every output file `config` names (raw data, report,
// CSV, JSON, JUnit) can be opened for writing as its writer will open it, leaving no trace; only
// a CSV file that the check creates stays when every file passes, since its header follows at
// once and other runs may be appending to it. Throws FileError with one line per file that
// cannot, each the message its write would give.
void checkFiles(const Config& config);

// Writes every file that `config` names, from the reports of one run that began at `start`.
void writeFiles(const Config& config, const std::vector<Report>& reports,
                const Files::RunStart& start = {});

}  // namespace Bench
