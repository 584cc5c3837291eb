/*
 * Searches for better solutions near a known point by solving small nested MIPs on copies of the
 * host's problem. The factory turns a new solution into tasks, and each task's run() builds a
 * copy, narrows it with its restrict(), gives it a start point, node limit and cutoff, and solves
 * it. The loop starts again from a fresh copy until the lazy-constraint check accepts the result.
 * Local branching narrows with a distance row over extra variables, mutation by fixing a random
 * part of the integer variables. Solutions found go into the task's data record, which is handed
 * over at the end of the run.
 */
#include "treesearch/heuristics/improvement_tasks.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "core/context.h"
#include "treesearch/heuristics/nested_mip.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"
#include "zoquel.h"

namespace zoquel {

namespace {

// A model without a type array counts as all type 0, so neither restrict() picks a variable from
// it.
int typeOf(ZQ_context const* ctx, int j) { return ctx->var_types ? ctx->var_types[j] : 0; }

// Turns a nonzero return code into an exception, which leaves run() before the results are handed
// over.
void check(int rc, char const* text) {
  if (rc != 0) throw std::runtime_error(text);
}

// One term of the local-branching row or of a link row.
void addTerm(ZQ_context* sub, int row, int var, double coef, char const* text) {
  check(interface_call(ZQ_add_con_linear_term(sub, row, var, coef)), text);
}

}  // namespace

// The two bits are tested independently: a value of 12 yields both tasks, 4 only local branching,
// and 0 or a null solution an empty list. Local branching copies the coordinates in its
// constructor, while mutation shares ownership of the solution.
std::vector<std::unique_ptr<treesearch::AbstractTask>> create_improvement_heuristic_tasks(
    ZoquelTask const& task, std::shared_ptr<treesearch::AbstractSolution> const& solution) {
  std::vector<std::unique_ptr<treesearch::AbstractTask>> tasks;
  // An unresolved AUTO value (negative) selects nothing.
  int const lns = std::max(task.get_machine().context->opt.mip_heuristic_lns, 0);
  if (!solution) return tasks;
  auto const& s = static_cast<Solution const&>(*solution);
  if (lns & 4) tasks.push_back(std::make_unique<LocalBranchingTask>(task, nullptr, 0, s.x.data()));
  if (lns & 8) tasks.push_back(std::make_unique<MutationTask>(task, solution));
  return tasks;
}

LocalBranchingTask::LocalBranchingTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractNode> const& node,
                                       long long round, double const* point)
    : treesearch::AbstractTask(parent.get_machine()),
      HeuristicTask(parent, node, round),
      string_id(parent.get_string_id() + "_localbranching") {
  // The clamp keeps a negative variable count from forming a range that ends before it begins.
  int const n = std::max(user_context()->app_n, 0);
  if (point) reference_point.assign(point, point + n);
}

