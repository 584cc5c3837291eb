// AUG system: factorisation with regularisation and pivoting repairs, the
// solve with refinement, the compact right-hand side and the recovery.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/direct_calls.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/kkt_system.h"
#include "interior/linsys/linsys_debug.h"
#include "linalg/linsys_work.h"
#include "linalg/blas.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// Factorises the augmented system and solves with it. A factorisation analyses the pattern when it
// is marked as needed, then repeats after a repair such as added regularisation, a raised pivot
// threshold or another solver. A solve folds the slack, cone and eliminated-row parts into a
// compact right-hand side, refines the solution against the stored matrix and expands it again.
// formCompactRHS leaves elimRhs behind for recoverFullSolution, so the two must run as a pair on
// the same form and weights. A poor solve in the bounds form sets a flag that the next
// barrierAUGformAndFactor acts on.
constexpr int kAug = 0;
constexpr double kPivotFloor = 1e-15;
// Refinement ends once the residual norm, divided by the larger of 1 and the norm of the
// right-hand side, is at or below this.
constexpr double kStopRatio = 1e-6;
constexpr double kLeaveBoundsRatio = 1e-4;
constexpr int kHybridLimit = 10000;

// A view that shares the system's arrays and owns nothing; it must be made anew after
// barrierAUGswitchForm, which frees and reallocates them.
ZqSysMatrix augMatrix(ZQ_context* zq) {
  ZqAugSystem& a = zq->bar->aug;
  ZqSysMatrix m{};
  m.n = a.n;
  m.nz = a.ne;
  m.start = a.rowStart;
  m.idx = a.colIdx;
  m.idx64 = a.colIdx64;
  m.coordRow = a.rowIdx;
  m.coordCol = a.colIdx;
  m.values = a.values;
  m.linsysID = 0;
  m.n11 = zq->bar->numBarVars;
  m.kind = kLinsysAugBarrier;
  return m;
}

[[noreturn]] void augFailure(ZQ_context* zq, int status) {
  zql_printf(zq, "ERROR: Linear solver failed on the augmented system (status %d).\n", status);
  zqFail(zq, ZQ_RC_LINEAR_SOLVER_ERR);
}

bool hasSlackOrCone(const ZqBarrier* b) { return b->numSlacks + b->coneDim > 0; }

// Slack (or cone) unknown of a constraint row in the primal vector and
// whether the row has one.
int primalOfRow(const ZqBarrier* b, int row) {
  // Rows run equalities, inequalities, cones, fixed rows, bounds. With 4 variables, 2 equality, 3
  // inequality, 0 cone and 1 fixed row, row 3 maps to 4 + 1 = 5, fixed row 5 to -1 and the first
  // bound row 6 to 4 + 3 = 7.
  const int ineqEnd = b->numEqRows + b->numIneqRows, coneEnd = ineqEnd + b->coneDim;
  const int bndBegin = b->numRows + b->numFixRows;
  if (row >= b->numEqRows && row < ineqEnd) return b->numBarVars + (row - b->numEqRows);
  if (row >= ineqEnd && row < coneEnd) return b->numBarVars + b->numIneqRows + (row - ineqEnd);
  if (row >= bndBegin) return b->numBarVars + b->numIneqRows + b->coneDim + (row - bndBegin);
  return -1;
}

bool isConeRow(const ZqBarrier* b, int row) {
  const int ineqEnd = b->numEqRows + b->numIneqRows;
  return row >= ineqEnd && row < ineqEnd + b->coneDim;
}

}  // namespace

void barrierAUGformAndFactor(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (b->numCons <= 0 || zq->tail.linsys_solver[kAug] == kSolverDense) return;
  // Either flag asks to give up the bounds form. The switch happens here, before assembly, because
  // it discards the storage and the factors.
  if (b->linsysFormAUG == kFormBounds && (b->aug.leaveBoundsSolve || b->aug.leaveBoundsCG)) {
    barrierAUGswitchForm(zq, kFormSlacks);
    // barrierAUGswitchForm clears leaveBoundsSolve but not this flag; left set, it would force
    // another switch if the bounds form came back.
    b->aug.leaveBoundsCG = 0;
    summIPout(zq, "***Updated AUG linear system...\n");
  }
  barrierAUGform(zq, 1);
  barrierAUGfactor(zq);
}

