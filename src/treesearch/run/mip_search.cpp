// Entry of the default MIP search: thread counts, the framework parameters,
// the search state, the run, the MIP return code, the best solution into
// the context, and the totals of the report.
#include "treesearch/run/mip_search.h"

#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <new>
#include <string>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "linalg/blas_service.h"
#include "options/option_rows.h"
#include "runtime/cpu_info.h"
#include "runtime/profile.h"
#include "runtime/thread_team.h"
#include "solve/threads.h"
#include "treesearch/run/initial_task.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/machine_data.h"
#include "treesearch/search/search_report.h"
#include "treesearch/search/solution.h"
#include "zoquel.h"

namespace zoquel {

namespace {

// Exactly the search's count of threads in the framework's OpenMP region,
// and one BLAS thread while several workers run; both restored after (also
// what the sub-solves of a lone worker set on the caller's thread).
class ThreadScope {
 public:
  explicit ThreadScope(long long workers)
      : omp_threads_(omp_get_max_threads()), omp_dynamic_(omp_get_dynamic()), blas_threads_(zqBlasGetMaxThreads()),
        workers_(workers) {
    omp_set_dynamic(0);
    omp_set_num_threads(int(workers));
    if (workers_ > 1) zqBlasSetNumThreads(1);
  }
  ~ThreadScope() {
    omp_set_num_threads(omp_threads_);
    omp_set_dynamic(omp_dynamic_);
    zqBlasSetNumThreads(blas_threads_);
  }
  ThreadScope(ThreadScope const&) = delete;
  ThreadScope& operator=(ThreadScope const&) = delete;

 private:
  int omp_threads_;
  int omp_dynamic_;
  int blas_threads_;
  long long workers_;
};

double wallSeconds(ZQ_context const* zq) { return zq->profile ? double(getElapsedTime(zq->profile, kZqWallMip)) : 0.0; }
double cpuSeconds(ZQ_context const* zq) { return zq->profile ? double(getElapsedTimeCPU(zq->profile, kZqCpuMip)) : 0.0; }

}  // namespace

int derive_search_code(ZQ_context* zq, MachineGlobalData const& machine, MachineGlobalData::TimeStampData const& T) {
  ZqOptions const& o = zq->opt;
  if (machine.terminated_by_sigint() || machine.user_stop_code == ZQ_RC_USER_TERMINATION ||
      host_asked_to_stop(zq))
    return ZQ_RC_USER_TERMINATION;
  if (T.out_of_memory) return ZQ_RC_OUT_OF_MEMORY;
  if (T.unbounded_code != 0) return T.unbounded_code;
  long long nodes = 0;
  for (auto const& info : T.branch_and_bound_infos) nodes += info.number_of_processed_nodes;
  bool const exhausted = zq->mip.inc_bound == (machine.is_maximising() ? -DBL_MAX : DBL_MAX);
  bool const node_limit = o.mip_maxnodes > 0 && nodes >= o.mip_maxnodes;
  bool const time_limit = cpuSeconds(zq) >= o.mip_maxtimecpu || wallSeconds(zq) >= o.mip_maxtimereal;
  if (zq->mip.inc_found) {
    if (o.mip_terminate == optWord("mip_terminate", "feasible")) return ZQ_RC_MIP_FIRST_FEAS;
    if (exhausted) return ZQ_RC_MIP_EXPLORED_FEAS;
    if (zq->mip.rel_gap <= o.mip_opt_gap_rel || zq->mip.abs_gap <= o.mip_opt_gap_abs) return 0;
    if (node_limit) return ZQ_RC_MIP_NODE_LIMIT_FEAS;
    if (time_limit) return ZQ_RC_TIME_LIMIT_FEAS;
    return o.convex == optWord("convex", "no") ? ZQ_RC_MIP_EXPLORED_FEAS : -1;
  }
  // Subtrees closed on an evaluation error prove nothing: neither an
  // exhausted tree nor a search that ran out of nodes says there is no point.
  bool const unproven = machine.relaxation_evaluation_failed;
  if (exhausted) return unproven ? ZQ_RC_EVAL_ERR : ZQ_RC_INFEASIBLE;
  if (node_limit) return ZQ_RC_MIP_NODE_LIMIT_INFEAS;
  if (time_limit) return ZQ_RC_TIME_LIMIT_INFEAS;
  return unproven ? ZQ_RC_EVAL_ERR : ZQ_RC_MIP_EXPLORED_INFEAS;
}

std::atomic<ProcessorCount>& search_processor_count_seam() {
  static std::atomic<ProcessorCount> count{zqNumProcessors};
  return count;
}

std::atomic<SearchStart const*>& search_start_seam() {
  static std::atomic<SearchStart const*> seam{nullptr};
  return seam;
}

SearchProfileSeam& search_profile_seam() {
  static SearchProfileSeam seam;
  return seam;
}

}  // namespace zoquel

