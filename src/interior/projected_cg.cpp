// Projected conjugate gradients with refined projections.
#include "interior/projected_cg.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "interior/bar_eval_h.h"
#include "interior/barrier.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/kkt_system.h"
#include "linalg/linsys_work.h"
#include "interior/linsys/precond.h"
#include "linalg/blas.h"
#include "linalg/icfs.h"
#include "linalg/jacobian_qr.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"
#include "runtime/profile.h"

// Runs a conjugate gradient loop in which projectedCG takes a projected residual z from
// projectWith and a curvature product from hessianTimes, then updates x, r and the direction p
// until a stop test sets the status. Helpers choose between barrier and active-set services by the
// PcgSetting that settingOf derives on entry. The products rho and rhoPrev live in ZqPcgState
// outside the call, so that a solve can be resumed. This table starts out empty and its slots are
// called without a null test, so an active-set run needs it filled first.
ZqPcgActiveSetCalls zqPcgActiveSetCalls = {};

namespace {

constexpr double kEpsMeasure = 2.220446049250313e-14;  // refinement starts above
constexpr double kEpsDone = 2.220446049250313e-16;     // and stops at or below
constexpr int kMaxRefine = 7;

// What one call needs to know about the running algorithm.
struct PcgSetting {
  bool barrier;      // algorithm 1 or 2
  bool direct;       // algorithm 1
  bool precond;      // preconditioned variant
  bool qr;           // dense QR projections
  bool shiftInit;    // barrier computing its initial point with bar_initpt 1
  int base;          // index base of J
};

PcgSetting settingOf(ZQ_context* zq) {
  // All flags start false, so precond and shiftInit stay off for active-set algorithms and while
  // no barrier block exists.
  PcgSetting s{};
  const int alg = zq->eff.algorithm;
  s.direct = alg == optWord("algorithm", "direct");
  s.barrier = s.direct || alg == optWord("algorithm", "cg");
  s.base = s.barrier ? 0 : 1;
  s.qr = zq->eff.linsolver == optWord("linsolver", "qr");
  if (s.barrier && zq->bar) {
    const ZqBarrier* b = zq->bar;
    // Without a formed factor the projections stay the augmented solves.
    s.precond = zq->opt.cg_precond == optWord("cg_precond", "chol") && b->barrierMode != 3 && b->precond.formed;
    s.shiftInit = b->shiftInitPoint && zq->eff.bar_initpt == optWord("bar_initpt", "convex");
  }
  return s;
}

ZqPcgState& stateOf(ZQ_context* zq, const PcgSetting& s) {
  if (s.barrier) return zq->bar->cgx.pcg;
  return *zqPcgActiveSetCalls.state(zq);
}

void markTrouble(ZQ_context* zq, const PcgSetting& s) {
  // Only the barrier has this flag; for active-set runs the call does nothing.
  if (s.barrier) zq->bar->cgProjInaccurate = 1;
}

double augPivotTolerance(ZQ_context* zq, const PcgSetting& s) {
  if (!s.barrier) return zqPcgActiveSetCalls.augPivotTol(zq);
  return barrierAugPivotTolerance(zq);
}

// (z, y) := solution of [I J'; J 0] (z, y) = (rp, rc).
void augmentedSolve(ZQ_context* zq, const PcgSetting& s, int N, int m, const double* rp, const double* rc,
                    double* z, double* y, double* stacked, double* aw1, double* aw2, double* aw3) {
  if (s.barrier) {
    ZqBarrier* b = zq->bar;
    if (s.qr) {
      const int np = b->numPrimal;
      // The dense QR route works from rp alone: one call gives the projection z, the other the
      // multipliers y, and rc is not passed on.
      QRprojection(zq, np, b->numCons, b->qrRank, b->denseJac, b->denseMat, np, b->densePiv1, b->denseVec1,
                   b->denseWork, int(b->denseLwork), rp, z);
      QRleastSquaresSolve(zq, np, b->numCons, b->qrRank, b->denseJac, np, b->densePiv1, b->denseVec1,
                          b->denseWork, int(b->denseLwork), rp, y);
      return;
    }
    barrierAUGsolve(zq, z, y, rp, rc, stacked, aw1, aw2, aw3, 1);
    return;
  }
  if (s.qr) {
    zqPcgActiveSetCalls.qrProject(zq, rp, z, y);
    return;
  }
  std::copy(rp, rp + N, stacked);
  std::copy(rc, rc + m, stacked + N);
  // The solve works in place, so the right-hand side is packed as N entries followed by m, and z
  // and y are read back from the same offsets.
  zqPcgActiveSetCalls.augSolve(zq, stacked, 0, 1);
  std::copy(stacked, stacked + N, z);
  std::copy(stacked + N, stacked + N + m, y);
}

// e := J z and the relative error of the projection.
double projectionError(ZQ_context* zq, const PcgSetting& s, int N, int m, int64_t nnzJ, const double* jVal,
                       const int* jRow, const int* jCol, const double* rowNorm, const double* z, double* e) {
  const double zn = cdnrm2(zq, N, z, 1);
  if (zn == 0.0) {
    // A zero z would divide by zero below; e is cleared because the refinement loop reads it.
    std::fill(e, e + m, 0.0);
    return 0.0;
  }
  multiplyAv(zq, s.base, N, m, nnzJ, jVal, jRow, jCol, z, e);
  double worst = 0.0;
  // The error is relative to both the row and z: a residual of 3e-9 in a row of norm 3 with ||z||
  // = 10 gives 1e-10, enough to start refinement. A row of negligible norm counts as 1e16 instead
  // of being divided by.
  for (int i = 0; i < m; ++i) worst = std::max(worst, rowNorm[i] > 1e-15 ? std::fabs(e[i]) / rowNorm[i] : 1e16);
  return worst / zn;
}

// The preconditioner of the barrier's CG step applied to r (numBarVars
// variables followed by the slacks).
void applyPreconditioner(ZQ_context* zq, const double* r, double* z, double* rhs, double* zHat, double* a) {
  ZqBarrier* b = zq->bar;
  ZqPrecond& p = b->precond;
  const int nx = b->numBarVars, ms = b->numSlacks;
  std::copy(r, r + nx + ms, rhs);
  // rhs_x += Js' r_s: slack k of row i of the preconditioner sits at nx + i.
  for (int64_t k = 0; k < p.nnzI; ++k) rhs[p.colI[k]] += p.scaled[k] * r[nx + p.rowI[k]];
  const int lower = 1, upper = 2;
  // First half of the solve with B = LL': rhs becomes L^-1 rhs. The second half, with L', follows
  // below.
  dstrsol_(&nx, p.lVal, p.lDiag, p.lColStart, p.lRow, rhs, &lower);
  const bool dense = p.hasEq && p.mq >= 1 && p.nnzE >= 1;
  // The half-solved vector is kept because the equality correction is subtracted at this stage,
  // before L' is applied.
  if (dense) std::copy(rhs, rhs + nx, zHat);
  dstrsol_(&nx, p.lVal, p.lDiag, p.lColStart, p.lRow, rhs, &upper);
  if (dense) {
    // a := A_E B^-1 rhs, then a := G^-1 a. These are the multipliers that take the equality rows'
    // part out of the result.
    multiplyAv(zq, 0, nx, p.mq, p.nnzE, p.valE, p.rowE, p.colE, rhs, a);
    barrierAWsolveQR(zq, a);
  }
  std::copy(rhs, rhs + nx, z);
  if (dense) {
    // zHat := L^-1 rhs - W a, with column i of W starting at i * nx. The L' solve after it gives
    // B^-1 (rhs - A_E' a), which satisfies A_E z = 0 when G is well conditioned and L is accurate.
    for (int i = 0; i < p.mq; ++i) cdaxpy(zq, nx, -a[i], p.W + int64_t(i) * nx, 1, zHat, 1);
    dstrsol_(&nx, p.lVal, p.lDiag, p.lColStart, p.lRow, zHat, &upper);
    std::copy(zHat, zHat + nx, z);
  }
  // The slack part is summed entry by entry from the finished variable part, so it has to start at
  // zero and come last.
  std::fill(z + nx, z + nx + ms, 0.0);
  for (int64_t k = 0; k < p.nnzI; ++k) z[nx + p.rowI[k]] += p.scaled[k] * z[p.colI[k]];
}

void projectWith(ZQ_context* zq, const PcgSetting& s, int N, int m, int64_t nnzJ, const double* jVal,
                 const int* jRow, const int* jCol, const double* rowNorm, const double* r, double* z, double* y,
                 double* xHat, double* f, double* rhs, double* dy, double* e, double* zeroBlock, double* stacked,
                 double* aw1, double* aw2, double* aw3, int* pivotRequest) {
  // This path does no refinement and leaves y untouched; xHat and dy only serve as scratch.
  if (s.precond) {
    applyPreconditioner(zq, r, z, rhs, xHat, dy);
    return;
  }
  // Without rows the null space is the whole space, so the projection is the identity.
  if (m == 0) {
    std::copy(r, r + N, z);
    return;
  }
  std::copy(r, r + N, rhs);
  std::fill(zeroBlock, zeroBlock + m, 0.0);
  augmentedSolve(zq, s, N, m, rhs, zeroBlock, z, y, stacked, aw1, aw2, aw3);
  double eps = projectionError(zq, s, N, m, nnzJ, jVal, jRow, jCol, rowNorm, z, e);
  // For an exact projection r'z equals ||z||^2, so a negative value means that rounding error
  // dominates and refinement is needed even if eps is small.
  double rz = cddot(zq, N, r, 1, z, 1);
  if (!(eps > kEpsMeasure || rz < 0.0)) return;
  for (int step = 0; step < kMaxRefine; ++step) {
    // f := rhs - z - J'y, second block -e.
    multiplyATv(zq, s.base, N, m, nnzJ, jVal, jRow, jCol, y, xHat);
    for (int j = 0; j < N; ++j) f[j] = rhs[j] - z[j] - xHat[j];
    // e still holds J z from the latest projectionError call, so its negative is what the second
    // block lacks.
    for (int i = 0; i < m; ++i) e[i] = -e[i];
    augmentedSolve(zq, s, N, m, f, e, xHat, dy, stacked, aw1, aw2, aw3);
    cdaxpy(zq, N, 1.0, xHat, 1, z, 1);
    cdaxpy(zq, m, 1.0, dy, 1, y, 1);
    eps = projectionError(zq, s, N, m, nnzJ, jVal, jRow, jCol, rowNorm, z, e);
    rz = cddot(zq, N, r, 1, z, 1);
    if (eps <= kEpsDone && rz >= 0.0) return;
  }
  // When the refinement steps run out, the last z is still used; only an error above 1e-4 is
  // reported.
  if (eps > 1e-4) {
    markTrouble(zq, s);
    // A larger tolerance is requested only while the current one is at most 0.5. The request is
    // set here but never cleared, so the caller has to reset it.
    if (augPivotTolerance(zq, s) <= 0.5) *pivotRequest = 1;
  }
}

// x := x + tau p with ||x + tau p|| = Delta.
void toBoundary(ZQ_context* zq, int N, double delta2, double* x, const double* p) {
  // tau is the larger root of ||x + tau p||^2 = delta2. With x = (3, 0), p = (0, 2) and delta2 =
  // 25, d = 16 * 4 = 64 and tau = 8 / 4 = 2, which gives (3, 4) of norm 5.
  const double xx = cddot(zq, N, x, 1, x, 1), pp = cddot(zq, N, p, 1, p, 1), xp = cddot(zq, N, x, 1, p, 1);
  double d = (delta2 - xx) * pp + xp * xp;
  if (d < 0.0) {
    // With d at zero, tau = -xp / pp, the point of the line closest to the origin.
    d = 0.0;
    if (zq->opt.debug == optWord("debug", "problem")) zql_printf(zq, "ERROR: negative square root!\n");
  }
  const double tau = pp > 0.0 ? (std::sqrt(d) - xp) / pp : 0.0;
  cdaxpy(zq, N, tau, p, 1, x, 1);
}

int hessianTimes(ZQ_context* zq, const PcgSetting& s, int N, int64_t* nnzH, void* h1, void* h2, void* h3,
                 void* h4, const double* p, double* h) {
  if (s.barrier) return barrierComputeHv(zq, zq->bar->xB, zq->bar->lambdaB, p, h);
  return zqPcgActiveSetCalls.computeHv(zq, 7, N, nnzH, h1, h2, h3, h4, p, h);
}

bool timeUp(ZQ_context* zq) {
  const float cpu = getElapsedTimeCPU(zq->profile, kZqCpuSolve);
  return cpu >= zq->opt.maxtimecpu || getElapsedTime(zq->profile, kZqWallSolve) >= zq->opt.maxtime_real;
}

}  // namespace

