// Candidate cuts of one cutting-plane round at one node: admits the cuts
// that the node's solved point violates beyond the default feasibility
// tolerance and groups them by their index pattern.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "treesearch/search/cut.h"

struct ZQ_context;

namespace zoquel {

class Solution;

struct IndexPatternHash {
  std::size_t operator()(std::vector<int> const& pattern) const;
};

class CutPool {
 public:
  // The context must outlive the pool; its point and tolerances are read at
  // each add.
  explicit CutPool(ZQ_context* context);
  virtual ~CutPool();

  // 0 when admitted; -1 when the violation at the context's point is not
  // above min(feastolabs, feastol * feasibility scale).
  int add(std::shared_ptr<Cut const> const& cut);
  // Every admission once, group by group, each group in admission order.
  std::vector<std::shared_ptr<Cut const>> get_cuts() const;

 private:
  ZQ_context* context_;
  std::unordered_map<std::vector<int>, std::vector<std::shared_ptr<Cut const>>, IndexPatternHash> groups_;
};

// Raises std::logic_error with the printed cut and "Violation: " when the
// cut cuts off the known solution by more than 1e-6; nothing without one.
void check_cut(Solution const* known, Cut const& cut);

}  // namespace zoquel
