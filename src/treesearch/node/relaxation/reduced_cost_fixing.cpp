// Reduced-cost fixing at an LP node: an integer variable at a bound whose
// reduced cost shows that leaving the bound by one unit cannot beat the
// cutoff is fixed at that bound for the node's subtree.
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "treesearch/framework/decimal.h"
#include "treesearch/node/node_task.h"
#include "treesearch/node/relaxation/linear_relaxation.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/node.h"
#include "zoquel.h"

namespace zoquel {

namespace {

// Serialises the debug lines of workers that find a broken sign.
std::mutex& debug_mutex() {
  // The function-local static is built once, on first use, even when several workers arrive
  // together, and they all share this one mutex.
  static std::mutex mutex;
  return mutex;
}

void report_wrong_sign(ZQ_context* log, long long j, double lo, double x, double up, double const* g, double rc,
                       double f, double tol, double cutoff) {
  // Tested before any text is built, so a worker that hits a wrong sign pays almost nothing unless
  // mip_debug is "all".
  if (!log || log->opt.mip_debug != optWord("mip_debug", "all")) return;
  std::string text = "reduced_costs- variable_id: " + treesearch::decimal(j) + "; lb: " + std::to_string(lo) +
                     "; x: " + std::to_string(x) + "; ub: " + std::to_string(up);
  // The gradient entry is optional: the lower-bound checks pass it, the upper-bound checks pass
  // null and the field is left out.
  if (g) text += "; obj: " + std::to_string(*g);
  text += "; rc: " + std::to_string(rc) + "; relobj: " + std::to_string(f) + "; tol: " + std::to_string(tol) +
          "; cutoff: " + std::to_string(cutoff) + ".\n";
  // Locked only after the text is complete, so workers hold each other up just for the print.
  std::lock_guard<std::mutex> lock(debug_mutex());
  zql_printf(log, "%s", text.c_str());
}

}  // namespace

std::vector<std::pair<long long, double>> reduced_cost_fixings(ZQ_context* ctx, double cutoff, ZQ_context* log) {
  std::vector<std::pair<long long, double>> fixings;
  int const n = ctx->app_n, m = ctx->app_m;
  if (n <= 0) return fixings;
  std::vector<double> grad(std::size_t(n), 0.0);
  ZQ_get_objgrad_values_all(ctx, grad.data());
  // Starts as a copy of the gradient and gains lambda times J per element below. Without
  // constraints it stays the plain gradient, and grad itself is kept for the debug line.
  std::vector<double> rc = grad;
  int64_t nnz = 0;
  ZQ_get_jacobian_nnz(ctx, &nnz);
  if (nnz > 0 && m > 0) {
    std::size_t const count = std::size_t(nnz);
    std::vector<int> cons(count), vars(count);
    std::vector<double> jac(count);
    ZQ_get_jacobian_values(ctx, cons.data(), vars.data(), jac.data());
    std::vector<double> lambda(std::size_t(m), 0.0);
    ZQ_get_con_dual_values_all(ctx, lambda.data());
    for (int64_t e = 0; e < nnz; ++e) {
      int const i = cons[std::size_t(e)], j = vars[std::size_t(e)];
      if (i < 0 || i >= m || j < 0 || j >= n) continue;
      rc[std::size_t(j)] += lambda[std::size_t(i)] * jac[std::size_t(e)];
    }
  }
  double const f = ctx->obj_value;
  // Relative tolerance with a floor of 1e-6: f = 250 gives 2.5e-4, f = 0.5 gives 1e-6.
  double const tol = 1e-6 * std::fabs(f) >= 1e-6 ? 1e-6 * std::fabs(f) : 1e-6;
  double const itol = ctx->opt.mip_integer_tol;
  int const goal = ctx->obj_goal;
  for (long long j = 0; j < n; ++j) {
    // Continuous variables are skipped because they can leave a bound by less than one unit, so a
    // one-unit estimate would prove nothing about them.
    if (!is_binary_or_integer(ctx, j) || is_fixed(ctx, j)) continue;
    double const x = ctx->app_x[j], lo = ctx->app_xLoBnds[j], up = ctx->app_xUpBnds[j];
    double const r = rc[std::size_t(j)];
    // Minimising with f = 10, r = 3 and cutoff 12, one step up costs 13 > 12, so the variable is
    // fixed. Equality does not fix. The stored value is the bound, not x, which may be off by
    // itol.
    if (std::fabs(x - lo) <= itol) {
      if (goal == 0) {
        if (r < -tol)
          report_wrong_sign(log, j, lo, x, up, &grad[std::size_t(j)], r, f, tol, cutoff);
        else if (f + r > cutoff)
          fixings.emplace_back(j, lo);
      } else if (goal == 1) {
        if (r > tol)
          report_wrong_sign(log, j, lo, x, up, &grad[std::size_t(j)], r, f, tol, cutoff);
        else if (f + r < cutoff)
          fixings.emplace_back(j, lo);
      }
    }
    // Here the step goes down, so r changes sign: minimising with f = 10, r = -3 and cutoff 12
    // gives f - r = 13, and the variable is fixed at up.
    if (std::fabs(x - up) <= itol) {
      if (goal == 0) {
        if (r > tol)
          report_wrong_sign(log, j, lo, x, up, nullptr, r, f, tol, cutoff);
        else if (f - r > cutoff)
          fixings.emplace_back(j, up);
      } else if (goal == 1) {
        if (r < -tol)
          report_wrong_sign(log, j, lo, x, up, nullptr, r, f, tol, cutoff);
        else if (f - r < cutoff)
          fixings.emplace_back(j, up);
      }
    }
  }
  return fixings;
}

void NodeTask::reduced_costs_fixing_lp(ZQ_context* ctx, double cutoff) {
  std::vector<std::pair<long long, double>> fixings = reduced_cost_fixings(ctx, cutoff, get_machine().context);
  if (fixings.empty()) return;
  NodeNLPBB* node = get_node();
  // Tasks made earlier for this node read the list meanwhile.
  std::lock_guard<std::mutex> lock(get_machine().node_cuts_mutex);
  // Appends to the list shared by the node's tasks, hence the lock. The count is read under the
  // same lock, so it covers this task's entries and none appended later: 4 present plus 2 new
  // gives 6.
  node->reduced_cost_fixings.insert(node->reduced_cost_fixings.end(), fixings.begin(), fixings.end());
  visible_reduced_cost_fixings = node->reduced_cost_fixings.size();
}

}  // namespace zoquel
