// The multi-algorithm mode: algorithms 1 to 4 on per-thread sub-contexts.
#include "solve/multi_alg.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdio>
#include <mutex>

#include "core/failure.h"
#include "core/output.h"
#include "eval/sub_links.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "solve/meta_solvers.h"
#include "zoquel.h"

namespace {

// Runs four algorithms on the same model and keeps the best result in one shared record.
// multiAlgSolve sets up that record and starts one or more threads, which draw algorithm indices
// from an atomic counter and solve each on the thread's own sub-context. Each finished solve adds
// its statistics, then is classified under the sol lock, where the stop rule may end the run for
// all threads. multiAlgComplete is asked before the run and again after it, and moves the best
// result into the host's context.
constexpr int kNumAlgorithms = 4;

// Shared by all threads of one run. trialctr guards started, count guards the statistics and
// solve_time, print guards the progress rows, and sol guards completed, the best result and the
// found flags.
struct MaRun {
  ZQ_context* zq;
  ZqMultiAlg* ma;
  ZqMetaClock clock;
  std::mutex copy, trialctr, count, print, sol;
  std::atomic<int> loop_stop{0};
  std::atomic<int> next{0};
};

ZqMetaClock maClock(const ZQ_context* zq) {
  return {kZqCpuMultiAlgorithm, kZqWallMultiAlgorithm, zq->opt.ma_maxtime_cpu, zq->opt.ma_maxtime_real};
}

void printHeading(ZQ_context* zq, int threads) {
  if (threads > 1) {
    zql_printf(zq, "\nZoquel running multiple algorithms in parallel with %i threads.\n\n", threads);
  } else {
    zql_printf(zq, "\nZoquel running multiple algorithms with 1 thread.\n\n");
  }
  zql_printf(zq, "   Alg      Status    Objective      FeasError   OptError   Real Time\n");
  zql_printf(zq, "--------  --------- --------------  ----------  ---------- ----------\n");
}

// meta_stop is visible through the context, while loop_stop belongs to this run and is what the
// passes test.
void stopRun(MaRun& run) {
  zqSetMetaFlag(&run.zq->meta_stop, 1);
  run.zq->request_code = 5;
  run.loop_stop.store(1);
}

// The stop rule after a classification (under the sol lock).
void stopRule(MaRun& run) {
  ZQ_context* zq = run.zq;
  const ZqMultiAlg* ma = run.ma;
  const int term = zq->opt.ma_terminate;
  // ma_terminate 3 needs no further test, because this rule runs only after a result has been
  // classified.
  const bool stop = (term == 1 && ma->optimum_found) || (term == 2 && ma->feasible_found) || term == 3 ||
                    ma->completed >= kNumAlgorithms || zqMetaTimeUp(zq, run.clock);
  if (stop) stopRun(run);
}

void multiAlgOnePass(MaRun& run, int i, ZqMetaThread& t) {
  ZQ_context* zq = run.zq;
  ZqMultiAlg* ma = run.ma;
  auto done = [&] { zqMetaAfterSolve(&t); };
  if (run.loop_stop.load()) return done();
  char name[32];
  std::snprintf(name, sizeof name, "zoquel_ma_%d.log", i + 1);
  zqMetaOpenLog(zq, &t, name, &zq->opt.ma_outsub, 1, "zoquel_ma.log", &run.print);
  {
    std::lock_guard<std::mutex> section(run.trialctr);
    ++ma->started;
  }
  zqMetaPrepareOptions(zq, t.sub, run.clock);
  t.sub->opt.algorithm = i + 1;
  if (zq->opt.outlev > 1 && t.link->log) {
    zql_printf(t.sub, "\n");
    zql_printf(t.sub, "Solving with algorithm %d <multi algorithms>.\n\n", i + 1);
  }
  // The internal error code set on failure also makes multiAlgSolve skip the final copy of the
  // best result.
  if (!zqMetaSetStartData(zq, t.sub, ma->initial_x)) {
    zq->return_code = ZQ_RC_INTERNAL_ERROR;
    stopRun(run);
    return done();
  }
  // Another thread may have ended the run while this one was preparing, so a needless solve is
  // avoided.
  if (run.loop_stop.load()) return done();

  int rc = 0;
  double obj = 0.0;
  t.sub->user_params = t.link;
  ZQ_solve(t.sub);
  ZQ_get_solution(t.sub, &rc, &obj, t.x, t.lambda);
  {
    // Work is counted even when the run has stopped meanwhile and the result itself will be
    // dropped.
    std::lock_guard<std::mutex> section(run.count);
    zqMetaAddCounts(&ma->counts, t.sub);
    ma->solve_time += t.sub->profile ? t.sub->profile->wall_total[kZqWallEvalTotal] : 0.0f;
  }
  ++t.solves;
  ZqMetaErrors e;
  // If the stop flag is already up, the errors stay at DBL_MAX and feasibility rests on the status
  // code.
  e.abs_feas = e.rel_feas = e.abs_opt = e.rel_opt = DBL_MAX;
  if (!zqMetaFlag(&zq->meta_stop)) {
    e = zqMetaSubErrors(t.sub);
    // A least-squares model delivers its residuals in place of constraint values.
    const double* subC = t.sub->lsq && t.sub->lsq_r > 0 ? t.sub->lsq_res : t.sub->con_values;
    if (subC) std::copy(subC, subC + ma->best.size.m, t.c);
    double seconds = 0.0;
    ZQ_get_solve_time_real(t.sub, &seconds);
    std::lock_guard<std::mutex> section(run.print);
    zql_printf(zq, "%8u  %8d  %14.6e %11.3e %11.3e %10.3f\n", unsigned(i + 1), rc, obj, e.abs_feas, e.abs_opt,
               seconds);
  }
  {
    std::lock_guard<std::mutex> section(run.sol);
    // Results arriving after the stop are dropped. With ma_terminate 3 and two threads, the second
    // solve to get here is ignored and completed stays 1.
    if (!run.loop_stop.load()) {
      storeLocalOptimum(zq, t.sub, rc, t.x, t.lambda, t.c, ma, obj, e);
      stopRule(run);
    }
  }
  done();
}

// One thread's share: its resources are made when it gets its first
// algorithm, and released when none is left.
void threadLoop(MaRun& run) {
  ZqMetaThread t;
  bool made = false, failed = false;
  try {
    // After a stop the remaining indices are still drawn, but their passes return at once. A
    // thread that draws 4 or more first never makes a sub-context.
    for (int i = run.next.fetch_add(1); i < kNumAlgorithms; i = run.next.fetch_add(1)) {
      if (!made && !failed) {
        made = zqMetaMakeThread(run.zq, &t, maPuts, kZqKindMultiAlg, 0, &run.copy);
        if (!made) {
          failed = true;
          run.loop_stop.store(1);
        }
      }
      if (made) multiAlgOnePass(run, i, t);
    }
  } catch (...) {
    zqMetaReleaseThread(&t);
    throw;
  }
  zqMetaReleaseThread(&t);
}

void freeRecord(ZqMultiAlg* ma) {
  zqMetaBestFree(&ma->best);
  zqFree(&ma->initial_x);
}

}  // namespace

