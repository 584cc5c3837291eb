// The frame shared by the multi-algorithm mode and the tuner.
#include "solve/meta_frame.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>

#include "core/entry_checks.h"
#include "core/output.h"
#include "eval/sub_links.h"
#include "options/option_copy.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "solve/ms_record.h"
#include "solve/release.h"
#include "zoquel.h"

// Supplies the steps that a solver made of many sub-solves needs around each one. zqMetaMakeThread
// gives a thread its sub-context, link and buffers; options, start data and log are then set for
// each sub-solve, and zqMetaAfterSolve cleans up behind it. Errors and objectives go through
// zqMetaIsNewBest to decide whether zqMetaBestTake keeps a result, and zqMetaBestStore finally
// copies the best one into the parent. The best result and the summed counters are updated without
// a lock here, so threads sharing them must serialise those calls.
ZqMetaSizes zqMetaSizes(const ZQ_context* zq) {
  ZqMetaSizes s{};
  s.n = zqMsNumVars(zq);
  s.m = zqMsNumCons(zq);
  // Constraint multipliers come first, then those of the variables: n = 5 and m = 3 give 8
  // entries, but a residual model has only the 5.
  s.nlambda = zq->lsq && zq->lsq_r > 0 ? s.n : s.n + s.m;
  return s;
}

bool zqMetaHasIntegers(const ZQ_context* zq) {
  // A null var_types means that no variable is integer, so the loop does not start.
  for (int j = 0; zq->var_types && j < zq->app_n; ++j) {
    if (zq->var_types[j] != 0) return true;
  }
  return false;
}

bool zqMetaMakeThread(ZQ_context* zq, ZqMetaThread* t, int (*puts)(const char*, void*), int kind, int asMip,
                      std::mutex* copyLock) {
  // Zeroed memory leaves link->log null, which the closing code relies on.
  t->link = static_cast<ZqSubSolveLink*>(std::calloc(1, sizeof(ZqSubSolveLink)));
  if (t->link) {
    t->link->parent = zq;
    t->link->debug = zq->opt.debug;
    t->link->outlev = zq->opt.outlev;
    t->sub = zq->routines.new_subproblem(zq, puts, t->link, t->link, kind);
  }
  if (!t->sub) {
    // Atomic because several threads may fail at once. Whatever was made stays in t for
    // zqMetaReleaseThread to free.
    __atomic_store_n(&zq->return_code, ZQ_RC_INTERNAL_ERROR, __ATOMIC_RELAXED);
    return false;
  }
  {
    std::lock_guard<std::mutex> section(*copyLock);
    zq->routines.copy_problem(zq, t->sub, asMip, 0);
  }
  const ZqMetaSizes s = zqMetaSizes(zq);
  // Sizes are raised to 1 so that a model without constraints never asks for an empty array.
  zqAlloc(zq, &t->x, std::max(s.n, 1));
  zqAlloc(zq, &t->lambda, std::max(s.nlambda, 1));
  zqAlloc(zq, &t->c, std::max(s.m, 1));
  return true;
}

void zqMetaReleaseThread(ZqMetaThread* t) {
  zqFree(&t->x);
  zqFree(&t->lambda);
  zqFree(&t->c);
  // The sub-context was created with the link as its user pointer, so it must go before the link
  // is freed.
  if (t->sub) ZQ_free(&t->sub);
  if (t->link) {
    if (t->link->log) std::fclose(t->link->log);
    std::free(t->link);
    t->link = nullptr;
  }
}

bool zqMetaTimeUp(const ZQ_context* zq, const ZqMetaClock& clock) {
  // Either clock can end the run, and reaching a limit exactly already counts.
  return getElapsedTimeCPU(zq->profile, clock.cpu_slot) >= clock.cpu_limit ||
         getElapsedTime(zq->profile, clock.wall_slot) >= clock.real_limit;
}

void zqMetaPrepareOptions(ZQ_context* zq, ZQ_context* sub, const ZqMetaClock& clock) {
  // The sub-context is reused and only non-default options are copied, so without the reset a
  // value from the previous sub-solve would survive.
  ZQL_reset_params_to_defaults(sub);
  copyNondefaultOptions(zq, sub);
  sub->opt.linsolver_numthreads = zq->opt.linsolver_numthreads;
  sub->opt.concurrent_evals = zq->opt.concurrent_evals;
  const double cpuLeft = clock.cpu_limit - getElapsedTimeCPU(zq->profile, clock.cpu_slot);
  const double realLeft = clock.real_limit - getElapsedTime(zq->profile, clock.wall_slot);
  // With a run limit of 100 s, 70 s used and an own limit of 50 s, min(50, 30) leaves 30 s. An
  // overrun gives a negative rest, which is raised to 0.
  sub->opt.maxtimecpu = std::max(0.0, std::min(zq->opt.maxtimecpu, cpuLeft));
  sub->opt.maxtime_real = std::max(0.0, std::min(zq->opt.maxtime_real, realLeft));
  // These must follow the option copy, which could switch them on again.
  sub->opt.ms_enable = 0;
  sub->opt.datacheck = 0;
  sub->opt.derivcheck = 0;
  sub->opt.out_csvinfo = 0;
}

