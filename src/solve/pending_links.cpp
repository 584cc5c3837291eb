// Temporary stand-ins for routines of the evaluation layer, which is built on
// another branch. Each definition goes when the real one lands on main.
#include "solve/pending_links.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <cmath>

#include "core/context.h"
#include "model/callback.h"
#include "model/conic.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "zoquel.h"

namespace {

// The host's result folded into the context's codes: 0, or the negative
// code stored as the return code.
int hostResult(ZQ_context* zq, int r) {
  if (r == 0) return 0;
  // The two codes named here pass through as they are; any other nonzero result, positive ones
  // included, becomes ZQ_RC_CALLBACK_ERR. A zero result leaves an earlier return_code in place.
  zq->return_code = (r == ZQ_RC_USER_TERMINATION || r == ZQ_RC_EVAL_ERR) ? r : ZQ_RC_CALLBACK_ERR;
  return zq->return_code;
}

}  // namespace

// Starts from the constant parts, runs the host's callbacks and then passes the same obj and c
// through the stored structures. With lsq set, c receives the lsq_r residuals and obj half their
// squared sum. Without a model it returns 0 and writes nothing.
int callbackForFC(ZQ_context* zq, int, const double* x, const double*, double* obj, double* c, double*, double*,
                  double*, double*, void*) {
  ZqModel* model = zq->model;
  if (!model) return 0;
  if (zq->lsq) {
    const int r = zq->lsq_r;
    for (int i = 0; i < r; ++i) c[i] = zq->lsq_rsd_constants ? zq->lsq_rsd_constants[i] : 0.0;
    ++zq->num_fc_evals;
    if (const int rc = ZQCBevalR(zq, model, x, c)) return hostResult(zq, rc);
    ZQLINevalR(model->lin, x, c);
    double sum = 0.0;
    // Residuals 3 and 4 give sum 25 and an objective of 12.5.
    for (int i = 0; i < r; ++i) sum += c[i] * c[i];
    *obj = 0.5 * sum;
    // A NaN or infinite residual carries over into sum, so this single test covers the whole
    // vector; squares that overflow are reported as an evaluation error too.
    return std::isfinite(sum) ? 0 : hostResult(zq, ZQ_RC_EVAL_ERR);
  }
  const int m = zq->app_m;
  *obj = model->obj_const ? model->obj_const[0] : 0.0;
  // c may be null on this path, and then just the objective is evaluated; the lsq path above needs
  // c.
  for (int i = 0; c && i < m; ++i) c[i] = zq->con_constants ? zq->con_constants[i] : 0.0;
  ++zq->num_fc_evals;
  const int r = ZQCBevalFC(zq, model, x, obj, c, nullptr, nullptr);
  if (r != 0) return hostResult(zq, r);
  ZQLINevalFC(model->lin, x, obj, c);
  ZQQUADevalFC(model->quad, x, obj, c);
  ZQCONICevalFC(zq, x, obj, c);
  bool finite = std::isfinite(*obj);
  // Tested after the last structure has run, so that a non-finite value from any of the sources is
  // caught. obj and c keep the bad values.
  for (int i = 0; c && i < m; ++i) finite = finite && std::isfinite(c[i]);
  return finite ? 0 : hostResult(zq, ZQ_RC_EVAL_ERR);
}

