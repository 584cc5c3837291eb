// The frame shared by the heuristic tasks of the MIP search: priority
// {restart id, -1}, targeted stamp, the one-line JSON text of the task
// schedule, the statistics entry each heuristic counts in, and the hand-over
// of a task's results to the record of its targeted time stamp.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "treesearch/search/task_base.h"

struct ZQ_context;

namespace zoquel {

// Index of a heuristic's statistics entry in a time-stamp record.
enum HeuristicEntry {
  kHeuristicNone = -1,
  kHeuristicFeasibilityPump = 0,
  kHeuristicMpec = 1,
  kHeuristicMisqp = 2,
  kHeuristicRounding = 3,
  // Dives: the entry is the diving type (4 fractional ... 8 line search).
  kHeuristicFractionalDiving = 4,
  kHeuristicVectorlengthDiving = 5,
  kHeuristicCoefficientDiving = 6,
  kHeuristicGuidedDiving = 7,
  kHeuristicLineSearchDiving = 8,
  kHeuristicRens = 9,
  kHeuristicRins = 10,
  kHeuristicLocalBranching = 11,
  kHeuristicMutation = 12,
  kHeuristicCrossover = 13,
  kHeuristicLocalSearch = 14,
};

class HeuristicTask : public ZoquelTask {
 public:
  // Root and restart ids come from `parent`.
  HeuristicTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractNode> node, long long round);

  // {restart id, -1}: after the roots of a restart id, before its other nodes.
  std::vector<double> get_priority() const override;
  long long get_targeted_time_stamp() override { return 2; }
  TaskKind profile_kind() const override { return TaskKind::heuristic; }
  std::string get_extra_info(treesearch::TaskDynamicData const& data) const override;

  // The running task's own result record.
  DynamicData& get_dynamic_data();
  MachineGlobalData& machine_data() const { return get_machine(); }
  ZQ_context* user_context() const;

 protected:
  // NAME of the schedule text.
  virtual std::string extra_name() const = 0;
  // ROOT_ID and RESTART_ID open the text (all but the repair task).
  virtual bool extra_ids() const { return true; }
  // Members after NAME, each starting with ", ".
  virtual std::string extra_tail() const { return {}; }
  // Merges `data` into the targeted record and, for entry >= 0, counts the
  // call, its seconds and a success when the record improved on the best
  // solution known at its start. With keep_copy the function holds its own
  // copy of the record.
  void hand_over(DynamicData& data, int entry, bool keep_copy = false);
};

// Root id, restart id, the node's id, the round and `name`, joined by "_".
std::string node_task_id(ZoquelTask const& task, std::string const& name);
// The point of a context (its app_x).
double const* context_point(ZQ_context const* ctx);

// v in decimal (std::to_string would export its digit table).
std::string decimal(long long v);

// Text of a best solution value as "%f" writes it.
std::string solution_value_text(double value);

// Test seam (tests only): the failing_call-th model-interface call made
// through interface_call (counted over all tasks from the moment it is set)
// returns failing_code instead of the call's own result. 0 turns it off.
// Every field is atomic.
struct InterfaceFault {
  std::atomic<long long> failing_call{0};
  std::atomic<long long> calls{0};
  std::atomic<int> failing_code{-1};
};
InterfaceFault& interface_fault_seam();
// The result of a model-interface call, through the seam.
int interface_call(int rc);

}  // namespace zoquel
