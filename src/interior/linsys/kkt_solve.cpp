// KKT solve: compact right-hand side of the form, solve with the factors,
// refinement against the assembled matrix, expansion to every primal
// unknown and multiplier; the dense null-space path of the dense solver.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "eval/quasi_newton.h"
#include "interior/barrier.h"
#include "interior/cone_algebra.h"
#include "interior/iterate_extremes.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_internal.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/kkt_system.h"
#include "interior/linsys/linsys_debug.h"
#include "linalg/linsys_work.h"
#include "linalg/blas.h"
#include "linalg/lapack.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "runtime/alloc.h"

namespace {

// Turns a full right-hand side into the barrier's primal step and multipliers. On the direct path
// barrierKKTsolve condenses the right-hand side to the unknowns of the current form, solves and
// refines in that compact space, then expands the result; formCompactRHS leaves the row values in
// elimRhs that recoverFullSolution reads, so the two must run in that order for the same
// right-hand side. The dense path works instead with a QR basis and the Cholesky factor of the
// reduced Hessian. Both need a factorisation made beforehand, and share work arrays kept in the
// Newton record.
constexpr int kKkt = 1;
// Refinement stops once the residual, relative to the right-hand side, is this small.
constexpr double kStopRatio = 1e-6;
// If refinement was needed and the recorded ratio stays above this, a change of form is requested.
constexpr double kSwitchRatio = 1e-4;
// Start value of the best ratio; it remains in the record when the first solve already suffices or
// no refinement is allowed.
constexpr double kNoBest = 1e20;

bool lbfgs(const ZQ_context* zq) { return zq->eff.hessopt == optWord("hessopt", "lbfgs"); }

// Row ranges of the full system and sizes of the compact one. With 2 equality, 3 inequality and 4
// cone rows, numRows 9 and 1 fixed row: eqEnd 2, coneBegin 5, coneEnd 9, fixBegin 9, bndBegin 10.
// A negative entry in unknown marks a row that the form has eliminated.
struct Layout {
  int nx, np, m, N, form;
  int eqEnd, coneBegin, coneEnd, fixBegin, bndBegin;
  bool aug;
  const int* unknown;  // the Newton record's row map
};

Layout layout(ZQ_context* zq) {
  const ZqBarrier* b = zq->bar;
  Layout l;
  l.nx = b->numBarVars;
  l.np = b->numPrimal;
  l.m = b->numCons;
  l.N = b->kkt.n;
  l.form = b->kkt.form;
  l.eqEnd = b->numEqRows;
  l.coneBegin = b->numEqRows + b->numIneqRows;
  l.coneEnd = l.coneBegin + (b->cone.K > 0 ? b->cone.N : 0);
  l.fixBegin = b->numRows;
  l.bndBegin = b->numRows + b->numFixRows;
  l.aug = b->kkt.holdsAug != 0;
  l.unknown = barrierKKTrowUnknownMap(zq, l.form);
  return l;
}

// Slack number of a row (inequality rows, then bound rows), -1 for others.
int slackOfRow(const ZqBarrier* b, const Layout& l, int row) {
  // With eqEnd 2, 3 inequality rows and bndBegin 10, row 3 has slack 1 and row 11 has slack 3 + 1
  // = 4. Cone rows give -1 because they are handled as a block.
  if (row >= l.eqEnd && row < l.coneBegin) return row - l.eqEnd;
  if (row >= l.bndBegin) return b->numIneqRows + (row - l.bndBegin);
  return -1;
}

// Form 3: (A_E x)_row for an eliminated row, over its Jacobian entries.
void elimProducts(const ZqBarrier* b, const double* dx, double* out) {
  for (int i = 0; i < b->numCons; ++i) out[i] = 0.0;
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int row = b->jacRowB[e], col = b->jacColB[e];
    // Slack columns lie at or beyond numBarVars and are skipped; rows that are not eliminated keep
    // 0.
    if (col < b->numBarVars && b->agElimRow[row]) out[row] += b->jacValB[e] * dx[col];
  }
}

