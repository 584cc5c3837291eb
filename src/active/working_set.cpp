// The working set of the active-set method.
#include "active/working_set.h"

#include <algorithm>
#include <cmath>

#include "active/active_block.h"
#include "active/presolved_view.h"
#include "core/context.h"

namespace {

// Smallest move of a row (its linearised change) and of a variable along a
// direction that counts as moving.
constexpr double kRowMoveTiny = 6.661338147750939e-16;
constexpr double kVarMoveTiny = 2.220446049250313e-16;

// Bound types read here: 1 has a lower bound only, 2 an upper only, 3 both, 4 is a fixed variable,
// which counts as having both.
bool hasLower(int type) { return type == 1 || type == 3 || type == 4; }
bool hasUpper(int type) { return type == 2 || type == 3 || type == 4; }

// Mode 0 makes no row elastic and mode 1 makes every row elastic. Otherwise only rows of
// constraints marked linear stay hard, and a row without a constraint (con < 0) is elastic.
bool elastic(const ZqActiveSet* a, int row) {
  if (a->pen_mode == 0) return false;
  if (a->pen_mode == 1) return true;
  const int con = a->row2con[row];
  return con < 0 || !a->conLinear[con];
}

// Column of the k-th elastic column of a row (equality rows have two).
int elasticColumn(const ZqActiveSet* a, int row, int which) {
  // The elastic columns follow the n structural ones: first columns of the equality rows, then
  // their second columns, then one per inequality row. With n = 10 and mE = 3, row 1 owns columns
  // 11 and 14, and row 4 owns 10 + 6 + 1 = 17.
  if (a->pen_mode == 1) {
    if (row < a->mE) return a->n + (which == 0 ? row : a->mE + row);
    return a->n + 2 * a->mE + (row - a->mE);
  }
  // Here only elastic rows own columns, so the offset is the number of elastic rows ahead of this
  // one in its group. The caller must ask for elastic rows only.
  int pos = 0;
  if (row < a->mE) {
    for (int r = 0; r < row; ++r) pos += elastic(a, r);
    return a->n + (which == 0 ? pos : a->pen_eq + pos);
  }
  for (int r = a->mE; r < row; ++r) pos += elastic(a, r);
  return a->n + 2 * a->pen_eq + pos;
}

}  // namespace

// Writes A_W as triplets with 1-based positions and columns. It reads wmark, bnd_mark, neqw and
// nineqw, so these must agree before the call.
void updateAwork(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  int64_t cnt = 0;
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) {
    const int r = a->jrow[e] - 1;
    if (!a->wmark[r]) continue;
    a->aw_val[cnt] = a->jval[e];
    a->aw_pos[cnt] = a->wmark[r];
    a->aw_col[cnt] = a->jcol[e];
    ++cnt;
  }
  int k = 0;
  for (int i = 0; i < a->n; ++i) {
    const int b = a->bnd_mark[i];
    if (!b) continue;
    ++k;
    // The signs are the gradients of x - xL and xU - x, so a bound has the same "value >= 0" form
    // as an inequality row. Bounds take the positions after all working rows, in variable order.
    a->aw_val[cnt] = b < 0 ? 1.0 : -1.0;
    a->aw_pos[cnt] = a->neqw + a->nineqw + k;
    a->aw_col[cnt] = i + 1;
    ++cnt;
  }
  a->aw_cnt = cnt;
}

