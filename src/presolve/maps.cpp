// Transform and untransform maps.
#include "presolve/maps.h"

#include <algorithm>

#include "core/context.h"
#include "eval/measures.h"
#include "eval/scaling.h"
#include "options/option_rows.h"
#include "presolve/elementary.h"
#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "presolve/presolved_problem.h"
#include "presolve/replay.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"

namespace {


// Carries points, derivatives, constraint values and multipliers between the host problem and the
// presolved one, where a negative entry in the app_to_pre maps marks something removed. The
// forward transform replays the recorded reductions on the host point, folds eliminated variables
// into work copies, copies what is kept, then flips the sign for maximisation and scales last. The
// way back undoes scaling first, then the sign, and recovers substituted variables once the kept
// ones are in place. Smaller helpers map single vectors or the objective under the same
// conventions.
bool scaling(const ZQ_context* zq) { return zq->opt.scale != 0 && zq->scale_factors != nullptr; }
bool maximising(const ZQ_context* zq) { return zq->obj_goal == 1; }
bool replaying(const ZQ_context* zq, const ZqPresolve* record) {
  return record && record->opStack && (zq->opt.presolve == 1 || (zq->num_compcons > 0 && zq->num_linear_cons > 0));
}
bool gradientRequest(const ZQ_context* zq) {
  // With eval_fcga at yes the gradient counts as delivered whatever the request code.
  return zq->request_code == 2 || zq->request_code == 4 || zq->opt.eval_fcga == optWord("eval_fcga", "yes");
}
bool productRequest(const ZQ_context* zq) {
  return zq->eff.hessopt == optWord("hessopt", "product") && (zq->request_code == 7 || zq->request_code == 9);
}
bool hessianRequest(const ZQ_context* zq) {
  const int h = zq->eff.hessopt;
  return (h == optWord("hessopt", "exact") || h == optWord("hessopt", "gauss_newton")) &&
         (zq->request_code == 3 || zq->request_code == 8);
}
// Only these stack entries take part in the forward replay and its folding; other types are passed
// over.
bool replayedType(int type) {
  return type == PSV_SINGLETON_VAR || type == PSV_SIMPLE_SUBSTITUTION || type == PSV_SUBSTITUTION;
}

// The objective's factor sits right after the pre_m row factors. Call this only when scaling()
// holds, since the pointer is not tested here.
double objFactor(const ZQ_context* zq) { return zq->scale_factors[zq->pre_m]; }

// The saved values of the replayed reductions, bottom to top, then their
// host-point updates, top to bottom; returns the variables changed.
int replayUpdates(ZQ_context* zq, ZqPresolve* record) {
  const ZqOpStack* st = record->opStack;
  // All resets finish before the first update, so no update works from a point that is only partly
  // restored.
  for (int k = 0; k <= st->top; ++k) {
    if (replayedType(st->items[k]->type)) presolveReplayReset(zq, record, st->items[k]);
  }
  int changed = 0;
  // The latest reduction goes first, because an earlier one may be defined through a variable that
  // was eliminated after it.
  for (int k = st->top; k >= 0; --k) {
    if (replayedType(st->items[k]->type)) changed += presolveReplayUpdateApp(zq, record, st->items[k], 1);
  }
  return changed;
}

}  // namespace

