// Singleton and empty rows.
#include "presolve/singleton_cons.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "presolve/analyze.h"
#include "presolve/elementary.h"
#include "presolve/fixed_vars.h"
#include "presolve/host_facts.h"
#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "presolve/printers.h"
#include "presolve/singleton_vars.h"
#include "presolve/sparse_storage.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

constexpr double kMachEps = 4.440892098500626e-16;
constexpr int kSingletonTimer = kZqWallPresolveRedFirst + 1;

// Types 1 and 2 both have their bounds rounded; without a type array every variable is continuous.
bool isInteger(const ZQ_context* zq, int j) { return zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2); }

// Whether the row may be touched at all (no variable in a host callback) and
// whether its variable may leave the problem away from its initial value.
bool scanRow(const ZQ_context* zq, const SparseStorage* rs, int i, const int* inCallback, int* shiftAllowed) {
  const int initpt = zq->drv.presolve_initpt;
  *shiftAllowed = 1;
  for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
    const int j = rs->cols[p];
    if (inCallback && inCallback[j]) return false;
    // A variable without a given initial value may be moved freely. With one, setting 0 forbids
    // the shift outright, and setting 1 forbids it when the strongest function type is known and
    // differs from 1. One such entry blocks the shift for the whole row.
    if (!presolveInitValueGiven(zq, j)) continue;
    const int strongest = zq->var_max_func_type ? zq->var_max_func_type[j] : -1;
    if (initpt == 0 || (initpt == 1 && strongest != -1 && strongest != 1)) *shiftAllowed = 0;
  }
  return true;
}

