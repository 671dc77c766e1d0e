#include "bench/driver/files/Charts.hpp"

#include <algorithm>
#include <cmath>

#include "bench/common/Format.hpp"
#include "bench/common/Text.hpp"

namespace Bench::Files {

namespace {

constexpr double kChartWidth = 720;
constexpr double kChartHeight = 300;
constexpr double kMarginLeft = 72;
constexpr double kMarginRight = 24;
constexpr double kMarginTop = 20;
constexpr double kMarginBottom = 48;

std::string px(double value) {
  return formatNumber("%.1f", value);
}

// Presentation attributes for each part, so that a chart looks right in any page, including a
// custom template without styles; a page's CSS still overrides them.
std::string_view paint(std::string_view cls) {
  if (cls == "grid") return R"( stroke="#e4e4e4")";
  if (cls == "axis" || cls == "tick") return R"( stroke="#444")";
  if (cls == "fit") return R"( stroke="#c0392b" stroke-width="2")";
  if (cls == "mean") return R"( stroke="#c0392b" stroke-width="2")";
  if (cls == "fence mild") return R"( stroke="#e67e22" stroke-dasharray="5 4")";
  if (cls == "fence severe") return R"( stroke="#8e44ad" stroke-dasharray="2 3")";
  if (cls == "rug") return R"( stroke="#2c3e50" stroke-opacity="0.6")";
  if (cls == "rug outlier") return R"( stroke="#e67e22" stroke-width="2")";
  if (cls == "interval" || cls == "interval cap") return R"( stroke="#222" stroke-width="1.5")";
  if (cls == "band") return R"( fill="#c0392b" fill-opacity="0.15")";
  if (cls == "batch") return R"( fill="#2471a3" fill-opacity="0.75")";
  if (cls == "density") return R"( fill="#2471a3" fill-opacity="0.25" stroke="#2471a3")";
  if (cls == "bar") return R"( fill="#2471a3" fill-opacity="0.6")";
  if (cls == "tick-label" || cls == "bar-value") return R"( fill="#333")";
  if (cls == "axis-title" || cls == "mean-label" || cls == "bar-label") return R"( fill="#111")";
  return "";
}

std::string classAndPaint(std::string_view cls) {
  return "class=\"" + std::string(cls) + "\"" + std::string(paint(cls));
}

// A linear axis widened to round numbers, with its ticks.
struct Scale {
  double lo = 0;
  double hi = 1;
  std::vector<double> ticks;
};

// Widens [lo, hi] to multiples of a step of 1, 2 or 5 times a power of ten that gives about
// `target` ticks. A degenerate or non-finite range becomes a unit range around its value.
Scale niceScale(double lo, double hi, int target = 5) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) lo = 0, hi = 1;
  if (hi < lo) std::swap(lo, hi);
  if (hi - lo <= std::max(std::fabs(hi), std::fabs(lo)) * 1e-12) {
    const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= lo == 0 ? 0 : pad;
    hi += pad;
  }
  const double rough = (hi - lo) / target;
  const double power = std::pow(10, std::floor(std::log10(rough)));
  const double fraction = rough / power;
  const double step = (fraction < 1.5 ? 1 : fraction < 3 ? 2 : fraction < 7 ? 5 : 10) * power;
  Scale scale;
  scale.lo = std::floor(lo / step + 1e-9) * step;
  scale.hi = std::ceil(hi / step - 1e-9) * step;
  const auto count = static_cast<int>(std::llround((scale.hi - scale.lo) / step));
  for (int i = 0; i <= count; ++i) {
    const double t = scale.lo + step * i;
    scale.ticks.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
  }
  return scale;
}

// Maps data coordinates onto the plot area of a chart.
struct Frame {
  Scale x;
  Scale y;
  double left = kMarginLeft;
  double right = kChartWidth - kMarginRight;
  double top = kMarginTop;
  double bottom = kChartHeight - kMarginBottom;

  double sx(double v) const { return left + (v - x.lo) / (x.hi - x.lo) * (right - left); }
  double sy(double v) const { return bottom - (v - y.lo) / (y.hi - y.lo) * (bottom - top); }
};

