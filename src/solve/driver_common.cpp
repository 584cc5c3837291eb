// Shared steps of the continuous solve driver.
#include "solve/driver_common.h"

#include <algorithm>
#include <cstring>

#include "core/context.h"
#include "eval/dispatch.h"
#include "eval/measures.h"

// Evaluates the model at the context's current point, measures its feasibility and copies or
// stores the outcome, with the context's arrays as shared state. Measuring reads the constraint
// values an evaluation left behind, and storing the best point reads the errors in the driver
// state, so the order is evaluate, measure, store.
double* zqConValues(ZQ_context* zq) { return zq->lsq ? zq->lsq_res : zq->con_values; }

int zqEvalFunctions(ZQ_context* zq) {
  return callbackForFC(zq, 1, zq->app_x, zq->lambda, &zq->obj_value, zqConValues(zq), nullptr, nullptr, nullptr,
                       nullptr, zq->user_params);
}

double zqFeasError(ZQ_context* zq) {
  // A least-squares model has no constraints to measure.
  const int m = zq->lsq ? 0 : zq->app_m;
  return getFeaserr(zq, zq->app_n, m, zq->app_x, zq->app_xLoBnds, zq->app_xUpBnds, zq->con_values,
                    zq->con_lo_bnds, zq->con_up_bnds, nullptr, nullptr);
}

void zqMeasurePoint(ZQ_context* zq) {
  ZqDriverState& d = zq->drv;
  d.feas_error = zqFeasError(zq);
  // With feastol 1e-6, feastolabs 1e-3 and an error of 50, the tolerance is 5e-5; an error of 5000
  // would give 5e-3 and is capped at 1e-3.
  d.feas_divisor = std::max(1.0, d.feas_error);
  d.feas_tol = std::min(zq->opt.feastol * d.feas_divisor, zq->opt.feastolabs);
  const int m = zq->lsq ? 0 : zq->app_m;
  zq->feasible = isFeasible(zq, zq->app_n, m, zq->app_x, zq->app_xLoBnds, zq->app_xUpBnds, d.feas_error,
                            d.feas_tol, zq->con_values, zq->con_lo_bnds, zq->con_up_bnds);
}

void zqStoreBest(ZQ_context* zq) {
  storeBestSolution(zq, zq->app_x, zq->lambda, zq->con_values, zq->obj_grad, zq->jac, zq->drv.feas_error,
                    zq->drv.opt_error, zq->obj_value);
}

void zqCopyResult(ZQ_context* zq, double* x, double* lambda, double* obj) {
  zqCopyDoubles(x, zq->app_x, zq->app_n);
  // One multiplier per constraint and per variable; the sum is widened first so it cannot overflow
  // int.
  zqCopyDoubles(lambda, zq->lambda, int64_t(zq->app_n) + zq->app_m);
  *obj = zq->obj_value;
}

void zqCopyDoubles(double* dst, const double* src, int64_t n) {
  if (n < 1 || !dst || !src || dst == src) return;
  std::memcpy(dst, src, sizeof(double) * size_t(n));
}
