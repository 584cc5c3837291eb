// Code 6: the phase interface of the sparse solver with its parameter array,
// running on the solver adapter. Storage: upper triangle by rows (the lower
// triangle by columns), 1-based 64-bit row starts and sorted 64-bit columns.
// Also the positive-semidefiniteness test of the convexity check.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "interior/linsys/mumps_adapter.h"
#include "interior/linsys/outside_solvers.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

// Runs the sparse solver adapter through numbered phases, translating between a 64-entry parameter
// array and the adapter's settings and results. pardisoSetDefaults must fill the array first,
// because the analysis reads ordering, scaling and storage choices from it. Analysis,
// factorisation and solve then follow in that order on the adapter held in ws->mumps. Zero pivots
// come back to the caller as a code, while other failures end in zqFail. The semidefiniteness test
// uses neither the phases nor the workspace: it creates and releases an adapter of its own.
#define IPARM(I) iparm[(I) - 1]

namespace {

constexpr int64_t kPhaseAnalyse = 11, kPhaseFactor = 22, kPhaseSolve = 33, kPhaseRelease = -1;
constexpr int64_t kZeroPivots = -4;
// Codes of the parameter array, not of the adapter: 0 is minimum degree here but kMumpsOrderBest
// there, so every hand-over translates them.
constexpr int64_t kOrderAmd = 0, kOrderMetis = 2;

// Fatal solver errors go through the error handler's fatal path; its
// out-of-memory and zero-pivot codes are not what the adapter means here.
[[noreturn]] void fatal(ZQ_context* zq, int64_t code) {
  // A status of -9 is therefore reported as -1, while -6 passes through unchanged.
  const bool mapped = code == -2 || code == -4 || code == -7 || code == -9 || code >= 0;
  handlePardisoError(zq, mapped ? -1 : int(code));
  zqFail(zq, ZQ_RC_LINEAR_SOLVER_ERR);
}

}  // namespace

void pardisoSetDefaults(ZQ_context* zq, ZqLinSysWork* ws, int kktSystem) {
  ZqPardisoRecord& p = ws->pardiso;
  int64_t* iparm = p.iparm;
  std::fill(iparm, iparm + 64, 0);
  IPARM(1) = 1;
  // The choice "best" also lands on nested dissection here, since the array has no code for a
  // trial; the analysis phase looks at the option itself.
  IPARM(2) = zq->opt.linsolver_ordering == optWord("linsolver_ordering", "amd") ? kOrderAmd
                                                                                 : kOrderMetis;
  IPARM(10) = kktSystem ? 8 : 12;
  IPARM(11) = zq->opt.linsolver_scaling == optWord("linsolver_scaling", "always") ? 1 : 0;
  IPARM(13) = 1;
  IPARM(19) = 0;
  IPARM(21) = 3;
  IPARM(25) = 1;
  IPARM(60) = zq->opt.linsolver_ooc;
  p.phase = kPhaseAnalyse;
  p.error = 0;
  p.memHeld = 1;
}

int64_t pardisoCall(ZQ_context* zq, ZqLinSysWork* ws, int64_t phase, int n,
                    const int64_t* rowStart, const int64_t* cols, const double* values,
                    double* rhs) {
  ZqPardisoRecord& p = ws->pardiso;
  int64_t* iparm = p.iparm;
  p.phase = phase;
  p.error = 0;
  if (phase == kPhaseRelease) {
    mumpsRelease(&ws->mumps);
    p.memHeld = 0;
    return 0;
  }
  if (phase == kPhaseAnalyse) {
    mumpsEnsure(zq, &ws->mumps);
    p.memHeld = 1;
    ZqMumpsSettings s{};
    s.scaling = IPARM(11);
    s.outOfCore = IPARM(60) == 2 ? 1 : 0;
    const bool trial = zq->opt.linsolver_ordering == optWord("linsolver_ordering", "best");
    s.ordering = trial ? kMumpsOrderBest
                 : IPARM(2) == kOrderAmd ? kMumpsOrderAmd
                                         : kMumpsOrderMetis;
    const ZqMumpsPattern pat{n, rowStart, nullptr, cols, nullptr};
    ZqMumpsResult r = mumpsAnalyse(zq, ws->mumps, pat, s);
    // A trial has already analysed both orderings, so only a fixed ordering gets this second
    // attempt. The swap stays in IPARM(2), which then names the ordering last tried.
    if (r.status < 0 && !trial) {  // the other ordering, once
      IPARM(2) = IPARM(2) == kOrderMetis ? kOrderAmd : kOrderMetis;
      s.ordering = IPARM(2) == kOrderAmd ? kMumpsOrderAmd : kMumpsOrderMetis;
      r = mumpsAnalyse(zq, ws->mumps, pat, s);
    }
    if (trial) IPARM(2) = r.ordering == kMumpsOrderAmd ? kOrderAmd : kOrderMetis;
    // Truncated to whole millions: a forecast of 2.5e9 operations gives 2500, and one below 1e6
    // gives 0.
    IPARM(19) = int64_t(r.forecast / 1e6);
    p.error = r.status;
    if (r.status < 0) fatal(zq, r.status);
    return 0;
  }
  if (phase == kPhaseFactor) {
    const ZqMumpsResult r = mumpsFactor(zq, ws->mumps, values);
    IPARM(23) = r.negative;
    IPARM(30) = r.nullPivots;
    IPARM(14) = 0;
    // Singularity shows up either as status -10 or as a success with null pivots. Both return -4
    // instead of failing, and IPARM(30) is raised to at least 1 so that it agrees with that code.
    if (r.status == -10 || (r.status == 0 && r.nullPivots > 0)) {
      p.error = kZeroPivots;
      if (IPARM(30) == 0) IPARM(30) = 1;
      return p.error;
    }
    if (r.status < 0) fatal(zq, r.status);
    return 0;
  }
  if (phase == kPhaseSolve) {
    IPARM(6) = 1;
    IPARM(8) = 2;
    const ZqMumpsResult r = mumpsSolve(zq, ws->mumps, rhs);
    if (r.status < 0) {
      IPARM(20) = r.status;
      fatal(zq, r.status);
    }
    return 0;
  }
  fatal(zq, -1);
}

