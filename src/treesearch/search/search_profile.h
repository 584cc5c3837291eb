// Where the threads of one search spend their time: the thread seconds of
// every task by its kind, the phases of the node tasks (at depth 0 and
// deeper apart), the framework's hand-over between tasks, and the node
// tasks' relaxation solves and iterations. The counters are atomic: every
// worker adds to them without a lock, and they read nothing the search
// decides on.
#pragma once

#include <atomic>
#include <chrono>

namespace zoquel {

// What a task does, for the profile.
enum class TaskKind : int { root_node = 0, node = 1, strong_branching = 2, heuristic = 3, other = 4 };
inline constexpr int kNumberOfTaskKinds = 5;

// The phases of a node task; "other" is what the task's time holds beyond
// the others (classification, bookkeeping, posting the results).
enum class NodePhase : int {
  context = 0,     // building and copying the sub-problem contexts
  relaxation = 1,  // the relaxation solves
  cuts = 2,        // the cutting-plane round (separation, pool, the round's re-solves)
  branching = 3,   // the branching decision (strong and reliability branching inline)
  heuristics = 4,  // rounding and the heuristics a node starts
  children = 5,    // the child nodes and their tasks
};
inline constexpr int kNumberOfNodePhases = 6;

// The profile of a finished search, in thread seconds.
struct SearchProfileTotals {
  long long threads = 0;
  double wall_seconds = 0.0;      // the workers' run
  double handover_seconds = 0.0;  // the framework between tasks: results posted, stamps merged
  double task_seconds[kNumberOfTaskKinds] = {};
  // [0] node tasks at depth 0, [1] deeper ones.
  double node_phase_seconds[2][kNumberOfNodePhases] = {};
  long long node_tasks[2] = {};
  long long relaxation_solves[2] = {};
  long long relaxation_iterations[2] = {};

  // threads x wall seconds that no task and no hand-over held: workers
  // waiting for a task of the current time stamp.
  double idle_seconds() const;
  // A node task's time beyond its phases.
  double node_other_seconds(int depth_class) const;
};

class SearchProfile {
 public:
  void add_task(TaskKind kind, long long nanoseconds);
  void add_phase(bool at_root, NodePhase phase, long long nanoseconds);
  void add_relaxation(bool at_root, long long iterations);
  void count_node_task(bool at_root);
  // The totals with the framework's figures of the run.
  SearchProfileTotals totals(long long threads, double wall_seconds, double handover_seconds) const;

 private:
  std::atomic<long long> task_ns_[kNumberOfTaskKinds] = {};
  std::atomic<long long> phase_ns_[2][kNumberOfNodePhases] = {};
  std::atomic<long long> node_tasks_[2] = {};
  std::atomic<long long> solves_[2] = {};
  std::atomic<long long> iterations_[2] = {};
};

// Adds the time from its construction to its end (or to stop()) to a phase
// of the profile.
class PhaseClock {
 public:
  PhaseClock(SearchProfile& profile, bool at_root, NodePhase phase)
      : profile_(profile), at_root_(at_root), phase_(phase), start_(std::chrono::steady_clock::now()) {}
  PhaseClock(PhaseClock const&) = delete;
  PhaseClock& operator=(PhaseClock const&) = delete;
  ~PhaseClock() { stop(); }
  void stop();

 private:
  SearchProfile& profile_;
  bool at_root_;
  NodePhase phase_;
  std::chrono::steady_clock::time_point start_;
  bool stopped_ = false;
};

}  // namespace zoquel
