// The tuner's run: the combinations shared out over per-thread
// sub-contexts, and the classification of their results.
#include "solve/tuner.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdio>
#include <mutex>

#include "core/failure.h"
#include "core/output.h"
#include "eval/sub_links.h"
#include "options/tuner_file.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "solve/meta_solvers.h"
#include "zoquel.h"

// Solves the model under many option combinations and keeps the best result with the options that
// gave it. tunerSolve sets up one ZqTuner and one TunerRun, and each thread in threadLoop makes
// its own sub-context and draws combination numbers from a shared counter. tunerOnePass solves one
// combination, then storeLocalOptimum classifies it and stopRule decides whether the run goes on,
// both under the sol lock. Setting loop_stop keeps the threads from starting further combinations.
void zqTunerTakeSnapshot(ZQ_context* zq, const ZqOptions& from, ZqOptions** place);

namespace {

// Shared by reference between the threads. count guards the summed evaluation counts, print the
// log and summary output, and sol the best result, the statistics and the stop decision. copy is
// handed to the making of each sub-context.
struct TunerRun {
  ZQ_context* zq;
  ZqTuner* tuner;
  ZqMetaClock clock;
  FILE* log = nullptr;
  FILE* csv = nullptr;
  std::mutex copy, count, print, sol;
  // Ends only this run's loop. The context's meta_stop is a separate flag, and a thread that
  // cannot be made sets just this one.
  std::atomic<int> loop_stop{0};
  std::atomic<int64_t> next{0};
};

ZqMetaClock tunerClock(const ZQ_context* zq) {
  return {kZqCpuTuner, kZqWallTuner, zq->opt.tuner_maxtime_cpu, zq->opt.tuner_maxtime_real};
}

void printStart(TunerRun& run, int threads) {
  ZQ_context* zq = run.zq;
  if (zq->tuner_file_read) {
    zql_printf(zq, "\nZoquel Tuner using options file %s to tune.\n",
               zq->opt.tuner_optionsfile ? zq->opt.tuner_optionsfile : "");
  } else {
    zql_printf(zq, "\nZoquel Tuner using default tuning options.\n");
  }
  zql_printf(zq, "Zoquel Tuner will explore up to %lld option combinations.\n",
             static_cast<long long>(run.tuner->total));
  if (threads > 1) {
    zql_printf(zq, "Zoquel running Tuner in parallel with %i threads.\n\n", threads);
  } else {
    zql_printf(zq, "Zoquel running Tuner with 1 thread.\n\n");
  }
  if (run.tuner->mip_mode) {
    zql_printf(zq, "  Solve   Status    Objective       Relaxation    Obj. gap    #Nodes    Real Time\n");
    zql_printf(zq, "--------  ------ ---------------  -------------  ---------- ---------- ----------\n");
  } else {
    zql_printf(zq, "  Solve   Status   Objective      FeasError   OptError  #FuncEvals  Real Time\n");
    zql_printf(zq, "--------  ------ --------------  ----------  ---------- ---------- ----------\n");
  }
  tunerSummaryHeadings(zq, run.tuner, run.log, run.csv);
}

// The stop rule after a classification (under the sol lock).
void stopRule(TunerRun& run) {
  ZQ_context* zq = run.zq;
  const ZqTuner* t = run.tuner;
  const int term = zq->opt.tuner_terminate;
  // Rule 1 stops at the first optimal result, 2 at the first feasible one and 3 after a single
  // classified solve. Skipped combinations do not raise solves, so with them the loop ends by its
  // counter instead.
  const bool stop = (term == 1 && t->optimal_flag) || (term == 2 && t->feasible_flag) || term == 3 ||
                    t->solves >= t->total || zqMetaTimeUp(zq, run.clock);
  if (stop) {
    zqSetMetaFlag(&zq->meta_stop, 1);
    zq->request_code = 5;
    run.loop_stop.store(1);
  }
}

void tunerOnePass(TunerRun& run, int64_t f, ZqMetaThread& t) {
  ZQ_context* zq = run.zq;
  ZqTuner* tuner = run.tuner;
  // Each return of the pass goes through this, including those that skip the solve.
  auto done = [&] { zqMetaAfterSolve(&t); };
  if (run.loop_stop.load()) return done();
  ZqTunerResult r;
  r.combination = f;
  // A nonzero answer drops the combination: it is neither solved nor counted.
  if (tunerSetSubproblemOptions(zq, t.sub, tuner, f, &r.algorithm)) return done();
  char name[48];
  std::snprintf(name, sizeof name, "zoquel_tuner_%lld.log", static_cast<long long>(f + 1));
  zqMetaOpenLog(zq, &t, name, &zq->opt.tuner_outsub, 2, "zoquel_tuner.log", &run.print);
  if (zq->opt.outlev >= 2 && t.link->log) {
    zql_printf(t.sub, "\n");
    zql_printf(t.sub, "Solving with Tuner option settings %lld <tuner>.\n\n", static_cast<long long>(f + 1));
  }
  if (!zqMetaSetStartData(zq, t.sub, tuner->initial_x)) {
    // This failure stops all threads, and the code makes tunerSolve leave out the closing
    // tunerComplete.
    zq->return_code = ZQ_RC_INTERNAL_ERROR;
    zqSetMetaFlag(&zq->meta_stop, 1);
    run.loop_stop.store(1);
    return done();
  }
  if (run.loop_stop.load()) return done();

  t.sub->user_params = t.link;
  ZQ_solve(t.sub);
  ZQ_get_solution(t.sub, &r.rc, &r.obj, t.x, t.lambda);
  {
    std::lock_guard<std::mutex> section(run.count);
    zqMetaAddCounts(&tuner->counts, t.sub);
    tuner->eval_time += t.sub->profile ? t.sub->profile->wall_total[kZqWallEvalTotal] : 0.0f;
  }
  ++t.solves;
  r.x = t.x;
  r.lambda = t.lambda;
  r.c = t.c;
  r.fc_evals = t.sub->num_fc_evals;
  r.iters = t.sub->num_iters;
  // The worst values stand until the real errors are read, which happens only while the run has
  // not been stopped.
  r.errors.abs_feas = r.errors.rel_feas = r.errors.abs_opt = r.errors.rel_opt = DBL_MAX;
  if (!zqMetaFlag(&zq->meta_stop)) {
    r.errors = zqMetaSubErrors(t.sub);
    // Least squares reports its residuals in place of constraint values. Either array must hold
    // best.size.m entries.
    const double* subC = t.sub->lsq && t.sub->lsq_r > 0 ? t.sub->lsq_res : t.sub->con_values;
    if (subC) std::copy(subC, subC + tuner->best.size.m, t.c);
    ZQ_get_solve_time_cpu(t.sub, &r.cpu_time);
    ZQ_get_solve_time_real(t.sub, &r.real_time);
    // The timer slots hold single precision.
    r.cpu_time = double(float(r.cpu_time));
    r.real_time = double(float(r.real_time));
    if (tuner->mip_mode) {
      r.mip_nodes = t.sub->mip.num_nodes;
      r.mip_solves = t.sub->mip.num_solves;
      r.mip_rel_gap = t.sub->mip.rel_gap;
      r.mip_abs_gap = t.sub->mip.abs_gap;
      r.mip_relax_bound = t.sub->mip.inc_bound;
    }
    std::lock_guard<std::mutex> section(run.print);
    tunerSummaryRows(zq, tuner, r, run.log, run.csv);
  }
  {
    std::lock_guard<std::mutex> section(run.sol);
    // Another thread may have stopped the run while this one waited for the lock, and its result
    // is then dropped. Storing comes before stopRule, which reads the solve count and the flags
    // that storing updates.
    if (!run.loop_stop.load()) {
      if (!zqMetaFlag(&zq->meta_stop)) storeLocalOptimum(zq, t.sub, r, tuner);
      stopRule(run);
    }
  }
  done();
}

void threadLoop(TunerRun& run) {
  ZqMetaThread t;
  const int asMip = run.tuner->mip_mode || run.tuner->misqp ? 1 : 0;
  try {
    if (zqMetaMakeThread(run.zq, &t, tunerPuts, kZqKindTuner, asMip, &run.copy)) {
      // Once the run stops, the rest of the combinations are left alone.
      for (int64_t f = run.next.fetch_add(1); f < run.tuner->total && !run.loop_stop.load();
           f = run.next.fetch_add(1)) {
        tunerOnePass(run, f, t);
      }
    } else {
      run.loop_stop.store(1);
    }
  } catch (...) {
    // The sub-context belongs to this thread, so it is released before the exception travels on.
    zqMetaReleaseThread(&t);
    throw;
  }
  zqMetaReleaseThread(&t);
}

FILE* openSummary(ZQ_context* zq, const char* name) {
  FILE* f = openOutputFile(zq, name, 1, zq->opt.outappend);
  // A summary that cannot be opened costs only that file, and the run goes on with a null pointer.
  if (!f) zql_printf(zq, "*** Could not open '%s' for output.\n", name);
  return f;
}

}  // namespace

