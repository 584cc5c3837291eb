// Variable-bound strengthening.
#include "presolve/var_bounds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "presolve/activities.h"
#include "presolve/elementary.h"
#include "presolve/host_facts.h"
#include "presolve/op_stack.h"
#include "presolve/postsolve.h"
#include "presolve/presolve.h"
#include "presolve/sparse_storage.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

// Derives variable bounds from linear rows and later returns their multipliers to those rows. The
// sweep takes the finite sides of the live linear rows in turn, and strengthenSide solves each
// side for one variable at a time against the tight bounds, which it also edits, so later rows
// work with the results of earlier ones. A recorded move goes into the record's array, with a
// stored copy of its row and an item on the operation stack. The postsolve step needs that copy to
// shift a bound's multiplier onto the row.
constexpr double kMachEps = 4.440892098500626e-16;
constexpr int kVarBoundTimer = kZqWallPresolveRedFirst + 4;

// Without var_types every variable counts as continuous.
bool isInteger(const ZQ_context* zq, int j) { return zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2); }

// A variable of a complementarity pair keeps a bound at 0: the pair relies
// on it.
bool pairBoundAtZero(const ZQ_context* zq, int k, bool upper) {
  if (zq->num_compcons == 0 || !zq->cc_partner || zq->cc_partner[k] < 0) return false;
  // The test is exact and reads the presolve bounds, not the tightened ones.
  return (upper ? zq->app_xUpPresolve[k] : zq->app_xLoPresolve[k]) == 0.0;
}

int reportCrossing(ZQ_context* zq, ZqPresolve* record, int k) {
  return presolveReportCrossingBounds(zq, record, k, zq->app_xLoTight[k], zq->app_xUpTight[k]);
}

// One status array per side, so that the minimum and maximum activity passes do not overwrite each
// other's entries.
struct Work {
  ZqWork<int> minStatus;
  ZqWork<int> maxStatus;
  explicit Work(ZQ_context* zq) : minStatus(zq, zq->app_n), maxStatus(zq, zq->app_n) {}
};

// One side of row i: upperSide uses the row's upper bound and the minimum
// activity of the rest. Returns the improvements or -205.
int strengthenSide(ZQ_context* zq, ZqPresolve* record, int i, bool upperSide, int dropRedundant, int tightMode,
                   int* status, int limit) {
  const SparseStorage* rs = record->rowStore;
  const double* lo = zq->app_xLoTight;
  const double* up = zq->app_xUpTight;
  const double delta = zq->opt.presolveop_varbnd_rel_min_change * zq->opt.feastol;
  const double maxVal = zq->opt.presolveop_varbnd_abs_max_val;
  // The tolerance for treating two bounds as equal is presolve_tol held between kMachEps and 1e-6.
  const double t = std::min(1e-6, std::max(zq->opt.presolve_tol, kMachEps));
  const bool node = zq->mip.node_relax != 0;
  const double rhs = upperSide ? zq->daCUpBnd[i] : zq->daCLoBnd[i];
  int infVar = -1;
  const double act = upperSide ? presolveComputeMinActivity(zq, i, -1, lo, up, rs, status, &infVar)
                               : presolveComputeMaxActivity(zq, i, -1, lo, up, rs, status, &infVar);
  const bool actFinite = upperSide ? act > -DBL_MAX : act < DBL_MAX;
  int found = 0;
  for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
    const int k = rs->cols[p];
    const double a = rs->values[p];
    if (zq->var_removed[k] || equalFloats(a, 0.0, 2.220446049250313e-16)) continue;
    // The activity of the rest of the row.
    double rest = 0.0;
    if (actFinite) {
      // Picks the bound of x_k that went into act. The bound derived below is the opposite one, so
      // moving it leaves act usable for the rest of the row.
      const bool useUp = upperSide ? a < 0.0 : a > 0.0;
      rest = act - a * (useUp ? up[k] : lo[k]);
    } else if (k == infVar) {
      // With an infinite activity only infVar can still have a finite rest. It is recomputed
      // without k, into a scratch array so that status keeps describing the whole row.
      ZqWork<int> scratch(zq, zq->app_n);
      rest = upperSide ? presolveComputeMinActivity(zq, i, k, lo, up, rs, scratch.get(), nullptr)
                       : presolveComputeMaxActivity(zq, i, k, lo, up, rs, scratch.get(), nullptr);
      if (!(upperSide ? rest > -DBL_MAX : rest < DBL_MAX)) continue;
    } else {
      continue;
    }
    // The limit is tested per entry because one row can add several records; dividing by a tiny
    // coefficient would magnify rounding errors.
    if (record->num_var_bound_strengthenings >= limit || std::fabs(a) < 1e-6) continue;
    // For 2x + 3y <= 12 with x >= 0 and y >= 1, act is 3, the rest for x is 3 and b = (12 - 3) / 2
    // = 4.5, which an integer x rounds down to 4.
    double b = (rhs - rest) / a;
    // Written as a negation so that a NaN is rejected along with oversized values.
    if (!(std::fabs(b) <= maxVal)) continue;
    // An upper bound on x_k from the upper side with a > 0, or from the
    // lower side with a < 0.
    const bool givesUpper = upperSide == (a > 0.0);
    const bool integer = isInteger(zq, k);
    bool improves = false;
    if (givesUpper) {
      // The 1e-6 slack keeps a computed 3.9999999 at 4 instead of cutting it to 3.
      if (integer) b = std::floor(b + 1e-6);
      improves = up[k] > b + delta && !pairBoundAtZero(zq, k, true);
    } else {
      if (integer) b = std::ceil(b - 1e-6);
      improves = b > lo[k] + delta && !pairBoundAtZero(zq, k, false);
    }
    const int side = givesUpper ? 2 : 1;
    const int boundKind = upperSide ? 2 : 1;
    if (improves) {
      ++found;
      // Integer variables and node relaxations take the first route whatever tightMode says; they
      // also rule out the drop below, which tightMode alone does not.
      if (tightMode || integer || node) {
        presolveUpdatePreVarBndFromCon(zq, record, side, k, i, boundKind, b, a);
      } else {
        presolveUpdateTightVarBndFromCon(zq, record, side, k, i, boundKind, b, a);
      }
      // status was filled before k's bound moved, so k's entry is brought up to date before the
      // drop receives it.
      updateBndStatus(zq, rs, i, k, status);
      const int sideStatus = givesUpper ? zq->var_up_status[k] : zq->var_lo_status[k];
      const bool ownFinite = givesUpper ? zq->app_xUpPresolve[k] < DBL_MAX : zq->app_xLoPresolve[k] > -DBL_MAX;
      const bool honour = zq->var_honorbnds && zq->var_honorbnds[k] == 1;
      if (dropRedundant && !honour && !integer && sideStatus == 0 && !node && ownFinite &&
          !pairBoundAtZero(zq, k, givesUpper)) {
        presolveDropRedundantVarBndFromCon(zq, record, side, k, i, boundKind, status);
      }
    }
    // Keep k's tight bounds consistent.
    double& tl = zq->app_xLoTight[k];
    double& tu = zq->app_xUpTight[k];
    // Runs even when nothing improved. Bounds that agree, or cross by no more than presolve_tol,
    // are merged by moving the side this row addresses onto the other; a wider crossing, such as 2
    // over 1.5, ends the sweep as infeasible.
    if (equalFloats(tl, tu, t)) {
      if (givesUpper) {
        tu = tl;
      } else {
        tl = tu;
      }
    } else if (tl > tu + zq->opt.presolve_tol) {
      return reportCrossing(zq, record, k);
    } else if (tl > tu) {
      if (givesUpper) {
        tu = tl;
      } else {
        tl = tu;
      }
    }
  }
  return found;
}

}  // namespace