int ZQ_mip_solve(ZQ_context* zq, zoquel::SearchTotals* totals) {
  using zoquel::MachineGlobalData;
  ZqOptions const& o = zq->opt;

  MachineGlobalData::Parameters parameters;
  if (o.mip_debug == optWord("mip_debug", "all")) parameters.gantt_prefix = "zdbg_mip_gantt";
  parameters.time_limit = o.mip_maxtimereal - zoquel::wallSeconds(zq);
  ZqSearchThreads const counts = zqSearchThreads(o, zoquel::search_processor_count_seam().load()());
  zoquel::SearchThreads threads{counts.branchAndBound, counts.multistart};
  // Worker loops cannot share a thread: inside a parallel region no team of
  // workers can be opened, and the search runs on the caller alone.
  if (omp_in_parallel()) threads.branch_and_bound = 1;
  parameters.number_of_tasks_per_time_stamp = threads.branch_and_bound;
  parameters.number_of_threads = threads.branch_and_bound;
  parameters.number_of_multistart_threads = threads.multistart;
  long long const shown = std::max(threads.branch_and_bound, threads.multistart);
  if (shown == 1)
    zql_printf(zq, "Zoquel using Branch and Bound method with 1 thread.\n");
  else
    zql_printf(zq, "Zoquel using Branch and Bound method with %i threads.\n", int(shown));
  zq->mip.num_threads = int(threads.branch_and_bound);

  int code = 0;
  bool failed = false;
  std::unique_ptr<MachineGlobalData> machine;
  auto fail = [&](int c) {
    code = c;
    failed = true;
  };
  try {
    machine = std::make_unique<MachineGlobalData>(zq, parameters);
    machine->add_task(nullptr, std::make_unique<zoquel::InitialTask>(*machine));
    zq->mip.inc_found = 0;
    if (zoquel::SearchStart const* seam = zoquel::search_start_seam().load(); seam && seam->routine)
      seam->routine(*machine, seam->user);
    // A team the machine cannot start is a failure of the solve; the OpenMP
    // runtime would end the process instead.
    if (zqThreadTeamCanStart(shown)) {
      zoquel::ThreadScope scope(threads.branch_and_bound);
      machine->run();
    } else {
      zql_printf(zq, "ERROR: Zoquel could not start %lld threads for the search.\n", shown);
      fail(ZQ_RC_OUT_OF_MEMORY);
    }
  } catch (std::bad_alloc const&) {
    fail(ZQ_RC_OUT_OF_MEMORY);
  } catch (ZqFailure const& f) {
    fail(f.code);
  } catch (std::exception const& e) {
    zql_printf(zq, "ERROR: %s\n", e.what());
    fail(ZQ_RC_INTERNAL_ERROR);
  } catch (...) {
    zql_printf(zq, "ERROR: unknown exception\n");
    fail(ZQ_RC_INTERNAL_ERROR);
  }

  // From here on nothing may throw out of the entry.
  try {
    MachineGlobalData::TimeStampData const* T = nullptr;
    if (machine && machine->has_current_time_stamp_data()) {
      machine->publish_final_state();
      T = &machine->get_current_time_stamp_data();
    }
    if (!failed) code = T ? zoquel::derive_search_code(zq, *machine, *T) : ZQ_RC_INTERNAL_ERROR;
    if (T) {
      auto best = std::static_pointer_cast<zoquel::Solution>(T->solution_pool->get_best_solution());
      if (best) best->store(zq, true);
    }
    long long restarts = 0;
    if (T && o.mip_restart == optWord("mip_restart", "on"))
      for (auto const& info : T->branch_and_bound_infos) restarts += info.current_restart_id;
    if (totals) *totals = zoquel::search_totals(T, restarts);
    zoquel::add_search_json(zq, code, T, restarts);
    if (zoquel::SearchProfileSeam const seam = zoquel::search_profile_seam(); seam.routine && T)
      seam.routine(zq, machine->profile_totals(), seam.user);
  } catch (std::bad_alloc const&) {
    code = ZQ_RC_OUT_OF_MEMORY;
  } catch (ZqFailure const& f) {
    code = f.code;
  } catch (std::exception const& e) {
    zql_printf(zq, "ERROR: %s\n", e.what());
    code = ZQ_RC_INTERNAL_ERROR;
  }
  machine.reset();
  return code;
}
