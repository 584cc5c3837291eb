// The multi-algorithm mode: the four algorithms solve the model, each on a
// sub-context of its own, and the best result is returned as if one solve
// had produced it.
#pragma once

#include "solve/meta_frame.h"

struct ZqMultiAlg {
  int started = 0;
  int completed = 0;
  int feasible_count = 0;
  double* initial_x = nullptr;  // [n]
  int optimum_found = 0;
  int feasible_found = 0;
  ZqMetaBest best;
  ZqMetaCounts counts;
  float solve_time = 0;  // sum of the sub-solves' evaluation-time accumulators
};

// Classifies one result and keeps it when it is the new best (the caller
// holds the classification lock).
void storeLocalOptimum(ZQ_context* zq, ZQ_context* sub, int rc, const double* x, const double* lambda,
                       const double* c, ZqMultiAlg* ma, double obj, const ZqMetaErrors& errors);
// 1 when the mode is complete (the best result is then in the context).
int multiAlgComplete(ZQ_context* zq, ZqMultiAlg* ma);
