// The feasibility pump: alternates between the problem with the integer
// variables fixed at a rounded point and the continuous relaxation whose
// objective is the distance to that point, rounding the relaxation's
// solution again each time, until a fixed problem solves feasibly, the pump
// cycles without a way out, or its iteration limit is reached.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "eval/eval_wrapper.h"
#include "treesearch/heuristics/heuristic_task.h"

namespace zoquel {

class FeasibilityPumpTask : public HeuristicTask {
 public:
  // `point`: one value per variable of the user's model, copied; `node` is
  // empty when the repair task starts the pump.
  FeasibilityPumpTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
                      long long cutting_plane_round, double const* point);

  std::string get_string_id() const override { return string_id; }
  void run() override;

  // The sub-problem with every integer and binary variable fixed at rounded.
  ContextPtr build_fixed_context(DynamicData& data, std::vector<double> const& rounded);
  // The continuous relaxation whose objective (through `wrapper`, which the
  // pump fills) is the distance to rounded: binaries by |x_j - r_j|, general
  // integers by the two non-negative variables p_j, m_j of the row
  // x_j - p_j + m_j = r_j.
  ContextPtr build_continuous_context(DynamicData& data, std::vector<double> const& rounded,
                                      EvalWrapperType* wrapper);
  // Some history entry equals rounded on every integer and binary variable.
  bool is_cycling(std::vector<std::vector<double>> const& history, std::vector<double>& rounded) const;
  // Moves one integer component of rounded one unit toward the distance
  // problem's solution: binaries first, then the largest distance, ties to
  // the lowest index.
  void flip(ZQ_context* distance_problem, std::vector<double>& rounded) const;
  // Random perturbation toward the distance problem's solution.
  void generate_new_integral_point(ZQ_context* distance_problem, std::mt19937_64& generator,
                                   std::vector<double>& rounded) const;

  std::string string_id;
  long long iteration_limit = 100;
  std::unique_ptr<double[]> start_point;
  long long number_of_iterations = 0;

 protected:
  std::string extra_name() const override { return "FEASIBILITY_PUMP"; }
  std::string extra_tail() const override;
};

}  // namespace zoquel
