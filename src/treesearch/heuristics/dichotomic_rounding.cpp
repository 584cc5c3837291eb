/*
 * Probes rounding thresholds between 0 and 0.5, each with a solve in which the integer variables
 * are fixed. run() tries both ends first and bisects only if the lower end is feasible and the
 * upper one is not. rounding() derives each probe from the stored relaxation point, solve()
 * appends a feasible result to the task's data, and finish() hands that data over. check() stands
 * apart: it is static and tests only the threshold 0 rounding.
 */
#include "treesearch/heuristics/dichotomic_rounding.h"

#include "core/context.h"
#include "treesearch/heuristics/node_rounding.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"
#include "zoquel.h"

namespace zoquel {

DichotomicRoundingTask::DichotomicRoundingTask(ZoquelTask const& parent,
                                               std::shared_ptr<treesearch::AbstractNode> const& node,
                                               long long round, ZQ_context* node_context, Direction direction)
    : treesearch::AbstractTask(parent.get_machine()),
      HeuristicTask(parent, node, round),
      relaxation_point(copy(node_context, context_point(node_context))),
      direction(direction) {}

bool DichotomicRoundingTask::check(DynamicData& data, ZQ_context* node_context, Direction direction) {
  ContextPtr sub = build_context(data);
  ZQ_context* host = data.machine().context;
  std::vector<double> const point = direction == UP ? round_point_fractional_up(host, node_context->app_x, 0.0)
                                                    : round_point_fractional_down(host, node_context->app_x, 0.0);
  fix_binary_and_integer_variable_bounds(sub.get(), point.data());
  set_variables_type_continuous(sub.get());
  // The solve ends after the presolve.
  ZQ_set_int_param(sub.get(), ZQ_PARAM_ALGORITHM, -1);
  int const rc = ZQ_solve(sub.get());
  sub.reset();
  // Only these three codes give false. Any other outcome gives true, so true means "not shown
  // infeasible" and does not promise a feasible point.
  return rc != -200 && rc != -204 && rc != -205;
}

std::string DichotomicRoundingTask::get_string_id() const {
  return node_task_id(*this, direction == UP ? "dichotomic_up_rounding" : "dichotomic_down_rounding");
}

std::vector<double> DichotomicRoundingTask::rounding(double t) const {
  ZQ_context* host = user_context();
  return direction == UP ? round_point_fractional_up(host, relaxation_point.get(), t)
                         : round_point_fractional_down(host, relaxation_point.get(), t);
}

bool DichotomicRoundingTask::solve(DynamicData& data, std::vector<double> const& point) {
  int rc = 0;
  ContextPtr sub = solve_with_integers_fixed(data, point.data(), &rc);
  if (!is_feasible(rc)) return false;
  data.solutions.push_back(std::shared_ptr<Solution>(new Solution(machine_data(), sub.get(), tag())));
  return true;
}

void DichotomicRoundingTask::finish(DynamicData& data) { hand_over(data, kHeuristicNone); }

void DichotomicRoundingTask::run() {
  DynamicData& data = get_dynamic_data();
  ZQ_context* host = user_context();
  double lo = 0.0, hi = 0.5;
  std::vector<double> low = rounding(lo);
  // Without a feasible lower end there is nothing to bisect from. If the upper end is feasible
  // too, there is no switch to look for, and both solutions are already in data.
  if (!solve(data, low)) return finish(data);
  std::vector<double> high = rounding(hi);
  if (solve(data, high)) return finish(data);
  // The fixed problem turns from feasible at lo to infeasible at hi.
  while (!integer_equal(host, low, high)) {
    double const mid = (lo + hi) * 0.5;
    // When lo and hi are neighbouring doubles their midpoint rounds to one of them; without this
    // exit the interval would stop shrinking and the loop could run on.
    if (mid == lo || mid == hi) break;
    std::vector<double> point = rounding(mid);
    // A rounding that matches one end has a known verdict, so only the threshold moves and no
    // solve is spent. If 0.25 gives the integers of low, lo becomes 0.25 and the next probe is
    // 0.375.
    if (integer_equal(host, point, low)) {
      lo = mid;
    } else if (integer_equal(host, point, high)) {
      hi = mid;
    } else if (solve(data, point)) {
      lo = mid;
      low = std::move(point);
    } else {
      hi = mid;
      high = std::move(point);
    }
  }
  finish(data);
}

}  // namespace zoquel
