/*
 * Translates the host's model into the rows the barrier method works on and owns the arrays of the
 * iteration. Fixed variables are taken out, equalities keep one row, and each finite side of the
 * other constraints and of the free variables becomes a signed row. ipBuildForm classifies and
 * counts first, then allocates and fills the index maps, since the sizes depend on the counts. The
 * model's bounds and index arrays are only borrowed from the context, while the arrays made here
 * are released by the destructor.
 */
#include "interior/ip_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/bounds.h"
#include "core/context.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

template <class T>
void make(ZQ_context* zq, T** p, int64_t count) {
  // Asks for at least one element, so an empty group of rows does not lead to a request of size
  // zero.
  zqAlloc(zq, p, count < 1 ? 1 : count);
}

// Both bounds finite and equal within the relative tolerance of a fixed
// variable.
bool fixedBounds(double lo, double up, double big) {
  // Written as a negated test so that a NaN bound also counts as not fixed.
  if (!(std::fabs(lo) < big && std::fabs(up) < big)) return false;
  // The tolerance is absolute up to magnitude 1 and relative above: bounds near 1000 may differ by
  // about 4.4e-13.
  return std::fabs(up - lo) <= 4.440892098500626e-16 * std::max(1.0, std::max(std::fabs(lo), std::fabs(up)));
}

}  // namespace

ZqIpState::ZqIpState(ZQ_context* zq_) : zq(zq_) {
  // Every pointer and scalar starts zero; ipBuildForm fills them.
  ZQ_context* keep = zq;
  // Clears zq as well, hence the copy. This holds only while the members are plain data; one with
  // its own constructor, such as std::string, would be destroyed by it.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  zq = keep;
}

ZqIpState::~ZqIpState() {
  // An array added to ipBuildForm must be added to these lists too. Pointers borrowed from the
  // context, such as xLo or jacVar, must stay out of them.
  int** ints[] = {&col, &freeVar, &eqRow, &inRow, &inCount, &eqCon, &inCon, &bVar};
  for (int** p : ints) zqFree(p);
  double** dbls[] = {&inSig, &inBnd, &bSig, &bBnd, &x, &s, &y, &z, &zB, &c, &grad, &jac, &hess, &lamHost,
                     &xT, &sT, &cT, &dx, &ds, &dy, &dz, &dzB, &rhs, &socRows, &B, &gradLagPrev, &xPrev,
                     &pairS, &pairY, &w1, &w2, &filterTheta, &filterPhi, &bestX, &bestLam, &bestC, &dxC, &dsC, &tgtI, &tgtB, &dsA, &dzA, &dxA, &dzBA};
  for (double** p : dbls) zqFree(p);
}

