// Calling sequences of the barrier systems' solvers.
#include "interior/linsys/direct_calls.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "linalg/linsys_work.h"
#include "interior/linsys/outside_solvers.h"
#include "linalg/linsolver_bridge.h"
#include "linalg/ma27.h"
#include "linalg/ma57.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

constexpr double kStaticPivot = 1.1102230246251565e-16;  // 2^-53

int64_t grown(const ZQ_context* zq, int64_t need) {
  const int d = zq->growth_divisor > 0 ? zq->growth_divisor : 4;
  return need + need / d;
}

void ensureSolveWork(ZQ_context* zq, ZqLinSysWork* w, int64_t need) {
  if (w->lw >= need && w->w) return;
  w->lw = std::max<int64_t>(need, 1);
  zql_malloc_double(zq, &w->w, w->lw);
}

void ensureLen(ZQ_context* zq, int64_t** p, int64_t* len, int64_t need) {
  if (*len >= need && *p) return;
  *len = std::max<int64_t>(need, 1);
  zql_malloc_hslint(zq, p, *len);
}

}  // namespace

int directAnalyse(ZQ_context* zq, ZqLinSysWork* w, int code, const ZqSysMatrix& a) {
  const int64_t n = a.n, nz = a.nz;
  switch (code) {
    case kSolverMa27: {
      w->factorsHeld = 0;
      ensureLen(zq, &w->keep, &w->lkeep, 3 * n);
      ensureLen(zq, &w->iwork, &w->liwork, 2 * n);
      const int64_t iflag = 0;
      double ops = 0.0;
      zql_ma27ad_(&n, &nz, a.coordRow, a.coordCol, w->iw, &w->liw, w->keep, w->iwork, &w->nsteps,
                  &iflag, w->icntl, w->cntl, w->info, &ops);
      const int st = int(w->info[0]);
      if (st < 0) return st;
      if (w->liw < w->info[5]) {
        w->liw = grown(zq, w->info[5]);
        zql_malloc_hslint(zq, &w->iw, w->liw);
      }
      if (w->la < w->info[4]) {
        w->la = grown(zq, w->info[4]);
        zql_malloc_double(zq, &w->a, w->la);
      }
      return st;
    }
    case kSolverMa57: {
      w->factorsHeld = 0;
      ensureLen(zq, &w->keep, &w->lkeep, 5 * n + nz + std::max(n, nz) + 42);
      ensureLen(zq, &w->iwork, &w->liwork, 5 * n);
      zql_ma57ad_(&n, &nz, a.coordRow, a.coordCol, &w->lkeep, w->keep, w->iwork, w->icntl, w->info,
                  w->rinfo);
      const int st = int(w->info[0]);
      if (st < 0) return st;
      if (w->la < w->info[8]) {
        w->la = grown(zq, w->info[8]);
        zql_malloc_double(zq, &w->a, w->la);
      }
      if (w->liw < w->info[9]) {
        w->liw = grown(zq, w->info[9]);
        zql_malloc_hslint(zq, &w->iw, w->liw);
      }
      return st;
    }
    case kSolverPardiso:
      pardisoCall(zq, w, 11, a.n, a.start, a.idx64, nullptr, nullptr);
      return int(w->pardiso.error);
    case kSolverMa97:
      ma97Analyse(zq, w, a.n, w->colStart32, a.idx);
      return w->sinfo.flag;
    case kSolverMa86:
      ma86Analyse(zq, w, a.n, w->colStart32, a.idx);
      return w->sinfo.flag;
    case kSolverHost: {
      const int rc = ZQCBlinsolver(zq, a.linsysID, ZQ_LINSOLVER_PHASE_ANALYZE, a.n, a.n11, a.idx,
                                   a.start, const_cast<double*>(a.values), nullptr, nullptr,
                                   nullptr);
      return rc;
    }
    default:
      return 0;
  }
}