bool zqMetaSetStartData(ZQ_context* zq, ZQ_context* sub, const double* x0) {
  int rc = 0;
  if (zq->app_x && x0) rc = ZQ_set_var_primal_init_values_all(sub, x0);
  // A residual model has no constraint multipliers in lambda, so the split at app_m below would
  // not fit it.
  if (rc >= 0 && zq->lambda && !(zq->lsq && zq->lsq_r > 0)) {
    if (zq->app_m > 0) rc = ZQ_set_con_dual_init_values_all(sub, zq->lambda);
    if (rc >= 0) rc = ZQ_set_var_dual_init_values_all(sub, zq->lambda + zq->app_m);
  }
  if (rc < 0) return false;
  // Copied after the setters so that the parent's flags are the ones that stand.
  sub->no_initpt = zq->no_initpt;
  sub->no_initlambda = zq->no_initlambda;
  if (zq->x_init_given && sub->x_init_given) {
    std::copy(zq->x_init_given, zq->x_init_given + zq->app_n, sub->x_init_given);
  }
  return true;
}

void zqMetaOpenLog(ZQ_context* zq, ZqMetaThread* t, const char* name, int* outsub, int minOutsub,
                   const char* failName, std::mutex* printLock) {
  if (__atomic_load_n(outsub, __ATOMIC_RELAXED) < minOutsub || zq->opt.outlev < 1) return;
  FILE* f = openOutputFile(zq, name, 1, zq->opt.outappend);
  if (!f) {
    // The exchange hands the old level to one thread only; later ones get 0 and, for a minOutsub
    // of 1 or more, print nothing.
    std::lock_guard<std::mutex> section(*printLock);
    // The host's sub-solve output option goes off for the rest of the run
    // and stays off after it.
    if (__atomic_exchange_n(outsub, 0, __ATOMIC_RELAXED) >= minOutsub) {
      zql_printf(zq, "*** Could not open '%s' for output.\n", failName);
    }
    t->link->debug = 0;
    return;
  }
  t->link->log = f;
}

void zqMetaCloseLog(ZqMetaThread* t) {
  if (t->link && t->link->log) {
    std::fclose(t->link->log);
    // Nulled so that zqMetaReleaseThread does not close the file a second time.
    t->link->log = nullptr;
  }
}

void zqMetaAfterSolve(ZqMetaThread* t) {
  zqMetaCloseLog(t);
  ZqLock lock(t->sub);
  zql_free_tempwork_locked(t->sub);
}

ZqMetaErrors zqMetaSubErrors(const ZQ_context* sub) {
  const ZqDriverState& d = sub->drv;
  ZqMetaErrors e;
  e.abs_feas = d.feas_error;
  // An error of 1e-3 with divisor 100 gives 1e-5; a divisor that is not positive counts as 1.
  e.rel_feas = d.feas_divisor > 0 ? d.feas_error / d.feas_divisor : d.feas_error;
  e.abs_opt = d.opt_error;
  e.rel_opt = d.opt_divisor > 0 ? d.opt_error / d.opt_divisor : d.opt_error;
  return e;
}

void zqMetaAddCounts(ZqMetaCounts* k, const ZQ_context* sub) {
  k->iters += sub->num_iters;
  k->minor_iters += sub->num_minor_iters;
  k->cg_iters += sub->num_cg_iters;
  k->fc_evals += sub->num_fc_evals;
  k->ga_evals += sub->num_ga_evals;
  k->h_evals += sub->num_h_evals;
  k->hv_evals += sub->num_hv_evals;
}

void zqMetaStoreCounts(ZQ_context* zq, const ZqMetaCounts& k) {
  // Replaces the parent's counters with the totals; nothing is added to what they held.
  zq->num_iters = k.iters;
  zq->num_minor_iters = k.minor_iters;
  zq->num_cg_iters = k.cg_iters;
  zq->num_fc_evals = k.fc_evals;
  zq->num_ga_evals = k.ga_evals;
  zq->num_h_evals = k.h_evals;
  zq->num_hv_evals = k.hv_evals;
}

