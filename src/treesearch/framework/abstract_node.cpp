// Search-tree node base.
#include "treesearch/framework/abstract_node.h"
#include "treesearch/framework/decimal.h"

namespace treesearch {

// Gives the default priority, equal for all nodes, and builds string ids recursively, such as
// "0,2,1".
double AbstractNode::get_priority() const { return 0.0; }

std::string AbstractNode::get_string_id() const {
  if (!parent) return "0";
  return parent->get_string_id() + "," + decimal(child_index);
}

}  // namespace treesearch
