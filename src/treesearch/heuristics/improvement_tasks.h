// Improvement heuristics started from a point: local branching (a nested MIP
// solve within a distance of the point) and mutation (a nested MIP solve with
// part of a solution's integer values fixed).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "treesearch/framework/solution_pool.h"
#include "treesearch/heuristics/heuristic_task.h"

namespace zoquel {

// For a new solution: local branching around its point when bit 4 of the
// host's mip_heuristic_lns is set, then mutation when bit 8 is; the caller
// adds them in this order.
std::vector<std::unique_ptr<treesearch::AbstractTask>> create_improvement_heuristic_tasks(
    ZoquelTask const& task, std::shared_ptr<treesearch::AbstractSolution> const& solution);

class LocalBranchingTask : public HeuristicTask {
 public:
  // `point` holds one value per variable of the user's model.
  LocalBranchingTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractNode> const& node,
                     long long round, double const* point);

  std::string get_string_id() const override { return string_id; }
  void run() override;

  // Adds the distance row and its helper variables and rows to a copy of
  // the host's problem; returns the start point of the extended copy.
  std::vector<double> restrict(ZQ_context* sub) const;

  std::string string_id;
  std::vector<double> reference_point;
  long long node_limit = 50;
  long long distance_limit = 10;
  bool general_integers_included = true;

 protected:
  std::string extra_name() const override { return "LOCAL_BRANCHING"; }
};

class MutationTask : public HeuristicTask {
 public:
  MutationTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractSolution> const& solution);

  std::string get_string_id() const override { return string_id; }
  void run() override;

  // Fixes the integer and binary variables whose draw from a generator
  // seeded with `position` has lowest bit 0; returns their indices.
  std::vector<int> restrict(ZQ_context* sub, long long position) const;

  std::string string_id;
  std::shared_ptr<treesearch::AbstractSolution> solution;
  long long node_limit = 256;

 protected:
  std::string extra_name() const override { return "MUTATION"; }
};

}  // namespace zoquel
