// Multistart: local solves from many start points on per-thread
// sub-contexts, the best result returned as if one solve had made it.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/context.h"
#include "core/entry_checks.h"
#include "core/failure.h"
#include "model/model.h"
#include "core/output.h"
#include "eval/dispatch.h"
#include "eval/sub_links.h"
#include "options/option_copy.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/file_path.h"
#include "runtime/profile.h"
#include "solve/meta_frame.h"
#include "solve/meta_solvers.h"
#include "solve/ms_cluster.h"
#include "solve/ms_record.h"
#include "solve/ms_repository.h"
#include "solve/release.h"
#include "zoquel.h"

int zqMsInitialRoutine(ZQ_context* zq, double* x);

namespace {

// The critical sections of a run.
struct MsLocks {
  std::mutex startpt;   // generation counter and the context's random state
  std::mutex trialctr;  // started
  std::mutex store;     // clustering record and repository contents
  std::mutex count;     // statistics and final-point storage
  std::mutex print;     // progress lines
  std::mutex sol;       // classification, best result, process routine, stop rule
  std::mutex evalfc;    // start-point evaluations on the solving context
};

struct MsRun {
  ZQ_context* zq;
  ZqMultiStart* ms;
  MsLocks locks;
  std::atomic<int> loop_stop{0};
  int gen_counter = 1;
  int nthreads = 1;
  int maxsolves = 0;
  int rand_start = 0;  // the context's random state before the loop (the
                       // deterministic generation moves it during the loop)
};

// Per-thread resources of the loop.
struct MsThread {
  ZqSubSolveLink* link = nullptr;
  ZQ_context* sub = nullptr;
  ZqProfile* prof = nullptr;
  double* x = nullptr;
  double* lambda = nullptr;
  double* c = nullptr;
  int rand = 0;
  int failures = 0;
  int solves = 0;
  int solve_no = 1;
  int tid = 0;
};

int lambdaLen(const ZqMultiStart* ms, const ZQ_context* zq) {
  return zq->lsq && zq->lsq_r > 0 ? ms->n : ms->n + ms->m;
}

bool isMipSubKind(const ZQ_context* zq) {
  return zq->sub_kind == kZqKindMipNode || zq->sub_kind == kZqKindFeasPump || zq->sub_kind == kZqKindElastic;
}

void raiseStop(MsRun& run) {
  zqSetMetaFlag(&run.zq->meta_stop, 1);
  run.loop_stop.store(1);
}

bool timeLimitPassed(ZQ_context* zq) {
  return getElapsedTimeCPU(zq->profile, kZqCpuMultistart) >= zq->opt.ms_maxtime_cpu ||
         getElapsedTime(zq->profile, kZqWallMultistart) >= zq->opt.ms_maxtime_real;
}

// Makes the thread's link record, profile record, sub-context and buffers.
// False (with -600 and the loop stopped) when one of them cannot be made.
bool makeThreadResources(MsRun& run, MsThread& t) {
  ZQ_context* zq = run.zq;
  ZqMultiStart* ms = run.ms;
  t.link = static_cast<ZqSubSolveLink*>(std::calloc(1, sizeof(ZqSubSolveLink)));
  t.prof = zqProfileCreate();
  if (t.link) {
    t.link->parent = zq;
    t.link->debug = zq->opt.debug;
    t.link->outlev = zq->opt.outlev;
    t.sub = zq->routines.new_subproblem(zq, msPuts, t.link, t.link, kZqKindMultistart);
  }
  if (t.sub) {
    const int asMip = zqMetaHasIntegers(zq) && zq->opt.mip_method == optWord("mip_method", "MISQP") ? 1 : 0;
    // The copy reads the context's random state, which deterministic
    // generation on other threads writes.
    std::lock_guard<std::mutex> section(run.locks.startpt);
    zq->routines.copy_problem(zq, t.sub, asMip, 0);
  }
  if (!t.link || !t.prof || !t.sub) {
    zq->return_code = ZQ_RC_INTERNAL_ERROR;
    run.loop_stop.store(1);
    return false;
  }
  zqAlloc(zq, &t.x, std::max(ms->n, 1));
  zqAlloc(zq, &t.lambda, std::max(lambdaLen(ms, zq), 1));
  zqAlloc(zq, &t.c, std::max(ms->m, 1));
  if (zq->app_x) std::copy(zq->app_x, zq->app_x + ms->n, t.x);
  return true;
}

void releaseThreadResources(MsThread& t) {
  zqFree(&t.x);
  zqFree(&t.lambda);
  zqFree(&t.c);
  if (t.sub) ZQ_free(&t.sub);
  if (t.link) {
    if (t.link->log) std::fclose(t.link->log);
    std::free(t.link);
    t.link = nullptr;
  }
  zqProfileFree(&t.prof);
}

// Objective and constraint values of the solving context at x into the
// thread's buffers; the context's codes and counters are left as they were.
int evaluateStartPoint(MsRun& run, MsThread& t, double* obj) {
  ZQ_context* zq = run.zq;
  std::lock_guard<std::mutex> section(run.locks.evalfc);
  const int rc0 = zq->return_code, req0 = zq->request_code, valid0 = zq->eval_valid;
  const int fc0 = zq->num_fc_evals;
  const int rc = callbackForFC(zq, 1, t.x, zq->lambda, obj, t.c, nullptr, nullptr, nullptr, nullptr, zq->user_params);
  zq->return_code = rc0;
  zq->request_code = req0;
  zq->eval_valid = valid0;
  zq->num_fc_evals = fc0;
  return rc;
}

// Evaluation of the start point with its time-limit tests. Negative on
// failure.
int timedEvaluation(MsRun& run, MsThread& t, double* obj) {
  ZQ_context* zq = run.zq;
  if (timeLimitPassed(zq)) {
    zqSetMetaFlag(&zq->meta_stop, 1);
    return zqMetaFlag(&zq->ms_feasible) ? ZQ_RC_TIME_LIMIT_FEAS : ZQ_RC_TIME_LIMIT_INFEAS;
  }
  const double t0 = omp_get_wtime();
  startTimer(t.prof, kZqWallMsLocalSolve);
  int rc = 0;
  if (!zqMetaFlag(&zq->meta_stop)) rc = evaluateStartPoint(run, t, obj);
  stopTimer(t.prof, kZqWallMsLocalSolve);
  if (rc >= 0 && timeLimitPassed(zq)) {
    zqSetMetaFlag(&zq->meta_stop, 1);
    rc = zqMetaFlag(&zq->ms_feasible) ? ZQ_RC_TIME_LIMIT_FEAS : ZQ_RC_TIME_LIMIT_INFEAS;
  }
  {
    std::lock_guard<std::mutex> section(run.locks.count);
    run.ms->startpt_time += static_cast<float>(omp_get_wtime() - t0);
  }
  return rc;
}

// One evaluation with its bookkeeping: true when the point is rejected.
// Sets *stopped when the failure limit ended the run.
bool evaluateAndTest(MsRun& run, MsThread& t, bool* stopped) {
  ZQ_context* zq = run.zq;
  ZqMultiStart* ms = run.ms;
  double obj = 0.0;
  const int rc = timedEvaluation(run, t, &obj);
  bool rejected = false;
  if (rc >= 0) {
    t.failures = 0;
    if (zq->opt.ms_initpt_cluster > 0) {
      std::lock_guard<std::mutex> section(run.locks.store);
      rejected = MSCluster_isPointClustered(zq, ms->cluster, t.x, t.c, obj) != 0;
    }
  } else {
    ++t.failures;
    if (zq->opt.debug == 2) {
      zql_printf(zq, "--- Debug:   eval FC error, have failed %d consecutive times\n", t.failures);
    }
    if (zq->opt.ms_initpt_cluster > 0) {
      std::lock_guard<std::mutex> section(run.locks.store);
      MSCluster_isPointClustered(zq, ms->cluster, t.x, nullptr, DBL_MAX);
    }
    rejected = true;
  }
  if (t.failures >= ms->failure_limit) {
    {
      std::lock_guard<std::mutex> section(run.locks.sol);
      ms->consecutive_failures = t.failures;
    }
    zqSetMetaFlag(&zq->meta_stop, 1);
    zq->request_code = 5;
    run.loop_stop.store(1);
    *stopped = true;
  }
  return rejected;
}

// Opens the per-solve log and prints its heading on the sub-context.
void openSolveLog(MsRun& run, MsThread& t) {
  ZQ_context* zq = run.zq;
  if (__atomic_load_n(&zq->opt.ms_outsub, __ATOMIC_RELAXED) <= 0 || zq->opt.outlev < 1) return;
  const char* base = zq->opt.outname ? zq->opt.outname : "zoquel_ms.log";
  char* name = nullptr;
  addIntSuffixToFilePath(zq, base, t.solve_no, &name);
  FILE* f = openOutputFile(zq, name, 1, zq->opt.outappend);
  zqFree(&name);
  if (!f) {
    std::lock_guard<std::mutex> section(run.locks.print);
    // The host's ms_outsub goes off for the rest of the run and stays off.
    if (__atomic_exchange_n(&zq->opt.ms_outsub, 0, __ATOMIC_RELAXED) > 0) {
      zql_printf(zq, "*** Could not open 'zoquel_ms.log' for output.\n");
    }
    t.link->debug = 0;
    return;
  }
  t.link->log = f;
}

void closeSolveLog(MsThread& t) {
  if (t.link && t.link->log) {
    std::fclose(t.link->log);
    t.link->log = nullptr;
  }
}

// Options of the sub-context for the next local solve (defaults, the
// parent's non-default options, limits of what remains of the run).
void prepareSubContext(MsRun& run, MsThread& t) {
  ZQ_context* zq = run.zq;
  ZQ_context* sub = t.sub;
  zqMetaPrepareOptions(zq, sub, {kZqCpuMultistart, kZqWallMultistart, zq->opt.ms_maxtime_cpu, zq->opt.ms_maxtime_real});
  sub->opt.ms_maxsolves = 0;
  if (zq->opt.out_jsoninfo == 1 && zq->opt.ms_outsub > 0) {
    char* name = nullptr;
    addIntSuffixToFilePath(zq, zq->opt.out_jsonname ? zq->opt.out_jsonname : "zoquel_ms.json", t.solve_no, &name);
    ZQ_set_int_param(sub, 4008, 1);
    ZQ_set_char_param(sub, 4009, name);
    zqFree(&name);
  }
}

// Start data of the sub-context; false when the host's values were refused.
bool setStartData(MsRun& run, MsThread& t) {
  ZQ_context* zq = run.zq;
  ZQ_context* sub = t.sub;
  int rc = 0;
  if (zq->app_x) rc = ZQ_set_var_primal_init_values_all(sub, t.x);
  if (rc >= 0 && zq->lambda && !(zq->lsq && zq->lsq_r > 0)) {
    if (zq->app_m > 0) rc = ZQ_set_con_dual_init_values_all(sub, zq->lambda);
    if (rc >= 0) rc = ZQ_set_var_dual_init_values_all(sub, zq->lambda + zq->app_m);
  }
  if (rc >= 0) {
    if (t.solve_no == 1) {
      sub->no_initpt = zq->no_initpt;
      sub->no_initlambda = zq->no_initlambda;
      if (zq->x_init_given && sub->x_init_given) {
        std::copy(zq->x_init_given, zq->x_init_given + zq->app_n, sub->x_init_given);
      }
    } else {
      sub->no_initlambda = 1;
    }
    return true;
  }
  run.loop_stop.store(1);
  // Values the host gave and a setter refused leave the error on the
  // context; running out of memory while copying them does not.
  if (rc != ZQ_RC_OUT_OF_MEMORY) zq->sticky_error = 1;
  zqSetMetaFlag(&zq->meta_stop, 1);
  zq->request_code = 5;
  zq->return_code = rc;
  return false;
}

// Calls the host's process routine of either interface; r of the stop rule.
int processRoutine(ZQ_context* zq, ZQ_context* sub, const double* x, const double* lambda, double obj) {
  int rc = 0;
  if (zq->zq_ms_process_fn) {
    rc = zq->zq_ms_process_fn(sub, x, lambda, zq->zq_ms_process_user);
  } else if (zq->ms_process_fn) {
    double o = obj;
    rc = zq->ms_process_fn(sub, ZQ_NEWPOINT, zq->app_n, zq->app_m, static_cast<int>(zq->app_nnzJ),
                           static_cast<int>(zq->app_nnzH), x, lambda, &o, nullptr, nullptr, nullptr, nullptr,
                           nullptr, zq->user_params);
  } else if (zq->ms_process_fn64) {
    double o = obj;
    rc = zq->ms_process_fn64(sub, ZQ_NEWPOINT, zq->app_n, zq->app_m, zq->app_nnzJ, zq->app_nnzH, x, lambda, &o,
                             nullptr, nullptr, nullptr, nullptr, nullptr, zq->user_params);
  } else {
    return 0;
  }
  // A stop is noted on this context (host_stopped): a mixed-integer solve
  // whose pass ran this multistart then ends as a stop, whatever the best
  // start's code. Not on the root context, as zqNoteHostResult would: the
  // tree search's node solves run a process routine of its own, whose -504
  // is a stop of the search, not of the host.
  if (rc == ZQ_RC_USER_TERMINATION) __atomic_store_n(&zq->host_stopped, 1, __ATOMIC_RELAXED);
  if (rc >= 0) return 0;
  if (rc == ZQ_RC_USER_TERMINATION) {
    zql_printf(zq, "\nEXIT: User routine for ms_process_callback returned %d.\n", rc);
    return ZQ_RC_USER_TERMINATION;
  }
  zql_printf(zq, "\nERROR: User routine for ms_process_callback returned %d.\n", rc);
  zql_printf(zq, "       User's operation apparently failed.\n");
  return ZQ_RC_CALLBACK_ERR;
}

struct SolveResult {
  int rc;
  double obj;
  double abs_feas, rel_feas, abs_opt, rel_opt;
};

// The final errors of a local solve, as its driver measured them.
void subErrors(const ZQ_context* sub, SolveResult* r) {
  const ZqMetaErrors e = zqMetaSubErrors(sub);
  r->abs_feas = e.abs_feas;
  r->rel_feas = e.rel_feas;
  r->abs_opt = e.abs_opt;
  r->rel_opt = e.rel_opt;
}

// The local solves run the passes of a mixed-integer SQP solve, whose result
// is an integer feasible point.
bool integerPointsWanted(const ZQ_context* zq) {
  return zq->mip.is_mip && zq->opt.mip_method == optWord("mip_method", "MISQP");
}

// Classification of one local solve (under the sol lock).
void classify(MsRun& run, MsThread& t, const SolveResult& r) {
  ZQ_context* zq = run.zq;
  ZqMultiStart* ms = run.ms;
  ++ms->completed;
  const double scaleF = r.rel_feas > 0.0 ? r.abs_feas / r.rel_feas : 1.0;
  const double scaleO = r.rel_opt > 0.0 ? r.abs_opt / r.rel_opt : 1.0;
  const bool feasible = (r.rc >= -199 && r.rc <= 0) || r.rc == -300 ||
                        (r.rc <= -400 && r.rc >= -409 && !zqMetaFlag(&zq->meta_stop));
  if (feasible) {
    ++ms->feasible_count;
    std::lock_guard<std::mutex> section(run.locks.store);
    MSREPaddPoint(ms->rep, zq, t.x, t.lambda, r.rc, t.solve_no, r.obj, r.abs_feas, r.rel_feas, r.abs_opt,
                  r.rel_opt);
  }
  // Exact ties go to the smaller solve number, so that the result does not
  // depend on the order in which the threads finish.
  const bool earlier = t.solve_no < ms->best_solve_no;
  // The local solves of a mixed-integer SQP pass keep the integer feasible
  // point they found as the incumbent of their own context: a solve with one
  // goes before every solve without, whatever their objectives.
  const bool integral = integerPointsWanted(zq) && t.sub->mip.inc_found;
  bool better;
  if (ms->completed == 1) {
    better = true;
  } else if (integral != (ms->best_integral != 0)) {
    better = integral;
  } else if (!ms->feasible_found) {
    better = feasible || r.abs_feas < ms->best_abs_feas || (r.abs_feas == ms->best_abs_feas && earlier);
  } else if (feasible) {
    if (zq->obj_goal == 0) {
      better = r.obj < ms->best_obj || (r.obj == ms->best_obj && earlier);
    } else if (zq->obj_goal == 1) {
      better = r.obj > ms->best_obj || (r.obj == ms->best_obj && earlier);
    } else {
      better = false;
    }
  } else {
    better = false;
  }
  if (!better) {
    if (zq->opt.debug == 2) zql_printf(zq, "--- Debug:   multistart ignoring solution because it's no better\n");
  } else {
    if (zq->opt.debug == 2) zql_printf(zq, "--- Debug:   multistart making this the new best solution\n");
    const int n = ms->n, m = ms->m;
    ms->best_obj = r.obj;
    std::copy(t.x, t.x + n, ms->best_x);
    std::copy(t.lambda, t.lambda + lambdaLen(ms, zq), ms->best_lambda);
    std::copy(t.c, t.c + m, ms->best_c);
    if (t.sub->obj_grad) std::copy(t.sub->obj_grad, t.sub->obj_grad + std::min(n, t.sub->app_n), ms->best_obj_grad);
    ms->best_abs_feas = r.abs_feas;
    ms->best_feas_scale = scaleF;
    ms->best_abs_opt = r.abs_opt;
    ms->best_opt_scale = scaleO;
    ms->best_status = r.rc;
    ms->best_solve_no = t.solve_no;
    ms->best_integral = integral ? 1 : 0;
  }
  if (feasible) {
    ms->feasible_found = 1;
    zqSetMetaFlag(&zq->ms_feasible, 1);
  }
  if (r.rc == 0) ms->optimum_found = 1;
}

// Process routine and stop rule (under the sol lock).
void processAndStopRule(MsRun& run, MsThread& t, double obj) {
  ZQ_context* zq = run.zq;
  ZqMultiStart* ms = run.ms;
  const int r = processRoutine(zq, t.sub, t.x, t.lambda, obj);
  const int term = zq->opt.ms_terminate;
  if (term == 4 && !ms->rule_stop) {
    std::lock_guard<std::mutex> section(run.locks.store);
    ms->rule_stop = MSCluster_checkTerminationRule(zq, ms->cluster, ms->completed, 0.2) ? 1 : 0;
  }
  bool stop = (term == 1 && ms->optimum_found) || (term == 2 && ms->feasible_found) || term == 3;
  if (!stop) {
    const bool goOn = ms->completed < run.maxsolves &&
                      getElapsedTimeCPU(zq->profile, kZqCpuMultistart) < zq->opt.ms_maxtime_cpu &&
                      getElapsedTime(zq->profile, kZqWallMultistart) < zq->opt.ms_maxtime_real && r >= 0 &&
                      !(term == 4 && ms->rule_stop) && !(zq->opt.unnamed_999 == 1 && ms->completed >= 2);
    stop = !goOn;
  }
  if (stop) {
    zq->return_code = r;
    zqSetMetaFlag(&zq->meta_stop, 1);
    zq->request_code = 5;
    run.loop_stop.store(1);
  }
}

void multiStartOnePass(MsRun& run, int i, MsThread& t) {
  ZQ_context* zq = run.zq;
  ZqMultiStart* ms = run.ms;
  const bool deterministic = zq->opt.ms_deterministic != 0;
  if (!deterministic) t.solve_no = i + 1;
  if (i == 0) {
    t.solve_no = 1;
    std::copy(ms->initial_x, ms->initial_x + ms->n, t.x);
  }
  int slot = -1;
  double startObj = 0.0;
  auto cleanUp = [&] {
    closeSolveLog(t);
    ZqLock lock(t.sub);
    zql_free_tempwork_locked(t.sub);
  };
  if (run.loop_stop.load()) return cleanUp();

  if (i > 0) {
    bool stopped = false;
    if (deterministic) {
      {
        std::lock_guard<std::mutex> section(run.locks.startpt);
        t.solve_no = ++run.gen_counter;
        generateNewStartPoint(zq, ms, t.failures, &zq->rand_state, t.solve_no, t.x);
      }
      evaluateAndTest(run, t, &stopped);
    } else {
      bool rejected;
      do {
        generateNewStartPoint(zq, ms, t.failures, &t.rand, t.solve_no, t.x);
        rejected = evaluateAndTest(run, t, &stopped);
      } while (rejected && !stopped && !zqMetaFlag(&zq->meta_stop));
    }
    if (stopped) return cleanUp();
  }
  if (run.loop_stop.load()) return cleanUp();

  openSolveLog(run, t);
  if (zq->opt.outlev > 1 && t.link->log) {
    zql_printf(t.sub, "\n");
    zql_printf(t.sub, "Solving from new start point (number %d of %d) <multistart>.\n\n", t.solve_no, run.maxsolves);
  }
  {
    std::lock_guard<std::mutex> section(run.locks.trialctr);
    ++ms->started;
  }
  prepareSubContext(run, t);
  if (!setStartData(run, t)) return cleanUp();
  if (run.loop_stop.load()) return cleanUp();

  t.sub->user_params = t.link;
  if ((zq->pclass.is_qp || zq->pclass.is_qcqp) && zq->pclass.isConvex != 1) {
    const int v = zq->opt.ncvx_qcqp_init;
    t.sub->opt.ncvx_qcqp_init = v == -1 ? (i <= 4 ? i : 0) : (i == 0 ? v : 0);
  }
  if (zq->opt.ms_initpt_cluster > 0 || zq->opt.ms_terminate == 4) {
    if (i == 0) {
      // The initial point was not evaluated by the loop.
      double o = 0.0;
      if (evaluateStartPoint(run, t, &o) >= 0) startObj = o;
    } else {
      startObj = 0.0;
    }
    std::lock_guard<std::mutex> section(run.locks.store);
    slot = MSCluster_storeStartingPointInfo(zq, ms->cluster, t.x, t.c, startObj);
  }

  SolveResult r{};
  // The context is the thread's for every pass: an incumbent is this pass's.
  t.sub->mip.inc_found = 0;
  ZQ_solve(t.sub);
  ZQ_get_solution(t.sub, &r.rc, &r.obj, t.x, t.lambda);
  double solveTime = 0.0;
  ZQ_get_solve_time_real(t.sub, &solveTime);
  {
    std::lock_guard<std::mutex> section(run.locks.count);
    if (slot >= 0) {
      std::lock_guard<std::mutex> store(run.locks.store);
      MSCluster_storeFinalPointInfo(zq, ms->cluster, slot, t.x, r.obj, t.sub->drv.feas_error);
    }
    ms->iters += t.sub->num_iters;
    ms->minor_iters += t.sub->num_minor_iters;
    ms->cg_iters += t.sub->num_cg_iters;
    ms->fc_evals += t.sub->num_fc_evals;
    ms->ga_evals += t.sub->num_ga_evals;
    ms->h_evals += t.sub->num_h_evals;
    ms->hv_evals += t.sub->num_hv_evals;
    ms->solve_time += t.sub->profile ? t.sub->profile->wall_total[kZqWallEvalTotal] : 0.0f;
    if (zq->opt.ms_initpt_cluster >= 2 && ms->cluster) {
      // The start count moves under the clustering lock: read it there.
      std::lock_guard<std::mutex> store(run.locks.store);
      if (ms->cluster->start_count > 0 && ms->cluster->start_count % ms->cluster->retrain_period == 0) {
        MSCluster_updateRegressionModels(zq, ms->cluster);
      }
    }
  }
  if (t.sub->sticky_error) {
    zq->return_code = r.rc;
    zq->request_code = 5;
    raiseStop(run);
  }
  ++t.solves;
  r.abs_feas = r.rel_feas = r.abs_opt = r.rel_opt = DBL_MAX;
  if (!zqMetaFlag(&zq->meta_stop)) {
    subErrors(t.sub, &r);
    const double* subC = t.sub->lsq && t.sub->lsq_r > 0 ? t.sub->lsq_res : t.sub->con_values;
    if (subC) std::copy(subC, subC + ms->m, t.c);
    std::lock_guard<std::mutex> section(run.locks.print);
    if (zq->mip.is_mip) {
      zql_printf(zq, "%8u  %8u  %6d  %14.6e %11.3e %10.3f\n", t.solve_no, t.tid, r.rc, r.obj, r.abs_feas,
                 solveTime);
    } else {
      zql_printf(zq, "%8u  %8u  %6d  %14.6e %11.3e %11.3e %10.3f\n", t.solve_no, t.tid, r.rc, r.obj, r.abs_feas,
                 r.abs_opt, solveTime);
    }
  }
  {
    std::lock_guard<std::mutex> section(run.locks.sol);
    if (!run.loop_stop.load()) {
      classify(run, t, r);
      processAndStopRule(run, t, r.obj);
    }
  }
  cleanUp();
}

void printHeading(ZQ_context* zq) {
  if (zq->mip.is_mip) {
    zql_printf(zq, " Solve #  ThreadID  Status     Objective     FeasError   Real Time \n");
    zql_printf(zq, "--------  --------  ------  --------------  ----------  ----------\n");
  } else {
    zql_printf(zq, " Solve #  ThreadID  Status     Objective     FeasError   OptError   Real Time \n");
    zql_printf(zq, "--------  --------  ------  --------------  ----------  ---------- ----------\n");
  }
}

// One thread's share of the loop: resources, passes, release. next deals
// the passes out (one at a time); the sequential loop takes them in order.
void multiStartThreadLoop(MsRun& run, int tid, std::atomic<int>& next) {
  MsThread t;
  t.tid = tid;
  t.rand = run.rand_start + (run.nthreads > 1 && run.zq->opt.ms_deterministic == 0 ? tid : 0);
  ZqParallelFailure local;
  try {
    if (makeThreadResources(run, t)) {
      for (int i = next.fetch_add(1); i < run.maxsolves; i = next.fetch_add(1)) {
        multiStartOnePass(run, i, t);
      }
    } else {
      while (next.fetch_add(1) < run.maxsolves) {
      }
    }
  } catch (...) {
    releaseThreadResources(t);
    throw;
  }
  releaseThreadResources(t);
}

}  // namespace

