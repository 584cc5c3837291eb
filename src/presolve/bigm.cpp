// Big-M coefficients of rows switched off by a binary.
#include "presolve/bigm.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "eval/dispatch.h"
#include "presolve/coeff_strengthening.h"
#include "presolve/host_facts.h"
#include "presolve/presolve.h"
#include "presolve/sparse_storage.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"

namespace {

constexpr double kKindEps = 2.220446049250313e-16;
// Tolerance for taking a coefficient as equal to its row's bound and a row constant as zero.
constexpr double kMachEps = 4.440892098500626e-16;
// Row marks at or above 0 are the index of a binary, so both of these have to be negative, and
// different from each other: an unseen row is still examined, a rejected one is not.
constexpr int kUnseen = -1;
constexpr int kRejected = -2;

bool isBinary(const ZQ_context* zq, int j) { return zq->var_types[j] == 2; }
double rowConstant(const ZQ_context* zq, int i) { return zq->con_constants ? zq->con_constants[i] : 0.0; }

// Classifies a row by its working bounds: 1 for lower only, 2 for upper only, 3 for a range and 4
// for an equality. Removed and free rows both give -1, which no later step accepts as a big-M row.
int boundKind(const ZQ_context* zq, int i) {
  const double inf = zq->opt.bndrange;
  if (zq->con_removed[i]) return -1;
  const bool lo = zq->daCLoBnd[i] > -inf;
  const bool up = zq->daCUpBnd[i] < inf;
  if (lo && up) return equalFloats(zq->daCLoBnd[i], zq->daCUpBnd[i], kKindEps) ? 4 : 3;
  if (lo) return 1;
  if (up) return 2;
  return -1;
}

// Scans row i of a big-M candidate: the binary it is the big-M row of, or
// kRejected.
int bigMBinary(const ZQ_context* zq, const SparseStorage* rs, int i, const int* varMark, int kind) {
  int binary = -1;
  for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
    const int v = rs->cols[p];
    if (v < 0) continue;
    const int mark = varMark[v];
    // A mark of 0 belongs to a variable that no binary switches off, or to a binary that switches
    // off nothing. Either one spoils the row, since its value with the binary at 0 would not be
    // fixed.
    if (mark == 0) return kRejected;
    if (mark < 0) continue;
    // Only one binary may appear; with two, neither alone would decide whether the row is active.
    if (binary >= 0) return kRejected;
    const double a = rs->values[p];
    if (kind == 2) {
      // The coefficient has to equal the bound, as in g(x) + 10b <= 10, so that b = 1 leaves
      // exactly g(x) <= 0. The lower form mirrors this with a negative coefficient.
      if (!(a > 0) || !equalFloats(a, zq->daCUpBnd[i], kMachEps)) return kRejected;
    } else if (kind == 1) {
      if (!(a < 0) || !equalFloats(a, zq->daCLoBnd[i], kMachEps)) return kRejected;
    } else {
      return kRejected;
    }
    if (presolveEntryIsNonlinear(zq, i, v)) return kRejected;
    binary = v;
  }
  return binary >= 0 ? binary : kRejected;
}

}  // namespace

// Finds linear rows with exactly two entries, one binary b and one other variable x, that force x
// to 0 when b is 0. It fills the marks that bigMBinary and the rewrite read later, so both arrays
// must arrive in their initial state.
int mark_positive_vars_upbounded_by_binary(ZQ_context* zq, ZqPresolve* record, int* varMark, int* rowMark,
                                           const int* kind, const double* upper, const double* lower,
                                           const double* xLower) {
  const SparseStorage* rs = record->rowStore;
  int binaries = 0;
  for (int i = 0; i < zq->app_m; ++i) {
    if (zq->con_removed[i] || !zq->con_types || zq->con_types[i] != 1 || kind[i] == 4) continue;
    int vars[2];
    double coefs[2];
    int count = 0;
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      if (rs->cols[p] < 0) continue;
      // Only the first two entries are stored, but counting goes on so that longer rows are
      // recognised and skipped.
      if (count < 2) {
        vars[count] = rs->cols[p];
        coefs[count] = rs->values[p];
      }
      ++count;
    }
    if (count != 2 || isBinary(zq, vars[0]) == isBinary(zq, vars[1])) continue;
    const int bPos = isBinary(zq, vars[0]) ? 0 : 1;
    const int b = vars[bPos];
    const int x = vars[1 - bPos];
    const double beta = coefs[bPos];
    const double alpha = coefs[1 - bPos];
    // For 2x - 6b <= 0 with x >= 0, b = 0 leaves only x = 0 and b = 1 allows x up to 3. The lower
    // form is the same row with its signs reversed. A lower bound other than 0 would not pin x to
    // 0.
    const bool upperForm = kind[i] == 2 && upper[i] == 0.0 && xLower[x] == 0.0 && beta < 0 && alpha > 0;
    const bool lowerForm = kind[i] == 1 && lower[i] == 0.0 && xLower[x] == 0.0 && beta > 0 && alpha < 0;
    if (!upperForm && !lowerForm) continue;
    // The switch-off row is set aside even if x already has a binary, so it is not examined later
    // as a big-M row itself.
    rowMark[i] = kRejected;
    // A variable keeps the first binary found for it; further switch-off rows for it do not raise
    // any count.
    if (varMark[x] == 0 && varMark[b] >= 0) {
      varMark[x] = -1 - b;
      if (varMark[b]++ == 0) ++binaries;
    }
  }
  return binaries;
}

