// Linear relaxation of a node: the sub-context's own Clp model when its LP
// solve left one, else a model assembled from the presolved sub-problem
// linearised at its solution.
#include "treesearch/node/relaxation/linear_relaxation.h"

#include <coin/ClpSimplex.hpp>
#include <coin/CoinPackedMatrix.hpp>
#include <coin/CoinWarmStartBasis.hpp>
#include <coin/OsiClpSolverInterface.hpp>

#include <algorithm>
#include <cfloat>
#include <new>
#include <numeric>

#include "active/clp_layer.h"
#include "core/context.h"
#include "options/option_rows.h"
#include "treesearch/node/node_task.h"
#include "treesearch/search/helpers.h"

namespace zoquel {

namespace {

// Structure type of a linear constraint or objective.
constexpr int kLinear = 1;

bool objective_taken(ZQ_context const* ctx) {
  return ctx->opt.convex == optWord("convex", "yes") || ctx->pclass.pre_obj_type == kLinear;
}

// Order in which the presolved Jacobian elements are visited: stored order
// when the elements of each constraint stand together, else stored order
// sorted stably by constraint.
std::vector<int64_t> element_order(ZQ_context const* ctx) {
  int64_t const nnz = ctx->pre_nnzJ;
  std::vector<int64_t> order(std::size_t(std::max<int64_t>(nnz, 0)));
  std::iota(order.begin(), order.end(), int64_t(0));
  int const* cons = ctx->pre_jac_index_cons;
  std::vector<char> closed(std::size_t(std::max(ctx->pre_m, 0)), 0);
  bool grouped = true;
  for (int64_t e = 0; e < nnz && grouped; ++e) {
    int const i = cons[e];
    if (e > 0 && cons[e - 1] != i) {
      closed[std::size_t(cons[e - 1])] = 1;
      if (closed[std::size_t(i)]) grouped = false;
    }
  }
  if (!grouped)
    std::stable_sort(order.begin(), order.end(), [cons](int64_t a, int64_t b) { return cons[a] < cons[b]; });
  return order;
}

}  // namespace

bool is_constraint_convex(ZQ_context const* ctx, int64_t i) {
  return ctx->opt.convex == optWord("convex", "yes") || (ctx->pre_con_types && ctx->pre_con_types[i] == kLinear);
}

double double_zq2clp(double v) { return v; }

void zc2clp(ZQ_context* ctx, ClpSimplex& model) {
  // Without a presolved point there is nothing to linearise at: the model
  // stays empty and no round runs on it.
  if (!ctx->pre_x || ctx->pre_n <= 0) return;
  int const n = ctx->pre_n;
  double const* x = ctx->pre_x;
  std::vector<double> colLo, colUp, cost;
  colLo.reserve(std::size_t(n) + 1);
  colUp.reserve(std::size_t(n) + 1);
  cost.reserve(std::size_t(n) + 1);
  for (int j = 0; j < n; ++j) {
    colLo.push_back(double_zq2clp(ctx->pre_xLoBnds[j]));
    colUp.push_back(double_zq2clp(ctx->pre_xUpBnds[j]));
    cost.push_back(0.0);
  }
  std::vector<CoinBigIndex> starts;
  std::vector<int> lengths, columns;
  std::vector<double> values, rowLo, rowUp;
  int open = -1;
  for (int64_t e : element_order(ctx)) {
    int const i = ctx->pre_jac_index_cons[e];
    if (!is_constraint_convex(ctx, i)) continue;
    if (i != open) {
      open = i;
      starts.push_back(CoinBigIndex(values.size()));
      lengths.push_back(0);
      double lo = ctx->pre_con_lo_bnds[i], up = ctx->pre_con_up_bnds[i];
      if (lo != -DBL_MAX) lo -= ctx->pre_c[i];
      if (up != DBL_MAX) up -= ctx->pre_c[i];
      rowLo.push_back(double_zq2clp(lo));
      rowUp.push_back(double_zq2clp(up));
    }
    int const k = ctx->pre_jac_index_vars[e];
    double const v = ctx->pre_jac[e];
    columns.push_back(k);
    values.push_back(v);
    lengths.back() += 1;
    if (rowLo.back() != -DBL_MAX) rowLo.back() += x[k] * v;
    if (rowUp.back() != DBL_MAX) rowUp.back() += x[k] * v;
  }
  int numCols = n;
  if (objective_taken(ctx)) {
    colLo.push_back(-DBL_MAX);
    colUp.push_back(DBL_MAX);
    cost.push_back(1.0);
    numCols = n + 1;
    starts.push_back(CoinBigIndex(values.size()));
    lengths.push_back(n + 1);
    rowLo.push_back(-DBL_MAX);
    double up = -ctx->pre_obj;
    for (int k = 0; k < n; ++k) {
      double const g = ctx->pre_obj_grad ? ctx->pre_obj_grad[k] : 0.0;
      columns.push_back(k);
      values.push_back(g);
      up += x[k] * g;
    }
    columns.push_back(n);
    values.push_back(-1.0);
    rowUp.push_back(double_zq2clp(up));
  }
  int const numRows = int(rowLo.size());
  CoinPackedMatrix matrix(false, numCols, numRows, CoinBigIndex(values.size()), values.data(), columns.data(),
                          starts.data(), lengths.data());
  model.loadProblem(matrix, colLo.data(), colUp.data(), cost.data(), rowLo.data(), rowUp.data(), nullptr);
}

void mark_integer_columns(ZQ_context const* host, ZQ_context const* ctx, OsiSolverInterface& solver) {
  int const columns = solver.getNumCols();
  int column = 0;
  for (int j = 0; j < ctx->app_n && column < columns; ++j) {
    if (ctx->var_removed && ctx->var_removed[j] != 0) continue;
    if (is_binary_or_integer(host, j)) solver.setInteger(column);
    ++column;
  }
}

NodeTask::OsiSolver::OsiSolver() = default;
NodeTask::OsiSolver::OsiSolver(OsiSolver&& other) noexcept = default;
NodeTask::OsiSolver& NodeTask::OsiSolver::operator=(OsiSolver&& other) noexcept = default;

NodeTask::OsiSolver::~OsiSolver() {
  solver_interface.reset();
  clp_model.reset();
}

NodeTask::OsiSolver NodeTask::build_osi_solver(ZQ_context* ctx) {
  OsiSolver record;
  auto* own = static_cast<ZqClpModel*>(ctx->tail.clp_model);
  // An LP whose solve left no Clp model (another LP library, the barrier
  // without crossover) is assembled like any other sub-problem.
  if (ctx->pclass.is_lp && own && zqClpSimplex(own)) {
    ClpSimplex* model = zqClpSimplex(own);
    CoinWarmStartBasis* basis = model->getBasis();
    auto* solver = new OsiClpSolverInterface(model, false);
    record.solver_interface.reset(solver);
    solver->setWarmStart(basis);
    delete basis;
    record.has_basis = true;
  } else {
    record.clp_model.reset(new ClpSimplex(false));
    zc2clp(ctx, *record.clp_model);
    record.solver_interface.reset(new OsiClpSolverInterface(record.clp_model.get(), false));
    if (record.solver_interface->getNumCols() != 0) {
      // n + 1 values: the objective column's start is read only when it
      // exists.
      std::vector<double> start(std::size_t(ctx->pre_n) + 1, 0.0);
      std::copy(ctx->pre_x, ctx->pre_x + ctx->pre_n, start.begin());
      start.back() = ctx->pre_obj;
      record.solver_interface->setColSolution(start.data());
    }
  }
  if (record.solver_interface->getNumCols() != 0)
    mark_integer_columns(get_machine().context, ctx, *record.solver_interface);
  return record;
}

}  // namespace zoquel
