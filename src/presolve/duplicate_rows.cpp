// Parallel linear rows.
#include "presolve/duplicate_rows.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "presolve/elementary.h"
#include "presolve/host_facts.h"
#include "presolve/presolve.h"
#include "presolve/presolved_problem.h"
#include "presolve/sparse_storage.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"

namespace {

// Finds linear rows whose live coefficients are multiples of each other and removes those that
// another row makes redundant. A pass copies its selected rows column by column, with bounds
// shifted for constants and fixed variables, and splits them into classes first by coefficient
// ratios and then by bounds. The classes travel in the label array, where a positive number names
// a class and -1 means none, so grouping has to finish before class sizes are counted and the
// tightest row is chosen. Equalities and one-sided rows go through separate passes, each with its
// own row set.
constexpr double kTiny = 1e-6;
// An absolute difference, used for coefficient ratios and normalised bounds alike: 3.0 and 3.0 +
// 1e-9 already count as different.
constexpr double kSameRatio = 1e-10;
constexpr int kDuplicateTimer = kZqWallPresolveRedFirst + 9;

// The reason is trusted only together with the removed flag. For reasons 1 to 3 the value is read
// from app_xLoPresolve.
bool knownValue(const ZQ_context* zq, int v) {
  const int r = zq->var_remove_reason[v];
  return zq->var_removed[v] && r >= kRemovedFixed && r <= kRemovedForcing;
}

// The normalised bound of selected row r, or false when its kind is not
// the mode's.
bool normalisedBound(const ZqRowClassSet& s, int r, int equalityFlag, const double* rho, double* out) {
  const int app = s.appRowOf[r];
  const int k = s.kind[app];
  if (equalityFlag) {
    if (k != kRowKindEqual) return false;
    *out = s.upper[app] / rho[r];
    return true;
  }
  if (k == kRowKindLower) {
    *out = s.lower[app] / rho[r];
    return true;
  }
  if (k == kRowKindUpper) {
    *out = s.upper[app] / rho[r];
    return true;
  }
  return false;
}

// Whether the row bounds the common normalised function from below.
bool boundsFromBelow(int kind, double rho) {
  // Dividing by a negative rho turns the inequality round: -x - y <= -2 with rho = -1 becomes x +
  // y >= 2, so an upper-only row bounds from below.
  return (kind == kRowKindLower && rho > 0.0) || (kind == kRowKindUpper && rho < 0.0);
}

}  // namespace

void updateBounds(ZQ_context* zq, ZqPresolve* record, double* upper, double* lower, int* kind) {
  const double inf = zq->opt.bndrange;
  const SparseStorage* rs = record->rowStore;
  for (int i = 0; i < zq->app_m; ++i) {
    // Removed rows leave the loop with kind -1 and unshifted bounds.
    kind[i] = -1;
    lower[i] = zq->daCLoBnd[i];
    upper[i] = zq->daCUpBnd[i];
    if (zq->con_removed[i]) continue;
    const double r = zq->con_constants ? zq->con_constants[i] : 0.0;
    // The kind is settled on the bounds as given, before either is shifted. A range with two
    // different finite bounds keeps -1, and an infinite side is not shifted, so it still reads as
    // infinite.
    if (upper[i] < inf) {
      if (lower[i] <= -inf) kind[i] = kRowKindUpper;
      if (equalFloats(lower[i], upper[i], 2.220446049250313e-16)) kind[i] = kRowKindEqual;
      upper[i] -= r;
    }
    if (lower[i] > -inf) {
      if (upper[i] >= inf) kind[i] = kRowKindLower;
      lower[i] -= r;
    }
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      const int v = rs->cols[p];
      if (!knownValue(zq, v)) continue;
      // With 2x + y <= 10 and x fixed at 3, the shift is 6 and the row becomes y <= 4. A finite
      // lower bound moves by the same amount.
      const double shift = rs->values[p] * zq->app_xLoPresolve[v];
      if (upper[i] < inf) upper[i] -= shift;
      if (lower[i] > -inf) lower[i] -= shift;
    }
  }
}

