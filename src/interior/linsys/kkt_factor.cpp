// KKT factorisation with inertia control: analysis when the structure is
// new, factorisation under the negative-pivot limit, the regularisation and
// pivoting ladders, and the fall-back from the host routine.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/failure.h"
#include "eval/quasi_newton.h"
#include "interior/barrier.h"
#include "interior/linsys/direct_calls.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_internal.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/kkt_system.h"
#include "interior/linsys/linsys_debug.h"
#include "linalg/linsys_work.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

// Factorises the assembled barrier KKT matrix and leaves its status and negative-pivot count for
// the caller's inertia test. barrierKKTfactor loops: it analyses when the structure is marked new,
// factorises, and on a singular or badly pivoted matrix raises the regularisation, reassembles and
// tries again. The state that steers the loop lives in the barrier's kkt and kktx records, so the
// regularisation counters outlast one call. The limited-memory data is refreshed last, because its
// correction relies on solves with the new factors.
constexpr int kKkt = 1;
// Pivot threshold put in place of a zero or negative one once a factorisation has run into
// trouble; a larger setting is kept.
constexpr double kPivotFloor = 1e-15;

bool lbfgs(const ZQ_context* zq) { return zq->eff.hessopt == optWord("hessopt", "lbfgs"); }

}  // namespace

// The matrix of the KKT storage as the solver calls see it.
ZqSysMatrix kktMatrix(ZQ_context* zq) {
  ZqKktSystem& k = zq->bar->kkt;
  // The view holds pointers into the KKT storage, not copies, so it is built afresh for each call
  // and must not be kept across a change of form.
  ZqSysMatrix a{};
  a.n = k.n;
  a.nz = k.nz;
  a.start = k.colStart;
  a.idx = k.rowIdx;
  a.idx64 = k.rowIdx64;
  a.coordRow = k.rowIdx;
  a.coordCol = k.colIdx;
  a.values = k.values;
  a.linsysID = k.shared ? 0 : 1;
  a.n11 = zq->bar->numBarVars;
  a.kind = kLinsysKktBarrier;
  return a;
}

void barrierLmUpdate(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqLmKkt& l = b->lm;
  if (!zq->qn || !l.S || !l.KiU) return;
  lmKKTupdate(zq, &l.n, &l.lmsize, &l.a, &l.ld, &l.N, l.S, l.Y, l.M, l.A, l.KiU, l.V, l.work,
              &b->lbfgsSigma, zq->qn->col, zq->qn->head);
}