// Replaces M by the row's value at the origin, which is the point all of the row's variables take
// when the binary is 0. Returns 0 without changes if that evaluation fails.
int compute_bigM_for_marked_constraints(ZQ_context* zq, ZqPresolve* record, const int* varMark, const int* rowMark,
                                        const int* kind) {
  const int n = zq->app_n;
  const int m = zq->app_m;
  ZqWork<double> zero(zq, n);
  ZqWork<double> c(zq, m);
  double obj = 0.0;
  if (callbackForFC(zq, 1, zero.get(), nullptr, &obj, c.get(), nullptr, nullptr, nullptr, nullptr, zq->user_params) <
      0) {
    return 0;
  }
  SparseStorage* rs = record->rowStore;
  const double tol = zq->opt.presolve_tol;
  int changed = 0;
  for (int l = 0; l < m; ++l) {
    const int b = rowMark[l];
    if (b < 0) continue;
    int64_t bPos = -1;
    bool switchedOff = true;
    for (int64_t p = rs->rows[l].start; p < rs->rows[l].end && switchedOff; ++p) {
      const int v = rs->cols[p];
      if (v == b) {
        // bigMBinary accepted any switched-off variable, whichever binary controls it. Here each
        // one must belong to this row's own binary, or b = 0 would not force it to 0.
        bPos = p;
      } else if (v >= 0 && varMark[v] != -1 - b) {
        switchedOff = false;
      }
    }
    if (!switchedOff || bPos < 0) continue;
    // Checked before anything is written, so no coefficient changes without an entry in the
    // record.
    if (record->num_var_coef_strengthenings >= record->coeffCapacity) break;
    const double beta = rs->values[bPos];
    const double g0 = c[l];
    // Only a reduction of at least the tolerance is worth a change. With beta 10 and g0 1,
    // coefficient and bound both become 1 and the recorded decrease is 9. For b = 1 the row still
    // says g(x) <= 0, and for b = 0 it holds with equality at the origin.
    if (kind[l] == 2 && g0 <= beta - tol) {
      appendCoeffStrengthening(record, PSVstrengthenVarCoeff{bPos, beta - g0, 0.0, 0.0, l, b});
      rs->values[bPos] = g0;
      zq->daCUpBnd[l] = g0;
      ++changed;
    } else if (kind[l] == 1 && g0 >= beta + tol) {
      appendCoeffStrengthening(record, PSVstrengthenVarCoeff{bPos, beta - g0, 0.0, 0.0, l, b});
      rs->values[bPos] = g0;
      zq->daCLoBnd[l] = g0;
      ++changed;
    }
  }
  return changed;
}

// Works in three steps that depend on each other: find the variables each binary switches off,
// find the rows that use only such variables plus one binary, then rewrite those rows. It returns
// as soon as a step finds nothing, before the costlier evaluation at the origin.
void presolveStructuredBigMCoefficients(ZQ_context* zq, ZqPresolve* record) {
  const int n = zq->app_n;
  const int m = zq->app_m;
  if (!zq->var_types || n == 0 || !record || !record->rowStore) return;
  bool anyBinary = false;
  for (int j = 0; j < n && !anyBinary; ++j) anyBinary = isBinary(zq, j);
  if (!anyBinary) return;
  ZqWork<int> kind(zq, m);
  // Taken from the working bounds once; the rewrite changes a row's bound but still uses the kind
  // stored here.
  for (int i = 0; i < m; ++i) kind[i] = boundKind(zq, i);
  ZqWork<int> varMark(zq, n, 0);
  ZqWork<int> rowMark(zq, m, kUnseen);
  if (mark_positive_vars_upbounded_by_binary(zq, record, varMark.get(), rowMark.get(), kind.get(), zq->daCUpBnd,
                                             zq->daCLoBnd, zq->app_xLoBnds) == 0) {
    return;
  }
  const SparseStorage* rs = record->rowStore;
  int marked = 0;
  for (int i = 0; i < m; ++i) {
    if (rowMark[i] != kUnseen || zq->con_removed[i] || kind[i] == 4) continue;
    // The pattern needs the bound to equal the coefficient of the binary, which a constant in the
    // row would shift.
    if (std::fabs(rowConstant(zq, i)) >= kMachEps) {
      rowMark[i] = kRejected;
      continue;
    }
    rowMark[i] = bigMBinary(zq, rs, i, varMark.get(), kind[i]);
    if (rowMark[i] >= 0) ++marked;
  }
  if (marked == 0) return;
  compute_bigM_for_marked_constraints(zq, record, varMark.get(), rowMark.get(), kind.get());
}
