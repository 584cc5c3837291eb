// The per-cone loop shared by the cone algebra and the cone step rules: an
// OpenMP loop with a static schedule over the cones when the parallel flag
// of the cone block data is set, with the BLAS domain limited to the loop's
// BLAS thread count while it runs and restored afterwards; otherwise a
// serial loop on the calling thread. Each body touches only its own cone.
#pragma once

#include "core/context.h"
#include "interior/barrier.h"
#include "linalg/blas_service.h"

template <class Body>
void coneLoop(ZQ_context* zq, Body body) {
  const ZqConeData& c = zq->bar->cone;
  const int K = c.K;
  if (!c.parallel) {
    for (int i = 0; i < K; ++i) body(i);
    return;
  }
  const int saved = zqBlasDomainGetMaxThreads(kZqBlasDomainBlas);
  const int want = c.loopBlasThreads > 0 ? c.loopBlasThreads : 1;
  const bool changed = saved != want;
  if (changed) zqBlasDomainSetNumThreads(want, kZqBlasDomainBlas);
#pragma omp parallel for num_threads(c.loopThreads) schedule(static)
  for (int i = 0; i < K; ++i) body(i);
  if (changed) zqBlasDomainSetNumThreads(saved, kZqBlasDomainBlas);
}
