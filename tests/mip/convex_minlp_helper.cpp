/*
 * Evaluates the exponential row and builds the model around it. buildConvexMinlp adds the
 * variables, then the linear terms and bounds, and registers the routines last with their sparsity
 * lists. Each routine fills its result in the order of those lists, so the two must change
 * together.
 */
#include "mip/convex_minlp_util.h"

#include <cmath>

namespace mip_test {

int convexValues(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  res->c[0] = std::exp(2.2 - req->x[0] - 0.5 * req->x[1]) - req->x[2];
  return 0;
}

int convexGradient(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  // At x = (1, 0, y), e = exp(1.2), about 3.32, so the entries are -3.32, -1.66 and -1.
  const double e = std::exp(2.2 - req->x[0] - 0.5 * req->x[1]);
  res->jac[0] = -e;
  res->jac[1] = -0.5 * e;
  res->jac[2] = -1.0;
  return 0;
}

int convexHessian(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  const double le = req->lambda[0] * std::exp(2.2 - req->x[0] - 0.5 * req->x[1]);
  // The objective is linear and adds no curvature, so both product requests get the same answer.
  if (req->type == ZQ_EVALHV || req->type == ZQ_EVALHV_NO_F) {
    const double* v = req->productVector;
    res->hessVector[0] = le * v[0] + 0.5 * le * v[1];
    res->hessVector[1] = 0.5 * le * v[0] + 0.25 * le * v[1];
    res->hessVector[2] = 0.0;
    return 0;
  }
  // Upper triangle only, in the h1/h2 order (0,0), (0,1), (1,1); x[2] enters linearly and has no
  // entry.
  res->hess[0] = le;
  res->hess[1] = 0.5 * le;
  res->hess[2] = 0.25 * le;
  return 0;
}

void addConvexMinlpVariables(MipModel& t) {
  t.addVars(3);
  const double lo[3] = {0, 0, 0}, up[3] = {5, 5, 100};
  const int types[3] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_CONTINUOUS};
  EXPECT_EQ(ZQ_set_var_lobnds_all(t.zq, lo), 0);
  EXPECT_EQ(ZQ_set_var_upbnds_all(t.zq, up), 0);
  EXPECT_EQ(ZQ_set_var_types_all(t.zq, types), 0);
}

ZQ_cb* buildConvexMinlp(MipModel& t, const ConvexRoutines& routines) {
  addConvexMinlpVariables(t);
  t.addCons(2);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 3.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 2.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 2, 1.0), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(t.zq, 0, 0.0), 0);
  EXPECT_EQ(ZQ_set_con_property(t.zq, 0, 1), 0);
  t.row(1, {{0, 1.0}, {1, 1.0}}, 1.0, kInf);
  ZQ_cb* cb = nullptr;
  const int con = 0, jacCons[3] = {0, 0, 0}, jacVars[3] = {0, 1, 2};
  const int h1[3] = {0, 0, 1}, h2[3] = {0, 1, 1};
  EXPECT_EQ(ZQ_add_eval_callback(t.zq, 0, 1, &con, routines.values, &cb), 0);
  EXPECT_EQ(ZQ_set_cb_grad(t.zq, cb, 0, nullptr, 3, jacCons, jacVars, routines.gradient), 0);
  // A null routine leaves the callback without a Hessian registration.
  if (routines.hessian) {
    EXPECT_EQ(ZQ_set_cb_hess(t.zq, cb, 3, h1, h2, routines.hessian), 0);
  }
  if (routines.user) {
    EXPECT_EQ(ZQ_set_cb_user_params(t.zq, cb, routines.user), 0);
  }
  return cb;
}

}  // namespace mip_test