std::string svgOpen(std::string_view kind, double width, double height, std::string_view title) {
  return "<svg class=\"chart " + std::string(kind) + "\" viewBox=\"0 0 " + px(width) + " " +
         px(height) + "\" width=\"" + px(width) + "\" height=\"" + px(height) +
         "\" role=\"img\" font-family=\"sans-serif\" font-size=\"12\"><title>" +
         escapeMarkup(title, Markup::html) + "</title>\n";
}

std::string line(std::string_view cls, double x1, double y1, double x2, double y2) {
  return "<line " + classAndPaint(cls) + " x1=\"" + px(x1) + "\" y1=\"" + px(y1) + "\" x2=\"" +
         px(x2) + "\" y2=\"" + px(y2) + "\"/>\n";
}

std::string text(std::string_view cls, double x, double y, std::string_view anchor,
                 std::string_view content) {
  return "<text " + classAndPaint(cls) + " x=\"" + px(x) + "\" y=\"" + px(y) + "\" text-anchor=\"" +
         std::string(anchor) + "\">" + escapeMarkup(content, Markup::html) + "</text>\n";
}

std::string placeholder(std::string_view kind, std::string_view title, std::string_view message) {
  return svgOpen(kind, kChartWidth, kChartHeight, title) +
         text("empty", kChartWidth / 2, kChartHeight / 2, "middle", message) + "</svg>\n";
}

// A tick label: the value in `unit` (seconds scaled) or as a plain count.
std::string tickLabel(double value, double perUnit) {
  return formatNumber("%g", value * perUnit);
}

// Grid lines, axis lines, tick labels and the axis titles of a frame.
std::string axes(const Frame& f, double xPerUnit, double yPerUnit, std::string_view xTitle,
                 std::string_view yTitle, bool yTickLabels) {
  std::string out;
  for (double t : f.y.ticks)
    out += line("grid", f.left, f.sy(t), f.right, f.sy(t));
  out += line("axis", f.left, f.bottom, f.right, f.bottom);
  out += line("axis", f.left, f.top, f.left, f.bottom);
  for (double t : f.x.ticks) {
    out += line("tick", f.sx(t), f.bottom, f.sx(t), f.bottom + 5);
    out += text("tick-label", f.sx(t), f.bottom + 18, "middle", tickLabel(t, xPerUnit));
  }
  if (yTickLabels) {
    for (double t : f.y.ticks) {
      out += text("tick-label", f.left - 8, f.sy(t) + 4, "end", tickLabel(t, yPerUnit));
    }
  }
  out += text("axis-title", (f.left + f.right) / 2, kChartHeight - 8, "middle", xTitle);
  out += "<text " + classAndPaint("axis-title") + " transform=\"translate(16 " +
         px((f.top + f.bottom) / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
         escapeMarkup(yTitle, Markup::html) + "</text>\n";
  return out;
}

}  // namespace

std::string regressionChartSvg(const Report& report) {
  const std::string title = "Batch time against iterations: " + report.name;
  double maxIters = 0;
  double maxTime = 0;
  std::size_t points = 0;
  for (const Measured& m : report.measured) {
    if (!std::isfinite(m.time)) continue;
    maxIters = std::max(maxIters, static_cast<double>(m.iters));
    maxTime = std::max(maxTime, m.time);
    ++points;
  }
  if (points == 0) return placeholder("regression", title, "no batches measured");

  // The fitted line, and the band of the slope's interval around it, from the regression's
  // intercept.
  const Estimate& slope = report.time;
  const double intercept =
      std::isfinite(report.timeIntercept.point) ? report.timeIntercept.point : 0.0;
  const bool fit = std::isfinite(slope.point) && maxIters > 0;
  double minTime = 0;
  if (fit) {
    minTime = std::min(minTime, intercept);
    for (double s : {slope.point, slope.lower, slope.upper}) {
      if (std::isfinite(s)) {
        maxTime = std::max(maxTime, intercept + s * maxIters);
        minTime = std::min(minTime, intercept + s * maxIters);
      }
    }
  }
  Frame f;
  f.x = niceScale(0, maxIters);
  f.y = niceScale(minTime, maxTime);
  // The unit follows the axis' last tick, so the labels read 0.2 .. 1 s rather than 200 .. 1000 ms.
  const TimeUnit unit = timeUnitFor(f.y.hi);

  std::string out = svgOpen("regression", kChartWidth, kChartHeight, title);
  out += axes(f, 1, unit.perSecond, "iterations in the batch",
              "batch time (" + std::string(unit.name) + ")", true);
  if (fit) {
    if (std::isfinite(slope.lower) && std::isfinite(slope.upper)) {
      out += "<polygon " + classAndPaint("band") + " points=\"" + px(f.sx(0)) + "," +
             px(f.sy(intercept)) + " " + px(f.sx(maxIters)) + "," +
             px(f.sy(intercept + slope.upper * maxIters)) + " " + px(f.sx(maxIters)) + "," +
             px(f.sy(intercept + slope.lower * maxIters)) + "\"/>\n";
    }
    out += line("fit", f.sx(0), f.sy(intercept), f.sx(maxIters),
                f.sy(intercept + slope.point * maxIters));
  }
  for (const Measured& m : report.measured) {
    if (!std::isfinite(m.time)) continue;
    out += "<circle " + classAndPaint("batch") + " cx=\"" + px(f.sx(static_cast<double>(m.iters))) +
           "\" cy=\"" + px(f.sy(m.time)) + "\" r=\"3\"><title>" + std::to_string(m.iters) +
           " iterations: " + formatTime(m.time) + "</title></circle>\n";
  }
  out += "</svg>\n";
  return out;
}