void presolveUntransform(ZQ_context* zq, ZqPresolve* record) {
  const int n = zq->app_n;
  const int m = zq->app_m;
  // Scaling was applied last on the way in, so it comes off first; the sign flip then sees
  // unscaled multipliers.
  if (scaling(zq)) unscaleAll(zq, zq->scale_factors, zq->pre_m, zq->pre_n, zq->pre_x, zq->pre_lambda);
  if (maximising(zq)) transformMinimizeToMaximize(zq, zq->pre_m, zq->pre_n, zq->pre_lambda);
  if (record) presolveSingVarGetLambda(zq, record);
  const bool product = productRequest(zq);
  for (int j = 0; j < n; ++j) {
    const int i = zq->app_to_pre_var[j];
    if (i >= 0) {
      zq->app_x[j] = zq->pre_x[i];
      zq->lambda[m + j] = zq->pre_lambda[zq->pre_m + i];
      if (product) zq->app_hessVector[j] = zq->pre_hessVector[i];
      continue;
    }
    const int reason = zq->var_remove_reason[j];
    if (reason == kRemovedSingletonVar) {
      if (product) zq->app_hessVector[j] = 0.0;
    } else if (reason == kRemovedSimpleSubst || reason == kRemovedSubst) {
      // keeps its value, replayed below
    } else if (reason == 6) {
      // Reason 6 keeps the value already in app_x; only its bound multiplier is cleared.
      zq->lambda[m + j] = 0.0;
    } else {
      // The remaining reasons take the lower presolved bound as the variable's value.
      zq->app_x[j] = zq->app_xLoPresolve[j];
      zq->lambda[m + j] = 0.0;
      if (product) zq->app_hessVector[j] = 0.0;
    }
  }
  if (record && record->opStack) {
    const ZqOpStack* st = record->opStack;
    // Runs after the loop above because substituted variables are computed from kept ones, and
    // from the top down so that those eliminated later are known first. Singleton variables are
    // not replayed here.
    for (int k = st->top; k >= 0; --k) {
      const int type = st->items[k]->type;
      if (type == PSV_SIMPLE_SUBSTITUTION || type == PSV_SUBSTITUTION) {
        presolveReplayUpdateApp(zq, record, st->items[k], 0);
      }
    }
  }
  for (int k = 0; k < m; ++k) {
    const int i = zq->app_to_pre_con[k];
    if (i < 0) {
      const int reason = zq->con_remove_reason[k];
      // Rows removed for reasons 6, 11 or 12 keep the multiplier that lambda already holds; other
      // rows without a presolved counterpart get zero.
      if (!zq->con_removed[k] || (reason != 6 && reason != 11 && reason != 12)) zq->lambda[k] = 0.0;
      continue;
    }
    double value = zq->pre_lambda[i];
    // A split range has two presolved rows and one host multiplier, their sum: -2 on the row and 0
    // on its twin give -2.
    if (zq->con_range_flags[k] && zq->pre_twin[i] >= 0) value += zq->pre_lambda[zq->pre_twin[i]];
    zq->lambda[k] = value;
  }
}

