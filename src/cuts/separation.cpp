#include "cuts/separation.h"

#include <algorithm>
#include <iterator>

#include "core/context.h"

int initializeSeparationData(ZQ_context* zq) {
  std::fill(std::begin(zq->mip.sep_stats), std::end(zq->mip.sep_stats), ZqSepStats{});
  return 0;
}

int rootDeriveCuts(ZQ_context* /*zq*/, const double* /*x*/, int* numCuts, int* numRounds) {
  if (numCuts) *numCuts = 0;
  if (numRounds) *numRounds = 0;
  return 0;
}

int nodeSeparateCuts(ZQ_context* /*zq*/, const double* /*x*/, int* numCuts) {
  if (numCuts) *numCuts = 0;
  return 0;
}