std::string densityChartSvg(const Report& report) {
  const std::string title = "Density of the time per iteration: " + report.name;
  const std::vector<double> samples = finiteValues(report.samples);
  if (samples.empty()) return placeholder("density", title, "no samples");

  const Outliers& o = report.outliers;
  const double bandwidth = kernelBandwidth(samples);
  const auto [minIt, maxIt] = std::minmax_element(samples.begin(), samples.end());
  double lo = *minIt - 3 * bandwidth;
  double hi = *maxIt + 3 * bandwidth;
  const std::vector<std::pair<double, const char*>> markers{{o.lowSevereFence, "fence severe"},
                                                            {o.lowMildFence, "fence mild"},
                                                            {o.highMildFence, "fence mild"},
                                                            {o.highSevereFence, "fence severe"},
                                                            {report.mean.point, "mean"}};
  for (const auto& [value, cls] : markers) {
    if (std::isfinite(value)) lo = std::min(lo, value), hi = std::max(hi, value);
  }
  // Times are not negative: a fence below zero is not worth half the chart.
  if (*minIt >= 0) lo = std::max(lo, 0.0);

  Frame f;
  f.x = niceScale(lo, hi);
  const TimeUnit unit = timeUnitFor(std::max(std::fabs(f.x.lo), std::fabs(f.x.hi)));
  const Density density = kernelDensity(samples, bandwidth, f.x.lo, f.x.hi, 160);
  const double peak = *std::max_element(density.y.begin(), density.y.end());
  f.y = niceScale(0, peak > 0 ? peak * 1.1 : 1, 4);

  std::string out = svgOpen("density", kChartWidth, kChartHeight, title);
  out += axes(f, unit.perSecond, 1, "time per iteration (" + std::string(unit.name) + ")",
              "density", false);
  out += "<path " + classAndPaint("density") + " d=\"M" + px(f.sx(density.x.front())) + "," +
         px(f.sy(0));
  for (std::size_t i = 0; i < density.x.size(); ++i) {
    out += " L" + px(f.sx(density.x[i])) + "," + px(f.sy(density.y[i]));
  }
  out += " L" + px(f.sx(density.x.back())) + "," + px(f.sy(0)) + " Z\"/>\n";

  for (double s : samples) {
    const bool outlier = !outlierKind(s, o).empty();
    out += line(outlier ? "rug outlier" : "rug", f.sx(s), f.bottom, f.sx(s), f.bottom - 8);
  }
  for (const auto& [value, cls] : markers) {
    if (!std::isfinite(value) || value < f.x.lo || value > f.x.hi) continue;
    out += line(cls, f.sx(value), f.top, f.sx(value), f.bottom);
  }
  if (std::isfinite(report.mean.point) && report.mean.point >= f.x.lo &&
      report.mean.point <= f.x.hi) {
    out += text("mean-label", f.sx(report.mean.point) + 4, f.top + 12, "start",
                "mean " + formatTime(report.mean.point));
  }
  out += "</svg>\n";
  return out;
}

