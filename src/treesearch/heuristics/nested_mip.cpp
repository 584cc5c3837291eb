/*
 * Supplies the steps shared by heuristics that solve a nested MIP: look up the best solution known
 * at the task's start, pass its objective to the copy as a cutoff, and set the copy's search
 * options. The calling task applies them to each new copy before solving it.
 */
#include "treesearch/heuristics/nested_mip.h"

#include "core/context.h"
#include "treesearch/framework/solution_pool.h"
#include "treesearch/heuristics/heuristic_task.h"
#include "treesearch/search/solution.h"
#include "zoquel.h"

namespace zoquel {

std::shared_ptr<Solution> start_best_solution(ZoquelTask::DynamicData const& data) {
  MachineGlobalData::TimeStampData const& record = data.start_data();
  if (!record.solution_pool) return nullptr;
  return std::static_pointer_cast<Solution>(record.solution_pool->get_best_solution());
}

// When minimising with an active cutoff of 50, a best objective of 40 replaces it, while 60 leaves
// it alone and returns 0. When maximising, the comparison is reversed.
int set_nested_cutoff(ZQ_context* sub, Solution const* best) {
  if (!best) return 0;
  double const active = sub->opt.mip_cutoff;
  bool const none = sub->opt.objrange <= active;
  bool const better = sub->obj_goal == 0 ? best->objective < active : best->objective > active;
  if (!none && !better) return 0;
  return interface_call(ZQ_set_double_param(sub, ZQ_PARAM_MIP_CUTOFF, best->objective));
}

void set_nested_mip_options(ZQ_context* sub, long long node_limit) {
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_BRANCHRULE, 1);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_RESTART, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_CLIQUE, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_KNAPSACK, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_MIR, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_ZEROHALF, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_HEURISTIC_FEASPUMP, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_HEURISTIC_MISQP, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_HEURISTIC_LNS, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_MAXNODES, int(node_limit));
}

std::atomic<NestedSolveProbe>& nested_solve_probe_seam() {
  // The static local gives all callers the same atomic, initialised once even when threads race to
  // the first call.
  static std::atomic<NestedSolveProbe> probe{nullptr};
  return probe;
}

}  // namespace zoquel
