/*
 * Assembles the symmetric matrix of a barrier step, factorises it and solves with it. The
 * constructor fixes the sparsity pattern once; factor() then rewrites the values and raises the
 * perturbations until the eigenvalue signs are right, and solve() uses the factors left by the
 * last attempt. So factor() must have succeeded before solve(). The pattern and the values come
 * from the same walk and must visit the entries in the same order. The walk that writes values
 * overwrites st.w1, so nothing kept there survives factor().
 */
#include "interior/ip_kkt.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "interior/ip_state.h"
#include "interior/linsys/kkt_system.h"
#include "interior/linsys/linsys_work.h"
#include "linalg/ma27.h"
#include "linalg/ma57.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"

namespace {
constexpr double kMachEps = 2.220446049250313e-16;
}

ZqIpKkt::ZqIpKkt(ZqIpState& st) : st_(st) {
  ZQ_context* zq = st.zq;
  N_ = st.nFree + st.mE + st.mI;
  // The library's MA57 for ma57 and hybrid, its MA27 otherwise.
  const int ls = zq->eff.linsolver;
  code_ = (ls == optWord("linsolver", "ma57") || ls == optWord("linsolver", "hybrid")) ? kSolverMa57 : kSolverMa27;
  // row_ is still null, so this walk only counts and sets nz_, from which the arrays below are
  // sized.
  build(false, 0.0, 0.0);
  zqAlloc(zq, &row_, std::max<int64_t>(nz_, 1));
  zqAlloc(zq, &colIdx_, std::max<int64_t>(nz_, 1));
  zqAlloc(zq, &val_, std::max<int64_t>(nz_, 1));
  for (double** p : {&b_, &r_, &d_}) zqAlloc(zq, p, std::max(N_, 1));
  // With row_ present the same walk now records the index pairs; the values are written later by
  // tryFactor.
  build(false, 0.0, 0.0);
  w_ = barrierLinsysWorkspace(zq, kLinsysKktBarrier);
  if (code_ == kSolverMa27) {
    // The id call loads the defaults, so the settings must follow it. C indices are one below the
    // Fortran ones.
    zql_ma27id_(w_->icntl, w_->cntl);
    w_->icntl[0] = w_->icntl[1] = 0;
    w_->cntl[0] = std::max(zq->opt.linsolver_pivottol, kMachEps);
  } else {
    zql_ma57id_(w_->cntl, w_->icntl);
    w_->icntl[0] = w_->icntl[1] = -1;
    w_->icntl[5] = 2;
    w_->icntl[7] = 1;
    w_->icntl[15] = 0;
    w_->cntl[0] = zq->opt.linsolver_pivottol;
  }
  // mat_ only borrows the arrays. build() rewrites val_ in place, so later factorisations see new
  // values without another assignment here.
  mat_.n = N_;
  mat_.nz = nz_;
  mat_.coordRow = row_;
  mat_.coordCol = colIdx_;
  mat_.values = val_;
  mat_.kind = kLinsysKktBarrier;
}

// Uses st_.zq, so the state must outlive this object.
ZqIpKkt::~ZqIpKkt() {
  zqFree(&row_);
  zqFree(&colIdx_);
  zqFree(&val_);
  for (double** p : {&b_, &r_, &d_}) zqFree(p);
  linsysReleaseWorkspace(st_.zq, kLinsysKktBarrier);
}

