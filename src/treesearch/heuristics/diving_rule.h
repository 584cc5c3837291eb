// The branching rule of a dive: at each node of the nested search it fixes
// the integer variables that a diver prefers, one at a time on small nodes
// and a shrinking batch in one child on large ones.
#pragma once

#include <memory>
#include <vector>

#include "treesearch/search/decision.h"
#include "treesearch/search/divers.h"

struct ZQ_context;

namespace zoquel {

class NodeNLPBB;

// A candidate of the rule: the variable, the value it would be fixed at,
// and its scores {1 when nearly integral else 0, the diver's score}.
struct DivingVariable {
  long long variable = 0;
  double value = 0.0;
  std::vector<double> scores;
};

// The children of `node`, whose solved relaxation context is `context`
// (with the model's variable types). No child when the batch target has
// fallen too far below zero. Raises std::logic_error without a fractional
// integer variable, or when a value lies outside its variable's bounds.
BranchingDecisions branching_diving(NodeNLPBB const& node, ZQ_context* context, AbstractDiver const& diver);

}  // namespace zoquel