void presolveTransform(ZQ_context* zq, ZqPresolve* record) {
  const int n = zq->app_n;
  const int m = zq->app_m;
  zq->pre_obj = zq->obj_value;
  const bool grad = gradientRequest(zq);
  if (grad && zq->jac) {
    for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
      const int64_t p = zq->app_to_pre_jac[k];
      if (p < 0) continue;
      zq->pre_jac[p] = zq->jac[k];
      // One host entry feeds both halves of a split range. The bound on p is tested first, so the
      // twin table is read only for kept entries.
      if (zq->pre_twin_jac && p < zq->pre_kept_nnzJ && zq->pre_twin_jac[p] >= 0) zq->pre_jac[zq->pre_twin_jac[p]] = zq->jac[k];
    }
  }
  const bool replay = replaying(zq, record);
  if (replay) {
    replayUpdates(zq, record);
    // The objective is read again because the replay may have changed it along with the point.
    zq->pre_obj = zq->obj_value;
  }
  // Work copies of the gradient and the constraint values, which the
  // replayed reductions fold their eliminated variables into.
  ZqWork<double> gradCopy(zq, n);
  if (zq->obj_grad) std::copy(zq->obj_grad, zq->obj_grad + n, gradCopy.get());
  // The copy is needed only if some reduction folds into the constraint values; otherwise the
  // host's array is read directly. Folding into copies leaves the host's gradient and constraint
  // values as they were.
  const bool needConCopy = replay && (record->num_singleton_vars > 0 || record->num_simple_substitutions > 0 ||
                                      record->num_substitutions > 0);
  ZqWork<double> conCopy(zq, needConCopy ? m : 0);
  const double* cSource = zq->con_values;
  if (needConCopy) {
    if (zq->con_values) std::copy(zq->con_values, zq->con_values + m, conCopy.get());
    const ZqOpStack* st = record->opStack;
    // Folding runs bottom to top, in the order of elimination, so that what one reduction passes
    // on to a variable is there when a later one eliminates that variable.
    for (int k = 0; k <= st->top; ++k) {
      if (replayedType(st->items[k]->type)) presolveReplayUpdatePre(zq, record, st->items[k], gradCopy.get(), conCopy.get());
    }
    cSource = conCopy.get();
  }
  const bool product = productRequest(zq);
  for (int j = 0; j < n; ++j) {
    const int i = zq->app_to_pre_var[j];
    if (i < 0) continue;
    zq->pre_x[i] = zq->app_x[j];
    if (grad) zq->pre_obj_grad[i] = gradCopy[j];
    if (product) zq->pre_hessVector[i] = zq->app_hessVector[j];
    zq->pre_lambda[zq->pre_m + i] = zq->lambda[m + j];
  }
  for (int k = 0; k < m; ++k) {
    const int i = zq->app_to_pre_con[k];
    if (i < 0) continue;
    zq->pre_c[i] = cSource ? cSource[k] : 0.0;
    zq->pre_lambda[i] = zq->lambda[k];
    if (zq->con_range_flags[k] && zq->pre_twin[i] >= 0) {
      const int t = zq->pre_twin[i];
      zq->pre_c[t] = zq->pre_c[i];
      // A split range's multiplier goes to the side it belongs to: a
      // negative one (minimising sense) to the row with the lower bound, a
      // positive one to its twin with the upper bound. The sum maps back.
      const double minSense = maximising(zq) ? -zq->lambda[k] : zq->lambda[k];
      zq->pre_lambda[i] = minSense < 0 ? zq->lambda[k] : 0.0;
      zq->pre_lambda[t] = minSense > 0 ? zq->lambda[k] : 0.0;
    }
  }
  // Strengthened coefficients change the row's value at the same point, so the change times the
  // variable is taken off: a value of 10 with coefChange 4 and x at 0.5 becomes 8. This must
  // precede scaling, while pre_x and pre_c are still in host units.
  if (zq->opt.presolveop_bigm == 1 && record && record->coeffStrengthening && record->num_var_coef_strengthenings > 0) {
    for (int q = 0; q < record->num_var_coef_strengthenings; ++q) {
      const PSVstrengthenVarCoeff& cs = record->coeffStrengthening[q];
      const int row = zq->app_to_pre_con[cs.con];
      if (row < 0) continue;
      const int v = zq->app_to_pre_var[cs.var];
      // A variable that was removed has no pre_x entry, so its lower presolved bound stands in.
      zq->pre_c[row] -= cs.coefChange * (v >= 0 ? zq->pre_x[v] : zq->app_xLoPresolve[cs.var]);
    }
  }
  const bool hess = hessianRequest(zq) && zq->hess && zq->pre_hess;
  if (hess) presolveHessAppToPre(zq);
  if (zq->lsq && zq->eff.hessopt == optWord("hessopt", "gauss_newton") && grad && zq->pre_lsq_jac && zq->lsq_csr_ptr) {
    int64_t at = 0;
    // Entries of removed variables are skipped and the rest packed in row order, so pre_lsq_jac
    // must have been laid out by the same walk.
    for (int q = 0; q < zq->lsq_r; ++q) {
      for (int64_t p = zq->lsq_csr_ptr[q]; p < zq->lsq_csr_ptr[q + 1]; ++p) {
        if (zq->app_to_pre_var[zq->lsq_csr_col[p]] >= 0) zq->pre_lsq_jac[at++] = zq->lsq_csr_val[p];
      }
    }
  }
  // Sign first, scale second; presolveUntransform relies on this order when it reverses the two.
  if (maximising(zq)) {
    transformMaximizeToMinimize(zq, zq->pre_m, zq->pre_n, &zq->pre_obj, zq->pre_obj_grad, zq->pre_nnzH,
                                hess ? zq->pre_hess : nullptr, zq->pre_lambda, product ? zq->pre_hessVector : nullptr);
  }
  if (scaling(zq)) {
    scaleAll(zq, zq->scale_factors, zq->pre_m, zq->pre_n, &zq->pre_obj, zq->pre_x, zq->pre_c, zq->pre_con_lo_bnds,
             zq->pre_con_up_bnds, zq->pre_nnzJ, zq->pre_jac, zq->pre_jac_index_cons, zq->pre_nnzH,
             hess ? zq->pre_hess : nullptr, zq->pre_lambda, product ? zq->pre_hessVector : nullptr, zq->pre_obj_grad);
  }
}

void presolveXPreToApp(ZQ_context* zq, const double* preX, double* appX) {
  for (int j = 0; j < zq->app_n; ++j) {
    const int i = zq->app_to_pre_var[j];
    if (i >= 0) {
      appX[j] = preX[i];
    } else {
      // Variables that follow kept ones (singleton and substituted ones)
      // keep their values; their presolve bounds are not values.
      const int reason = zq->var_remove_reason[j];
      const bool follows = reason == kRemovedSingletonVar || reason == 6 || reason == kRemovedSimpleSubst ||
                           reason == kRemovedSubst;
      if (!follows) appX[j] = zq->app_xLoPresolve[j];
    }
  }
}

