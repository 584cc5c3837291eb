/*
 * Collects, by branching direction, how much the objective changed per unit of rounding, as sums
 * and counts that can be merged by addition.
 */
#include "treesearch/search/pseudo_cost.h"

#include <algorithm>
#include <cmath>

namespace zoquel {

void VariablePseudoCostInformation::update(double parent_objective, double child_objective, double value,
                                           BranchingDirection direction) {
  // `value` must be fractional, or the divisor is zero. From 10 to 13 at 2.25, down adds 3 / -0.25
  // = -12 and up adds 3 / 0.75 = 4.
  double const change = child_objective - parent_objective;
  if (direction == BranchingDirection::Down) {
    down_count += 1;
    down_sum += change / (std::floor(value) - value);
  } else if (direction == BranchingDirection::Up) {
    up_count += 1;
    up_sum += change / (std::ceil(value) - value);
  }
}

VariablePseudoCostInformation& VariablePseudoCostInformation::operator+=(VariablePseudoCostInformation const& other) {
  down_count += other.down_count;
  up_count += other.up_count;
  down_sum += other.down_sum;
  up_sum += other.up_sum;
  return *this;
}

double VariablePseudoCostInformation::get_number_of_updates(VariablePseudoCostInformation const& a,
                                                            VariablePseudoCostInformation const& b) {
  // Counts of 5 down and 1 up give 1.
  return double(std::min(a.down_count + b.down_count, a.up_count + b.up_count));
}

}  // namespace zoquel
