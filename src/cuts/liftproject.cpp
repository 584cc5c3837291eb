// Lift-and-project cuts from cut-generating LPs solved with Clp, after an
// interior-point solve of a MIP node sub-problem.
#include "cuts/liftproject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "active/clp_driver.h"
#include "active/clp_layer.h"
#include "core/context.h"
#include "cuts/gomory.h"
#include "eval/convexity.h"
#include "eval/dispatch.h"
#include "interior/barrier.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "options/option_rows.h"
#include "presolve/elementary.h"
#include "presolve/maps.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"

namespace {

// Relative tolerance for telling an equality from a range, in row bounds and in constraint bounds
// alike.
constexpr double kEps = 2.220446049250313e-16;  // 2^-52
// A variable within this distance of a bound is held there. The selection in
// postprocess_LiftProjectF, the value put into the rows and the shift back in
// liftProjectCutFromDuals all test against this width, so they must keep sharing it or a variable
// would be shifted one way and not back.
constexpr double kNearBound = 0.01;
// A re-solve that raises the CGLP objective by less than this ends the linearization rounds of a
// candidate.
constexpr double kMinProgress = 1e-3;
constexpr double kClpTol = 1e-12;
constexpr int kMaxSolves = 3;

// Set per thread by liftProjectSetTrace and not owned here; null turns the recording off, so every
// use is guarded.
thread_local LiftProjectTrace* tTrace = nullptr;

bool finiteLo(double v, double inf) { return v > -inf; }
bool finiteUp(double v, double inf) { return v < inf; }

// U_j of a variable at a bound: the lower bound when xbar is that close to
// it, else the upper bound.
double heldValue(const LiftProjectProblem& p, int j) {
  return std::abs(p.lo[size_t(j)] - p.xbar[size_t(j)]) < kNearBound ? p.lo[size_t(j)] : p.up[size_t(j)];
}

// The lower bound wins when both are near: with bounds 0 and 0.015 and xbar 0.008 both distances
// are below 0.01, and the variable counts as held at 0. This is the same precedence as in
// heldValue, which keeps the substituted value and the sign change in the cut consistent.
bool heldAtUpper(const LiftProjectProblem& p, int j) {
  return !(std::abs(p.lo[size_t(j)] - p.xbar[size_t(j)]) < kNearBound) &&
         std::abs(p.up[size_t(j)] - p.xbar[size_t(j)]) < kNearBound;
}

// sign multiplies the coefficients only; callers pass lambda, lo and up already in the row's final
// sense.
CglpRow makeRow(const std::vector<int>& vars, const std::vector<double>& vals, double sign, double lambda, double lo,
                double up) {
  CglpRow r;
  r.cols = vars;
  r.vals.resize(vals.size());
  for (size_t t = 0; t < vals.size(); ++t) r.vals[t] = sign * vals[t];
  r.lambda = lambda;
  r.lo = lo;
  r.up = up;
  return r;
}

// t enters both rows of a pair whose first row is not an equality.
void normalise(CglpRow* even, CglpRow* odd) {
  // Equality pairs get no t: their two rows must hold exactly, so the violation measured by t
  // comes from the inequality pairs alone.
  const double t = equalFloats(even->lo, even->up, kEps) ? 0.0 : 1.0;
  even->t = t;
  odd->t = t;
}

// Loads the CGLP into a new Clp model (columns y, lambda, t); null when the
// load failed.
ZqClpModel* loadCglp(const LiftProjectProblem& p, const std::vector<CglpRow>& rows) {
  const int n = p.n, ncols = n + 2, nrows = int(rows.size());
  // Counts are stored one place to the right, so that the running sum below turns them into column
  // starts: counts 2 and 1 give starts 0, 2, 3. Column n is lambda, which every row has, and
  // column n + 1 is t, which is entered only where it is not zero.
  std::vector<int> count(size_t(ncols) + 1, 0);
  for (const CglpRow& r : rows) {
    for (int j : r.cols) ++count[size_t(j) + 1];
    ++count[size_t(n) + 1];
    if (r.t != 0.0) ++count[size_t(n) + 2];
  }
  for (int j = 0; j < ncols; ++j) count[size_t(j) + 1] += count[size_t(j)];
  // fill is the next free position of each column and moves as entries are put; starts stays as it
  // is for Clp.
  std::vector<int> starts(count), fill(count.begin(), count.end() - 1);
  // The extra entry keeps the arrays from being empty.
  std::vector<int> rowIdx(size_t(starts.back()) + 1);
  std::vector<double> vals(size_t(starts.back()) + 1);
  auto put = [&](int col, int row, double v) {
    rowIdx[size_t(fill[size_t(col)])] = row;
    vals[size_t(fill[size_t(col)])] = v;
    ++fill[size_t(col)];
  };
  for (int r = 0; r < nrows; ++r) {
    const CglpRow& row = rows[size_t(r)];
    for (size_t t = 0; t < row.cols.size(); ++t) put(row.cols[t], r, row.vals[t]);
    put(n, r, row.lambda);
    if (row.t != 0.0) put(n + 1, r, row.t);
  }
  // Columns of held variables keep both bounds at 0. Their share of each row has been moved into
  // the lambda coefficient, while their entries stay in the matrix rows because the lifting in
  // liftProjectCutFromDuals needs those coefficients.
  std::vector<double> colLo(size_t(ncols), 0.0), colUp(size_t(ncols), 0.0), obj(size_t(ncols), 0.0);
  for (int j = 0; j < n; ++j) {
    // A selected y_j is free here; the variable's own bounds enter as rows, since they have to
    // scale with lambda.
    if (p.select[size_t(j)] != 0) {
      colLo[size_t(j)] = -DBL_MAX;
      colUp[size_t(j)] = DBL_MAX;
    }
  }
  colUp[size_t(n)] = DBL_MAX;
  colUp[size_t(n) + 1] = DBL_MAX;
  // The objective is t alone, so the LP minimises the largest violation over the normalised rows.
  // A positive optimum means that xbar cannot be split into two parts that satisfy both sides of
  // the disjunction.
  obj[size_t(n) + 1] = 1.0;
  std::vector<double> rowLo(static_cast<size_t>(nrows)), rowUp(static_cast<size_t>(nrows));
  for (int r = 0; r < nrows; ++r) {
    rowLo[size_t(r)] = rows[size_t(r)].lo;
    rowUp[size_t(r)] = rows[size_t(r)].up;
  }
  ZqClpModel* model = zqClpNew();
  if (!model) return nullptr;
  if (zqClpLoad(model, ncols, nrows, starts.data(), rowIdx.data(), vals.data(), colLo.data(), colUp.data(),
                obj.data(), rowLo.data(), rowUp.data()) != 0) {
    zqClpDelete(model);
    return nullptr;
  }
  return model;
}

// Appends rows to a loaded model; 0 on success.
int appendRows(ZqClpModel* model, const LiftProjectProblem& p, const std::vector<CglpRow>& rows) {
  const int n = p.n;
  std::vector<int> starts(1, 0), cols;
  std::vector<double> vals, lo, up;
  for (const CglpRow& r : rows) {
    cols.insert(cols.end(), r.cols.begin(), r.cols.end());
    vals.insert(vals.end(), r.vals.begin(), r.vals.end());
    cols.push_back(n);
    vals.push_back(r.lambda);
    if (r.t != 0.0) {
      cols.push_back(n + 1);
      vals.push_back(r.t);
    }
    starts.push_back(int(cols.size()));
    lo.push_back(r.lo);
    up.push_back(r.up);
  }
  return zqClpAddRows(model, int(rows.size()), lo.data(), up.data(), starts.data(), cols.data(), vals.data());
}

}  // namespace

