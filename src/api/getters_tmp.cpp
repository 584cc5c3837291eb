// TEMPORARY minimal forms of the older interface's result getters and of the
// per-item feasibility tolerances, so that the current interface's getters
// link on this branch. Delete together with getters_tmp.h when the real ones
// are merged.
#include "api/getters_tmp.h"

#include <algorithm>
#include <cstdint>

#include "api/context.h"
#include "api/entry.h"

namespace {

// Reads results back out of a context: evaluation and iteration counters, the solution, the error
// measures and the per-item feasibility tolerances. Each public getter checks the context first;
// those returning int answer a bad one with ZQ_RC_BAD_CONTEXT, those returning double with this
// constant. The values are read as they stand, without taking the mutex.
constexpr double kBadContextValue = -516.0;

// The lambdas dereference zq, so read runs only after the magic check has passed.
template <class Read>
int readCounter(ZQ_context* zq, const char* fn, Read&& read) {
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  return read();
}

// An error divided by its scale; before a solve the scale is 0 and the
// error itself (0) is given.
double relative(double error, double scale) { return scale > 0.0 ? error / scale : error; }

// An item's own positive tolerance wins; otherwise the smaller of the scaled relative and the
// absolute tolerance holds. With a scale of 10, feastol 1e-6 and feastolabs 1e-3, the result is
// 1e-5. k is not range-checked.
double itemTol(const ZQ_context* zq, const double* tols, int k) {
  if (zq->feastols_given && tols && tols[k] > 0.0) return tols[k];
  return std::min(zq->tail.feas_error_scale * zq->opt.feastol, zq->opt.feastolabs);
}

}  // namespace

int ZQL_get_number_FC_evals(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_FC_evals", [&] { return zq->num_fc_evals; });
}
int ZQL_get_number_GA_evals(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_GA_evals", [&] { return zq->num_ga_evals; });
}
int ZQL_get_number_H_evals(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_H_evals", [&] { return zq->num_h_evals; });
}
int ZQL_get_number_HV_evals(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_HV_evals", [&] { return zq->num_hv_evals; });
}
int ZQL_get_number_iters(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_iters", [&] { return zq->num_iters; });
}
int ZQL_get_number_cg_iters(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_cg_iters", [&] { return zq->num_cg_iters; });
}

// Null outputs are skipped, so a caller can ask for just some of the results.
int ZQL_get_solution(ZQ_context_ptr zq, int* status, double* obj, double* x, double* lambda) {
  if (zql_magic_check(zq, 0, "ZQL_get_solution")) return ZQ_RC_BAD_CONTEXT;
  if (status) *status = zq->return_code;
  if (obj) *obj = zq->obj_value;
  if (x && zq->app_x) std::copy_n(zq->app_x, zq->app_n, x);
  // lambda needs room for app_m + app_n values; the sum is formed in 64 bits so that it cannot
  // overflow int.
  if (lambda && zq->lambda) std::copy_n(zq->lambda, int64_t(zq->app_m) + zq->app_n, lambda);
  return 0;
}

double ZQL_get_rel_opt_error(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_rel_opt_error")) return kBadContextValue;
  // An absolute error of 1e-4 with a scale of 100 gives 1e-6.
  return relative(zq->tail.abs_opt_error, zq->tail.opt_error_scale);
}
double ZQL_get_abs_opt_error(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_abs_opt_error")) return kBadContextValue;
  return zq->tail.abs_opt_error;
}
double ZQL_get_rel_feas_error(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_rel_feas_error")) return kBadContextValue;
  return relative(zq->tail.abs_feas_error, zq->tail.feas_error_scale);
}
double ZQL_get_abs_feas_error(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_abs_feas_error")) return kBadContextValue;
  return zq->tail.abs_feas_error;
}

double getConFeasTol(ZQ_context* zq, int i) { return itemTol(zq, zq->con_feastols, i); }
double getVarFeasTol(ZQ_context* zq, int j) { return itemTol(zq, zq->var_feastols, j); }