// Builds the column-wise copy in two passes over the selected rows: the first numbers and counts,
// the second places the entries. The entry arrays take the size of the whole row store, an upper
// limit for any selection.
ZqRowClassSet::ZqRowClassSet(ZQ_context* zq, ZqPresolve* record, int equalityMode, int inequalityMode)
    : appRowOf(zq, zq->app_m),
      colStart(zq, int64_t(zq->app_n) + 1),
      rowOfEntry(zq, record->rowStore->nnz),
      value(zq, record->rowStore->nnz),
      upper(zq, zq->app_m),
      lower(zq, zq->app_m),
      kind(zq, zq->app_m),
      label(zq, zq->app_m) {
  const SparseStorage* rs = record->rowStore;
  const int n = zq->app_n;
  ZqWork<int> colOf(zq, n, -1);
  ZqWork<int64_t> count(zq, n);
  for (int i = 0; i < zq->app_m; ++i) {
    if (!zq->con_types || zq->con_types[i] != 1 || zq->con_removed[i]) continue;
    const int type = presolveHostConType(zq, i);
    const bool chosen = (equalityMode && type == 4) || (inequalityMode && (type == 1 || type == 2));
    if (!chosen) continue;
    appRowOf[R++] = i;
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      const int v = rs->cols[p];
      if (zq->var_removed[v] || rs->values[p] == 0.0) continue;
      // A column is numbered when a selected row first uses it, so columns that occur only in
      // other rows keep -1 and take no space.
      if (colOf[v] < 0) colOf[v] = Q++;
      count[colOf[v]] += 1;
    }
  }
  colStart[0] = 0;
  // Column q occupies colStart[q] up to, but not including, colStart[q + 1]: counts 2, 3, 1 give
  // starts 0, 2, 5, 6.
  for (int q = 0; q < Q; ++q) colStart[q + 1] = colStart[q] + count[q];
  // The counts now become the fill position inside each column, so they restart at zero.
  std::fill(count.get(), count.get() + std::max(Q, 1), 0);
  for (int r = 0; r < R; ++r) {
    const int i = appRowOf[r];
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      const int v = rs->cols[p];
      // This filter has to match the one in the counting pass, or entries would spill into the
      // next column's range.
      if (zq->var_removed[v] || rs->values[p] == 0.0) continue;
      const int q = colOf[v];
      const int64_t at = colStart[q] + count[q]++;
      rowOfEntry[at] = r;
      value[at] = rs->values[p];
    }
  }
  updateBounds(zq, record, upper.get(), lower.get(), kind.get());
}

