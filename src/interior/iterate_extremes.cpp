// Extremes of the barrier iterate.
#include "interior/iterate_extremes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/context.h"
#include "interior/barrier.h"

// Scans that each return one extreme of the barrier iterate and leave it unchanged. The slack
// scans take a pointer to the slack segment itself, laid out as inequality slacks, cone variables,
// bound slacks.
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

double getMinSlackVal(ZQ_context* zq, const double* s) {
  const ZqBarrier* b = zq->bar;
  const int count = b->numSlacks + b->coneDim;
  if (count < 1) return 0.0;
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < b->numIneqRows; ++i) best = std::min(best, s[i]);
  for (int i = b->numIneqRows + b->coneDim; i < count; ++i) best = std::min(best, s[i]);
  // The two loops above stepped over the cone segment; here the entry at each cone's offset joins
  // the minimum and the remaining cone entries stay out.
  if (b->coneDim > 0) {
    const ZqConeData& k = b->cone;
    for (int c = 0; c < k.K; ++c) best = std::min(best, s[b->numIneqRows + k.offsets[c]]);
  }
  return best;
}