void workingset(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  const double tol2 = a->sqp_step ? 1e-4 : 1e-6;
  // The first crossover iteration with a fixed set keeps its marks and counters as they stand;
  // only the matrix values are refreshed.
  if (zq->drv.crossover && a->fixed_ws && zq->drv.cross_iters == 0) {
    updateAwork(zq);
    return;
  }
  a->nwork = a->neqw = a->nineqw = a->nbnds = a->ch_wk = a->ntr = a->ch_tr = 0;
  a->deg_eq = a->deg_in = a->deg_bd = a->deg = 0;
  std::copy(a->c, a->c + a->rows, a->cl);
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) a->cl[a->jrow[e] - 1] += a->jval[e] * a->dLP[a->jcol[e] - 1];
  const double* r = a->cl;
  const int* st = a->lp_basis;
  const int rowBase = a->lp_cols;
  // A row's mark is its 1-based position in W, 0 outside it. Inequality positions start after
  // neqw, so every equality row must be handled first: with neqw = 2 the first working inequality
  // gets 3. A row is refused once W has n members, and a row left out with a value within 1e-6 of
  // zero counts as degenerate.
  auto setRow = [&](int j, bool working, int& count, int limitBase, int& degCount) {
    int mark = 0;
    if (working && limitBase < n) {
      mark = ++count + (j < a->mE ? 0 : a->neqw);
    }
    if (mark == 0 && std::fabs(r[j]) <= 1e-6) ++degCount;
    if ((a->wmark[j] != 0) != (mark != 0)) ++a->ch_wk;
    a->wmark[j] = mark;
    a->wmirror[j] = mark ? -1 : 0;
  };
  for (int j = 0; j < a->mE; ++j) {
    bool w;
    if (a->sqp_step) {
      w = std::fabs(r[j]) < tol2 * std::max(1.0, std::fabs(a->c[j]));
    } else if (!elastic(a, j)) {
      w = st[rowBase + j] != 3;
    } else {
      // An elastic equality works only if both its elastic columns have status 0, that is, neither
      // is used to absorb a violation.
      w = st[elasticColumn(a, j, 0)] == 0 && st[elasticColumn(a, j, 1)] == 0 && st[rowBase + j] != 3;
    }
    setRow(j, w, a->neqw, a->neqw, a->deg_eq);
  }
  for (int j = a->mE; j < a->rows; ++j) {
    bool w;
    if (a->sqp_step) {
      w = std::fabs(r[j]) < tol2 * std::max(1.0, std::fabs(a->c[j]));
    } else {
      w = st[rowBase + j] == 0 && (!elastic(a, j) || st[elasticColumn(a, j, 0)] == 0);
    }
    setRow(j, w, a->nineqw, a->neqw + a->nineqw, a->deg_in);
  }
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  for (int i = 0; i < n; ++i) {
    const int t = a->varType[i];
    int mark = 0;
    if (t != 0 && a->neqw + a->nineqw + a->nbnds < n) {
      // Gap from the point after the LP step to the bound: gL is negative and gU positive while
      // that point is strictly inside.
      const double gL = xL[i] - a->x[i] - a->dLP[i];
      const double gU = xU[i] - a->x[i] - a->dLP[i];
      const bool hasL = hasLower(t);
      const bool hasU = hasUpper(t);
      bool lw = false, uw = false;
      if (hasL) {
        // Status 0 may mean the side of the LP's trust region instead of the true bound. The bound
        // is taken if the step lands on it or if it lies within delta_lp. With x = 0.5, xL = 0 and
        // dLP = -0.2, delta_lp = 0.2 rejects it (-0.5 < -0.2), while delta_lp = 1 would accept it.
        lw = a->sqp_step ? std::fabs(gL) < tol2 * std::max(1.0, std::fabs(xL[i]))
                         : st[i] == 0 && (std::fabs(gL) < tol2 * std::max(1.0, std::fabs(xL[i])) ||
                                          xL[i] - a->x[i] >= -a->delta_lp);
      }
      if (!lw && hasU) {
        uw = a->sqp_step ? std::fabs(gU) < tol2 * std::max(1.0, std::fabs(xU[i]))
                         : st[i] == 1 && (std::fabs(gU) < tol2 * std::max(1.0, std::fabs(xU[i])) ||
                                          xU[i] - a->x[i] <= a->delta_lp);
      }
      if (lw) mark = t == 4 ? -2 : -1;
      if (uw) mark = t == 4 ? 2 : 1;
      if (!mark && ((hasL && std::fabs(gL) < 1e-6) || (hasU && std::fabs(gU) < 1e-6))) ++a->deg_bd;
    }
    if ((a->bnd_mark[i] != 0) != (mark != 0) || a->bnd_mark[i] != mark) {
      // Only entering or leaving W is counted; a bound that changes side leaves ch_wk, and so
      // same_ws, unaffected.
      if ((a->bnd_mark[i] != 0) != (mark != 0)) ++a->ch_wk;
    }
    a->bnd_mark[i] = mark;
    int tr = 0;
    if (mark) {
      ++a->nbnds;
    } else if (!a->sqp_step) {
      // A variable that the LP left at a side without a working bound is marked with that side, -1
      // lower or 1 upper. After an SQP step these marks are all cleared.
      tr = st[i] == 0 ? -1 : (st[i] == 1 ? 1 : 0);
      if (tr) ++a->ntr;
    }
    if (tr != a->tr_mark[i]) ++a->ch_tr;
    a->tr_mark[i] = tr;
  }
  a->nwork = a->neqw + a->nineqw + a->nbnds;
  a->deg = a->deg_eq + a->deg_in + a->deg_bd;
  updateAwork(zq);
  a->same_ws = a->ch_wk == 0 ? a->same_ws + 1 : 0;
}

void violatedSetCompute(ZQ_context* zq, const double* v, double tol, int* marks) {
  ZqActiveSet* a = zq->act;
  for (int j = 0; j < a->rows; ++j) {
    if (a->wmark[j]) {
      marks[j] = 0;
    } else if (j < a->mE) {
      // An equality row keeps the sign of its violation. An inequality row is violated only below
      // zero, and its mark is then 1 although v is negative.
      marks[j] = std::fabs(v[j]) > tol ? (v[j] > 0 ? 1 : -1) : 0;
    } else {
      marks[j] = v[j] < -tol ? 1 : 0;
    }
  }
}