// Expects values from barrierAUGform. The loop ends by a return or a failure; retryAllowed,
// pivotingTried and fellBack let each repair run at most once per call, which bounds the number of
// rounds.
void barrierAUGfactor(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqAugSystem& a = b->aug;
  ZqKktSystem& k = b->kkt;
  int* code = &zq->tail.linsys_solver[kAug];
  if (*code == kSolverDense || a.n == 0) return;
  ZqLinSysWork* w = barrierLinsysWorkspace(zq, kLinsysAugBarrier);
  // The tolerance shrinks with the larger of the two errors and is capped at 1e-12: an error of
  // 1e-2 gives 1e-12, an error of 1e-6 gives 1e-14.
  if (*code == kSolverMa57) w->cntl[1] = std::min(1e-8 * std::max(b->feasErr, b->optErr), 1e-12);
  bool retryAllowed = true, pivotingTried = false, fellBack = false;
  a.failed = 0;
  for (;;) {
    if (a.analysisNeeded) {
      if (zq->zq_linsolver_fn && !fellBack) {
        // Storage depends on the solver code, so taking up the host's callback rebuilds the system
        // in the same form and fills in its values again.
        if (*code != kSolverHost) {
          *code = kSolverHost;
          barrierAUGswitchForm(zq, a.form);
          barrierAUGform(zq, 1);
        }
        w = barrierLinsysWorkspace(zq, kLinsysAugBarrier);
        int rc = 0;
        {
          LinsysTimer timer(zq, kZqWallAugAnalyze);
          rc = directAnalyse(zq, w, kSolverHost, augMatrix(zq));
        }
        // The callback declined with a linear-solver error: choose a built-in code (for hybrid, by
        // presolved size), rebuild for it and go round again. fellBack keeps the callback from
        // being tried a second time, and the rebuild has marked the analysis as needed.
        if (rc == ZQ_RC_LINEAR_SOLVER_ERR) {
          const int ls = zq->eff.linsolver;
          if (ls == optWord("linsolver", "hybrid"))
            *code = int64_t(zq->pre_n) + zq->pre_m < kHybridLimit ? kSolverMa27 : kSolverMa57;
          else
            *code = ls;
          barrierAUGswitchForm(zq, a.form);
          barrierAUGform(zq, 1);
          w = barrierLinsysWorkspace(zq, kLinsysAugBarrier);
          fellBack = true;
          continue;
        }
        if (rc < 0) handleLinSolverCBError(zq, 0);
      } else {
        int st = 0;
        {
          LinsysTimer timer(zq, kZqWallAugAnalyze);
          st = directAnalyse(zq, w, *code, augMatrix(zq));
        }
        if (*code == kSolverMa57 && st != 0) summIP(zq, "MA57AD: AUG INFO[0]=%lldd\n", (long long)st);
        if (st < 0) {
          summIP(zq, "*** AUG analyze failed with status %d (factoraug)\n", st);
          a.analysisNeeded = 0;
          a.status = st;
          a.failed = 1;
          augFailure(zq, st);
        }
        if (st > 0) summIP(zq, "*** AUG analyze warning status %d (factoraug)\n", st);
      }
      a.analysisNeeded = 0;
    }
    zq->neg_pivot_limit = a.n + 1;
    ZqFactorOutcome out{};
    {
      LinsysTimer timer(zq, kZqWallAugFactor);
      out = directFactor(zq, w, *code, augMatrix(zq), 0);
    }
    a.status = out.status;
    // For the host's solver the outcome is just recorded in a.status; the repairs below act on the
    // built-in codes.
    if (*code == kSolverHost) return;
    if (*code == kSolverMa27) b->kktx.factorStorage = std::max(b->kktx.factorStorage, w->info[8] + 2 * w->info[9]);
    if (*code == kSolverPardiso && out.status != 0) {
      const int64_t* iparm = w->pardiso.iparm;
      if (iparm[29] > 0)
        summIP(zq, " WARNING: %lld zero or negative pivots found in AA Pardiso factorization\n",
               (long long)iparm[29]);
      if (iparm[13] > 0)
        summIP(zq, " WARNING: %lld perturbed pivots found in AA Pardiso factorization\n", (long long)iparm[13]);
      summIP(zq, "Error detected during PARDISO factorization: %lld\n", (long long)out.status);
    }
    const bool singular = out.singular || out.pivotTrouble;
    // A positive deltaE means the matrix was already regularised, so assembling it again this way
    // would bring nothing new. regularizeNowAUG adds the term for this one assembly; once
    // regularize_aug exceeds 2, barrierAUGform adds it without being asked. Starting from 0, that
    // takes three such repairs.
    if (singular && k.regularize_aug <= 2 && a.deltaE <= 0.0 && retryAllowed) {
      ++k.regularize_aug;
      b->regularizeNowAUG = 1;
      // MA97 and MA86 keep the pivot threshold in their control record, the other codes in
      // cntl[0]. It is raised only from zero or below, so a positive setting stays.
      double* piv = (*code == kSolverMa97 || *code == kSolverMa86) ? &w->control.u : &w->cntl[0];
      if (*code != kSolverPardiso && *piv <= 0.0) *piv = kPivotFloor;
      summIPout(zq, "*** Singular AUG matrix: pivot = %e, regularize_aug = %d\n",
                *code == kSolverPardiso ? 0.0 : *piv, k.regularize_aug);
      barrierAUGform(zq, 1);
      b->regularizeNowAUG = 0;
      retryAllowed = false;
      continue;
    }
    // Reached when the regularising repair did not apply. A change of icntl[6] goes back through
    // the analysis; if it was already 1, a new factorisation with the raised threshold is enough.
    // Clearing retryAllowed also rules out the regularising repair for the rest of this call.
    if (*code == kSolverMa57 && (out.status == -5 || out.status == -6) && !pivotingTried) {
      if (w->icntl[6] != 1) {
        w->icntl[6] = 1;
        a.analysisNeeded = 1;
      }
      w->cntl[0] = std::max(w->cntl[0], kPivotFloor);
      retryAllowed = false;
      pivotingTried = true;
      summIP(zq, "Enable pivoting for AA: # of sign changes=%lld, status=%lld, pivot=%e\n",
             (long long)w->info[25], (long long)w->info[0], w->cntl[0]);
      continue;
    }
    if (out.status < 0) {
      summIP(zq, "*** AUG factorization failed with status %d (factoraug)\n", out.status);
      a.failed = 1;
      augFailure(zq, out.status);
    }
    if (out.status > 0) summIP(zq, "*** AUG factorization warning status %d (factoraug)\n", out.status);
    return;
  }
}