int refinementSteps(ZQ_context* zq, int code, int refinement) {
  ZqBarrier* b = zq->bar;
  const ZqKktSystem& k = b->kkt;
  const bool iterative = code == kSolverPardiso && b->pardisoIterative;
  if (code == kSolverMa27) return refinement;
  if (k.holdsAug) return iterative ? 0 : refinement;
  if (iterative) return 0;
  // Apart from MA27 and the augmented system, the option can raise the caller's count but not
  // lower it.
  int steps = std::max(refinement, zq->opt.linsolver_maxitref);
  if (code == kSolverPardiso) {
    const ZqLinSysWork* w = zq->tail.linsys[kLinsysKktBarrier - 1];
    // Perturbed pivots or added regularisation mean the factors do not match the wanted system
    // exactly, so at least two steps are allowed. barrierKKTsolve raises regularize_kkt itself, so
    // this can change between its passes.
    if ((w && w->pardiso.iparm[13] > 0) || b->convexInertiaFailed || k.regularize_kkt > 0 ||
        k.regularize_aug > 0 || b->cgProjInaccurate)
      steps = std::max(steps, 2);
    if (steps == 0 && b->xB && b->lambdaB &&
        std::max(getMaxLambdaVal(zq, b->lambdaB), getMaxSlackVal(zq, b->xB + b->numBarVars)) > 1e10)
      steps = 2;
  }
  return steps;
}

void denseSolve(ZQ_context* zq, double* x, double* lambda, double* v) {
  ZqBarrier* b = zq->bar;
  const int np = b->numPrimal, m = b->numCons, rank = b->qrRank;
  ZqKktNewton& kx = b->kktx;
  // Two equal halves of np + m entries: the second must hold up to rank + m values in the
  // multiplier step of solveKKTnullSpace.
  double* w1 = barrierNewtonWork(zq, &kx.denseWork, &kx.denseWorkLen, 2 * (int64_t(np) + m));
  double* w2 = w1 + np + m;
  solveKKTnullSpace(zq, np, m, rank, w1, w2, b->qrRange, b->qrNull, b->qrR,
                    b->redHessWork, v, v + np, x, lambda);
  // v is the right-hand side until the solve is over, so it is overwritten only now, with the
  // multiplier part negated as on the direct path.
  for (int i = 0; i < np; ++i) v[i] = x[i];
  for (int i = 0; i < m; ++i) v[np + i] = -lambda[i];
}

}  // namespace

void formCompactRHS(ZQ_context* zq, const double* full, double* compact) {
  ZqBarrier* b = zq->bar;
  ZqKktNewton& x = b->kktx;
  const Layout l = layout(zq);
  std::fill(compact, compact + l.N, 0.0);
  std::copy(full, full + l.nx, compact);
  // Constraint entries with each slack's share: s times the slack entry
  // (divided by Sigma for the Newton system).
  double* rowRhs = barrierNewtonWork(zq, &x.rowWork, &x.rowWorkLen, l.m);
  for (int i = 0; i < l.m; ++i) {
    double r = full[l.np + i];
    const int t = slackOfRow(b, l, i);
    if (t >= 0) {
      const int pos = barrierSlackPos(b, t);
      const double rs = l.aug ? full[pos] : full[pos] / b->slackSigma[t];
      // Eliminating the slack moves its right-hand side into the row: with s = 2, Sigma = 4, slack
      // entry 8 and row entry 1, the row becomes 1 + 2 * 8 / 4 = 5.
      r += b->xB[pos] * rs;
    }
    rowRhs[size_t(i)] = r;
  }
  if (b->cone.K > 0) {
    const int off = l.nx + b->numIneqRows;
    double* pc = barrierNewtonWork(zq, &x.coneWork, &x.coneWorkLen, b->cone.N);
    if (l.aug)
      std::copy(full + off, full + off + b->cone.N, pc);
    else
      SOConeMultiplyToP2Inv(zq, full + off, pc);
    for (int c = 0; c < b->cone.N; ++c) rowRhs[size_t(l.coneBegin + c)] += pc[size_t(c)];
  }
  for (int i = 0; i < l.m; ++i) {
    // Every row is kept, eliminated or not, because recoverFullSolution needs the values of rows
    // missing from the compact system.
    x.elimRhs[i] = rowRhs[size_t(i)];
    if (l.unknown[size_t(i)] >= 0) compact[l.unknown[size_t(i)]] = rowRhs[size_t(i)];
  }
  if (l.form == kFormBounds)
    for (int j = 0; j < b->numBndRows; ++j) {
      const double a = barrierBoundCoef(b, j);
      // The bound row's multiplier is bndInv * (a * x - elimRhs); its constant part moves to the
      // variable's entry. With a = 1, bndInv = 2 and elimRhs = 3 this adds 6.
      compact[b->bndVar[j]] += a * x.bndInv[j] * x.elimRhs[l.bndBegin + j];
    }
  if (l.form == kFormIneqs)
    for (int64_t e = 0; e < b->jacNnz; ++e) {
      const int row = b->jacRowB[e], col = b->jacColB[e];
      // The same elimination for general rows: adds A_E^T D times the row values, entry by entry.
      if (col < l.nx && b->agElimRow[row]) compact[col] += b->jacValB[e] * x.elimD[row] * x.elimRhs[row];
    }
}