void liftProjectSetTrace(LiftProjectTrace* trace) { tTrace = trace; }

// With y_j = lambda U_j for a held variable, the term a_j y_j becomes a_j U_j lambda, so it goes
// into the lambda coefficient. A coefficient 3 on a variable held at 2 adds 6. The entry itself is
// left in the row; apply this once per row, as a second call would add the amount again.
void liftProjectHoldAtBounds(const LiftProjectProblem& p, CglpRow* row) {
  for (size_t t = 0; t < row->cols.size(); ++t) {
    const int j = row->cols[t];
    if (p.select[size_t(j)] == 0) row->lambda += row->vals[t] * heldValue(p, j);
  }
}

// With y = lambda x1 and xbar - y = (1 - lambda) x2, even rows state a constraint for x1 times
// lambda, and odd rows state it for x2 times 1 - lambda with the constant part moved to the right.
// Apart from the first two rows, the list depends on p and not on k, so row positions mean the
// same thing for each candidate.
std::vector<CglpRow> liftProjectCglp(const LiftProjectProblem& p, int k, double pi0) {
  const double inf = p.bndrange;
  std::vector<CglpRow> rows;
  // Each call pushes exactly one even and one odd row. liftProjectCutFromDuals tells the two sides
  // apart by the parity of the row index, so nothing may push a single row.
  auto pair = [&](CglpRow even, CglpRow odd) {
    liftProjectHoldAtBounds(p, &even);
    liftProjectHoldAtBounds(p, &odd);
    normalise(&even, &odd);
    rows.push_back(std::move(even));
    rows.push_back(std::move(odd));
  };
  // the disjunction x_k <= pi0 or x_k >= pi0 + 1, not normalised
  const double xk = p.xbar[size_t(k)];
  // For xbar_k = 2.4 and pi0 = 2 the two rows read y_k <= 2 lambda and -y_k + 3 lambda >= 0.6. The
  // point y_k = 1.2, lambda = 0.6 meets both with equality and stands for the parts x_k = 2 and
  // x_k = 3.
  rows.push_back(makeRow({k}, {-1.0}, 1.0, pi0, 0.0, DBL_MAX));
  rows.push_back(makeRow({k}, {-1.0}, 1.0, pi0 + 1.0, pi0 + 1.0 - xk, DBL_MAX));
  // active linear constraints: an equality gives an equality pair, a range
  // a pair for each side
  for (const LiftProjectRow& c : p.rows) {
    // Sides beyond bndrange count as missing and yield no rows.
    const bool hasLo = finiteLo(c.lo, inf), hasUp = finiteUp(c.up, inf);
    if (hasLo && hasUp && equalFloats(c.lo, c.up, kEps)) {
      // The two rows add up to 0 = lo - a.xbar: an iterate a little off the
      // equality would leave the CGLP without a point, so the odd row takes
      // xbar on it (the right-hand sides steer the CGLP's objective only;
      // the cut's validity does not rest on them).
      pair(makeRow(c.vars, c.vals, 1.0, -c.lo, 0.0, 0.0), makeRow(c.vars, c.vals, -1.0, c.lo, 0.0, 0.0));
      continue;
    }
    if (hasLo) {
      // For a.x >= 2 with a.xbar = 2.1 the even row is a.y - 2 lambda + t >= 0, and the odd row is
      // -a.y + 2 lambda + t >= -0.1, which is a.(xbar - y) + t >= 2 (1 - lambda) rearranged.
      pair(makeRow(c.vars, c.vals, 1.0, -c.lo, 0.0, DBL_MAX),
           makeRow(c.vars, c.vals, -1.0, c.lo, c.lo - c.value, DBL_MAX));
    }
    if (hasUp) {
      pair(makeRow(c.vars, c.vals, -1.0, c.up, 0.0, DBL_MAX),
           makeRow(c.vars, c.vals, 1.0, -c.up, c.value - c.up, DBL_MAX));
    }
  }
  // bounds of the selected variables
  for (int j = 0; j < p.n; ++j) {
    // Held variables need no bound rows, as their value has been substituted.
    if (p.select[size_t(j)] == 0) continue;
    const double l = p.lo[size_t(j)], u = p.up[size_t(j)], x = p.xbar[size_t(j)];
    // Same form as a linear constraint with the single coefficient 1: the lower bound as x_j >= l,
    // the upper bound as -x_j >= -u.
    if (finiteLo(l, inf)) pair(makeRow({j}, {1.0}, 1.0, -l, 0.0, DBL_MAX), makeRow({j}, {-1.0}, 1.0, l, l - x, DBL_MAX));
    if (finiteUp(u, inf)) pair(makeRow({j}, {-1.0}, 1.0, u, 0.0, DBL_MAX), makeRow({j}, {1.0}, 1.0, -u, x - u, DBL_MAX));
  }
  return rows;
}

