// Improvement heuristics started from a point: local branching (a nested MIP
// solve within a distance of the point) and mutation (a nested MIP solve with
// part of a solution's integer values fixed). Their nested solves are not
// built yet: each task hands over an empty record and counts its call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "treesearch/framework/solution_pool.h"
#include "treesearch/heuristics/heuristic_task.h"

namespace zoquel {

class LocalBranchingTask : public HeuristicTask {
 public:
  // `point` holds one value per variable of the user's model.
  LocalBranchingTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractNode> const& node,
                     long long round, double const* point);

  std::string get_string_id() const override { return string_id; }
  void run() override;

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

  std::string string_id;
  std::shared_ptr<treesearch::AbstractSolution> solution;
  long long node_limit = 256;

 protected:
  std::string extra_name() const override { return "MUTATION"; }
};

}  // namespace zoquel