double barrierAugPivotTolerance(ZQ_context* zq) {
  const ZqLinSysWork* w = barrierLinsysWorkspace(zq, kLinsysAugBarrier);
  const int code = zq->tail.linsys_solver[0];  // the AUG system's solver
  // These two solvers keep the tolerance in their control record, the others in the first entry of
  // cntl.
  if (code == kSolverMa97 || code == kSolverMa86) return w->control.u;
  return w->cntl[0];
}

int pcgIterationLimit(const ZQ_context* zq, int N, int m) {
  const bool direct = zq->eff.algorithm == optWord("algorithm", "direct");
  // d is the dimension of the null space when J has full row rank.
  const int d = N - m;
  const int cgMax = zq->opt.cg_maxit;
  // The loop stops once its count exceeds the limit, hence the minus one: N = 10, m = 4 and
  // cg_maxit 5 give a limit of 4, so the solve ends at iteration 5.
  if (cgMax >= 1) return direct ? std::min(d, cgMax - 1) : std::min(2 * d, cgMax - 1);
  if (direct) return std::min(d, zq->pclass.isConvex == 1 ? 10 : 100);
  return 2 * d;
}

void project_r(ZQ_context* zq, int N, int m, int64_t nnzJ, const double* jVal, const int* jRow, const int* jCol,
               const double* rowNorm, void* /*ignored*/, const double* r, double* z, double* y, double* xHat,
               double* f, double* rhs, double* dy, double* e, double* zeroBlock, double* stacked, double* aw1,
               double* aw2, double* aw3, int* pivotRequest) {
  // The setting is derived afresh, so a single projection takes the same route as those inside
  // projectedCG.
  const PcgSetting s = settingOf(zq);
  projectWith(zq, s, N, m, nnzJ, jVal, jRow, jCol, rowNorm, r, z, y, xHat, f, rhs, dy, e, zeroBlock, stacked, aw1,
              aw2, aw3, pivotRequest);
}

