// Thread set-up. OpenMP decides the counts of the library's parallel
// regions; the BLAS back end gets blas_numthreads when positive, else the
// solve's count. The back end has no dynamic adjustment and no fixed code
// branch to choose, so cpuplatform has no effect and the branch is recorded
// as 0.
#include "solve/threads.h"

#include <omp.h>

#include <algorithm>
#include <cstdlib>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "linalg/blas_service.h"
#include "options/option_rows.h"
#include "options/options.h"
#include "runtime/cpu_info.h"
#include "runtime/cpu_record.h"

namespace {

bool metaSolverRuns(const ZQ_context* zq) {
  return zq->opt.tuner == optWord("tuner", "on") || zq->opt.algorithm == optWord("algorithm", "multi") ||
         zq->opt.ms_enable == optWord("ms_enable", "yes");
}

bool autoParallel(const ZQ_context* zq, bool treeSearch) {
  if (treeSearch) return true;
  if (!metaSolverRuns(zq)) return int64_t(zq->app_n) + zq->app_m >= 10000;
  const bool ownCount = (zq->opt.blas_numthreads != 0 && zq->eff.blasoption != 0) ||
                        (zq->opt.linsolver_numthreads != 0 && zq->opt.linsolver >= 6) ||
                        (zq->opt.ms_numthreads != 0 && zq->opt.ms_enable != 0) ||
                        (zq->opt.conic_numthreads != 0 && zq->opt.bar_conic_enable != 0);
  return !ownCount;
}

// A count of the options, at most kZqMaxThreads (noted in t when lowered).
int clampedCount(long long asked, const char* option, ZqSearchThreads& t) {
  if (asked <= kZqMaxThreads) return int(asked);
  if (!t.clampedOption) {
    t.clampedOption = option;
    t.asked = asked;
  }
  return kZqMaxThreads;
}

// A count of the options for the continuous solve, lowered to
// kZqMaxThreads with the warning.
int solveCount(ZQ_context* zq, const char* option, int asked) {
  if (asked <= kZqMaxThreads) return asked;
  zqWarnThreadsClamped(zq, option, asked);
  return kZqMaxThreads;
}

}  // namespace

ZqSearchThreads zqSearchThreads(const ZqOptions& o, int processors) {
  ZqSearchThreads t;
  const int automatic = std::clamp(processors, 1, 8);
  if (o.mip_numthreads > 0) {
    t.branchAndBound = clampedCount(o.mip_numthreads, "mip_numthreads", t);
  } else if (o.ms_enable == optWord("ms_enable", "yes")) {
    t.branchAndBound = 1;
    t.multistart = o.ms_numthreads > 0 ? clampedCount(o.ms_numthreads, "ms_numthreads", t)
                   : o.numthreads > 0  ? clampedCount(o.numthreads, "numthreads", t)
                                       : automatic;
  } else {
    t.branchAndBound = o.numthreads > 0 ? clampedCount(o.numthreads, "numthreads", t) : automatic;
  }
  return t;
}

void zqWarnThreadsClamped(ZQ_context* zq, const char* option, long long asked) {
  zql_printf(zq, "WARNING: %s = %lld is more than %d threads; Zoquel using %d threads.\n", option, asked, kZqMaxThreads,
             kZqMaxThreads);
}

void initThreading(ZQ_context* zq, int* setupFlag) {
  if (!zq->cpu) {
    auto* rec = static_cast<ZqCpuRecord*>(std::calloc(1, sizeof(ZqCpuRecord)));
    if (!rec) throwAllocError(zq);
    cpuStoreInfo(zq, rec);
    rec->branch = 0;
    zq->cpu = rec;
  }
  if (*setupFlag == 1) return;
  *setupFlag = 1;
  // Multistart solves, the clustering training and the QCQP relaxation run
  // inside their parent's solve and keep its thread set-up.
  if (zq->sub_kind == kZqKindMultistart || zq->sub_kind == kZqKindTraining || zq->sub_kind == kZqKindQcqpRelax) {
    zq->num_threads = 1;
    return;
  }

  const int P = zqNumProcessors();
  const int mipMethod = zq->opt.mip_method;
  const bool multistartRun =
      zq->opt.ms_enable != 0 ||
      (zq->opt.mip_multistart != 0 && (mipMethod == optWord("mip_method", "MISQP") ||
                                       (mipMethod == optWord("mip_method", "auto") && zq->opt.mip_relaxable == 0)));
  const bool treeSearch =
      zq->mip.is_mip && (mipMethod == optWord("mip_method", "BB") ||
                         (mipMethod == optWord("mip_method", "auto") && zq->opt.mip_relaxable != 0));

  omp_set_max_active_levels(1);
  omp_set_dynamic(0);
  zq->mip.num_threads = 1;
  int solveThreads = 1;
  if (treeSearch) {
    // The search's own entry reads the same counts and sets exactly its
    // team; until then OpenMP gets the larger of its two counts.
    const ZqSearchThreads T = zqSearchThreads(zq->opt, P);
    if (T.clampedOption) zqWarnThreadsClamped(zq, T.clampedOption, T.asked);
    omp_set_num_threads(std::max(T.branchAndBound, T.multistart));
    zq->mip.num_threads = T.branchAndBound;
    solveThreads = 1;
  } else if (multistartRun && zq->opt.ms_numthreads > 0) {
    solveThreads = solveCount(zq, "ms_numthreads", zq->opt.ms_numthreads);
    omp_set_num_threads(solveThreads);
  } else if (zq->opt.numthreads < 0) {
    if (autoParallel(zq, false)) {
      omp_set_num_threads(std::min(P, 16));
      if (P < 2) {
        zql_printf(zq, "Zoquel using 1 thread.\n");
      } else {
        zql_printf(zq, "Zoquel using up to %d threads.\n", P);
      }
      solveThreads = P;
    } else {
      omp_set_num_threads(1);
      solveThreads = 1;
    }
  } else if (zq->opt.numthreads > 0) {
    solveThreads = solveCount(zq, "numthreads", zq->opt.numthreads);
    omp_set_num_threads(solveThreads);
  } else {
    solveThreads = getNumThreads();
  }
  solveThreads = std::max(solveThreads, 1);

  zqBlasSetDynamic(0);
  if (zq->opt.linsolver_numthreads > 0) zqBlasDomainSetNumThreads(zq->opt.linsolver_numthreads, kZqBlasDomainPardiso);
  int blasThreads = solveThreads > 1 && metaSolverRuns(zq) ? 1 : solveThreads;
  if (zq->opt.blas_numthreads > 0) blasThreads = zq->opt.blas_numthreads;
  zqBlasSetNumThreads(blasThreads);
  zq->num_threads = solveThreads;
}
