// The rounding functions and the steps they are made of.
#include "treesearch/heuristics/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/context.h"
#include "eval/dispatch.h"
#include "treesearch/search/helpers.h"

namespace {

// A negative count is taken as zero, so vectors sized from it stay empty and the loops do not run.
int numberOfVariables(ZQ_context const* ctx) { return std::max(ctx->app_n, 0); }

bool isInteger(ZQ_context const* ctx, int j) {
  int const type = ctx->var_types ? ctx->var_types[j] : 0;
  return type == 1 || type == 2;
}

double nearest(double v) { return zoquel::zq_round(v); }

// First step of every step-by-step rounding: continuous variables keep x_j;
// an integer variable outside its bounds by more than the tolerance goes to
// the nearest integer inside them, one within the tolerance of an integer to
// that integer; the others stay open.
void preRound(ZQ_context* ctx, double const* x, RoundedPoint& rp) {
  int const n = numberOfVariables(ctx);
  double const tau = ctx->opt.mip_integer_tol;
  for (int j = 0; j < n; ++j) {
    if (!isInteger(ctx, j)) {
      rp.point[std::size_t(j)] = x[j];
      rp.rounded[std::size_t(j)] = 1;
      continue;
    }
    double const p = std::floor(x[j] + tau), L = std::floor(ctx->app_xLoBnds[j] + tau);
    double const q = std::ceil(x[j] - tau), U = std::ceil(ctx->app_xUpBnds[j] - tau);
    if (p < L) {
      rp.point[std::size_t(j)] = p + 1;
    } else if (q > U) {
      rp.point[std::size_t(j)] = q - 1;
    } else if (q == p) {
      // With a tolerance of 1e-6, x = 2.9999999 gives p = q = 3 and is settled at 3, while x = 2.4
      // gives p = 2 and q = 3 and stays open.
      rp.point[std::size_t(j)] = q;
    } else {
      // Leaving without setting the flag is what hands the variable to the next step. Its floor
      // and ceiling then lie within the rounded bounds L and U.
      continue;
    }
    rp.rounded[std::size_t(j)] = 1;
  }
}

// Applies the rule to integer-rounded bounds. The tolerance absorbs noise in a bound: with 1e-6, a
// lower bound of 0.9999999 becomes 1, not 0, and an upper bound of 3.0000001 becomes 3, not 4.
template <class Rule>
std::vector<double> trivialPoint(ZQ_context* ctx, Rule rule) {
  int const n = numberOfVariables(ctx);
  double const tau = ctx->opt.mip_integer_tol;
  std::vector<double> point(std::size_t(n), 0.0);
  for (int j = 0; j < n; ++j)
    point[std::size_t(j)] = rule(std::floor(ctx->app_xLoBnds[j] + tau), std::ceil(ctx->app_xUpBnds[j] - tau));
  return point;
}

// Clamps v to [a, b]: nearTo(0, 2, 5) is 2 and nearTo(0, -5, -1) is -1.
double nearTo(double v, double a, double b) {
  if (a <= v && v <= b) return v;
  if (b <= v) return b;
  return a;
}

std::vector<double> directed(ZQ_context* ctx, double const* x, bool up) {
  int const n = numberOfVariables(ctx);
  double const tau = ctx->opt.mip_integer_tol;
  std::vector<double> point(std::size_t(n), 0.0);
  for (int j = 0; j < n; ++j) {
    double& v = point[std::size_t(j)];
    if (!isInteger(ctx, j)) {
      v = x[j];
      continue;
    }
    double const p = std::floor(x[j] + tau), L = std::floor(ctx->app_xLoBnds[j] + tau);
    double const q = std::ceil(x[j] - tau), U = std::ceil(ctx->app_xUpBnds[j] - tau);
    if (L > p)
      v = p + 1;
    else if (q > U)
      v = q - 1;
    else
      v = up ? std::ceil(x[j]) : std::floor(x[j]);
  }
  return point;
}

}  // namespace

// No value is farther than 0.5 from its nearest integer, so a t of 0.5 or more settles every open
// variable. With t = 0.2, 3.15 becomes 3 and 3.4 stays open for the next step.
void round_point_fractional(ZQ_context* ctx, double const* x, RoundedPoint& rp, double t) {
  int const n = numberOfVariables(ctx);
  for (int j = 0; j < n; ++j) {
    if (rp.rounded[std::size_t(j)]) continue;
    double const r = nearest(x[j]);
    if (std::fabs(x[j] - r) <= t) {
      rp.point[std::size_t(j)] = r;
      rp.rounded[std::size_t(j)] = 1;
    }
  }
}

