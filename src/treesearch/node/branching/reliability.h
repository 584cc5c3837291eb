// Reliability branching: the fractional candidates of a node are filtered
// and ranked; candidates whose pseudo-costs were observed in both directions
// are scored by their estimates, the others by strong branching, either at
// once (every listed candidate reliable) or in strong-branching tasks that
// decide later.
#pragma once

#include <memory>
#include <vector>

#include "treesearch/framework/task.h"
#include "treesearch/search/decision.h"

struct ZQ_context;

namespace zoquel {

class NodeTaskDynamicData;

struct BranchingReliabilityOutput {
  BranchingReliabilityOutput() = default;
  BranchingReliabilityOutput(BranchingReliabilityOutput&&) = default;
  BranchingReliabilityOutput& operator=(BranchingReliabilityOutput&&) = default;
  // Remaining tasks first, then the remaining decisions.
  ~BranchingReliabilityOutput();

  BranchingDecisions decisions;
  // Evaluation tasks, then their decision task (its predecessors declared).
  std::vector<std::unique_ptr<treesearch::AbstractTask>> tasks;
};

// Variable j is integral at x: in a problem classed as linear program when
// its bounds are equal, else within mip_integer_tol of the nearest integer.
bool is_integral(ZQ_context const* ctx, double const* x, long long j);

// The reliability rule on the node's solved context `ctx`. Raises
// std::logic_error when a filter leaves no candidate. A strong-branching
// candidate limit of 0 with no reliable candidate branches most-fractionally.
BranchingReliabilityOutput branching_reliability(NodeTaskDynamicData& data, ZQ_context* ctx);

// The same with every listed candidate unreliable (rule 3): at most
// mip_strong_candlim candidates, all strong-branched.
BranchingReliabilityOutput branching_strong(NodeTaskDynamicData& data, ZQ_context* ctx);

}  // namespace zoquel