// Builds the cut g.x <= beta from the row duals w. Odd rows give the coefficients and right-hand
// side valid on the side x_k >= pi0 + 1, even rows the coefficients for x_k <= pi0. rows must
// match the solved model row for row, and g needs room for n values, which are overwritten.
void liftProjectCutFromDuals(const LiftProjectProblem& p, int k, const std::vector<CglpRow>& rows, const double* w,
                             double* g, double* beta) {
  const int n = p.n;
  std::vector<double> part2(size_t(n), 0.0);
  std::fill(g, g + n, 0.0);
  // The right-hand side comes from the odd rows only. The lambda column has cost 0 and lower bound
  // 0, so at a dual feasible solution the even rows' right-hand side is no larger, and b holds for
  // both sides.
  double b = 0.0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const CglpRow& row = rows[r];
    // Row 0 belongs to the even side but is left out of part2. It touches x_k only, and x_k is
    // neither lifted nor strengthened below, so part2 is not read there in a way that matters.
    if (r % 2 == 1) {
      b -= row.lambda * w[r];
      for (size_t t = 0; t < row.cols.size(); ++t) g[row.cols[t]] += row.vals[t] * w[r];
    } else if (r != 0) {
      for (size_t t = 0; t < row.cols.size(); ++t) part2[size_t(row.cols[t])] -= row.vals[t] * w[r];
    }
  }
  // A variable held at its upper bound is lifted in u_j - x_j, which runs
  // from 0 up like x_j - l_j does for one held at its lower bound.
  for (int j = 0; j < n; ++j) {
    if (p.select[size_t(j)] == 0 && heldAtUpper(p, j)) {
      g[j] = -g[j];
      part2[size_t(j)] = -part2[size_t(j)];
    }
  }
  // lifting to the variables at bounds
  for (int j = 0; j < n; ++j) {
    // In shifted form a held variable is nonnegative, so the smaller of the two coefficients is
    // valid on both sides. For selected variables the y column is free, and its zero reduced cost
    // already makes the two sides agree, x_k aside.
    if (p.select[size_t(j)] == 0) g[j] = std::min(part2[size_t(j)], g[j]);
  }
  // strengthening on the integer variables
  const double w01 = w[0] + w[1];
  // w01 is the total weight on the disjunction and the divisor below; with almost none there is no
  // integrality to exploit, and the lifted coefficients stand.
  if (w01 > 1e-8) {
    for (int j = 0; j < n; ++j) {
      if (j == k || (p.types[size_t(j)] != 1 && p.types[size_t(j)] != 2)) continue;
      if (!(std::abs(w01) > 1.4901161193847656e-08)) continue;  // 2^-26
      // Shifting the disjunction by an integer multiple of x_j keeps it valid, and m is the
      // multiple at which both sides would give the same coefficient; rounding it down and up
      // gives the two choices to compare.
      const double m = (g[j] - part2[size_t(j)]) / w01;
      // The larger coefficient is the stronger one for a nonnegative x_j. With w[0] = w[1] = 0.5,
      // part2 = 0 and g = -0.7, m is -0.7, the choices are 0 - 0.5 and -0.7 - 0, and g rises to
      // -0.5. If both sides agree, the result is unchanged.
      g[j] = std::max(part2[size_t(j)] + std::floor(m) * w[0], g[j] - std::ceil(m) * w[1]);
    }
  }
  // back to the variables at their bounds
  for (int j = 0; j < n; ++j) {
    if (p.select[size_t(j)] != 0) continue;
    if (std::abs(p.lo[size_t(j)] - p.xbar[size_t(j)]) < kNearBound) {
      // b was built for x_j - l_j, so the final coefficient times l_j is added: with g = -0.5 and
      // l = 1, b drops by 0.5. This has to follow the lifting and strengthening, as it must use
      // the coefficient they leave.
      b += g[j] * p.lo[size_t(j)];
    } else if (std::abs(p.up[size_t(j)] - p.xbar[size_t(j)]) < kNearBound) {
      // Here g belongs to u_j - x_j. Expanding g (u_j - x_j) <= b moves g u_j to the right and
      // turns the sign of the coefficient, so b must be updated before g is negated.
      b -= p.up[size_t(j)] * g[j];
      g[j] = -g[j];
    }
  }
  *beta = b;
}

