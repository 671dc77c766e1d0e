#include "bench/driver/Regression.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

namespace Bench::detail {

namespace {

// Relative size below which a pivot of the scaled predictors counts as zero.
constexpr double kRankThreshold = 1e-9;

bool allEqual(const Eigen::VectorXd& values) {
  return values.size() == 0 || (values.array() == values(0)).all();
}

}  // namespace

std::variant<Fit, FitProblem> fitLeastSquares(const RegressionTable& table,
                                              std::span<const std::uint32_t> rows) {
  const auto m = static_cast<Eigen::Index>(rows.size());
  const auto p = static_cast<Eigen::Index>(table.predictors.size());
  if (m < p + 2) return FitProblem::tooFewRows;

  Eigen::MatrixXd x(m, p);
  Eigen::VectorXd y(m);
  for (Eigen::Index r = 0; r < m; ++r) {
    std::uint32_t row = rows[static_cast<std::size_t>(r)];
    y(r) = table.responder[row];
    for (Eigen::Index c = 0; c < p; ++c)
      x(r, c) = table.predictors[static_cast<std::size_t>(c)][row];
  }
  if (!y.allFinite() || !x.allFinite()) return FitProblem::nonFinite;
  if (allEqual(y)) return FitProblem::constantResponder;

  // Centring takes the intercept out of the system; scaling each column to unit size keeps the
  // rank decision independent of the predictors' units (iterations next to cycles next to bytes).
  // The responder is scaled too, so that the sums of squares of R² neither underflow nor
  // overflow; stableNorm() computes the sizes without squaring the raw values.
  const double yMean = y.mean();
  Eigen::VectorXd yc = y.array() - yMean;
  const double yScale = yc.stableNorm();
  if (!std::isfinite(yScale)) return FitProblem::nonFinite;
  if (!(yScale > 0)) return FitProblem::constantResponder;
  yc /= yScale;
  Eigen::RowVectorXd xMean = x.colwise().mean();
  Eigen::MatrixXd xc = x.rowwise() - xMean;
  Eigen::RowVectorXd scale(p);
  for (Eigen::Index c = 0; c < p; ++c) {
    if (allEqual(x.col(c))) return FitProblem::dependentPredictors;
    scale(c) = xc.col(c).stableNorm();
    if (!(scale(c) > 0) || !std::isfinite(scale(c))) return FitProblem::dependentPredictors;
    xc.col(c) /= scale(c);
  }

  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(xc);
  qr.setThreshold(kRankThreshold);
  if (qr.rank() < p) return FitProblem::dependentPredictors;
  Eigen::VectorXd beta = qr.solve(yc);

  Fit fit;
  fit.coefficients.resize(static_cast<std::size_t>(p));
  fit.intercept = yMean;
  for (Eigen::Index c = 0; c < p; ++c) {
    double coefficient = beta(c) * yScale / scale(c);
    fit.coefficients[static_cast<std::size_t>(c)] = coefficient;
    fit.intercept -= coefficient * xMean(c);
  }
  const double total = yc.squaredNorm();
  const double residual = (yc - xc * beta).squaredNorm();
  fit.rSquare = std::clamp(1 - residual / total, 0.0, 1.0);
  if (!std::isfinite(fit.intercept) || std::any_of(fit.coefficients.begin(), fit.coefficients.end(),
                                                   [](double v) { return !std::isfinite(v); })) {
    return FitProblem::nonFinite;
  }
  return fit;
}

std::string describe(FitProblem problem, std::size_t rows, std::size_t predictors) {
  switch (problem) {
    case FitProblem::tooFewRows:
      return "too few samples (" + std::to_string(rows) + ") to fit " +
             std::to_string(predictors + 1) + " coefficients; at least " +
             std::to_string(predictors + 2) + " are needed";
    case FitProblem::constantResponder:
      return "the responder is the same in every sample";
    case FitProblem::dependentPredictors:
      return "the predictors are constant or linearly dependent";
    case FitProblem::nonFinite:
      return "a measurement is infinite or not a number";
  }
  return "";
}

}  // namespace Bench::detail