int ma57SpaceLadder(ZQ_context* zq, ZqLinSysWork* w, int64_t n) {
  const int64_t st = w->info[0];
  if (st != -3 && st != -4 && st != 10 && st != 11) return 0;
  auto lowerThreshold = [&] {
    if (w->ma57_space_failures == 2) w->cntl[0] = std::min(w->cntl[0], 1e-10);
    if (w->ma57_space_failures == 5) w->cntl[0] = std::min(w->cntl[0], 1e-12);
  };
  auto growFact = [&](int64_t len) {
    const int64_t old = w->la;
    zql_malloc_double(zq, &w->a, len);
    w->la = len;
    const int64_t ic = 0;
    int64_t info[kMa57Info] = {};
    zql_ma57ed_(&n, &ic, w->keep, w->a, &old, w->a, &w->la, w->iw, &w->liw, w->iw, &w->liw, info);
  };
  auto growIfact = [&](int64_t len) {
    const int64_t old = w->liw;
    zql_malloc_hslint(zq, &w->iw, len);
    w->liw = len;
    const int64_t ic = 1;
    int64_t info[kMa57Info] = {};
    zql_ma57ed_(&n, &ic, w->keep, w->a, &w->la, w->a, &w->la, w->iw, &old, w->iw, &w->liw, info);
  };
  if (st == -3) {
    ++w->ma57_space_failures;
    lowerThreshold();
    if (w->ma57_space_failures == 11) {
      w->cntl[3] = kStaticPivot;
    } else {
      growFact(grown(zq, std::max(w->info[16], w->la)));
    }
  } else if (st == 10) {
    ++w->ma57_space_failures;
    lowerThreshold();
    if (w->ma57_space_failures == 10) {
      w->icntl[7] = 0;
      w->cntl[3] = kStaticPivot;
    } else {
      growFact(grown(zq, w->la));
    }
  } else if (st == -4) {
    growIfact(grown(zq, std::max(w->info[17], w->liw)));
  } else {
    growIfact(grown(zq, w->liw));
  }
  return 1;
}

ZqFactorOutcome directFactor(ZQ_context* zq, ZqLinSysWork* w, int code, const ZqSysMatrix& a,
                             int kktSystem) {
  ZqFactorOutcome o{};
  const int64_t n = a.n, nz = a.nz;
  switch (code) {
    case kSolverMa27: {
      std::copy(a.values, a.values + nz, w->a);
      zql_ma27bd_(&n, &nz, a.coordRow, a.coordCol, w->a, &w->la, w->iw, &w->liw, w->keep,
                  &w->nsteps, &w->maxfrt, w->iwork, w->icntl, w->cntl, w->info, zq, a.kind);
      // The routine may have grown the workspace's arrays.
      w->factorsHeld = 1;
      o.status = int(w->info[0]);
      o.singular = o.status == 3;
      o.pivotTrouble = o.status == -5;
      o.negEig = w->info[14];
      return o;
    }
    case kSolverMa57: {
      if (!w->perm) zql_malloc_hslint(zq, &w->perm, std::max<int64_t>(w->liwork, std::max<int64_t>(n, 1)));
      do {
        zql_ma57bd_(&n, &nz, a.values, w->a, &w->la, w->iw, &w->liw, &w->lkeep, w->keep, w->perm,
                    w->icntl, w->cntl, w->info, w->rinfo, zq);
      } while (ma57SpaceLadder(zq, w, n));
      w->factorsHeld = 1;
      o.status = int(w->info[0]);
      o.singular = o.status == 4;
      o.pivotTrouble = o.status == -5;
      o.negEig = w->info[23];
      return o;
    }
    case kSolverPardiso: {
      const int64_t err = pardisoCall(zq, w, 22, a.n, a.start, a.idx64, a.values, nullptr);
      o.status = int(err);
      o.negEig = w->pardiso.iparm[22];
      o.pivotTrouble = w->pardiso.iparm[29] > 0 || err == -4 || err == -7;
      return o;
    }
    case kSolverMa97:
    case kSolverMa86: {
      if (code == kSolverMa97)
        ma97Factor(zq, w, a.values);
      else
        ma86Factor(zq, w, a.values);
      o.status = w->sinfo.flag;
      o.singular = w->sinfo.matrix_rank < a.n;
      o.pivotTrouble = code == kSolverMa97 ? (o.status == 6 || o.status == 7)
                                           : (o.status == 2 || o.status == 3);
      o.negEig = w->sinfo.num_neg;
      return o;
    }
    case kSolverHost: {
      int negeig = 0;
      const int rc = ZQCBlinsolver(zq, a.linsysID, ZQ_LINSOLVER_PHASE_FACTOR, a.n, a.n11, a.idx,
                                   a.start, const_cast<double*>(a.values), nullptr, &negeig,
                                   nullptr);
      if (rc < 0) handleLinSolverCBError(zq, a.linsysID);
      o.negEig = std::max(negeig, 0);
      (void)kktSystem;
      return o;
    }
    default:
      return o;
  }
}

