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

// The shape of every reportData(): the same names, each list with one element that stands for
// all of its elements. Templates are checked against it before anything is measured.
const TemplateData& reportSchema();

// The template that `templateName` selects, read and checked whole against reportSchema();
// throws Bench::FileError, naming the template, for any fault.
Template loadReportTemplate(const std::string& templateName);

// The report rendered through `source`; throws Bench::FileError for a template fault.
std::string renderReport(const TemplateSource& source, const Config& config,
                         const std::vector<Report>& reports, const RunContext& context,
                         const Json& summary);

}  // namespace Bench::Files
