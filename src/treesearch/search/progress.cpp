// Progress of the MIP search at each time-stamp change: the global bound,
// the gaps and node counts, publication of the incumbent and the statistics
// into the host's context, the JSON history, the new-point file, the host's
// MIP node routine, the progress log with its sections, and the stop tests.
#include <cjson/cJSON.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/context.h"
#include "core/output.h"
#include "options/mip_values.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/machine_data.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"
#include "zoquel.h"

namespace zoquel {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Without a profile both clocks read 0, so a positive time limit cannot end the search.
double wallTime(ZQ_context const* host) {
  return host->profile ? double(getElapsedTime(host->profile, kZqWallMip)) : 0.0;
}

double cpuTime(ZQ_context const* host) {
  return host->profile ? double(getElapsedTimeCPU(host->profile, kZqCpuMip)) : 0.0;
}

// Serves both the single root and the multistart roots, which differ in title and rule. `timed`
// adds the Time column and must agree with the test that appends the seconds to a row.
void printRootRelaxationHeader(ZQ_context* host, char const* title, char const* rule, bool timed) {
  zql_printf(host, "\n%s\n%s\n\n", title, rule);
  zql_printf(host, " Iter      Objective      Feasibility        Optimality%s\n", timed ? "       Time " : "");
  zql_printf(host, "                             error              error   %s\n", timed ? "     (secs)" : "");
  zql_printf(host, " ----      ---------      -----------        ----------%s\n", timed ? "      ------" : "");
}

// The column widths follow the phase 2 row printed at the end of time_stamp_change_callback;
// change the two together.
void printCuttingPlaneHeader(ZQ_context* host, bool timed) {
  zql_printf(host, "\nRoot node cutting planes\n------------------------\n\n");
  zql_printf(host, " Iter     Cuts      Best solution   Best bound      Gap  %s\n", timed ? "     Time " : "");
  zql_printf(host, "                        value         value              %s\n", timed ? "    (secs)" : "");
  zql_printf(host, " ----     ----      -------------   ----------      ---  %s\n", timed ? "    ------" : "");
}

void printTreeHeader(ZQ_context* host, bool timed) {
  zql_printf(host, "\nTree search\n-----------\n\n");
  zql_printf(host, "       Nodes        Best solution   Best bound      Gap  %s\n", timed ? "     Time " : "");
  zql_printf(host, "   Expl  |  Unexpl      value         value              %s\n", timed ? "    (secs)" : "");
  zql_printf(host, "   ---------------  -------------   ----------      ---  %s\n", timed ? "    ------" : "");
}

// The document's entry "<key><k>" holding "Value" and "Time".
void addHistoryEntry(ZQ_context* host, char const* key, long long k, cJSON* value, double t) {
  // Takes ownership of `value`: it is either attached to the document or, when there is no
  // document, deleted here, so the caller must not touch it afterwards.
  cJSON* doc = static_cast<cJSON*>(host->drv.json_root);
  if (!doc) {
    cJSON_Delete(value);
    return;
  }
  char name[64];
  // cJSON copies the key, so a local buffer is enough. Key "Bound" with k = 3 gives the entry
  // "Bound3".
  std::snprintf(name, sizeof name, "%s%lld", key, k);
  cJSON* entry = cJSON_CreateObject();
  cJSON_AddItemToObject(entry, "Value", value);
  cJSON_AddNumberToObject(entry, "Time", t);
  cJSON_AddItemToObject(doc, name, entry);
}

}  // namespace

// Snapshot of one time stamp, computed once and then used by the publication, the history, the log
// and the stop tests alike. The gap text stays blank unless a finite gap is known, which keeps the
// log columns aligned.
struct MachineGlobalData::Progress {
  long long processed = 0;    // P
  long long unexplored = 0;   // U
  double bound = 0.0;         // B
  double absolute_gap = 0.0;  // G
  double relative_gap = 0.0;  // R
  std::shared_ptr<Solution> incumbent;
  char solution_text[100] = " ";
  char bound_text[100] = "";
  char gap_text[100] = "         ";
};