void round_point_up(ZQ_context* ctx, double const* x, RoundedPoint& rp) {
  int const n = numberOfVariables(ctx);
  for (int j = 0; j < n; ++j) {
    if (rp.rounded[std::size_t(j)]) continue;
    // Plain ceil is enough after preRound: values within the tolerance of an integer are already
    // final, so 2.0000001 does not get here and become 3.
    rp.point[std::size_t(j)] = std::ceil(x[j]);
    rp.rounded[std::size_t(j)] = 1;
  }
}

void round_point_down(ZQ_context* ctx, double const* x, RoundedPoint& rp) {
  int const n = numberOfVariables(ctx);
  for (int j = 0; j < n; ++j) {
    if (rp.rounded[std::size_t(j)]) continue;
    rp.point[std::size_t(j)] = std::floor(x[j]);
    rp.rounded[std::size_t(j)] = 1;
  }
}

// Uses no random numbers, so the same set of open variables gets the same sequence of directions.
// With indices 1, 2 and 5 open, s starts at 8: variable 1 goes up, s becomes 9 and variable 2 goes
// down, s becomes 11 and variable 5 goes down.
void round_point_random(ZQ_context* ctx, double const* x, RoundedPoint& rp) {
  int const n = numberOfVariables(ctx);
  double const tau = ctx->opt.mip_integer_tol;
  int64_t s = 0;
  for (int j = 0; j < n; ++j)
    if (!rp.rounded[std::size_t(j)]) s += j;
  for (int j = 0; j < n; ++j) {
    if (rp.rounded[std::size_t(j)]) continue;
    rp.point[std::size_t(j)] = s % 2 == 0 ? std::ceil(x[j] - tau) : std::floor(x[j] + tau);
    rp.rounded[std::size_t(j)] = 1;
    s += j;
  }
}

void round_point_line_search(ZQ_context* ctx, double const* x, double const* y, RoundedPoint& rp, double tolerance) {
  int const n = numberOfVariables(ctx);
  double const tau = ctx->opt.mip_integer_tol;
  for (int j = 0; j < n; ++j) {
    if (rp.rounded[std::size_t(j)]) continue;
    // A tolerance of 0.0 skips nothing, since an absolute difference is not below zero; equal
    // values then reach the nearest-integer case. A positive tolerance leaves close pairs open for
    // later steps.
    if (std::fabs(y[j] - x[j]) < tolerance) continue;
    double v;
    // With x = 2.4, y = 3 gives 2 and y = 1.9 gives 3: the step continues from y through x.
    if (y[j] > x[j])
      v = std::floor(x[j] + tau);
    else if (y[j] < x[j])
      v = std::ceil(x[j] - tau);
    else
      v = nearest(x[j]);
    rp.point[std::size_t(j)] = v;
    rp.rounded[std::size_t(j)] = 1;
  }
}