void recoverFullSolution(ZQ_context* zq, double* work, const double* fullRhs, double* solution) {
  ZqBarrier* b = zq->bar;
  ZqKktNewton& x = b->kktx;
  const Layout l = layout(zq);
  double* lam = solution + l.np;
  // Multipliers come first, since the slack and cone parts below are computed from them.
  // Eliminated rows start at 0 and are filled in by the form's own formula.
  for (int i = 0; i < l.m; ++i) lam[i] = l.unknown[size_t(i)] >= 0 ? work[l.unknown[size_t(i)]] : 0.0;
  if (l.form == kFormBounds)
    for (int j = 0; j < b->numBndRows; ++j) {
      const double a = barrierBoundCoef(b, j);
      // With a = 1, bndInv = 2, elimRhs = 3 and a compact value of 5, the multiplier is 2 * (5 -
      // 3) = 4.
      lam[l.bndBegin + j] = x.bndInv[j] * (a * work[b->bndVar[j]] - x.elimRhs[l.bndBegin + j]);
    }
  if (l.form == kFormIneqs) {
    double* ax = barrierNewtonWork(zq, &x.rowWork, &x.rowWorkLen, l.m);
    elimProducts(b, work, ax);
    for (int i = 0; i < l.m; ++i)
      if (b->agElimRow[i]) lam[i] = x.elimD[i] * (ax[size_t(i)] - x.elimRhs[i]);
  }
  if (solution != work) std::copy(work, work + l.nx, solution);
  for (int t = 0; t < b->numSlacks; ++t) {
    const int row = t < b->numIneqRows ? l.eqEnd + t : l.bndBegin + (t - b->numIneqRows);
    const int pos = barrierSlackPos(b, t);
    // Inverse of the slack elimination: with slack entry 8, s = 2, multiplier 3 and Sigma = 4, the
    // step is (8 + 6) / 4 = 3.5. The augmented system has no Sigma to divide by.
    const double d = fullRhs[pos] + b->xB[pos] * lam[row];
    solution[pos] = l.aug ? d : d / b->slackSigma[t];
  }
  if (b->cone.K > 0) {
    const int off = l.nx + b->numIneqRows, N = b->cone.N;
    double* s = barrierNewtonWork(zq, &x.coneWork, &x.coneWorkLen, N);
    for (int c = 0; c < N; ++c) s[size_t(c)] = fullRhs[off + c] + lam[l.coneBegin + c];
    if (l.aug)
      std::copy(s, s + N, solution + off);
    else
      SOConeMultiplyToP2Inv(zq, s, solution + off);
  }
}

void computeResidual(ZQ_context* zq, int /*mode*/, int /*n*/, const double* rhs, const double* x,
                     double* r) {
  // The residual is taken against the assembled compact matrix, regularisation included, so
  // refinement corrects solver error and not the perturbation. The size comes from the KKT
  // storage, not from the argument n.
  symResidual(kktMatrix(zq), rhs, x, r);
}

