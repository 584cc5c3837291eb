// The multistart record and the start points of the local solves.
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "active/misqp_check.h"
#include "core/context.h"
#include "core/output.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "solve/ms_cluster.h"
#include "solve/ms_record.h"
#include "solve/ms_repository.h"
#include "zoquel.h"

// This and zqMsNumCons use the same test, so both sizes come from the same model: the
// least-squares one if it exists and has residuals, otherwise the user's.
int zqMsNumVars(const ZQ_context* zq) { return zq->lsq && zq->lsq_r > 0 ? zq->lsq_n : zq->app_n; }
int zqMsNumCons(const ZQ_context* zq) { return zq->lsq && zq->lsq_r > 0 ? zq->lsq_r : zq->app_m; }

ZqMultiStart* initMultiStartMemory(ZQ_context* zq, ZqMultiStart** place) {
  ZqMultiStart* ms = nullptr;
  zql_malloc(zq, reinterpret_cast<void**>(&ms), sizeof(ZqMultiStart));
  // The zeroed record, stored in *place before the try block, lets the handler free a partly made
  // record, since members not yet reached are NULL.
  std::memset(ms, 0, sizeof(ZqMultiStart));
  *place = ms;
  try {
    const int n = zqMsNumVars(zq), m = zqMsNumCons(zq);
    // For a residual model best_lambda has room for n values only, not n + m.
    const int lambdaLen = zq->lsq && zq->lsq_r > 0 ? n : n + m;
    ms->n = n;
    ms->m = m;
    zqAlloc(zq, &ms->initial_x, std::max(n, 1));
    zqAlloc(zq, &ms->best_x, std::max(n, 1));
    zqAlloc(zq, &ms->best_lambda, std::max(lambdaLen, 1));
    zqAlloc(zq, &ms->best_c, std::max(m, 1));
    zqAlloc(zq, &ms->best_obj_grad, std::max(n, 1));
    if (zq->app_x) std::copy(zq->app_x, zq->app_x + n, ms->initial_x);
    // The best objective starts at the worst end of the range, plus objrange unless maximising, so
    // that a real result can improve on it.
    ms->best_obj = zq->obj_goal == 1 ? -zq->opt.objrange : zq->opt.objrange;
    ms->best_abs_feas = DBL_MAX;
    ms->best_feas_scale = 1.0;
    ms->best_abs_opt = DBL_MAX;
    ms->best_opt_scale = 1.0;
    ms->best_status = ZQ_RC_INFEAS_MULTISTART;
    // A fifth of the allowed solves, cut to an integer, but at least 3: 52 solves give 10, while
    // 10 solves give 3 rather than 2.
    ms->failure_limit = std::max(3, static_cast<int>(0.2 * zq->opt.ms_maxsolves));
    ms->rep = MSREPconstruct(zq, zq->opt.ms_num_to_save, 1, zq->obj_goal, n, m, zq->opt.ms_savetol);
    if (!ms->rep) throwAllocError(zq);
    ms->cluster = MSCluster_construct(zq, ms->rep);
  } catch (...) {
    freeMultiStartMemory(zq, place);
    throw;
  }
  return ms;
}

void freeMultiStartMemory(ZQ_context*, ZqMultiStart** place) {
  ZqMultiStart* ms = place ? *place : nullptr;
  if (!ms) return;
  zqFree(&ms->initial_x);
  zqFree(&ms->best_x);
  zqFree(&ms->best_lambda);
  zqFree(&ms->best_c);
  zqFree(&ms->best_obj_grad);
  MSREPdestruct(&ms->rep);
  MSCluster_destruct(&ms->cluster);
  zql_free(reinterpret_cast<void**>(place));
}

namespace {

bool isFixed(double lo, double up) { return equalFloats(lo, up, 4.440892098500626e-16) != 0; }

// The limit big is applied last, so the result lies within [-big, big] even where a bound is
// infinite.
double clampInto(double v, double lo, double up, double big) {
  if (v < lo) v = lo;
  if (v > up) v = up;
  return std::min(std::max(v, -big), big);
}

// The host's start-point routine of either interface; the result.
int callInitptRoutine(ZQ_context* zq, int solveNo, double* x) {
  // The zq_ routine wins when both are set. The second call does not test its pointer, so callers
  // must first make sure that one of the two exists.
  if (zq->zq_ms_initpt_fn) return zq->zq_ms_initpt_fn(zq, solveNo, x, zq->lambda, zq->zq_ms_initpt_user);
  return zq->ms_initpt_fn(zq, solveNo, zq->app_n, zq->app_m, zq->app_xLoBnds, zq->app_xUpBnds, x, zq->lambda,
                          zq->user_params);
}

}  // namespace

