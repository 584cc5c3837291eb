/*
 * Chooses the value a variable should jump to by minimising a piecewise linear cost: for each row
 * of its column, the row weight times the distance to the interval where the row holds. The
 * intervals become breakpoints with slope changes, which are sorted and swept from left to right.
 * It reads the current point and the rows' left-hand sides, so both must be up to date; the
 * objective plays no part.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "runtime/numeric.h"
#include "treesearch/heuristics/fjump/solver.h"

namespace zoquel {

void JumpMove::update_value(long long j) {
  Problem const& p = *problem;
  Variable const& var = p.variables[j];
  double const eps = p.parameters->equalityTolerance;
  double const INF = kZqInfBound;
  double const xj = p.values[j];
  bool const integral = var.type == 1 || var.type == 2;
  // The running cost is measured from the lower bound; without one, from the
  // current value (cost differences are the same, and offsets near the
  // infinite bound would overflow to inf - inf).
  double const origin = var.lb > -INF ? var.lb : xj;
  breakpoints.clear();
  double v = 0.0, s = 0.0;

  for (ConstraintCoeffId const& entry : var.column) {
    Constraint const& c = p.constraints[entry.constraint_id];
    double const a = entry.coefficient, w = c.weight, r = c.rhs;
    // The row's activity without x_j, leaving a * x + F to compare with r.
    double const F = c.lhs - a * xj;
    std::pair<double, double> intervals[3];
    int count = 0;
    if (c.type == LessEqual) {
      intervals[count++] = {-INF, r};
    } else if (c.type == GreaterEqual) {
      intervals[count++] = {r, INF};
    } else {
      // For 2x = 3 with F = 0 and an integral x, the three intervals round to (-INF, 1], [2, 1]
      // and [2, INF); the middle one is empty and is skipped.
      intervals[count++] = {-INF, r};
      intervals[count++] = {r, r};
      intervals[count++] = {r, INF};
    }
    for (int t = 0; t < count; ++t) {
      double const lo = intervals[t].first, up = intervals[t].second;
      double low, high;
      if (lo == -INF) {
        if (a <= 0) {
          low = (up - F) / a;
          high = INF;
        } else {
          low = -INF;
          high = (up - F) / a;
        }
      } else if (up != INF) {
        low = (lo - F) * (1.0 / a);
        high = (up - F) * (1.0 / a);
      } else if (a <= 0) {
        low = -INF;
        high = (lo - F) / a;
      } else {
        low = (lo - F) / a;
        high = INF;
      }
      if (integral) {
        if (low == -INF || low == INF) {
          high = std::floor(high + eps);
        } else if (high == INF || high == -INF) {
          low = std::ceil(low - eps);
        } else {
          low = std::ceil(low - eps);
          high = std::floor(high + eps);
        }
      }
      if (low > high) continue;
      if (low > var.lb) {
        // Left of low the cost falls by w per unit; the breakpoint at low cancels that slope.
        s -= w;
        v += (low - origin) * w;
        if (low < var.ub) breakpoints.push_back({low, w});
      }
      if (high > var.lb) {
        if (high < var.ub) breakpoints.push_back({high, w});
      } else {
        s += w;
        v += (high - origin) * w;
      }
    }
  }
  if (var.lb > -INF) breakpoints.push_back({var.lb, 0.0});
  if (var.ub < INF) breakpoints.push_back({var.ub, 0.0});
  std::sort(breakpoints.begin(), breakpoints.end());

  double best_cost = v;
  double best_position = breakpoints.empty() ? var.lb : breakpoints.front().first;
  double previous = origin;
  for (auto const& [x, dw] : breakpoints) {
    v += (x - previous) * s;
    s += dw;
    previous = x;
    bool const best_is_current = equalFloats(best_position, xj, eps) != 0;
    // A candidate equal to the current value gives way to the next breakpoint at whatever cost, so
    // the move leaves x_j if it can. With x_j = 0 in [0, 10] and one row x >= 3 of weight 1, v is
    // 3 at 0 and 0 at 3, so 3 is taken.
    if (best_is_current || (equalFloats(x, xj, eps) == 0 && v < best_cost)) {
      best_cost = v;
      best_position = x;
    }
    // With non-negative weights the slope does not fall again, so later breakpoints cannot be
    // cheaper.
    if (equalFloats(best_position, xj, eps) == 0 && s >= 0) break;
  }
  if (std::isnan(best_position)) throw std::invalid_argument("Feasibility Jump: jump value computed is NAN.");
  if (best_position == INF || best_position == -INF) best_position = xj;
  moves[j].value = best_position;
}

}  // namespace zoquel
