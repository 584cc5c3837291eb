/*
 * Builds the nodes of the search tree and names them by their chain of decisions; a node shares
 * ownership of its parent and frees its own kept context.
 */
#include "treesearch/search/node.h"

#include <utility>

#include "zoquel.h"

namespace zoquel {

NodeNLPBB::~NodeNLPBB() {
  if (kept_context) ZQ_free(&kept_context);
}

// Recurses up to the root: a root's child "a" with a child "b" gives "a_b".
std::string NodeNLPBB::get_string_id() const {
  if (!parent) return "root";
  std::string const own = branching_decision ? branching_decision->to_string() : std::string();
  if (!parent->parent) return own;
  return parent->get_string_id() + "_" + own;
}

std::shared_ptr<NodeNLPBB> make_child(std::shared_ptr<treesearch::AbstractNode> const& parent, long long k,
                                      long long count, std::unique_ptr<AbstractBranchingDecision> decision) {
  auto* p = static_cast<NodeNLPBB*>(parent.get());
  // Not make_shared: its type-info tag would be an exported unique symbol.
  std::shared_ptr<NodeNLPBB> child(new NodeNLPBB());
  child->parent = parent;
  child->depth = p->depth + 1;
  child->child_index = k;
  // Of 3 children, child 0 gets 2 and child 2 gets 0.
  child->reverse_child_index = count - 1 - k;
  child->bound = p->bound;
  // The entry sits at place k if the children are made in order from k = 0.
  p->children_bounds.push_back(child->bound);
  child->branching_decision = std::move(decision);
  child->lp_basis = p->lp_basis;
  return child;
}

}  // namespace zoquel
