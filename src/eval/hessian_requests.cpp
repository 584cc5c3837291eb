// Hessian and Hessian-vector requests of the evaluation dispatch, the
// Gauss-Newton Hessian of least-squares models and the perturbed point of a
// finite-difference Hessian-vector product.
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "model/callback.h"
#include "core/context.h"
#include "model/model.h"
#include "model/older_routines.h"
#include "model/quadratic_structure.h"
#include "eval/dispatch.h"
#include "eval/eval_wrapper.h"
#include "runtime/alloc.h"
#include "linalg/sparse_products.h"
#include "core/output.h"
#include "runtime/profile.h"
#include "zoquel.h"
#include "options/option_rows.h"

namespace {

constexpr double kDistanceScale = 1e20;

int gaussNewton(ZQ_context* zq, double* hess) {
  if (zq->lsq_gn_product_only) return 1;
  const int64_t nnz = zq->lsq_nnzJ;
  int status = 0;
  if (zq->lsq_csr_map && zq->lsq_csr_val && zq->lsq_csr_ptr) {
    for (int64_t k = 0; k < nnz; ++k) zq->lsq_csr_val[k] = zq->lsq_jac[zq->lsq_csr_map[k]];
    status = multiplyATA_CSR(zq, 1, zq->lsq_r, zq->app_n, nnz, zq->lsq_csr_val, zq->lsq_csr_ptr, zq->lsq_csr_col,
                             zq->lsq_csr_col64, nullptr, zq->app_nnzH, zq->hess_index_rows, zq->hess_index_cols,
                             hess);
  } else {
    status = -1;
  }
  zq->num_gn_evals += 1;
  if (status == 0) return 1;
  zql_printf(zq, "ERROR: Could not evaluate Gauss-Newton Hessian at the current point.\n");
  zql_printf(zq, "       No further progress can be made.\n");
  zq->request_code = 5;
  zq->return_code = ZQ_RC_EVAL_ERR;
  return 0;
}

const char* debugLine(int type) {
  switch (type) {
    case EVALH:
      return "--- Debug: calling back, requesting EVALH\n";
    case EVALHV:
      return "--- Debug: calling back, requesting EVALHV\n";
    case EVALH_NO_F:
      return "--- Debug: calling back, requesting EVALH_NO_F\n";
    default:
      return "--- Debug: calling back, requesting EVALHV_NO_F\n";
  }
}

// Whether the parent's objective part must be taken out of the Hessian of
// a feasibility sub-problem, and the scan over the parent's constraints:
// true when one that is not linear has a non-zero multiplier.
bool parentObjectiveToRemove(const EvalWrapperType* w, double sigma) {
  if (!w || sigma == 0.0 || !(w->distance == 1 || w->slackObj == 1) || !w->parent) return false;
  return w->parent->obj_type != 1;
}

bool nonlinearMultiplier(const EvalWrapperType* w, const double* lambda) {
  const ZQ_context* parent = w->parent;
  for (int i = 0; i < w->parentM; ++i) {
    const int type = parent->con_types ? parent->con_types[i] : 0;
    if (type != 1 && lambda[i] != 0.0) return true;
  }
  return false;
}

// Multiplies the first M multipliers by 1e20 for the host call and restores
// them on every way out of the request.
class ScaledMultipliers {
 public:
  ScaledMultipliers(double* lambda, int count) : lambda_(lambda), count_(count) {
    saved_ = new double[size_t(std::max(count, 1))];
    std::copy(lambda, lambda + count, saved_);
    for (int i = 0; i < count; ++i) lambda[i] *= kDistanceScale;
  }
  ~ScaledMultipliers() {
    std::copy(saved_, saved_ + count_, lambda_);
    delete[] saved_;
  }
  ScaledMultipliers(const ScaledMultipliers&) = delete;
  ScaledMultipliers& operator=(const ScaledMultipliers&) = delete;

 private:
  double* lambda_;
  int count_;
  double* saved_;
};

}  // namespace

