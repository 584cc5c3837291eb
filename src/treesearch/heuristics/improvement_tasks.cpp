#include "treesearch/heuristics/improvement_tasks.h"

#include <algorithm>

#include "core/context.h"

namespace zoquel {

LocalBranchingTask::LocalBranchingTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractNode> const& node,
                                       long long round, double const* point)
    : treesearch::AbstractTask(parent.get_machine()),
      HeuristicTask(parent, node, round),
      string_id(parent.get_string_id() + "_localbranching") {
  int const n = std::max(user_context()->app_n, 0);
  if (point) reference_point.assign(point, point + n);
}

void LocalBranchingTask::run() { hand_over(get_dynamic_data(), kHeuristicLocalBranching); }

MutationTask::MutationTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractSolution> const& solution)
    : treesearch::AbstractTask(parent.get_machine()),
      HeuristicTask(parent, nullptr, -1),
      string_id(parent.get_string_id() + "_mutation"),
      solution(solution) {}

// The result function keeps its own copy of the record.
void MutationTask::run() { hand_over(get_dynamic_data(), kHeuristicMutation, true); }

}  // namespace zoquel