PSVStrengthenVarBnd* PSVStrengthenVarBndConstruct(ZQ_context* zq, int count) {
  void* block = nullptr;
  // A count of 0 still gives a non-NULL block, which matters because applyStrengthenVarBound takes
  // a NULL array to mean that moves are not recorded.
  zql_malloc(zq, &block, static_cast<int64_t>(sizeof(PSVStrengthenVarBnd)) * std::max(count, 1));
  return static_cast<PSVStrengthenVarBnd*>(block);
}

void PSVStrengthenVarBndDestruct(PSVStrengthenVarBnd** array) {
  void* block = *array;
  // Clears only the local copy, so the caller's pointer is reset separately.
  zql_free(&block);
  *array = nullptr;
}

void PSVStrengthenVarBndResize(ZQ_context* zq, ZqPresolve* record) {
  // The minimum of 2 is needed for growth from 1, where 1.5 truncates back to 1; a room of 10
  // becomes 15.
  const int room = std::max(2, static_cast<int>(1.5 * record->varBndCapacity));
  // Allocated before anything is changed, so running out of memory here leaves the record intact.
  PSVStrengthenVarBnd* grown = PSVStrengthenVarBndConstruct(zq, room);
  const int kept = std::min(record->num_var_bound_strengthenings, record->varBndCapacity);
  if (record->varBndStrengthening) std::copy(record->varBndStrengthening, record->varBndStrengthening + kept, grown);
  // The stack items point into the array: move them along.
  ZqOpStack* st = record->opStack;
  for (int q = 0; st && q <= st->top; ++q) {
    ZqOpItem* item = st->items[q];
    if (item->type == PSV_STRENGTHEN_VARBND && item->type_index >= 0 && item->type_index < kept) {
      item->data = &grown[item->type_index];
    }
  }
  PSVStrengthenVarBndDestruct(&record->varBndStrengthening);
  record->varBndStrengthening = grown;
  record->varBndCapacity = room;
}