void storeLocalOptimum(ZQ_context* zq, ZQ_context* sub, const ZqTunerResult& r, ZqTuner* tuner) {
  ++tuner->solves;
  const ZqMetaErrors& e = r.errors;
  const ZQ_context* tolFrom = sub ? sub : zq;
  // The scaled relative tolerance is capped by the absolute one: a scale of 100 with feastol 1e-6
  // and feastolabs 1e-3 gives 1e-4.
  const double tol = std::min(zqMetaScale(e.abs_feas, e.rel_feas) * tolFrom->opt.feastol, tolFrom->opt.feastolabs);
  const bool feasible = zqMetaFeasibleCode(r.rc) || (!tuner->mip_mode && e.abs_feas <= tol);
  // Under misqp a feasible result counts as optimal too, whatever its code.
  const bool optimal = r.rc == 0 || (feasible && tuner->misqp);
  // The comparison needs the flags of the earlier runs, so this result's own flags are set only
  // after it. The count was raised above, so 1 marks the first result.
  const bool better = zqMetaIsNewBest(tuner->solves == 1, tuner->feasible_flag, tuner->optimal_flag, feasible,
                                      optimal, e.abs_feas, tuner->best.abs_feas, r.obj, tuner->best.obj,
                                      zq->obj_goal, r.real_time < tuner->real_time);
  if (better) {
    if (zq->opt.debug == 2) zql_printf(zq, "--- Debug:   tuner making this the new best solution\n");
    zqMetaBestTake(&tuner->best, sub, r.obj, r.x, r.lambda, r.c, e);
    tuner->best.status = r.rc;
    tuner->solve_no = r.combination + 1;
    tuner->cpu_time = r.cpu_time;
    tuner->real_time = r.real_time;
    // The options come from the sub-context that solved, since the parent's do not contain the
    // combination.
    zqTunerTakeSnapshot(zq, sub ? sub->opt : zq->opt, &tuner->snapshot);
    if (tuner->mip_mode) {
      tuner->mip_relax_bound = r.mip_relax_bound;
      tuner->mip_abs_gap = r.mip_abs_gap;
      tuner->mip_rel_gap = r.mip_rel_gap;
      tuner->mip_nodes = r.mip_nodes;
      tuner->mip_solves = r.mip_solves;
    }
  } else if (zq->opt.debug == 2) {
    zql_printf(zq, "--- Debug:   tuner ignoring solution because it's no better\n");
  }
  if (feasible) {
    tuner->feasible_flag = 1;
    zqSetMetaFlag(&zq->tuner_feasible, 1);
  }
  if (optimal) tuner->optimal_flag = 1;

  const ZqTunerTable* t = tuner->table;
  for (int i = 0; i < t->num_entries; ++i) {
    if (!tunerOptionApplied(t, i, r.combination, r.algorithm, true)) continue;
    // Each entry owns a block of statistics with one slot per value: offset 4 and value index 2
    // lead to slot 6.
    ZqTunerStats& s = tuner->stats[tuner->offset[i] + tunerValueIndex(t->entries[i], r.combination)];
    ++s.runs;
    if (!tuner->mip_mode) {
      // The continuous sums grow only with optimal runs, the MIP sums with feasible ones, so an
      // average must divide by the matching count.
      if (optimal) {
        s.optimal += 1;
        s.time_sum += r.real_time;
        s.eval_sum += r.fc_evals;
        s.iter_sum += r.iters;
      }
    } else {
      if (feasible) {
        s.feasible += 1;
        s.time_sum += r.real_time;
        s.gap_sum += r.mip_rel_gap;
        s.node_sum += r.mip_nodes;
      }
      if (optimal) s.optimal += 1;
    }
  }
}

