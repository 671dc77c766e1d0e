#include "bench/driver/files/Charts.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "bench/common/Format.hpp"
#include "bench/common/Text.hpp"

namespace Bench::Files {

namespace {

// In SVG units, which a page scales to its width; the default template keeps chart text at
// 10 px or more down to 360 px wide windows by enlarging the font (see default.mustache), so
// the layout leaves room for text up to 20 units high.
constexpr double kChartWidth = 640;
constexpr double kChartHeight = 300;
constexpr double kMarginLeft = 88;
constexpr double kMarginRight = 28;
constexpr double kMarginTop = 28;
constexpr double kMarginBottom = 56;
constexpr double kDensityMarginLeft = 44;  // the density axis has no tick labels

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

// Maps data coordinates onto the plot area of a chart; a logarithmic x axis maps the
// logarithms of its values.
struct Frame {
  Scale x;
  Scale y;
  bool logX = false;
  double left = kMarginLeft;
  double right = kChartWidth - kMarginRight;
  double top = kMarginTop;
  double bottom = kChartHeight - kMarginBottom;

  double sx(double v) const {
    if (logX) {
      const double at = v > 0 ? std::log10(v) : std::log10(x.lo);
      return left +
             (at - std::log10(x.lo)) / (std::log10(x.hi) - std::log10(x.lo)) * (right - left);
    }
    return left + (v - x.lo) / (x.hi - x.lo) * (right - left);
  }
  double sy(double v) const { return bottom - (v - y.lo) / (y.hi - y.lo) * (bottom - top); }
};

std::string svgOpen(std::string_view kind, double width, double height, std::string_view title) {
  return "<svg class=\"chart " + std::string(kind) + "\" viewBox=\"0 0 " + px(width) + " " +
         px(height) + "\" width=\"" + px(width) + "\" height=\"" + px(height) +
         "\" role=\"img\" font-family=\"sans-serif\" font-size=\"12\"><title>" +
         escapeMarkup(title, Markup::html) + "</title>\n" +
         // A chart paints its own background: a browser's forced dark mode darkens the page but
         // leaves an SVG's colours alone, and would otherwise put dark text on a dark page.
         "<rect class=\"background\" x=\"0\" y=\"0\" width=\"" + px(width) + "\" height=\"" +
         px(height) + "\" fill=\"#fff\"/>\n";
}

// Opens the group of one plot area. It records the data values at the area's edges and the
// area's corners, so that a reader of the picture can turn any pixel back into data.
std::string plotOpen(std::string_view cls, const Frame& f) {
  const auto number = [](double v) { return formatNumber("%.9g", v); };
  return "<g class=\"" + std::string(cls) + "\" data-x-domain=\"" + number(f.x.lo) + " " +
         number(f.x.hi) + "\" data-y-domain=\"" + number(f.y.lo) + " " + number(f.y.hi) + "\"" +
         (f.logX ? " data-x-scale=\"log\"" : "") + " data-area=\"" + px(f.left) + " " + px(f.top) +
         " " + px(f.right) + " " + px(f.bottom) + "\">\n";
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

// A tick label of a time axis: the value in the chart's unit, as few digits as it needs.
std::string timeTick(double seconds, const TimeUnit& unit) {
  return formatNumber("%.6g", seconds * unit.perSecond);
}

// A tick label of a count: plain below ten thousand, and otherwise with a k, M or G (thousand,
// million, billion) suffix, so that five million reads "5M".
std::string countTick(double count) {
  const double magnitude = std::fabs(count);
  if (magnitude < 1e4) return formatNumber("%.6g", count);
  if (magnitude < 1e6) return formatNumber("%.6g", count / 1e3) + "k";
  if (magnitude < 1e9) return formatNumber("%.6g", count / 1e6) + "M";
  return formatNumber("%.6g", count / 1e9) + "G";
}

// A tick of a logarithmic time axis: the power of ten in the unit it is a whole number of.
std::string logTimeTick(double seconds) {
  const TimeUnit unit = timeUnitFor(seconds * (1 + 1e-9));
  return formatNumber("%.0f", seconds * unit.perSecond) + " " + std::string(unit.name);
}

using TickFormat = std::function<std::string(double)>;

// Grid lines, axis lines, tick labels and the axis titles of a frame; the y axis' ticks are
// labelled only with a `yTick` format.
std::string axes(const Frame& f, const TickFormat& xTick, const TickFormat* yTick,
                 std::string_view xTitle, std::string_view yTitle) {
  std::string out;
  for (double t : f.y.ticks)
    out += line("grid", f.left, f.sy(t), f.right, f.sy(t));
  out += line("axis", f.left, f.bottom, f.right, f.bottom);
  out += line("axis", f.left, f.top, f.left, f.bottom);
  for (double t : f.x.ticks) {
    out += line("tick", f.sx(t), f.bottom, f.sx(t), f.bottom + 5);
    out += text("tick-label", f.sx(t), f.bottom + 20, "middle", xTick(t));
  }
  if (yTick != nullptr) {
    for (double t : f.y.ticks)
      out += text("tick-label", f.left - 6, f.sy(t) + 4, "end", (*yTick)(t));
  }
  out += text("axis-title", (f.left + f.right) / 2, f.bottom + 44, "middle", xTitle);
  out += "<text " + classAndPaint("axis-title") + " transform=\"translate(18 " +
         px((f.top + f.bottom) / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
         escapeMarkup(yTitle, Markup::html) + "</text>\n";
  return out;
}

}  // namespace

std::string regressionChartSvg(const Report& report) {
  const std::string title = "Batch time against iterations: " + report.name;
  double minIters = INFINITY;
  double maxIters = 0;
  double minTime = 0;
  double maxTime = 0;
  std::size_t points = 0;
  for (const Measured& m : report.measured) {
    if (!std::isfinite(m.time)) continue;
    minIters = std::min(minIters, static_cast<double>(m.iters));
    maxIters = std::max(maxIters, static_cast<double>(m.iters));
    minTime = std::min(minTime, m.time);
    maxTime = std::max(maxTime, m.time);
    ++points;
  }
  if (points == 0) return placeholder("regression", title, "no batches measured");

  // The fitted line over the measured iteration counts, from the regression's intercept and
  // slope. The time axis covers the batches and that line; the band of the slope's interval is
  // clipped to it, so that a wide interval cannot squash the data into a sliver.
  const Estimate& slope = report.time;
  const double intercept =
      std::isfinite(report.timeIntercept.point) ? report.timeIntercept.point : 0.0;
  const bool fit = std::isfinite(slope.point) && maxIters > 0;
  const auto at = [&](double s, double iters) { return intercept + s * iters; };
  if (fit) {
    for (double iters : {minIters, maxIters}) {
      minTime = std::min(minTime, at(slope.point, iters));
      maxTime = std::max(maxTime, at(slope.point, iters));
    }
  }
  Frame f;
  f.x = niceScale(0, maxIters);
  f.y = niceScale(minTime, maxTime);
  // The unit follows the axis' largest tick, so the labels read 0.2 .. 1 s rather than
  // 200 .. 1000 ms.
  const TimeUnit unit = timeUnitFor(std::max(std::fabs(f.y.lo), std::fabs(f.y.hi)));
  const TickFormat yTick = [&](double v) { return timeTick(v, unit); };

  std::string out = svgOpen("regression", kChartWidth, kChartHeight, title);
  const std::string clip = "regression-plot-" + std::to_string(report.number);
  out += "<defs><clipPath id=\"" + clip + "\"><rect x=\"" + px(f.left) + "\" y=\"" + px(f.top) +
         "\" width=\"" + px(f.right - f.left) + "\" height=\"" + px(f.bottom - f.top) +
         "\"/></clipPath></defs>\n";
  out += plotOpen("plot", f);
  out += axes(f, countTick, &yTick, "iterations in the batch",
              "batch time (" + std::string(unit.name) + ")");
  if (fit) {
    if (std::isfinite(slope.lower) && std::isfinite(slope.upper)) {
      out += "<polygon " + classAndPaint("band") + " clip-path=\"url(#" + clip + ")\" points=\"" +
             px(f.sx(minIters)) + "," + px(f.sy(at(slope.upper, minIters))) + " " +
             px(f.sx(maxIters)) + "," + px(f.sy(at(slope.upper, maxIters))) + " " +
             px(f.sx(maxIters)) + "," + px(f.sy(at(slope.lower, maxIters))) + " " +
             px(f.sx(minIters)) + "," + px(f.sy(at(slope.lower, minIters))) + "\"/>\n";
    }
    out += line("fit", f.sx(minIters), f.sy(at(slope.point, minIters)), f.sx(maxIters),
                f.sy(at(slope.point, maxIters)));
  }
  for (const Measured& m : report.measured) {
    if (!std::isfinite(m.time)) continue;
    out += "<circle " + classAndPaint("batch") + " cx=\"" + px(f.sx(static_cast<double>(m.iters))) +
           "\" cy=\"" + px(f.sy(m.time)) + "\" r=\"3\"><title>" + std::to_string(m.iters) +
           " iterations: " + formatTime(m.time) + "</title></circle>\n";
  }
  out += "</g>\n</svg>\n";
  return out;
}

namespace {

struct Marker {
  double value;
  const char* cls;
};

// One plot of the density from `lo` to `hi`, its top edge at `top`: the curve, the samples as
// a rug, the fences and the mean, with tick labels in `unit`.
std::string densityPlot(std::string_view cls, const std::vector<double>& samples, double bandwidth,
                        const Report& report, const std::vector<Marker>& markers, double lo,
                        double hi, double top, const TimeUnit& unit, std::string_view xTitle) {
  Frame f;
  f.left = kDensityMarginLeft;
  f.top = top;
  f.bottom = top + kChartHeight - kMarginTop - kMarginBottom;
  f.x = niceScale(lo, hi);
  // Twice as many even vertices as the plot is wide, and fine ones wherever the samples are.
  const Density density =
      densityCurve(samples, bandwidth, f.x.lo, f.x.hi, static_cast<int>(2 * (f.right - f.left)));
  const double peak = *std::max_element(density.y.begin(), density.y.end());
  f.y = niceScale(0, peak > 0 ? peak * 1.1 : 1, 4);

  std::string out = plotOpen(cls, f);
  out += axes(
      f, [&](double v) { return timeTick(v, unit); }, nullptr, xTitle, "density");
  out += "<path " + classAndPaint("density") + " d=\"M" + px(f.sx(density.x.front())) + "," +
         px(f.sy(0));
  for (std::size_t i = 0; i < density.x.size(); ++i) {
    out += " L" + px(f.sx(density.x[i])) + "," + px(f.sy(density.y[i]));
  }
  out += " L" + px(f.sx(density.x.back())) + "," + px(f.sy(0)) + " Z\"/>\n";

  const Outliers& o = report.outliers;
  for (double s : samples) {
    if (s < f.x.lo || s > f.x.hi) continue;
    const bool outlier = !outlierKind(s, o).empty();
    out += line(outlier ? "rug outlier" : "rug", f.sx(s), f.bottom, f.sx(s), f.bottom - 8);
  }
  for (const Marker& m : markers) {
    if (!std::isfinite(m.value) || m.value < f.x.lo || m.value > f.x.hi) continue;
    out += line(m.cls, f.sx(m.value), f.top, f.sx(m.value), f.bottom);
  }
  const double mean = report.mean.point;
  if (std::isfinite(mean) && mean >= f.x.lo && mean <= f.x.hi) {
    // Right of the line in the left half of the plot, left of it in the right half.
    const bool leftHalf = f.sx(mean) < (f.left + f.right) / 2;
    out +=
        text("mean-label", f.sx(mean) + (leftHalf ? 4 : -4), f.top + 14, leftHalf ? "start" : "end",
             "mean " + formatNumber("%.4g", mean * unit.perSecond) + " " + std::string(unit.name));
  }
  out += "</g>\n";
  return out;
}

}  // namespace

std::string densityChartSvg(const Report& report) {
  const std::string title = "Density of the time per iteration: " + report.name;
  const std::vector<double> samples = finiteValues(report.samples);
  if (samples.empty()) return placeholder("density", title, "no samples");

  const Outliers& o = report.outliers;
  const double bandwidth = kernelBandwidth(samples);
  const auto [minIt, maxIt] = std::minmax_element(samples.begin(), samples.end());
  double lo = *minIt - 3 * bandwidth;
  double hi = *maxIt + 3 * bandwidth;
  const std::vector<Marker> markers{{o.lowSevereFence, "fence severe"},
                                    {o.lowMildFence, "fence mild"},
                                    {o.highMildFence, "fence mild"},
                                    {o.highSevereFence, "fence severe"},
                                    {report.mean.point, "mean"}};
  for (const Marker& m : markers) {
    if (std::isfinite(m.value)) lo = std::min(lo, m.value), hi = std::max(hi, m.value);
  }
  // Times are not negative: a fence below zero is not worth half the chart.
  const bool positive = *minIt >= 0;
  if (positive) lo = std::max(lo, 0.0);
  const Scale whole = niceScale(lo, hi);
  // One unit for the whole chart: its ticks and the mean's label.
  const TimeUnit unit = timeUnitFor(std::max(std::fabs(whole.lo), std::fabs(whole.hi)));
  const std::string xTitle = "time per iteration (" + std::string(unit.name) + ")";

  // Far outliers stretch the axis until the fences, which lie around the bulk of the samples,
  // fall within a few pixels of each other. When a mild fence would stand closer than 24 px to
  // its severe one, a second plot shows the stretch around the fences, where most samples are.
  const double fenceLo = o.lowSevereFence;
  const double fenceHi = o.highSevereFence;
  const double gap =
      std::min(o.lowMildFence - o.lowSevereFence, o.highSevereFence - o.highMildFence);
  const double plotWidth = kChartWidth - kDensityMarginLeft - kMarginRight;
  const bool detail = std::isfinite(fenceLo) && std::isfinite(fenceHi) && std::isfinite(gap) &&
                      gap > 0 && gap / (whole.hi - whole.lo) * plotWidth < 24;
  const double height = detail ? 2 * kChartHeight : kChartHeight;

  std::string out = svgOpen("density", kChartWidth, height, title);
  out += densityPlot("plot", samples, bandwidth, report, markers, lo, hi, kMarginTop, unit,
                     detail ? xTitle + ", every sample" : xTitle);
  if (detail) {
    const double span = fenceHi - fenceLo;
    double detailLo = fenceLo - 0.1 * span;
    if (positive) detailLo = std::max(detailLo, 0.0);
    out += densityPlot("plot detail", samples, bandwidth, report, markers, detailLo,
                       fenceHi + 0.1 * span, kChartHeight + kMarginTop, unit,
                       xTitle + ", around the fences");
  }
  out += "</svg>\n";
  return out;
}

std::string summaryChartSvg(const std::vector<Report>& reports) {
  const std::string title = "Time per iteration of each benchmark";
  // Each row: the name and the time above a bar, so that long names and large text need no
  // room beside the bars.
  constexpr double kRowHeight = 46;
  constexpr std::size_t kLongestLabel = 40;
  if (reports.empty()) return placeholder("summary", title, "no benchmarks");

  double minTime = INFINITY;
  double maxTime = 0;
  bool anyNotPositive = false;
  for (const Report& r : reports) {
    const Estimate& t = r.time;
    if (std::isfinite(t.point) && t.point <= 0) anyNotPositive = true;
    if (std::isfinite(t.point) && t.point > 0) minTime = std::min(minTime, t.point);
    for (double v : {t.point, t.upper}) {
      if (std::isfinite(v)) maxTime = std::max(maxTime, v);
    }
  }
  Frame f;
  f.left = 16;
  f.right = kChartWidth - 16;
  f.top = 8;
  f.bottom = f.top + kRowHeight * static_cast<double>(reports.size());
  const double height = f.bottom + 52;
  // Times more than ten times apart go on a logarithmic axis between powers of ten, so that
  // the fastest bar is as readable as the slowest; times that cannot be drawn on one (zero or
  // negative) keep the linear axis.
  f.logX = !anyNotPositive && std::isfinite(minTime) && maxTime > 10 * minTime;
  TickFormat tick;
  std::string axisTitle;
  if (f.logX) {
    f.x.lo = std::pow(10, std::floor(std::log10(minTime) + 1e-9));
    f.x.hi = std::pow(10, std::ceil(std::log10(maxTime) - 1e-9));
    const int decades = static_cast<int>(std::lround(std::log10(f.x.hi / f.x.lo)));
    // At most six labelled ticks, on every first, second ... power of ten.
    const int every = (decades + 5) / 6;
    for (int k = 0; k <= decades; k += every)
      f.x.ticks.push_back(f.x.lo * std::pow(10, k));
    tick = logTimeTick;
    axisTitle = "time per iteration (log scale)";
  } else {
    f.x = niceScale(0, maxTime > 0 ? maxTime : 1);
    const TimeUnit unit = timeUnitFor(f.x.hi);
    tick = [unit](double v) { return timeTick(v, unit); };
    axisTitle = "time per iteration (" + std::string(unit.name) + ")";
  }

  std::string out = svgOpen("summary", kChartWidth, height, title);
  out += plotOpen("plot", f);
  for (double t : f.x.ticks)
    out += line("grid", f.sx(t), f.top, f.sx(t), f.bottom);
  out += line("axis", f.left, f.bottom, f.right, f.bottom);
  for (std::size_t i = 0; i < f.x.ticks.size(); ++i) {
    const double t = f.x.ticks[i];
    // The outermost labels stay inside the chart.
    const std::string_view anchor = i == 0 ? "start" : i + 1 == f.x.ticks.size() ? "end" : "middle";
    out += line("tick", f.sx(t), f.bottom, f.sx(t), f.bottom + 5);
    out += text("tick-label", f.sx(t), f.bottom + 20, anchor, tick(t));
  }
  out += text("axis-title", (f.left + f.right) / 2, height - 8, "middle", axisTitle);

  for (std::size_t i = 0; i < reports.size(); ++i) {
    const Report& r = reports[i];
    const double rowTop = f.top + kRowHeight * static_cast<double>(i);
    const double barTop = rowTop + 24;
    const double mid = barTop + 8;
    std::string label = r.name;
    if (codePointCount(label) > kLongestLabel) {
      label.resize(kLongestLabel - 1);
      // Cut on a character boundary, not inside a multi-byte character.
      while (!label.empty() && (static_cast<unsigned char>(label.back()) & 0xC0) == 0x80) {
        label.pop_back();
      }
      if (!label.empty() && static_cast<unsigned char>(label.back()) >= 0xC0) label.pop_back();
      label += "…";
    }
    out += "<text " + classAndPaint("bar-label") + " x=\"" + px(f.left) + "\" y=\"" +
           px(rowTop + 18) + "\" text-anchor=\"start\"><title>" +
           escapeMarkup(r.name, Markup::html) + "</title>" + escapeMarkup(label, Markup::html) +
           "</text>\n";
    const Estimate& t = r.time;
    out += text("bar-value", f.right, rowTop + 18, "end", formatTime(t.point));
    if (!std::isfinite(t.point)) continue;
    out += "<rect " + classAndPaint("bar") + " x=\"" + px(f.left) + "\" y=\"" + px(barTop) +
           "\" width=\"" + px(std::max(0.0, f.sx(t.point) - f.left)) + "\" height=\"16\"><title>" +
           escapeMarkup(r.name, Markup::html) + ": " + formatTime(t.point) + "</title></rect>\n";
    if (std::isfinite(t.lower) && std::isfinite(t.upper)) {
      const double lower = std::max(f.sx(t.lower), f.left);
      out += line("interval", lower, mid, f.sx(t.upper), mid);
      out += line("interval cap", lower, mid - 6, lower, mid + 6);
      out += line("interval cap", f.sx(t.upper), mid - 6, f.sx(t.upper), mid + 6);
    }
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace Bench::Files
