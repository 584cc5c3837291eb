// Extremes of the barrier iterate.
#include "interior/iterate_extremes.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "interior/barrier.h"

double getMaxLambdaVal(ZQ_context* zq, const double* lambda) {
  const int m = zq->bar->numCons;
  double best = 0.0;
  for (int i = 0; i < m; ++i) best = std::max(best, std::fabs(lambda[i]));
  return best;
}

double getMaxSlackVal(ZQ_context* zq, const double* s) {
  const ZqBarrier* b = zq->bar;
  const int count = b->numSlacks + b->coneDim;
  double best = 0.0;
  for (int i = 0; i < count; ++i) best = std::max(best, s[i]);
  return best;
}
