/*
 * Gathers the workers' times and counts in atomic counters and turns them into seconds for the
 * final profile. PhaseClock feeds the phase counters, tasks add theirs directly, and totals()
 * copies everything into a plain struct from which idle and remaining time are derived. Relaxed
 * ordering suffices for separate sums, but totals() gives a consistent picture only once the
 * workers have stopped adding.
 */
#include "treesearch/search/search_profile.h"

#include <algorithm>

namespace zoquel {

namespace {

double toSeconds(std::atomic<long long> const& ns) { return 1e-9 * double(ns.load(std::memory_order_relaxed)); }

}  // namespace

// 4 threads over 10 s with 36 s of tasks and hand-over leave 4 s idle. The figures are measured
// apart and may add up to slightly more than the total, hence the floor at 0.
double SearchProfileTotals::idle_seconds() const {
  double busy = handover_seconds;
  for (double t : task_seconds) busy += t;
  return std::max(0.0, double(threads) * wall_seconds - busy);
}

double SearchProfileTotals::node_other_seconds(int depth_class) const {
  double phases = 0.0;
  // Class 0 is set against the root node tasks, class 1 against the deeper ones.
  for (double t : node_phase_seconds[depth_class]) phases += t;
  return std::max(0.0, task_seconds[depth_class == 0 ? int(TaskKind::root_node) : int(TaskKind::node)] - phases);
}

void SearchProfile::add_task(TaskKind kind, long long nanoseconds) {
  task_ns_[int(kind)].fetch_add(nanoseconds, std::memory_order_relaxed);
}

void SearchProfile::add_phase(bool at_root, NodePhase phase, long long nanoseconds) {
  phase_ns_[at_root ? 0 : 1][int(phase)].fetch_add(nanoseconds, std::memory_order_relaxed);
}

void SearchProfile::add_relaxation(bool at_root, long long iterations) {
  solves_[at_root ? 0 : 1].fetch_add(1, std::memory_order_relaxed);
  iterations_[at_root ? 0 : 1].fetch_add(iterations, std::memory_order_relaxed);
}

void SearchProfile::count_node_task(bool at_root) { node_tasks_[at_root ? 0 : 1].fetch_add(1, std::memory_order_relaxed); }

SearchProfileTotals SearchProfile::totals(long long threads, double wall_seconds, double handover_seconds) const {
  SearchProfileTotals t;
  t.threads = threads;
  t.wall_seconds = wall_seconds;
  t.handover_seconds = handover_seconds;
  for (int k = 0; k < kNumberOfTaskKinds; ++k) t.task_seconds[k] = toSeconds(task_ns_[k]);
  for (int d = 0; d < 2; ++d) {
    for (int p = 0; p < kNumberOfNodePhases; ++p) t.node_phase_seconds[d][p] = toSeconds(phase_ns_[d][p]);
    t.node_tasks[d] = node_tasks_[d].load(std::memory_order_relaxed);
    t.relaxation_solves[d] = solves_[d].load(std::memory_order_relaxed);
    t.relaxation_iterations[d] = iterations_[d].load(std::memory_order_relaxed);
  }
  return t;
}

void PhaseClock::stop() {
  // Makes a second call harmless: the destructor calls stop() again after an explicit one.
  if (stopped_) return;
  stopped_ = true;
  auto const ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
  profile_.add_phase(at_root_, phase_, ns);
}

}  // namespace zoquel
