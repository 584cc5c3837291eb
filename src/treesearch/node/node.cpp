/*
 * Frees a node's kept context and builds its path name.
 */
#include "treesearch/node/node.h"

#include "zoquel.h"

namespace zoquel {

NodeNLPBB::~NodeNLPBB() {
  if (kept_context) ZQ_free(&kept_context);
}

std::string NodeNLPBB::get_string_id() const {
  if (!parent) return "root";
  std::string const own = branching_decision ? branching_decision->to_string() : std::string();
  // A child of the root gets no "root_" prefix.
  if (!parent->parent) return own;
  return parent->get_string_id() + "_" + own;
}

}  // namespace zoquel