int directSolve(ZQ_context* zq, ZqLinSysWork* w, int code, const ZqSysMatrix& a, double* rhs) {
  const int64_t n = a.n;
  if ((code == kSolverMa27 || code == kSolverMa57) && !w->factorsHeld) {
    // IW and A hold no factors (fresh arrays, or only an analysis): their
    // block lists would send the solve anywhere in memory.
    zql_printf(zq, "ERROR: Linear solver called to solve without factors (code %d).\n", code);
    zqFail(zq, ZQ_RC_LINEAR_SOLVER_ERR);
  }
  switch (code) {
    case kSolverMa27: {
      ensureSolveWork(zq, w, std::max(w->maxfrt, n));
      zql_ma27cd_(&n, w->a, &w->la, w->iw, &w->liw, w->w, &w->maxfrt, rhs, w->iwork, &w->nsteps,
                  w->icntl, w->info);
      return int(w->info[0]);
    }
    case kSolverMa57: {
      ensureSolveWork(zq, w, n);
      const int64_t job = 1, nrhs = 1;
      zql_ma57cd_(&job, &n, w->a, &w->la, w->iw, &w->liw, &nrhs, rhs, &n, w->w, &w->lw, w->iwork,
                  w->icntl, w->info, zq);
      return int(w->info[0]);
    }
    case kSolverPardiso:
      pardisoCall(zq, w, 33, a.n, a.start, a.idx64, a.values, rhs);
      return int(w->pardiso.error);
    case kSolverMa97:
      ma97Solve(zq, w, rhs);
      return w->sinfo.flag;
    case kSolverMa86:
      ma86Solve(zq, w, rhs);
      return w->sinfo.flag;
    case kSolverHost: {
      // The host writes the solution into the workspace's solve array.
      ensureSolveWork(zq, w, n);
      std::fill(w->w, w->w + n, 0.0);
      const int rc = ZQCBlinsolver(zq, a.linsysID, ZQ_LINSOLVER_PHASE_SOLVE, a.n, a.n11, a.idx,
                                   a.start, const_cast<double*>(a.values), rhs, nullptr, w->w);
      if (rc < 0) handleLinSolverCBError(zq, a.linsysID);
      std::copy(w->w, w->w + n, rhs);
      return 0;
    }
    default:
      return 0;
  }
}

void symResidual(const ZqSysMatrix& a, const double* rhs, const double* x, double* r) {
  std::copy(rhs, rhs + a.n, r);
  for (int j = 0; j < a.n; ++j)
    for (int64_t p = a.start[j] - 1; p < a.start[j + 1] - 1; ++p) {
      const int64_t i = (a.idx64 ? a.idx64[p] : int64_t(a.idx[p])) - 1;
      const double v = a.values[p];
      r[i] -= v * x[j];
      if (i != j) r[j] -= v * x[i];
    }
}
