/*
 * Computes bootstrap confidence intervals for the values a statistic returns. Resamples draws its
 * row numbers up front into one flat array; bcaEstimates runs the statistic on each resample and
 * on each leave-one-out set, collects the results per value, and passes them to bcaInterval. That
 * function corrects the percentile levels for bias and skew and reads the bounds from the sorted
 * values.
 */
#include "bench/driver/Bootstrap.hpp"

#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>

namespace Bench::detail {

namespace {

// A uniform draw from [0, bound) without the bias of a plain modulo; written out rather than
// taken from <random> so that the resamples are the same with every standard library.
std::uint32_t uniformBelow(std::mt19937_64& engine, std::uint64_t bound) {
  // limit is a multiple of bound, so each remainder is equally likely below it. In 8 bits with
  // bound 10, limit would be 255 - 5 = 250, and draws from 250 up are repeated. bound must not be
  // 0.
  const std::uint64_t limit =
      std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % bound;
  std::uint64_t draw = engine();
  while (draw >= limit)
    draw = engine();
  return static_cast<std::uint32_t>(draw % bound);
}

double acceleration(std::span<const double> jackknife) {
  if (jackknife.size() < 2) return 0;
  double mean = std::accumulate(jackknife.begin(), jackknife.end(), 0.0) /
                static_cast<double>(jackknife.size());
  double squares = 0;
  double cubes = 0;
  for (double value : jackknife) {
    double d = mean - value;
    squares += d * d;
    cubes += d * d * d;
  }
  // Identical jackknife values leave nothing to divide by; the negated test also catches NaN.
  if (!(squares > 0)) return 0;
  double a = cubes / (6 * std::pow(squares, 1.5));
  return std::isfinite(a) ? a : 0;
}

}  // namespace

Resamples::Resamples(std::size_t rows, std::size_t count, std::uint64_t seed)
    : rows_(rows), count_(count), indices_(rows * count) {
  std::mt19937_64 engine(seed);
  // Without rows, uniformBelow would take a remainder by zero.
  if (rows == 0) return;
  for (std::uint32_t& index : indices_)
    index = uniformBelow(engine, rows);
}

Estimate bcaInterval(double point, std::vector<double> bootstrap, std::span<const double> jackknife,
                     double confLevel) {
  Estimate estimate{point, point, point, confLevel};
  if (bootstrap.empty()) return estimate;
  std::sort(bootstrap.begin(), bootstrap.end());
  const auto count = static_cast<double>(bootstrap.size());

  std::size_t below = 0;
  std::size_t ties = 0;
  for (double value : bootstrap) {
    if (value < point) ++below;
    if (value == point) ++ties;
  }
  // A share of 0 or 1 would put z0 at infinity; keep it half a resample inside.
  double share = (static_cast<double>(below) + 0.5 * static_cast<double>(ties)) / count;
  // With 1000 resamples all above point, share becomes 0.0005.
  share = std::clamp(share, 0.5 / count, 1 - 0.5 / count);

  const boost::math::normal_distribution<double> normal;
  const double z0 = count > 1 ? boost::math::quantile(normal, share) : 0;
  const double a = acceleration(jackknife);
  const double alpha = (1 - confLevel) / 2;

  // Maps a nominal level to the one to read. With z0 and a both 0 it gives back level itself,
  // which leaves a plain percentile interval: 0.025 and 0.975 at 95 %.
  auto adjusted = [&](double level) {
    double z = z0 + boost::math::quantile(normal, level);
    double denominator = 1 - a * z;
    if (!(denominator > 0)) return z > 0 ? 1.0 : 0.0;  // past the formula's pole
    return boost::math::cdf(normal, z0 + z / denominator);
  };
  estimate.lower = quantileSorted(bootstrap, adjusted(alpha));
  estimate.upper = quantileSorted(bootstrap, adjusted(1 - alpha));
  if (estimate.lower > estimate.upper) std::swap(estimate.lower, estimate.upper);
  return estimate;
}

std::vector<Estimate> bcaEstimates(std::span<const double> point, const Statistic& statistic,
                                   const Resamples& resamples, double confLevel) {
  const std::size_t values = point.size();
  const std::size_t rows = resamples.rows();
  std::vector<std::vector<double>> bootstrap(values);
  std::vector<double> out(values);
  for (std::size_t i = 0; i < resamples.count(); ++i) {
    // A refused resample is skipped for all values together, so the lists stay equally long and
    // checking the first for emptiness is enough.
    if (!statistic(resamples.resample(i), out)) continue;
    for (std::size_t v = 0; v < values; ++v)
      bootstrap[v].push_back(out[v]);
  }
  if (values > 0 && bootstrap[0].empty()) {
    throw std::runtime_error("no bootstrap resample gives a value");
  }

  std::vector<std::vector<double>> jackknife(values);
  std::vector<std::uint32_t> leaveOneOut;
  leaveOneOut.reserve(rows);
  // A single row has no usable leave-one-out set; the jackknife lists then stay empty and
  // acceleration gives 0.
  for (std::size_t left = 0; left < rows && rows > 1; ++left) {
    leaveOneOut.clear();
    for (std::size_t r = 0; r < rows; ++r) {
      if (r != left) leaveOneOut.push_back(static_cast<std::uint32_t>(r));
    }
    if (!statistic(leaveOneOut, out)) continue;
    for (std::size_t v = 0; v < values; ++v)
      jackknife[v].push_back(out[v]);
  }

  std::vector<Estimate> estimates;
  estimates.reserve(values);
  for (std::size_t v = 0; v < values; ++v) {
    estimates.push_back(bcaInterval(point[v], std::move(bootstrap[v]), jackknife[v], confLevel));
  }
  return estimates;
}

}  // namespace Bench::detail