// Reads the current stamp, the roots and last_bound and changes nothing, so it can be called again
// at the end of the search. Node counts are summed over the roots; the bound is the weakest of the
// roots' bounds.
MachineGlobalData::Progress MachineGlobalData::compute_progress() const {
  TimeStampData const& data = get_current_time_stamp_data();
  bool const maximising = is_maximising();
  // The bound that proves nothing: -inf when minimising, +inf when maximising.
  double const worst = maximising ? kInf : -kInf;
  Progress p;

  for (BranchAndBoundInfo const& info : data.branch_and_bound_infos) {
    p.processed += info.number_of_processed_nodes;
    p.unexplored += info.number_of_open_nodes;
    // A restarted root's first attempt ends with one open node too few.
    if (context->opt.mip_restart == optWord("mip_restart", "on") && info.current_restart_id == 1) ++p.unexplored;
  }

  p.incumbent = std::static_pointer_cast<Solution>(data.solution_pool->get_best_solution());
  if (p.incumbent) get_buffer(p.incumbent->objective, &p.solution_text);

  // Start from the opposite infinity so that the first root's value replaces it. When minimising,
  // roots with bounds 3 and 5 give 3, as the optimum may lie under either. Without any root the
  // useless bound stays.
  double b = worst;
  if (!data.branch_and_bound_infos.empty()) {
    b = maximising ? -kInf : kInf;
    for (std::size_t i = 0; i < data.branch_and_bound_infos.size(); ++i) {
      long long const s = data.branch_and_bound_infos[i].current_restart_id;
      double value = worst;
      // A root that has no attempt yet keeps the useless value, which then holds back the bound
      // over all roots.
      if (s >= 0 && i < roots.size()) {
        // The best bound any attempt of the root has proven.
        for (long long r = 0; r <= s && std::size_t(r) < roots[i].size(); ++r) {
          NodeNLPBB const* root = roots[i][std::size_t(r)].get();
          if (root) value = maximising ? std::min(value, root->bound) : std::max(value, root->bound);
        }
      }
      b = maximising ? std::max(b, value) : std::min(b, value);
    }
  }
  // Keeps the reported bound from getting weaker between stamps: when minimising, a last bound of
  // 7 and a new one of 6 give 7. last_bound itself moves on in the callback, after the comparisons
  // that need its old value.
  b = maximising ? std::min(b, last_bound) : std::max(b, last_bound);
  p.bound = b;
  get_buffer(b, &p.bound_text);

  double const v = p.incumbent ? p.incumbent->objective : 0.0;
  if (!p.incumbent)
    p.absolute_gap = DBL_MAX;
  else
    p.absolute_gap = maximising ? b - v : v - b;

  // A bound at the far infinity (+inf when minimising) leaves no better solution to find, so the
  // relative gap is 0 even without an incumbent. This test has to come before the one for the
  // incumbent.
  if (b == (maximising ? -kInf : kInf)) {
    p.relative_gap = 0.0;
  } else if (!p.incumbent) {
    p.relative_gap = kInf;
  } else if (v == b) {
    p.relative_gap = 0.0;
    std::snprintf(p.gap_text, sizeof p.gap_text, "%7.2f%%", 0.0);
  } else if (std::fabs(b) == DBL_MAX) {
    p.relative_gap = kInf;
  } else {
    // The divisor is at least 1, so objectives near zero do not blow up the gap. Minimising, an
    // objective of 10 and a bound of 9 give 1 / 10 = 10.00%; 0.5 and 0.25 give 0.25 / 1 = 25.00%.
    p.relative_gap = p.absolute_gap / std::max(1.0, std::fabs(v));
    std::snprintf(p.gap_text, sizeof p.gap_text, "%7.2f%%", 100.0 * p.relative_gap);
  }
  return p;
}

// Copies a snapshot into the host's context, holding host_mutex for the whole update so that
// others taking that lock see matching values.
void MachineGlobalData::store_progress(Progress const& p) {
  std::lock_guard<std::mutex> lock(host_mutex);
  TimeStampData const& data = get_current_time_stamp_data();
  if (p.incumbent) p.incumbent->store(context, false);
  // The host's fields carry infinity as plus or minus DBL_MAX.
  context->mip.inc_bound = p.bound == kInf ? DBL_MAX : p.bound == -kInf ? -DBL_MAX : p.bound;
  context->mip.abs_gap = p.absolute_gap;
  context->mip.rel_gap = p.relative_gap;
  // Without a node objective at this stamp the host keeps its earlier value.
  if (data.has_last_node_objective) context->mip.lastnode_obj = data.last_node_objective;
  context->mip.num_nodes = int(p.processed);
  if (context->profile) context->profile->wall_total[kZqWallMipPhaseLast] = float(data.strong_branching_time);
  data.nlp_statistics.write(context);
}

// Computes the progress afresh, because the callback returns without storing anything when it
// skips a stamp or when memory has run out. Does nothing before the first stamp exists.
void MachineGlobalData::publish_final_state() {
  if (!has_current_time_stamp_data()) return;
  store_progress(compute_progress());
}

// Whether the framework stopped at this stamp only because a task that
// targets the next one has not finished yet: no task can start, and had that
// task been quicker the framework would have passed this stamp without a
// call. Such a stop is left out (save for the clock limits), so that the
// progress steps, the log rows, the host's node routine and the stop tests
// see the same stamps whatever the speed of the workers.
bool MachineGlobalData::waiting_for_next_stamp() const {
  if (parameters.number_of_threads <= 1 || !current_time_stamp_tasks_.empty()) return false;
  auto const next = time_stamp_datas_.find(current_time_stamp_ + 1);
  return next != time_stamp_datas_.end() && next->second->number_of_running_tasks_targeting != 0;
}

