// Start of a crossover after the barrier.
#include "active/crossover_start.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_block.h"
#include "active/presolved_view.h"
#include "core/context.h"
#include "linalg/sparse_convert.h"

namespace {

constexpr double kSlackTol = 1e-4;
constexpr double kMultTol = 1e-3;

}  // namespace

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
    int r = a->con2row[i] - 1;
    if (r < 0) continue;
    if (t == 3 && a->c[r + 1] < a->c[r]) ++r;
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
    const double x = a->x[j], z = std::fabs(a->plambda[a->m + j]);
    int mark = 0;
    switch (a->varType[j]) {
      case 1: mark = (x - xL[j] <= kSlackTol || z > kMultTol) ? -1 : 0; break;
      case 2: mark = (xU[j] - x <= kSlackTol || z > kMultTol) ? 1 : 0; break;
      case 3:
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
  radius = std::max(std::min(radius, 1e12), 1e-10);
  return std::max(radius, 1.2 * zq->drv.bar_max_step);
}