// Builds the compact right-hand side in work: variables first, then the constraint rows the form
// keeps. work needs room for numBarVars + numCons entries even when rows are eliminated, because
// they are compacted afterwards.
void formCompactRHS(ZQ_context* zq, const double* rp, const double* rc, double* work) {
  ZqBarrier* b = zq->bar;
  ZqAugSystem& a = b->aug;
  const int nx = b->numBarVars, m = b->numCons, bndBegin = b->numRows + b->numFixRows;
  std::copy(rp, rp + nx, work);
  std::copy(rc, rc + m, work + nx);
  for (int i = 0; i < m; ++i) {
    const int p = primalOfRow(b, i);
    if (p < 0) continue;
    // Eliminates the slack unknown by adding its right-hand side times the slack, or unscaled for
    // a cone row. With rc = 1, slack 0.5 and rp = 4 the row becomes 3.
    work[nx + i] += isConeRow(b, i) ? rp[p] : b->xB[p] * rp[p];
  }
  if (a.form == kFormBounds)
    for (int64_t e = 0; e < b->jacNnz; ++e) {
      const int row = b->jacRowB[e], col = b->jacColB[e];
      if (col >= nx || row < bndBegin) continue;
      // Relies on a bound row having a single entry among the variables, so the row is handled
      // once. An entry 2 with weight 4 and row value 3 adds 24 to the variable's right-hand side;
      // the value 3 is kept for the recovery.
      a.elimRhs[row] = work[nx + row];
      work[col] += b->jacValB[e] * a.elimW[row] * a.elimRhs[row];
    }
  if (a.form == kFormIneqs) {
    // All eliminated values must be saved before the compaction below overwrites their places.
    for (int i = 0; i < m; ++i)
      if (b->agElimRow[i]) a.elimRhs[i] = work[nx + i];
    for (int64_t e = 0; e < b->jacNnz; ++e) {
      const int row = b->jacRowB[e], col = b->jacColB[e];
      if (col < nx && b->agElimRow[row]) work[col] += b->jacValB[e] * a.elimW[row] * a.elimRhs[row];
    }
    int q = nx;
    // Moves the kept rows together in ascending order; q never passes nx + i, so no value is
    // overwritten before it is read.
    for (int i = 0; i < m; ++i)
      if (!b->agElimRow[i]) work[q++] = work[nx + i];
  }
}