std::string summaryChartSvg(const std::vector<Report>& reports) {
  const std::string title = "Mean time per iteration of each benchmark";
  constexpr double kRowHeight = 30;
  constexpr std::size_t kLongestLabel = 40;
  if (reports.empty()) return placeholder("summary", title, "no benchmarks");

  std::size_t labelChars = 0;
  double maxTime = 0;
  for (const Report& r : reports) {
    labelChars = std::max(labelChars, std::min(r.name.size(), kLongestLabel));
    for (double v : {r.mean.point, r.mean.upper}) {
      if (std::isfinite(v)) maxTime = std::max(maxTime, v);
    }
  }
  Frame f;
  f.left = std::clamp(static_cast<double>(labelChars) * 7 + 16, 80.0, 300.0);
  f.right = kChartWidth - 90;  // room for the value labels
  f.top = kMarginTop;
  f.bottom = f.top + kRowHeight * static_cast<double>(reports.size());
  const double height = f.bottom + kMarginBottom;
  f.x = niceScale(0, maxTime > 0 ? maxTime : 1);
  const TimeUnit unit = timeUnitFor(f.x.hi);

  std::string out = svgOpen("summary", kChartWidth, height, title);
  for (double t : f.x.ticks)
    out += line("grid", f.sx(t), f.top, f.sx(t), f.bottom);
  out += line("axis", f.left, f.bottom, f.right, f.bottom);
  for (double t : f.x.ticks) {
    out += line("tick", f.sx(t), f.bottom, f.sx(t), f.bottom + 5);
    out += text("tick-label", f.sx(t), f.bottom + 18, "middle", tickLabel(t, unit.perSecond));
  }
  out += text("axis-title", (f.left + f.right) / 2, height - 8, "middle",
              "mean time per iteration (" + std::string(unit.name) + ")");

  for (std::size_t i = 0; i < reports.size(); ++i) {
    const Report& r = reports[i];
    const double mid = f.top + kRowHeight * (static_cast<double>(i) + 0.5);
    std::string label = r.name;
    if (label.size() > kLongestLabel) {
      label.resize(kLongestLabel - 1);
      // Cut on a character boundary, not inside a multi-byte character.
      while (!label.empty() && (static_cast<unsigned char>(label.back()) & 0xC0) == 0x80) {
        label.pop_back();
      }
      if (!label.empty() && static_cast<unsigned char>(label.back()) >= 0xC0) label.pop_back();
      label += "…";
    }
    out += "<text " + classAndPaint("bar-label") + " x=\"" + px(f.left - 8) + "\" y=\"" +
           px(mid + 4) + "\" text-anchor=\"end\"><title>" + escapeMarkup(r.name, Markup::html) +
           "</title>" + escapeMarkup(label, Markup::html) + "</text>\n";
    const Estimate& m = r.mean;
    if (!std::isfinite(m.point)) {
      out += text("bar-value", f.left + 4, mid + 4, "start", "n/a");
      continue;
    }
    out += "<rect " + classAndPaint("bar") + " x=\"" + px(f.sx(0)) + "\" y=\"" + px(mid - 9) +
           "\" width=\"" + px(std::max(0.0, f.sx(m.point) - f.sx(0))) + "\" height=\"18\"><title>" +
           escapeMarkup(r.name, Markup::html) + ": " + formatTime(m.point) + "</title></rect>\n";
    if (std::isfinite(m.lower) && std::isfinite(m.upper)) {
      out += line("interval", f.sx(m.lower), mid, f.sx(m.upper), mid);
      out += line("interval cap", f.sx(m.lower), mid - 6, f.sx(m.lower), mid + 6);
      out += line("interval cap", f.sx(m.upper), mid - 6, f.sx(m.upper), mid + 6);
    }
    const double labelAt = std::max(f.sx(m.point), std::isfinite(m.upper) ? f.sx(m.upper) : 0);
    out += text("bar-value", labelAt + 6, mid + 4, "start", formatTime(m.point));
  }
  out += "</svg>\n";
  return out;
}

}  // namespace Bench::Files