void generateNewStartPoint(ZQ_context* zq, ZqMultiStart* ms, int failures, int* state, int solveNo, double* x) {
  const ZqOptions& o = zq->opt;
  const double B = o.bndrange;
  const int n = ms->n;
  const int L = ms->failure_limit;
  // After many failures in a row the search stays near the best point, which needs a feasible
  // result to start from. With a limit of 10 this begins at the 6th failure, as (10 + 1) / 2 is 5.
  const bool perturb = failures > (L + 1) / 2 && ms->feasible_count > 0 && o.ms_deterministic == 0;
  if (perturb) {
    // The step shrinks as failures mount: for a limit of 10 the factor is 0.8 at 6 failures and
    // 0.2 at 9 or more. As 0.5 - r spans half a unit each way, these allow moves of up to 0.4 and
    // 0.1 of the width w.
    const double factor = 2.0 * std::max(0.1, 1.0 - static_cast<double>(failures) / L);
    for (int i = 0; i < n; ++i) {
      const double lo = zq->app_xLoBnds[i], up = zq->app_xUpBnds[i];
      if (isFixed(lo, up)) {
        x[i] = up;
        continue;
      }
      const double r = genRanNum(state);
      double R = std::min(o.ms_maxbndrange, o.ms_startptrange);
      if (lo <= -B && up >= B) R = std::min(B, o.ms_startptrange);
      const double w = std::min(up - lo, R);
      x[i] = clampInto(ms->best_x[i] + (0.5 - r) * factor * w, lo, up, B);
    }
  } else {
    const double* lt = zq->app_xLoTight ? zq->app_xLoTight : zq->app_xLoBnds;
    const double* ut = zq->app_xUpTight ? zq->app_xUpTight : zq->app_xUpBnds;
    for (int i = 0; i < n; ++i) {
      const double l = lt[i], u = ut[i], x0 = ms->initial_x[i];
      if (isFixed(l, u)) {
        // A fixed variable takes no random number, so the draws of the variables after it depend
        // on which ones are fixed.
        x[i] = u;
        continue;
      }
      const double r = genRanNum(state);
      const bool wide = o.ms_startptrange >= B;
      // When ms_startptrange is no real limit, two finite bounds are enough to sample the whole
      // interval; otherwise the interval must also be no wider than that range.
      const bool inRange = wide ? (l > -B && u < B) : (u - l <= o.ms_startptrange);
      if (inRange) {
        x[i] = l + r * (u - l);
        continue;
      }
      const double R = wide ? o.ms_maxbndrange : std::min(o.ms_maxbndrange, o.ms_startptrange);
      // The draw picks the side of x0 as well as the distance, and doubling the gap makes the
      // extreme draw just reach the bound. With x0 = 1, l = 0, no upper bound and R = 1000, r =
      // 0.25 gives w = 2 and x = 0.5, while r = 0.75 gives w = 1000 and x = 251.
      const double w = r < 0.5 ? std::min(2.0 * (x0 - l), R) : std::min(2.0 * (u - x0), R);
      x[i] = clampInto(x0 + (r - 0.5) * w, zq->app_xLoBnds[i], zq->app_xUpBnds[i], B);
    }
    if (zq->zq_ms_initpt_fn || zq->ms_initpt_fn) {
      ZqWork<double> keep(zq, std::max(n, 1));
      // The routine writes straight into x, so the generated point is saved to be put back if it
      // returns a negative code. Perturbed points never reach the routine.
      std::copy(x, x + n, keep.get());
      const int rc = callInitptRoutine(zq, solveNo, x);
      if (rc < 0) {
        zql_printf(zq, "ERROR: User routine for ms_initpt_callback returned %d.\n", rc);
        zql_printf(zq, "       Using Zoquel generated start point for this solve.\n");
        std::copy(keep.get(), keep.get() + n, x);
      }
    }
  }
  // This comes last so that it covers perturbed points and those set by the user's routine too.
  if (zq->mip.is_mip && zq->var_types) misqpCheckVars(zq, 1, n, zq->var_types, zq->app_xLoBnds, zq->app_xUpBnds, x);
}

// Runs the user's routine on a point the caller already has, as solve number 1. It returns 0 with
// x unchanged if there is no routine; a negative result means that x was restored.
int zqMsInitialRoutine(ZQ_context* zq, double* x) {
  if (!zq->zq_ms_initpt_fn && !zq->ms_initpt_fn) return 0;
  const int n = zqMsNumVars(zq);
  ZqWork<double> keep(zq, std::max(n, 1));
  std::copy(x, x + n, keep.get());
  const int rc = callInitptRoutine(zq, 1, x);
  if (rc < 0) {
    zql_printf(zq, "ERROR: User routine for ms_initpt_callback returned %d.\n", rc);
    zql_printf(zq, "       Using Zoquel generated start point for this solve.\n");
    std::copy(keep.get(), keep.get() + n, x);
  }
  return rc;
}
