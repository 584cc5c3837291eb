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

}  // namespace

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
      (zq->opt.mip_multistart != 0 &&
       (mipMethod == optWord("mip_method", "MISQP") || (mipMethod == 0 && zq->opt.mip_relaxable == 0)));
  const bool treeSearch = zq->mip.is_mip && (mipMethod == optWord("mip_method", "BB") ||
                                      (mipMethod == 0 && zq->opt.mip_relaxable != 0));

  omp_set_max_active_levels(1);
  omp_set_dynamic(0);
  zq->mip.num_threads = 1;
  int solveThreads = 1;
  if (treeSearch) {
    const int T = zq->opt.mip_numthreads > 0 ? zq->opt.mip_numthreads
                  : zq->opt.numthreads > 0   ? zq->opt.numthreads
                                             : std::min(P, 8);
    omp_set_num_threads(T);
    zq->mip.num_threads = T;
    solveThreads = 1;
  } else if (multistartRun && zq->opt.ms_numthreads > 0) {
    omp_set_num_threads(zq->opt.ms_numthreads);
    solveThreads = zq->opt.ms_numthreads;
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
    omp_set_num_threads(zq->opt.numthreads);
    solveThreads = zq->opt.numthreads;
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