// Decides whether the run is complete; when it is, copies the best result
// into the context. 1 when complete.
int multiStartComplete(ZQ_context* zq, ZqMultiStart* ms) {
  const bool talk = zq->opt.outlev > 1;
  auto say = [&](const char* text) {
    if (talk) zql_printf(zq, "%s", text);
  };
  bool complete = true;
  if (zq->opt.unnamed_999 == 1) {
    complete = ms->completed >= 2;
  } else if (ms->consecutive_failures >= ms->failure_limit) {
    say("Multistart stopping, too many evaluation errors.\n");
  } else if (zq->opt.ms_terminate == 3 && ms->completed >= 1) {
    say("Multistart stopping after first completed solve.\n");
  } else if (zq->opt.ms_terminate == 1 && ms->optimum_found) {
    say("Multistart stopping, found local optimal solution.\n");
  } else if (zq->opt.ms_terminate == 2 && ms->feasible_found) {
    say("Multistart stopping, found feasible solution estimate.\n");
  } else if (ms->completed >= zq->opt.ms_maxsolves) {
    say("Multistart stopping, reached ms_maxsolves limit.\n");
  } else if (zq->opt.ms_terminate == 4 && ms->rule_stop) {
    say("Multistart stopping, estimated low probability of finding unobserved solution.\n");
  } else if (timeLimitPassed(zq)) {
    if (ms->best_status != 0) {
      ms->best_status = zqMetaFlag(&zq->ms_feasible) ? ZQ_RC_TIME_LIMIT_FEAS : ZQ_RC_TIME_LIMIT_INFEAS;
    }
    say("Multistart stopping, reached time limit.\n");
  } else if (zq->return_code == ZQ_RC_USER_TERMINATION) {
    say("Multistart stopping, user callback termination.\n");
  } else {
    complete = false;
  }
  if (!complete) return 0;
  const int n = ms->n, m = ms->m;
  zq->return_code = ms->best_status;
  zq->obj_value = ms->best_obj;
  if (zq->app_x) std::copy(ms->best_x, ms->best_x + n, zq->app_x);
  if (zq->lambda) std::copy(ms->best_lambda, ms->best_lambda + lambdaLen(ms, zq), zq->lambda);
  double* c = zq->lsq && zq->lsq_r > 0 ? zq->lsq_res : zq->con_values;
  if (c) std::copy(ms->best_c, ms->best_c + m, c);
  if (zq->obj_grad) std::copy(ms->best_obj_grad, ms->best_obj_grad + n, zq->obj_grad);
  // The best start's integer feasible point is the mixed-integer solve's
  // incumbent: the solve reports the point found.
  if (ms->best_integral) {
    const int k = std::min(n, zq->app_n);
    if (!zq->mip.inc_x) zqAlloc(zq, &zq->mip.inc_x, std::max(zq->app_n, 1));
    std::copy(ms->best_x, ms->best_x + k, zq->mip.inc_x);
    zq->mip.inc_obj = ms->best_obj;
    zq->mip.inc_found = 1;
  }
  zq->tail.abs_feas_error = ms->best_abs_feas;
  zq->tail.feas_error_scale = ms->best_feas_scale;
  zq->tail.abs_opt_error = ms->best_abs_opt;
  zq->tail.opt_error_scale = ms->best_opt_scale;
  // The final report prints the driver's measures: those of the best result.
  zq->drv.feas_error = ms->best_abs_feas;
  zq->drv.feas_divisor = ms->best_feas_scale;
  zq->drv.opt_error = ms->best_abs_opt;
  zq->drv.opt_divisor = ms->best_opt_scale;
  zq->num_iters = ms->iters;
  zq->num_minor_iters = ms->minor_iters;
  zq->num_cg_iters = ms->cg_iters;
  zq->num_fc_evals = ms->fc_evals + (zq->model && zq->model->n_cb > 0 ? ms->started : 0);
  zq->num_ga_evals = ms->ga_evals;
  zq->num_h_evals = ms->h_evals;
  zq->num_hv_evals = ms->hv_evals;
  if (zq->profile) zq->profile->wall_total[kZqWallEvalTotal] = ms->solve_time + ms->startpt_time;
  return 1;
}