// Lets the nearly active rows vote on their variables, then rounds by the sign of the vote total.
// rp is changed only in the last loop, after both evaluations have succeeded.
int round_point_coefficient(ZQ_context* ctx, double const* x, RoundedPoint& rp) {
  int const n = numberOfVariables(ctx);
  int const m = std::max(ctx->app_m, 0);
  int64_t const nnz = std::max<int64_t>(ctx->app_nnzJ, 0);
  double const tau = ctx->opt.mip_integer_tol;
  double const bndrange = ctx->opt.bndrange;
  // One spare entry each, so that no array is empty.
  std::vector<double> at(x, x + n);
  at.push_back(0.0);
  // A least-squares model evaluates its residuals and their Jacobian in
  // place of the constraints' (it has none): room for either.
  int const nr = ctx->lsq ? std::max(ctx->lsq_r, 0) : 0;
  int64_t const rnz = ctx->lsq ? std::max<int64_t>(ctx->lsq_nnzJ, 0) : 0;
  std::vector<double> c(std::size_t(std::max(m, nr)) + 1, 0.0), grad(std::size_t(n) + 1, 0.0),
      jac(std::size_t(std::max(nnz, rnz)) + 1, 0.0);
  std::vector<double> norms(std::size_t(m) + 1, 0.0), scores(std::size_t(n) + 1, 0.0);
  double obj = 0.0;
  // Loaded once, so both calls below use the same record even if the seam is swapped in between.
  zoquel::RoundingEvaluators const& eval = *zoquel::rounding_evaluators_seam().load();
  int rc = eval.values(ctx, 1, at.data(), nullptr, &obj, c.data(), grad.data(), jac.data(), nullptr, nullptr,
                       ctx->user_params);
  if (rc < 0) return rc;
  rc = eval.derivatives(ctx, at.data(), &obj, c.data(), grad.data(), jac.data(), nullptr, nullptr, nullptr,
                        ctx->user_params);
  if (rc != 0) return rc;

  // norms becomes the Euclidean length of each Jacobian row, so that rows with large coefficients
  // do not outweigh the others.
  for (int64_t k = 0; k < nnz; ++k) {
    int const r = ctx->jac_index_cons[k];
    norms[std::size_t(r)] += jac[std::size_t(k)] * jac[std::size_t(k)];
  }
  for (int r = 0; r < m; ++r) norms[std::size_t(r)] = std::sqrt(norms[std::size_t(r)]);
  for (int64_t k = 0; k < nnz; ++k) {
    int const r = ctx->jac_index_cons[k], j = ctx->jac_index_vars[k];
    double const nu = norms[std::size_t(r)];
    // A zero row has no length to divide by; its entries are zero and add nothing to the scores.
    double const w = nu > 0 ? jac[std::size_t(k)] / nu : jac[std::size_t(k)];
    double const cl = ctx->con_lo_bnds[r], cu = ctx->con_up_bnds[r], cr = c[std::size_t(r)];
    // For a lower bound of 10 and a row value of 10.05, the slack 0.05 is under 0.1, so the row
    // votes; coefficients 3 and -4 have norm 5 and add 0.6 and -0.8. A violated bound has negative
    // slack and votes too. Bounds at or beyond bndrange count as absent.
    if (cl > -bndrange && cr - cl <= 0.01 * std::max(1.0, std::fabs(cl))) scores[std::size_t(j)] += w;
    // The sign is reversed, because here the row has to decrease. For an equality row met exactly,
    // both votes apply and cancel.
    if (cu < bndrange && cu - cr <= 0.01 * std::max(1.0, std::fabs(cu))) scores[std::size_t(j)] -= w;
  }
  for (int j = 0; j < n; ++j) {
    if (rp.rounded[std::size_t(j)]) continue;
    double const s = scores[std::size_t(j)];
    // A zero score, as for a variable in no nearly active row, gives no preferred direction, so
    // the nearest integer is taken.
    rp.point[std::size_t(j)] = s > 0 ? std::ceil(x[j] - tau) : s < 0 ? std::floor(x[j] + tau) : nearest(x[j]);
    rp.rounded[std::size_t(j)] = 1;
  }
  return 0;
}

