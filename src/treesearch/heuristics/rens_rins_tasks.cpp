/*
 * Solves neighbourhoods of a relaxation point as nested MIPs. Both tasks copy their points at
 * construction and share one search routine, which calls the task's own fix() on every fresh copy
 * before solving it. RENS fixes the integer variables that are nearly integral in the relaxation;
 * RINS also requires agreement with a reference point. Whatever the search finds is in the data
 * record by the time run() hands it over.
 */
#include "treesearch/heuristics/rens_rins_tasks.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/context.h"
#include "treesearch/heuristics/nested_mip.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"
#include "zoquel.h"

namespace zoquel {

namespace {

bool integerType(ZQ_context const* U, int j) {
  int const type = U->var_types ? U->var_types[j] : 0;
  return type == 1 || type == 2;
}

// The smaller of the two counts keeps the loops in fix() within both the host's type array and the
// copy's bound arrays.
int fixedCount(ZQ_context const* U, ZQ_context const* sub) { return std::min(std::max(U->app_n, 0), sub->app_n); }

// The nested search of both tasks: fix, start, options, cutoff, solve, until
// the lazy-constraint check accepts the copy; its incumbent becomes a
// solution tagged `tag`.
template <class Fix>
void neighbourhoodSearch(HeuristicTask& task, ZoquelTask::DynamicData& data, Fix fix, double const* start,
                         long long node_limit, char const* tag, char const* cutoff_failure) {
  ZQ_context* U = task.user_context();
  ContextPtr sub;
  do {
    sub.reset();
    sub = build_context(data);
    // Every copy starts with bounds of its own, so the fixings must be applied again on each pass
    // and before the solve.
    fix(sub.get());
    ZQ_set_var_primal_init_values_all(sub.get(), start);
    // Options are set one by one rather than through set_nested_mip_options, which would also
    // switch off cuts and neighbourhood searches in the copy.
    ZQ_set_int_param(sub.get(), ZQ_PARAM_MIP_BRANCHRULE, 1);
    ZQ_set_int_param(sub.get(), ZQ_PARAM_MIP_RESTART, 0);
    ZQ_set_int_param(sub.get(), ZQ_PARAM_MIP_HEURISTIC_FEASPUMP, 0);
    ZQ_set_int_param(sub.get(), ZQ_PARAM_MIP_HEURISTIC_MISQP, 0);
    ZQ_set_int_param(sub.get(), ZQ_PARAM_MIP_MAXNODES, int(node_limit));
    ZQ_set_int_param(sub.get(), ZQ_PARAM_MIP_TERMINATE, 1);
    // The copy's root is solved with the algorithm that the host uses for its nodes.
    ZQ_set_int_param(sub.get(), ZQ_PARAM_MIP_ROOTALG, U->opt.mip_nodealg);
    std::shared_ptr<Solution> const best = start_best_solution(data);
    if (set_nested_cutoff(sub.get(), best.get()) != 0) throw std::runtime_error(cutoff_failure);
    if (NestedSolveProbe probe = nested_solve_probe_seam().load()) probe(sub.get(), tag);
    ZQ_solve(sub.get());
    data.update_from(sub.get());
  } while (!check_lazy_constraints(U, sub.get(), 0, data));
  if (sub->mip.inc_found)
    data.solutions.push_back(std::shared_ptr<Solution>(new Solution(task.machine_data(), sub.get(), tag)));
  sub.reset();
}

}  // namespace

RensTask::RensTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
                   long long cutting_plane_round, ZQ_context* node_context)
    : treesearch::AbstractTask(creator.get_machine()),
      HeuristicTask(creator, node, cutting_plane_round),
      string_id(creator.get_string_id() + "_rens"),
      start_point(copy(node_context, context_point(node_context))) {
  get_task_info().use_special_slot_1 = true;
}

// A variable is fixed when its relaxation value lies within about 0.01 of an integer. For 2.995,
// the floor of 3.005 and the ceiling of 2.985 are both 3, so it is fixed at 3. For 2.4 the results
// are 2 and 3, and the variable stays free. Without a start point nothing is fixed.
void RensTask::fix(ZQ_context* sub) const {
  ZQ_context const* U = user_context();
  if (!start_point) return;
  int const n = fixedCount(U, sub);
  for (int j = 0; j < n; ++j) {
    if (!integerType(U, j)) continue;
    double const r = start_point[std::size_t(j)];
    double const a = std::floor(r + 0.01);
    double const b = std::ceil(r - 0.01);
    if (a != b) continue;
    // Taking the maximum and minimum with the current bounds means that fixing can only tighten
    // them.
    sub->app_xLoBnds[j] = std::max(a, sub->app_xLoBnds[j]);
    sub->app_xUpBnds[j] = std::min(a, sub->app_xUpBnds[j]);
  }
}

void RensTask::run() {
  DynamicData& data = get_dynamic_data();
  neighbourhoodSearch(
      *this, data, [this](ZQ_context* sub) { fix(sub); }, start_point.get(), node_limit, "RENS",
      "Failed to set cutoff in RENS.");
  hand_over(data, kHeuristicRens);
}

RinsTask::RinsTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
                   long long cutting_plane_round, ZQ_context* node_context, double const* reference)
    : treesearch::AbstractTask(creator.get_machine()),
      HeuristicTask(creator, node, cutting_plane_round),
      string_id(creator.get_string_id() + "_rins"),
      reference_point(copy(node_context, reference)),
      start_point(copy(node_context, context_point(node_context))) {
  get_task_info().use_special_slot_2 = true;
}

// Fixes a variable only when the relaxation is within 0.01 of an integer and the reference rounds
// to that same integer. A value of 0.996 with a reference of 1 is fixed at 1; with a reference of
// 0 it stays free, as does 0.6 with any reference.
void RinsTask::fix(ZQ_context* sub) const {
  ZQ_context const* U = user_context();
  if (!start_point || !reference_point) return;
  int const n = fixedCount(U, sub);
  for (int j = 0; j < n; ++j) {
    if (!integerType(U, j)) continue;
    double const r = start_point[std::size_t(j)];
    double const i = zq_round(r);
    if (std::fabs(r - i) > 0.01 || zq_round(reference_point[std::size_t(j)]) != i) continue;
    // The bounds are overwritten, not intersected with the current ones as in RENS.
    sub->app_xLoBnds[j] = i;
    sub->app_xUpBnds[j] = i;
  }
}

void RinsTask::run() {
  DynamicData& data = get_dynamic_data();
  neighbourhoodSearch(
      *this, data, [this](ZQ_context* sub) { fix(sub); }, start_point.get(), node_limit, "RINS",
      "Failed to set cutoff in RINS.");
  hand_over(data, kHeuristicRins);
}

}  // namespace zoquel