// Evaluates at app_x, first the values if evalValues is set, then the derivatives. Returns -2 when
// the values failed with ZQ_RC_EVAL_ERR and -1 for other failures, including every failure of the
// derivative callbacks.
int callbackEvalFCGAatX0(ZQ_context* zq, int* requestCode, int evalValues) {
  double* values = zq->lsq ? zq->lsq_res : zq->con_values;
  if (evalValues && callbackForFC(zq, 1, zq->app_x, zq->lambda, &zq->obj_value, values, nullptr, nullptr,
                                  nullptr, nullptr, nullptr) != 0) {
    return zq->return_code == ZQ_RC_EVAL_ERR ? -2 : -1;
  }
  ZqModel* model = zq->model;
  if (model && zq->lsq) {
    if (zq->lsq_jac) std::fill(zq->lsq_jac, zq->lsq_jac + zq->lsq_nnzJ, 0.0);
    ++zq->num_ga_evals;
    if (hostResult(zq, ZQCBevalRJ(zq, model, zq->app_x, zq->lsq_jac)) != 0) return -1;
    ZQLINevalRJ(model->lin, zq->app_x, zq->lsq_jac);
  } else if (model) {
    // Cleared first, so nothing from an earlier point remains in entries that the evaluators do
    // not touch.
    std::fill(zq->obj_grad, zq->obj_grad + zq->app_n, 0.0);
    if (zq->jac) std::fill(zq->jac, zq->jac + zq->app_nnzJ, 0.0);
    ++zq->num_ga_evals;
    // With eval_fcga the value routines give the exact gradients.
    double obj = 0.0;
    // Scratch for values that are thrown away, which leaves obj_value and con_values as they were.
    // At least one element keeps data() non-null when there are no constraints.
    std::vector<double> c(size_t(std::max(zq->app_m, 1)));
    const int r = zq->opt.eval_fcga ? ZQCBevalFC(zq, model, zq->app_x, &obj, c.data(), zq->obj_grad, zq->jac)
                                    : ZQCBevalGA(zq, model, zq->app_x, zq->obj_grad, zq->jac);
    if (hostResult(zq, r) != 0) return -1;
    ZQLINevalGA(model->lin, zq->app_x, zq->obj_grad, zq->jac);
    ZQQUADevalGA(model->quad, zq->app_x, zq->obj_grad, zq->jac);
  }
  // Set on success only, also when there is no model; after a failure the caller's value is
  // unchanged.
  if (requestCode) *requestCode = 2;
  return 0;
}

// Returns the largest absolute bound violation, 0 when none is violated: x = 3 with bounds [0, 2]
// gives 1. A null c leaves the constraint part at 0.
double getFeaserr(ZQ_context*, int n, int m, const double* x, const double* xLo, const double* xUp, const double* c,
                  const double* cLo, const double* cUp, double* varPart, double* conPart) {
  double v = 0.0, w = 0.0;
  for (int j = 0; j < n; ++j) v = std::max({v, xLo[j] - x[j], x[j] - xUp[j]});
  for (int i = 0; c && i < m; ++i) w = std::max({w, cLo[i] - c[i], c[i] - cUp[i]});
  if (varPart) *varPart = v;
  if (conPart) *conPart = w;
  return std::max(v, w);
}

int isFeasible(ZQ_context*, int, int, const double*, const double*, const double*, double feasError, double feasTol,
               const double*, const double*, const double*) {
  return feasError <= feasTol ? 1 : 0;
}

// Keeps x and the three figures; the multipliers, constraint values and derivatives passed in are
// ignored. The pointer test avoids a memcpy of best_x onto itself.
void storeBestSolution(ZQ_context* zq, const double* x, const double*, const double*, const double*, const double*,
                       double feasError, double optError, double obj) {
  if (zq->best_x && x && x != zq->best_x) std::memcpy(zq->best_x, x, sizeof(double) * size_t(zq->app_n));
  zq->best_feas_error = feasError;
  zq->best_opt_error = optError;
  zq->best_obj = obj;
}

// Null outputs are skipped, and the multipliers, constraint values and derivatives are left as the
// caller had them.
void restoreBestSolution(ZQ_context* zq, double* feasError, double* optError, double* obj, double* x, double*,
                         double*, double*, double*) {
  if (zq->best_x && x && x != zq->best_x) std::memcpy(x, zq->best_x, sizeof(double) * size_t(zq->app_n));
  if (feasError) *feasError = zq->best_feas_error;
  if (optError) *optError = zq->best_opt_error;
  if (obj) *obj = zq->best_obj;
}

int checkDerivsByCallback(ZQ_context*, const double*, const double*, int, void*, double, double) { return 0; }

int estimateNoiseLevel(ZQ_context*, const double*, int* evals) {
  if (evals) *evals = 0;
  return 1;
}

int mpecCheckBounds(ZQ_context*, double*) { return 1; }

// x stays unchanged in both directions, in line with the null factors and centres returned below.
void scaleX(ZQ_context*, int, const double*, const double*, double*) {}
void unscaleX(ZQ_context*, int, const double*, const double*, double*) {}
const double* zqVarScaleFactors(const ZQ_context*) { return nullptr; }
const double* zqVarScaleCentres(const ZQ_context*) { return nullptr; }
