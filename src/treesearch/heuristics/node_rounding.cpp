#include "treesearch/heuristics/node_rounding.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"
#include "eval/measures.h"
#include "treesearch/heuristics/rounding.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"
#include "zoquel.h"

namespace zoquel {

namespace {

// The relaxation point kept with the root of the node's tree, or null.
double const* rootPoint(NodeNLPBB* node) {
  while (node && node->parent) node = node->parent_node();
  return node && node->kept_context ? node->kept_context->app_x : nullptr;
}

// Every variable of the node's problem is binary, integer or fixed.
bool nothingLeftToSolve(ZQ_context const* host, ZQ_context const* node_context) {
  for (long long j = 0; j < node_context->app_n; ++j)
    if (!is_binary_or_integer(host, j) && node_context->app_xLoBnds[j] != node_context->app_xUpBnds[j]) return false;
  return true;
}

}  // namespace

ContextPtr solve_with_integers_fixed(ZoquelTask::DynamicData& data, double const* point, int* rc) {
  ContextPtr sub;
  do {
    sub.reset();
    sub = build_context(data);
    fix_binary_and_integer_variable_bounds(sub.get(), point);
    set_variables_type_continuous(sub.get());
    *rc = ZQ_solve(sub.get());
    data.update_from(sub.get());
  } while (!check_lazy_constraints(data.machine().context, sub.get(), *rc, data));
  return sub;
}

std::shared_ptr<Solution> round_node_point(ZoquelTask& node_task, ZoquelTask::DynamicData& data,
                                           ZQ_context* node_context, int rule, long long& rounding_calls) {
  MachineGlobalData& machine = node_task.get_machine();
  NodeNLPBB* node = node_task.get_node();
  std::string const tag = rounding_rule_tag(rule);
  double const* y = nullptr;
  if (rule == ROUND_LINE_SEARCH || rule == ROUND_LINE_SEARCH_FRACTIONAL_COEFFICIENT) {
    y = rootPoint(node);
    if (!y) return {};
  }
  std::vector<double> const point = round_point_by_rule(node_context, rule, node_context->app_x, y);
  if (point.empty()) return {};

  int const n = std::max(node_context->app_n, 0), m = std::max(node_context->app_m, 0);
  int64_t const nnz = std::max<int64_t>(node_context->app_nnzJ, 0);
  int64_t const rnz = node_context->lsq ? std::max<int64_t>(node_context->lsq_nnzJ, 0) : 0;
  std::vector<double> c(std::size_t(m) + 1, 0.0), grad(std::size_t(n) + 1, 0.0),
      jac(std::size_t(std::max(nnz, rnz)) + 1, 0.0);
  double f = 0.0;
  // A least-squares model evaluates its residuals in place of the constraint
  // values (it has none); its objective is half their sum of squares.
  bool const lsq = node_context->lsq && node_context->lsq_r > 0;
  std::vector<double> residuals(lsq ? std::size_t(node_context->lsq_r) + 1 : 0, 0.0);
  // A point the model cannot evaluate is given up: its constraint values
  // would be incomplete.
  if (rounding_evaluators_seam().load()->values(node_context, 1, point.data(), nullptr, &f,
                                                lsq ? residuals.data() : c.data(), grad.data(), jac.data(), nullptr,
                                                nullptr, node_context->user_params) < 0)
    return {};
  if (lsq) {
    f = 0.0;
    for (int i = 0; i < node_context->lsq_r; ++i) f += 0.5 * residuals[std::size_t(i)] * residuals[std::size_t(i)];
  }

  // The search's context holds the resolved mode; a node's sub-context
  // carries no MIP option (AUTO there would re-solve at every node).
  int const mode = machine.context->opt.mip_rounding;
  // The point as it is, when it meets the rows and bounds to 1e-8.
  auto asItIs = [&]() -> std::shared_ptr<Solution> {
    double const e = getFeaserr(node_context, n, m, point.data(), node_context->app_xLoBnds, node_context->app_xUpBnds,
                                c.data(), node_context->con_lo_bnds, node_context->con_up_bnds, nullptr, nullptr);
    if (!(e <= 1e-8)) return {};
    if (!point_meets_lazy_constraints(data, point.data())) return {};
    auto solution = std::shared_ptr<Solution>(new Solution(machine, point.data(), c.data(), f, e, 0.0, tag));
    data.solutions.push_back(solution);
    return solution;
  };
  if (mode == 2) return asItIs();
  double const bndrange = node_context->opt.bndrange;
  double v = 0.0;
  for (int r = 0; r < m; ++r) {
    double const cu = node_context->con_up_bnds[r], cl = node_context->con_lo_bnds[r];
    if (cu < bndrange) v = std::max(v, c[std::size_t(r)] - cu);
    if (cl > -bndrange) v = std::max(v, cl - c[std::size_t(r)]);
  }
  bool const isRoot = !node || !node->parent;
  if (mode == 3 && !isRoot && v > 1e-4) return {};

  // With every variable integer or fixed, the re-solve has nothing left to
  // move: its answer is the point itself. A point that meets the model's
  // rows and bounds is taken as it is, as the re-solve would return it; any
  // other goes to the re-solve, whose tolerances decide.
  if (!machine.context->zq_lazycons_fn && nothingLeftToSolve(machine.context, node_context))
    if (auto solution = asItIs()) {
      rounding_calls += 1;
      return solution;
    }

  int rc = 0;
  ContextPtr sub = solve_with_integers_fixed(data, point.data(), &rc);
  rounding_calls += 1;
  if (!is_feasible(rc)) return {};
  auto solution = std::shared_ptr<Solution>(new Solution(machine, sub.get(), tag));
  data.solutions.push_back(solution);
  sub.reset();
  return solution;
}

}  // namespace zoquel