void zqMetaBestInit(ZQ_context* zq, ZqMetaBest* b) {
  b->size = zqMetaSizes(zq);
  // Running out of memory part-way releases the arrays made before.
  try {
    zqAlloc(zq, &b->x, std::max(b->size.n, 1));
    zqAlloc(zq, &b->lambda, std::max(b->size.nlambda, 1));
    zqAlloc(zq, &b->c, std::max(b->size.m, 1));
    zqAlloc(zq, &b->obj_grad, std::max(b->size.n, 1));
  } catch (...) {
    zqMetaBestFree(b);
    throw;
  }
  // The worst objective in range for either goal, so that a real result compares better.
  b->obj = zq->obj_goal == 1 ? -zq->opt.objrange : zq->opt.objrange;
  b->abs_feas = DBL_MAX;
  b->feas_scale = 1.0;
  b->abs_opt = DBL_MAX;
  b->opt_scale = 1.0;
  b->status = ZQ_RC_INFEASIBLE;
}

void zqMetaBestFree(ZqMetaBest* b) {
  zqFree(&b->x);
  zqFree(&b->lambda);
  zqFree(&b->c);
  zqFree(&b->obj_grad);
}

// Recovers the divisor from the two errors: 1e-3 / 1e-5 = 100. A relative error of 0 would divide
// by zero and gives 1 instead.
double zqMetaScale(double abs, double rel) { return rel > 0.0 ? abs / rel : 1.0; }

void zqMetaBestTake(ZqMetaBest* b, const ZQ_context* sub, double obj, const double* x, const double* lambda,
                    const double* c, const ZqMetaErrors& e) {
  const ZqMetaSizes& s = b->size;
  // The status is not set here, so the caller must set it before zqMetaBestStore turns it into the
  // return code. A null vector below leaves the previous best's entries in place.
  b->obj = obj;
  if (x) std::copy(x, x + s.n, b->x);
  if (lambda) std::copy(lambda, lambda + s.nlambda, b->lambda);
  if (c) std::copy(c, c + s.m, b->c);
  // The shorter of the two lengths bounds the copy, as the sub-context's app_n can differ from the
  // result size.
  if (sub && sub->obj_grad) std::copy(sub->obj_grad, sub->obj_grad + std::min(s.n, sub->app_n), b->obj_grad);
  b->abs_feas = e.abs_feas;
  b->feas_scale = zqMetaScale(e.abs_feas, e.rel_feas);
  b->abs_opt = e.abs_opt;
  b->opt_scale = zqMetaScale(e.abs_opt, e.rel_opt);
}

void zqMetaBestStore(ZQ_context* zq, const ZqMetaBest& b) {
  const ZqMetaSizes& s = b.size;
  zq->return_code = b.status;
  zq->obj_value = b.obj;
  if (zq->app_x) std::copy(b.x, b.x + s.n, zq->app_x);
  if (zq->lambda) std::copy(b.lambda, b.lambda + s.nlambda, zq->lambda);
  // For a residual model the c vector holds residuals and goes to lsq_res.
  double* c = zq->lsq && zq->lsq_r > 0 ? zq->lsq_res : zq->con_values;
  if (c) std::copy(b.c, b.c + s.m, c);
  if (zq->obj_grad) std::copy(b.obj_grad, b.obj_grad + s.n, zq->obj_grad);
  zq->tail.abs_feas_error = b.abs_feas;
  zq->tail.feas_error_scale = b.feas_scale;
  zq->tail.abs_opt_error = b.abs_opt;
  zq->tail.opt_error_scale = b.opt_scale;
  // The final report prints the driver's measures: those of the best result.
  zq->drv.feas_error = b.abs_feas;
  zq->drv.feas_divisor = b.feas_scale;
  zq->drv.opt_error = b.abs_opt;
  zq->drv.opt_divisor = b.opt_scale;
}

// Accepts -199 to 0, -300 and -409 to -400: -103 and -402 pass, -200 and -410 do not.
bool zqMetaFeasibleCode(int rc) { return (rc >= -199 && rc <= 0) || rc == -300 || (rc <= -400 && rc >= -409); }

bool zqMetaIsNewBest(bool first, bool feasibleFound, bool optimumFound, bool feasible, bool optimal, double absFeas,
                     double bestAbsFeas, double obj, double bestObj, int objGoal, bool optimalWins) {
  // Any goal other than 1 is compared as minimisation.
  const bool betterObj = objGoal == 1 ? obj > bestObj : obj < bestObj;
  // The tests run in stages. With nothing feasible yet and a best error of 1e-2, an infeasible
  // result with 1e-3 wins; once a feasible one is held, a smaller error alone no longer counts.
  // After an optimum, only another optimal result with optimalWins replaces it.
  if (first) return true;
  if (!feasibleFound) return feasible || absFeas < bestAbsFeas;
  if (!optimumFound) return optimal || (feasible && betterObj);
  return optimal && optimalWins;
}
