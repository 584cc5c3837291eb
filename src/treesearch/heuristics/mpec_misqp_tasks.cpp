/*
 * Runs two heuristics that pass a full copy of the host's problem to the solver under a different
 * method. Each constructor copies the start point from the context it is given, and run() later
 * builds a copy, warm-starts it, switches the method and solves. The solve is repeated on a fresh
 * copy until the lazy-constraint check accepts it, and a point found is added to the record before
 * that is handed over.
 */
#include "treesearch/heuristics/mpec_misqp_tasks.h"

#include "core/context.h"
#include "runtime/alloc.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"
#include "zoquel.h"

namespace zoquel {

MpecTask::MpecTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
                   long long cutting_plane_round, ZQ_context* node_context)
    : treesearch::AbstractTask(creator.get_machine()),
      HeuristicTask(creator, node, cutting_plane_round),
      string_id(creator.get_string_id() + "_mpec"),
      start_point(copy(node_context, context_point(node_context))) {}

void MpecTask::run() {
  ZQ_context* U = user_context();
  DynamicData& data = get_dynamic_data();
  ContextPtr sub;
  // Declared outside the loop because the code of the last solve also decides below whether there
  // is a solution.
  int rc = 0;
  do {
    sub.reset();
    sub = build_context(data);
    sub->warm_start = 1;
    ZQ_set_var_primal_init_values_all(sub.get(), start_point.get());
    // Solved as a MIP of its own, not as a relaxation of the host's.
    if (sub->mip.parent_var_types) zqFree(&sub->mip.parent_var_types);
    ZQ_set_int_param(sub.get(), ZQ_PARAM_MIP_INTVAR_STRATEGY, 2);
    ZQ_set_int_param(sub.get(), ZQ_PARAM_ALGORITHM, 1);
    rc = ZQ_solve(sub.get());
    data.update_from(sub.get());
  } while (!check_lazy_constraints(U, sub.get(), rc, data));
  // Success is read from the return code here, whereas the MISQP task asks whether the copy has an
  // incumbent.
  if (is_feasible(rc)) data.solutions.push_back(std::shared_ptr<Solution>(new Solution(machine_data(), sub.get(), "MPEC")));
  hand_over(data, kHeuristicMpec);
  sub.reset();
}

MisqpTask::MisqpTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
                     long long cutting_plane_round, ZQ_context* context)
    : treesearch::AbstractTask(creator.get_machine()),
      HeuristicTask(creator, node, cutting_plane_round),
      string_id(creator.get_string_id() + "_misqp"),
      start_point(context ? copy(context, context_point(context)) : nullptr) {}

void MisqpTask::run() {
  ZQ_context* U = user_context();
  DynamicData& data = get_dynamic_data();
  ContextPtr sub;
  do {
    sub.reset();
    sub = build_context(data);
    sub->warm_start = 1;
    if (start_point) ZQ_set_var_primal_init_values_all(sub.get(), start_point.get());
    ZQ_set_int_param(sub.get(), ZQ_PARAM_MIP_METHOD, 3);
    // Keeps the copy, which already runs this method as its main search, from also starting it as
    // a heuristic.
    ZQ_set_int_param(sub.get(), ZQ_PARAM_MIP_HEURISTIC_MISQP, 0);
    ZQ_solve(sub.get());
    data.update_from(sub.get());
  } while (!check_lazy_constraints(U, sub.get(), 0, data));
  if (sub->mip.inc_found) data.solutions.push_back(std::shared_ptr<Solution>(new Solution(machine_data(), sub.get(), "MISQ")));
  hand_over(data, kHeuristicMisqp);
  sub.reset();
}

}  // namespace zoquel
