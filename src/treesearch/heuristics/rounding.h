// Rounding of a point whose integer and binary variables may be fractional
// into one whose integer and binary variables are integral: trivial points,
// directed rounding, and the step-by-step roundings (pre-rounding, threshold,
// up/down, parity, line and coefficient steps) behind the rounding rules of
// node rounding, dichotomic rounding, the feasibility pump and the repair.
#pragma once

#include <atomic>
#include <string>
#include <vector>

struct ZQ_context;

// Working record of the step-by-step roundings: the value chosen so far for
// each variable and whether it is final. A step gives values only to
// variables not yet final and marks every variable it gives a value.
struct RoundedPoint {
  explicit RoundedPoint(int n) : point(std::size_t(n > 0 ? n : 0), 0.0), rounded(point.size(), 0) {}
  std::vector<double> point;
  std::vector<unsigned char> rounded;
};

// Steps on a working record (each over j = 0 ... n-1, unrounded variables
// only). The pre-rounding pass is the first step of every public function
// below and is reached through them.
//   fractional: nearest(x_j) when |x_j - nearest(x_j)| <= t
void round_point_fractional(ZQ_context* ctx, double const* x, RoundedPoint& rp, double t);
//   up / down: ceil(x_j) / floor(x_j), no tolerance
void round_point_up(ZQ_context* ctx, double const* x, RoundedPoint& rp);
void round_point_down(ZQ_context* ctx, double const* x, RoundedPoint& rp);
//   parity: up when the running index sum is even, else down
void round_point_random(ZQ_context* ctx, double const* x, RoundedPoint& rp);
//   line: in the direction in which x_j moved away from y_j, unless
//   |y_j - x_j| < tolerance
void round_point_line_search(ZQ_context* ctx, double const* x, double const* y, RoundedPoint& rp, double tolerance);
//   coefficient: in the direction that moves the nearly active rows (slack
//   within 1 % of max(1, |bound|)) away from their bounds, by the
//   norm-scaled Jacobian at x. 0, or the failing evaluation's code (no
//   variable is then rounded).
int round_point_coefficient(ZQ_context* ctx, double const* x, RoundedPoint& rp);

namespace zoquel {

// The ways node rounding builds a point; each has a four-letter tag.
enum RoundingRule {
  TRIVIAL_0 = 0,
  TRIVIAL_1 = 1,
  TRIVIAL_LOWER_BOUND = 2,
  TRIVIAL_UPPER_BOUND = 3,
  ROUND_DOWN = 4,
  ROUND_UP = 5,
  ROUND_FRACTIONAL = 6,
  ROUND_COEFFICIENT = 7,
  ROUND_LINE_SEARCH = 8,
  ROUND_PRDG = 9,
  ROUND_GRDG = 10,
  ROUND_RANDOM = 11,
  ROUND_FRACTIONAL_COEFFICIENT = 12,
  ROUND_FRACTIONAL_RANDOM = 13,
  ROUND_LINE_SEARCH_FRACTIONAL_COEFFICIENT = 14,
};

// Direction of the dichotomic rounding.
enum Direction { UP = 0, DOWN = 1 };

// Tag of a rule ("TRV0" ... "LFCR"); empty for a value outside 0 ... 14.
std::string rounding_rule_tag(int rule);
// The rule's point from x (and, for rules 8 and 14, the second point y);
// empty when the rule builds none (9, 10, a value outside 0 ... 14), when
// the model has no variables, or when an evaluation of the coefficient step
// failed.
std::vector<double> round_point_by_rule(ZQ_context* ctx, int rule, double const* x, double const* y);

// Every variable, whatever its type, near 0 / near 1 / at its (integer-
// rounded) lower / upper bound.
std::vector<double> trivial_point_0(ZQ_context* ctx);
std::vector<double> trivial_point_1(ZQ_context* ctx);
std::vector<double> trivial_point_lower_bound(ZQ_context* ctx);
std::vector<double> trivial_point_upper_bound(ZQ_context* ctx);
// Directed rounding of the integer variables; continuous ones keep x_j.
std::vector<double> round_point_down(ZQ_context* ctx, double const* x);
std::vector<double> round_point_up(ZQ_context* ctx, double const* x);
// Pre-rounding, then the steps named.
std::vector<double> round_point_fractional(ZQ_context* ctx, double const* x);                  // nearest
std::vector<double> round_point_fractional_up(ZQ_context* ctx, double const* x, double t);     // t, up
std::vector<double> round_point_fractional_down(ZQ_context* ctx, double const* x, double t);   // t, down
std::vector<double> round_point_coefficient(ZQ_context* ctx, double const* x);                 // coefficient
std::vector<double> round_point_fractional_coefficient(ZQ_context* ctx, double const* x);      // 0.2, coefficient
std::vector<double> round_point_random(ZQ_context* ctx, double const* x);                      // parity
std::vector<double> round_point_fractional_random(ZQ_context* ctx, double const* x);           // 0.2, parity
std::vector<double> round_point_line_search(ZQ_context* ctx, double const* x, double const* y);  // line 0
// Line 0.4, then 0.2, then coefficient.
std::vector<double> round_point_line_search_fractional_coefficient(ZQ_context* ctx, double const* x,
                                                                   double const* y);

// The two evaluations of the coefficient step.
struct RoundingEvaluators {
  int (*values)(ZQ_context* zq, int addStructures, const double* x, const double* lambda, double* obj, double* c,
                double* objGrad, double* jac, double* hess, double* hessVector, void* user);
  int (*derivatives)(ZQ_context* zq, double* x, double* obj, double* c, double* objGrad, double* jac, double* bestX,
                     double* bestObj, double* bestC, void* user);
};
RoundingEvaluators const& default_rounding_evaluators();
// Test seam (tests only): the evaluations in use, the default ones unless a
// test points it at a record of its own (which must outlive the solves) to
// make one fail. Atomic: a swap never tears a read of a solve in another
// thread.
std::atomic<RoundingEvaluators const*>& rounding_evaluators_seam();

}  // namespace zoquel