int parallelMultiStart(ZQ_context* zq, double*, double*, int, double*, double*, double*, double*, double*,
                       double*) {
  ZqOptions& o = zq->opt;
  if (o.debug == 2) zql_printf(zq, "--- Debug: MS, entered parallelMultiStart\n");
  zqSetMetaFlag(&zq->meta_stop, 0);
  zqSetMetaFlag(&zq->ms_feasible, 0);
  // A code left by an earlier solve must not end this run at once.
  zq->return_code = 0;
  const int n = zqMsNumVars(zq);
  // Resolved in the host's slots, which keep the values for later solves.
  if (o.ms_maxsolves == 0) o.ms_maxsolves = isMipSubKind(zq) ? 8 : std::min(100, 10 * n);
  if (o.ms_initpt_cluster > 0 && o.ms_num_to_save == 0) o.ms_num_to_save = o.ms_maxsolves;
  ZqMultiStart* ms = nullptr;
  initMultiStartMemory(zq, &zq->ms);
  ms = zq->ms;
  auto finish = [&] {
    freeMultiStartMemory(zq, &zq->ms);
    zq->request_code = 5;
    return zq->return_code;
  };
  try {
    if (o.outlev > 1) {
      int k = 0;
      for (int j = 0; j < n; ++j) {
        const double lo = zq->app_xLoBnds[j], up = zq->app_xUpBnds[j];
        if (lo > -o.bndrange && up < o.bndrange && up - lo <= o.ms_startptrange) ++k;
      }
      zql_printf(zq, "\nMultistart will generate %d start points as follows:\n", o.ms_maxsolves);
      zql_printf(zq, "  %5d variables will vary within their upper and lower bounds\n", k);
      zql_printf(zq, "  %5d variables will vary over a range of %g\n", n - k,
                 std::min(o.ms_maxbndrange, o.ms_startptrange));
    }
    if (zq->app_x && zqMsInitialRoutine(zq, zq->app_x) >= 0) std::copy(zq->app_x, zq->app_x + n, ms->initial_x);
    if (multiStartComplete(zq, ms)) return finish();

    MsRun run;
    run.zq = zq;
    run.ms = ms;
    run.maxsolves = o.ms_maxsolves;
    run.rand_start = zq->rand_state;
    int T = o.ms_numthreads > 0 ? o.ms_numthreads : std::max(zq->num_threads, 1);
    std::atomic<int> next{0};
    if (T == 1) {
      run.nthreads = 1;
      zql_printf(zq, "\nZoquel multistart will run with 1 thread.\n\n");
      printHeading(zq);
      multiStartThreadLoop(run, 0, next);
    } else {
      omp_set_max_active_levels(2);
      ZqParallelFailure pf;
#pragma omp parallel num_threads(T)
      {
        const int tid = omp_get_thread_num();
        if (tid == 0) {
          run.nthreads = omp_get_num_threads();
          if (run.nthreads == 1) {
            zql_printf(zq, "\nZoquel multistart will run with 1 thread.\n\n");
          } else {
            zql_printf(zq, "\nZoquel parallel multistart will run with %i threads.\n\n", run.nthreads);
          }
          printHeading(zq);
        }
#pragma omp barrier
        pf.run([&] { multiStartThreadLoop(run, tid, next); });
      }
      pf.rethrow();
    }
    if (zq->return_code != ZQ_RC_INTERNAL_ERROR) multiStartComplete(zq, ms);
  } catch (...) {
    freeMultiStartMemory(zq, &zq->ms);
    throw;
  }
  return finish();
}
