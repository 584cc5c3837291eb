// Per-variable pseudo-costs: objective change per unit of signed rounding
// distance, by branching direction.
#pragma once

namespace zoquel {

enum class BranchingDirection : int { Down = 0, Up = 1 };

struct VariablePseudoCostInformation {
  int down_count = 0;
  int up_count = 0;
  double down_sum = 0.0;
  double up_sum = 0.0;

  // One observation: (child - parent) / (floor(value) - value) down, over
  // (ceil(value) - value) up; another direction changes nothing.
  void update(double parent_objective, double child_objective, double value, BranchingDirection direction);
  // Adds both counts and both sums of `other`.
  VariablePseudoCostInformation& operator+=(VariablePseudoCostInformation const& other);

  // The smaller of the summed down counts and the summed up counts.
  static double get_number_of_updates(VariablePseudoCostInformation const& a, VariablePseudoCostInformation const& b);
};

}  // namespace zoquel