// Reverses formCompactRHS: first the multipliers of eliminated rows, then the slack and cone
// unknowns. rp must still hold the original right-hand side, because the slack part is rebuilt
// from it.
void recoverFullSolution(ZQ_context* zq, double* work, const double* rp, double* x, double* y) {
  ZqBarrier* b = zq->bar;
  ZqAugSystem& a = b->aug;
  const int nx = b->numBarVars, m = b->numCons, np = b->numPrimal;
  const int bndBegin = b->numRows + b->numFixRows;
  if (a.form == kFormBounds)
    for (int64_t e = 0; e < b->jacNnz; ++e) {
      const int row = b->jacRowB[e], col = b->jacColB[e];
      if (col >= nx || row < bndBegin) continue;
      // Multiplier of the eliminated row, weight times (J x - r). Entry 2, weight 4, saved value 3
      // and a solution of 5 give 4 * (10 - 3) = 28.
      work[nx + row] = a.elimW[row] * (b->jacValB[e] * work[col] - a.elimRhs[row]);
    }
  if (a.form == kFormIneqs) {
    int kept = 0;
    for (int i = 0; i < m; ++i) kept += b->agElimRow[i] ? 0 : 1;
    int q = nx + kept - 1;
    // Spreads the kept multipliers from the back. With rows 1 and 2 of three kept, placing row 1
    // first would overwrite the value meant for row 2.
    for (int i = m - 1; i >= 0; --i)
      if (!b->agElimRow[i]) work[nx + i] = work[q--];
    double* t = a.rowWork;
    std::fill(t, t + m, 0.0);
    for (int64_t e = 0; e < b->jacNnz; ++e) {
      const int row = b->jacRowB[e], col = b->jacColB[e];
      if (col < nx && b->agElimRow[row]) t[row] += b->jacValB[e] * work[col];
    }
    for (int i = 0; i < m; ++i)
      if (b->agElimRow[i]) work[nx + i] = -a.elimW[i] * (a.elimRhs[i] - t[i]);
  }
  if (!hasSlackOrCone(b)) {
    std::copy(work, work + np, x);
    std::copy(work + np, work + np + m, y);
    return;
  }
  std::copy(work, work + nx, x);
  std::copy(rp + nx, rp + np, x + nx);
  for (int i = 0; i < m; ++i) {
    const int p = primalOfRow(b, i);
    // Slack unknown from its own equation: right-hand side 4, slack 0.5 and multiplier 6 give 4 +
    // 3 = 7.
    if (p >= 0) x[p] += isConeRow(b, i) ? work[nx + i] : b->xB[p] * work[nx + i];
  }
  std::copy(work + nx, work + nx + m, y);
}

