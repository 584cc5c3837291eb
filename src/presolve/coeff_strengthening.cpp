// Coefficient strengthening of integer variables in one-sided rows.
#include "presolve/coeff_strengthening.h"

#include <algorithm>
#include <cfloat>

#include "core/context.h"
#include "presolve/presolve.h"
#include "presolve/presolved_problem.h"
#include "presolve/sparse_storage.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"

namespace {

constexpr int kCoeffTimer = kZqWallPresolveRedFirst + 5;

// Types 1 and 2 both count as integer; without a type array no variable does.
bool isInteger(const ZQ_context* zq, int j) { return zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2); }

// Contribution of a * x with x in [lo, up] to the minimum (or maximum)
// activity; +-DBL_MAX when the bound it needs is infinite.
double contribution(const ZQ_context* zq, double a, double lo, double up, bool maximum) {
  const double inf = zq->opt.bndrange;
  // The maximum takes the upper bound for a positive coefficient and the lower one for a negative
  // coefficient; the minimum does the opposite. For -2x with x in [1, 4] the maximum is -2 and the
  // minimum -8.
  const bool useUpper = (a > 0) == maximum;
  const double bound = useUpper ? up : lo;
  // Must precede the test for infinity, or a zero coefficient on an unbounded variable would make
  // the whole activity infinite.
  if (a == 0.0) return 0.0;
  if (useUpper ? bound >= inf : bound <= -inf) return maximum ? DBL_MAX : -DBL_MAX;
  return a * bound;
}

// Minimum and maximum activity of row i over the tightened bounds, from
// the row constant.
void rowActivity(const ZQ_context* zq, const SparseStorage* rs, int i, double* minAct, double* maxAct) {
  double lo = zq->con_constants ? zq->con_constants[i] : 0.0;
  double up = lo;
  // Stops early only when both activities are already infinite, as further terms cannot change
  // them.
  for (int64_t p = rs->rows[i].start; p < rs->rows[i].end && (lo > -DBL_MAX || up < DBL_MAX); ++p) {
    const int v = rs->cols[p];
    const double cmin = contribution(zq, rs->values[p], zq->app_xLoTight[v], zq->app_xUpTight[v], false);
    const double cmax = contribution(zq, rs->values[p], zq->app_xLoTight[v], zq->app_xUpTight[v], true);
    // Infinity is sticky: adding a finite term to -DBL_MAX could otherwise give a number that
    // passes for a finite activity.
    lo = (lo <= -DBL_MAX || cmin <= -DBL_MAX) ? -DBL_MAX : lo + cmin;
    up = (up >= DBL_MAX || cmax >= DBL_MAX) ? DBL_MAX : up + cmax;
  }
  *minAct = lo;
  *maxAct = up;
}

}  // namespace

// Asks for room for at least one entry, even for a count of 0. The block is released with
// PSVStrengthenVarCoeffDestruct.
PSVstrengthenVarCoeff* PSVstrengthenVarCoeffConstruct(ZQ_context* zq, int count) {
  void* block = nullptr;
  zql_malloc(zq, &block, static_cast<int64_t>(sizeof(PSVstrengthenVarCoeff)) * std::max(count, 1));
  return static_cast<PSVstrengthenVarCoeff*>(block);
}

void PSVStrengthenVarCoeffDestruct(ZqPresolve*, PSVstrengthenVarCoeff** array) {
  if (!array || !*array) return;
  void* block = *array;
  zql_free(&block);
  *array = nullptr;
}

// The array does not grow here. When this returns false nothing was stored, so the caller must
// leave its own values unchanged.
bool appendCoeffStrengthening(ZqPresolve* record, const PSVstrengthenVarCoeff& entry) {
  if (!record->coeffStrengthening || record->num_var_coef_strengthenings >= record->coeffCapacity) return false;
  record->coeffStrengthening[record->num_var_coef_strengthenings++] = entry;
  return true;
}

