/*
 * Looks for a feasible point by alternating two problems. run() rounds the relaxation point and
 * solves the model with the integer variables fixed there; if that fails, it solves a distance
 * problem for the relaxation's point nearest to the rounding and rounds that result for the next
 * pass. A history of roundings exposes cycles, which flip() and generate_new_integral_point() try
 * to leave by moving integers toward the distance solution. Both problems are rebuilt for each
 * solve, and the pump ends on success, a stop request, a cycle it cannot leave or its iteration
 * limit.
 */
#include "treesearch/heuristics/feasibility_pump.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/context.h"
#include "treesearch/heuristics/rounding.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"
#include "zoquel.h"

namespace zoquel {

namespace {

// Without a type array each variable counts as type 0, which the pump leaves free; it fixes and
// moves types 1 and 2.
int typeOf(ZQ_context const* ctx, int j) { return ctx->var_types ? ctx->var_types[j] : 0; }

// Throws on each call, so no caller goes on after it. The text must end with an opening quote,
// since the index follows directly.
void failed(char const* text, int j, int rc) {
  throw std::runtime_error(std::string(text) + decimal(j) + "'; zoquel_return_code: '" + decimal(rc) +
                           "'.'");
}

// Integer range of variable j in the distance problem P, or false when the
// variable is fixed there.
bool integerRange(ZQ_context const* P, int j, double& lo, double& up) {
  // The tolerance absorbs small errors in the bounds. With 1e-5, a lower bound of 0.9999999 counts
  // as 1 and not 0, and an upper bound of 1.0000001 counts as 1 and not 2. Tightened bounds, where
  // present, can only narrow the range.
  double const tol = P->opt.mip_integer_tol;
  double const* loTight = P->app_xLoTight ? P->app_xLoTight : P->app_xLoBnds;
  double const* upTight = P->app_xUpTight ? P->app_xUpTight : P->app_xUpBnds;
  lo = std::max(std::floor(P->app_xLoBnds[j] + tol), std::floor(loTight[j] + tol));
  up = std::min(std::ceil(P->app_xUpBnds[j] - tol), std::ceil(upTight[j] - tol));
  // Both ends are whole numbers by now, so 0.5 simply separates "equal or crossed" from "at least
  // one unit apart".
  return up - lo >= 0.5;
}

// Whether r_j may move one unit toward x_j.
bool movable(double r, double x, double lo, double up) {
  // Equal values give no direction to move in. Otherwise the step must stay in range: r = 1 with x
  // = 0.4 may move only if lo is at most 0.
  if (r == x) return false;
  if (r > x && lo > r - 1) return false;
  if (x > r && r + 1 > up) return false;
  return true;
}

}  // namespace

FeasibilityPumpTask::FeasibilityPumpTask(ZoquelTask const& creator,
                                         std::shared_ptr<treesearch::AbstractNode> const& node,
                                         long long cutting_plane_round, double const* point)
    : treesearch::AbstractTask(creator.get_machine()),
      HeuristicTask(creator, node, cutting_plane_round),
      string_id(creator.get_string_id() + "_feaspump"),
      start_point(copy(creator.get_machine().context, point)) {}

std::string FeasibilityPumpTask::extra_tail() const {
  return ", \"NUMBER_OF_ITERATIONS\": " + decimal(number_of_iterations);
}

ContextPtr FeasibilityPumpTask::build_fixed_context(DynamicData& data, std::vector<double> const& rounded) {
  ZQ_context* U = user_context();
  ContextPtr sub = build_context(data);
  set_variables_type_continuous(sub.get());
  // Each fixed solve starts warm from the original relaxation point set below, not from the result
  // of the previous pass.
  sub->warm_start = 1;
  for (int j = 0; j < U->app_n; ++j) {
    int const type = typeOf(U, j);
    if (type != 1 && type != 2) continue;
    // Equal lower and upper bounds fix the variable, which is why its type can be continuous here.
    if (interface_call(ZQ_set_var_lobnd(sub.get(), j, rounded[std::size_t(j)])) != 0)
      throw std::runtime_error("Failed in feasibility pump (ZQ_set_var_lobnd)");
    if (interface_call(ZQ_set_var_upbnd(sub.get(), j, rounded[std::size_t(j)])) != 0)
      throw std::runtime_error("Failed in feasibility pump (ZQ_set_var_upbnd)");
  }
  if (interface_call(ZQ_set_var_primal_init_values_all(sub.get(), start_point.get())) != 0)
    throw std::runtime_error("Failed in feasibility pump (ZQ_set_var_primal_init_values_all)");
  return sub;
}

// The context keeps pointers to wrapper and to the values of rounded. Both must stay in place
// until its last solve; the wrapper is overwritten on each call, so it can serve only one live
// context at a time.
ContextPtr FeasibilityPumpTask::build_continuous_context(DynamicData& data, std::vector<double> const& rounded,
                                                         EvalWrapperType* wrapper) {
  ZQ_context* U = user_context();
  int const n = std::max(U->app_n, 0);
  // Counted ahead because the wrapper needs the final number of variables before any are added: 10
  // variables with 3 general integers give 16.
  int generalIntegers = 0;
  for (int j = 0; j < n; ++j)
    if (typeOf(U, j) == 1) ++generalIntegers;
  *wrapper = EvalWrapperType{};
  wrapper->reserved0 = 1;
  wrapper->slackObj = 0;
  wrapper->distance = 1;
  wrapper->parentN = n;
  wrapper->parentM = U->app_m;
  wrapper->parentNnzJ = U->app_nnzJ;
  wrapper->parentNnzH = U->app_nnzH;
  // The variables p_j and m_j of the general integers close the range
  // whose sum the distance objective adds.
  wrapper->subN = n + 2 * generalIntegers;
  wrapper->subM = U->app_m;
  wrapper->subNnzJ = U->app_nnzJ;
  wrapper->subNnzH = U->app_nnzH;
  wrapper->parent = U;
  wrapper->xRef = const_cast<double*>(rounded.data());

  BuildContextOptionalParameters parameters;
  parameters.user_data = wrapper;
  ContextPtr sub = build_context(data, parameters);
  ZQ_context* P = sub.get();
  set_variables_type_continuous(P);
  P->warm_start = 1;
  P->sub_kind = kZqKindFeasPump;
  // Goal 0 is minimisation. It is set explicitly because the copy may carry a maximising goal from
  // the user's model, while a distance has to shrink.
  if (int const rc = interface_call(ZQ_set_obj_goal(P, 0)); rc != 0)
    throw std::runtime_error(
        "Failed to set Feasibility Pump objective goal; function: 'ZQ_set_obj_goal'; zoquel_return_code: '" +
        decimal(rc) + "'.'");
  // Each general integer gets the row x - p + m = r with p and m at least 0, so the smallest p + m
  // equals |x - r|. For r = 3 and x = 2.4 that is p = 0 and m = 0.6. Type 2 variables get no extra
  // variables or row.
  for (int j = 0; j < n; ++j) {
    if (typeOf(U, j) != 1) continue;
    int p = 0, m = 0, row = 0;
    if (int const rc = interface_call(ZQ_add_vars(P, 1, &p)); rc != 0)
      failed("Failed to add Feasibility Pump extra variable; function: 'ZQ_add_vars'; variable: '", j, rc);
    if (int const rc = interface_call(ZQ_add_vars(P, 1, &m)); rc != 0)
      failed("Failed to add Feasibility Pump extra variable; function: 'ZQ_add_vars'; variable: '", j, rc);
    if (int const rc = interface_call(ZQ_set_var_lobnd(P, p, 0.0)); rc != 0)
      failed("Failed to add Feasibility Pump extra variable; function: 'ZQ_set_var_lobnd'; variable: '", j, rc);
    if (int const rc = interface_call(ZQ_set_var_lobnd(P, m, 0.0)); rc != 0)
      failed("Failed to add Feasibility Pump extra variable; function: 'ZQ_set_var_lobnd'; variable: '", j, rc);
    if (int const rc = interface_call(ZQ_add_con(P, &row)); rc != 0)
      failed("Failed to add Feasibility Pump extra constraint; function: 'ZQ_add_con'; variable: '", j, rc);
    double const r = rounded[std::size_t(j)];
    // The same value as lower and upper bound makes the row an equation.
    if (int const rc = interface_call(ZQ_set_con_lobnd(P, row, r)); rc != 0)
      failed("Failed to add Feasibility Pump extra constraint lower bound; function: 'ZQ_set_con_lobnd'; variable: '",
             j, rc);
    if (int const rc = interface_call(ZQ_set_con_upbnd(P, row, r)); rc != 0)
      failed("Failed to add Feasibility Pump extra constraint upper bound; function: 'ZQ_set_con_upbnd'; variable: '",
             j, rc);
    int const vars[3] = {j, p, m};
    double const coefs[3] = {1.0, -1.0, 1.0};
    for (int k = 0; k < 3; ++k)
      if (int const rc = interface_call(ZQ_add_con_linear_term(P, row, vars[k], coefs[k])); rc != 0)
        failed("Failed to add Feasibility Pump extra constraint term; function: 'ZQ_add_con_linear_term'; variable: '",
               j, rc);
  }
  // Only the model's own variables get a start value; p and m get none here.
  for (int j = 0; j < n; ++j)
    if (interface_call(ZQ_set_var_primal_init_value(P, j, start_point[std::size_t(j)])) != 0)
      throw std::runtime_error("Failed in feasibility pump (ZQ_set_var_primal_init_value)");
  return sub;
}

// Compares with the whole history, not just the last point, so longer cycles are found as well.
bool FeasibilityPumpTask::is_cycling(std::vector<std::vector<double>> const& history,
                                     std::vector<double>& rounded) const {
  ZQ_context* U = user_context();
  return std::any_of(history.begin(), history.end(),
                     [&](std::vector<double> const& h) { return integer_equal(U, h, rounded); });
}

// Moves exactly one variable by one unit toward the distance solution, or none if no variable can
// move.
void FeasibilityPumpTask::flip(ZQ_context* P, std::vector<double>& rounded) const {
  ZQ_context* U = user_context();
  double const* x = P->app_x;
  int chosen = -1, chosenType = 0;
  double chosenDistance = 0.0;
  for (int j = 0; j < U->app_n; ++j) {
    int const type = typeOf(U, j);
    if (type != 1 && type != 2) continue;
    double lo, up;
    if (!integerRange(P, j, lo, up)) continue;
    double const r = rounded[std::size_t(j)];
    if (!movable(r, x[j], lo, up)) continue;
    double const d = std::fabs(r - x[j]);
    // Type 2 beats type 1 whatever the distance: a type 2 variable at distance 0.1 replaces a type
    // 1 variable at 0.9. Within one type the larger distance wins, and the strict comparison
    // leaves ties to the lower index.
    if (chosenType == 2 && type == 1) continue;
    if (chosen < 0 || (chosenType == 1 && type == 2) || d > chosenDistance) {
      chosen = j;
      chosenType = type;
      chosenDistance = d;
    }
  }
  // The point then stays as it was, and the cycle test in run() catches the repetition.
  if (chosen < 0) return;
  double& r = rounded[std::size_t(chosen)];
  r = r > x[chosen] ? r - 1 : r + 1;
}

void FeasibilityPumpTask::generate_new_integral_point(ZQ_context* P, std::mt19937_64& generator,
                                                      std::vector<double>& rounded) const {
  ZQ_context* U = user_context();
  double const* x = P->app_x;
  for (int j = 0; j < U->app_n; ++j) {
    int const type = typeOf(U, j);
    if (type != 1 && type != 2) continue;
    double lo, up;
    if (!integerRange(P, j, lo, up)) continue;
    double& r = rounded[std::size_t(j)];
    if (!movable(r, x[j], lo, up)) continue;
    // Scales a 64-bit draw to the unit interval and shifts it to between -0.3 and 0.7. Negative
    // values count as 0, so about three draws in ten add nothing. At distance 0.2 the variable
    // moves only when the draw before the shift exceeds 0.6, about four times in ten.
    double const u = double(generator()) * 0x1p-64 - 0.3;
    if (std::fabs(r - x[j]) + std::max(u, 0.0) > 0.5) r = r > x[j] ? r - 1 : r + 1;
  }
}

void FeasibilityPumpTask::run() {
  ZQ_context* U = user_context();
  DynamicData& data = get_dynamic_data();
  MachineGlobalData& machine = machine_data();
  // The constant seed makes the random moves repeat exactly from run to run.
  std::mt19937_64 generator(0);
  std::vector<double> rounded = round_point_fractional(U, start_point.get());
  std::vector<std::vector<double>> history{rounded};
  EvalWrapperType wrapper{};
  ContextPtr fixed;
  int rc = 0;
  bool atRoot = false;
  // A task without a node counts as not at the root here, so it gets no random moves.
  if (NodeNLPBB* n = get_node()) atRoot = !n->parent;

  for (long long k = 0; k < iteration_limit; ++k) {
    number_of_iterations = k + 1;
    // Each pass may add lazy constraints to the model, and only a newly built copy contains them,
    // so the same rounding is solved again until none is added.
    do {
      fixed.reset();
      fixed = build_fixed_context(data, rounded);
      rc = ZQ_solve(fixed.get());
      data.update_from(fixed.get());
    } while (!check_lazy_constraints(U, fixed.get(), rc, data));
    // A feasible fixed problem is the goal. The two codes and the stop request end the pump
    // without a distance solve.
    if (is_feasible(rc) || machine.needs_to_end() || rc == -411 || rc == -401) break;

    // Projection onto the relaxation, nearest to the rounded point.
    ContextPtr distance;
    for (;;) {
      distance.reset();
      distance = build_continuous_context(data, rounded, &wrapper);
      int const rc2 = ZQ_solve(distance.get());
      data.update_from(distance.get());
      if (machine.needs_to_end() || rc2 == -411 || rc2 == -401) break;
      if (check_lazy_constraints(U, distance.get(), rc2, data)) break;
    }
    rounded = round_point_fractional(U, distance->app_x);
    // Handles the shortest cycle, a repeat of the latest point, with a single flip. In the first
    // pass a repeat goes straight to the cycle test below.
    if (k >= 1 && integer_equal(U, rounded, history.back())) flip(distance.get(), rounded);

    if (is_cycling(history, rounded)) {
      bool escaped = false;
      // Only the root spends effort on random moves; elsewhere a repeated point ends the pump.
      // Each attempt starts from the result of the one before, so changes build up until the point
      // is new or 100 attempts are used.
      if (atRoot) {
        for (int attempt = 0; attempt < 100 && !escaped; ++attempt) {
          generate_new_integral_point(distance.get(), generator, rounded);
          escaped = !is_cycling(history, rounded);
        }
      }
      if (!escaped) break;
    }
    // Released only now, because the moves above read its solution, and before the next fixed
    // problem is built.
    distance.reset();
    history.push_back(rounded);
  }
  // rc belongs to the last fixed solve. After a cycle or the iteration limit it is still an
  // infeasible code, so nothing is stored; fixed is empty if the loop did not run at all.
  if (fixed && is_feasible(rc))
    data.solutions.push_back(std::shared_ptr<Solution>(new Solution(machine, fixed.get(), node ? "FP" : "RFP")));
  // Done without a solution too, so the effort of a failed pump is still handed over under its
  // entry.
  hand_over(data, kHeuristicFeasibilityPump);
  fixed.reset();
}

}  // namespace zoquel