// Solves the CGLP, and while it gains, adds gradient rows at the two part points and solves again.
// Returns 1 when a load, a solve or an append fails. A 0 with *haveCut false means that the
// linearizer could not evaluate, and g and beta must then not be used.
int liftProjectCandidate(const LiftProjectProblem& p, int k, double pi0, std::vector<int>* rowStatus,
                         const LiftProjectLinearizer* lin, std::vector<double>* g, double* beta, bool* haveCut,
                         LiftProjectTrace::Candidate* trace) {
  *haveCut = false;
  std::vector<CglpRow> rows = liftProjectCglp(p, k, pi0);
  if (trace) {
    trace->k = k;
    trace->pi0 = pi0;
    trace->rows = rows;
  }
  ZqClpModel* model = loadCglp(p, rows);
  if (!model) return 1;
  const int n = p.n;
  g->assign(size_t(n), 0.0);
  double previous = 0.0;
  int result = 0;
  for (int J = 1; J <= kMaxSolves; ++J) {
    // Asked anew before each solve so that the rounds share one time budget; the floor of 0.01
    // keeps the limit positive when the time has run out.
    zqClpSetMaxSeconds(model, std::max(0.01, p.remaining ? p.remaining() : p.timeLimit));
    zqClpSetLogLevel(model, -1);
    zqClpSetPrimalTolerance(model, kClpTol);
    zqClpSetDualTolerance(model, kClpTol);
    int rc;
    if (J == 1) {
      // start from the statuses an earlier candidate left (all 0: none)
      const int count = std::min(int(rowStatus->size()), int(rows.size()));
      bool saved = false;
      for (int r = 0; r < count; ++r) saved = saved || (*rowStatus)[size_t(r)] != 0;
      for (int r = 0; saved && r < count; ++r) zqClpSetRowStatus(model, r, (*rowStatus)[size_t(r)]);
      // Only row statuses are carried over. They suit another candidate because the rows behind
      // the first two are the same for each k.
      rc = zqClpInitialDual(model);
    } else {
      // Rows were appended to an optimal basis, which stays dual feasible, so the dual simplex can
      // go on from there.
      rc = zqClpDual(model, 0);
    }
    // A CGLP is feasible and bounded; the dual simplex now and then claims
    // otherwise on one: the primal simplex decides (a time or iteration
    // limit stands).
    if ((rc != 0 || zqClpStatus(model) != 0) && zqClpStatus(model) != 3) {
      rc = J == 1 ? zqClpInitialPrimal(model) : zqClpPrimal(model, 0);
    }
    if (trace) trace->solves = J;
    if (rc != 0 || zqClpStatus(model) != 0) {
      result = 1;
      break;
    }
    const double objective = zqClpObjective(model);
    // Added rows can only raise the minimum, so the difference measures what the last
    // linearization gained. The first solve has nothing to compare with and passes the progress
    // test.
    const double progress = J == 1 ? DBL_MAX : objective - previous;
    previous = objective;
    const double* sol = zqClpPrimalColumns(model);
    const double lambda = sol[n];
    if (trace) trace->t = sol[n + 1];
    // Recomputed after each solve, so leaving the loop below keeps the cut of the latest one.
    liftProjectCutFromDuals(p, k, rows, zqClpDualRows(model), g->data(), beta);
    // A part point at lambda 0 or 1 is undefined: the current cut stands.
    if (J >= kMaxSolves || progress < kMinProgress || !lin || !*lin || lambda <= 0.0 || lambda >= 1.0) {
      *haveCut = true;
      break;
    }
    std::vector<double> x1(static_cast<size_t>(n)), x2(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      // Undoes the scaling so that xbar = lambda x1 + (1 - lambda) x2. For x_k = 2.4, y_k = 1.2
      // and lambda = 0.6 the parts are 1.2 / 0.6 = 2 and 1.2 / 0.4 = 3. The test above excludes
      // lambda at 0 and 1, where a division would fail.
      x1[size_t(j)] = sol[j] / lambda;
      x2[size_t(j)] = (p.xbar[size_t(j)] - sol[j]) / (1.0 - lambda);
    }
    // Only the first solve is kept, before gradient rows are appended: those depend on the
    // candidate's own part points and would mean nothing to the next one.
    if (J == 1) {
      const int count = std::min(int(rowStatus->size()), int(rows.size()));
      for (int r = 0; r < count; ++r) (*rowStatus)[size_t(r)] = zqClpRowStatus(model, r);
    }
    std::vector<CglpRow> added;
    if ((*lin)(x1.data(), x2.data(), &added) != 0) break;  // no cut for this candidate
    // Gradient rows arrive without the substitution that liftProjectCglp applies to its own rows.
    for (CglpRow& r : added) liftProjectHoldAtBounds(p, &r);
    if (!added.empty() && appendRows(model, p, added) != 0) {
      result = 1;
      break;
    }
    // The list has to grow in step with the model, in the same order, because duals are matched to
    // rows by position and sides by parity.
    rows.insert(rows.end(), added.begin(), added.end());
  }
  zqClpDelete(model);
  return result;
}