// Computes the slack the row keeps when x_k moves one step away from its binding bound, and takes
// that slack out of the coefficient and the bound. For 5x + y <= 6 with x in [0, 1] and y in [0,
// 3], the slack at x = 0 is 6 - 0 - 3 = 3, so the row becomes 2x + y <= 3. It still allows y <= 3
// at x = 0 and y <= 1 at x = 1.
int addCoeffImprovement(ZQ_context* zq, ZqPresolve* record, const SparseStorage* rs, double* minAct, double* maxAct,
                        double* rhs, int con, int64_t pos, int side) {
  const double tol = zq->opt.presolve_tol;
  const double inf = zq->opt.bndrange;
  const int k = rs->cols[pos];
  const double a = rs->values[pos];
  const double lk = zq->app_xLoTight[k];
  const double uk = zq->app_xUpTight[k];
  const double f = side * *rhs;
  // The row on this side as h x_k + rest <= f: its activities.
  const double rowMax = side > 0 ? *maxAct : (*minAct <= -DBL_MAX ? DBL_MAX : -*minAct);
  // Negating the row for the lower side swaps the activities: its largest value is minus the old
  // minimum. The infinite marker is mapped explicitly to the opposite marker.
  const double rowMin = side > 0 ? *minAct : (*maxAct >= DBL_MAX ? -DBL_MAX : -*maxAct);
  // Both activities and the bound must be finite, since the gap and the updates below subtract
  // them. The negated comparisons also turn away NaN.
  if (!(f < DBL_MAX) || !(rowMax < DBL_MAX) || !(rowMin > -DBL_MAX)) return 0;
  const double h = side * a;
  const double kMax = contribution(zq, h, lk, uk, true);
  if (kMax >= DBL_MAX || kMax <= -DBL_MAX) return 0;
  // The largest value the other terms can reach, found by taking x_k's share out of the total.
  // That share is finite by the test above.
  const double maxR = rowMax - kMax;
  double change = 0.0;  // decrease of h
  double bound = 0.0;   // decrease of f
  if (h > tol && uk < inf) {
    // The slack at x_k = uk - 1, the next integer point below the upper bound. Lowering h by the
    // gap and f by uk * gap leaves the row as it was at uk and makes it tight one step below.
    const double gap = f - (uk - 1.0) * h - maxR;
    if (gap < tol) return -1;
    change = gap;
    bound = uk * gap;
  } else if (h < -tol && lk > -inf) {
    // The mirror case: a negative coefficient binds at the lower bound, so the slack is measured
    // at lk + 1 and h rises towards zero by it.
    const double gap = f - (1.0 + lk) * h - maxR;
    if (gap < tol) return -1;
    change = -gap;
    bound = lk * change;
  } else {
    return 0;
  }
  // In the row's own orientation the coefficient goes down by side*change.
  const double coefChange = side * change;
  PSVstrengthenVarCoeff entry{pos, coefChange, side > 0 ? bound : 0.0, side > 0 ? 0.0 : side * bound, con, k};
  // Appending comes before any update, so a full record leaves the caller's bound and activities
  // as they were.
  if (!appendCoeffStrengthening(record, entry)) return 0;
  *rhs -= side * bound;
  const double aNew = a - coefChange;
  // The activities are corrected by the change in this one term instead of being summed again, so
  // that later entries of the row are judged against the strengthened row.
  const double oldMin = contribution(zq, a, lk, uk, false);
  const double oldMax = contribution(zq, a, lk, uk, true);
  *minAct += contribution(zq, aNew, lk, uk, false) - oldMin;
  *maxAct += contribution(zq, aNew, lk, uk, true) - oldMax;
  return 1;
}

// Tries each integer entry of each linear one-sided row and returns how many changes were
// recorded. The row store is only read: results go to the record and to the copies local to each
// row. Calls with no rows, types, record or entry array return 0 before the timer starts.
int presolveStrengthenVarCoeff(ZQ_context* zq, ZqPresolve* record) {
  if (zq->app_m == 0 || !zq->var_types || !record || !record->coeffStrengthening || !record->rowStore) return 0;
  startTimer(zq->profile, kCoeffTimer);
  const SparseStorage* rs = record->rowStore;
  const int before = record->num_var_coef_strengthenings;
  for (int i = 0; i < zq->app_m; ++i) {
    if (zq->con_removed[i] || !zq->con_types || zq->con_types[i] != 1) continue;
    const int type = presolveHostConType(zq, i);
    // Ranges and equalities are left out because a shift chosen to keep the points of one side
    // would alter the other side as well.
    if (type == 3 || type == 4) continue;
    double minAct = 0.0, maxAct = 0.0;
    rowActivity(zq, rs, i, &minAct, &maxAct);
    // Work copies that carry the changes from one entry of the row to the next; daCUpBnd and
    // daCLoBnd keep their values.
    double up = zq->daCUpBnd[i];
    double lo = zq->daCLoBnd[i];
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      const int v = rs->cols[p];
      if (zq->var_removed[v] || !isInteger(zq, v)) continue;
      if (up < zq->opt.bndrange) addCoeffImprovement(zq, record, rs, &minAct, &maxAct, &up, i, p, 1);
      if (lo > -zq->opt.bndrange) addCoeffImprovement(zq, record, rs, &minAct, &maxAct, &lo, i, p, -1);
    }
  }
  stopTimer(zq->profile, kCoeffTimer);
  return record->num_var_coef_strengthenings - before;
}
