// The cutoff of a node task, the rounding of its relaxation point and the
// launch of its heuristic tasks.
#include "treesearch/node/node_heuristics.h"

#include <algorithm>
#include <limits>

#include "core/context.h"
#include "treesearch/heuristics/node_rounding.h"
#include "treesearch/heuristics/schedule.h"
#include "treesearch/node/node_task.h"
#include "treesearch/search/solution.h"

namespace zoquel {

double compute_cutoff(ZQ_context const* host, Solution const* best) {
  bool const minimising = host->obj_goal == 0;
  double cutoff = minimising ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  if (best && best->feasible) cutoff = minimising ? std::min(cutoff, best->objective) : std::max(cutoff, best->objective);
  // mip_cutoff keeps its default (the largest double) unless the host set one.
  if (host->opt.objrange > host->opt.mip_cutoff)
    cutoff = minimising ? std::min(cutoff, host->opt.mip_cutoff) : std::max(cutoff, host->opt.mip_cutoff);
  return cutoff;
}

std::shared_ptr<Solution> heuristic_rounding(NodeTask& task, NodeTaskDynamicData& data, ZQ_context* solved,
                                             int rule) {
  return round_node_point(task, data, solved, rule, data.number_of_rounding_calls);
}

void run_heuristics(NodeTask& task, NodeTaskDynamicData& data, ZQ_context* solved, std::shared_ptr<Solution>& best,
                    bool final_call) {
  launch_node_heuristics(task, data, solved, best.get(), final_call);
}

}  // namespace zoquel