// One singleton row with live variable j at position pj: bounds, removal,
// the entry and the fixed-variable test.
int reduceRow(ZQ_context* zq, ZqPresolve* record, int i, int64_t pj, int shiftAllowed) {
  const SparseStorage* rs = record->rowStore;
  const int dbg = zq->opt.presolve_dbg;
  const double inf = zq->opt.bndrange;
  const double tol = zq->opt.presolve_tol;
  const int j = rs->cols[pj];
  const double a = rs->values[pj];
  if (dbg > 1) {
    zql_printf(zq, "    ->Constraint is singleton: ");
    printPresolvingConstraint(zq, i, 0);
  }
  const double lo = zq->app_xLoPresolve[j];
  const double up = zq->app_xUpPresolve[j];
  const double cL = zq->daCLoBnd[i];
  const double cU = zq->daCUpBnd[i];
  const double r = zq->con_constants ? zq->con_constants[i] : 0.0;
  // Range of the other entries' sum. A positive coefficient takes the lower bound for the minimum,
  // a negative one the upper bound. Entries already fixed have equal bounds and so add the same
  // amount to both sums.
  double minAct = 0.0;
  double maxAct = 0.0;
  for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
    if (p == pj) continue;
    const int k = rs->cols[p];
    const double c = rs->values[p];
    if (c > 0.0) {
      minAct += c * zq->app_xLoPresolve[k];
      maxAct += c * zq->app_xUpPresolve[k];
    } else if (c < 0.0) {
      minAct += c * zq->app_xUpPresolve[k];
      maxAct += c * zq->app_xLoPresolve[k];
    }
  }
  bool hasLo = false;
  bool hasUp = false;
  double dLo = lo;
  double dUp = up;
  // Dividing by a negative coefficient swaps the sides: for -2*x <= 6 the row's upper bound yields
  // the lower bound 6 / -2 = -3 on x.
  const bool loSide = a > 0.0 ? cL > -inf : cU < inf;
  const bool upSide = a > 0.0 ? cU < inf : cL > -inf;
  if (loSide) {
    hasLo = true;
    dLo = (a > 0.0 ? cL - r - maxAct : cU - r - minAct) / a;
  }
  if (upSide) {
    hasUp = true;
    dUp = (a > 0.0 ? cU - r - minAct : cL - r - maxAct) / a;
  }
  // The tolerance keeps rounding noise from costing a whole unit: with tol 1e-6 an implied lower
  // bound of 3.0000000001 stays 3, while 2.3 becomes 3.
  if (isInteger(zq, j)) {
    if (hasLo) dLo = std::ceil(dLo - tol);
    if (hasUp) dUp = std::floor(dUp + tol);
  }
  // Strict comparisons: a row that merely repeats an existing bound gets no flag, so
  // postProcessSingCon leaves the multiplier with the variable.
  const int uselo = hasLo && lo < dLo ? 1 : 0;
  const int useup = hasUp && dUp < up ? 1 : 0;
  const double newLo = std::max(lo, dLo);
  const double newUp = std::min(up, dUp);
  // A crossing beyond tol ends the pass before the row is removed or a bound is stored.
  if (newUp < newLo - tol) return presolveReportCrossingBounds(zq, record, j, newLo, newUp);
  presolveRemoveConstraint(zq, i, kConRemovedSingleton);
  char name[32];
  if (uselo) {
    if (dbg > 1) zql_printf(zq, "      Inf raised: %s: %e -> %e\n", presolveVarName(zq, j, name), lo, dLo);
    zq->app_xLoPresolve[j] = dLo;
  }
  if (useup) {
    if (dbg > 1) zql_printf(zq, "      Sup lowered: %s: %e -> %e\n", presolveVarName(zq, j, name), up, dUp);
    zq->app_xUpPresolve[j] = dUp;
  }
  // A crossing within tol is closed onto one point, the upper value moved into the host bounds, so
  // that later steps never see lower above upper.
  if (zq->app_xUpPresolve[j] < zq->app_xLoPresolve[j]) {
    const double v = std::min(std::max(zq->app_xUpPresolve[j], zq->app_xLoBnds[j]), zq->app_xUpBnds[j]);
    zq->app_xLoPresolve[j] = zq->app_xUpPresolve[j] = v;
  }
  const int k = record->num_singleton_cons;
  PSVSingCon* slot = &record->singletonCons[k];
  *slot = PSVSingCon{i, j, a, uselo, useup, dLo, dUp, shiftAllowed};
  // The stack receives a pointer into the array, and the slot counts as used only if the push
  // succeeds; otherwise the next row overwrites it.
  if (PSVStackAddOperation(record->opStack, PSV_SINGLETON_CON, k, slot) == 0) record->num_singleton_cons += 1;
  const double t = std::min(1e-6, std::max(tol, kMachEps));
  const double fixedAt = zq->app_xLoPresolve[j];
  // Bounds that meet fix the variable only when it may move or already sits at that value.
  // Otherwise the row is gone but the variable stays, held by its two bounds.
  if (equalFloatsLarge(fixedAt, zq->app_xUpPresolve[j], t) && (shiftAllowed || fixedAt == zq->app_x[j])) {
    if (dbg > 1) zql_printf(zq, "      Removing fixed variable %s=%g\n", presolveVarName(zq, j, name), fixedAt);
    PSVFixed item{j, fixedAt, 0, 0};
    return presolveApplyFixedVars(zq, record, &item);
  }
  return 0;
}

