// Search-tree node base.
#include "treesearch/framework/abstract_node.h"

namespace treesearch {

double AbstractNode::get_priority() const { return 0.0; }

std::string AbstractNode::get_string_id() const {
  if (!parent) return "0";
  return parent->get_string_id() + "," + std::to_string(child_index);
}

}  // namespace treesearch
