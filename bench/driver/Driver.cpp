#include <algorithm>
#include <ostream>
#include <type_traits>
#include <variant>

#include "bench/common/ProgramName.hpp"
#include "bench/common/Version.hpp"
#include "bench/driver/Analysis.hpp"
#include "bench/driver/Console.hpp"
#include "bench/driver/Csv.hpp"
#include "bench/driver/Driver.hpp"
#include "bench/driver/Options.hpp"
#include "bench/driver/Run.hpp"
#include "bench/driver/Select.hpp"
#include "bench/driver/files/Files.hpp"
#include "bench/driver/files/HtmlReport.hpp"

namespace Bench {

Config defaultConfig() {
  return Config{};
}

namespace detail {

namespace {

struct Context {
  const std::vector<Benchmark>& benchmarks;
  std::string program;
  const std::vector<std::string>& args;
  std::ostream& out;
  std::ostream& err;
  const RunSettings& settings;
};

std::vector<std::size_t> select(const Context& context, MatchKind match,
                                const std::vector<std::string>& names) {
  try {
    return selectBenchmarks(context.benchmarks, match, names);
  } catch (const SelectionError& error) {
    context.err << "Error: " << error.what() << "\n"
                << "Run \"" << context.program << " --help\" for usage information\n";
    throw ExitRequest(64);
  }
}

void list(const Context& context) {
  std::vector<std::string> names;
  for (const Benchmark& benchmark : context.benchmarks)
    names.push_back(benchmark.name);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // By character code: bytes compared as unsigned, whatever the sign of char.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  for (const std::string& name : names)
    context.out << name << "\n";
}

void runIterations(const Context& context, const IterationsMode& mode) {
  for (std::size_t index : select(context, mode.match, mode.names)) {
    const Benchmark& benchmark = context.benchmarks[index];
    if (mode.config.verbosity != Verbosity::quiet) {
      context.out << "benchmarking " << benchmark.name << "\n" << std::flush;
    }
    runUnmeasured(benchmark, mode.iterations);
  }
}

void runAndAnalyse(const Context& context, const RunMode& mode) {
  const Config& config = mode.config;
  const bool talk = config.verbosity != Verbosity::quiet;
  const bool verbose = config.verbosity == Verbosity::verbose;
  std::ostream& out = context.out;
  Files::RunStart start;
  start.commandLine.push_back(context.program);
  start.commandLine.insert(start.commandLine.end(), context.args.begin(), context.args.end());
  std::vector<std::size_t> selected = select(context, mode.match, mode.names);

  // A faulty report template and a named file that cannot be written are found before any
  // benchmark runs, and then nothing is written: the CSV header goes in only once every file and
  // the template have passed.
  if (config.reportFile) Files::loadReportTemplate(config.templateName);
  checkFiles(config);
  if (config.csvFile) appendCsvHeader(*config.csvFile);
  bool csvLost = false;

  std::vector<Report> reports;
  for (std::size_t position = 0; position < selected.size(); ++position) {
    const Benchmark& benchmark = context.benchmarks[selected[position]];
    if (talk) out << "benchmarking " << benchmark.name << "\n" << std::flush;
    Measurement measurement =
        measure(benchmark, config.timeLimit, *context.settings.meter, context.settings.schedule);
    if (verbose && measurement.elapsed > 1.25 * config.timeLimit) {
      out << "measurement took " << formatTime(measurement.elapsed, context.settings.encoding)
          << "\n";
    }
    if (verbose) out << "analysing with " << config.resamples << " resamples\n";

    Report report;
    try {
      report = analyse(benchmark.name, static_cast<int>(position), measurement.batches, config);
    } catch (const AnalysisError& error) {
      out << std::flush;
      context.err << "*** Error: " << error.what() << "\n";
      if (talk) out << "\n" << std::flush;
      // The files keep it, with its samples and the reason: a benchmark that vanished from them
      // would read as one that was never run, or in a JUnit summary as a pass.
      reports.push_back(failedReport(static_cast<int>(position), benchmark.name,
                                     std::move(measurement.batches), error.what()));
      continue;
    }
    if (talk) printEstimates(out, report, config, context.settings.encoding);
    if (config.csvFile && !csvLost) {
      // A CSV file that stops taking records costs its own rows only: the run goes on, the
      // other files are written, and the exit status says that something was lost.
      try {
        appendCsvRecord(*config.csvFile, report);
      } catch (const FileError& error) {
        context.err << context.program << ": " << error.what() << "\n";
        csvLost = true;
      }
    }
    printOutliers(out, report, config.verbosity);
    if (talk) out << "\n";
    out << std::flush;
    reports.push_back(std::move(report));
  }
  writeFiles(config, reports, start);
  if (csvLost) throw ExitRequest(1);
}

}  // namespace

void runDriver(const Config& config, const std::vector<Benchmark>& benchmarks,
               const std::vector<std::string>& args, std::string_view programName,
               std::ostream& out, std::ostream& err, const RunSettings& settings) {
  Context context{benchmarks, programNameOf(programName), args, out, err, settings};
  Mode mode;
  try {
    mode = parseCommandLine(config, args);
  } catch (const CommandLineError& error) {
    err << error.what() << "\n\n" << usageText(context.program) << "\n";
    throw ExitRequest(1);
  }

  try {
    std::visit(
        [&](const auto& chosen) {
          using Chosen = std::decay_t<decltype(chosen)>;
          if constexpr (std::is_same_v<Chosen, HelpMode>) {
            out << helpText(context.program) << std::flush;
            throw ExitRequest(0);
          } else if constexpr (std::is_same_v<Chosen, ListMode>) {
            list(context);
          } else if constexpr (std::is_same_v<Chosen, VersionMode>) {
            out << versionLine() << "\n";
          } else if constexpr (std::is_same_v<Chosen, IterationsMode>) {
            runIterations(context, chosen);
          } else {
            runAndAnalyse(context, chosen);
          }
        },
        mode);
  } catch (const FileError& error) {
    out << std::flush;
    // Several failed files give a line each, every one of them under the program's name.
    std::string_view lines = error.what();
    while (!lines.empty()) {
      const std::size_t end = std::min(lines.find('\n'), lines.size());
      err << context.program << ": " << lines.substr(0, end) << "\n";
      lines.remove_prefix(std::min(end + 1, lines.size()));
    }
    throw ExitRequest(1);
  }
  out << std::flush;
}

}  // namespace detail

void defaultMainWith(const Config& config, const std::vector<Benchmark>& benchmarks,
                     const std::vector<std::string>& args, std::string_view programName,
                     std::ostream& out, std::ostream& err) {
  std::unique_ptr<detail::Meter> meter = detail::systemMeter();
  detail::RunSettings settings;
  settings.meter = meter.get();
  settings.encoding = detectEncoding(processEnvironment());
  detail::runDriver(config, benchmarks, args, programName, out, err, settings);
}

}  // namespace Bench
