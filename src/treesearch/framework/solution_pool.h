// The best solutions of one time stamp, best first, at most maximum_size of
// them. The pool knows nothing of a solution but its better-than operation.
#pragma once

#include <memory>
#include <set>

namespace treesearch {

class AbstractMachineGlobalData;

class AbstractSolution {
 public:
  virtual ~AbstractSolution() = default;
  // True when this solution is better than `other`.
  virtual bool operator<(AbstractSolution const& other) const = 0;
};

class SolutionPoolComparator {
 public:
  virtual ~SolutionPoolComparator() = default;
  virtual bool operator()(std::shared_ptr<AbstractSolution> const& a,
                          std::shared_ptr<AbstractSolution> const& b) const {
    return *a < *b;
  }
};

class SolutionPool {
 public:
  explicit SolutionPool(AbstractMachineGlobalData& machine) : machine(machine) {}
  SolutionPool(SolutionPool const&) = delete;
  SolutionPool& operator=(SolutionPool const&) = delete;
  virtual ~SolutionPool() = default;

  // Bounded insertion: a full pool drops a solution that is not better than
  // its worst one; a solution equivalent to one held is dropped; when the pool
  // overflows, its worst solution is released.
  void add_solution(std::shared_ptr<AbstractSolution> const& solution);
  // The best solution, or an empty pointer.
  std::shared_ptr<AbstractSolution> get_best_solution() const;

  AbstractMachineGlobalData& machine;
  long long maximum_size = 10;
  SolutionPoolComparator comparator;
  std::set<std::shared_ptr<AbstractSolution>, SolutionPoolComparator> solutions;
};

}  // namespace treesearch