// Refines the classes in two phases and leaves the result in s.label. Phase 1 looks only at
// coefficients and phase 2 only at bounds; a row that loses its last partner in a comparison drops
// to -1.
int groupDuplicateLinearRows(ZQ_context* zq, ZqRowClassSet& s, int equalityFlag, int mode, int* badRow) {
  const int R = s.R;
  ZqWork<double> rho(zq, R);
  int* label = s.label.get();
  std::fill(label, label + std::max(R, 1), 0);
  int next = 1;
  // Phase 1: split the rows into classes of proportional coefficients,
  // one column at a time.
  for (int q = 0; q < s.Q; ++q) {
    // The label for rows first met in this column. Labels only grow, so a label below base dates
    // from an earlier column and one at or above it was given in this column.
    const int base = next++;
    const int64_t end = s.colStart[q + 1];
    for (int64_t e = s.colStart[q]; e < end; ++e) {
      const int r = s.rowOfEntry[e];
      const double v = s.value[e];
      // The row's first coefficient becomes its scale rho, by which its later coefficients and its
      // bound are divided.
      if (label[r] == 0) {
        label[r] = base;
        rho[r] = v;
        continue;
      }
      // Rows without a class, and rows already placed while handling this column, need no further
      // comparison.
      if (label[r] < 0 || label[r] >= base) continue;
      const int old = label[r];
      const int fresh = next;
      bool moved = false;
      for (int64_t f = e + 1; f < end; ++f) {
        const int r2 = s.rowOfEntry[f];
        const double v2 = s.value[f];
        if (label[r2] != old) continue;
        // For x + 2y, 2x + 4y and x + 3y, column x gives all three label 1 with rho 1, 2, 1. In
        // column y the ratios are 2, 2 and 3, so the first two move to label 3 and the third drops
        // to -1. Values within kTiny of zero never match, which also keeps the divisions away from
        // zero.
        if (std::fabs(rho[r2]) > kTiny && std::fabs(rho[r]) > kTiny && std::fabs(v2) > kTiny && std::fabs(v) > kTiny &&
            std::fabs(v2 / rho[r2] - v / rho[r]) < kSameRatio) {
          label[r2] = fresh;
          moved = true;
        }
      }
      if (moved) {
        label[r] = fresh;
        ++next;
      } else {
        // No later row of the old class matches here. Rows lacking this column keep the old label,
        // so x + 2y and x + 2y + z part at column z.
        label[r] = -1;
      }
    }
  }
  // Phase 2: bounds that agree (or, for one-sided duplicates, bound the
  // same side) keep a class together.
  for (int r = 0; r < R; ++r) {
    // Rows still at 0 had no live entry in the copy.
    if (label[r] == 0) label[r] = -1;
  }
  const int phase2 = next;
  // The next row of the same phase-1 class.
  ZqWork<int> nextSame(zq, R, -1);
  {
    ZqWork<int> lastOf(zq, phase2, -1);
    // Walking backwards makes each chain run in increasing row order.
    for (int r = R - 1; r >= 0; --r) {
      if (label[r] <= 0) continue;
      nextSame[r] = lastOf[label[r]];
      lastOf[label[r]] = r;
    }
  }
  const double tol = zq->opt.presolve_tol;
  for (int i = 0; i < R; ++i) {
    const int old = label[i];
    // Labels from phase2 upwards were given in this phase, so such a row has already joined an
    // earlier one.
    if (old <= 0 || old >= phase2) continue;
    double bi = 0.0;
    const bool hasBi = std::fabs(rho[i]) > kTiny && normalisedBound(s, i, equalityFlag, rho.get(), &bi);
    const int fresh = next;
    bool grouped = false;
    for (int l = nextSame[i]; l >= 0 && hasBi; l = nextSame[l]) {
      // The chain was linked before this phase began, so rows that have since moved to another
      // class must be passed over.
      if (label[l] != old || !(std::fabs(rho[l]) > kTiny)) continue;
      double bl = 0.0;
      if (!normalisedBound(s, l, equalityFlag, rho.get(), &bl)) continue;
      const int ki = s.kind[s.appRowOf[i]];
      const int kl = s.kind[s.appRowOf[l]];
      const bool bothEqual = ki == kRowKindEqual && kl == kRowKindEqual;
      const bool sameSide = bothEqual || (ki != kRowKindEqual && kl != kRowKindEqual &&
                                          boundsFromBelow(ki, rho[i]) == boundsFromBelow(kl, rho[l]));
      const bool close = std::fabs(bi - bl) < kSameRatio;
      bool join = false;
      if (mode == 1) {
        // Equalities join only when their normalised values agree: x + y = 2 and 2x + 2y = 4 both
        // give 2. One-sided rows on the same side join whatever their bounds, since the tightest
        // is picked later.
        join = sameSide && (close || (ki != kRowKindEqual && kl != kRowKindEqual));
      } else if (!sameSide && !bothEqual && ki != kRowKindEqual && kl != kRowKindEqual) {
        const bool iBelow = boundsFromBelow(ki, rho[i]);
        const double lo = iBelow ? bi : bl;
        const double up = iBelow ? bl : bi;
        // The lower value may exceed the upper by less than tol without being called a
        // contradiction; the rows then join only if they also pass the closeness test.
        if (lo >= up + tol) {
          zql_printf(zq, "ERROR: Inconsistent constraint bounds deduced from presolve.\n");
          *badRow = s.appRowOf[l];
          return -1;
        }
        join = close;
      }
      if (join) {
        label[l] = fresh;
        grouped = true;
      }
    }
    if (grouped) {
      label[i] = fresh;
      ++next;
    } else {
      label[i] = -1;
    }
  }
  return next + 1;
}

double firstLiveCoef(const ZQ_context* zq, const ZqPresolve* record, int row) {
  const SparseStorage* rs = record->rowStore;
  for (int64_t p = rs->rows[row].start; p < rs->rows[row].end; ++p) {
    if (!zq->var_removed[rs->cols[p]]) return rs->values[p];
  }
  return 0.0;
}