// ---------------------------------------------------------------------------
// The generator on a node context

namespace {

// What the evaluations at part points change, kept to be written back.
struct SavedState {
  std::vector<double> x, c, grad, jac, lambda, preX, preC, preJac, preGrad, preLambda;
  double obj = 0.0, preObj = 0.0;
  int request = 0, ret = 0;
  template <class T>
  static void keep(std::vector<double>* v, const T* p, int64_t count) {
    // A null array or a count of 0 leaves the vector empty, which back() then takes as nothing to
    // write.
    if (p && count > 0) v->assign(p, p + count);
  }
  static void back(const std::vector<double>& v, double* p) {
    if (p && !v.empty()) std::copy(v.begin(), v.end(), p);
  }
  void save(const ZQ_context* zq) {
    const int n = zq->app_n, m = zq->app_m;
    keep(&x, zq->app_x, n);
    keep(&c, zq->con_values, m);
    keep(&grad, zq->obj_grad, n);
    keep(&jac, zq->jac, zq->app_nnzJ);
    keep(&lambda, zq->lambda, int64_t(n) + m);
    keep(&preX, zq->pre_x, zq->pre_n);
    keep(&preC, zq->pre_c, zq->pre_m);
    keep(&preJac, zq->pre_jac, zq->pre_nnzJ);
    keep(&preGrad, zq->pre_obj_grad, zq->pre_n);
    keep(&preLambda, zq->pre_lambda, int64_t(zq->pre_m) + zq->pre_n);
    obj = zq->obj_value;
    preObj = zq->pre_obj;
    request = zq->request_code;
    ret = zq->return_code;
  }
  void restore(ZQ_context* zq) const {
    back(x, zq->app_x);
    back(c, zq->con_values);
    back(grad, zq->obj_grad);
    back(jac, zq->jac);
    back(lambda, zq->lambda);
    zq->obj_value = obj;
    zq->request_code = 2;
    // Run on the restored application values to bring the presolve state back to the iterate. The
    // saved arrays are copied over its results afterwards, and the application arrays once more,
    // so that the outcome does not rest on what the transform writes.
    presolveTransform(zq, zq->presolve);
    // the presolved arrays as they were, bit for bit
    back(preX, zq->pre_x);
    back(preC, zq->pre_c);
    back(preJac, zq->pre_jac);
    back(preGrad, zq->pre_obj_grad);
    back(preLambda, zq->pre_lambda);
    back(x, zq->app_x);
    back(c, zq->con_values);
    back(grad, zq->obj_grad);
    back(jac, zq->jac);
    back(lambda, zq->lambda);
    zq->obj_value = obj;
    zq->pre_obj = preObj;
    zq->request_code = request;
    zq->return_code = ret;
  }
};

void snapshot(const ZQ_context* zq, std::vector<double>* x, std::vector<double>* c, std::vector<double>* grad,
              std::vector<double>* jac, double* obj) {
  SavedState::keep(x, zq->app_x, zq->app_n);
  SavedState::keep(c, zq->con_values, zq->app_m);
  SavedState::keep(grad, zq->obj_grad, zq->app_n);
  SavedState::keep(jac, zq->jac, zq->app_nnzJ);
  *obj = zq->obj_value;
}

// Evaluates the model at the presolved point x: the presolved constraint
// values and Jacobian are left in pre_c and pre_jac. A failed evaluation is
// tried once more at x clipped to the variable bounds; false when that
// fails too.
bool evaluateAt(ZQ_context* zq, const double* x) {
  const int n = zq->pre_n;
  const int request = zq->request_code, ret = zq->return_code;
  // A copy, because the point is clipped for the second attempt and x may come from the caller's
  // problem data.
  std::vector<double> point(x, x + n);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The evaluation works on the application's variables, so the presolved point is first mapped
    // back, and after success the results are mapped forward into the presolved arrays. The
    // context stays at this point; putting the iterate back is left to SavedState.
    std::copy(point.begin(), point.end(), zq->pre_x);
    zq->request_code = 2;
    presolveUntransform(zq, zq->presolve);
    const int ok = callbackForFCGA(zq, zq->app_x, zq->lambda, &zq->obj_value, zq->con_values, zq->obj_grad, zq->jac,
                                   nullptr, nullptr, zq->user_params);
    if (tTrace) ++tTrace->evaluations;
    if (ok) {
      presolveTransform(zq, zq->presolve);
      // The request and return codes are put back on success and on failure, so a failed trial
      // point does not show as the solver's own status.
      zq->request_code = request;
      zq->return_code = ret;
      return true;
    }
    zq->request_code = request;
    zq->return_code = ret;
    for (int j = 0; j < n; ++j) point[size_t(j)] = std::min(std::max(point[size_t(j)], zq->pre_xLoBnds[j]), zq->pre_xUpBnds[j]);
  }
  return false;
}