int pardisoPosSemiDef(ZQ_context* zq, int n, const int64_t* rowPtr, const int* cols,
                      const double* vals) {
  // 1-based rows, each headed by its diagonal (1e-8 where it is missing).
  int64_t missing = 0;
  // The missing diagonals are counted first so that the arrays can be allocated at their exact
  // length.
  for (int i = 0; i < n; ++i) {
    bool has = false;
    for (int64_t k = rowPtr[i]; k < rowPtr[i + 1]; ++k) has |= cols[k] == i;
    missing += has ? 0 : 1;
  }
  const int64_t nnz = rowPtr[n] + missing;
  ZqWork<int64_t> start(zq, n + 1), col(zq, nnz);
  ZqWork<double> val(zq, nnz);
  int64_t q = 0;
  for (int i = 0; i < n; ++i) {
    start[i] = q + 1;
    bool has = false;
    for (int64_t k = rowPtr[i]; k < rowPtr[i + 1]; ++k) has |= cols[k] == i;
    // Example with n = 2, where row 0 holds only column 1 and row 1 only its diagonal: missing is
    // 1, nnz is 3, row 0 becomes columns 1 and 2, and start ends as 1, 3, 4.
    if (!has) {
      col[q] = i + 1;
      val[q++] = 1e-8;
    }
    for (int64_t k = rowPtr[i]; k < rowPtr[i + 1]; ++k) {
      col[q] = cols[k] + 1;
      val[q++] = vals[k];
    }
  }
  start[n] = q + 1;
  ZqMumpsAdapter* ad = nullptr;
  mumpsEnsure(zq, &ad);
  const int threads = zq->opt.linsolver_numthreads;
  ZqMumpsSettings s{};
  s.ordering = threads > 1 ? kMumpsOrderMetis : kMumpsOrderAmd;
  s.outOfCore = zq->opt.linsolver_ooc == optWord("linsolver_ooc", "yes") ? 1 : 0;
  const ZqMumpsPattern pat{n, start.get(), nullptr, col.get(), nullptr};
  ZqMumpsResult r = mumpsAnalyse(zq, ad, pat, s);
  int64_t negative = 0;
  bool failed = r.status < 0;
  if (!failed) {
    r = mumpsFactor(zq, ad, val.get());
    // Status -10 is not a failure here: a singular matrix can still be semidefinite, so the count
    // of negative eigenvalues decides.
    failed = r.status < 0 && r.status != -10;
    negative = r.negative;
  }
  mumpsRelease(&ad);
  if (failed) {
    zql_printf(zq, "WARNING: Error in automatic convexity detection.\n");
    zql_printf(zq, "         The model will be treated as non-convex.\n");
    zql_printf(zq, "         If your model is convex, set option 'convex=1'.\n");
    return 0;
  }
  return negative == 0 ? 1 : 0;
}

void outsideSolverRelease(ZqLinSysWork* ws) {
  mumpsRelease(&ws->mumps);
  ws->pardiso.memHeld = 0;
  // handlesReleased is raised only if handles existed, so a repeated call leaves it as it was.
  if (ws->handlesExist) ws->handlesReleased = 1;
  ws->handlesExist = 0;
}
