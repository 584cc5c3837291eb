// Exact dense derivatives of the HS models of hs_models.h (through their
// forward-mode number type), and their load into a context: bounds,
// constraints, start point, and one callback with dense Jacobian and Hessian
// patterns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hs_models.h"
#include "zoquel.h"

// Turns an HsModel into exact derivatives and loads it, with matching callbacks, into a context.
// hsAdEval evaluates the model once on seeded AdNum variables, and the derivative routines copy
// gradients and Hessians out of that result. Their output order must match the index pairs that
// loadHsModel registers, since values are passed without indices.
inline void hsAdEval(const HsModel& m, const double* x, AdNum& f, std::vector<AdNum>& c) {
  std::vector<AdNum> ax(size_t(m.n));
  for (int j = 0; j < m.n; ++j) ax[size_t(j)] = adVar(m.n, j, x[j]);
  // At least one entry, so c.data() is a real pointer even without constraints.
  c.assign(size_t(std::max(m.m, 1)), AdNum());
  m.evalA(ax.data(), &f, c.data());
}

// Dense derivatives: gradient [n], Jacobian [m * n] row by row, and the upper
// triangle of s * H_f + sum lambda_i H_ci row by row.
inline void hsDerivatives(const HsModel& m, const double* x, double* grad, double* jac) {
  // A null grad or jac skips that output, though the full evaluation still runs.
  AdNum f;
  std::vector<AdNum> c;
  hsAdEval(m, x, f, c);
  if (grad) {
    for (int j = 0; j < m.n; ++j) grad[j] = f.g[j];
  }
  if (jac) {
    for (int i = 0; i < m.m; ++i)
      for (int j = 0; j < m.n; ++j) jac[i * m.n + j] = c[size_t(i)].g[j];
  }
}

inline void hsHessian(const HsModel& m, const double* x, double s, const double* lambda, double* h) {
  AdNum f;
  std::vector<AdNum> c;
  hsAdEval(m, x, f, c);
  // k runs over the upper triangle: for n = 3, entry (1, 2) lands in h[4] of 6.
  int k = 0;
  for (int i = 0; i < m.n; ++i)
    for (int j = i; j < m.n; ++j) {
      double v = s * f.h[i][j];
      for (int r = 0; r < m.m; ++r) v += lambda[r] * c[size_t(r)].h[i][j];
      h[k++] = v;
    }
}

inline int hsFunc(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  static_cast<const HsModel*>(user)->evalD(req->x, res->obj, res->c);
  return 0;
}

inline int hsGrad(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  hsDerivatives(*static_cast<const HsModel*>(user), req->x, res->objGrad, res->jac);
  return 0;
}

inline int hsHess(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  hsHessian(*static_cast<const HsModel*>(user), req->x, *req->objFactor, req->lambda, res->hess);
  return 0;
}

// The callback holds the address of m, so the model must outlive every evaluation made through zq.
inline ZQ_cb* loadHsModel(ZQ_context* zq, const HsModel& m) {
  ZQ_add_vars(zq, m.n, nullptr);
  ZQ_set_var_lobnds_all(zq, m.xLo.data());
  ZQ_set_var_upbnds_all(zq, m.xUp.data());
  if (m.m > 0) {
    ZQ_add_cons(zq, m.m, nullptr);
    ZQ_set_con_lobnds_all(zq, m.cLo.data());
    ZQ_set_con_upbnds_all(zq, m.cUp.data());
  }
  ZQ_set_var_primal_init_values_all(zq, m.x0.data());
  std::vector<int> cons(size_t(m.m)), vars(size_t(m.n)), jc, jv, h1, h2;
  for (int i = 0; i < m.m; ++i) cons[size_t(i)] = i;
  for (int j = 0; j < m.n; ++j) vars[size_t(j)] = j;
  // Row by row, as hsDerivatives writes: with n = 4, pair (1, 2) is entry 6.
  for (int i = 0; i < m.m; ++i)
    for (int j = 0; j < m.n; ++j) {
      jc.push_back(i);
      jv.push_back(j);
    }
  // Must keep the same loop order as hsHessian.
  for (int i = 0; i < m.n; ++i)
    for (int j = i; j < m.n; ++j) {
      h1.push_back(i);
      h2.push_back(j);
    }
  ZQ_cb* cb = nullptr;
  ZQ_add_eval_callback(zq, 1, m.m, cons.data(), hsFunc, &cb);
  ZQ_set_cb_grad(zq, cb, m.n, vars.data(), int64_t(jc.size()), jc.data(), jv.data(), hsGrad);
  ZQ_set_cb_hess(zq, cb, int64_t(h1.size()), h1.data(), h2.data(), hsHess);
  ZQ_set_cb_user_params(zq, cb, const_cast<HsModel*>(&m));
  return cb;
}