// Builds one row that measures the weighted distance from the reference and keeps it between 1 and
// distance_limit, so the reference itself is excluded. Variables at a bound enter the row
// directly; those strictly between their bounds need a pair of helper variables and a link row.
// Continuous variables do not count towards the distance.
std::vector<double> LocalBranchingTask::restrict(ZQ_context* sub) const {
  ZQ_context const* U = user_context();
  double const tol = U->opt.mip_integer_tol;
  double const infinity = sub->opt.bndrange;
  std::vector<double> start(reference_point);
  int L = 0;
  check(interface_call(ZQ_add_con(sub, &L)), "Failed to add Local Branching constraint (ZQ_add_con).");
  // The row's constants go into its bounds, so the reference itself lies
  // at distance 0 whatever the bounds of its variables.
  double lower = 1.0;
  double upper = double(distance_limit);
  int const n = std::min(std::max(U->app_n, 0), int(reference_point.size()));
  for (int j = 0; j < n; ++j) {
    int const type = typeOf(U, j);
    if (type != 2 && !(type == 1 && general_integers_included)) continue;
    double const l = sub->app_xLoBnds[j];
    double const u = sub->app_xUpBnds[j];
    double w = 1.0;
    if (type == 1) {
      if (u - l < 0.5) continue;  // fixed: no distance to count
      bool const open = std::fabs(l) >= infinity || std::fabs(u) >= infinity;
      // Scaling by the width makes a move across the whole range cost 1, as a binary flip does.
      // With bounds 2 and 6 the weight is 0.25, so a step of one unit costs 0.25. An open range
      // has no usable width and counts each unit as 1.
      w = open ? 1.0 : 1.0 / (u - l);
    }
    double const r = reference_point[std::size_t(j)];
    // At the lower bound the distance is w * (x - l), and its constant moves to the row's bounds.
    // With l = 2, u = 6 and w = 0.25 the limits 1 and 10 become 1.5 and 10.5; x = 2 gives 0.5,
    // which is distance 0, and x = 6 gives 1.5, which is distance 1.
    if (r <= l + tol) {
      addTerm(sub, L, j, w, "Failed to add Local Branching constraint term (ZQ_add_con_linear_term).");
      lower += w * l;
      upper += w * l;
    } else if (r >= u - tol) {
      // The mirrored case, distance w * (u - x): with u = 6 and w = 0.25 the term is -0.25 x and
      // both limits drop by 1.5.
      addTerm(sub, L, j, -w, "Failed to add Local Branching constraint term (ZQ_add_con_linear_term).");
      lower -= w * u;
      upper -= w * u;
    } else {
      // One start value for each helper, in the order they are added below. Zero fits both, since
      // the start has x at r and so satisfies the link row.
      start.push_back(0.0);
      start.push_back(0.0);
      int plus = 0, minus = 0;
      check(interface_call(ZQ_add_var(sub, &plus)), "Failed to add Local Branching extra variable (ZQ_add_var).");
      check(interface_call(ZQ_set_var_lobnd(sub, plus, 0.0)),
            "Failed to add Local Branching extra variable (ZQ_set_var_lobnd).");
      // The helper for upward moves can reach at most the gap to the upper bound; the one for
      // downward moves below gets the gap to the lower bound.
      check(interface_call(ZQ_set_var_upbnd(sub, plus, u - r)),
            "Failed to add Local Branching extra variable (ZQ_set_var_upbnd).");
      check(interface_call(ZQ_add_var(sub, &minus)), "Failed to add Local Branching extra variable (ZQ_add_var).");
      check(interface_call(ZQ_set_var_lobnd(sub, minus, 0.0)),
            "Failed to add Local Branching extra variable (ZQ_set_var_lobnd).");
      check(interface_call(ZQ_set_var_upbnd(sub, minus, r - l)),
            "Failed to add Local Branching extra variable (ZQ_set_var_upbnd).");
      addTerm(sub, L, plus, w, "Failed to add Local Branching constraint term (ZQ_add_con_linear_term).");
      addTerm(sub, L, minus, w, "Failed to add Local Branching constraint term (ZQ_add_con_linear_term).");
      // The link row is the equality x - plus + minus = r. With r = 4, moving to x = 5 is met by
      // plus = 1 and minus = 0. The sum plus + minus is at least |x - r|, so the upper limit of
      // the distance row holds for the true distance too.
      int link = 0;
      check(interface_call(ZQ_add_con(sub, &link)), "Failed to add Local Branching extra constraint (ZQ_add_con).");
      char const* const termText = "Failed to add Local Branching extra constraint term (ZQ_add_con_linear_term).";
      addTerm(sub, link, j, 1.0, termText);
      addTerm(sub, link, plus, -1.0, termText);
      addTerm(sub, link, minus, 1.0, termText);
      if (int const rc = interface_call(ZQ_set_con_lobnd(sub, link, r)); rc != 0)
        throw std::runtime_error(
            "Failed to add Local Branching extra constraint lower bound (ZQ_set_con_lobnd, zoquel_return_code: " +
            decimal(rc) + ").");
      check(interface_call(ZQ_set_con_upbnd(sub, link, r)),
            "Failed to add Local Branching extra constraint upper bound (ZQ_set_con_upbnd).");
    }
  }
  // The limits are set only now because each variable at a bound has shifted them in the loop.
  check(interface_call(ZQ_set_con_lobnd(sub, L, lower)),
        "Failed to add Local Branching constraint lower bound (ZQ_set_con_lobnd).");
  check(interface_call(ZQ_set_con_upbnd(sub, L, upper)),
        "Failed to add Local Branching constraint upper bound (ZQ_set_con_upbnd).");
  return start;
}

