// Analysis, factorisation and solve of the back ends of codes 7 and 8 on the
// solver adapter, with the information record of their interfaces.
#include "interior/linsys/sparse_backend_util.h"

#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

// Runs the analysis, factorisation and solve of a sparse system through the MUMPS adapter and
// turns each result into the workspace's sinfo record. sparseAnalyse has to come first, since it
// sets up the ws->mumps handle that sparseFactor and sparseSolve use. Each of the three steps
// overwrites sinfo.flag, so a status lasts only until the next step.
ZqMumpsSettings sparseSettings(ZQ_context* zq, int ordering, int amdValue) {
  ZqMumpsSettings s{};
  // Zero is tested first, so ordering 0 gives the trial even if amdValue is also 0.
  s.ordering = ordering == 0 ? kMumpsOrderBest
               : ordering == amdValue ? kMumpsOrderAmd
                                      : kMumpsOrderMetis;
  s.scaling = zq->opt.linsolver_scaling == optWord("linsolver_scaling", "always") ? 1 : 0;
  s.outOfCore = zq->opt.linsolver_ooc == optWord("linsolver_ooc", "yes") ? 1 : 0;
  return s;
}

namespace {

void failureLine(ZQ_context* zq, const char* stage, int flag) {
  if (zq->opt.debug == optWord("debug", "problem"))
    zql_printf(zq, "Failure during %s with info.flag = %i\n", stage, flag);
}

}  // namespace

void sparseAnalyse(ZQ_context* zq, ZqLinSysWork* ws, int n, const int* ptr, const int* row,
                   const ZqMumpsSettings& s, const char* stage) {
  mumpsEnsure(zq, &ws->mumps);
  ws->handlesExist = 1;
  ws->handlesReleased = 0;
  const ZqMumpsPattern p{n, nullptr, ptr, nullptr, row};
  const ZqMumpsResult r = mumpsAnalyse(zq, ws->mumps, p, s);
  // Clearing the whole record drops counts of an earlier matrix, such as num_neg; the rank then
  // starts at n until a factorisation lowers it.
  ws->sinfo = ZqSparseInfo{};
  ws->sinfo.flag = r.status;
  ws->sinfo.num_flops = int64_t(r.forecast);
  ws->sinfo.matrix_rank = n;
  if (r.status < 0) failureLine(zq, stage, r.status);
}

void sparseFactor(ZQ_context* zq, ZqLinSysWork* ws, const double* val) {
  const ZqMumpsResult r = mumpsFactor(zq, ws->mumps, val);
  const int n = mumpsOrder(ws->mumps);
  ws->sinfo.num_neg = r.negative;
  // A numerically singular matrix counts as rank deficient, not as failure.
  if (r.status == -10) {
    ws->sinfo.flag = 0;
    // At least one null pivot is assumed, so a singular matrix never reports full rank: n = 10
    // gives 9 with no counted pivots and 7 with three.
    ws->sinfo.matrix_rank = n - int(r.nullPivots > 0 ? r.nullPivots : 1);
  } else {
    ws->sinfo.flag = r.status;
    ws->sinfo.matrix_rank = n - int(r.nullPivots);
  }
  if (r.status < 0 && r.status != -10) failureLine(zq, "factor", r.status);
}

void sparseSolve(ZQ_context* zq, ZqLinSysWork* ws, double* x) {
  const ZqMumpsResult r = mumpsSolve(zq, ws->mumps, x);
  ws->sinfo.flag = r.status;
  if (r.status < 0) failureLine(zq, "solve", r.status);
}
