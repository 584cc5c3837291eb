// Linear dependencies among equalities through the LDL^T factorisation.
#include "presolve/linear_deps.h"

#include <algorithm>

#include "core/context.h"
#include "linalg/ma57.h"
#include "linalg/ma57_space.h"
#include "presolve/duplicate_rows.h"
#include "presolve/presolve.h"
#include "presolve/presolved_problem.h"
#include "presolve/sparse_storage.h"
#include "runtime/alloc.h"

// Assembles a sparse symmetric matrix from the live linear equality rows, factorises it with MA57
// and drops the rows whose pivots come after the computed rank. The LDL detector works in one
// pass: it selects rows and numbers their variables, counts and fills the entries column by
// column, runs analysis and factorisation, then reads the pivot order back from the integer
// factor. Its early exits all come before con_removed, pre_m or the caller's flags are written.
// The QR entry points only report zero rows.
int detectLinearDependenciesViaSparseQR() { return 0; }
int detectLinearDependenciesViaSparseQR_MKL() { return 0; }

int detectLinearDependenciesViaLDL(ZQ_context* zq, ZqPresolve* record, int* removedOut) {
  if (!record || !record->rowStore) return 0;
  const int m = zq->app_m;
  const int n = zq->app_n;
  const SparseStorage* rs = record->rowStore;
  // Right-hand sides less the constants and the fixed variables.
  ZqWork<double> upper(zq, m);
  ZqWork<double> lower(zq, m);
  ZqWork<int> kind(zq, m);
  updateBounds(zq, record, upper.get(), lower.get(), kind.get());

  // Selected rows and their live variables.
  ZqWork<int> rowOf(zq, m);
  ZqWork<int> varNumber(zq, n, -1);
  int R = 0;
  int V = 0;
  int64_t ne = 0;
  for (int i = 0; i < m; ++i) {
    if (zq->con_removed[i] || !zq->con_types || zq->con_types[i] != 1 || presolveHostConType(zq, i) != 4) continue;
    rowOf[R++] = i;
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      const int v = rs->cols[p];
      if (zq->var_removed[v]) continue;
      // Numbers follow first appearance, so V ends as the count of distinct live variables and
      // index V stays free for the right-hand side.
      if (varNumber[v] < 0) varNumber[v] = V++;
      ++ne;
    }
    if (lower[i] != 0.0) ++ne;
  }
  if (R == 0) return 0;
  // Indices 0 to V-1 are variables, V is the right-hand side and V+1 onwards are rows. With V = 3
  // and R = 2, N is 6 and the rows sit at 4 and 5.
  const int64_t N = int64_t(V) + 1 + R;
  // The entries below the diagonal, grouped by column.
  ZqWork<int64_t> colStart(zq, N + 1);
  for (int r = 0; r < R; ++r) {
    const int i = rowOf[r];
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      if (!zq->var_removed[rs->cols[p]]) ++colStart[varNumber[rs->cols[p]] + 1];
    }
    if (lower[i] != 0.0) ++colStart[V + 1];
  }
  // Counts were stored one slot up, so the running sum turns them into column starts.
  for (int64_t c = 0; c < N; ++c) colStart[c + 1] += colStart[c];
  ZqWork<int> irn(zq, ne);
  ZqWork<int> jcn(zq, ne);
  ZqWork<double> val(zq, ne);
  ZqWork<int64_t> fill(zq, N);
  auto put = [&](int64_t col, int64_t row, double value) {
    const int64_t at = colStart[col] + fill[col]++;
    irn[at] = static_cast<int>(row);
    jcn[at] = static_cast<int>(col);
    val[at] = value;
  };
  // This pass must apply the same tests as the counting pass, or a column would spill into the
  // next one.
  for (int r = 0; r < R; ++r) {
    const int i = rowOf[r];
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      const int v = rs->cols[p];
      if (!zq->var_removed[v]) put(varNumber[v], int64_t(V) + 1 + r, rs->values[p]);
    }
    if (lower[i] != 0.0) put(V, int64_t(V) + 1 + r, lower[i]);
  }

  // Only with the factorisation that the previous solve's settings allow.
  if (zq->eff.linsolver > 5) return 0;

  // Controls.
  double cntl[kMa57Cntl] = {};
  int64_t icntl[kMa57Icntl] = {};
  int64_t info[kMa57Info] = {};
  double rinfo[kMa57Rinfo] = {};
  zql_ma57id_(cntl, icntl);
  // Overrides have to follow zql_ma57id_, which fills both control arrays with defaults.
  cntl[0] = zq->opt.linsolver_pivottol;
  icntl[0] = -1;
  icntl[1] = -1;
  icntl[5] = 2;
  icntl[7] = 1;
  icntl[14] = 0;
  icntl[15] = 0;

  // Sizes.
  const int64_t S = 3 * N + 2 * ne + 1;
  const int64_t lkeep = 6 * N + 2 * ne + 42;
  int64_t lfact = std::max<int64_t>(100000, S);
  int64_t lifact = std::max<int64_t>(100000, S + S / 2);
  ZqWork<int64_t> keep(zq, lkeep);
  ZqWork<int64_t> iwork(zq, 5 * N);
  ZqWork<int64_t> perm(zq, N);

  // MA57 takes 1-based indices; the shift is undone after the factorisation.
  for (int64_t k = 0; k < ne; ++k) {
    ++irn[k];
    ++jcn[k];
  }
  // Analysis with the forecast space.
  zql_ma57ad_(&N, &ne, irn.get(), jcn.get(), &lkeep, keep.get(), iwork.get(), icntl, info, rinfo);
  if (info[9] > lifact) lifact = info[9] + info[9] / 4;
  if (info[8] > lfact) lfact = info[8];
  Ma57Space space(zq, lfact, lifact);

  // Factorisation, enlarging the space as asked.
  ma57FactorGrowing(zq, N, ne, val.get(), space, lkeep, keep.get(), perm.get(), icntl, cntl, info, rinfo,
                    static_cast<int>(N));
  for (int64_t k = 0; k < ne; ++k) {
    --irn[k];
    --jcn[k];
  }
  // Pivots beyond the rank that name rows.
  if (info[0] != 4) return 0;
  const int64_t rank = info[24];
  if (removedOut) std::fill(removedOut, removedOut + m, 0);
  int removed = 0;
  const int64_t* IFACT = space.ifact - 1;  // 1-based view
  int64_t q = 4;
  int64_t pivot = 0;
  const int64_t blocks = IFACT[3];
  for (int64_t b = 1; b <= blocks; ++b) {
    const int64_t nc = std::abs(IFACT[q]);
    const int64_t np = std::abs(IFACT[q + 1]);
    for (int64_t k = 1; k <= np; ++k, ++pivot) {
      // Entries may be negative, hence the absolute value. With q = 4, nc = 5 and np = 2, the
      // pivots are at 6 and 7 and the next block starts at 11.
      const int64_t index = std::abs(IFACT[q + 1 + k]) - 1;
      // Pivots past the rank may also name a variable or the right-hand side, which is no row to
      // drop. With V = 3, index 5 gives rowOf[1].
      if (pivot < rank || index <= V) continue;
      const int i = rowOf[index - V - 1];
      if (zq->con_removed[i]) continue;
      zq->con_removed[i] = 1;
      zq->pre_m -= 1;
      if (removedOut) removedOut[i] = 1;
      ++removed;
    }
    q += nc + 2;
  }
  return removed;
}