void storeLocalOptimum(ZQ_context* zq, ZQ_context* sub, int rc, const double* x, const double* lambda,
                       const double* c, ZqMultiAlg* ma, double obj, const ZqMetaErrors& e) {
  ++ma->completed;
  const double scaleF = zqMetaScale(e.abs_feas, e.rel_feas);
  // The looser of the two tolerances never wins: with scaleF 100, feastol 1e-6 and feastolabs
  // 1e-3, tol is min(1e-4, 1e-3) = 1e-4.
  const double tol = sub ? std::min(scaleF * sub->opt.feastol, sub->opt.feastolabs) : 0.0;
  const bool feasible = zqMetaFeasibleCode(rc) || e.abs_feas <= tol;
  const bool optimal = rc == 0;
  if (feasible) ++ma->feasible_count;
  // completed already includes this result, so 1 marks the first. The found flags still describe
  // earlier results only and must be updated after this comparison.
  const bool better = zqMetaIsNewBest(ma->completed == 1, ma->feasible_found, ma->optimum_found, feasible, optimal,
                                      e.abs_feas, ma->best.abs_feas, obj, ma->best.obj, zq->obj_goal,
                                      zq->obj_goal == 1 ? obj > ma->best.obj : obj < ma->best.obj);
  if (better) {
    if (zq->opt.debug == 2) zql_printf(zq, "--- Debug:   multiple algorithms making this the new best solution\n");
    zqMetaBestTake(&ma->best, sub, obj, x, lambda, c, e);
    ma->best.status = rc;
  } else if (zq->opt.debug == 2) {
    zql_printf(zq, "--- Debug:   multiple algorithms ignoring solution because it's no better\n");
  }
  if (feasible) {
    ma->feasible_found = 1;
    zqSetMetaFlag(&zq->ma_feasible, 1);
  }
  if (optimal) ma->optimum_found = 1;
}