// One walk over the entries: counts them (row_ not yet made), records the
// pattern (values false) or writes the values in the same order.
void ZqIpKkt::build(bool values, double dW, double dC) {
  const ZqIpState& st = st_;
  int64_t k = 0;
  auto put = [&](int r, int c, double v) {
    if (row_) {
      if (values) {
        val_[k] = v;
      } else {
        // Entries are mirrored into the lower triangle with indices from 1: the pair (2, 5) is
        // stored as row 6, column 3.
        row_[k] = std::max(r, c) + 1;
        colIdx_[k] = std::min(r, c) + 1;
      }
    }
    ++k;
  };
  // Diagonal of the variables: bound-row barrier terms and the perturbation.
  double* diag = st.w1;
  if (values) {
    std::fill(diag, diag + st.nFree, dW);
    for (int r = 0; r < st.mB; ++r) {
      const int j = st.bVar[r];
      const double t = st.bSig[r] * (st.x[j] - st.bBnd[r]);
      // A variable at 1 with bounds 0 and 3 and multipliers 2 and 4 adds 2/1 + 4/2 = 4. The
      // iterate must lie strictly inside its bounds, or t is zero.
      diag[st.col[j]] += st.zB[r] / t;
    }
  }
  // Each free variable gets a diagonal entry even if it is zero, so that dW has a place in the
  // fixed pattern. A Hessian diagonal entry then appears a second time, and repeated entries add
  // up.
  for (int c = 0; c < st.nFree; ++c) put(c, c, values ? diag[c] : 0.0);
  if (st.qn) {
    for (int a = 0; a < st.nFree; ++a)
      for (int b = 0; b <= a; ++b) put(a, b, values ? st.B[int64_t(a) * st.nFree + b] : 0.0);
  } else {
    for (int64_t e = 0; e < st.nnzH; ++e) {
      const int a = st.col[st.hessRow[e]], b = st.col[st.hessCol[e]];
      // Fixed variables have column -1 and drop out. The test depends on the pattern alone, never
      // on a value, which keeps the count equal in every walk.
      if (a < 0 || b < 0) continue;
      put(a, b, values ? st.hess[e] : 0.0);
    }
  }
  const int eqBase = st.nFree, inBase = st.nFree + st.mE;
  for (int64_t e = 0; e < st.nnzJ; ++e) {
    const int cj = st.col[st.jacVar[e]];
    if (cj < 0) continue;
    const int i = st.jacCon[e];
    const double v = values ? st.jac[e] : 0.0;
    if (st.eqRow[i] >= 0) put(eqBase + st.eqRow[i], cj, -v);
    // A constraint with two finite sides has two rows of opposite sign: for v = 2 they get -2 on
    // the lower side and +2 on the upper.
    for (int q = 0; q < st.inCount[i]; ++q) {
      const int r = st.inRow[i] + q;
      put(inBase + r, cj, -st.inSig[r] * v);
    }
  }
  for (int r = 0; r < st.mE; ++r) put(eqBase + r, eqBase + r, -dC);
  // The quotient is formed only when values are wanted, as z need not be set when the constructor
  // walks the pattern. With s = 0.5, z = 0.25 and dC = 0 the entry is -2.
  for (int r = 0; r < st.mI; ++r) put(inBase + r, inBase + r, values ? -(st.s[r] / st.z[r]) - dC : 0.0);
  nz_ = k;
}

// Returns 1 for the right inertia, 0 when a perturbation may help and -1 when the attempt has to
// be given up.
int ZqIpKkt::tryFactor(double dW, double dC, bool* singular) {
  ZQ_context* zq = st_.zq;
  build(true, dW, dC);
  // The analysis uses only the pattern, so one run serves all later factorisations.
  if (!analysed_) {
    // Minimum-degree analysis needs LIW > 2 NZ + 3 N.
    const int64_t need = 2 * nz_ + 3 * int64_t(N_) + 1;
    if (w_->liw < need) {
      zql_malloc_hslint(zq, &w_->iw, need);
      w_->liw = need;
    }
    startTimer(zq->profile, kZqWallKktAnalyze);
    const int a = directAnalyse(zq, w_, code_, mat_);
    stopTimer(zq->profile, kZqWallKktAnalyze);
    if (a < 0) return -1;
    analysed_ = true;
  }
  zq->neg_pivot_limit = N_ + 1;  // the inertia is tested here, no early stop
  startTimer(zq->profile, kZqWallKktFactor);
  const ZqFactorOutcome o = directFactor(zq, w_, code_, mat_, 1);
  stopTimer(zq->profile, kZqWallKktFactor);
  if (o.status < 0 && !o.pivotTrouble) return -1;
  *singular = o.singular || o.pivotTrouble;
  if (*singular) return 0;
  // For a nonsingular matrix, one negative eigenvalue per row leaves exactly nFree positive ones,
  // the inertia a minimising step needs.
  return o.negEig == st_.mE + st_.mI ? 1 : 0;
}

