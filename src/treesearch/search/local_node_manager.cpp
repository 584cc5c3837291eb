/*
 * Explores one sub-tree depth first, with a stack and a list of set-aside nodes. Adding a node
 * applies the limits and places it by depth and priority, and popping drains the stack before it
 * touches the list. Pops from the stack update the counters and the last depth that the stop test
 * reads.
 */
#include "treesearch/search/local_node_manager.h"

namespace treesearch {

void DfsLocalNodeManager::add_node(std::shared_ptr<AbstractNode> const& node) {
  DfsLocalNodeManagerParameters const& p = parameters_;
  bool const tooDeep = p.maximum_relative_depth >= 0 && node->depth - root_->depth > p.maximum_relative_depth;
  bool const tooLate = p.maximum_reverse_child_index >= 0 && node != root_ &&
                       node->reverse_child_index > p.maximum_reverse_child_index;
  if (tooDeep || tooLate) {
    set_aside_.push_back(node);
    return;
  }
  stack_.push_back(node);
  double const priority = node->get_priority();
  // The larger priority ends nearer the top. With priorities 2 and 5 (top) at one depth, a new
  // node of priority 4 at that depth passes 5 and halts above 2. A shallower node below also halts
  // it, which keeps the order depth first.
  for (std::size_t k = stack_.size() - 1; k > 0; --k) {
    AbstractNode const& below = *stack_[k - 1];
    if (below.depth < node->depth || !(below.get_priority() > priority)) break;
    std::swap(stack_[k - 1], stack_[k]);
  }
  if (node->depth > largest_pushed_depth_) largest_pushed_depth_ = node->depth;
}

std::shared_ptr<AbstractNode> DfsLocalNodeManager::pop_best_node() {
  if (stack_.empty()) {
    std::shared_ptr<AbstractNode> node = std::move(set_aside_.back());
    set_aside_.pop_back();
    return node;
  }
  std::shared_ptr<AbstractNode> node = std::move(stack_.back());
  stack_.pop_back();
  popped_ += 1;
  if (last_popped_depth_ >= 0 && node->depth <= last_popped_depth_) backtracks_ += 1;
  last_popped_depth_ = node->depth;
  return node;
}

long long DfsLocalNodeManager::get_number_of_nodes() { return (long long)(stack_.size() + set_aside_.size()); }

long long DfsLocalNodeManager::get_number_of_popped_nodes() { return popped_; }

bool DfsLocalNodeManager::stop() {
  DfsLocalNodeManagerParameters const& p = parameters_;
  if (stack_.empty()) return true;
  if (p.maximum_number_of_popped_nodes >= 0 && popped_ >= p.maximum_number_of_popped_nodes) return true;
  if (p.minimum_number_of_popped_nodes >= 0 && popped_ < p.minimum_number_of_popped_nodes) return false;
  AbstractNode const& top = *stack_.back();
  // With a deepest push of 10 and a limit of 3, a top node at depth 7 goes on and one at depth 6
  // stops.
  if (p.maximum_depth_drop >= 0 && largest_pushed_depth_ - p.maximum_depth_drop > top.depth) return true;
  if (p.maximum_number_of_backtracks >= 0 && last_popped_depth_ >= 0 && top.depth <= last_popped_depth_ &&
      backtracks_ >= p.maximum_number_of_backtracks)
    return true;
  return false;
}

}  // namespace treesearch
