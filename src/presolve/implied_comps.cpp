// Implied complementarity constraints.
#include "presolve/implied_comps.h"

#include <algorithm>

#include "core/context.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"

namespace {

// Finds quadratic constraints that amount to x_a x_b = 0, takes them out of the problem and
// records the pair, then recovers their multipliers after the solve. presolveImpliedComps fills
// record->impliedComps and pushes one stack item per pair, and postProcessImpliedComps receives
// that item together with the final point. The array must be constructed beforehand, since without
// it the detection does nothing.
constexpr int kImpliedCompTimer = kZqWallPresolveRedFirst + 6;
constexpr int kConRemovedImpliedComp = 10;
constexpr double kZeroTol = 4.440892098500626e-16;
constexpr double kAtZero = 1e-8;

bool isZero(double v) { return equalFloats(v, 0.0, kZeroTol) != 0; }
bool hasPartner(const ZQ_context* zq, int j) { return zq->num_compcons > 0 && zq->cc_partner && zq->cc_partner[j] >= 0; }
double constantOf(const ZQ_context* zq, int k) { return zq->con_constants ? zq->con_constants[k] : 0.0; }

}  // namespace

PSVImpliedComp* PSVImpliedCompConstruct(ZQ_context* zq, int count) {
  void* block = nullptr;
  // At least one element is requested, so a count of 0 does not lead to an allocation of size 0.
  zql_malloc(zq, &block, static_cast<int64_t>(sizeof(PSVImpliedComp)) * std::max(count, 1));
  return static_cast<PSVImpliedComp*>(block);
}

void PSVImpliedCompDestruct(PSVImpliedComp** array) {
  if (!array || !*array) return;
  void* block = *array;
  zql_free(&block);
  *array = nullptr;
}

int presolveImpliedComps(ZQ_context* zq, ZqPresolve* record) {
  const int m = zq->app_m;
  if (!record || !record->impliedComps || !zq->con_types || !zq->model || !zq->model->quad) return 0;
  bool anyQuadratic = false;
  for (int k = 0; k < m && !anyQuadratic; ++k) anyQuadratic = zq->con_types[k] == 2;
  if (!anyQuadratic) return 0;
  const ZqQuad* quad = zq->model->quad;
  if (!quad->con_row_ptr) return 0;
  startTimer(zq->profile, kImpliedCompTimer);
  ZqWork<int> linearTerms(zq, m);
  const ZqLinear* lin = zq->model->lin;
  // Counts the linear terms of each constraint; a model without linear structure leaves the counts
  // as they are.
  for (int64_t t = 0; lin && t < lin->con_nnz; ++t) linearTerms[lin->con_cons[t]] += 1;
  for (int k = 0; k < m; ++k) {
    if (zq->con_removed[k] || zq->con_types[k] != 2 || linearTerms[k] != 0) continue;
    const int64_t first = quad->con_row_ptr[k];
    if (quad->con_row_ptr[k + 1] - first != 1) continue;
    const int a = quad->rows[first];
    const int b = quad->cols[first];
    const double q = quad->vals[first];
    // A square is not a product of two variables, a removed variable is no longer there to be
    // paired, and a variable that already has a partner is left alone.
    if (a == b || zq->var_removed[a] || zq->var_removed[b] || hasPartner(zq, a) || hasPartner(zq, b)) continue;
    if (!isZero(zq->app_xLoBnds[a]) || !isZero(zq->app_xLoBnds[b])) continue;
    int sign = 0;
    // For 3 x_a x_b + 2 <= 2 the bound less the constant is 0, so the product is at most 0; as
    // both variables are at least 0 it must be 0. A negative q needs the lower bound for the same
    // conclusion.
    if (q > 0 && isZero(zq->con_up_bnds[k] - constantOf(zq, k))) {
      sign = 1;
    } else if (q < 0 && isZero(zq->con_lo_bnds[k] - constantOf(zq, k))) {
      sign = -1;
    }
    if (sign == 0) continue;
    zq->con_removed[k] = 1;
    zq->con_remove_reason[k] = kConRemovedImpliedComp;
    const int at = record->num_implied_compcons;
    record->impliedComps[at] = PSVImpliedComp{k, a, b, sign};
    // The pair counts only once it is on the stack; otherwise its slot is reused by the next one.
    if (PSVStackAddOperation(record->opStack, PSV_IMPLIED_COMP, at, &record->impliedComps[at]) == 0) {
      record->num_implied_compcons += 1;
    } else {
      zq->con_removed[k] = 0;  // without its pair the constraint must stay
    }
  }
  stopTimer(zq->profile, kImpliedCompTimer);
  return 0;
}

void postProcessImpliedComps(ZQ_context* zq, ZqPresolve*, void* data, double* dualResidual, double* lambda) {
  const auto* e = static_cast<const PSVImpliedComp*>(data);
  if (!e) return;
  const double a = zq->app_x[e->firstVar];
  const double b = zq->app_x[e->secondVar];
  // With both variables at zero there is nothing to divide by, and lambda and the residuals stay
  // as they are.
  if (std::max({a, b, 0.0}) <= kAtZero) return;
  if (a < b) {
    // The smaller variable is taken as the one held at zero, and the divisor is the larger, which
    // exceeds 1e-8. A residual of 6 with b = 2 gives mu = -3, and 6 - 3 * 2 leaves 0.
    const double mu = -dualResidual[e->firstVar] / b;
    lambda[e->con] = mu;
    dualResidual[e->firstVar] += mu * b;
  } else {
    const double mu = -dualResidual[e->secondVar] / a;
    lambda[e->con] = mu;
    dualResidual[e->secondVar] += mu * a;
  }
}
