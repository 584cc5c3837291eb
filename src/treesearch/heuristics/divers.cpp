/*
 * Supplies the value to fix a variable at and the score that ranks it, for four styles of dive.
 * The diving rule asks value() first, may replace the result by a bound, and passes the value it
 * settled on to score(); candidates with smaller scores are taken first. The methods change
 * nothing and read through plain pointers, so the context and the arrays must outlive the diver.
 */
#include "treesearch/heuristics/divers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/context.h"
#include "treesearch/search/helpers.h"

namespace zoquel {

double GuidedDiver::value(long long j) const {
  double const x = context->app_x[j];
  double const g = guide[j];
  return std::fabs(std::floor(x) - g) < std::fabs(std::ceil(x) - g) ? std::floor(x) : std::ceil(x);
}

double GuidedDiver::score(long long j, double v) const { return std::fabs(guide[j] - v); }

double VectorlengthDiver::value(long long j) const {
  double const x = context->app_x[j];
  double const d = gradient[j];
  bool const minimising = context->obj_goal == 0;
  return (minimising && d > 0) || (!minimising && d < 0) ? std::floor(x) : std::ceil(x);
}

double VectorlengthDiver::score(long long j, double v) const {
  double const x = context->app_x[j];
  // The +1 avoids a division by zero for a count of 0. With a zero gradient the 1e-5 still lets
  // the count decide: count 0 scores 1e-5, count 9 scores 1e-6 and goes first.
  return ((v - x) * gradient[j] + 1e-5) / (counts[std::size_t(j)] + 1);
}

double CoefficientDiver::value(long long j) const {
  double const x = context->app_x[j];
  return b[std::size_t(j)] > a[std::size_t(j)] ? std::ceil(x) : std::floor(x);
}

double CoefficientDiver::score(long long j, double) const { return std::min(a[std::size_t(j)], b[std::size_t(j)]); }

double LineSearchDiver::value(long long j) const {
  double const x = context->app_x[j];
  double const g = reference[j];
  if (g > x) return std::floor(x);
  if (x > g) return std::ceil(x);
  return zq_round(x);
}

double LineSearchDiver::score(long long j, double v) const {
  double const x = context->app_x[j];
  double const g = reference[j];
  // Avoids dividing by zero; infinity places the variable behind those with a finite score.
  if (g == x) return std::numeric_limits<double>::infinity();
  return std::fabs(v - x) / std::fabs(g - x);
}

}  // namespace zoquel