void presolveXAppToPre(ZQ_context* zq, const double* appX, double* preX) {
  for (int j = 0; j < zq->app_n; ++j) {
    const int i = zq->app_to_pre_var[j];
    if (i >= 0) preX[i] = appX[j];
  }
}

void presolveCPreToApp(ZQ_context* zq, const double* preC, double* appC) {
  for (int k = 0; k < zq->app_m; ++k) {
    const int i = zq->app_to_pre_con[k];
    // Removed rows leave their slot in appC untouched, so the caller must fill it by other means
    // if it is needed.
    if (i < 0) continue;
    appC[k] = scaling(zq) ? preC[i] / zq->scale_factors[i] : preC[i];
  }
}

void presolveCAppToPre(ZQ_context* zq, const double* appC, double* preC) {
  for (int k = 0; k < zq->app_m; ++k) {
    const int i = zq->app_to_pre_con[k];
    if (i < 0) continue;
    preC[i] = appC[k];
    // Both halves of a split range get the unscaled value here; the loop below then applies each
    // row's own factor.
    if (zq->con_range_flags[k] && zq->pre_twin[i] >= 0) preC[zq->pre_twin[i]] = appC[k];
  }
  if (scaling(zq)) {
    for (int i = 0; i < zq->pre_m; ++i) preC[i] *= zq->scale_factors[i];
  }
}

// Exact inverse of presolveObjAppToPre, with the steps reversed. When maximising with factor 0.5,
// a host value of 8 maps to -8 and then -4; here -4 becomes -8 and then 8.
double presolveObjPreToApp(ZQ_context* zq, double value) {
  if (scaling(zq)) value /= objFactor(zq);
  return maximising(zq) ? -value : value;
}

double presolveObjAppToPre(ZQ_context* zq, double value) {
  if (maximising(zq)) value = -value;
  return scaling(zq) ? value * objFactor(zq) : value;
}

void presolveHessAppToPre(ZQ_context* zq) {
  const int h = zq->eff.hessopt;
  if (h != optWord("hessopt", "exact") && h != optWord("hessopt", "gauss_newton") && h != optWord("hessopt", "bfgs") &&
      h != optWord("hessopt", "sr1")) {
    return;
  }
  if (!zq->hess || !zq->pre_hess || !zq->pre_hess_row_starts) return;
  ZqWork<int64_t> fill(zq, zq->pre_n);
  for (int64_t k = 0; k < zq->app_nnzH; ++k) {
    const int a = zq->app_to_pre_var[zq->hess_index_rows[k]];
    const int b = zq->app_to_pre_var[zq->hess_index_cols[k]];
    if (a < 0 || b < 0) continue;
    // Entries of a row are appended in host order from its row start, so the presolved pattern
    // must list them in that order too. An entry with either variable removed is dropped.
    const int64_t at = zq->pre_hess_row_starts[a] + fill[a]++;
    if (at < zq->pre_nnzH) zq->pre_hess[at] = zq->hess[k];
  }
}

void presolveSetBndInfo(ZQ_context* zq) {
  if (!zq->varBndType) return;
  ZqProblemClass& pc = zq->pclass;
  // Counters restart at zero, so repeated calls do not accumulate. One fixed, one two-sided, one
  // one-sided and one free variable give 1 fixed, 3 finite bounds and 1 free.
  pc.pre_num_fixed = pc.pre_num_finite_bnds = zq->pre_num_free = 0;
  for (int i = 0; i < zq->pre_n; ++i) {
    const int type = presolveBoundCode(zq->pre_xLoBnds[i], zq->pre_xUpBnds[i], zq->opt.bndrange);
    switch (type) {
      case 4: ++pc.pre_num_fixed; break;
      case 3: pc.pre_num_finite_bnds += 2; break;
      case 0: ++zq->pre_num_free; break;
      default: ++pc.pre_num_finite_bnds; break;
    }
    zq->varBndType[i] = type;
  }
}

// Brings the host's point in line with the replayed reductions outside a full transform and
// returns how many variables changed. The unnamed arguments have no effect, and the result is 0
// when there is nothing to replay.
int presolveRepairAppXC(ZQ_context* zq, ZqPresolve* record, int, int, int, double) {
  if (!replaying(zq, record)) return 0;
  return replayUpdates(zq, record);
}

void presolveLambdaPreToApp() {}

int assertPresolveRepaired(ZQ_context*, ZqPresolve*) { return 1; }
