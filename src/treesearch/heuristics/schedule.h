// The schedule of the heuristic tasks at a node: which tasks a node task
// starts after its relaxation solve, by the options, the node's counts of
// integer variables, its root status, cut round, restart id and the node
// task's deterministic position. The plan is a pure function; the launch
// makes the planned tasks and hands them to the framework.
#pragma once

#include <memory>
#include <vector>

#include "treesearch/search/task_base.h"

struct ZQ_context;

namespace zoquel {

class Solution;

// Counts over the integer and binary variables (by the user's types) of a
// node's solved relaxation.
struct NodeCounts {
  long long integers = 0;
  bool general_integer = false;
  long long free = 0;            // not fixed in the node
  long long near_integral = 0;   // free, within 0.01 of an integer
  long long agreement = 0;       // near-integral, rounding as the incumbent does
  long long start_agreement = 0; // within mip_integer_tol of an integer, rounding as the start point does
};
// incumbent and start may be null.
NodeCounts count_node_variables(ZQ_context const* user, ZQ_context const* node_context, double const* incumbent,
                                double const* start);

struct ScheduleState {
  long long position = 0;
  long long round = -1;
  long long restart_id = 1;
  bool is_root = false;
  bool final_call = false;
  bool has_incumbent = false;
  bool has_start_point = false;
  bool milp = false;
  // Options of the user's context (resolved).
  int mip_rounding = 0;
  int mip_heuristic_feaspump = 0;
  int mip_heuristic_mpec = 0;
  int mip_heuristic_localsearch = 0;
  int mip_heuristic_diving = 0;
  int mip_heuristic_lns = 0;
  int mip_restart = 0;
  NodeCounts counts;
};

enum class PlannedKind {
  DichotomicUp,    // when its presolve test passes
  DichotomicDown,  // likewise
  FeasibilityPump,
  Mpec,
  LocalSearch,
  Dive,            // with diving_type 4 ... 8
  Rens,
  RinsIncumbent,
  RinsStartPoint,
};
struct PlannedTask {
  PlannedKind kind;
  int diving_type = 0;
  bool operator==(PlannedTask const&) const = default;
};

// The tasks to start, in their order of creation.
std::vector<PlannedTask> plan_node_heuristics(ScheduleState const& s);

// Plans for the running node task (its node, round, restart id and
// position) and adds the planned tasks as its children. `data` is the node
// task's record (for the dichotomic presolve test), `incumbent` its best
// known solution or null.
void launch_node_heuristics(ZoquelTask& node_task, ZoquelTask::DynamicData& data, ZQ_context* node_context,
                            Solution const* incumbent, bool final_call);

}  // namespace zoquel
