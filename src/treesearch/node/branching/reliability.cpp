/*
 * Turns the fractional integer variables of a node's solved relaxation into finished branching
 * decisions or into tasks that make them later. Both rules start from one filtered and ranked
 * candidate list. The reliability rule scores candidates with known pseudo-costs by estimate; once
 * a listed candidate lacks them, the whole choice is deferred to a decision task that waits for
 * one evaluation task per unknown candidate. If none is missing, the choice is made at once by the
 * function that the decision task also uses. The strong rule defers whenever its list is not
 * empty.
 */
#include "treesearch/node/branching/reliability.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/context.h"
#include "treesearch/node/branching/strong.h"
#include "treesearch/node/node_task.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/machine_data.h"
#include "treesearch/search/node.h"
#include "treesearch/search/pseudo_cost.h"
#include "treesearch/search/selection.h"

namespace zoquel {

namespace {

// Distance to the nearest integer, from 0 to 0.5: 2.7 gives min(0.7, 0.3) = 0.3.
double fractionalityOf(double x) { return std::min(x - std::floor(x), std::ceil(x) - x); }

// Steps that every rule of this file shares: the fractional integer
// candidates, those of the highest priority, those inside their bounds, the
// clearly fractional ones, the binary ones, ranked by decreasing
// fractionality (stable).
std::vector<long long> rankedCandidates(ZQ_context* ctx) {
  double const* x = ctx->app_x;
  double const* lo = ctx->app_xLoBnds;
  double const* up = ctx->app_xUpBnds;
  long long const n = ctx->app_n;
  std::vector<long long> c;
  for (long long j = 0; j < n; ++j)
    if (is_binary_or_integer(ctx, j) && !is_integral(ctx, x, j)) c.push_back(j);
  // A caller must come with at least one fractional integer variable; an integral point ends in
  // this exception, not in an empty list.
  if (c.empty()) throw std::logic_error("No candidates found to reliability branching.");

  auto keep = [&c](auto&& pred, char const* text) {
    std::vector<long long> kept;
    for (long long j : c)
      if (pred(j)) kept.push_back(j);
    if (kept.empty()) throw std::logic_error(text);
    c = std::move(kept);
  };

  // A candidate of lower priority is dropped here however fractional it is. The doubles hold the
  // int priorities exactly, so the equality test below finds at least the maximum itself.
  if (int const* priorities = ctx->mip.branch_priorities) {
    double top = -std::numeric_limits<double>::infinity();
    for (long long j : c) top = std::max(top, double(priorities[j]));
    keep([&](long long j) { return double(priorities[j]) == top; },
         "No candidates after removing low priority candidates.");
  }
  auto inside = [&](long long j) { return lo[j] < x[j] && x[j] < up[j]; };
  // Applied only when some candidate passes, so this filter cannot empty the list: if every value
  // sits on or beyond a bound, all candidates stay.
  if (std::any_of(c.begin(), c.end(), inside))
    keep(inside, "No candidates after removing outside bounds candidates.");
  double largest = 0.0;
  for (long long j : c) largest = std::max(largest, fractionalityOf(x[j]));
  // With fractionalities 0.3 and 0.0004 the second is dropped; with 0.0008 and 0.0004 both stay,
  // because nothing better exists.
  if (largest > 0.001)
    keep([&](long long j) { return fractionalityOf(x[j]) > 0.001; },
         "No candidates after removing low fractionality candidates.");
  // This comes after the fractionality filter, so a nearly integral binary that was dropped there
  // no longer displaces the general integers.
  auto binary = [&](long long j) { return ctx->var_types[j] == 2; };
  if (std::any_of(c.begin(), c.end(), binary)) keep(binary, "No candidates after removing integer candidates.");

  // Stability leaves equal fractionalities in index order, which makes the ranking, and later the
  // tie-breaking by list position, reproducible.
  std::stable_sort(c.begin(), c.end(),
                   [&](long long a, long long b) { return fractionalityOf(x[a]) > fractionalityOf(x[b]); });
  return c;
}

// Tasks of a node: one evaluation task per unreliable candidate (in list
// order), then the decision task; reliable candidates carry their estimates.
BranchingReliabilityOutput strongBranchingTasks(NodeTaskDynamicData& data, ZQ_context* ctx,
                                                std::vector<long long> const& list,
                                                std::vector<char> const& unreliable,
                                                std::vector<StrongBranchingEvaluationResult> const& estimates) {
  NodeTask& task = data.node_task();
  BranchingReliabilityOutput out;
  // Built first because each evaluation task keeps a reference to it. It lives on the heap, so
  // moving the owning pointer into the output below leaves that reference valid.
  auto decision = std::make_unique<StrongBranchingTask>(task, task.get_abstract_node(), task.cutting_plane_round,
                                                        ctx, list);
  for (std::size_t k = 0; k < list.size(); ++k) {
    long long const j = list[k];
    if (!unreliable[k]) {
      // Results are indexed by variable, not by list position. The copied estimate keeps
      // `evaluated` false, which later separates it from a measured record.
      decision->results[j] = estimates[k];
      continue;
    }
    auto evaluation = std::make_unique<StrongBranchingEvaluationTask>(task, task.get_abstract_node(),
                                                                      task.cutting_plane_round, j, *decision);
    // Without this dependency the decision could run before the evaluation has written its slot.
    decision->add_predecessor(*evaluation);
    out.tasks.push_back(std::move(evaluation));
  }
  out.tasks.push_back(std::move(decision));
  return out;
}

BranchingReliabilityOutput mostFractional(ZQ_context* ctx) {
  BranchingReliabilityOutput out;
  out.decisions = branching_variable(ctx, branching_most_fractional_strictly_better);
  return out;
}

}  // namespace

BranchingReliabilityOutput::~BranchingReliabilityOutput() {
  tasks.clear();
  decisions.clear();
}

bool is_integral(ZQ_context const* ctx, double const* x, long long j) {
  // A fixed variable of a linear problem leaves nothing to branch on, so it counts as integral
  // whatever its value.
  if (ctx->pclass.is_lp && ctx->app_xLoBnds[j] == ctx->app_xUpBnds[j]) return true;
  return std::fabs(x[j] - zq_round(x[j])) <= ctx->opt.mip_integer_tol;
}

BranchingReliabilityOutput branching_reliability(NodeTaskDynamicData& data, ZQ_context* ctx) {
  MachineGlobalData& machine = data.machine();
  ZQ_context const* host = machine.context;
  std::vector<long long> const ranked = rankedCandidates(ctx);
  std::vector<VariablePseudoCostInformation> const& G = data.start_data().pseudo_costs;
  std::vector<VariablePseudoCostInformation> const& L = data.pseudo_costs;
  // Stands in for a variable beyond the end of either vector, so a short or empty table reads as
  // no observations. The lambdas return references to it, so it must outlive them.
  VariablePseudoCostInformation const none;
  auto global = [&](long long j) -> VariablePseudoCostInformation const& {
    return std::size_t(j) < G.size() ? G[std::size_t(j)] : none;
  };
  auto own = [&](long long j) -> VariablePseudoCostInformation const& {
    return std::size_t(j) < L.size() ? L[std::size_t(j)] : none;
  };
  double const* x = ctx->app_x;

  long long const limit = host->opt.mip_strong_candlim;
  std::vector<long long> list;
  std::vector<char> unreliable;
  std::vector<StrongBranchingEvaluationResult> estimates;
  bool anyUnreliable = false;
  for (long long j : ranked) {
    bool const reliable = VariablePseudoCostInformation::get_number_of_updates(global(j), own(j)) >= 1;
    StrongBranchingEvaluationResult estimate;
    if (reliable) {
      VariablePseudoCostInformation const& g = global(j);
      VariablePseudoCostInformation const& l = own(j);
      // Start data and the node task's own observations are pooled before averaging. Both pooled
      // counts must be nonzero here, which the test for `reliable` has to ensure.
      double const down = (g.down_sum + l.down_sum) / double(g.down_count + l.down_count);
      double const up = (g.up_sum + l.up_sum) / double(g.up_count + l.up_count);
      // The averages are signed changes per unit of x, and the step down is negative, so the signs
      // cancel: a down average of -7.5 at x = 5.2 gives -0.2 * -7.5 = 1.5.
      estimate.down_gain = (std::floor(x[j]) - x[j]) * down;
      estimate.up_gain = (std::ceil(x[j]) - x[j]) * up;
    } else if ((long long)list.size() >= limit) {
      // The limit holds back unreliable candidates only, but reliable ones use up places. With a
      // limit of 2 and the ranking unreliable, reliable, unreliable, reliable, the third is
      // skipped and the fourth still joins, giving a list of 3.
      continue;
    } else {
      anyUnreliable = true;
    }
    list.push_back(j);
    unreliable.push_back(reliable ? 0 : 1);
    estimates.push_back(estimate);
  }
  // No candidate left (a limit of 0 and no reliable one): the node still
  // branches.
  if (list.empty()) return mostFractional(ctx);

  // One unreliable candidate is enough to postpone the choice; the estimates of the reliable ones
  // travel along to the decision task.
  if (anyUnreliable) return strongBranchingTasks(data, ctx, list, unreliable, estimates);

  std::size_t const n = std::size_t(std::max(host->app_n, 0));
  // Spread from list order to one slot per host variable, the layout that the selection function
  // reads.
  std::vector<StrongBranchingEvaluationResult> results(std::max<std::size_t>(n, 1));
  for (std::size_t k = 0; k < list.size(); ++k) results[std::size_t(list[k])] = estimates[k];
  std::unique_ptr<double[]> const point = copy(ctx, x);
  BranchingReliabilityOutput out;
  out.decisions =
      on_demand_strong_branching(data, ctx->app_xLoBnds, ctx->app_xUpBnds, point.get(), list, results.data());
  // No child is left to create, so the bound takes the worst value for the objective sense.
  if (out.decisions.empty()) {
    double const inf = std::numeric_limits<double>::infinity();
    data.node_task().get_node()->bound = machine.is_maximising() ? -inf : inf;
  }
  return out;
}

BranchingReliabilityOutput branching_strong(NodeTaskDynamicData& data, ZQ_context* ctx) {
  std::vector<long long> list = rankedCandidates(ctx);
  long long const limit = data.machine().context->opt.mip_strong_candlim;
  // A negative limit is treated as 0, which empties the list and leads to the most fractional
  // variable. Cutting the tail keeps the most fractional candidates, as the list is ranked.
  if ((long long)list.size() > limit) list.resize(std::size_t(std::max(limit, 0LL)));
  if (list.empty()) return mostFractional(ctx);
  std::vector<char> const unreliable(list.size(), 1);
  // Placeholders only: with every candidate marked unreliable, no estimate is read.
  std::vector<StrongBranchingEvaluationResult> const estimates(list.size());
  return strongBranchingTasks(data, ctx, list, unreliable, estimates);
}

}  // namespace zoquel