int scanRows(ZQ_context* zq, ZqPresolve* record, int* nTerms, const int* inCallback) {
  const SparseStorage* rs = record->rowStore;
  const double tol = zq->opt.presolve_tol;
  const int dbg = zq->opt.presolve_dbg;
  // The counts are taken once, before the loop. Bounds tightened through one row are seen by the
  // rows after it, while the counts of those rows are not refreshed here.
  presolveCountCTerms(zq, record, nTerms);
  int handled = 0;
  char name[32];
  for (int i = 0; i < zq->app_m; ++i) {
    if (!zq->con_types || zq->con_types[i] != 1 || zq->con_removed[i] || nTerms[i] > 1) continue;
    int shiftAllowed = 1;
    if (!scanRow(zq, rs, i, inCallback, &shiftAllowed)) continue;
    ++handled;
    if (nTerms[i] == 0) {
      if (dbg > 1) {
        zql_printf(zq, "    ->Constraint %s is empty: cLo=%e, cUp=%e\n", presolveConName(zq, i, name), zq->daCLoBnd[i],
                   zq->daCUpBnd[i]);
      }
      double v = zq->con_constants ? zq->con_constants[i] : 0.0;
      for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) v += rs->values[p] * zq->app_xLoPresolve[rs->cols[p]];
      // With nothing live in the row its activity is the constant v, which may miss either bound
      // by up to tol before the row is reported infeasible.
      const bool belowLo = v < zq->daCLoBnd[i] - tol;
      if (belowLo || v > zq->daCUpBnd[i] + tol) return presolveReportInfeasibleRow(zq, record, i, v, belowLo);
    }
    nTerms[i] = 0;
    int64_t pj = -1;
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end && pj < 0; ++p) {
      if (!zq->var_removed[rs->cols[p]] && rs->values[p] != 0.0) pj = p;
    }
    // A row counted with one term can still arrive here without a live entry, when an earlier row
    // of this pass fixed its variable. It is then treated as an empty row.
    if (pj < 0) {
      if (rs->rows[i].end > rs->rows[i].start) {
        const int rc = presolveRemoveEmptyConstraint(zq, record, i);
        if (rc) return rc;
      }
      continue;
    }
    const int rc = reduceRow(zq, record, i, pj, shiftAllowed);
    if (rc) return rc;
  }
  if (dbg > 1) zql_printf(zq, "      numSingletonCons=%d\n", handled);
  return handled;
}

}  // namespace

int presolveSingletonCons(ZQ_context* zq, ZqPresolve* record, int* nTerms, const int* inCallback) {
  if (zq->opt.presolve_dbg > 1) zql_printf(zq, "  ->Entering presolveSingletonCons...\n");
  if (zq->app_m == 0 || !record) return 0;
  startTimer(zq->profile, kSingletonTimer);
  // Every exit of the scan, including an early one with an error code, comes back through here, so
  // the timer is stopped on each path.
  const int rc = scanRows(zq, record, nTerms, inCallback);
  stopTimer(zq->profile, kSingletonTimer);
  return rc;
}

void postProcessSingCon(ZQ_context* zq, const PSVSingCon* e, double* dualResidual, double* lambda) {
  if (!e) return;
  if (zq->opt.presolve_dbg > 1) {
    zql_printf(zq, "  ->pSingCon: cIndex=%d, xIndex=%d, coef=%e, uselo=%d, useup=%d, lo=%e, up=%e\n", e->cIndex,
               e->xIndex, e->coef, e->uselo, e->useup, e->lo, e->up);
  }
  if (e->xIndex < 0) return;
  const int j = e->xIndex;
  const int i = e->cIndex;
  const int m = zq->app_m;
  if (zq->var_removed[j] && zq->var_remove_reason[j] == kRemovedDoubleton) {
    zq->var_removed[j] = 0;
    // The variable was absent from the solve and has no multiplier of its own. Taking the negated
    // residual makes its stationarity condition hold, and the test below may then pass that
    // multiplier on to the row.
    lambda[m + j] = -dualResidual[j];
    dualResidual[j] = 0.0;
  }
  // The variable's bound multiplier belongs to the row when it has the sign
  // of a bound the row gave; at both bounds (fixed by the row and its own
  // other bound) the sign alone tells which bound holds.
  const double z = (zq->obj_goal == 1 ? -1.0 : 1.0) * lambda[m + j];
  // Dividing by the coefficient keeps the product equal. When minimising with 2*x >= 6 and a bound
  // multiplier of -4, the row gets -4 / 2 = -2, since -2 * 2 = -4.
  const double row = (z < 0.0 && e->uselo) || (z > 0.0 && e->useup) ? lambda[m + j] / e->coef : 0.0;
  // Keep the residual of every entry of the row current for the steps
  // still to come.
  presolveAddRowToResidual(zq, i, row - lambda[i], dualResidual);
  if (row != 0.0) {
    // The row update above has just added row * coef, which equals the bound multiplier. Taking
    // that multiplier out leaves the residual of j balanced.
    dualResidual[j] -= lambda[m + j];
    lambda[m + j] = 0.0;
  }
  // Stored last, because the residual update needs the difference from the old value.
  lambda[i] = row;
}