void barrierKKTsolve(ZQ_context* zq, double* /*spare*/, double* x, double* lambda, double* v,
                     double* q, double* best, double* w, int refinement, int fromLimitedMemory) {
  ZqBarrier* b = zq->bar;
  ZqKktSystem& k = b->kkt;
  ZqKktNewton& kx = b->kktx;
  const int np = b->numPrimal, m = b->numCons;
  const int code = zq->tail.linsys_solver[kKkt];
  kx.replaced = 0;
  kx.passes = 0;
  kx.bestRatio = kNoBest;
  LinsysTimer timer(zq, kZqWallKktSolve);
  if (code == kSolverDense) {
    denseSolve(zq, x, lambda, v);
    return;
  }
  // Here the base matrix is sigma times the identity, so a scaling and the limited-memory
  // correction give the step without any factors.
  if (m == 0 && lbfgs(zq) && !fromLimitedMemory) {
    if (b->lbfgsSigma != 1.0 && b->lbfgsSigma != 0.0) cdscal(zq, np, 1.0 / b->lbfgsSigma, v, 1);
    ZqLmKkt& l = b->lm;
    if (zq->qn && l.KiU) lmKKTsolve(zq, &l.ld, &l.N, l.A, l.KiU, l.V, v, zq->qn->col);
    std::copy(v, v + np, x);
    return;
  }
  // This also rewrites the barrier's negPivots. N is read afterwards because the factorisation may
  // switch form.
  if (kx.earlyStopped) barrierKKTfactor(zq, k.n + 1);
  const int N = k.n;
  if (kx.factorsUnusable) {
    // Nothing usable to solve with: a zero step, every entry counted.
    std::fill(v, v + np + m, 0.0);
    std::fill(x, x + np, 0.0);
    std::fill(lambda, lambda + m, 0.0);
    kx.replaced = N;
    return;
  }
  // The solve's work in the Newton record: the full right-hand side, the
  // residual and the compact solution.
  double* rhsCopy = barrierNewtonWork(zq, &kx.solveWork, &kx.solveWorkLen, int64_t(np) + m + 2 * int64_t(N));
  double* r = rhsCopy + np + m;
  double* compact = r + N;
  // v is overwritten by the compact solution, yet the expansion still needs the full right-hand
  // side.
  std::copy(v, v + np + m, rhsCopy);
  if (k.form == kFormFull || !barrierHasSlacks(b))
    std::copy(v, v + N, q);
  else
    formCompactRHS(zq, v, q);
  std::copy(q, q + N, w);
  // The floor of 1 makes the test absolute for small right-hand sides: a norm of 1e-3 with a
  // residual of 1e-7 gives ratio 1e-7 and stops.
  const double rho0 = std::max(1.0, cdnrm2(zq, N, q, 1));
  ZqLinSysWork* ws = zq->tail.linsys[kLinsysKktBarrier - 1];
  const ZqSysMatrix a = kktMatrix(zq);
  double bestRatio = kNoBest;
  for (;;) {
    const int st = directSolve(zq, ws, code, a, w);
    ++kx.passes;
    ++kx.solverCalls;
    if (code == kSolverMa57 && st != 0) summIP(zq, "MA57CD: KKT INFO[0]=%lld\n", (long long)st);
    // Counted over all passes, so an entry that fails in two of them counts twice.
    for (int i = 0; i < N; ++i)
      if (!std::isfinite(w[i])) {
        w[i] = 0.0;
        ++kx.replaced;
      }
    // The first pass yields the solution itself; later passes solve for the residual in w and add
    // the correction.
    if (kx.passes == 1)
      std::copy(w, w + N, v);
    else
      for (int i = 0; i < N; ++i) v[i] += w[i];
    const int steps = refinementSteps(zq, code, refinement);
    if (steps < 1) break;
    computeResidual(zq, 0, N, q, v, r);
    const double ratio = cdnrm2(zq, N, r, 1) / rho0;
    if (ratio <= kStopRatio) break;
    // The raised counter feeds refinementSteps in the next pass and the repair ladder of later
    // factorisations.
    if (!k.holdsAug) ++k.regularize_kkt;
    // A correction that does not lower the ratio is undone by going back to the saved iterate.
    if (kx.passes >= 2 && ratio >= bestRatio) {
      std::copy(best, best + N, v);
      break;
    }
    bestRatio = ratio;
    std::copy(v, v + N, best);
    std::copy(r, r + N, w);
    // The first solve is not a refinement step: steps = 2 allows passes 1, 2 and 3.
    if (kx.passes > steps) {
      std::copy(best, best + N, v);
      break;
    }
  }
  // A pass that meets kStopRatio does not update bestRatio: ratios of 1e-3 and then 1e-8 record
  // 1e-3.
  kx.bestRatio = bestRatio;
  if (k.form != kFormFull) {
    // The compact solution leaves v first, since the expansion writes v's multiplier part while
    // still reading compact entries.
    std::copy(v, v + N, compact);
    recoverFullSolution(zq, compact, rhsCopy, v);
  }
  // The correction acts on the expanded vector. Solves made for the correction itself skip it and
  // get the plain factorised system.
  if (lbfgs(zq) && !fromLimitedMemory) {
    ZqLmKkt& l = b->lm;
    if (zq->qn && l.KiU) lmKKTsolve(zq, &l.ld, &l.N, l.A, l.KiU, l.V, v, zq->qn->col);
  }
  std::copy(v, v + np, x);
  for (int i = 0; i < m; ++i) lambda[i] = -v[np + i];
  // After a single pass bestRatio may still be kNoBest, so the pass count must be tested as well.
  if (kx.passes > 1 && bestRatio > kSwitchRatio && (k.form == kFormBounds || k.form == kFormIneqs))
    b->formSwitchRequest = 1;
}

