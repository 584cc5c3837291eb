// Node of the MIP search tree: the decision that made it from its parent,
// its subtree bound, its latest relaxation value, its children's bounds, its
// round cut lists, its reduced-cost fixings and, for a root after its first
// solve, the kept sub-problem context that every descendant starts from.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "active/clp_layer.h"
#include "treesearch/framework/abstract_node.h"
#include "treesearch/search/cut.h"
#include "treesearch/search/decision.h"

struct ZQ_context;

namespace zoquel {

// A node's final simplex basis with the round cuts its LP held: the rows of
// those cuts are keyed by their places after the row `cut_base`, so that an
// LP that holds the cuts in another order (a later round drops the inactive
// ones and appends new ones) starts each cut's row from that row's status.
struct NodeLpBasis : ZqClpBasis {
  std::vector<std::shared_ptr<Cut const>> cuts;
  int cut_base = 0;
};

class NodeNLPBB : public treesearch::AbstractNode {
 public:
  NodeNLPBB() = default;
  NodeNLPBB(NodeNLPBB const&) = delete;
  NodeNLPBB& operator=(NodeNLPBB const&) = delete;
  // Frees the kept context.
  ~NodeNLPBB() override;

  double get_priority() const override { return 0.0; }
  // "root"; below, the parent's id (when not a root), "_", the decision text.
  std::string get_string_id() const override;

  NodeNLPBB* parent_node() const { return static_cast<NodeNLPBB*>(parent.get()); }

  std::unique_ptr<AbstractBranchingDecision> branching_decision;
  double bound = 0.0;
  double value = 0.0;
  std::vector<double> children_bounds;
  std::vector<std::vector<std::shared_ptr<Cut const>>> cuts;
  std::vector<std::pair<long long, double>> reduced_cost_fixings;
  ZQ_context* kept_context = nullptr;
  // The final simplex basis of the node's last LP relaxation, or until its
  // first one its parent's: the next relaxation of the node and those of its
  // strong-branching trials start from it. Handed to the children when they
  // are made, and dropped here then.
  std::shared_ptr<NodeLpBasis const> lp_basis;
};

// Child k of `count` under `decision` of the node `parent` owns: one level
// deeper, with the parent's bound (recorded among the parent's children
// bounds too) and the parent's LP basis to start from.
std::shared_ptr<NodeNLPBB> make_child(std::shared_ptr<treesearch::AbstractNode> const& parent, long long k,
                                      long long count, std::unique_ptr<AbstractBranchingDecision> decision);

}  // namespace zoquel
