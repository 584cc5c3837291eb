// Strong branching: both children of a candidate variable are solved on
// private contexts to measure how far the relaxation objective moves. One
// evaluation task per candidate solves its two children; one decision task
// per node waits for all of them, chooses the branching, records the
// measured changes as pseudo-costs and creates the node's children.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "treesearch/search/decision.h"
#include "treesearch/search/task_base.h"

struct ZQ_context;

namespace zoquel {

class MachineGlobalData;

// What is known of a candidate's two children: measured (evaluated) or
// estimated from pseudo-costs.
struct StrongBranchingEvaluationResult {
  bool evaluated = false;
  double down_objective = 0.0;
  double down_gain = 0.0;
  bool down_infeasible = false;
  double up_objective = 0.0;
  double up_gain = 0.0;
  bool up_infeasible = false;
};

// Solves the down child (x_j <= floor) and then the up child (x_j >= ceil)
// of variable j from the node's relaxation point x; an integral child point
// becomes an "SB" solution of `data`.
StrongBranchingEvaluationResult strong_branching(ZoquelTask::DynamicData& data, double const* x, long long j);

// 0.9 min + 0.1 max of the two gains when minimising, 0.9 max + 0.1 min when
// maximising.
double compute_score(MachineGlobalData const& search, double down, double up);

// The node's branching from its candidates' records: none when a measured
// candidate has both children infeasible; one child with every fixing when
// some measured side is infeasible; the down then up child of a single
// candidate; else the two-way split of the best-scored candidate (earlier on
// ties).
BranchingDecisions on_demand_strong_branching(ZoquelTask::DynamicData& data, double const* lower, double const* upper,
                                              double const* x, std::vector<long long> const& candidates,
                                              StrongBranchingEvaluationResult const* results);

class StrongBranchingTask;

// Solves both children of one candidate into its decision task's record.
class StrongBranchingEvaluationTask : public ZoquelTask {
 public:
  StrongBranchingEvaluationTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
                                long long cutting_plane_round, long long variable, StrongBranchingTask& owner);
  ~StrongBranchingEvaluationTask() override;

  // 4 at a root, else 2.
  long long get_targeted_time_stamp() override;
  // {restart id, -0.5}.
  std::vector<double> get_priority() const override;
  // root "_" restart "_" node "_" round "_strong_branching_" variable.
  std::string get_string_id() const override;
  TaskKind profile_kind() const override { return TaskKind::strong_branching; }
  std::string get_extra_info(treesearch::TaskDynamicData const& data) const override;
  void run() override;

  long long variable;
  StrongBranchingTask& strong_branching_task;
};

// Decides a node's branching once its evaluation tasks have finished.
class StrongBranchingTask : public ZoquelTask {
 public:
  // Copies the bounds and the point of the node's solved context.
  StrongBranchingTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
                      long long cutting_plane_round, ZQ_context const* node_context,
                      std::vector<long long> candidates);
  ~StrongBranchingTask() override;

  long long get_targeted_time_stamp() override { return 1; }
  // {restart id, -3}.
  std::vector<double> get_priority() const override;
  // root "_" restart "_" node "_" round "_strong_branching".
  std::string get_string_id() const override;
  TaskKind profile_kind() const override { return TaskKind::strong_branching; }
  std::string get_extra_info(treesearch::TaskDynamicData const& data) const override;
  void run() override;

  std::vector<long long> candidates;
  std::unique_ptr<double[]> lower_bounds;
  std::unique_ptr<double[]> upper_bounds;
  std::unique_ptr<double[]> point;
  std::unique_ptr<StrongBranchingEvaluationResult[]> results;  // one per host variable
};

// Test seam (tests only): the entry that solves a strong-branching child,
// ZQ_solve; a test replaces it to force a result. Atomic: a swap never tears
// a read of a solve in another thread.
using StrongBranchingSolver = int (*)(ZQ_context* ctx);
std::atomic<StrongBranchingSolver>& strong_branching_solver_seam();

}  // namespace zoquel
