// Getters of the older interface: statistics counters, the solution, values
// at the final point and the final errors. They check only the context and
// never record an error, so they keep answering on a context in the error
// state; each copies exactly the count the context holds.
#include <cstdint>

#include "core/context.h"
#include "core/entry_checks.h"
#include "zoquel.h"
#include "options/option_rows.h"

namespace {

constexpr double kBadContextValue = -516.0;

template <class Read>
int readCounter(ZQ_context* zq, const char* fn, Read&& read) {
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  return read();
}

void copyValues(double* dst, const double* src, int64_t count) {
  for (int64_t k = 0; k < count; ++k) dst[k] = src[k];
}

// Copies the context's array `values` [count] to out, both read only after
// the context check; -517 for a NULL out (only returned), nothing copied
// when the context holds no such array.
int copyOut(ZQ_context* zq, const char* fn, double* out, double* ZQ_context::*values,
            int64_t (*count)(const ZQ_context*)) {
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  if (!out) return ZQ_RC_NULL_POINTER;
  if (const double* src = zq->*values) copyValues(out, src, count(zq));
  return 0;
}

// An error divided by its scale; before a solve the scale is still 0 and
// the error itself is given.
double relative(double error, double scale) { return scale > 0.0 ? error / scale : error; }

}  // namespace

int ZQL_get_number_FC_evals(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_FC_evals", [&] { return zq->num_fc_evals; });
}
int ZQL_get_number_GA_evals(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_GA_evals", [&] { return zq->num_ga_evals; });
}
int ZQL_get_number_H_evals(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_H_evals", [&] { return zq->num_h_evals; });
}
int ZQL_get_number_HV_evals(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_HV_evals", [&] { return zq->num_hv_evals; });
}
int ZQL_get_number_iters(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_iters", [&] { return zq->num_iters; });
}
int ZQL_get_number_major_iters(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_major_iters", [&] { return zq->num_iters; });
}
int ZQL_get_number_minor_iters(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_minor_iters", [&] { return zq->num_minor_iters; });
}
int ZQL_get_number_cg_iters(ZQ_context_ptr zq) {
  return readCounter(zq, "ZQL_get_number_cg_iters", [&] { return zq->num_cg_iters; });
}

int ZQL_get_solution(ZQ_context_ptr zq, int* status, double* obj, double* x, double* lambda) {
  if (zql_magic_check(zq, 0, "ZQL_get_solution")) return ZQ_RC_BAD_CONTEXT;
  if (status) *status = zq->return_code;
  if (obj) *obj = zq->obj_value;
  if (x && zq->app_x) copyValues(x, zq->app_x, zq->app_n);
  if (lambda && zq->lambda) copyValues(lambda, zq->lambda, int64_t(zq->app_m) + zq->app_n);
  return 0;
}

int ZQL_get_constraint_values(ZQ_context_ptr zq, double* c) {
  return copyOut(zq, "ZQL_get_constraint_values", c, &ZQ_context::con_values,
                 [](const ZQ_context* z) { return int64_t(z->app_m); });
}

int ZQL_get_objgrad_values(ZQ_context_ptr zq, double* objGrad) {
  return copyOut(zq, "ZQL_get_objgrad_values", objGrad, &ZQ_context::obj_grad,
                 [](const ZQ_context* z) { return int64_t(z->app_n); });
}

int ZQL_get_jacobian_values(ZQ_context_ptr zq, double* jac) {
  return copyOut(zq, "ZQL_get_jacobian_values", jac, &ZQ_context::jac,
                 [](const ZQ_context* z) { return z->app_nnzJ; });
}

int ZQL_lsq_get_jacobian_values(ZQ_context_ptr zq, double* rsdJac) {
  return copyOut(zq, "ZQL_lsq_get_jacobian_values", rsdJac, &ZQ_context::lsq_jac,
                 [](const ZQ_context* z) { return z->lsq_nnzJ; });
}

int ZQL_get_hessian_values(ZQ_context_ptr zq, double* hess) {
  if (zql_magic_check(zq, 0, "ZQL_get_hessian_values")) return ZQ_RC_BAD_CONTEXT;
  if (!hess) return ZQ_RC_NULL_POINTER;
  const int hessopt = zq->eff.hessopt;
  const bool quasi_newton = hessopt == optWord("hessopt", "bfgs") || hessopt == optWord("hessopt", "sr1");
  // No explicit Hessian: products, limited memory, Gauss-Newton products, or
  // a quasi-Newton matrix of the presolved problem only.
  if (hessopt == optWord("hessopt", "product_findiff") || hessopt == optWord("hessopt", "product") || hessopt == optWord("hessopt", "lbfgs") ||
      (hessopt == optWord("hessopt", "gauss_newton") && zq->lsq_gn_products) ||
      (quasi_newton && zq->opt.presolve != optWord("presolve", "no")))
    return 1;
  if (quasi_newton) {
    // The host sized its buffer by the dense triangle it was given.
    const int64_t count = zq->pre_nnzH < zq->app_nnzH ? zq->pre_nnzH : zq->app_nnzH;
    if (zq->pre_hess) copyValues(hess, zq->pre_hess, count);
    return 0;
  }
  if (zq->hess) copyValues(hess, zq->hess, zq->app_nnzH);
  return 0;
}

double ZQL_get_rel_opt_error(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_rel_opt_error")) return kBadContextValue;
  return relative(zq->tail.abs_opt_error, zq->tail.opt_error_scale);
}

double ZQL_get_abs_opt_error(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_abs_opt_error")) return kBadContextValue;
  return zq->tail.abs_opt_error;
}

double ZQL_get_rel_feas_error(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_rel_feas_error")) return kBadContextValue;
  return relative(zq->tail.abs_feas_error, zq->tail.feas_error_scale);
}

double ZQL_get_abs_feas_error(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_abs_feas_error")) return kBadContextValue;
  return zq->tail.abs_feas_error;
}

int ZQL_getConStatus(ZQ_context_ptr zq, int index) {
  if (zql_magic_check(zq, 0, "ZQL_getConStatus")) return ZQ_RC_BAD_CONTEXT;
  // An index outside the array (or no array) reads as 0.
  if (!zq->con_status || index < 0 || index >= zq->app_m) return 0;
  return zq->con_status[index];
}

int ZQL_getVarStatus(ZQ_context_ptr zq, int index) {
  if (zql_magic_check(zq, 0, "ZQL_getVarStatus")) return ZQ_RC_BAD_CONTEXT;
  if (!zq->var_status || index < 0 || index >= zq->app_n) return 0;
  return zq->var_status[index];
}