void barrierKKTfactor(ZQ_context* zq, int limit) {
  ZqBarrier* b = zq->bar;
  ZqKktSystem& k = b->kkt;
  ZqKktNewton& x = b->kktx;
  // Without constraint rows the limited-memory system is sigma times the identity plus a
  // correction, so nothing is factorised here; barrierKKTsolve divides by sigma instead.
  if (b->numCons == 0 && lbfgs(zq)) {
    barrierLmUpdate(zq);
    return;
  }
  int* code = &zq->tail.linsys_solver[kKkt];
  // The dense path factorises in factorReducedHess, which also refreshes the limited-memory data.
  if (*code == kSolverDense) return;
  int r = 0;
  bool fellBack = false;
  x.factorsUnusable = 0;
  x.earlyStopped = 0;
  ZqFactorOutcome out{};
  for (;;) {
    ZqLinSysWork* w = zq->tail.linsys[kLinsysKktBarrier - 1];
    if (k.analysisNeeded) {
      if (zq->zq_linsolver_fn && !fellBack) {
        if (*code != kSolverHost) {
          *code = kSolverHost;
          // The form is set up again for the host solver, so the values must be reassembled and w
          // fetched anew before the analysis uses them.
          barrierKKTswitchForm(zq, k.form);
          barrierKKTform(zq, 1);
          w = zq->tail.linsys[kLinsysKktBarrier - 1];
        }
        int rc = 0;
        {
          LinsysTimer timer(zq, kZqWallKktAnalyze);
          rc = directAnalyse(zq, w, kSolverHost, kktMatrix(zq));
        }
        ++x.analyses;
        if (rc == ZQ_RC_LINEAR_SOLVER_ERR) {
          // After a solver error from the host routine, the configured solver takes over, or MA57
          // for hybrid. analysisNeeded is still set, so the next pass analyses with the new
          // solver, and fellBack keeps that pass from going back to the host.
          const int ls = zq->eff.linsolver;
          *code = ls == optWord("linsolver", "hybrid") ? kSolverMa57 : ls;
          barrierKKTswitchForm(zq, k.form);
          barrierKKTform(zq, 1);
          fellBack = true;
          continue;
        }
        if (rc < 0) handleLinSolverCBError(zq, k.shared ? 0 : 1);
        k.analysisNeeded = 0;
      } else {
        int st = 0;
        {
          LinsysTimer timer(zq, kZqWallKktAnalyze);
          st = directAnalyse(zq, w, *code, kktMatrix(zq));
        }
        ++x.analyses;
        if (*code == kSolverMa57 && st != 0) summIP(zq, "MA57AD: KKT INFO[0]=%lld\n", (long long)st);
        k.analysisNeeded = 0;
        if (st < 0) {
          summIP(zq, "*** KKT analyze failed with status %d (barrierKKTfactor))\n", st);
          x.status = st;
          x.factorsUnusable = 1;
          // n pivots cannot give n + 1 negative ones, so this count exceeds every expected count
          // up to n and the caller's inertia test fails.
          b->negPivots = int64_t(k.n) + 1;
          return;
        }
        if (st > 0) summIP(zq, "*** KKT analyze warning status %d (barrierKKTfactor)\n", st);
      }
    }
    // For linear programs and bfgs the caller's limit is replaced by one that cannot be exceeded:
    // with n = 10 the limit is 11.
    const bool noLimit = zq->pclass.is_lp || zq->eff.hessopt == optWord("hessopt", "bfgs");
    const int effLimit = noLimit ? k.n + 1 : limit;
    zq->neg_pivot_limit = effLimit;
    k.negPivotLimit = effLimit;
    // The exponent is rounded up: a regCandidate of 3e-8 gives -log10 = 7.52, stored as 8.
    if (*code == kSolverPardiso && w->pardiso.iparm[9] >= 0 && k.regCandidate > 0.0)
      w->pardiso.iparm[9] = int64_t(std::ceil(-std::log10(k.regCandidate)));
    if (*code == kSolverMa97 && zq->opt.linsolver_scaling == optWord("linsolver_scaling", "dynamic") &&
        k.regKKT > 0.0 && !k.holdsAug)
      w->control.scaling = 1;
    {
      LinsysTimer timer(zq, kZqWallKktFactor);
      out = directFactor(zq, w, *code, kktMatrix(zq), 1);
    }
    if (*code == kSolverMa27) x.factorStorage = std::max(x.factorStorage, w->info[8] + 2 * w->info[9]);
    if (*code == kSolverPardiso && out.status != 0) {
      const int64_t* iparm = w->pardiso.iparm;
      if (iparm[29] > 0)
        summIP(zq, " WARNING: %lld zero or negative pivots found in WA Pardiso factorization\n",
               (long long)iparm[29]);
      if (iparm[13] > 0)
        summIP(zq, " WARNING: %lld perturbed pivots found in WA Pardiso factorization\n", (long long)iparm[13]);
      summIP(zq, "Error detected during PARDISO factorization (WA): %lld\n", (long long)out.status);
    }
    ++x.factorisations;
    // The host's result is taken as it is; the repairs below apply to the built-in solvers only.
    if (*code == kSolverHost) break;
    const bool T = out.singular || out.pivotTrouble;
    const bool A = k.holdsAug != 0;
    // The augmented system gets at most one regularisation repair per run of r. The KKT form
    // alternates first level (r 0 to 1) and second level (r back to 0): with constraints and both
    // counters at 0, the sixth repair brings both to 3 and ends the ladder, or it ends sooner once
    // regKKT and pertH are both positive.
    const bool giveUp =
        A ? (k.regularize_aug > 2 || k.regAUG > 0.0 || r > 0 || !T)
          : ((k.regularize_kkt > 2 && k.secondLevel > 2) || (k.regKKT > 0.0 && k.pertH > 0.0) ||
             r > 1 || !T);
    if (!giveUp) {
      // With no constraints beyond bounds the first level counts as already spent, so a KKT-form
      // repair goes straight to the second level.
      if (b->numCons == 0 || zq->pclass.is_bound_constrained) {
        ++k.regularize_kkt;
        ++r;
      }
      if (r > 0 && !A) {
        ++k.secondLevel;
        r = 0;
        b->regularizeNowKKT = 1;
      } else {
        ++r;
        if (A) {
          ++k.regularize_aug;
          b->regularizeNowAUG = 1;
        } else {
          ++k.regularize_kkt;
          b->regularizeNowKKT = 1;
        }
      }
      if (*code == kSolverMa27 || *code == kSolverMa57) {
        if (w->cntl[0] <= 0.0) w->cntl[0] = kPivotFloor;
        summIPout(zq, "*** Singular KKT matrix: pivot = %e, regularize_kkt = %d\n", w->cntl[0],
                  k.regularize_kkt);
      } else if (*code == kSolverMa97 || *code == kSolverMa86) {
        if (w->control.u <= 0.0) w->control.u = kPivotFloor;
        summIPout(zq, "*** Singular KKT matrix: pivot = %e, regularize_kkt = %d\n", w->control.u,
                  k.regularize_kkt);
      }
      if (*code == kSolverMa57 && w->icntl[6] > 1) {
        summIP(zq, "Enable pivoting for WA: KKT singular\n");
        w->icntl[6] = 1;
        // Changing the pivoting mode calls for a new analysis before the next factorisation.
        k.analysisNeeded = 1;
        w->cntl[0] = std::max(w->cntl[0], kPivotFloor);
      }
      // The regularizeNow flags speak only to this assembly; they are cleared right after it so
      // that later assemblies do not regularise because of them.
      barrierKKTform(zq, 1);
      b->regularizeNowKKT = 0;
      b->regularizeNowAUG = 0;
      continue;
    }
    // MA57 ends with -5 or -6 on a zero pivot or a sign change when it runs without pivoting.
    // Pivoting is turned on and the same values are factorised again; the icntl[6] test lets this
    // happen only once.
    if (*code == kSolverMa57 && (out.status == -5 || out.status == -6) && w->icntl[6] != 1) {
      w->icntl[6] = 1;
      k.analysisNeeded = 1;
      w->cntl[0] = std::max(w->cntl[0], kPivotFloor);
      r = 0;
      b->regularizeNowKKT = 0;
      b->regularizeNowAUG = 0;
      summIP(zq, "Enable pivoting for WA: # of sign changes=%lld, status=%lld, pivot=%e\n",
             (long long)w->info[25], (long long)w->info[0], w->cntl[0]);
      continue;
    }
    if (out.status < 0)
      summIP(zq, "*** KKT factorization failed with status %d (barrierKKTfactor)\n", out.status);
    else if (out.status > 0)
      summIP(zq, "*** KKT factorization warning status %d (barrierKKTfactor)\n", out.status);
    break;
  }
  x.status = out.status;
  b->negPivots = out.negEig;
  // Zero pivots of code 6 leave usable factors (the pivots are fixed up);
  // every other negative status leaves none.
  const bool usable = *code == kSolverPardiso && (out.status == -4 || out.status == -7);
  if (out.status < 0 && !usable) {
    // No repair cured the failure: the inertia test sees a wrong count and a
    // solve on these factors gives a zero step.
    x.factorsUnusable = 1;
    b->negPivots = int64_t(k.n) + 1;
  } else if (*code == kSolverMa57 && out.negEig > zq->neg_pivot_limit) {
    // The count passed the limit, so barrierKKTsolve must factorise again with limit n + 1 before
    // it uses these factors.
    x.earlyStopped = 1;
  }
  if (lbfgs(zq)) barrierLmUpdate(zq);
}
