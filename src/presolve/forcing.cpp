// Forcing rows, implied free rows and the rows they empty.
#include "presolve/forcing.h"

#include <algorithm>
#include <cfloat>

#include "core/context.h"
#include "core/output.h"
#include "presolve/analyze.h"
#include "presolve/elementary.h"
#include "presolve/host_facts.h"
#include "presolve/op_stack.h"
#include "presolve/postsolve.h"
#include "presolve/presolve.h"
#include "presolve/presolved_problem.h"
#include "presolve/sparse_storage.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

// Tightens or removes linear rows by comparing the range their activity can take over the deduced
// variable bounds with the row's own bounds. presolveForcingCons times one pass of scanRows, which
// gets each range from rowRange and hands rows that force or never bind to
// presolveApplyForcingCons. That call pushes a stack item, stores the row and the columns it
// fixes, and marks the row removed. postProcessForcing later reads the same stored entries in the
// same order, so any change to what is stored must be made on both sides.
constexpr double kMachEps = 4.440892098500626e-16;
constexpr int kForcingTimer = kZqWallPresolveRedFirst + 2;

bool isLinearRow(const ZQ_context* zq, int i) { return zq->con_types && zq->con_types[i] == 1; }

// Activity range of row i over the deduced bounds; *forceable tells whether
// the row's variables may be fixed by it (none paired, none in a callback).
void rowRange(const ZQ_context* zq, const SparseStorage* rs, int i, const int* inCallback, double* lo, double* up,
              bool* forceable) {
  // Sums the smallest and largest contribution of each entry. For 2x - y with x in [1,3] and y in
  // [0,4] this gives 2 - 4 = -2 and 6 - 0 = 6. Once a side meets an infinite bound it becomes
  // -DBL_MAX or DBL_MAX and later finite terms cannot bring it back.
  const double inf = zq->opt.bndrange;
  const double constant = zq->con_constants ? zq->con_constants[i] : 0.0;
  double actMin = constant;
  double actMax = constant;
  bool force = true;
  for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
    const int j = rs->cols[p];
    const double a = rs->values[p];
    const double xl = zq->app_xLoPresolve[j];
    const double xu = zq->app_xUpPresolve[j];
    if (a > 0.0) {
      actMin = (xl <= -inf || actMin <= -inf) ? -DBL_MAX : actMin + a * xl;
      actMax = (xu >= inf || actMax >= inf) ? DBL_MAX : actMax + a * xu;
    } else if (a < 0.0) {
      actMin = (xu >= inf || actMin <= -inf) ? -DBL_MAX : actMin + a * xu;
      actMax = (xl <= -inf || actMax >= inf) ? DBL_MAX : actMax + a * xl;
    }
    // A paired or callback variable blocks only the fixing; the range is still completed, so the
    // infeasibility and redundancy tests work for such rows too.
    if (zq->cc_partner && zq->cc_partner[j] >= 0) force = false;
    if (inCallback && inCallback[j]) force = false;
  }
  *lo = actMin;
  *up = actMax;
  *forceable = force;
}

int reportInfeasible(ZQ_context* zq, ZqPresolve* record, int i, double violation) {
  if (zq->con_names && zq->con_names[i]) {
    zql_printf(zq, "Zoquel presolver has deduced that constraint %s cannot be satisfied.\n", zq->con_names[i]);
  } else {
    zql_printf(zq, "Zoquel presolver has deduced that constraint c[%d] cannot be satisfied.\n", i);
  }
  record->err_component = 3;
  record->err_index = i;
  record->err_code = ZQ_RC_INFEAS_CON_BOUNDS;
  record->err_violation = violation;
  return ZQ_RC_INFEAS_CON_BOUNDS;
}

// Only con and bndType matter here; presolveApplyForcingCons builds its own item from them.
int applyRow(ZQ_context* zq, ZqPresolve* record, int con, int bndType) {
  const PSVForcing item{con, bndType, -1, 0};
  return presolveApplyForcingCons(zq, record, &item);
}

// Removes the linear rows left without a live term; their count, or -204.
int removeEmptyRows(ZQ_context* zq, ZqPresolve* record, const int* nTerms) {
  int removed = 0;
  for (int i = 0; i < zq->app_m; ++i) {
    // Rows already removed are skipped, so a forcing row taken out earlier in the pass is not
    // counted a second time.
    if (nTerms[i] != 0 || zq->con_removed[i]) continue;
    if (zq->con_types && zq->con_types[i] == 2) {
      if (zq->opt.presolve_dbg > 1) zql_printf(zq, "TBD: FOUND EMPTY NONLINEAR CONSTRAINT - CHECK FEASIBILTY!\n");
      continue;
    }
    if (!isLinearRow(zq, i)) continue;
    const int rc = presolveRemoveEmptyConstraint(zq, record, i);
    if (rc) return rc;
    ++removed;
  }
  return removed;
}