// Before the run completed is 0 and nothing is found, so only the time limit can make this return
// 1.
int multiAlgComplete(ZQ_context* zq, ZqMultiAlg* ma) {
  auto say = [&](const char* text) {
    if (zq->opt.outlev > 1) zql_printf(zq, "%s", text);
  };
  const int term = zq->opt.ma_terminate;
  if (term == 3 && ma->completed >= 1) {
    say("Multiple algorithms stopping after first completed solve.\n");
  } else if (term == 1 && ma->optimum_found) {
    say("Multiple algorithms stopping, found local optimal solution.\n");
  } else if (term == 2 && ma->feasible_found) {
    say("Multiple algorithms stopping, found feasible solution estimate.\n");
  } else if (ma->completed >= kNumAlgorithms) {
    say("Multiple algorithms stopping, all solves have completed.\n");
  } else if (zqMetaTimeUp(zq, maClock(zq))) {
    // A best result with status 0 keeps it even when time ran out.
    if (ma->best.status != 0) {
      ma->best.status = zqMetaFlag(&zq->ma_feasible) ? ZQ_RC_TIME_LIMIT_FEAS : ZQ_RC_TIME_LIMIT_INFEAS;
    }
    say("Multiple algorithms stopping, reached time limit.\n");
  } else {
    return 0;
  }
  zqMetaBestStore(zq, ma->best);
  zqMetaStoreCounts(zq, ma->counts);
  if (zq->profile) zq->profile->wall_total[kZqWallEvalTotal] = ma->solve_time;
  return 1;
}

int multiAlgSolve(ZQ_context* zq, double*, double*, int, double*, double*, double*, double*, double*, double*) {
  if (zq->opt.debug == 2) zql_printf(zq, "--- Debug: MA, entered multiAlgSolve\n");
  ZqMultiAlg ma;
  zqMetaBestInit(zq, &ma.best);
  try {
    const int n = ma.best.size.n;
    zqAlloc(zq, &ma.initial_x, std::max(n, 1));
    // Copied once, so that every algorithm starts from the same point.
    if (zq->app_x) std::copy(zq->app_x, zq->app_x + n, ma.initial_x);
  } catch (...) {
    freeRecord(&ma);
    throw;
  }
  zqSetMetaFlag(&zq->meta_stop, 0);
  zqSetMetaFlag(&zq->ma_feasible, 0);
  // A code left by an earlier solve must not end this run at once.
  zq->return_code = 0;
  auto finish = [&] {
    freeRecord(&ma);
    zq->request_code = 5;
    return zq->return_code;
  };
  if (multiAlgComplete(zq, &ma)) return finish();

  MaRun run;
  run.zq = zq;
  run.ma = &ma;
  run.clock = maClock(zq);
  const int T = std::max(zq->num_threads, 1);
  try {
    if (T == 1) {
      printHeading(zq, 1);
      threadLoop(run);
    } else {
      // Two levels let a sub-solve open a parallel region inside this one.
      omp_set_max_active_levels(2);
      ZqParallelFailure pf;
#pragma omp parallel num_threads(T)
      {
        // The heading shows the actual team size, which may be below T. An exception must not
        // leave a parallel region or keep a thread from the barrier, so pf holds it until rethrow.
        if (omp_get_thread_num() == 0) pf.run([&] { printHeading(zq, omp_get_num_threads()); });
#pragma omp barrier
        pf.run([&] { threadLoop(run); });
      }
      pf.rethrow();
    }
  } catch (...) {
    freeRecord(&ma);
    throw;
  }
  // After an internal error the best result is not copied, and the error code is what the caller
  // gets.
  if (zq->return_code != ZQ_RC_INTERNAL_ERROR) multiAlgComplete(zq, &ma);
  return finish();
}
