/*
 * Tries to turn the user's start point into a feasible one by solving the continuous problem that
 * remains once its integer variables are fixed at rounded values. A context is built, solved and
 * checked against the lazy constraints, and this repeats until the check accepts the result. The
 * outcome then selects the follow-up tasks, and the run ends by handing over the collected data
 * and releasing the context.
 */
#include "treesearch/heuristics/repair_task.h"

#include <vector>

#include "core/context.h"
#include "options/option_rows.h"
#include "treesearch/heuristics/feasibility_pump.h"
#include "treesearch/heuristics/improvement_tasks.h"
#include "treesearch/heuristics/nested_mip.h"
#include "treesearch/heuristics/rounding.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"
#include "zoquel.h"

namespace zoquel {

RepairTask::RepairTask(ZoquelTask const& parent, double const* point)
    : treesearch::AbstractTask(parent.get_machine()),
      HeuristicTask(parent, nullptr, -1),
      start_point(copy(parent.get_machine().context, point)) {}

void RepairTask::run() {
  ZQ_context* U = user_context();
  DynamicData& data = get_dynamic_data();
  ContextPtr sub;
  int rc = 0;
  do {
    // Each pass needs a newly built context, because the previous one has had its bounds fixed and
    // its integer types removed.
    sub.reset();
    sub = build_context(data);
    std::vector<double> rounded = round_point_fractional(sub.get(), start_point.get());
    fix_binary_and_integer_variable_bounds(sub.get(), rounded.data());
    set_variables_type_continuous(sub.get());
    rc = ZQ_solve(sub.get());
    data.update_from(sub.get());
  } while (!check_lazy_constraints(U, sub.get(), rc, data));

  if (!is_feasible(rc)) {
    // Both start from the point as the user gave it.
    if (U->opt.mip_heuristic_feaspump == optWord("mip_heuristic_feaspump", "on"))
      add_task(std::make_unique<FeasibilityPumpTask>(*this, nullptr, 0, start_point.get()));
    // The sign test matters: a negative value such as -1 also has the bit of value 4 set.
    if (U->opt.mip_heuristic_lns > 0 && (U->opt.mip_heuristic_lns & 4))
      add_task(std::make_unique<LocalBranchingTask>(*this, nullptr, 0, start_point.get()));
  } else {
    std::shared_ptr<Solution> repaired(new Solution(machine_data(), sub.get(), "IRRD"));
    data.solutions.push_back(repaired);
    std::shared_ptr<Solution> const best = start_best_solution(data);
    if (!best || *repaired < *best)
      for (auto& task : create_improvement_heuristic_tasks(*this, repaired)) add_task(std::move(task));
  }
  hand_over(data, kHeuristicNone);
  sub.reset();
}

}  // namespace zoquel