// Each pass needs a new copy, because the distance row, the helpers and the start vector belong to
// one copy only. If no incumbent is found, the record is still handed over, just without a
// solution from this task.
void LocalBranchingTask::run() {
  ZQ_context* U = user_context();
  DynamicData& data = get_dynamic_data();
  ContextPtr sub;
  do {
    sub.reset();
    sub = build_context(data);
    std::vector<double> const start = restrict(sub.get());
    // Has to follow restrict(): the start vector also holds values for the helper variables, which
    // the copy does not have before that call.
    ZQ_set_var_primal_init_values_all(sub.get(), start.data());
    set_nested_mip_options(sub.get(), node_limit);
    std::shared_ptr<Solution> const best = start_best_solution(data);
    check(set_nested_cutoff(sub.get(), best.get()), "Failed to set cutoff in Local Branching.");
    if (NestedSolveProbe probe = nested_solve_probe_seam().load()) probe(sub.get(), "LB");
    ZQ_solve(sub.get());
    data.update_from(sub.get());
  } while (!check_lazy_constraints(U, sub.get(), 0, data));
  if (sub->mip.inc_found) {
    // The copy has variables of its own after the host's: the point is
    // evaluated on the host's model.
    std::vector<double> x(std::size_t(std::max(sub->app_n, 1)), 0.0);
    // The buffer is sized by the copy, helpers included, because the getter fills in a value for
    // each of the copy's variables.
    ZQ_get_var_primal_values_all(sub.get(), x.data());
    data.solutions.push_back(std::shared_ptr<Solution>(new Solution(machine_data(), x.data(), "LB")));
  }
  hand_over(data, kHeuristicLocalBranching);
  sub.reset();
}

MutationTask::MutationTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractSolution> const& solution)
    : treesearch::AbstractTask(parent.get_machine()),
      HeuristicTask(parent, nullptr, -1),
      string_id(parent.get_string_id() + "_mutation"),
      solution(solution) {}

// Fixes about half of the integer and binary variables at the solution's values and leaves the
// continuous ones free.
std::vector<int> MutationTask::restrict(ZQ_context* sub, long long position) const {
  ZQ_context const* U = user_context();
  auto const& s = static_cast<Solution const&>(*solution);
  // Seeding from the position alone makes the draws repeatable: every pass of the loop in run()
  // fixes the same variables, and so does a repeated run at the same position.
  std::mt19937_64 generator(static_cast<std::uint64_t>(position));
  std::vector<int> fixed;
  for (int j = 0; j < U->app_n; ++j) {
    int const type = typeOf(U, j);
    if (type != 1 && type != 2) continue;
    // Continuous variables were skipped before this draw, so they use up no random numbers and do
    // not shift the choice for later variables.
    if ((generator() & 1u) != 0) continue;
    // Solution values are integral only up to a tolerance; rounding turns 2.9999999 into 3, so
    // that the bounds are whole numbers.
    double const v = zq_round(s.x[std::size_t(j)]);
    ZQ_set_var_lobnd(sub, j, v);
    ZQ_set_var_upbnd(sub, j, v);
    fixed.push_back(j);
  }
  return fixed;
}

// Position and best solution are read once before the loop, so all passes share the same fixings
// and the same candidate cutoff.
void MutationTask::run() {
  ZQ_context* U = user_context();
  DynamicData& data = get_dynamic_data();
  if (!solution) {
    // Nothing to mutate: the call counts, without a nested search.
    hand_over(data, kHeuristicMutation, true);
    return;
  }
  auto const& s = static_cast<Solution const&>(*solution);
  long long const position = get_machine().get_task_position(*this);
  std::shared_ptr<Solution> const best = start_best_solution(data);
  ContextPtr sub;
  do {
    sub.reset();
    sub = build_context(data);
    restrict(sub.get(), position);
    // The solution fits its own fixings up to rounding, so it serves as the start without any
    // change.
    ZQ_set_var_primal_init_values_all(sub.get(), s.x.data());
    set_nested_mip_options(sub.get(), node_limit);
    check(set_nested_cutoff(sub.get(), best.get()), "Failed to set cutoff in Mutation.");
    if (NestedSolveProbe probe = nested_solve_probe_seam().load()) probe(sub.get(), "MUT");
    ZQ_solve(sub.get());
    data.update_from(sub.get());
  } while (!check_lazy_constraints(U, sub.get(), 0, data));
  // No variables were added here, so the solution can be built straight from the copy, unlike in
  // local branching.
  if (sub->mip.inc_found) data.solutions.push_back(std::shared_ptr<Solution>(new Solution(machine_data(), sub.get(), "MUT")));
  // The result function keeps its own copy of the record.
  hand_over(data, kHeuristicMutation, true);
  sub.reset();
}

}  // namespace zoquel