void solveKKTnullSpace(ZQ_context* zq, int ntot, int m, int rank, double* work1, double* work2,
                       const double* Y, const double* Z, const double* R, const double* L,
                       const double* bx, const double* bc, double* x, double* lambda) {
  ZqBarrier* b = zq->bar;
  // Dimension of the null space, and so the order of the Cholesky factor L.
  const int k = std::max(ntot - rank, 0);
  const int one = 1;
  int info = 0;
  auto applyH = [&](const double* in, double* out) {
    const int nx = b->numBarVars;
    std::fill(out, out + ntot, 0.0);
    if (lbfgs(zq)) {
      for (int i = 0; i < nx; ++i) out[i] = b->lbfgsSigma * in[i];
    } else {
      for (int64_t e = 0; e < b->hessNnzB; ++e) {
        const int r = b->hessRowB[e], c = b->hessColB[e];
        out[r] += b->hessValB[e] * in[c];
        // Each off-diagonal entry is stored once and stands for both triangles.
        if (r != c) out[c] += b->hessValB[e] * in[r];
      }
    }
    for (int t = 0; t < b->numSlacks; ++t) {
      const int pos = barrierSlackPos(b, t);
      out[pos] = b->slackSigma[t] * in[pos];
    }
  };
  auto report = [&](int st) {
    if (st != 0) summIPout(zq, "*** KKT null space error %d\n", st);
  };
  if (m == 0) {
    std::copy(bx, bx + ntot, x);
    if (k > 0) cdpotrs(zq, 2, &k, &one, L, &k, x, &k, &info);
    report(info);
    return;
  }
  // x_R = Y u with R1^T u = P^T bc (u in work2).
  double* u = work2;
  // Forward substitution, as R1^T is lower triangular. With R1 rows (2, 1) and (0, 4) and permuted
  // bc (4, 10): u = 4 / 2 = 2, then (10 - 1 * 2) / 4 = 2. qrPerm counts from 1, and entries of bc
  // beyond the rank are not used.
  for (int i = 0; i < rank; ++i) {
    double s = bc[b->qrPerm[i] - 1];
    for (int j = 0; j < i; ++j) s -= R[j + int64_t(i) * ntot] * u[j];
    u[i] = s / R[i + int64_t(i) * ntot];
  }
  std::fill(x, x + ntot, 0.0);
  for (int j = 0; j < rank; ++j) cdaxpy(zq, ntot, u[j], Y + int64_t(j) * ntot, 1, x, 1);
  // p = (L L')^-1 Z'(bx - H x_R); x = x_R + Z p.
  if (k > 0) {
    applyH(x, work1);
    for (int i = 0; i < ntot; ++i) work1[i] = bx[i] - work1[i];
    // u may be overwritten here, because x already holds its contribution.
    for (int j = 0; j < k; ++j) work2[j] = cddot(zq, ntot, Z + int64_t(j) * ntot, 1, work1, 1);
    cdpotrs(zq, 2, &k, &one, L, &k, work2, &k, &info);
    report(info);
    for (int j = 0; j < k; ++j) cdaxpy(zq, ntot, work2[j], Z + int64_t(j) * ntot, 1, x, 1);
  }
  // R1 (P^T lambda) = Y'(H x - bx); rows beyond the rank 0 (c and P^T
  // lambda in work2).
  applyH(x, work1);
  for (int i = 0; i < ntot; ++i) work1[i] -= bx[i];
  double* c = work2;
  double* lp = work2 + rank;
  for (int i = 0; i < rank; ++i) c[i] = cddot(zq, ntot, Y + int64_t(i) * ntot, 1, work1, 1);
  std::fill(lp, lp + m, 0.0);
  // Back substitution from the last pivot up: with the same R1 and c = (5, 8), 8 / 4 = 2 and then
  // (5 - 1 * 2) / 2 = 1.5.
  for (int i = rank - 1; i >= 0; --i) {
    double s = c[i];
    for (int j = i + 1; j < rank; ++j) s -= R[i + int64_t(j) * ntot] * lp[j];
    lp[i] = s / R[i + int64_t(i) * ntot];
  }
  for (int i = 0; i < m; ++i) lambda[b->qrPerm[i] - 1] = lp[i];
}