// Keeps the strongest bound of each class after dividing by the first live coefficient. For x + y
// <= 4 and 2x + 2y <= 6 the values are 4 and 3, both from above, so the second row is kept.
void markTightestForDuplicateRows(ZQ_context* zq, ZqPresolve* record, const ZqRowClassSet& s, int labelCount,
                                  const int* classSize, int* keep) {
  // side: 1 from below, -1 from above, 0 neither.
  auto sideOf = [&](int kind, double g) {
    if ((kind == kRowKindLower && g >= kTiny) || (kind == kRowKindUpper && g <= -kTiny)) return 1;
    if ((kind == kRowKindLower && g <= -kTiny) || (kind == kRowKindUpper && g >= kTiny)) return -1;
    return 0;
  };
  for (int r = 0; r < s.R; ++r) keep[r] = 0;
  ZqWork<int> bestOf(zq, labelCount, -1);
  for (int m = 0; m < s.R; ++m) {
    const int L = s.label[m];
    if (L <= 0 || classSize[L] <= 1) continue;
    if (bestOf[L] < 0) {
      bestOf[L] = m;
      continue;
    }
    const int ab = s.appRowOf[bestOf[L]];
    const int am = s.appRowOf[m];
    const double gb = firstLiveCoef(zq, record, ab);
    const double gm = firstLiveCoef(zq, record, am);
    const int sb = sideOf(s.kind[ab], gb);
    if (sb == 0 || sb != sideOf(s.kind[am], gm)) continue;
    const double bb = (s.kind[ab] == kRowKindLower ? s.lower[ab] : s.upper[ab]) / gb;
    const double bm = (s.kind[am] == kRowKindLower ? s.lower[am] : s.upper[am]) / gm;
    // Strict comparisons leave the earlier row in place on a tie.
    if ((sb == 1 && bm > bb) || (sb == -1 && bm < bb)) bestOf[L] = m;
  }
  for (int L = 0; L < labelCount; ++L) {
    if (bestOf[L] >= 0) keep[bestOf[L]] = 1;
  }
}

int detectDuplicateLinearRows(ZQ_context* zq, ZqPresolve* record, int equalityMode, int inequalityMode) {
  ZqRowClassSet s(zq, record, equalityMode, inequalityMode);
  // Two rows are needed for a duplicate, and sets with fewer than two live columns are left alone.
  if (s.R < 2 || s.Q < 2) return 0;
  int bad = -1;
  const int labels = groupDuplicateLinearRows(zq, s, equalityMode, 1, &bad);
  ZqWork<int> size(zq, labels);
  for (int r = 0; r < s.R; ++r) {
    if (s.label[r] > 0) size[s.label[r]] += 1;
  }
  ZqWork<int> keep(zq, s.R);
  if (!equalityMode) markTightestForDuplicateRows(zq, record, s, labels, size.get(), keep.get());
  int removed = 0;
  char name[32];
  for (int r = 0; r < s.R; ++r) {
    const int L = s.label[r];
    // size counts the rows still present, so an equality class loses its rows in order until the
    // last one remains. In the one-sided pass the marked row is skipped instead.
    if (L <= 0 || size[L] <= 1 || (!equalityMode && keep[r])) continue;
    const int i = s.appRowOf[r];
    if (zq->opt.presolve_dbg > 1) zql_printf(zq, "      ->Removing duplicate constraint %s\n", presolveConName(zq, i, name));
    zq->con_removed[i] = 1;
    size[L] -= 1;
    record->num_duplicate_cons += 1;
    ++removed;
  }
  return removed;
}

int detectDuplicateLinearCons(ZQ_context* zq, ZqPresolve* record, int) {
  const int dbg = zq->opt.presolve_dbg;
  // Leaving before startTimer keeps the timer calls paired.
  if (!record || !record->rowStore) return 0;
  startTimer(zq->profile, kDuplicateTimer);
  if (dbg > 1) zql_printf(zq, "  ->Entering duplicate rows check.\n");
  const int equalities = detectDuplicateLinearRows(zq, record, 1, 0);
  if (dbg > 1) zql_printf(zq, "    ->Number of duplicate rows (linear equality) removed = %d\n", equalities);
  const int inequalities = detectDuplicateLinearRows(zq, record, 0, 1);
  if (dbg > 1) zql_printf(zq, "    ->Number of duplicate rows (linear inequality) removed = %d\n", inequalities);
  stopTimer(zq->profile, kDuplicateTimer);
  return inequalities;
}