namespace zoquel {

RoundingEvaluators const& default_rounding_evaluators() {
  // Static storage keeps the record valid for the seam's pointer, which starts out at its address.
  static RoundingEvaluators const evaluators = {callbackForFC, evaluateGA};
  return evaluators;
}

std::atomic<RoundingEvaluators const*>& rounding_evaluators_seam() {
  static std::atomic<RoundingEvaluators const*> evaluators{&default_rounding_evaluators()};
  return evaluators;
}

std::vector<double> trivial_point_0(ZQ_context* ctx) {
  return trivialPoint(ctx, [](double a, double b) { return nearTo(0.0, a, b); });
}
std::vector<double> trivial_point_1(ZQ_context* ctx) {
  return trivialPoint(ctx, [](double a, double b) { return nearTo(1.0, a, b); });
}
std::vector<double> trivial_point_lower_bound(ZQ_context* ctx) {
  return trivialPoint(ctx, [](double a, double) { return a; });
}
std::vector<double> trivial_point_upper_bound(ZQ_context* ctx) {
  return trivialPoint(ctx, [](double, double b) { return b; });
}

std::vector<double> round_point_down(ZQ_context* ctx, double const* x) { return directed(ctx, x, false); }
std::vector<double> round_point_up(ZQ_context* ctx, double const* x) { return directed(ctx, x, true); }

// The threshold of 1.5 is above the largest possible distance of 0.5, so no variable stays open
// and no third step is needed.
std::vector<double> round_point_fractional(ZQ_context* ctx, double const* x) {
  RoundedPoint rp(numberOfVariables(ctx));
  preRound(ctx, x, rp);
  ::round_point_fractional(ctx, x, rp, 1.5);
  return rp.point;
}

std::vector<double> round_point_fractional_up(ZQ_context* ctx, double const* x, double t) {
  RoundedPoint rp(numberOfVariables(ctx));
  preRound(ctx, x, rp);
  ::round_point_fractional(ctx, x, rp, t);
  ::round_point_up(ctx, x, rp);
  return rp.point;
}

std::vector<double> round_point_fractional_down(ZQ_context* ctx, double const* x, double t) {
  RoundedPoint rp(numberOfVariables(ctx));
  preRound(ctx, x, rp);
  ::round_point_fractional(ctx, x, rp, t);
  ::round_point_down(ctx, x, rp);
  return rp.point;
}

// A failed evaluation leaves no point: the variables the coefficient step
// should have rounded would hold 0.0, possibly outside their bounds.
std::vector<double> round_point_coefficient(ZQ_context* ctx, double const* x) {
  RoundedPoint rp(numberOfVariables(ctx));
  preRound(ctx, x, rp);
  if (::round_point_coefficient(ctx, x, rp) != 0) return {};
  return rp.point;
}

std::vector<double> round_point_fractional_coefficient(ZQ_context* ctx, double const* x) {
  RoundedPoint rp(numberOfVariables(ctx));
  preRound(ctx, x, rp);
  ::round_point_fractional(ctx, x, rp, 0.2);
  if (::round_point_coefficient(ctx, x, rp) != 0) return {};
  return rp.point;
}

std::vector<double> round_point_random(ZQ_context* ctx, double const* x) {
  RoundedPoint rp(numberOfVariables(ctx));
  preRound(ctx, x, rp);
  ::round_point_random(ctx, x, rp);
  return rp.point;
}

std::vector<double> round_point_fractional_random(ZQ_context* ctx, double const* x) {
  RoundedPoint rp(numberOfVariables(ctx));
  preRound(ctx, x, rp);
  ::round_point_fractional(ctx, x, rp, 0.2);
  ::round_point_random(ctx, x, rp);
  return rp.point;
}

std::vector<double> round_point_line_search(ZQ_context* ctx, double const* x, double const* y) {
  RoundedPoint rp(numberOfVariables(ctx));
  preRound(ctx, x, rp);
  ::round_point_line_search(ctx, x, y, rp, 0.0);
  return rp.point;
}

std::vector<double> round_point_line_search_fractional_coefficient(ZQ_context* ctx, double const* x,
                                                                   double const* y) {
  // With x = 2.4, y = 3 is 0.6 away, so the line step gives 2. With y = 2.6 the gap is only 0.2,
  // and 2.4 is 0.4 from its nearest integer, so both earlier steps pass and the row votes decide.
  RoundedPoint rp(numberOfVariables(ctx));
  preRound(ctx, x, rp);
  ::round_point_line_search(ctx, x, y, rp, 0.4);
  ::round_point_fractional(ctx, x, rp, 0.2);
  if (::round_point_coefficient(ctx, x, rp) != 0) return {};
  return rp.point;
}

std::string rounding_rule_tag(int rule) {
  static char const* const kTags[] = {"TRV0", "TRV1", "TRVL", "TRVU", "DRDG", "URDG", "FRDG", "CRDG",
                                      "LRDG", "PRDG", "GRDG", "RRDG", "FCRD", "FRRD", "LFCR"};
  // The upper limit is the last index of kTags, whose order follows RoundingRule; a new rule needs
  // both changed.
  if (rule < 0 || rule > 14) return {};
  return kTags[rule];
}

// y is read for rules 8 and 14 only, so it may be null for the others; the four trivial rules do
// not read x either.
std::vector<double> round_point_by_rule(ZQ_context* ctx, int rule, double const* x, double const* y) {
  switch (rule) {
    case TRIVIAL_0: return trivial_point_0(ctx);
    case TRIVIAL_1: return trivial_point_1(ctx);
    case TRIVIAL_LOWER_BOUND: return trivial_point_lower_bound(ctx);
    case TRIVIAL_UPPER_BOUND: return trivial_point_upper_bound(ctx);
    case ROUND_DOWN: return round_point_down(ctx, x);
    case ROUND_UP: return round_point_up(ctx, x);
    case ROUND_FRACTIONAL: return round_point_fractional(ctx, x);
    case ROUND_COEFFICIENT: return round_point_coefficient(ctx, x);
    case ROUND_LINE_SEARCH: return round_point_line_search(ctx, x, y);
    case ROUND_RANDOM: return round_point_random(ctx, x);
    case ROUND_FRACTIONAL_COEFFICIENT: return round_point_fractional_coefficient(ctx, x);
    case ROUND_FRACTIONAL_RANDOM: return round_point_fractional_random(ctx, x);
    case ROUND_LINE_SEARCH_FRACTIONAL_COEFFICIENT: return round_point_line_search_fractional_coefficient(ctx, x, y);
    default: return {};
  }
}

}  // namespace zoquel
