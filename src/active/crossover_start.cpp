// Start of a crossover after the barrier.
#include "active/crossover_start.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

#include "active/active_block.h"
#include "active/presolved_view.h"
#include "core/context.h"
#include "core/output.h"
#include "eval/measures.h"
#include "linalg/sparse_convert.h"
#include "runtime/alloc.h"

namespace {

// Largest slack, in absolute terms, at which a row or bound still counts as active.
constexpr double kSlackTol = 1e-4;
// A multiplier above this size makes a row or bound active even when its slack is large.
constexpr double kMultTol = 1e-3;

// One seam for the whole process, shared by all contexts; atomic because it may be set while
// another thread solves.
std::atomic<void (*)(ZQ_context*)> g_setSeam{nullptr};

}  // namespace

// Equalities enter first, then inequalities, then bounds, and each loop stops once n members are
// in. wmark holds a row's 1-based place in the set, 0 outside it: one equality and one active
// inequality get 1 and 2.
void crossoverActiveSet(ZQ_context* zq, double* rowNorms) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  computeMatrixRowNorms1(zq, a->rows, a->lp_nnzJ, a->jval, a->jrow, a->jcol, rowNorms);
  std::fill(a->wmark, a->wmark + a->rows, 0);
  std::fill(a->bnd_mark, a->bnd_mark + n, 0);
  int total = 0, eq = 0, ineq = 0, bnds = 0;
  for (int r = 0; r < a->mE && total < n; ++r) {
    a->wmark[r] = ++total;
    ++eq;
  }
  for (int i = 0; i < a->m && total < n; ++i) {
    const int t = a->conType[i];
    if (t == 4 || t == 0) continue;
    // con2row is 1-based, so 0 turns into -1 here and means that the constraint has no row.
    int r = a->con2row[i] - 1;
    if (r < 0) continue;
    // A constraint of type 3 has two neighbouring rows. Only the one with the smaller slack can
    // enter, the first on a tie: slacks 5 and 0 pick the second.
    if (t == 3 && a->c[r + 1] < a->c[r]) ++r;
    // A violated row has a negative slack and so passes the slack test too.
    const bool active =
        rowNorms[r] <= 0 || a->c[r] <= kSlackTol || std::fabs(a->plambda[i]) > kMultTol;
    if (active) {
      a->wmark[r] = ++total;
      ++ineq;
    }
  }
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  for (int j = 0; j < n && total < n; ++j) {
    // The bound multipliers follow the m constraint multipliers in plambda.
    const double x = a->x[j], z = std::fabs(a->plambda[a->m + j]);
    int mark = 0;
    switch (a->varType[j]) {
      case 1: mark = (x - xL[j] <= kSlackTol || z > kMultTol) ? -1 : 0; break;
      case 2: mark = (xU[j] - x <= kSlackTol || z > kMultTol) ? 1 : 0; break;
      case 3:
        // With two bounds the nearer one is marked, the lower on a tie: bounds 0 and 10 with x at
        // 4 and a large multiplier give -1.
        if (std::min(xU[j] - x, x - xL[j]) <= kSlackTol || z > kMultTol) mark = xU[j] - x < x - xL[j] ? 1 : -1;
        break;
      // A fixed variable carries the working set's own mark for a fixed
      // bound, so that its multiplier keeps its sign.
      case 4: mark = -2; break;
      default: break;
    }
    if (mark) {
      a->bnd_mark[j] = mark;
      ++total;
      ++bnds;
    }
  }
  a->nwork = total;
  a->neqw = eq;
  a->nineqw = ineq;
  a->nbnds = bnds;
}

// A step within the radius in every component changes a linearised row by at most radius times its
// 1-norm. Slack 2 and norm 4 give 0.45, so the row moves by at most 1.8.
double crossoverDeltaLP(ZQ_context* zq, const double* rowNorms) {
  ZqActiveSet* a = zq->act;
  double radius = DBL_MAX;
  for (int r = a->mE; r < a->rows; ++r) {
    if (a->wmark[r] || rowNorms[r] <= 0) continue;
    radius = std::min(radius, 0.9 * a->c[r] / rowNorms[r]);
  }
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  for (int j = 0; j < a->n; ++j) {
    if (a->bnd_mark[j]) continue;
    const double x = a->x[j];
    switch (a->varType[j]) {
      case 1: radius = std::min(radius, 0.9 * (x - xL[j])); break;
      case 2: radius = std::min(radius, 0.9 * (xU[j] - x)); break;
      case 3: radius = std::min(radius, 0.9 * std::min(xU[j] - x, x - xL[j])); break;
      default: break;
    }
  }
  // The cap serves the case of nothing inactive, where the radius is still DBL_MAX. The floor
  // keeps it positive when a full working set left out a row with no slack.
  radius = std::max(std::min(radius, 1e12), 1e-10);
  // Applied last, so a long barrier step overrides the limits above: radius 0.45 with a step of
  // 0.5 gives 0.6.
  return std::max(radius, 1.2 * zq->drv.bar_max_step);
}

void crossoverHandOver(ZQ_context* zq, double r) {
  ZqActiveSet* a = zq->act;
  const ZqDriverState& d = zq->drv;
  const int n = a->n;
  // A MIP node whose barrier ended infeasible, and a context that skips the
  // postsolve, let the first LP choose the working set.
  const bool mipBelow = zq->role[kZqRoleMipSub] && d.saved_bar_rc <= -200;
  if (!mipBelow && !zq->mip.skip_postsolve) {
    a->delta_lp = r;
    // crossoverActiveSet stops at n members, so a larger set can only come from a change made
    // after it.
    if (a->nwork > n) {
      a->fixed_ws = 0;
      if (zq->opt.bar_maxcrossit < 2) {
        zq->request_code = 5;
        a->cross_gave_up = 1;
        if (zq->opt.outlev > 1) zql_printf(zq, "Crossover mode unable to improve solution\n");
      }
    } else {
      a->fixed_ws = 1;
    }
  } else {
    a->fixed_ws = 0;
    a->delta_lp = std::max(r, 1e-5);
  }
  // The box of half-width delta_lp has its corners at sqrt(n) times that, which is 0.8 of delta: n
  // 4 and delta_lp 0.4 give delta 1.
  a->delta = std::sqrt(double(n)) * a->delta_lp / 0.8;
}

// The barrier's result is stored before anything else, so it is there to fall back on if the
// hand-over gives up.
void crossoverStart(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  ZqDriverState& d = zq->drv;
  d.cross_iters = 0;
  storeBestSolution(zq, zq->app_x, zq->lambda, zq->con_values, zq->obj_grad, zq->jac, d.feas_error, d.opt_error,
                    zq->obj_value);
  ZqWork<double> norms(zq, std::max(a->rows, 1));
  crossoverActiveSet(zq, norms.get());
  // The pointer is read once, so switching the seam off meanwhile cannot turn the tested pointer
  // into a null call.
  if (auto* seam = g_setSeam.load()) seam(zq);
  crossoverHandOver(zq, crossoverDeltaLP(zq, norms.get()));
}

void crossoverSetSeam(void (*fn)(ZQ_context* zq)) { g_setSeam.store(fn); }
