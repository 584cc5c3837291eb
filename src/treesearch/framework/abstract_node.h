// Base of search-tree nodes, always held by shared pointer. The node's
// creator fills the fields.
#pragma once

#include <memory>
#include <string>

namespace treesearch {

class AbstractNode {
 public:
  virtual ~AbstractNode() = default;
  virtual double get_priority() const;
  // "0" for a root, else the parent's id, "," and the child index.
  virtual std::string get_string_id() const;

  std::shared_ptr<AbstractNode> parent;
  long long depth = 0;
  long long child_index = 0;          // k among the n children made together
  long long reverse_child_index = 0;  // n - 1 - k
};

}  // namespace treesearch