bool constraintScaling(const ZQ_context* zq) {
  return zq->opt.scale != optWord("scale", "no") && zq->scale_factors != nullptr;
}

// The activity code of each presolved constraint from the rows of the final
// interior-point iterate: 1 active linear, 2 active nonlinear (convex), 0
// otherwise. A row is near when its distance from its bound, over the
// constraint's scaling factor, is below 0.3 max(feastol, largest distance
// of an inequality row) and its multiplier is not 0.
std::vector<int> activeCodes(ZQ_context* zq) {
  const ZqBarrier* b = zq->bar;
  const int m = zq->pre_m;
  std::vector<int> code(size_t(m), 0);
  const int rows = b->numEqRows + b->numIneqRows;
  auto measure = [&](int r) {
    // An equality row is measured by its residual. An inequality row adds its slack, stored behind
    // the numBarVars variables in the order of the inequality rows.
    if (r < b->numEqRows) return std::abs(b->cB[r]);
    return std::abs(b->cB[r] + b->xB[b->numBarVars + r - b->numEqRows]);
  };
  double tau = zq->opt.feastol;
  for (int r = b->numEqRows; r < rows; ++r) tau = std::max(tau, measure(r));
  // With feastol 1e-6 and a largest inequality distance of 0.01, rows closer than 0.003 count as
  // near.
  tau *= 0.3;
  const bool convex = zq->pclass.isConvex == 1 || zq->pclass.isSOCP != 0;
  const double inf = zq->opt.bndrange;
  std::vector<int> iw1(size_t(std::max(zq->app_n, 1))), iw2(size_t(std::max(zq->app_n, 1)));
  for (int r = 0; r < rows; ++r) {
    const int i = b->rowCon[r];
    if (i < 0 || i >= m) continue;
    // The factor only ever shrinks the distance; factors below 1 are treated as 1.
    const double d = constraintScaling(zq) ? std::max(1.0, zq->scale_factors[i]) : 1.0;
    const bool near = measure(r) / d < tau && std::abs(b->lambdaB[r]) > 0.0;
    const int type = zq->pre_con_types[i];
    int c = 0;
    if (type == 1) {
      c = near ? 1 : 0;
    } else if (r < b->numEqRows) {
      c = convex && near ? 2 : 0;
    } else if (convex) {
      // In a convex model a nonlinear inequality is taken whether or not it is near its bound,
      // since its gradient rows are valid wherever they are built.
      c = 2;
    } else if (type == 2) {
      // a quadratic row counts when its own terms are convex in its sense
      const int a = zq->pre_to_app_con ? zq->pre_to_app_con[i] : i;
      const ZqQuad* quad = zq->model ? zq->model->quad : nullptr;
      if (quad && quad->con_row_ptr && a >= 0 && a < zq->app_m && quad->con_row_ptr[a] < quad->con_row_ptr[a + 1]) {
        // A finite lower bound asks for a concave body, otherwise a convex one is needed.
        const int concave = zq->con_lo_bnds[a] > -inf ? 1 : 0;
        c = quadTermsPosSemiDef(zq, quad, quad->con_row_ptr[a], quad->con_row_ptr[a + 1], concave, iw1.data(),
                                iw2.data())
                ? 2
                : 0;
      }
    }
    code[size_t(i)] = c;
  }
  return code;
}

// The presolved index of each application variable (-1 removed).
int preIndex(const ZQ_context* zq, int j) { return zq->app_to_pre_var ? zq->app_to_pre_var[j] : j; }

}  // namespace

// Returns 0 to go on and -3 to refuse. Among removed variables only those taken out as singleton
// or doubleton are accepted; without removal records there is nothing to object to.
int liftProjectRefusal(const ZQ_context* zq) {
  const ZqBarrier* b = zq->bar;
  if (b && (b->numCones > 0 || b->numPenVars > 0 || b->numRelaxEq > 0 || b->numFixRows > 0 ||
            b->numConicQuadCons > 0)) {
    return -3;
  }
  if (!zq->var_removed || !zq->var_remove_reason) return 0;
  for (int j = 0; j < zq->app_n; ++j) {
    if (!zq->var_removed[j]) continue;
    const int why = zq->var_remove_reason[j];
    if (why != kRemovedSingletonVar && why != kRemovedDoubleton) return -3;
  }
  return 0;
}

