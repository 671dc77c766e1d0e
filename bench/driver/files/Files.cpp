#include "bench/driver/files/Files.hpp"

#include <functional>
#include <optional>

#include "bench/driver/files/AtomicFile.hpp"
#include "bench/driver/files/HtmlReport.hpp"
#include "bench/driver/files/JUnit.hpp"
#include "bench/driver/files/JsonSummary.hpp"
#include "bench/driver/files/RawData.hpp"
#include "bench/driver/files/RunContext.hpp"
#include "bench/driver/files/Template.hpp"

namespace Bench {

void checkFiles(const Config& config) {
  std::string failures;
  const auto check = [&failures](const std::string& path, bool keepCreated) {
    try {
      Files::checkWritable(path, keepCreated);
    } catch (const FileError& error) {
      failures += (failures.empty() ? "" : "\n") + std::string(error.what());
    }
  };
  for (const std::optional<std::string>* path :
       {&config.rawDataFile, &config.reportFile, &config.jsonFile, &config.junitFile}) {
    if (*path) check(**path, false);
  }
  // The CSV file last: other runs may be appending to it, so a file that its check creates is
  // kept for the header that follows at once, unless the run stops here anyway.
  if (config.csvFile) check(*config.csvFile, failures.empty());
  if (!failures.empty()) throw FileError(failures);
}

void writeFiles(const Config& config, const std::vector<Report>& reports,
                const Files::RunStart& start) {
  using namespace Files;
  const RunContext context = currentRunContext(start);
  const bool needSummary = config.jsonFile || config.reportFile;
  const Json summary = needSummary ? summaryJson(config, reports, context) : Json();

  // Every named file is attempted even when an earlier one fails, so that one bad path or
  // template costs only its own file; the failures are then reported together.
  std::string failures;
  const auto attempt = [&](const std::optional<std::string>& path,
                           const std::function<std::string()>& render) {
    if (!path) return;
    try {
      writeFileAtomically(*path, render());
    } catch (const FileError& error) {
      failures += (failures.empty() ? "" : "\n") + std::string(error.what());
    }
  };

  attempt(config.rawDataFile, [&] { return renderRawData(reports); });
  attempt(config.reportFile, [&] {
    return renderReport(loadTemplate(config.templateName), config, reports, context, summary);
  });
  attempt(config.jsonFile, [&] { return renderJsonSummary(summary); });
  attempt(config.junitFile, [&] { return renderJUnit(reports, context); });

  if (!failures.empty()) throw FileError(failures);
}

}  // namespace Bench
