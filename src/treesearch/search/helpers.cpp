/*
 * Supports the steps around a sub-solve: it sorts return codes into classes, measures how far a
 * point is from integral, changes bounds and types on a context, and turns lazy constraints into
 * cuts. The count and the sum of integer infeasibilities share one visitor, so they cover the same
 * variables. Which variables count as integer depends on the context's current var_types, which
 * two of the functions overwrite, so the order of calls matters. A stop request is kept as a flag
 * on the host context and accessed atomically.
 */
#include "treesearch/search/helpers.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/context.h"
#include "linalg/blas.h"
#include "options/option_rows.h"
#include "treesearch/framework/decimal.h"
#include "treesearch/search/cut.h"
#include "zoquel.h"

namespace zoquel {

namespace {

// Answers two separate questions, whether the point is feasible and whether the relaxation result
// is usable; Both and Neither are the combinations.
enum class Class { Feasible, Valid, Both, Neither };

// For example -101 is Both, -201 Valid, -401 Feasible and -410 Neither. The gaps between the
// ranges are deliberate errors: -206 or -519 reaches the throw, so a new return code must be
// placed in a class before a sub-solve may end with it.
Class classify(int rc) {
  if (rc == 0 || (rc <= -100 && rc >= -103)) return Class::Both;
  if ((rc <= -200 && rc >= -205) || rc == -300 || rc == -301) return Class::Valid;
  if (rc <= -400 && rc >= -402) return Class::Feasible;
  if ((rc <= -410 && rc >= -412) || (rc <= -500 && rc >= -518) || (rc <= -520 && rc >= -532) || rc == -600)
    return Class::Neither;
  throw std::logic_error("Unhandled return code after relaxation: '" + treesearch::decimal(rc) + "'.");
}

// Without a type array every variable has type 0 and is treated as continuous.
int typeOf(ZQ_context const* ctx, long long j) { return ctx->var_types ? ctx->var_types[j] : 0; }

// Distance to the nearest integer of every measured variable, in index order.
template <class Visit>
void forEachNonIntegral(ZQ_context const* ctx, double const* x, Visit visit) {
  double const tol = ctx->opt.mip_integer_tol;
  for (long long i = 0; i < ctx->app_n; ++i) {
    if (!is_binary_or_integer(ctx, i)) continue;
    if (ctx->pclass.is_lp && ctx->app_xLoBnds[i] == ctx->app_xUpBnds[i]) continue;
    double const d = std::fabs(x[i] - zq_round(x[i]));
    // Written as a negated test so that a NaN distance is visited; d > tol would silently pass
    // over it.
    if (!(tol >= d)) visit(d);
  }
}

}  // namespace

bool is_feasible(int rc) {
  Class const c = classify(rc);
  return c == Class::Both || c == Class::Feasible;
}

bool is_valid(int rc) {
  Class const c = classify(rc);
  return c == Class::Both || c == Class::Valid;
}

bool is_uncertain_infeasibility(int rc) { return rc == ZQ_RC_INFEAS_XTOL || rc == ZQ_RC_INFEAS_NO_IMPROVE; }

int retry_algorithm(ZQ_context const* solved) {
  // The crossover runs the active-set method after the barrier: the barrier
  // is what stalled.
  int const alg = solved->eff.algorithm;
  // The names are looked up as option values, to compare with the algorithm that was really in
  // effect for the solve, not the one requested.
  bool const activeSet = alg == optWord("algorithm", "active") || alg == optWord("algorithm", "sqp");
  return activeSet && !solved->drv.crossover ? optWord("algorithm", "direct") : optWord("algorithm", "sqp");
}

int retry_result(int stalled, int retried) {
  return retried == ZQ_RC_ITER_LIMIT_INFEAS || retried == ZQ_RC_FEVAL_LIMIT_INFEAS ? stalled : retried;
}

bool is_binary_or_integer(ZQ_context const* ctx, long long j) {
  int const type = typeOf(ctx, j);
  return type == 1 || type == 2;
}

long long compute_number_of_integer_infeasibilities(ZQ_context const* ctx, double const* x) {
  long long count = 0;
  forEachNonIntegral(ctx, x, [&](double) { ++count; });
  return count;
}

long long compute_number_of_integer_infeasibilities(ZQ_context const* ctx) {
  return compute_number_of_integer_infeasibilities(ctx, ctx->app_x);
}

// Distances within the tolerance add nothing: integer variables at 0.3, 1.9 and 2 give 0.3 + 0.1 =
// 0.4. A NaN coordinate makes the whole sum NaN.
double compute_fractionality(ZQ_context const* ctx, double const* x) {
  double sum = 0.0;
  forEachNonIntegral(ctx, x, [&](double d) { sum += d; });
  return sum;
}

double compute_fractionality(ZQ_context const* ctx) { return compute_fractionality(ctx, ctx->app_x); }

// The variable's type is not tested, so the caller must pick an integer one for the result to mean
// anything.
double fractionality(ZQ_context const* ctx, long long i) {
  double const v = ctx->app_x[i];
  return std::fabs(v - zq_round(v));
}

// Both vectors need at least app_n entries. A NaN on an integer variable makes the points unequal,
// even when both hold it.
bool integer_equal(ZQ_context* ctx, std::vector<double> const& a, std::vector<double> const& b) {
  for (long long i = 0; i < ctx->app_n; ++i)
    if (is_binary_or_integer(ctx, i) && !(a[std::size_t(i)] == b[std::size_t(i)])) return false;
  return true;
}

bool is_fixed(ZQ_context const* ctx, long long i) {
  double const lo = ctx->app_xLoBnds[i], up = ctx->app_xUpBnds[i];
  if (is_binary_or_integer(ctx, i)) {
    double const tol = ctx->opt.mip_integer_tol;
    // Bounds 0.2 and 1.7 leave only the integer 1, so the variable is fixed although the bounds
    // differ. The tolerance keeps a lower bound of 1.0000001 from being rounded up to 2. Bounds
    // with no integer between them, such as 0.2 and 0.8, give 1 against 0 and do not count as
    // fixed.
    return std::ceil(lo - tol) == std::floor(up + tol);
  }
  return lo == up;
}

// The context is const but the array it points to is not. Afterwards is_binary_or_integer is false
// for every variable of this context, and the measures above see nothing until
// set_variables_type_orig puts the types back.
void set_variables_type_continuous(ZQ_context const* ctx) {
  if (!ctx->var_types) return;
  std::fill(ctx->var_types, ctx->var_types + ctx->app_n, 0);
}

void set_variables_type_orig(ZQ_context const* ctx) {
  // Without saved parent types the current ones stay in force.
  if (!ctx->var_types || !ctx->mip.parent_var_types) return;
  std::copy(ctx->mip.parent_var_types, ctx->mip.parent_var_types + ctx->app_n, ctx->var_types);
}

// Must run while the integer types are in place; on a context made continuous it would set the
// start point but fix no bound. The values of x are used unrounded, so they should already be
// integral.
void fix_binary_and_integer_variable_bounds(ZQ_context* ctx, double const* x) {
  for (int i = 0; i < ctx->app_n; ++i) {
    if (is_binary_or_integer(ctx, i)) {
      ZQ_set_var_lobnd(ctx, i, x[i]);
      ZQ_set_var_upbnd(ctx, i, x[i]);
    }
    ZQ_set_var_primal_init_value(ctx, i, x[i]);
  }
}

std::unique_ptr<double[]> copy(ZQ_context* ctx, double const* x, std::size_t n) {
  if (!x) return {};
  std::unique_ptr<double[]> result(new double[n]);
  // The length is passed as an int, so n must fit in one.
  cdcopy(ctx, int(n), x, 1, result.get(), 1);
  return result;
}

std::unique_ptr<double[]> copy(ZQ_context* ctx, double const* x) {
  return copy(ctx, x, std::size_t(std::max(ctx->app_n, 0)));
}

void get_buffer(double x, char (*buffer)[100]) {
  double const a = std::fabs(x);
  // The # flag keeps trailing zeros, so 12.5 prints as 12.5000. Exactly 0.1, zero and NaN fail the
  // test and take the exponent form.
  if (0.1 < a && a < 1e6)
    std::snprintf(*buffer, sizeof *buffer, "%#.6g", x);
  else
    std::snprintf(*buffer, sizeof *buffer, "%.5e", x);
}

double zq_round(double x) {
  int const saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  // The volatile accesses keep the rounding between the two mode changes.
  volatile double in = x;
  // nearbyint follows the current rounding mode, which is why the mode is set first: 2.5 gives 2
  // and 3.5 gives 4, whatever the caller had set.
  volatile double out = std::nearbyint(in);
  std::fesetround(saved);
  return out;
}

// Compares the row count before and after the host's routine. With 10 rows before and 12 after,
// rows 10 and 11 become cuts and the result is false, which asks for another solve.
bool check_lazy_constraints(ZQ_context* host, ZQ_context* sub, int rc, ZoquelTask::DynamicData& data) {
  if (!is_feasible(rc) || !host->zq_lazycons_fn) return true;
  int const m0 = sub->app_m;
  auto const start = std::chrono::steady_clock::now();
  int const answer = host->zq_lazycons_fn(sub, sub->app_x, sub->lambda, host->zq_lazycons_user);
  data.lazy_constraints_time +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Returns before the update, so rows added in a call that asks to stop do not become cuts.
  if (answer == ZQ_RC_USER_TERMINATION) {
    note_host_stop(host);
    data.machine().request_end();
    return true;
  }
  // The update comes before app_m is read again, since the new row count decides everything below.
  if (int const code = ZQ_update(sub); code != 0)
    throw std::runtime_error("check_lazy_constraints: 'ZQ_update'; return code: " + treesearch::decimal(code) + ".");
  int const m1 = sub->app_m;
  if (m1 == m0) return true;
  // Removed rows also change the sub-problem and call for a new solve, but there is nothing to
  // turn into a cut.
  if (m1 < m0) return false;
  // Made with new (make_shared would export its type-info tag).
  for (int i = m0; i < m1; ++i)
    data.lazy_constraints.push_back(std::shared_ptr<Cut const>(new Cut(sub, i, CutType::LazyConstraint)));
  return false;
}

// Relaxed order is enough because the flag carries no other data with it. Nothing here clears it,
// so a stop stays noted.
void note_host_stop(ZQ_context* host) { __atomic_store_n(&host->host_stopped, 1, __ATOMIC_RELAXED); }

bool host_asked_to_stop(ZQ_context const* host) { return __atomic_load_n(&host->host_stopped, __ATOMIC_RELAXED) != 0; }

}  // namespace zoquel

std::unique_ptr<double[]> copy(ZQ_context* ctx, std::vector<double> const& v) {
  // Tests the storage, not the size: an emptied vector that kept its storage gives a zero-length
  // array, not an empty pointer.
  if (v.data() == nullptr) return {};
  std::unique_ptr<double[]> result(new double[v.size()]);
  cdcopy(ctx, int(v.size()), v.data(), 1, result.get(), 1);
  return result;
}
