// Cut statistics and cutting-plane rounds of a node. No separator runs in
// this build: the statistics stay zero, the round cut list is kept as it is
// and no round selects a cut, so the node goes on to branching.
#include "treesearch/node/node_task.h"

namespace zoquel {

void NodeTask::count_cuts(NodeTaskDynamicData& /*data*/, ZQ_context* /*ctx*/, RoundCutList& /*cuts*/) {}

void NodeTask::remove_inactive_cuts(ZQ_context* /*ctx*/, RoundCutList& /*cuts*/) {}

bool NodeTask::run_cutting_planes(NodeTaskDynamicData& /*data*/, ZQ_context* /*ctx*/, OsiSolverInterface* /*solver*/,
                                  bool /*has_basis*/, RoundCutList& /*cuts*/, std::shared_ptr<Solution>& /*best*/) {
  return false;
}

}  // namespace zoquel