int tunerSolve(ZQ_context* zq, double*, double*, int, double*, double*, double*, double*, double*, double*) {
  zqSetMetaFlag(&zq->meta_stop, 0);
  zqSetMetaFlag(&zq->tuner_feasible, 0);
  // A code left by an earlier solve must not end this run at once.
  zq->return_code = 0;
  ZqTuner tuner;
  TunerRun run;
  run.zq = zq;
  run.tuner = &tuner;
  run.clock = tunerClock(zq);
  // Shared by the normal, early and exception exits, so memory and files are released once on each
  // of them.
  auto finish = [&] {
    freeTunerMemory(&tuner);
    zq->request_code = 5;
    if (run.log) std::fclose(run.log);
    if (run.csv) std::fclose(run.csv);
    run.log = run.csv = nullptr;
    return zq->return_code;
  };
  try {
    if (initTunerMemory(zq, &tuner) < 0) return finish();
    if (tunerComplete(zq, &tuner, nullptr, nullptr)) return finish();
    if (zq->opt.tuner_outsub != 0 && zq->opt.outlev != 0) {
      run.log = openSummary(zq, "zoquel_tuner_summary.log");
      run.csv = openSummary(zq, "zoquel_tuner_summary.csv");
    }
    const int T = std::max(zq->num_threads, 1);
    if (T == 1) {
      printStart(run, 1);
      threadLoop(run);
    } else {
      // A second active level lets a solve open a parallel region inside the tuner's own team.
      omp_set_max_active_levels(2);
      ZqParallelFailure pf;
#pragma omp parallel num_threads(T)
      {
        // Thread 0 prints the headings before the barrier lets any thread produce rows. It asks
        // OpenMP for the team size, which may be smaller than T.
        if (omp_get_thread_num() == 0) pf.run([&] { printStart(run, omp_get_num_threads()); });
#pragma omp barrier
        pf.run([&] { threadLoop(run); });
      }
      // Exceptions must not leave an OpenMP region, so a failure caught inside is thrown again
      // here, where the catch below can clean up.
      pf.rethrow();
    }
    tuner.state = 2;
    if (zq->return_code != ZQ_RC_INTERNAL_ERROR) tunerComplete(zq, &tuner, run.log, run.csv);
  } catch (...) {
    finish();
    throw;
  }
  return finish();
}
