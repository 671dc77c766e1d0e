#pragma once

// The JSON summary: one document with the run's context and every benchmark's estimates,
// outliers and samples. Values that are undefined (not finite) are null.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/common/Config.hpp"
#include "bench/common/Report.hpp"
#include "bench/driver/files/RunContext.hpp"

namespace Bench::Files {

// Objects keep their keys in the order written, so that the documents read top-down.
using Json = nlohmann::ordered_json;

// Raised when the layout of the document changes in a way that readers must notice.
// 2: a benchmark whose analysis failed is listed, with its error and samples only.
inline constexpr int kJsonSchemaVersion = 2;

Json summaryJson(const Config& config, const std::vector<Report>& reports,
                 const RunContext& context);

// The document as text, indented, valid UTF-8.
std::string renderJsonSummary(const Json& summary);

// The JSON form of the pieces, shared with the raw data and the report's template data.
Json jsonValue(double value);  // null when not finite
Json estimateJson(const Estimate& estimate);
std::string_view varianceEffectName(VarianceEffect effect);  // "unaffected" ... "severe"

}  // namespace Bench::Files
