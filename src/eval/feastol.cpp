// Per-item feasibility tolerances.
#include "eval/feastol.h"

#include <algorithm>

#include "core/context.h"

namespace {

// Resolves the tolerance afresh on every call: a host entry counts only while feastols_given is
// set and its value is above 0, so a zero or negative entry yields commonTol.
double commonTol(const ZQ_context* zq) {
  return std::min(zq->tail.feas_error_scale * zq->opt.feastol, zq->opt.feastolabs);
}

double itemTol(const ZQ_context* zq, const double* tols, int k) {
  if (zq->feastols_given && tols && tols[k] > 0.0) return tols[k];
  return commonTol(zq);
}

}  // namespace

double getConFeasTol(ZQ_context* zq, int i) { return itemTol(zq, zq->con_feastols, i); }

double getVarFeasTol(ZQ_context* zq, int j) { return itemTol(zq, zq->var_feastols, j); }
