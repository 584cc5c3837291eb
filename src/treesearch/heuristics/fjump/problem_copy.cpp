/*
 * Fills a Problem from a zoquel context: variables with bounds and costs first, then up to two
 * constraints per row, then an optional cutoff row on the objective. Row terms gather in a dense
 * accumulator and are written out when the next row begins, so the terms of one row must be
 * adjacent in the model. The sizes are checked after the variables and again after the rows, which
 * requires a Problem that is empty at the start. Failures leave as exceptions.
 */
#include <stdexcept>
#include <vector>

#include "core/context.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "treesearch/heuristics/fjump/problem.h"
#include "treesearch/search/solution.h"
#include "zoquel.h"

namespace zoquel {

namespace {

void check(int rc, char const* call) {
  if (rc != 0) throw std::runtime_error(std::string("Feasibility Jump: ") + call + " failed when copying the problem.");
}

}  // namespace

void Problem::copy_problem_from_zc(ZoquelTask::DynamicData* data, ZQ_context* context) {
  int n = 0, m = 0;
  check(ZQ_get_number_vars(context, &n), "ZQ_get_number_vars");
  std::vector<int> types(n, -1);
  std::vector<double> lower(n), upper(n);
  if (n > 0) {
    check(ZQ_get_var_types_all(context, types.data()), "ZQ_get_var_types_all");
    check(ZQ_get_var_lobnds_all(context, lower.data()), "ZQ_get_var_lobnds_all");
    check(ZQ_get_var_upbnds_all(context, upper.data()), "ZQ_get_var_upbnds_all");
  }
  for (int i = 0; i < n; ++i) add_variable(types[i], lower[i], upper[i], 0.0);
  ZqLinear const* lin = context->model ? context->model->lin : nullptr;
  if (lin)
    for (int64_t t = 0; t < lin->obj_nnz; ++t) {
      // Costs start at 0 and add up, so a variable named by two objective terms gets the sum of
      // both.
      long long const j = lin->obj_vars[t];
      if (j < 0 || j >= n) throw std::invalid_argument("Feasibility Jump: an objective term names no variable of the context.");
      variables[j].cost += lin->obj_coefs[t];
    }
  if ((long long)variables.size() != n)
    throw std::invalid_argument(
        "Feasibility Jump: : Number of variable copied does not match the number of variable in the zoquel context.");

  check(ZQ_get_number_cons(context, &m), "ZQ_get_number_cons");
  std::vector<double> row_lower(m), row_upper(m);
  if (m > 0) {
    check(ZQ_get_con_lobnds_all(context, row_lower.data()), "ZQ_get_con_lobnds_all");
    check(ZQ_get_con_upbnds_all(context, row_upper.data()), "ZQ_get_con_upbnds_all");
  }
  std::vector<double> accumulator(n, 0.0);
  row_variables = optimizationtools::IndexedSet(n);
  long long current = -1, split_rows = 0, ranged_rows = 0, free_rows = 0, unseen_rows = m;
  bool two_sided = false;
  auto is_free = [&](long long i) { return row_lower[i] == -kZqInfBound && row_upper[i] == kZqInfBound; };
  // Writes the gathered row into the constraint added last, so it must run before the next
  // add_constraint. Coefficients that cancel, such as 2 and -2 on one variable, leave no entry.
  // Only touched accumulator slots are reset, which avoids a pass over all n variables per row.
  auto flush = [&] {
    long long const last = (long long)constraints.size() - 1;
    for (long long j : row_variables) {
      if (accumulator[j] != 0.0) {
        add_variable_to_constraint(j, accumulator[j], last);
        if (two_sided) add_variable_to_constraint(j, accumulator[j], last - 1);
      }
      accumulator[j] = 0.0;
    }
    row_variables.clear();
  };
  int64_t const terms = lin ? lin->con_nnz : 0;
  for (int64_t t = 0; t < terms; ++t) {
    long long const i = lin->con_cons[t], j = lin->con_vars[t];
    // The model and the context's counts disagree after a failed update.
    if (i < 0 || i >= m || j < 0 || j >= n)
      throw std::invalid_argument("Feasibility Jump: a row term lies outside the context's rows or variables.");
    double const a = lin->con_vals[t];
    if (i == current) {
      if (is_free(i)) continue;
      row_variables.add(j);
      accumulator[j] += a;
      continue;
    }
    flush();
    unseen_rows -= 1;
    current = i;
    two_sided = false;
    if (is_free(i)) {
      free_rows += 1;
      continue;
    }
    row_variables.add(j);
    accumulator[j] += a;
    double const lo = row_lower[i], up = row_upper[i];
    // An equality that is to be split falls through to the next branch, which adds a GreaterEqual
    // and a LessEqual with the same bound.
    if (lo == up && !parameters->splitEqualities) {
      add_constraint(Equal, lo);
    } else if (lo > -kZqInfBound) {
      add_constraint(GreaterEqual, lo);
      if (up < kZqInfBound) {
        add_constraint(LessEqual, up);
        // Tells flush to write the coefficients to both of the last two constraints.
        two_sided = true;
        if (lo == up)
          split_rows += 1;
        else
          ranged_rows += 1;
      }
    } else {
      add_constraint(LessEqual, up);
    }
  }
  flush();
  // Five rows of which one is ranged, one free, one without terms and two one-sided give 5 + 0 + 1
  // - 1 - 1 = 4 constraints. The test comes before the cutoff row, which this count does not
  // include.
  if ((long long)constraints.size() != m + split_rows + ranged_rows - free_rows - unseen_rows)
    throw std::invalid_argument(
        "Feasibility Jump: Number of constraints doesnot match when copying the problem from the zoquel context.");

  if (!data) return;
  auto const best = data->start_data().solution_pool->get_best_solution();
  // The problem class is read from the machine's context, not from the context being copied.
  ZQ_context const* host = data->machine().context;
  if (!best || !host || !host->pclass.is_lp) return;
  double const E = static_cast<Solution const&>(*best).objective;
  double const rhs = E * (1.0 - parameters->cutoffGap);
  // Stays -1 when the best objective is infinite, and then no cutoff row is added.
  long long k = -1;
  if (context->obj_goal == 0 && E < kZqInfBound)
    k = add_constraint(LessEqual, rhs);
  else if (context->obj_goal == 1 && E > -kZqInfBound)
    k = add_constraint(GreaterEqual, rhs);
  if (k < 0) return;
  for (long long j = 0; j < (long long)variables.size(); ++j)
    if (variables[j].cost != 0.0) add_variable_to_constraint(j, variables[j].cost, k);
}

}  // namespace zoquel