// Runs one candidate and stores its cut. Returns 1 when the candidate failed, which ends the
// caller's loop; a cut that is missing, rejected by sparsify_GGMI or without room in the buffer
// gives 0, so the next candidate is still tried.
int process_LiftProject(ZQ_context* zq, LiftProjectRun* run, int k, double pi0) {
  const LiftProjectProblem& p = run->problem;
  const int n = p.n;
  const double inf = p.bndrange;
  LiftProjectLinearizer lin = [&](const double* x1, const double* x2, std::vector<CglpRow>* out) -> int {
    // gradient rows of the active nonlinear constraints at x1, then at x2
    std::vector<std::vector<std::pair<int, double>>> grad1, grad2;
    std::vector<double> val1, val2;
    auto gather = [&](const double* x, std::vector<std::vector<std::pair<int, double>>>* grad,
                      std::vector<double>* val) {
      if (!evaluateAt(zq, x)) return false;
      std::vector<int> slot(size_t(zq->pre_m), -1);
      // Maps a constraint index to its place in run->nonlinear, so that one pass over the Jacobian
      // collects all gradients.
      for (size_t q = 0; q < run->nonlinear.size(); ++q) slot[size_t(run->nonlinear[q])] = int(q);
      grad->assign(run->nonlinear.size(), {});
      for (int64_t e = 0; e < zq->pre_nnzJ; ++e) {
        const int s = slot[size_t(zq->pre_jac_index_cons[e])];
        if (s >= 0) (*grad)[size_t(s)].push_back({zq->pre_jac_index_vars[e], zq->pre_jac[e]});
      }
      val->resize(run->nonlinear.size());
      for (size_t q = 0; q < run->nonlinear.size(); ++q) (*val)[q] = zq->pre_c[run->nonlinear[q]];
      return true;
    };
    // The second evaluation overwrites pre_c and pre_jac, which is why gather copies values and
    // gradients out each time.
    if (!gather(x1, &grad1, &val1) || !gather(x2, &grad2, &val2)) return 1;
    for (size_t q = 0; q < run->nonlinear.size(); ++q) {
      const int i = run->nonlinear[q];
      const double cl = zq->pre_con_lo_bnds[i], cu = zq->pre_con_up_bnds[i];
      // The lower side is used whenever it is finite, the upper side otherwise.
      const bool lower = cl > -inf;
      if (!lower && !(cu < inf)) continue;
      double gx1 = 0.0, gx2 = 0.0, gxbar = 0.0;
      CglpRow even, odd;
      for (auto [j, v] : grad1[q]) {
        gx1 += v * x1[j];
        even.cols.push_back(j);
        even.vals.push_back(lower ? v : -v);
      }
      for (auto [j, v] : grad2[q]) {
        gx2 += v * x2[j];
        gxbar += v * p.xbar[size_t(j)];
        odd.cols.push_back(j);
        odd.vals.push_back(lower ? -v : v);
      }
      if (lower) {
        // From c(x1) + grad.(x - x1) >= cl, multiplied by lambda. The odd row is the same at x2
        // with 1 - lambda, which leaves a constant for its right-hand side.
        even.lambda = val1[q] - cl - gx1;
        odd.lambda = gx2 - (val2[q] - cl);
        odd.lo = -(val2[q] - cl) + (gx2 - gxbar);
      } else {
        // For x^2 <= 4 at x1 = 3 the value is 9 and the gradient 6, so lambda gets 4 - 9 + 18 =
        // 13. The row -6 y + 13 lambda + t >= 0 says x <= 13/6, the tangent's bound.
        even.lambda = cu - val1[q] + gx1;
        odd.lambda = -(cu - val2[q]) - gx2;
        odd.lo = -(cu - val2[q]) - (gx2 - gxbar);
      }
      even.lo = 0.0;
      even.up = DBL_MAX;
      odd.up = DBL_MAX;
      even.t = 1.0;
      odd.t = 1.0;
      out->push_back(std::move(even));
      out->push_back(std::move(odd));
    }
    return 0;
  };
  std::vector<double> g;
  double beta = 0.0;
  bool haveCut = false;
  LiftProjectTrace::Candidate* tr = nullptr;
  if (tTrace) {
    tTrace->candidates.emplace_back();
    tr = &tTrace->candidates.back();
  }
  // Without nonlinear constraints no linearizer is passed, and the candidate ends after its first
  // solve.
  const int rc = liftProjectCandidate(p, k, pi0, &run->rowStatus, run->nonlinear.empty() ? nullptr : &lin, &g,
                                      &beta, &haveCut, tr);
  if (rc != 0) return 1;
  if (!haveCut) return 0;
  GgmiProblem gp;
  gp.n = n;
  gp.lo = p.lo.data();
  gp.up = p.up.data();
  gp.types = p.types.data();
  gp.bndrange = inf;
  if (sparsify_GGMI(gp, g.data()) != 0) return 0;
  ZqCutBuffer& buf = zq->mip.liftproject_cuts;
  if (buf.count >= buf.capacity) return 0;
  double* slot = cutBufferNextSlot(&buf);
  for (int j = 0; j < zq->app_n; ++j) {
    // The cut is computed over presolved variables and stored over the application's; removed
    // variables have no coefficient to copy.
    const int i = preIndex(zq, j);
    if (i >= 0) slot[j] = g[size_t(i)];
  }
  cutBufferCommit(&buf, beta);
  if (tr) tr->stored = 1;
  return 0;
}

