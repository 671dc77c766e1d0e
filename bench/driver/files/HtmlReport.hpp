#pragma once

// The HTML report: the template data of a run and its rendering through the chosen template.

#include <string>
#include <vector>

#include "bench/common/Config.hpp"
#include "bench/common/Report.hpp"
#include "bench/driver/files/JsonSummary.hpp"
#include "bench/driver/files/RunContext.hpp"
#include "bench/driver/files/Template.hpp"

namespace Bench::Files {

// Every name a template may use (README.md lists them), filled from the run. `summary` is the
// run's JSON summary, offered to templates as {{{json}}}.
TemplateData reportData(const Config& config, const std::vector<Report>& reports,
                        const RunContext& context, const Json& summary);

// The report rendered through `source`; throws Bench::FileError for a template fault.
std::string renderReport(const TemplateSource& source, const Config& config,
                         const std::vector<Report>& reports, const RunContext& context,
                         const Json& summary);

}  // namespace Bench::Files
