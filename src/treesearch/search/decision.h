// Branching decisions: the bound changes that turn a node's sub-problem into
// one child's. Made by a branching rule, owned by the child node, applied to
// every sub-problem context built for the child or a descendant.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct ZQ_context;

namespace zoquel {

class AbstractBranchingDecision {
 public:
  virtual ~AbstractBranchingDecision() = default;
  // Changes the context's variable bounds, or raises.
  virtual void apply(ZQ_context* context) const = 0;
  virtual std::string to_string() const = 0;

  // Last component of the child task's priority (smaller first).
  double preference = 0.0;
};

// New bounds of one variable.
class BranchingDecisionVariable : public AbstractBranchingDecision {
 public:
  BranchingDecisionVariable(long long variable_index, double relaxation_value, double new_lower_bound,
                            double new_upper_bound, double preference);
  BranchingDecisionVariable(BranchingDecisionVariable const&) = default;

  // Checks that the decision tightens the current (and tightened) bounds by
  // integral amounts, then sets both bounds.
  void apply(ZQ_context* context) const override;
  // "(index,lower,upper)".
  std::string to_string() const override;

  long long variable_index;
  double relaxation_value;
  double new_lower_bound;
  double new_upper_bound;
};

// Several variable decisions applied together, in order.
class BranchingDecisionVariables : public AbstractBranchingDecision {
 public:
  explicit BranchingDecisionVariables(std::vector<BranchingDecisionVariable> decisions, double preference = 0.0);
  void apply(ZQ_context* context) const override;
  std::string to_string() const override;

  std::vector<BranchingDecisionVariable> decisions;
};

// Upper bounds of the listed variables set to 0.
class BranchingDecisionGub : public AbstractBranchingDecision {
 public:
  explicit BranchingDecisionGub(std::vector<long long> variables, double preference = 0.0);
  void apply(ZQ_context* context) const override;
  std::string to_string() const override { return "()"; }

  std::vector<long long> variables;
};

using BranchingDecisions = std::vector<std::unique_ptr<AbstractBranchingDecision>>;

// The two-way split of a variable with bounds [lo, up] and relaxation value
// x: up branch first for a value inside the bounds; for a value outside, the
// child that fixes the variable at the violated bound has preference 0.
BranchingDecisions branch_variable_domain(long long index, double lo, double up, double x);
// The same with the bounds and the value of the context's current point.
BranchingDecisions branch_variable_domain(ZQ_context* context, long long index);

}  // namespace zoquel
