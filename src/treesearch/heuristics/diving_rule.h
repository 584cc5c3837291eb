// The branching rule of a dive: at each node of the nested search it fixes
// the integer variables that a diver prefers, one at a time on small nodes
// and a shrinking batch in one child on large ones.
#pragma once

#include <memory>
#include <vector>

#include "treesearch/branching/decision.h"

struct ZQ_context;

namespace zoquel {

class NodeNLPBB;

// Proposes, for a fractional integer variable, the integer the dive fixes it
// at and how attractive that is.
class AbstractDiver {
 public:
  virtual ~AbstractDiver() = default;
  // An integer next to the relaxation value of variable j.
  virtual double value(long long j) const = 0;
  // Smaller is preferred.
  virtual double score(long long j, double v) const = 0;
};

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