void ipBuildForm(ZqIpState& st) {
  ZQ_context* zq = st.zq;
  st.n = zq->app_n;
  st.m = zq->lsq ? 0 : zq->app_m;
  st.nnzJ = zq->lsq ? 0 : zq->app_nnzJ;
  st.nnzH = zq->app_nnzH;
  st.jacVar = zq->jac_index_vars;
  st.jacCon = zq->jac_index_cons;
  st.hessRow = zq->hess_index_rows;
  st.hessCol = zq->hess_index_cols;
  st.xLo = zq->app_xLoBnds;
  st.xUp = zq->app_xUpBnds;
  st.cLo = zq->con_lo_bnds;
  st.cUp = zq->con_up_bnds;
  st.objSign = zq->obj_goal == 1 ? -1.0 : 1.0;
  // A least-squares model has no constraints; its evaluations fill the
  // residuals and their Jacobian, from which the objective and its gradient
  // follow.
  st.cLen = zq->lsq ? zq->lsq_r : st.m;
  st.jLen = zq->lsq ? zq->lsq_nnzJ : st.nnzJ;
  const int n = st.n, m = st.m;
  const double big = zq->opt.bndrange;
  auto finite = [big](double v) { return std::fabs(v) < big; };

  make(zq, &st.col, n);
  make(zq, &st.freeVar, n);
  st.nFree = 0;
  int mB = 0;
  for (int j = 0; j < n; ++j) {
    if (fixedBounds(st.xLo[j], st.xUp[j], big)) {
      st.col[j] = -1;
      continue;
    }
    st.freeVar[st.nFree] = j;
    // col and freeVar are inverse maps. With the second of three variables fixed, col is 0, -1, 1
    // and freeVar is 0, 2.
    st.col[j] = st.nFree++;
    mB += (finite(st.xLo[j]) ? 1 : 0) + (finite(st.xUp[j]) ? 1 : 0);
  }
  make(zq, &st.eqRow, m);
  make(zq, &st.inRow, m);
  make(zq, &st.inCount, m);
  int mE = 0, mI = 0;
  for (int i = 0; i < m; ++i) {
    st.eqRow[i] = st.inRow[i] = -1;
    const double lo = st.cLo[i], up = st.cUp[i];
    const bool lf = finite(lo), uf = finite(up);
    // A free row (no finite side) gets no row of the barrier form and keeps
    // a zero multiplier.
    if (lf && uf && fixedBounds(lo, up, big)) {
      st.eqRow[i] = mE++;
    } else {
      // Set even for a free row, whose count is 0; the index then equals that of the next row, so
      // readers must go by inCount and not by inRow alone.
      st.inRow[i] = mI;
      st.inCount[i] = (lf ? 1 : 0) + (uf ? 1 : 0);
      mI += st.inCount[i];
    }
  }
  st.mE = mE;
  st.mI = mI;
  st.mB = mB;
  make(zq, &st.eqCon, mE);
  make(zq, &st.inCon, mI);
  make(zq, &st.inSig, mI);
  make(zq, &st.inBnd, mI);
  for (int i = 0; i < m; ++i) {
    if (st.eqRow[i] >= 0) st.eqCon[st.eqRow[i]] = i;
    if (st.inRow[i] < 0) continue;
    // The lower side comes first, the upper follows. For 1 <= c <= 4 the rows are (+1, 1) and (-1,
    // 4), with residuals c - 1 and 4 - c, both nonnegative when the constraint holds.
    int r = st.inRow[i];
    if (finite(st.cLo[i])) {
      st.inCon[r] = i;
      st.inSig[r] = 1.0;
      st.inBnd[r] = st.cLo[i];
      ++r;
    }
    if (finite(st.cUp[i])) {
      st.inCon[r] = i;
      st.inSig[r] = -1.0;
      st.inBnd[r] = st.cUp[i];
    }
  }
  make(zq, &st.bVar, mB);
  make(zq, &st.bSig, mB);
  make(zq, &st.bBnd, mB);
  // Uses the same finite tests as the count above, so r ends at mB and the arrays are filled
  // exactly.
  int r = 0;
  for (int k = 0; k < st.nFree; ++k) {
    const int j = st.freeVar[k];
    if (finite(st.xLo[j])) {
      st.bVar[r] = j;
      st.bSig[r] = 1.0;
      st.bBnd[r++] = st.xLo[j];
    }
    if (finite(st.xUp[j])) {
      st.bVar[r] = j;
      st.bSig[r] = -1.0;
      st.bBnd[r++] = st.xUp[j];
    }
  }

  // The order of the step system in ZqIpKkt: free variables, equality rows, inequality rows.
  const int N = st.nFree + mE + mI;
  for (double** p : {&st.x, &st.grad, &st.xT, &st.dx, &st.dxC, &st.dxA, &st.gradLagPrev, &st.xPrev}) make(zq, p, n);
  for (double** p : {&st.s, &st.z, &st.sT, &st.ds, &st.dsC, &st.dz, &st.tgtI, &st.dsA, &st.dzA}) make(zq, p, mI);
  for (double** p : {&st.y, &st.dy}) make(zq, p, mE);
  for (double** p : {&st.zB, &st.dzB, &st.tgtB, &st.dzBA}) make(zq, p, mB);
  for (double** p : {&st.c, &st.cT}) make(zq, p, st.cLen);
  make(zq, &st.jac, st.jLen);
  make(zq, &st.hess, st.nnzH);
  make(zq, &st.lamHost, int64_t(n) + m);
  make(zq, &st.bestX, n);
  make(zq, &st.bestLam, int64_t(n) + m);
  make(zq, &st.bestC, m);
  make(zq, &st.rhs, N);
  make(zq, &st.socRows, mE + mI);
  // The 3n part lets ipQuasiNewtonUpdate place three vectors over the free variables in w1.
  const int64_t wl = 3 * int64_t(n) + m + mE + mI + mB + N + 1;
  make(zq, &st.w1, wl);
  make(zq, &st.w2, wl);
  st.filterCap = 64;
  make(zq, &st.filterTheta, st.filterCap);
  make(zq, &st.filterPhi, st.filterCap);

  const int h = zq->eff.hessopt;
  // Zero selects the evaluated Hessian; the other codes are the ones ipQuasiNewtonUpdate branches
  // on.
  st.qn = h == optWord("hessopt", "bfgs") ? 2 : h == optWord("hessopt", "sr1") ? 3 : h == optWord("hessopt", "lbfgs") ? 6 : 0;
  if (st.qn) {
    // Stored dense and in full, also for the limited-memory form, which rebuilds it from its
    // pairs. 1000 free variables take 8 million bytes.
    make(zq, &st.B, int64_t(st.nFree) * st.nFree);
    if (st.qn == 6) {
      // At least one pair, because lm is the divisor in the ring index of the stored pairs.
      st.lm = std::max(1, zq->opt.lmsize);
      make(zq, &st.pairS, int64_t(st.lm) * st.nFree);
      make(zq, &st.pairY, int64_t(st.lm) * st.nFree);
    }
  }
}