// Returns 1 when input is lacking, no constraint is active or a step fails, -1 when scaling or the
// lack of candidates leaves nothing to do, and -3 on refusal. The early returns come before the
// first evaluation, so they need no restore.
int postprocess_LiftProjectF(ZQ_context* zq) {
  const ZqBarrier* b = zq->bar;
  if (!b || !b->cB || !b->xB || !b->lambdaB || !b->rowCon || !zq->pre_x || zq->pre_n <= 0) return 1;
  if (liftProjectRefusal(zq) != 0) return -3;
  SavedState saved;
  saved.save(zq);
  if (tTrace) snapshot(zq, &tTrace->xIn, &tTrace->cIn, &tTrace->gradIn, &tTrace->jacIn, &tTrace->objIn);
  const int n = zq->pre_n, m = zq->pre_m;
  if (zq->var_scaling_given || zq->var_scale_factors || zq->var_scale_centers) return -1;

  LiftProjectRun run;
  LiftProjectProblem& p = run.problem;
  p.n = n;
  p.bndrange = zq->opt.bndrange;
  p.xbar.assign(zq->pre_x, zq->pre_x + n);
  p.lo.assign(zq->pre_xLoBnds, zq->pre_xLoBnds + n);
  p.up.assign(zq->pre_xUpBnds, zq->pre_xUpBnds + n);
  p.types.assign(size_t(n), 0);
  // The model's types: a node context of the sequential search relaxes its
  // own variables to continuous and keeps the model's beside them.
  const int* types = zq->mip.parent_var_types ? zq->mip.parent_var_types : zq->var_types;
  for (int j = 0; j < zq->app_n; ++j) {
    const int i = preIndex(zq, j);
    if (i >= 0 && i < n && types) p.types[size_t(i)] = types[j];
  }
  // Codes: 0 is held at a bound, 1 a candidate with a disjunction of its own, 2 a variable away
  // from both bounds that gets a free column but no disjunction.
  p.select.assign(size_t(n), 0);
  int candidates = 0;
  for (int j = 0; j < n; ++j) {
    if (ggmiCandidate(p.types[size_t(j)], p.xbar[size_t(j)])) {
      p.select[size_t(j)] = 1;
      ++candidates;
    }
  }
  if (candidates == 0) return -1;

  run.active = activeCodes(zq);
  bool any = false;
  for (int i = 0; i < m; ++i) any = any || run.active[size_t(i)] == 1 || run.active[size_t(i)] == 2;
  if (!any) return 1;
  for (int j = 0; j < n; ++j) {
    // Must follow the candidate test, since it only looks at variables still at 0. With bounds 0
    // and 10, xbar = 9.995 stays 0 and is held at 10, while xbar = 4 becomes 2.
    if (p.select[size_t(j)] == 0 && std::abs(p.up[size_t(j)] - p.xbar[size_t(j)]) > kNearBound &&
        std::abs(p.xbar[size_t(j)] - p.lo[size_t(j)]) > kNearBound) {
      p.select[size_t(j)] = 2;
    }
  }
  // One slot per candidate is enough, as each stores at most one cut.
  cutBufferResize(zq, &zq->mip.liftproject_cuts, candidates);

  // the constraint values and the Jacobian at the iterate itself, so that
  // each linear body's constant is known
  int result = 0;
  if (!evaluateAt(zq, p.xbar.data())) {
    result = 1;
  } else {
    run.conValues.assign(zq->pre_c, zq->pre_c + m);
    std::vector<std::vector<std::pair<int, double>>> entries(static_cast<size_t>(m));
    for (int64_t e = 0; e < zq->pre_nnzJ; ++e) {
      const int i = zq->pre_jac_index_cons[e];
      if (run.active[size_t(i)] == 1 && zq->pre_con_types[i] == 1) {
        entries[size_t(i)].push_back({zq->pre_jac_index_vars[e], zq->pre_jac[e]});
      }
    }
    const double inf = p.bndrange;
    for (int i = 0; i < m; ++i) {
      if (run.active[size_t(i)] == 2 && zq->pre_con_types[i] != 1) run.nonlinear.push_back(i);
      if (run.active[size_t(i)] != 1 || zq->pre_con_types[i] != 1) continue;
      LiftProjectRow row;
      double ax = 0.0;
      for (auto [j, v] : entries[size_t(i)]) {
        row.vars.push_back(j);
        row.vals.push_back(v);
        ax += v * p.xbar[size_t(j)];
      }
      // The value at xbar less the linear terms is the body's constant. For 2x + 3 at x = 4 that
      // is 11 - 8 = 3, and a bound of 5 becomes 2 on the terms alone.
      const double constant = run.conValues[size_t(i)] - ax;
      const double cl = zq->pre_con_lo_bnds[i], cu = zq->pre_con_up_bnds[i];
      row.lo = cl > -inf ? cl - constant : -DBL_MAX;
      row.up = cu < inf ? cu - constant : DBL_MAX;
      row.value = ax;
      if (row.vars.empty()) continue;
      p.rows.push_back(std::move(row));
    }
    // Shared by all candidates, and all 0 until one of them saves its statuses.
    run.rowStatus.assign(size_t(2 + 2 * m + 4 * n), 0);
    p.remaining = [zq] { return clpTimeLimit(zq); };
    for (int j = 0; j < n && result == 0; ++j) {
      if (p.select[size_t(j)] != 1) continue;
      // Type 2 is split at 0 and 1; other candidates at the integers around xbar, so 2.4 gives x
      // <= 2 or x >= 3.
      const double pi0 = p.types[size_t(j)] == 2 ? 0.0 : std::floor(p.xbar[size_t(j)]);
      result = process_LiftProject(zq, &run, j, pi0);
    }
  }
  // Reached after failures too, so the caller finds the iterate in place whatever the result.
  saved.restore(zq);
  if (tTrace) {
    tTrace->rowStatus = run.rowStatus;
    snapshot(zq, &tTrace->xOut, &tTrace->cOut, &tTrace->gradOut, &tTrace->jacOut, &tTrace->objOut);
  }
  return result;
}