int scanRows(ZQ_context* zq, ZqPresolve* record, const int* inCallback, int* nTerms, double* actMin,
             double* actMax) {
  const int dbg = zq->opt.presolve_dbg;
  const double inf = zq->opt.bndrange;
  const double tol = zq->opt.presolve_tol;
  // The equality tolerance is clamped at both ends: a presolve_tol of 1e-4 gives 1e-6, and one of
  // 0 still gives 4.44e-16 to absorb rounding.
  const double t = std::min(1e-6, std::max(tol, kMachEps));
  int forcing = 0;
  int impliedFree = 0;
  char name[32];
  for (int i = 0; i < zq->app_m; ++i) {
    if (!isLinearRow(zq, i) || zq->con_removed[i]) {
      // Infinite ends say that nothing is known about the row, so a reader of the arrays cannot
      // draw a conclusion from a skipped one.
      actMin[i] = -DBL_MAX;
      actMax[i] = DBL_MAX;
      continue;
    }
    bool forceable = true;
    rowRange(zq, record->rowStore, i, inCallback, &actMin[i], &actMax[i], &forceable);
    // These are references into the deduced row bounds, so the assignments further down change the
    // problem and not just local copies.
    double& lo = zq->daCLoBnd[i];
    double& up = zq->daCUpBnd[i];
    // The range must miss the bound by more than tol. With lo = 5 and a largest activity of 4, no
    // choice of variables reaches the row and the violation is 1.
    if (actMax[i] < lo - tol) return reportInfeasible(zq, record, i, lo - actMax[i]);
    if (actMin[i] > up + tol) return reportInfeasible(zq, record, i, actMin[i] - up);
    // Forcing at the lower bound (the largest activity meets it), else at
    // the upper bound (the smallest activity meets it).
    const bool atLower = lo > -inf && equalFloats(actMax[i], lo, t);
    const bool atUpper = !atLower && up < inf && equalFloats(actMin[i], up, t);
    if (forceable && (atLower || atUpper)) {
      if (dbg > 1) {
        zql_printf(zq, "Presolve detected forcing constraint %s at %s bound...\n", presolveConName(zq, i, name),
                   atLower ? "lower" : "upper");
        zql_printf(zq, atLower ? "   daCLoBnd[%d]=%e, daCUpBnd[%d]=%e, cUpImplied[%d]=%e\n"
                               : "   daCLoBnd[%d]=%e, daCUpBnd[%d]=%e, cLoImplied[%d]=%e\n",
                   i, lo, i, up, i, atLower ? actMax[i] : actMin[i]);
      }
      // For x + y >= 4 with both variables in [0,2] the largest activity 4 meets the lower bound,
      // so this call fixes x = y = 2.
      const int rc = applyRow(zq, record, i, atLower ? kForcingAtLower : kForcingAtUpper);
      if (rc) return rc;
      (atLower ? up : lo) = atLower ? lo : up;
      // The side that was not met has just been set to the one that was, so the removed row is
      // left with equal bounds.
      ++forcing;
      continue;
    }
    // A side that the activity cannot cross is redundant and is dropped, without a tolerance. A
    // row bounded by [-5,10] with range [0,8] loses both sides here and is removed as implied free
    // below.
    if (actMax[i] <= up) up = DBL_MAX;
    if (lo <= actMin[i]) lo = -DBL_MAX;
    // No variable is fixed for such a row, which is why forceable is not asked for.
    if (lo <= -inf && up >= inf && !zq->con_removed[i]) {
      if (dbg > 1) zql_printf(zq, "    Removing implied free constraint %s\n", presolveConName(zq, i, name));
      const int rc = applyRow(zq, record, i, kForcingImpliedFree);
      if (rc) return rc;
      ++impliedFree;
    }
  }
  int empty = 0;
  // Only a forcing row fixes variables and so can empty other rows; nTerms must be recounted first
  // because the fixings made it stale.
  if (forcing > 0) {
    presolveCountCTerms(zq, record, nTerms);
    empty = removeEmptyRows(zq, record, nTerms);
    if (empty < 0) return empty;
  }
  return forcing + impliedFree + empty;
}

}  // namespace

int presolveForcingCons(ZQ_context* zq, ZqPresolve* record, const int* inCallback, int* nTerms, double* actMin,
                        double* actMax) {
  if (zq->app_m == 0 || !record) return 0;
  if (zq->opt.presolve_dbg > 1) zql_printf(zq, "  ->Entering presolveForcingCons...\n");
  startTimer(zq->profile, kForcingTimer);
  const int rc = scanRows(zq, record, inCallback, nTerms, actMin, actMax);
  stopTimer(zq->profile, kForcingTimer);
  return rc;
}