int callbackForH(ZQ_context* zq, int type, const double* x, const double* lambda, double* /*obj*/, double* /*c*/,
                 double* /*objGrad*/, double* /*jac*/, double* hess, double* hessVector, void* user) {
  const int hessopt = zq->eff.hessopt;
  if (hessopt == optWord("hessopt", "gauss_newton")) return gaussNewton(zq, hess);
  if (hessopt != optWord("hessopt", "exact") && hessopt != optWord("hessopt", "product")) return 1;
  const bool product = type == EVALHV || type == EVALHV_NO_F;
  const double sigma = (type == EVALH_NO_F || type == EVALHV_NO_F) ? 0.0 : 1.0;
  const int n = zq->app_n;

  // A feasibility sub-problem loses the parent objective's part: its
  // multipliers are scaled up so that the constraints' part dominates and
  // the result is scaled back down afterwards.
  const EvalWrapperType* w = zqDistanceWrapper(zq, user);
  if (!parentObjectiveToRemove(w, sigma)) w = nullptr;
  const bool scale = w && lambda && nonlinearMultiplier(w, lambda);
  // The multipliers are the caller's; the scaling is undone before return.
  ScaledMultipliers* scaled = scale ? new ScaledMultipliers(const_cast<double*>(lambda), w->parentM) : nullptr;
  struct Release {
    ScaledMultipliers* p;
    ~Release() { delete p; }
  } release{scaled};

  ZqWork<double> vec(zq, product ? n : 1);
  if (product) {
    std::copy(hessVector, hessVector + n, vec.get());
    std::fill(hessVector, hessVector + n, 0.0);
  } else {
    std::fill(hess, hess + zq->app_nnzH, 0.0);
  }
  ZqModel* model = zq->model;
  // The Hessian of an older problem without a Hessian routine is linear's:
  // nothing to ask the host.
  const bool older = zqOlderEvaluated(zq);
  if ((model && model->n_cb > 0) || (older && zqOlderHessian(zq))) {
    if (zq->opt.debug == 2) zql_printf(zq, "%s", debugLine(type));
    const double t0 = omp_get_wtime();
    const int rc = zqHostCall(zq, [&] {
      if (older) {
        return ZQOLDevalH(zq, type, x, lambda, vec.get(), product ? nullptr : hess, product ? hessVector : nullptr);
      }
      return ZQCBevalH(zq, model, type, x, lambda, &sigma, vec.get(), product ? nullptr : hess,
                       product ? hessVector : nullptr);
    });
    zqCountEval(zq, kZqWallEvalH, omp_get_wtime() - t0, 0, 0, product ? 0 : 1, product ? 1 : 0);
    if (rc > 0) return 1;
    if (rc < 0) {
      zql_printf(zq, "ERROR: User routine for hess_callback returned %d.\n", rc);
      zql_printf(zq, "       Could not evaluate second derivatives at the current point.\n");
      zql_printf(zq, "       No further progress can be made.\n");
      zq->request_code = 5;
      zq->return_code = rc == ZQ_RC_EVAL_ERR ? ZQ_RC_EVAL_ERR : ZQ_RC_CALLBACK_ERR;
      return 0;
    }
  }
  if (!model) return 1;
  const double t0 = omp_get_wtime();
  ZQQUADevalH(model->quad, type, x, lambda, &sigma, vec.get(), product ? nullptr : hess,
              product ? hessVector : nullptr);
  if (w) {
    const bool found = lambda && nonlinearMultiplier(w, lambda);
    double* out = product ? hessVector : hess;
    const int64_t count = product ? std::min<int64_t>(w->subN, n) : std::min<int64_t>(w->subNnzH, zq->app_nnzH);
    for (int64_t k = 0; k < count; ++k) out[k] = found ? out[k] / kDistanceScale : 0.0;
  }
  zqCountEval(zq, kZqWallInternalEval, omp_get_wtime() - t0, 0, 0, 0, 0);
  return 1;
}

void setxpv(ZQ_context* /*zq*/, int n, const double* x, const double* v, double* out, double* eps) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += x[i] * x[i];
  const double e = (1.0 + std::sqrt(s)) * 1e-7;
  for (int i = 0; i < n; ++i) out[i] = x[i] + e * v[i];
  *eps = e;
}
