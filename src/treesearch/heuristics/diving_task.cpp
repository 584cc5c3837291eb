/*
 * Runs a nested branch and bound from a node's relaxation point and keeps the incumbent it finds.
 * The constructor copies the points it needs out of the node's context; run() then builds a fresh
 * problem copy, installs the guide point, start values, options and cutoff, solves it, and repeats
 * all this until the lazy constraint check is satisfied. The diving type runs through everything:
 * it sets the tag, the branching rule of the nested search and the statistics entry.
 */
#include "treesearch/heuristics/diving_task.h"

#include <algorithm>
#include <stdexcept>

#include "core/context.h"
#include "options/mip_values.h"
#include "runtime/alloc.h"
#include "treesearch/heuristics/nested_mip.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"
#include "zoquel.h"

namespace zoquel {

namespace {

// Makes `point` (n values, the rest 0) the only reference point of `sub`,
// in place of any list the copy brought from its source. The context's
// release frees the list.
void setOnlyReferencePoint(ZQ_context* sub, double const* point, int size) {
  // The copied points are freed before the array that holds their pointers, which would otherwise
  // be lost.
  if (sub->mip.guides) {
    for (int p = 0; p < sub->mip.num_guides; ++p) zqFree(&sub->mip.guides[p]);
    zqFree(&sub->mip.guides);
  }
  sub->mip.num_guides = 0;
  // At least one value is allocated, so a problem without variables still gets an array.
  int const n = std::max(sub->app_n, 1);
  zql_malloc_doubleptr(sub, &sub->mip.guides, 1);
  sub->mip.num_guides = 1;
  zqAlloc(sub, &sub->mip.guides[0], n);
  std::fill(sub->mip.guides[0], sub->mip.guides[0] + n, 0.0);
  // The guide may have another length than sub has variables. Three values for five variables fill
  // the first three entries and leave two zeros; surplus values are dropped.
  std::copy(point, point + std::min(size, std::max(sub->app_n, 0)), sub->mip.guides[0]);
}

}  // namespace

// The guide's length is noted here because node_context is not kept and the problem built later
// may have another number of variables.
DivingTask::DivingTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
                       long long cutting_plane_round, ZQ_context* node_context, int diving_type,
                       double const* reference)
    : treesearch::AbstractTask(creator.get_machine()),
      HeuristicTask(creator, node, cutting_plane_round),
      tag(tag_of(diving_type)),
      start_point(copy(node_context, context_point(node_context))),
      guide_point(copy(node_context, reference)),
      guide_size(node_context ? std::max(node_context->app_n, 0) : 0),
      diving_type(diving_type) {}

std::string DivingTask::tag_of(int diving_type) {
  switch (diving_type) {
    case 4: return "FDIV";
    case 5: return "VDIV";
    case 6: return "CDIV";
    case 7: return "GDIV";
    case 8: return "LDIV";
    default: return {};
  }
}

std::string DivingTask::get_string_id() const {
  return node_task_id(*this, tag);
}

void DivingTask::set_nested_options(ZQ_context* sub) const {
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_MAXNODES, 10000);
  // Restarts, cuts and the other heuristics are switched off to keep the nested search a plain
  // dive; with diving itself at 0 it does not start further dives.
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_RESTART, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_CLIQUE, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_KNAPSACK, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_MIR, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_ZEROHALF, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_GOMORY, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_HEURISTIC_FEASPUMP, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_HEURISTIC_MPEC, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_HEURISTIC_MISQP, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_HEURISTIC_LNS, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_HEURISTIC_DIVING, 0);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_ROUNDING, 4);
  // The type number doubles as the value of the branching rule option, so the two numberings must
  // stay in step.
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_BRANCHRULE, diving_type);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_SELECTRULE, 1);
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_TERMINATE, kZqTerminateDive);
  // The nested root takes the user's algorithm for nodes, not the one for roots.
  ZQ_set_int_param(sub, ZQ_PARAM_MIP_ROOTALG, user_context()->opt.mip_nodealg);
}

void DivingTask::run() {
  ZQ_context* U = user_context();
  DynamicData& data = get_dynamic_data();
  ContextPtr sub;
  do {
    // Releases the previous copy before the next is built, so that two full problem copies do not
    // exist at once.
    sub.reset();
    sub = build_context(data);
    ZQ_context* S = sub.get();
    // The guided and line-search dives lead the nested search by their
    // point: every node context of that search is a copy of S and carries it.
    if ((diving_type == 7 || diving_type == 8) && guide_point) setOnlyReferencePoint(S, guide_point.get(), guide_size);
    ZQ_set_var_primal_init_values_all(S, start_point.get());
    set_nested_options(S);
    // Holding the pointer here keeps the solution alive while the cutoff is derived from it; it
    // may be empty.
    std::shared_ptr<Solution> const best = start_best_solution(data);
    if (set_nested_cutoff(S, best.get()) != 0) throw std::runtime_error("Failed to set cutoff in Diving.");
    // The probe, if one is set, sees the context fully configured, just before the solve.
    if (NestedSolveProbe probe = nested_solve_probe_seam().load()) probe(S, tag.c_str());
    ZQ_solve(S);
    data.update_from(S);
  } while (!check_lazy_constraints(U, sub.get(), 0, data));
  // The return code of the solve is not consulted; the incumbent flag decides, so a search stopped
  // at its node limit still delivers what it found.
  if (sub->mip.inc_found)
    data.solutions.push_back(std::shared_ptr<Solution>(new Solution(machine_data(), sub.get(), tag)));
  // Types 4 to 8 serve directly as statistics entries; any other type is handed over without one.
  int const entry = diving_type >= 4 && diving_type <= 8 ? diving_type : kHeuristicNone;
  hand_over(data, entry);
  sub.reset();
}

}  // namespace zoquel
