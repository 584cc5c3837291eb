// The active-set method's presolved arrays and their passage through the
// presolve's transform maps. The method keeps its own copies, so that a map
// of the host's values (which merges the two multipliers of a split range
// row and rescales in place) never disturbs its iterate.
#include "active/presolved_view.h"

#include <algorithm>

#include "active/active_block.h"
#include "core/context.h"
#include "presolve/maps.h"
#include "presolve/presolved_problem.h"
#include "runtime/alloc.h"

namespace {

// Request code under which the transform maps the gradient and Jacobian.
constexpr int kGradientRequest = 2;

void copyIf(const double* src, double* dst, int64_t count) {
  if (src && dst && count > 0) std::copy(src, src + count, dst);
}

}  // namespace

const int* asJacVars(const ZQ_context* zq) {
  return zq->pre_jac_index_vars ? zq->pre_jac_index_vars : zq->jac_index_vars;
}
const int* asJacCons(const ZQ_context* zq) {
  return zq->pre_jac_index_cons ? zq->pre_jac_index_cons : zq->jac_index_cons;
}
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
  const int* types = zq->pre_con_types ? zq->pre_con_types : zq->con_types;
  for (int i = 0; i < m; ++i) {
    a->conType[i] = presolveBoundCode(cLo[i], cUp[i], big);
    a->conLinear[i] = types && types[i] == 1 ? 1 : 0;
  }
  const double* xLo = asXLo(zq);
  const double* xUp = asXUp(zq);
  for (int j = 0; j < n; ++j) a->varType[j] = presolveBoundCode(xLo[j], xUp[j], big);
  copyIf(zq->pre_x, a->px, n);
  a->pobj = zq->pre_obj;
  copyIf(zq->pre_c, a->pc, m);
  copyIf(zq->pre_obj_grad, a->pgrad, n);
  copyIf(zq->pre_jac, a->pjac, zq->pre_nnzJ);
  copyIf(zq->pre_lambda, a->plambda, int64_t(m) + n);
}

void asToPre(ZQ_context* zq) {
  const ZqActiveSet* a = zq->act;
  const int n = zq->pre_n, m = zq->pre_m;
  copyIf(a->px, zq->pre_x, n);
  copyIf(a->plambda, zq->pre_lambda, int64_t(m) + n);
  copyIf(a->pc, zq->pre_c, m);
  zq->pre_obj = a->pobj;
}

void asToHost(ZQ_context* zq, unsigned what) {
  ZqActiveSet* a = zq->act;
  asToPre(zq);
  // The untransform works in place on the presolved point and multipliers;
  // they are put back from the method's copies afterwards.
  presolveUntransform(zq, zq->presolve);
  if (what & kAsValues) {
    zq->obj_value = presolveObjPreToApp(zq, a->pobj);
    if (zq->con_values) presolveCPreToApp(zq, a->pc, zq->con_values);
  }
  asToPre(zq);
}

void asFromHost(ZQ_context* zq, unsigned what) {
  ZqActiveSet* a = zq->act;
  const int n = zq->pre_n, m = zq->pre_m;
  const int saved = zq->request_code;
  if (what & kAsDerivs) zq->request_code = kGradientRequest;
  presolveTransform(zq, zq->presolve);
  zq->request_code = saved;
  if (what & kAsPoint) copyIf(zq->pre_x, a->px, n);
  if (what & kAsValues) {
    a->pobj = zq->pre_obj;
    copyIf(zq->pre_c, a->pc, m);
  }
  if (what & kAsDerivs) {
    copyIf(zq->pre_obj_grad, a->pgrad, n);
    copyIf(zq->pre_jac, a->pjac, zq->pre_nnzJ);
  }
  if (what & kAsLambda) copyIf(zq->pre_lambda, a->plambda, int64_t(m) + n);
  // The context's presolved arrays hold the method's iterate again.
  asToPre(zq);
}

double asObjToApp(ZQ_context* zq, double f) { return presolveObjPreToApp(zq, f); }
