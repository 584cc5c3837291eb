// Local node queues: a queue of the nodes of one sub-tree, explored from its
// root by a single task. The search offers one through its machine data
// (create_node_manager); its own node tasks do not use it.
#pragma once

#include <memory>
#include <vector>

#include "treesearch/framework/abstract_node.h"

namespace treesearch {

class AbstractLocalNodeManager {
 public:
  explicit AbstractLocalNodeManager(std::shared_ptr<AbstractNode> root) : root_(std::move(root)) {}
  virtual ~AbstractLocalNodeManager() = default;
  virtual void add_node(std::shared_ptr<AbstractNode> const& node) = 0;
  // The next node; the caller does not call it on an empty queue.
  virtual std::shared_ptr<AbstractNode> pop_best_node() = 0;
  virtual long long get_number_of_nodes() = 0;
  virtual long long get_number_of_popped_nodes() = 0;
  // The exploration of the sub-tree is over.
  virtual bool stop() = 0;

 protected:
  std::shared_ptr<AbstractNode> root_;
};

// Depth first. Limits, each -1 when unlimited.
struct DfsLocalNodeManagerParameters {
  long long maximum_relative_depth = -1;       // deeper than the root by more: set aside
  long long maximum_reverse_child_index = -1;  // a later child (root excepted): set aside
  long long maximum_number_of_popped_nodes = -1;
  long long minimum_number_of_popped_nodes = -1;
  long long maximum_depth_drop = -1;           // below the deepest pushed node by more: stop
  long long maximum_number_of_backtracks = -1;
};

// A stack of nodes and a list of set-aside ones. add_node pushes a node
// unless a depth or child-index limit sets it aside; a pushed node moves
// down past the nodes right below it that are at least as deep and have a
// larger priority. pop_best_node takes the top of the stack (counting the
// pop, and a backtrack when the node is not deeper than the last popped
// one), else the last set-aside node without counting. stop: an empty
// stack; the popped-node limit reached; not before the minimum of pops;
// the depth drop of the top node beyond its limit; the backtrack limit
// reached at a top node not deeper than the last popped one.
class DfsLocalNodeManager : public AbstractLocalNodeManager {
 public:
  DfsLocalNodeManager(std::shared_ptr<AbstractNode> root, DfsLocalNodeManagerParameters const& parameters)
      : AbstractLocalNodeManager(std::move(root)), parameters_(parameters) {}
  void add_node(std::shared_ptr<AbstractNode> const& node) override;
  std::shared_ptr<AbstractNode> pop_best_node() override;
  long long get_number_of_nodes() override;
  long long get_number_of_popped_nodes() override;
  bool stop() override;
  virtual DfsLocalNodeManagerParameters get_parameters() const { return parameters_; }

 private:
  DfsLocalNodeManagerParameters parameters_;
  std::vector<std::shared_ptr<AbstractNode>> stack_;
  std::vector<std::shared_ptr<AbstractNode>> set_aside_;
  long long popped_ = 0;
  long long backtracks_ = 0;
  long long last_popped_depth_ = -1;
  long long largest_pushed_depth_ = 0;
};

}  // namespace treesearch
