#pragma once

// Ordinary least squares with an intercept, over any subset of the rows of a table, for the
// regressions and their bootstrap.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace Bench::detail {

struct RegressionTable {
  std::vector<std::vector<double>> predictors;  // one column per predictor, each of all rows
  std::vector<double> responder;
  std::size_t rows() const { return responder.size(); }
};

struct Fit {
  std::vector<double> coefficients;  // one per predictor
  double intercept = 0;
  double rSquare = 0;
};

enum class FitProblem {
  tooFewRows,           // fewer rows than coefficients + 1: no residual left to judge the fit
  constantResponder,    // R² is undefined
  dependentPredictors,  // a constant predictor, or one that is a combination of the others
  nonFinite,            // an infinite or NaN value in the rows
};

// The fit of the responder on the predictors over `rows` (row numbers may repeat).
std::variant<Fit, FitProblem> fitLeastSquares(const RegressionTable& table,
                                              std::span<const std::uint32_t> rows);

std::string describe(FitProblem problem, std::size_t rows, std::size_t predictors);

}  // namespace Bench::detail
