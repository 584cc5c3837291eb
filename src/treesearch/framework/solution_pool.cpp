// Bounded solution pool.
#include "treesearch/framework/solution_pool.h"

#include <iterator>

namespace treesearch {

// Tests against the worst solution before inserting and trims afterwards, which keeps the ordered
// set within its bound.
void SolutionPool::add_solution(std::shared_ptr<AbstractSolution> const& solution) {
  // The empty test protects std::prev; with maximum_size 0 the solution is inserted, then erased.
  if (static_cast<long long>(solutions.size()) >= maximum_size &&
      !(solutions.empty() || *solution < **std::prev(solutions.end())))
    return;
  if (!solutions.insert(solution).second) return;
  if (static_cast<long long>(solutions.size()) > maximum_size) solutions.erase(std::prev(solutions.end()));
}

std::shared_ptr<AbstractSolution> SolutionPool::get_best_solution() const {
  if (solutions.empty()) return nullptr;
  return *solutions.begin();
}

}  // namespace treesearch