void applyStrengthenVarBound(ZQ_context* zq, ZqPresolve* record, int var, int con, int direction, double bound,
                             double coef) {
  if (!record->varBndStrengthening) return;
  // Must precede taking e, since growing frees the old array.
  if (record->num_var_bound_strengthenings >= record->varBndCapacity) PSVStrengthenVarBndResize(zq, record);
  const int k = record->num_var_bound_strengthenings;
  PSVStrengthenVarBnd* e = &record->varBndStrengthening[k];
  *e = PSVStrengthenVarBnd{var, direction, con, coef, bound, -1};
  const ZqOpStack* st = record->opStack;
  // Consecutive moves from the same row share one stored copy. Any other operation on top of the
  // stack forces a new one.
  const ZqOpItem* top = k > 0 && st && st->top >= 0 ? st->items[st->top] : nullptr;
  const auto* prev = top && top->type == PSV_STRENGTHEN_VARBND ? static_cast<const PSVStrengthenVarBnd*>(top->data)
                                                                : nullptr;
  if (prev && prev->con == con && prev->storagePos >= 0) {
    e->storagePos = prev->storagePos;
  } else {
    postSolveStoreLinearRow(zq, record, con);
    e->storagePos = postSolveFinalizeOp(zq, record->postsolveStorage);
  }
  // The count advances only once the stack has accepted the item; otherwise slot k is overwritten
  // by the next move.
  if (PSVStackAddOperation(record->opStack, PSV_STRENGTHEN_VARBND, k, e) == 0) {
    record->num_var_bound_strengthenings += 1;
  }
}

int presolveStrengthenVarBound(ZQ_context* zq, ZqPresolve* record, int dropRedundant, int tightMode) {
  const int dbg = zq->opt.presolve_dbg;
  if (dbg > 1) zql_printf(zq, "  ->Entering presolveStrengthenVarBound...\n");
  if (zq->app_m == 0 || !record || !record->rowStore) return 0;
  startTimer(zq->profile, kVarBoundTimer);
  Work w(zq);
  // Caps the record's running total, not just this call's: 10 variables allow 20 records.
  const int limit = 2 * zq->app_n;
  int found = 0;
  for (int i = 0; i < zq->app_m && record->num_var_bound_strengthenings < limit; ++i) {
    if (!zq->con_types || zq->con_types[i] != 1 || zq->con_removed[i]) continue;
    for (const bool upperSide : {true, false}) {
      const double rhs = upperSide ? zq->daCUpBnd[i] : zq->daCLoBnd[i];
      // An infinite side implies no bound; an equality has two finite sides and is used twice.
      if (upperSide ? !(rhs < DBL_MAX) : !(rhs > -DBL_MAX)) continue;
      const int rc = strengthenSide(zq, record, i, upperSide, dropRedundant, tightMode,
                                    upperSide ? w.minStatus.get() : w.maxStatus.get(), limit);
      if (rc < 0) {
        stopTimer(zq->profile, kVarBoundTimer);
        return rc;
      }
      found += rc;
    }
  }
  if (record->num_var_bound_strengthenings > 0 && dbg > 1) {
    zql_printf(zq, "    ->Zoquel presolve strengthened %d (%d) variable bounds.\n", record->num_var_bound_strengthenings,
               found);
  }
  stopTimer(zq->profile, kVarBoundTimer);
  return found;
}

void postProcessStrengthenVarBnd(ZQ_context* zq, ZqPresolve* record, const PSVStrengthenVarBnd* e, double*,
                                 double* lambda) {
  if (!e) return;
  const int m = zq->app_m;
  const int j = e->var;
  if (zq->opt.presolve_dbg > 1) {
    char vn[32], cn[32];
    zql_printf(zq, "  ->%s bound update: %s from %s: %g (a=%g x=%g l=%g)\n", e->direction == -1 ? "Lower" : "Upper",
               presolveVarName(zq, j, vn), presolveConName(zq, e->con, cn), e->bound, e->coef, zq->app_x[j],
               lambda[m + j]);
  }
  const double nu = lambda[m + j];
  const bool minimise = zq->obj_goal == 0;
  double mu = 0.0;
  // Only a multiplier of the sign tested here is moved: when minimising, a negative one for a
  // raised lower bound and a positive one for a lowered upper bound. Otherwise mu is 0 and lambda
  // stays unchanged.
  if ((e->direction == -1 && minimise) || (e->direction == 1 && zq->obj_goal == 1)) {
    mu = std::min(nu, 0.0) / e->coef;
  } else if ((e->direction == -1 && zq->obj_goal == 1) || (e->direction == 1 && minimise)) {
    mu = std::max(nu, 0.0) / e->coef;
  }
  if (mu == 0.0) return;
  // Keeps the sum of multiplier terms for each variable of the row. With nu = -6 and coef = 2, mu
  // is -3: the row gains -3, j's own multiplier becomes 0, and a variable with coefficient 5 gains
  // 15.
  lambda[e->con] += mu;
  lambda[m + j] = 0.0;
  const PostSolveStorage* s = record->postsolveStorage;
  const int64_t head = postSolveOpStart(s, e->storagePos);
  // The stored row starts with its entry count, followed by that many index and value pairs. It
  // holds the row as it was when the move was recorded.
  const int count = static_cast<int>(s->values[head].i);
  for (int q = 1; q <= count; ++q) {
    const int k = s->ints[head + q];
    if (k != j) lambda[m + k] -= mu * s->values[head + q].d;
  }
}