void formReducedHess(ZQ_context* zq, const double* Z, double* M) {
  ZqBarrier* b = zq->bar;
  const int ntot = b->numPrimal, m = b->numCons;
  const int k = ntot - b->qrRank;
  if (k < 1) return;
  if (k > b->redHessCap) {
    // Tested before the reallocation, since redHess may move and the comparison would then fail.
    const bool own = M == b->redHess;
    // A quarter of headroom, capped at the full order: k = 100 with ntot = 110 gives 110, not 125.
    b->redHessCap = std::min<int64_t>(k + k / 4, ntot);
    zql_malloc_double(zq, &b->redHess, b->redHessCap * b->redHessCap);
    zql_malloc_double(zq, &b->redHessWork, b->redHessCap * b->redHessCap);
    if (own) M = b->redHess;
  }
  // Without constraints no basis is applied: the reduced Hessian is the Hessian itself, with both
  // triangles filled.
  if (m == 0) {
    std::fill(M, M + int64_t(k) * k, 0.0);
    if (lbfgs(zq)) {
      for (int i = 0; i < k; ++i) M[i + int64_t(i) * k] = b->lbfgsSigma;
      return;
    }
    for (int64_t e = 0; e < b->hessNnzB; ++e) {
      const int r = b->hessRowB[e], c = b->hessColB[e];
      M[r + int64_t(c) * k] += b->hessValB[e];
      if (r != c) M[c + int64_t(r) * k] += b->hessValB[e];
    }
    return;
  }
  // W receives H Z column by column, so that one matrix product then gives Z' H Z.
  double* W = barrierNewtonWork(zq, &b->kktx.denseWork, &b->kktx.denseWorkLen, int64_t(ntot) * k);
  const int nx = b->numBarVars;
  for (int j = 0; j < k; ++j) {
    const double* z = Z + int64_t(j) * ntot;
    double* wj = W + int64_t(j) * ntot;
    if (lbfgs(zq))
      for (int i = 0; i < nx; ++i) wj[i] = b->lbfgsSigma * z[i];
    else
      multiplyHv(zq, 0, nx, b->hessNnzB, b->hessValB, b->hessRowB, b->hessColB, z, wj);
    for (int t = 0; t < b->numSlacks; ++t) {
      const int pos = barrierSlackPos(b, t);
      wj[pos] = b->slackSigma[t] * z[pos];
    }
  }
  const int tr = 2, nt = 1;
  const double one = 1.0, zero = 0.0;
  cdgemm(zq, &tr, &nt, &k, &k, &ntot, &one, Z, &ntot, W, &ntot, &zero, M, &k);
}

void updateReducedHess(ZQ_context* /*zq*/, int k, double* M, double shift) {
  // M is packed with k rows per column: for k = 3 the shift goes to entries 0, 4 and 8.
  for (int i = 0; i < k; ++i) M[i + int64_t(i) * k] += shift;
}

int factorReducedHess(ZQ_context* zq, int k, double* L) {
  int info = 0;
  if (k > 0) cdpotrf(zq, 2, &k, L, &k, &info);
  // Comes after the Cholesky step because the correction's solves use this factor.
  if (lbfgs(zq)) barrierLmUpdate(zq);
  return info;
}

namespace {

int kktSolveForEval(ZQ_context* zq, double* rhs) {
  ZqBarrier* b = zq->bar;
  // Only a barrier with a factorised KKT system can answer.
  if (!b || (b->kkt.n == 0 && zq->tail.linsys_solver[kKkt] != kSolverDense)) return 0;
  // On the dense path kkt.n may be 0; one entry is still reserved for each of the three work
  // vectors.
  const int np = b->numPrimal, m = b->numCons, N = std::max(b->kkt.n, 1);
  ZqKktNewton& kx = b->kktx;
  double* x = barrierNewtonWork(zq, &kx.evalWork, &kx.evalWorkLen, int64_t(np) + m + 3 * int64_t(N));
  double* lam = x + np;
  double* q = lam + m;
  // The solution comes back in rhs, which must hold np + m entries. The final 1 marks a
  // limited-memory solve, so that barrierKKTsolve does not apply the correction again.
  barrierKKTsolve(zq, nullptr, x, lam, rhs, q, q + N, q + 2 * N, 0, 1);
  return 0;
}

}  // namespace

void barrierRegisterKKTsolve(ZQ_context* zq) { zq->routines.kkt_solve = kktSolveForEval; }
