// The presolved arrays of the active-set method and their maps to the
// host's arrays. The presolve keeps every variable and constraint in their
// host order; a maximisation is turned into the minimisation of the
// negated objective here, with multipliers of the opposite sign.
#include "active/presolved_view.h"

#include <algorithm>
#include <cmath>

#include "active/active_block.h"
#include "core/context.h"
#include "runtime/alloc.h"

namespace {

double sigma(const ZQ_context* zq) { return zq->obj_goal == 1 ? -1.0 : 1.0; }

void copyScaled(const double* src, double* dst, int64_t count, double s) {
  if (!src || !dst) return;
  for (int64_t k = 0; k < count; ++k) dst[k] = s * src[k];
}

}  // namespace

int asBoundType(double lo, double up, double big) {
  const bool l = lo > -big;
  const bool u = up < big;
  if (l && u) return lo == up ? 4 : 3;
  if (l) return 1;
  if (u) return 2;
  return 0;
}

const int* asJacVars(const ZQ_context* zq) { return zq->jac_index_vars; }
const int* asJacCons(const ZQ_context* zq) { return zq->jac_index_cons; }
const double* asXLo(const ZQ_context* zq) { return zq->pre_xLoBnds ? zq->pre_xLoBnds : zq->app_xLoBnds; }
const double* asXUp(const ZQ_context* zq) { return zq->pre_xUpBnds ? zq->pre_xUpBnds : zq->app_xUpBnds; }
const double* asCLo(const ZQ_context* zq) { return zq->pre_con_lo_bnds ? zq->pre_con_lo_bnds : zq->con_lo_bnds; }
const double* asCUp(const ZQ_context* zq) { return zq->pre_con_up_bnds ? zq->pre_con_up_bnds : zq->con_up_bnds; }

void asViewBuild(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int n = zq->pre_n, m = zq->pre_m;
  zqAlloc(zq, &a->px, std::max(n, 1));
  zqAlloc(zq, &a->pgrad, std::max(n, 1));
  zqAlloc(zq, &a->pc, std::max(m, 1));
  zqAlloc(zq, &a->pjac, std::max<int64_t>(zq->pre_nnzJ, 1));
  zqAlloc(zq, &a->plambda, std::max(m + n, 1));
  zqAlloc(zq, &a->conType, std::max(m, 1));
  zqAlloc(zq, &a->conLinear, std::max(m, 1));
  zqAlloc(zq, &a->varType, std::max(n, 1));
  const double big = zq->opt.bndrange;
  const double* cLo = asCLo(zq);
  const double* cUp = asCUp(zq);
  for (int i = 0; i < m; ++i) {
    a->conType[i] = asBoundType(cLo[i], cUp[i], big);
    const int* types = zq->pre_con_types ? zq->pre_con_types : zq->con_types;
    a->conLinear[i] = types && types[i] == 1 ? 1 : 0;
  }
  const double* xLo = asXLo(zq);
  const double* xUp = asXUp(zq);
  for (int j = 0; j < n; ++j) a->varType[j] = asBoundType(xLo[j], xUp[j], big);
  asFromHost(zq, kAsPoint | kAsValues | kAsDerivs | kAsLambda);
}

void asToHost(ZQ_context* zq, unsigned what) {
  ZqActiveSet* a = zq->act;
  const int n = zq->pre_n, m = zq->pre_m;
  if (what & kAsPoint) copyScaled(a->px, zq->app_x, n, 1.0);
  if (what & kAsValues) {
    zq->obj_value = sigma(zq) * a->pobj;
    copyScaled(a->pc, zq->con_values, m, 1.0);
  }
  if (what & kAsDerivs) {
    copyScaled(a->pgrad, zq->obj_grad, n, sigma(zq));
    copyScaled(a->pjac, zq->jac, zq->pre_nnzJ, 1.0);
  }
  if (what & kAsLambda) copyScaled(a->plambda, zq->lambda, int64_t(m) + n, sigma(zq));
}

void asFromHost(ZQ_context* zq, unsigned what) {
  ZqActiveSet* a = zq->act;
  const int n = zq->pre_n, m = zq->pre_m;
  if (what & kAsPoint) copyScaled(zq->app_x, a->px, n, 1.0);
  if (what & kAsValues) {
    a->pobj = sigma(zq) * zq->obj_value;
    copyScaled(zq->con_values, a->pc, m, 1.0);
  }
  if (what & kAsDerivs) {
    copyScaled(zq->obj_grad, a->pgrad, n, sigma(zq));
    copyScaled(zq->jac, a->pjac, zq->pre_nnzJ, 1.0);
  }
  if (what & kAsLambda) copyScaled(zq->lambda, a->plambda, int64_t(m) + n, sigma(zq));
}

double asObjToApp(const ZQ_context* zq, double f) { return sigma(zq) * f; }