int ZqIpKkt::factor() {
  ZqIpState& st = st_;
  // Models with linear constraints keep a small regularisation of their
  // rows: dependent equalities are common there and leave the matrix
  // singular or nearly so.
  double dW = 0.0;
  double dC = st.mpc && st.mE > 0 ? 1e-9 : 0.0;
  bool singular = false;
  int ok = tryFactor(dW, dC, &singular);
  if (ok < 0) return 0;
  if (singular && st.mE + st.mI > 0) {
    // A singular matrix: regularise the rows first.
    dC = 1e-8 * std::pow(st.mu, 0.25);
    ok = tryFactor(dW, dC, &singular);
    if (ok < 0) return 0;
  }
  if (ok == 1 && !singular) {
    st.deltaW = 0.0;
    st.deltaC = dC;
    return 1;
  }
  // Starts from a third of the last perturbation that worked, so it can shrink again over the
  // iterations. Without a history the tries are 1e-4, 1e-2, 1; after 0.3 they are 0.1, 0.8, 6.4.
  dW = st.deltaWLast == 0.0 ? 1e-4 : std::max(1e-20, st.deltaWLast / 3.0);
  for (;;) {
    ++st.hessPerturbations;
    ok = tryFactor(dW, dC, &singular);
    if (ok < 0) return 0;
    if (ok == 1 && !singular) break;
    if (singular && dC == 0.0 && st.mE + st.mI > 0) dC = 1e-8 * std::pow(st.mu, 0.25);
    dW *= st.deltaWLast == 0.0 ? 100.0 : 8.0;
    if (dW > 1e40) return 0;
  }
  // deltaWLast changes only here. An iteration that needs no perturbation leaves it, and the next
  // correction starts from it.
  st.deltaW = st.deltaWLast = dW;
  st.deltaC = dC;
  return 1;
}

int ZqIpKkt::solve(double* rhs) {
  ZQ_context* zq = st_.zq;
  startTimer(zq->profile, kZqWallKktSolve);
  // Solution with a few steps of iterative refinement against the matrix.
  double* b = b_;
  double* r = r_;
  double* d = d_;
  // directSolve overwrites its argument, so the original right-hand side is kept for the
  // residuals.
  std::copy(rhs, rhs + N_, b);
  directSolve(zq, w_, code_, mat_, rhs);
  for (int pass = 0; pass < 3; ++pass) {
    std::copy(b, b + N_, r);
    double rn = 0.0, bn = 0.0;
    for (int64_t k = 0; k < nz_; ++k) {
      const int i = row_[k] - 1, j = colIdx_[k] - 1;
      r[i] -= val_[k] * rhs[j];
      // Only one triangle is stored, so an off-diagonal entry also acts in its mirrored place.
      if (i != j) r[j] -= val_[k] * rhs[i];
    }
    for (int i = 0; i < N_; ++i) {
      rn = std::max(rn, std::fabs(r[i]));
      bn = std::max(bn, std::fabs(b[i]));
    }
    // The limit is relative for large right-hand sides and absolute below 1: a largest entry of
    // 1000 accepts residuals up to 1e-9. At most three corrections are made.
    if (!(rn > 1e-12 * std::max(1.0, bn))) break;
    std::copy(r, r + N_, d);
    directSolve(zq, w_, code_, mat_, d);
    for (int i = 0; i < N_; ++i) rhs[i] += d[i];
  }
  stopTimer(zq->profile, kZqWallKktSolve);
  int bad = 0;
  for (int i = 0; i < N_; ++i) {
    // Non-finite entries become zero and are reported through the return value: two of them give
    // -2.
    if (!std::isfinite(rhs[i])) {
      rhs[i] = 0.0;
      ++bad;
    }
  }
  return -bad;
}
