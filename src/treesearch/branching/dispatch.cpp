// Branching rule dispatch of a node task: which rule decides how the node
// branches, from the task's restart id and the node context's options.
#include "core/context.h"
#include "treesearch/branching/selection.h"
#include "treesearch/node/node_task.h"

namespace zoquel {

BranchingDecisions NodeTask::compute_branching_decisions(NodeTaskDynamicData& /*data*/, ZQ_context* ctx) {
  // The first attempt of a root (restart id 0) always branches on the most
  // fractional variable, whatever the rule.
  if (get_task_info().restart_id == 0) return branching_variable(ctx, branching_most_fractional_strictly_better);
  // Rule 1 is most-fractional branching. Reliability branching (2), the
  // diving rules (4 to 8) and GUB branching are not part of this build: they
  // branch most-fractionally as well.
  return branching_variable(ctx, branching_most_fractional_strictly_better);
}

}  // namespace zoquel
