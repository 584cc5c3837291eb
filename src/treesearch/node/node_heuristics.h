// Heuristics that a node task calls: the cutoff its bound must beat, the
// rounding of its relaxation point and the launch of the node-based
// heuristic tasks.
#pragma once

#include <memory>

struct ZQ_context;

namespace zoquel {

class NodeTask;
class NodeTaskDynamicData;
class Solution;

// +infinity minimising (-infinity maximising), tightened by the objective of
// `best` when it is feasible and by mip_cutoff when the host set one
// (objrange > mip_cutoff), both by the objective sense of `host`.
double compute_cutoff(ZQ_context const* host, Solution const* best);

// Rounds the node's relaxation point by rule `rule` and re-solves with the
// integer variables fixed; a solution found is already in data.solutions.
// Returns an empty pointer when nothing was found.
std::shared_ptr<Solution> heuristic_rounding(NodeTask& task, NodeTaskDynamicData& data, ZQ_context* solved,
                                             int rule);

// Launches the node's heuristic tasks by options, positions and periods
// (final_call: the call just before branching); their solutions reach the
// search through the framework, not through `best`.
void run_heuristics(NodeTask& task, NodeTaskDynamicData& data, ZQ_context* solved, std::shared_ptr<Solution>& best,
                    bool final_call);

}  // namespace zoquel