// The order is push, store the row, remove it, fix the variables, close the stored block. On a
// failing fix the function returns before the block is closed.
int presolveApplyForcingCons(ZQ_context* zq, ZqPresolve* record, const PSVForcing* item) {
  const int i = item->con;
  const int bndType = item->bndType;
  const int k = record->num_forcing_cons;
  // The slot at the current count is filled first, and the count moves on only when the push
  // succeeds, so a failed push leaves the slot to be reused.
  PSVForcing* slot = &record->forcingCons[k];
  *slot = PSVForcing{i, bndType, -1, 0};
  if (PSVStackAddOperation(record->opStack, PSV_FORCING_CON, k, slot) == 0) record->num_forcing_cons += 1;
  const bool forcing = bndType == kForcingAtLower || bndType == kForcingAtUpper;
  // Only the entries that a fixing acts on are stored, so that the stored
  // row and the stored columns that follow it stay in step.
  if (forcing) postSolveStoreLinearRow(zq, record, i, true);
  // The row kind doubles as the removal reason.
  presolveRemoveConstraint(zq, i, bndType);
  if (forcing) {
    const SparseStorage* rs = record->rowStore;
    const int dbg = zq->opt.presolve_dbg;
    char name[32];
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      const int j = rs->cols[p];
      const double a = rs->values[p];
      if (zq->var_removed[j] || a == 0.0) continue;
      // A row at its lower bound needs its largest activity, so a > 0 puts the variable at its
      // upper bound and a < 0 at its lower; at the row's upper bound both choices flip.
      const bool atUpper = (bndType == kForcingAtLower) == (a > 0.0);
      const double value = atUpper ? zq->app_xUpPresolve[j] : zq->app_xLoPresolve[j];
      if (dbg > 1) {
        zql_printf(zq, atUpper ? "      Forcing variable %s at up=%g\n" : "      Forcing variable %s at lo=%g\n",
                   presolveVarName(zq, j, name), value);
      }
      if (zq->pre_n >= 2) {
        const int rc = presolveFixVariable(zq, record, j, kRemovedForcing, value);
        if (rc) return rc;
      } else {
        // The presolved problem keeps its last variable, at the forced value.
        postSolveStoreCol(zq, record, j);
        zq->app_xLoPresolve[j] = zq->app_xUpPresolve[j] = value;
      }
    }
    // Closing the block yields the position from which postProcessForcing finds the row and its
    // columns again.
    slot->storagePos = postSolveFinalizeOp(zq, record->postsolveStorage);
  }
  return 0;
}

void postProcessForcing(ZQ_context* zq, ZqPresolve* record, const PSVForcing* item, double* dualResidual,
                        double* lambda) {
  const int i = item->con;
  const int bndType = item->bndType;
  if (zq->opt.presolve_dbg > 1) zql_printf(zq, "  ->Forcing: cIndex=%d, bndType=%d\n", i, bndType);
  if (!zq->con_removed[i]) {
    lambda[i] = 0.0;
    return;
  }
  // An implied free row never binds, so its multiplier is 0 and nothing was stored for it.
  if (bndType != kForcingAtLower && bndType != kForcingAtUpper) {
    lambda[i] = 0.0;
    zq->con_removed[i] = 0;
    return;
  }
  const PostSolveStorage* s = record->postsolveStorage;
  const int m = zq->app_m;
  // The block holds the entry count, then that many variable and coefficient pairs, then the
  // columns in the same order.
  const int64_t head = postSolveOpStart(s, item->storagePos);
  const int count = static_cast<int>(s->values[head].i);
  const bool minimise = zq->obj_goal != 1;
  // For a one-sided row b starts at 0, so taking the minimum or maximum also keeps the multiplier
  // on the sign its side allows.
  const bool takeMin = minimise == (bndType == kForcingAtLower);
  // An equality row starts from the far side so that the extreme over its
  // entries decides; one without a live entry gets 0.
  double b = 0.0;
  if (presolveHostConType(zq, i) == 4 && count > 0) {
    const double s1 = minimise ? 1.0 : -1.0;
    b = (bndType == kForcingAtLower ? s1 : -s1) * DBL_MAX;
  }
  // The row's own multiplier must be 0 while the gradients are taken, because its share b * c is
  // added separately afterwards.
  lambda[i] = 0.0;
  int64_t position = head + 1 + count;
  for (int k = 0; k < count; ++k) {
    const int j = s->ints[head + 1 + k];
    const double c = s->values[head + 1 + k].d;
    lambda[m + j] = 0.0;
    dualResidual[j] = 0.0;
    // The call advances position past the column it read, so the columns must be visited in stored
    // order.
    const double g = postsolveGetStoredColGradLag(zq, record, j, &position, lambda);
    dualResidual[j] = g;
    // r is the row multiplier that would bring this variable's residual to 0 by itself. Minimising
    // at the lower bound with c = 1 and g = 3 and -2, r is -3 and 2, so b = -3.
    const double r = -g / c;
    b = takeMin ? std::min(b, r) : std::max(b, r);
  }
  lambda[i] = b;
  // A variable the presolved problem kept (the last one) gets its bound
  // multiplier here too, as the row's multiplier now enters its residual.
  for (int k = 0; k < count; ++k) {
    const int j = s->ints[head + 1 + k];
    const double c = s->values[head + 1 + k].d;
    zq->var_removed[j] = 0;
    // The bound multiplier takes up what the row leaves over. In the example above it is -3 + 3 =
    // 0 for the first variable and 2 + 3 = 5 for the second.
    lambda[m + j] = -dualResidual[j] - b * c;
    dualResidual[j] = 0.0;
  }
  zq->con_removed[i] = 0;
}
