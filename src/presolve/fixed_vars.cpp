// Fixed variables.
#include "presolve/fixed_vars.h"

#include <algorithm>
#include <cfloat>

#include "core/context.h"
#include "core/output.h"
#include "presolve/elementary.h"
#include "presolve/host_facts.h"
#include "presolve/op_stack.h"
#include "presolve/postsolve.h"
#include "presolve/presolve.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

// Removes variables whose tight bounds coincide and, after the solve, restores them with a bound
// multiplier. The scan picks candidates and hands each to the apply step, which fixes the
// variable, stores its column and pushes a record on the operation stack for postsolve. A
// complementarity partner is fixed at zero along the way when the variable is clearly positive.
// The storage position saved in the record links the two halves, since postsolve uses it to find
// the stored column again.
constexpr double kMachEps = 4.440892098500626e-16;

}  // namespace

// Zero must lie within the tight bounds, with no tolerance. Bounds [1, 10] are reported with
// violation 1.
int presolvePartnerZeroInfeasible(ZQ_context* zq, ZqPresolve* record, int k) {
  const double lo = zq->app_xLoTight[k];
  const double up = zq->app_xUpTight[k];
  if (lo <= 0.0 && up >= 0.0) return 0;
  return presolveReportValueOutsideBounds(zq, record, k, 0.0, lo, up);
}

PSVFixed* PSVFixedConstruct(ZQ_context* zq, int count) {
  void* block = nullptr;
  // At least one slot is requested, even for a count of zero.
  zql_malloc(zq, &block, static_cast<int64_t>(sizeof(PSVFixed)) * std::max(count, 1));
  return static_cast<PSVFixed*>(block);
}

void PSVFixedDestruct(PSVFixed** array) {
  void* block = *array;
  zql_free(&block);
  *array = nullptr;
}

int presolveApplyFixedVars(ZQ_context* zq, ZqPresolve* record, PSVFixed* item) {
  const int j = item->var;
  const double v = item->value;
  if (zq->pre_n > 1) {
    const int rc = presolveFixVariable(zq, record, j, kRemovedFixed, v);
    if (rc) return rc;
    const int k = record->num_fixed_vars;
    PSVFixed* slot = &record->fixedVars[k];
    slot->var = j;
    slot->value = v;
    // Taken after presolveFixVariable has stored the column, so the position belongs to this
    // operation.
    slot->storagePos = postSolveFinalizeOp(zq, record->postsolveStorage);
    const int pushed = PSVStackAddOperation(record->opStack, PSV_FIXED_VARS, k, slot);
    if (pushed) return pushed;
    // Raised only after the push succeeds, so a failed push leaves slot k uncounted.
    record->num_fixed_vars += 1;
  } else {
    // The presolved problem keeps at least one variable.
    zq->app_xLoTight[j] = zq->app_xUpTight[j] = v;
    zq->app_xLoPresolve[j] = zq->app_xUpPresolve[j] = v;
  }
  if (zq->num_compcons > 0 && zq->cc_partner) {
    const int k = zq->cc_partner[j];
    const double feasScale = std::max(1.0, zq->drv.feas_divisor);
    // Never below 1e-6, however small the feasibility tolerances are.
    const double threshold = std::max(1e-6, std::min(zq->opt.feastolabs, zq->opt.feastol * feasScale));
    if (k >= 0 && !zq->var_removed[k] && zq->app_xLoPresolve[j] > threshold) {
      const int rc = presolvePartnerZeroInfeasible(zq, record, k);
      if (rc) return rc;
      PSVFixed partner{k, 0.0, 0, 0};
      // The recursion ends after one step: the partner's lower bound becomes 0, which is not above
      // the threshold.
      return presolveApplyFixedVars(zq, record, &partner);
    }
  }
  return 0;
}

int presolveFixedVars(ZQ_context* zq, ZqPresolve* record, int mode, const int* inCallback) {
  startTimer(zq->profile, kZqWallPresolveRedFirst);
  const int dbg = zq->opt.presolve_dbg;
  if (dbg > 1) zql_printf(zq, "  ->Entering presolveFixedVars...\n");
  const int n = zq->app_n;
  const double inf = zq->opt.bndrange;
  // Clamps the tolerance between kMachEps and 1e-6: a presolve_tol of 1e-3 gives 1e-6, and 0 gives
  // kMachEps.
  const double t = n > 0 ? std::min(1e-6, std::max(zq->opt.presolve_tol, kMachEps)) : 0.0;
  const bool nodeRelax = zq->mip.node_relax && !zq->mip.node_relax2;
  for (int j = 0; j < n; ++j) {
    const double lo = zq->app_xLoTight[j];
    const double up = zq->app_xUpTight[j];
    // Variables removed earlier in this same loop, such as a partner fixed at zero, are skipped
    // here too.
    if (!(lo > -inf && up < inf) || zq->var_removed[j]) continue;
    bool eligible = !inCallback || inCallback[j] == 0;
    if (nodeRelax && zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2)) eligible = false;
    const bool equal = mode == -1 ? equalFloats(lo, up, kMachEps) != 0 : equalFloatsLarge(lo, up, t) != 0;
    if (!eligible || !equal) continue;
    const int initpt = zq->drv.presolve_initpt;
    // Unless initpt is 2, a given start value that differs from the fixed value keeps the variable
    // in the problem.
    bool remove = initpt == 2 || !presolveInitValueGiven(zq, j) || equalFloats(lo, zq->app_x[j], kMachEps) != 0;
    if (initpt == 1 && zq->var_max_func_type && (zq->var_max_func_type[j] == -1 || zq->var_max_func_type[j] == 1)) {
      remove = true;
    }
    if (!remove) continue;
    if (dbg > 1) {
      char name[32];
      zql_printf(zq, "    Removing fixed variable %s=%g\n", presolveVarName(zq, j, name), lo);
    }
    PSVFixed item{j, lo, 0, 0};
    const int rc = presolveApplyFixedVars(zq, record, &item);
    if (rc) {
      stopTimer(zq->profile, kZqWallPresolveRedFirst);
      return rc;
    }
  }
  for (int p = 0; p < zq->num_compcons; ++p) {
    if (zq->cc_pair_resolved && !zq->cc_pair_resolved[p] &&
        (zq->var_removed[zq->ccidx_list1[p]] || zq->var_removed[zq->ccidx_list2[p]])) {
      zq->cc_pair_resolved[p] = 1;
    }
  }
  stopTimer(zq->profile, kZqWallPresolveRedFirst);
  return 0;
}

void postProcessFixedVars(ZQ_context* zq, ZqPresolve* record, PSVFixed* item, double* dualResidual, double* lambda) {
  const int j = item->var;
  if (zq->opt.presolve_dbg > 1) {
    char name[32];
    zql_printf(zq, "  ->pFixed: %s, val=%e, removed=%d\n", presolveVarName(zq, j, name), item->value,
               zq->var_removed[j]);
  }
  // A variable that was fixed but kept as the last one has no stored column to read.
  if (!zq->var_removed[j]) return;
  int64_t position = postSolveOpStart(record->postsolveStorage, item->storagePos);
  const double g = postsolveGetStoredColGradLag(zq, record, j, &position, lambda);
  // The bound multiplier cancels the gradient: g = 2.5 gives -2.5, which is why the residual is
  // set to 0. Bound multipliers follow the app_m constraint multipliers in lambda.
  lambda[zq->app_m + j] = -g;
  dualResidual[j] = 0.0;
  zq->var_removed[j] = 0;
}