int projectedCG(ZQ_context* zq, int /*n*/, int N, int m, int64_t nnzJ, const double* jVal, double delta2,
                const int* jRow, const int* jCol, const double* rowNorm, double* h, void* ignored, double* x,
                const double* g, int* status, const double* lambda, int64_t* nnzH, void* h1, void* h2, void* h3,
                void* h4, double* tolerance, double* firstIter, double* xHat, double* f, double* rhs, double* r,
                double* z, double* p, double* dy, double* e, double* y, double* zeroBlock, double* stacked,
                double* aw1, double* aw2, double* aw3, int* pivotRequest, int* iterCount) {
  const PcgSetting s = settingOf(zq);
  ZqPcgState& st = stateOf(zq, s);
  const int kMax = pcgIterationLimit(zq, N, m);
  auto project = [&] {
    projectWith(zq, s, N, m, nnzJ, jVal, jRow, jCol, rowNorm, r, z, y, xHat, f, rhs, dy, e, zeroBlock, stacked,
                aw1, aw2, aw3, pivotRequest);
  };
  // A resumed solve skips the whole setup, so x, r, p, firstIter, the tolerance, the iteration
  // count and the stored state must still hold what the earlier call left.
  if (*status == kPcgContinue) {
    *status = kPcgRunning;
  } else {
    // Start: x = 0 and r = -g.
    *status = kPcgRunning;
    *iterCount = 0;
    st.addJtLambda = !(s.shiftInit || s.precond);
    std::fill(x, x + N, 0.0);
    // firstIter is defined from the start, so an exit before any step leaves it at zero.
    std::copy(x, x + N, firstIter);
    for (int j = 0; j < N; ++j) r[j] = -g[j];
    // The barrier's r gains J' lambda unless the start shifts or a
    // preconditioner is in use.
    if (s.barrier && st.addJtLambda && (zq->opt.cg_precond == 0 || zq->bar->barrierMode == 3) && m > 0) {
      multiplyATv(zq, 0, N, m, nnzJ, jVal, jRow, jCol, lambda, xHat);
      cdaxpy(zq, N, 1.0, xHat, 1, r, 1);
    }
    // Projected residual z, first direction p = z and rho = r'z.
    project();
    std::copy(z, z + N, p);
    st.rho = st.rhoPrev = cddot(zq, N, r, 1, z, 1);
    // A negative, huge or tiny rho ends at once (a negative one may ask for
    // a larger pivot tolerance).
    const double rho = st.rho;
    if (rho < 0.0) {
      markTrouble(zq, s);
      if (rho < -1e-8 && augPivotTolerance(zq, s) <= 0.5) *pivotRequest = 1;
    }
    // From 1e20 up to 1e100 the solve goes on with only the trouble flag raised.
    if (rho >= 1e20) markTrouble(zq, s);
    // The sign test comes first, so the square root is never taken of a negative rho.
    if (rho < 0.0 || rho >= 1e100 || std::sqrt(rho) < 1e-10) {
      if (rho >= 1e100) *pivotRequest = 1;
      *status = kPcgNothing;
      return 0;
    }
    // The stop tolerance.
    *tolerance = s.shiftInit ? std::max(1e-6 * std::sqrt(rho), 1e-10) : std::sqrt(rho) * zq->opt.cg_stoptol;
  }
  int result = 0;
  for (;;) {
    // h = H p.
    ++*iterCount;
    // A failed product returns with the status still kPcgRunning, so the return value must be
    // tested before the status.
    if (hessianTimes(zq, s, N, nnzH, h1, h2, h3, h4, p, h) != 0) return 1;
    // Negative curvature: to the trust-region boundary.
    const double kappa = cddot(zq, N, p, 1, h, 1);
    // Zero curvature belongs here too, since the step length below divides by kappa.
    if (kappa <= 0.0) {
      // With a shifted start x stays at the last accepted iterate, which is zero in the first
      // iteration.
      if (!s.shiftInit) toBoundary(zq, N, delta2, x, p);
      *status = kPcgNegCurvature;
      break;
    }
    // Step length; a step that leaves the trust region stops on the boundary.
    const double alpha = st.rho / kappa;
    // The trial point goes to xHat so that x is still the last point inside the region if
    // toBoundary has to start from it.
    for (int j = 0; j < N; ++j) xHat[j] = x[j] + alpha * p[j];
    if (cddot(zq, N, xHat, 1, xHat, 1) >= delta2) {
      toBoundary(zq, N, delta2, x, p);
      *status = kPcgBoundary;
      break;
    }
    // Accept the step.
    std::copy(xHat, xHat + N, x);
    if (*iterCount == 1) std::copy(x, x + N, firstIter);
    // This exit comes before the residual update and the stop tests, so r and z still belong to
    // the previous point.
    if (s.direct && zq->bar->cgx.oneIteration) return 0;
    // Residual update and its projection.
    cdaxpy(zq, N, -alpha, h, 1, r, 1);
    // The projection uses xHat as work space, so the trial point must have been copied to x before
    // this.
    project();
    if (!s.shiftInit) {
      if (!s.precond) {
        // Replacing r by its projection keeps the part in the range of J' from building up and
        // swamping r'z; the product below is then z'z, which cannot be negative.
        std::copy(z, z + N, r);
      } else {
        const ZqBarrier* b = zq->bar;
        for (int i = 0; i < b->numSlacks; ++i) {
          const int k = b->numBarVars + i;
          const double sk = b->xB[k];
          // The preconditioned path sets no multipliers, so the slack ones are formed here as z /
          // s - r and need a non-zero slack: z = 6, s = 2, r = 1 gives 12 / 4 - 1 = 2.
          y[i] = (z[k] * sk) / (sk * sk) - r[k];
        }
      }
    }
    // New rho; a grown residual goes back to the first iterate.
    const double rhoNew = cddot(zq, N, r, 1, z, 1);
    if (rhoNew < 0.0) {
      markTrouble(zq, s);
      // With rho at zero the convergence test below passes for any non-negative tolerance, so a
      // negative product ends the solve as converged, with the trouble flag raised in the barrier
      // case.
      st.rho = 0.0;
    } else {
      st.rho = rhoNew;
      if (st.rho >= 1e20) {
        markTrouble(zq, s);
        std::copy(firstIter, firstIter + N, x);
        *status = kPcgResidualGrew;
        break;
      }
    }
    // Stop tests: convergence, the iteration limit, the time limit.
    if (*tolerance >= std::sqrt(st.rho)) {
      *status = kPcgConverged;
      break;
    }
    if (*iterCount > kMax) {
      // In exact arithmetic conjugate gradients need at most as many steps as the null space has
      // dimensions, so a longer run points to lost accuracy.
      if (*iterCount > N - m) markTrouble(zq, s);
      *status = kPcgIterLimit;
      break;
    }
    if (timeUp(zq)) {
      *status = kPcgTimeLimit;
      result = -1;
      break;
    }
    // Next direction.
    const double beta = st.rho / st.rhoPrev;
    // rhoPrev must take r'z before rho is overwritten below, because the next beta divides by it.
    // A fall of rho from 4 to 1 gives beta = 0.25.
    st.rhoPrev = st.rho;
    for (int j = 0; j < N; ++j) p[j] = z[j] + beta * p[j];
    // The next step length uses z'p, which equals r'z in exact arithmetic because z is orthogonal
    // to the old direction; beta keeps using r'z through rhoPrev.
    if (!s.precond) st.rho = cddot(zq, N, z, 1, p, 1);
  }
  // Boundary and negative-curvature exits in the first iteration skip the copy inside the loop, so
  // the first iterate is recorded here.
  if (*iterCount == 1) std::copy(x, x + N, firstIter);
  (void)ignored;
  return result;
}