int violatedSetDiff(ZQ_context* zq, const int* marks, const double* v) {
  ZqActiveSet* a = zq->act;
  const double tol = a->ws_tol;
  int count = 0;
  for (int j = 0; j < a->rows; ++j) {
    if (a->wmark[j]) continue;
    if (j < a->mE) {
      // A marked equality counts once it is back within the tolerance or has crossed to the other
      // side: mark 1 with v = -0.5 adds one, not two. The tolerance is the block's ws_tol, so
      // marks should have been computed with the same value.
      count += (marks[j] == 0 && std::fabs(v[j]) > tol) || (marks[j] == -1 && v[j] >= -tol) ||
               (marks[j] == 1 && v[j] <= tol);
    } else {
      count += (marks[j] == 0 && v[j] < -tol) || (marks[j] == 1 && v[j] >= -tol);
    }
  }
  return count;
}

void steplengthsToBoundary(ZQ_context* zq, const double* dLP, const double* s, double alphaC) {
  ZqActiveSet* a = zq->act;
  const int n = a->n, R = a->rows;
  // Rows linearised at the Cauchy point, and their change along s.
  double* v = a->cu;
  // The block's cu and ap serve as scratch here and lose their former contents.
  double* w = a->ap;
  std::copy(a->c, a->c + R, v);
  std::fill(w, w + R, 0.0);
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) {
    const int r = a->jrow[e] - 1, j = a->jcol[e] - 1;
    v[r] += alphaC * a->jval[e] * dLP[j];
    w[r] += a->jval[e] * s[j];
  }
  double* len = a->ext_len;
  for (int j = 0; j < R; ++j) {
    double t = 1.0;
    if (j < a->mE) {
      // The test on w also guards the division. For an inequality, v = 2 and w = -4 give 0.5; one
      // already violated and still falling gives 0. Row lengths may exceed 1, unlike those of
      // bounds.
      if (std::fabs(w[j]) >= kRowMoveTiny) t = std::max(0.0, -v[j] / w[j]);
    } else if (-w[j] >= kRowMoveTiny) {
      t = std::max(0.0, v[j] / -w[j]);
    }
    len[j] = t;
  }
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  for (int i = 0; i < n; ++i) {
    const int type = a->varType[i];
    const double from = a->x[i] + alphaC * dLP[i];
    double t = 1.0;
    if (s[i] > kVarMoveTiny && hasUpper(type)) {
      t = std::min(1.0, (xU[i] - from) / s[i]);
    } else if (s[i] < -kVarMoveTiny && hasLower(type)) {
      t = std::min(1.0, (xL[i] - from) / s[i]);
    }
    len[R + i] = std::max(0.0, t);
  }
  int* order = a->ext_idx;
  for (int k = 0; k < R + n; ++k) order[k] = k;
  // The stable sort over ascending indices is what gives ties their fixed order.
  std::stable_sort(order, order + R + n, [len](int p, int q) { return len[p] < len[q]; });
}

// Needs ext_len and ext_idx from steplengthsToBoundary for the same s; the side of a bound is read
// again from the sign of s.
int addActivities(ZQ_context* zq, double threshold, const double* s) {
  ZqActiveSet* a = zq->act;
  const int n = a->n, R = a->rows;
  int added = 0;
  for (int k = 0; k < R + n && a->nwork < n; ++k) {
    const int id = a->ext_idx[k];
    if (!(a->ext_len[id] < threshold)) break;
    if (id < R) {
      if (a->wmark[id] || a->vmark[id]) continue;
      // Positions follow row order, so the new row takes one more than the number of working rows
      // before it. With rows 0 and 4 at positions 1 and 2, adding row 2 gives it 2 and moves row 4
      // to 3. Bounds need no shift, as updateAwork derives their positions from the counts.
      int pos = 1;
      for (int r = 0; r < id; ++r) pos += a->wmark[r] ? 1 : 0;
      for (int r = id + 1; r < R; ++r)
        if (a->wmark[r]) a->wmark[r] += 1;
      a->wmark[id] = pos;
      a->wmirror[id] = -1;
      (id < a->mE ? a->neqw : a->nineqw) += 1;
    } else {
      const int i = id - R, type = a->varType[i];
      if (a->bnd_mark[i]) continue;
      int side = 0;
      if (s[i] > kVarMoveTiny && hasUpper(type)) side = 1;
      if (s[i] < -kVarMoveTiny && hasLower(type)) side = -1;
      if (!side) continue;  // no bound in the direction of s
      a->bnd_mark[i] = type == 4 ? 2 * side : side;
      a->nbnds += 1;
    }
    a->nwork += 1;
    ++added;
  }
  return added;
}