void barrierAUGsolve(ZQ_context* zq, double* x, double* y, const double* rp, const double* rc,
                     double* work, double* w1, double* w2, double* w3, int refine) {
  ZqBarrier* b = zq->bar;
  ZqAugSystem& a = b->aug;
  const int np = b->numPrimal, m = b->numCons;
  a.replaced = 0;
  a.passes = 0;
  a.bestRatio = 1e20;
  // With shared storage the KKT system does the solve. Its multipliers come back with the opposite
  // sign to this routine's, hence the negation.
  if (b->kkt.shared) {
    std::copy(rp, rp + np, work);
    std::copy(rc, rc + m, work + np);
    barrierKKTsolve(zq, nullptr, x, y, work, w1, w2, w3, refine, 0);
    for (int i = 0; i < m; ++i) y[i] = -y[i];
    a.replaced = b->kktx.replaced;
    a.passes = b->kktx.passes;
    a.bestRatio = b->kktx.bestRatio;
    return;
  }
  if (m <= 0 || a.n == 0) return;
  // A change of form since the last factorisation (the direct step switches
  // both systems before it may give way to a conjugate-gradient step) left
  // the system without factors: form and factorise it at this iterate.
  if (a.analysisNeeded && zq->tail.linsys_solver[kAug] != kSolverDense) {
    barrierAUGform(zq, 1);
    barrierAUGfactor(zq);
  }
  LinsysTimer timer(zq, kZqWallAugSolve);
  const int N = a.n, code = zq->tail.linsys_solver[kAug];
  if (!hasSlackOrCone(b)) {
    std::copy(rp, rp + np, work);
    std::copy(rc, rc + m, work + np);
  } else {
    formCompactRHS(zq, rp, rc, work);
  }
  ZqLinSysWork* w = barrierLinsysWorkspace(zq, kLinsysAugBarrier);
  const ZqSysMatrix mat = augMatrix(zq);
  if (code == kSolverPardiso && b->pardisoIterative) refine = 0;
  double rho = 1.0, best = 1e20;
  double* sol = work;
  // During refinement w1 keeps the right-hand side, w2 the best solution so far and w3 the vector
  // solved in place: first the right-hand side, later the residual, which turns into the
  // correction.
  if (refine > 0) {
    std::copy(work, work + N, w1);
    // The floor of 1 makes the test absolute for small right-hand sides: a norm of 200 with
    // residual 1e-4 gives 5e-7 and stops, a norm of 0.01 gives 1e-4 and goes on.
    rho = std::max(1.0, cdnrm2(zq, N, work, 1));
    std::copy(work, work + N, w3);
    sol = w3;
  }
  for (;;) {
    const int st = directSolve(zq, w, code, mat, sol);
    ++a.passes;
    if (code == kSolverMa57 && st != 0) summIP(zq, "MA57CDb: AUG INFO[0]=%lld\n", (long long)st);
    // A NaN or infinity would spread through the residual and the recovery, so it becomes 0 and is
    // counted in replaced for the caller.
    for (int i = 0; i < N; ++i)
      if (!std::isfinite(sol[i])) {
        sol[i] = 0.0;
        ++a.replaced;
      }
    if (refine <= 0) break;
    if (a.passes == 1)
      std::copy(w3, w3 + N, work);
    else
      for (int i = 0; i < N; ++i) work[i] += w3[i];
    symResidual(mat, w1, work, w3);
    const double ratio = cdnrm2(zq, N, w3, 1) / rho;
    if (ratio <= kStopRatio) break;
    if (a.passes == 1 || ratio < best) {
      best = ratio;
      std::copy(work, work + N, w2);
    }
    // refine = 2 allows three solves. If none met the stop ratio, the best solution is restored,
    // since a later correction may have made it worse.
    if (a.passes < refine + 1) continue;
    std::copy(w2, w2 + N, work);
    break;
  }
  a.bestRatio = best;
  recoverFullSolution(zq, work, rp, x, y);
  // This only sets a request. The form must not change here, because the current factors belong to
  // it; the next barrierAUGformAndFactor makes the switch.
  if (a.passes >= 2 && best > kLeaveBoundsRatio && a.form == kFormBounds) a.leaveBoundsSolve = 1;
}
