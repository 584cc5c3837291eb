/*
 * Turns the point of a solved relaxation into dive decisions: value() picks an integer neighbour
 * of a variable's coordinate and score() ranks that pick. The gradient and lock rules scan the
 * Jacobian once in their constructors and afterwards only read the arrays built there, while the
 * reference-point rules keep a borrowed pointer and compute on each call. The coordinate itself is
 * read from app_x at call time, so the context must outlive the diver. Indices passed to value()
 * and score() are not range-checked.
 */
#include "treesearch/search/divers.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/context.h"
#include "zoquel.h"

namespace zoquel {

GuidedDiver::GuidedDiver(ZQ_context const* context, double const* reference_point)
    : AbstractDiver(context), reference_point(reference_point) {}

double GuidedDiver::value(long long j) const {
  double const x = context->app_x[j], r = reference_point[j];
  double const fl = std::floor(x), ce = std::ceil(x);
  // Takes the neighbour closer to the reference, not to x: x = 2.3 with r = 0 gives 2. With r =
  // 2.5 both distances are 0.5, the strict test fails and the result is 3.
  return std::fabs(fl - r) < std::fabs(ce - r) ? fl : ce;
}

double GuidedDiver::score(long long j, double target) const { return std::fabs(reference_point[j] - target); }

VectorlengthDiver::VectorlengthDiver(ZQ_context const* context)
    : AbstractDiver(context),
      nonzero_counts(std::size_t(std::max(context->app_n, 0)), 0),
      gradient(std::size_t(std::max(context->app_n, 0)), 0.0) {
  long long const n = context->app_n;
  for (int64_t k = 0; k < context->app_nnzJ; ++k) {
    int const j = context->jac_index_vars[k];
    // Counts Jacobian entries, so a row that lists the same variable twice counts twice.
    if (j >= 0 && j < n) nonzero_counts[std::size_t(j)] += 1;
  }
  // The call needs a non-const context, hence the cast. Only when it returns nonzero is obj_grad
  // copied instead, and without obj_grad the vector stays as the call left it.
  if (n > 0 && ZQ_get_objgrad_values_all(const_cast<ZQ_context*>(context), gradient.data()) != 0 && context->obj_grad)
    std::copy(context->obj_grad, context->obj_grad + n, gradient.begin());
}

double VectorlengthDiver::value(long long j) const {
  double const x = context->app_x[j], g = gradient[std::size_t(j)];
  bool const maximising = context->obj_goal == 1;
  // A zero gradient matches neither test and rounds up.
  if ((!maximising && g > 0) || (maximising && g < 0)) return std::floor(x);
  return std::ceil(x);
}

double VectorlengthDiver::score(long long j, double target) const {
  double const x = context->app_x[j];
  // The 1e-5 lets the entry count still decide when the objective change is zero: 4 entries give
  // 2e-6 and 1 entry gives 5e-6, so the variable in more rows goes first.
  return ((target - x) * gradient[std::size_t(j)] + 1e-5) / (double(nonzero_counts[std::size_t(j)]) + 1.0);
}

CoefficientDiver::CoefficientDiver(ZQ_context const* context)
    : AbstractDiver(context),
      up_lock_weights(std::size_t(std::max(context->app_n, 0)), 0.0),
      down_lock_weights(std::size_t(std::max(context->app_n, 0)), 0.0) {
  int const m = context->app_m;
  long long const n = context->app_n;
  // Euclidean row norms make the weights independent of row scaling: a row 3x + 4y has norm 5 and
  // contributes 0.6 and 0.8.
  std::vector<double> norms(std::size_t(std::max(m, 0)), 0.0);
  for (int64_t k = 0; k < context->app_nnzJ; ++k) {
    int const i = context->jac_index_cons[k];
    if (i >= 0 && i < m) norms[std::size_t(i)] += context->jac[k] * context->jac[k];
  }
  for (double& v : norms) v = std::sqrt(v);
  double const range = context->opt.bndrange;
  for (int64_t k = 0; k < context->app_nnzJ; ++k) {
    int const i = context->jac_index_cons[k];
    int const j = context->jac_index_vars[k];
    if (i < 0 || i >= m || j < 0 || j >= n) continue;
    double const a = context->jac[k];
    double const rho = norms[std::size_t(i)];
    // A row with norm 0 keeps its raw coefficient, which avoids a division by zero.
    double const ah = rho > 0 ? a / rho : a;
    double& D = down_lock_weights[std::size_t(j)];
    double& U = up_lock_weights[std::size_t(j)];
    // A finite lower bound is endangered by lowering a variable with a positive coefficient or
    // raising one with a negative coefficient. A row with both bounds finite also passes the next
    // test, so it locks both directions.
    if (context->con_lo_bnds[i] > -range) {
      if (a >= 0)
        D += ah;
      else
        U += -ah;
    }
    if (context->con_up_bnds[i] < range) {
      if (a <= 0)
        D += -ah;
      else
        U += ah;
    }
  }
}

double CoefficientDiver::value(long long j) const {
  double const x = context->app_x[j];
  // Equal weights round down.
  return down_lock_weights[std::size_t(j)] > up_lock_weights[std::size_t(j)] ? std::ceil(x) : std::floor(x);
}

double CoefficientDiver::score(long long j, double /*target*/) const {
  // This is the weight of the direction value() chose, so 0 means that no row opposes the
  // rounding.
  return std::min(up_lock_weights[std::size_t(j)], down_lock_weights[std::size_t(j)]);
}

LineSearchDiver::LineSearchDiver(ZQ_context const* context, double const* reference_point)
    : AbstractDiver(context), reference_point(reference_point) {}

double LineSearchDiver::value(long long j) const {
  double const x = context->app_x[j], r = reference_point[j];
  // Continues the move away from the reference: from r = 3 to x = 2.4 the line goes down, so the
  // result is 2.
  if (r > x) return std::floor(x);
  if (r < x) return std::ceil(x);
  // With r equal to x there is no direction, so x goes to the nearest integer, ties to even. The
  // caller's rounding mode is put back afterwards.
  int const mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  double const v = std::nearbyint(x);
  std::fesetround(mode);
  return v;
}

double LineSearchDiver::score(long long j, double target) const {
  double const x = context->app_x[j], r = reference_point[j];
  // Infinity avoids the division by zero and ranks the variable last. Otherwise the score is the
  // further step relative to the step already made: r = 3, x = 2.4 and target 2 give 0.4 / 0.6,
  // about 0.67.
  if (r == x) return std::numeric_limits<double>::infinity();
  return std::fabs(target - x) / std::fabs(r - x);
}

double const* first_reference_point(ZQ_context const* context) {
  if (!context->mip.guides || context->mip.num_guides <= 0) return nullptr;
  return context->mip.guides[0];
}


}  // namespace zoquel