void MachineGlobalData::time_stamp_change_callback() {
  ZQ_context* host = context;
  ZqOptions const& o = host->opt;
  TimeStampData const& data = get_current_time_stamp_data();
  bool const maximising = is_maximising();
  double const t = wallTime(host);
  double const cpu = cpuTime(host);
  // Leaves before the callback is counted, so that skipped stamps, which depend on the workers'
  // speed, do not shift the log marks below. Memory failure and expired clocks go through
  // regardless.
  if (waiting_for_next_stamp() && !data.out_of_memory && cpu < o.mip_maxtimecpu && t < o.mip_maxtimereal) return;
  ++number_of_callbacks;

  Progress const p = compute_progress();
  // Compares the solution objects, not their objectives: another solution with an equal objective
  // counts as new.
  bool const new_incumbent = p.incumbent && p.incumbent != last_incumbent;
  if (new_incumbent) last_incumbent = p.incumbent;

  if (data.out_of_memory) {
    request_end();
    return;
  }
  store_progress(p);
  // An unbounded relaxation without an incumbent ends the search.
  if (data.unbounded_code != 0) request_end();

  if (!evaluation_warning_done && p.processed > 0) {
    evaluation_warning_done = true;
    long long const workers = parameters.number_of_threads;
    if (workers > 1 && o.concurrent_evals == optWord("concurrent_evals", "no") && host->profile) {
      float const s = host->profile->wall_total[kZqWallMipPhaseFirst];
      float const e = host->profile->wall_total[kZqWallEvalTotal];
      // Warns when evaluations took more than half of the sub-solve time divided by the workers.
      // With 4 workers, 80 s of solves and 20 s of evaluations, 20 > 40 / 4 holds and the advice
      // is int(40 / 20) = 2 threads. The lower limit of 1 covers evaluations that take more than
      // half of the solve time.
      if (e > (0.5f * s) / float(workers)) {
        int const recommended = std::max(1, int(0.5f * s / e));
        zql_printf(host,
                   "\nWARNING: Evaluations seem expensive and concurrent evaluations are disabled,\n"
                   "         please consider reducing the number of threads for the branch-and-bound\n"
                   "         using option 'mip_numthreads'.\n"
                   "         Recommended value: 'mip_numthreads=%i'\n\n",
                   recommended);
      }
    }
  }

  if (o.out_jsoninfo == optWord("out_jsoninfo", "yes")) {
    // Needs last_bound from the previous stamp, so it must stay above the assignment below. JSON
    // has no number for infinity, hence the strings.
    if (p.bound != last_bound) {
      cJSON* value = std::isinf(p.bound) ? cJSON_CreateString(p.bound > 0 ? "+inf" : "-inf")
                                         : cJSON_CreateNumber(p.bound);
      addHistoryEntry(host, "Bound", ++number_of_bound_records, value, t);
    }
    if (new_incumbent)
      addHistoryEntry(host, "Solution", ++number_of_solution_records, cJSON_CreateNumber(p.incumbent->objective), t);
  }

  // Runs after store_progress, which has already put the incumbent into the host's context.
  if (new_incumbent && (o.newpoint == optWord("newpoint", "saveone") || o.newpoint == optWord("newpoint", "saveall")))
    writeNewPoint(host, 1);

  std::string const tag = new_incumbent ? p.incumbent->tag : std::string();
  // Forces a log row for a new incumbent and for the first bound that leaves infinity; the second
  // test also needs the old last_bound.
  bool line = new_incumbent || (std::isinf(last_bound) && p.bound != last_bound);
  last_bound = p.bound;

  // The host's routine runs after the publication, so it sees this stamp's values. A termination
  // code does not return from here: the log and the stop tests below still run.
  if (host->zq_mip_node_fn &&
      host->zq_mip_node_fn(host, nullptr, nullptr, host->zq_mip_node_user) == ZQ_RC_USER_TERMINATION) {
    user_stop_code = ZQ_RC_USER_TERMINATION;
    note_host_stop(host);
    request_end();
  }

  // Sections of the log.
  bool const printing = o.mip_outlevel >= 1 && o.mip_outlevel <= 3;
  bool const timed = o.mip_outlevel >= 2 && o.mip_outlevel <= 3;
  long long const root_rounds = data.number_of_root_cut_rounds;
  // Phases of the log: 0 nothing yet, 1 root relaxation, 2 root cutting planes, 3 tree search;
  // with multistart 4 root relaxations and 5 tree search. A header is printed on the change from
  // one phase to the next, so the old phase is kept for comparison. Phase 3 is final: the empty
  // branch below leaves it as it is.
  int const old_phase = log_phase;
  if (o.mip_multistart == optWord("mip_multistart", "on")) {
    log_phase = p.processed == 0 ? 4 : 5;
    if (old_phase == 0 && log_phase == 4 && printing)
      printRootRelaxationHeader(host, "Root nodes relaxation", "---------------------", timed);
    if (old_phase == 4 && log_phase == 5) {
      if (printing) printTreeHeader(host, timed);
      line = true;
    }
  } else if (data.branch_and_bound_infos.empty()) {
    log_phase = 0;
  } else if (old_phase == 3) {
  } else if (p.unexplored == 1 && root_rounds == 0) {
    // One open node and no cut round: the root relaxation is still to be finished.
    log_phase = 1;
    if (old_phase == 0 && printing)
      printRootRelaxationHeader(host, "Root node relaxation", "--------------------", timed);
  } else if (p.unexplored == 1 && p.processed == 0) {
    // The root is still open but at least one cut round has been counted; each such stamp gets a
    // row.
    log_phase = 2;
    line = true;
    if (old_phase == 1 && printing) printCuttingPlaneHeader(host, timed);
  } else {
    // Reached when the root is processed or more nodes are open. The header is skipped if neither
    // root phase was seen before.
    log_phase = 3;
    if (old_phase == 1 || old_phase == 2) {
      if (printing) printTreeHeader(host, timed);
      line = true;
    }
  }

  if (log_phase == 3 || log_phase == 5) {
    // A single thread spaces its rows by processed nodes, several threads by callbacks. With an
    // interval of 10 and the mark at 20, a count of 23 prints a row and moves the mark to 30.
    if (parameters.number_of_threads == 1) {
      if (p.processed >= next_node_mark) {
        next_node_mark += log_interval;
        line = true;
      }
    } else if (number_of_callbacks >= next_call_mark) {
      next_call_mark += log_interval;
      line = true;
    }
  }

  // Stop tests.
  bool stop = false;
  // A cutoff at or beyond objrange counts as no cutoff, so any incumbent ends the search.
  // Minimising with a cutoff of 50, an incumbent of 60 lets it go on and one of 40 ends it.
  if ((o.mip_terminate == optWord("mip_terminate", "feasible") || o.mip_terminate == kZqTerminateDive) && p.incumbent &&
      (o.mip_cutoff >= o.objrange ||
       (maximising ? p.incumbent->objective > o.mip_cutoff : p.incumbent->objective < o.mip_cutoff)))
    stop = true;
  if (cpu >= o.mip_maxtimecpu) stop = true;
  if (t >= o.mip_maxtimereal) stop = true;
  if (o.mip_maxnodes > 0 && p.processed >= o.mip_maxnodes) stop = true;
  // Without an incumbent both gaps are infinite: no gap limit, not even an
  // infinite one, may end the search then.
  if (p.incumbent && (p.relative_gap <= o.mip_opt_gap_rel || p.absolute_gap <= o.mip_opt_gap_abs)) stop = true;
  // The stamp that ends the search gets a row whatever the interval says.
  if (stop) {
    request_end();
    line = true;
  }
  // Returning this late matters: phase, marks and last bound have to advance even when nothing is
  // printed.
  if (!line || !printing) return;

  // With one round counted this is the row of iteration 0. It prints the cut count saved by the
  // previous row of this kind, then saves the size of the root's newest cut list for the next one,
  // reading that list under node_cuts_mutex.
  if (log_phase == 2) {
    long long const restart = data.branch_and_bound_infos.front().current_restart_id;
    zql_printf(host, "  %3d    %5d", int(root_rounds - 1), int(last_round_cuts));
    zql_printf(host, "  %12s %4s %12s %10s", p.solution_text, tag.c_str(), p.bound_text, p.gap_text);
    if (!roots.empty() && restart >= 0 && std::size_t(restart) < roots[0].size() && roots[0][std::size_t(restart)]) {
      NodeNLPBB const& root = *roots[0][std::size_t(restart)];
      std::lock_guard<std::mutex> cuts_lock(node_cuts_mutex);
      last_round_cuts = root.cuts.empty() ? 0 : (long long)root.cuts.back().size();
    }
  } else if (log_phase == 3 || log_phase == 5) {
    zql_printf(host, "%7d %7d", int(p.processed), int(p.unexplored));
    zql_printf(host, " %12s %4s %12s %10s", p.solution_text, tag.c_str(), p.bound_text, p.gap_text);
  } else {
    // Phases 0, 1 and 4 have no row of their own here.
    return;
  }
  if (timed) zql_printf(host, "%10.3f", t);
  zql_printf(host, "\n");
}

}  // namespace zoquel
