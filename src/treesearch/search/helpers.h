// Small helpers of the MIP search on sub-problem contexts: classification of
// a sub-solve's return code, integrality measures, bound fixings and type
// changes, copies of points, the number format of the progress lines,
// rounding, and the lazy-constraint step after a sub-solve.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "treesearch/search/task_base.h"

struct ZQ_context;

namespace zoquel {

// The sub-solve ended at a feasible point / with a usable relaxation result
// (optimal, infeasible or unbounded). A code outside the known classes
// raises std::logic_error.
bool is_feasible(int rc);
bool is_valid(int rc);

// The sub-solve stopped at an infeasible point that it could not improve
// (-201, -202): a stall, not a proof. A nonlinear relaxation that ends so is
// solved once more by retry_algorithm before its node counts as infeasible.
bool is_uncertain_infeasibility(int rc);
// Algorithm of that second solve (a value of the `algorithm` option), of the
// other family than the one that stalled on `solved`: SQP after the barrier
// (with or without its active-set crossover), the barrier with direct steps
// after the active-set or SQP method.
int retry_algorithm(ZQ_context const* solved);
// Iteration limit of that second solve: the ones that decide a node took at
// most 30 iterations on the bench's models, while a second stall can run to
// the default limit (3000 SQP iterations, a minute on batch) and slow
// iterations of SQP at 200 already doubled the time of clay0203h.
constexpr int kRetryIterationLimit = 60;
// The code taken after the second solve: its own, unless it ended on an
// iteration or evaluation limit at an infeasible point, where the first
// stall stands (the node closes as it would have without the retry).
int retry_result(int stalled, int retried);

// Integer or binary variable j.
bool is_binary_or_integer(ZQ_context const* ctx, long long j);

// Integer and binary variables whose value is not within mip_integer_tol of
// the nearest integer (a NaN counts); in an LP-classified problem a variable
// with equal bounds is skipped.
long long compute_number_of_integer_infeasibilities(ZQ_context const* ctx, double const* x);
long long compute_number_of_integer_infeasibilities(ZQ_context const* ctx);
// Sum of the distances to the nearest integer over those variables.
double compute_fractionality(ZQ_context const* ctx, double const* x);
double compute_fractionality(ZQ_context const* ctx);
// |x_i - zq_round(x_i)| at the context's point, without tolerance.
double fractionality(ZQ_context const* ctx, long long i);
// a and b equal (==) on every integer and binary variable.
bool integer_equal(ZQ_context* ctx, std::vector<double> const& a, std::vector<double> const& b);
// Integer or binary variable: ceil(lower - tol) == floor(upper + tol);
// continuous variable: equal bounds.
bool is_fixed(ZQ_context const* ctx, long long i);
void set_variables_type_continuous(ZQ_context const* ctx);
// Back to the application variable types kept on the sub-context.
void set_variables_type_orig(ZQ_context const* ctx);
// Fixes integer and binary variables at x and makes x the start point.
void fix_binary_and_integer_variable_bounds(ZQ_context* ctx, double const* x);
// New arrays holding the values; empty when there is nothing to copy.
std::unique_ptr<double[]> copy(ZQ_context* ctx, double const* x, std::size_t n);
std::unique_ptr<double[]> copy(ZQ_context* ctx, double const* x);
// "%#.6g" for 0.1 < |x| < 1e6, else "%.5e".
void get_buffer(double x, char (*buffer)[100]);
// x rounded to an integral value in round-to-nearest mode (ties to even);
// the caller's rounding mode is restored.
double zq_round(double x);
// After a sub-solve of `sub` with return code rc: runs the host's
// lazy-constraint routine at a feasible point and turns the constraints it
// added into cuts of the task. True when no new solve is needed (also when
// the routine asks the solve to stop: the stop is noted on the host).
bool check_lazy_constraints(ZQ_context* host, ZQ_context* sub, int rc, ZoquelTask::DynamicData& data);
// Notes on the host that one of its routines asked the solve to stop
// (ZQ_RC_USER_TERMINATION): the search ends with that code.
void note_host_stop(ZQ_context* host);
// A routine of the host, or one of its evaluation routines in any
// sub-solve, asked the solve to stop.
bool host_asked_to_stop(ZQ_context const* host);

}  // namespace zoquel

std::unique_ptr<double[]> copy(ZQ_context* ctx, std::vector<double> const& v);
