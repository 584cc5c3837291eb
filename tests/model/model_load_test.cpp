// Loading the model into the solver's patterns: merged positions of linear,
// quadratic and callback entries, the order the load leaves the lists in,
// and the re-load of the changes made between two solves.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/callback.h"
#include "core/context.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/model_load.h"
#include "model/quadratic_structure.h"
#include "common/bridge_builder_util.h"
#include "zoquel.h"

namespace {

using bridge_test::BridgeModel;
using bridge_test::CbAnswers;
using bridge_test::kInf;

// The solver's Jacobian as (constraint, variable) -> value, read through the
// result getter.
std::map<std::pair<int, int>, double> jacobian(ZQ_context* zq) {
  std::vector<int> cons(std::max<int64_t>(zq->app_nnzJ, 1)), vars(cons.size());
  std::vector<double> vals(cons.size());
  EXPECT_EQ(ZQ_get_jacobian_values(zq, cons.data(), vars.data(), vals.data()), 0);
  std::map<std::pair<int, int>, double> out;
  for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
    EXPECT_EQ(out.count({cons[k], vars[k]}), 0u) << "pair stored twice";
    out[{cons[k], vars[k]}] = vals[k];
  }
  return out;
}

// The position of (con, var) in the solver's Jacobian, -1 when absent.
int64_t jacPos(const ZQ_context* zq, int con, int var) {
  for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
    if (zq->jac_index_cons[k] == con && zq->jac_index_vars[k] == var) return k;
  }
  return -1;
}

// A linear term added twice, a quadratic term and a callback element on the
// same (constraint, variable) pair get one solver position; every
// evaluation pass adds its contribution there.
TEST(ModelLoad, MergedJacobianAndHessianSumEverySource) {
  BridgeModel b(2, 1);
  ZQ_context* zq = b.zq();
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 1, 3.0), 0);
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.5), 0);
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 1, 3.0), 0);
  b.addQuad(0, 0, 1, 2.0);  // 2 x0 x1
  CbAnswers ans;
  ans.c = {0.7};
  ans.jac = {0.25};
  ans.hess = {0.5};
  ZQ_cb* cb = b.addCallback(0, {0}, {}, {{0, 1}}, {{0, 1}}, &ans);

  ASSERT_EQ(ZQ_update(zq), 0);
  EXPECT_EQ(zq->eff.hessopt, 1);  // every callback has a Hessian routine

  // Jacobian: (0,0) linear + quadratic, (0,1) linear twice + quadratic + callback.
  ASSERT_EQ(zq->app_nnzJ, 2);
  const int64_t p00 = jacPos(zq, 0, 0), p01 = jacPos(zq, 0, 1);
  ASSERT_GE(p00, 0);
  ASSERT_GE(p01, 0);
  EXPECT_EQ(zq->jac_kinds[p00], kEntryQuadratic);
  EXPECT_EQ(zq->jac_kinds[p01], kEntryCallback);
  EXPECT_EQ(zq->jac_row_starts[0], 0);
  EXPECT_EQ(zq->jac_row_starts[1], 2);
  EXPECT_EQ(zq->jac_nnz_per_con[0], 2);
  EXPECT_EQ(cb->jac_pos[0], p01);
  const ZqLinear* lin = zq->model->lin;
  const ZqQuad* quad = zq->model->quad;
  ASSERT_EQ(lin->con_nnz, 3);
  ASSERT_EQ(quad->jac_nnz, 2);
  int atP01 = 0;
  for (int64_t k = 0; k < lin->con_nnz; ++k) atP01 += lin->con_pos[k] == p01 ? 1 : 0;
  EXPECT_EQ(atP01, 2);
  for (int64_t e = 0; e < quad->jac_nnz; ++e) {
    EXPECT_EQ(quad->jac_pos[e], quad->jac_vars[e] == 0 ? p00 : p01);
  }
  // Callback elements left the list; its total still counts them.
  EXPECT_EQ(zq->model->jac.total, 3 + 2 + 1);
  EXPECT_EQ(zq->model->jac.kinds, nullptr);

  // Hessian: the quadratic term and the callback element share (0,1).
  ASSERT_EQ(zq->app_nnzH, 1);
  EXPECT_EQ(zq->hess_index_rows[0], 0);
  EXPECT_EQ(zq->hess_index_cols[0], 1);
  EXPECT_EQ(cb->hess_pos[0], 0);
  EXPECT_EQ(quad->pos[0], 0);

  // Evaluation at x = (2, 5) with multiplier 0.5 on the constraint.
  const double x[2] = {2.0, 5.0};
  const double lambda[3] = {0.5, 0.0, 0.0};
  double obj = 0.0, c[1] = {0.0};
  ZQLINevalFC(lin, x, &obj, c);
  ZQQUADevalFC(quad, x, &obj, c);
  EXPECT_EQ(ZQCBevalFC(zq, zq->model, x, &obj, c, nullptr, nullptr), 0);
  EXPECT_DOUBLE_EQ(c[0], 1.5 * 2 + 6.0 * 5 + 2.0 * 2 * 5 + 0.7);

  std::vector<double> jac(2, 0.0), grad(2, 0.0);
  ZQLINevalGA(lin, x, grad.data(), jac.data());
  ZQQUADevalGA(quad, x, grad.data(), jac.data());
  EXPECT_EQ(ZQCBevalGA(zq, zq->model, x, grad.data(), jac.data()), 0);
  EXPECT_DOUBLE_EQ(jac[p00], 1.5 + 2.0 * 5);         // d/dx0
  EXPECT_DOUBLE_EQ(jac[p01], 6.0 + 2.0 * 2 + 0.25);  // d/dx1

  double hess[1] = {0.0};
  const double one = 1.0;
  ZQQUADevalH(quad, EVALH, x, lambda, &one, nullptr, hess, nullptr);
  EXPECT_EQ(ZQCBevalH(zq, zq->model, EVALH, x, lambda, &one, nullptr, hess, nullptr), 0);
  EXPECT_DOUBLE_EQ(hess[0], 0.5 * 2.0 + 0.5);
}

// Without an exact Hessian the load keeps no Hessian pattern; a one-entry
// list stays at position 0; a model without constraints has no Jacobian.
TEST(ModelLoad, PatternCountsByHessianModeAndSize) {
  struct Case {
    int hessopt;
    int64_t nnzH;
  };
  for (const Case& tc : {Case{1, 2}, Case{2, 0}, Case{6, 0}}) {
    BridgeModel b(2, 1);
    ZQ_context* zq = b.zq();
    ASSERT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_HESSOPT, tc.hessopt), 0);
    ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 1, 4.0), 0);
    b.addQuad(-1, 0, 0, 1.0);
    b.addQuad(-1, 1, 1, 1.0);
    ASSERT_EQ(ZQ_update(zq), 0);
    EXPECT_EQ(zq->app_nnzH, tc.nnzH) << "hessopt " << tc.hessopt;
    ASSERT_EQ(zq->app_nnzJ, 1);
    EXPECT_EQ(zq->jac_index_cons[0], 0);
    EXPECT_EQ(zq->jac_index_vars[0], 1);
    EXPECT_EQ(zq->model->lin->con_pos[0], 0);
    EXPECT_EQ(jacobian(zq)[std::make_pair(0, 1)], 4.0);
  }
  BridgeModel none(3, 0);
  ASSERT_EQ(ZQ_update(none.zq()), 0);
  EXPECT_EQ(none.zq()->app_nnzJ, 0);
  EXPECT_EQ(none.zq()->model->jac.total, 0);
}

// The load orders the quadratic terms by owner (objective first, then by
// constraint), merges terms of one owner on one pair, recounts, and derives
// one quadratic Jacobian entry per distinct variable of each constraint.
TEST(ModelLoad, QuadraticTermsOrderedByOwnerAndMerged) {
  BridgeModel b(3, 3);
  ZQ_context* zq = b.zq();
  b.addQuad(2, 1, 2, 4.0);   // constraint 2: 4 x1 x2
  b.addQuad(-1, 0, 1, 1.0);  // objective: x0 x1
  b.addQuad(0, 2, 2, 3.0);   // constraint 0: 3 x2^2 (stored 6)
  b.addQuad(-1, 1, 0, 2.0);  // objective again on (0,1)
  ASSERT_EQ(ZQ_update(zq), 0);

  const ZqQuad* quad = zq->model->quad;
  ASSERT_EQ(quad->nnz, 3);
  EXPECT_EQ(quad->obj_nnz, 1);
  EXPECT_EQ(quad->con_nnz, 2);
  EXPECT_EQ(quad->obj_range[0], 0);
  EXPECT_EQ(quad->obj_range[1], 1);
  EXPECT_EQ(quad->owners[0], -1);
  EXPECT_DOUBLE_EQ(quad->vals[0], 3.0);  // 1 + 2 on (0,1)
  EXPECT_EQ(quad->owners[1], 0);
  EXPECT_DOUBLE_EQ(quad->vals[1], 6.0);
  EXPECT_EQ(quad->owners[2], 2);
  // Constraint 1 has no terms: its pointer is that of the next term.
  const std::vector<int64_t> rowPtr(quad->con_row_ptr, quad->con_row_ptr + 4);
  EXPECT_EQ(rowPtr, (std::vector<int64_t>{1, 2, 2, 3}));
  ASSERT_EQ(zq->app_nnzH, 3);  // (0,1), (1,2), (2,2)

  // Quadratic Jacobian entries: constraint 0 on x2, constraint 2 on x1, x2.
  ASSERT_EQ(quad->jac_nnz, 3);
  const std::vector<int64_t> jacRows(quad->jac_row_ptr, quad->jac_row_ptr + 4);
  EXPECT_EQ(jacRows, (std::vector<int64_t>{0, 1, 1, 3}));
  EXPECT_EQ(zq->app_nnzJ, 3);

  // At x = (1, 2, 3): objective 3 x0 x1 = 6, c0 = 3 x2^2 = 27, c2 = 4 x1 x2 = 24.
  const double x[3] = {1.0, 2.0, 3.0};
  double obj = 0.0, c[3] = {0.0, 0.0, 0.0};
  ZQQUADevalFC(quad, x, &obj, c);
  EXPECT_DOUBLE_EQ(obj, 6.0);
  EXPECT_DOUBLE_EQ(c[0], 27.0);
  EXPECT_DOUBLE_EQ(c[1], 0.0);
  EXPECT_DOUBLE_EQ(c[2], 24.0);

  // The objective gradient pattern holds the quadratic variables.
  EXPECT_EQ(zq->model->obj_grad_nnz, 2);
  EXPECT_EQ(zq->model->obj_grad_kind[0], kGradQuadratic);
  EXPECT_EQ(zq->model->obj_grad_kind[2], kGradAbsent);
}

// Changes between solves, reached through ZQ_update: solve state -1 -> 1
// -> -1, every pending change applied exactly once, a second change
// replacing the first, a term added and deleted between two solves kept.
TEST(ModelLoad, LinearTermChangesAppliedOnceAtTheNextLoad) {
  BridgeModel b(3, 2);
  ZQ_context* zq = b.zq();
  const int cons[4] = {0, 0, 1, 1}, vars[4] = {0, 1, 1, 2};
  const double coefs[4] = {1.0, 2.0, 3.0, 4.0};
  ASSERT_EQ(ZQ_add_con_linear_struct(zq, 4, cons, vars, coefs), 0);
  ASSERT_EQ(ZQ_add_obj_linear_term(zq, 0, 5.0), 0);
  ASSERT_EQ(ZQ_add_obj_linear_term(zq, 2, 6.0), 0);
  CbAnswers ans;
  ZQ_cb* cb = b.addCallback(0, {1}, {}, {{1, 0}, {1, 2}}, {}, &ans);
  EXPECT_EQ(zq->solve_state, 0);
  ASSERT_EQ(ZQ_update(zq), 0);
  EXPECT_EQ(zq->solve_state, -1);
  ASSERT_EQ(zq->app_nnzJ, 5);

  ASSERT_EQ(ZQ_chg_con_linear_term(zq, 0, 1, 7.0), 0);
  EXPECT_EQ(zq->solve_state, 1);
  ASSERT_EQ(ZQ_chg_con_linear_term(zq, 0, 1, 8.0), 0);  // replaces 7
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 1, 0, 9.0), 0);
  ASSERT_EQ(ZQ_del_con_linear_term(zq, 1, 0), 0);      // added since: stays
  ASSERT_EQ(ZQ_del_con_linear_term(zq, 1, 2), 0);
  ASSERT_EQ(ZQ_chg_obj_linear_term(zq, 0, 10.0), 0);
  ASSERT_EQ(ZQ_chg_obj_linear_term(zq, 0, 11.0), 0);
  ASSERT_EQ(ZQ_del_obj_linear_term(zq, 2), 0);

  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(ZQ_update(zq), 0) << "pass " << pass;
    EXPECT_EQ(zq->solve_state, -1);
    // The linear parts ZQ_update leaves in the derivatives: (1,2) keeps
    // only its callback element (value 0), (1,0) merges the added term with
    // the callback element.
    const auto J = jacobian(zq);
    const std::map<std::pair<int, int>, double> want = {
        {{0, 0}, 1.0}, {{0, 1}, 8.0}, {{1, 0}, 9.0}, {{1, 1}, 3.0}, {{1, 2}, 0.0}};
    EXPECT_EQ(J, want) << "pass " << pass;
    EXPECT_EQ(zq->model->lin->con_nnz, 4);
    EXPECT_EQ(zq->jac_kinds[jacPos(zq, 1, 0)], kEntryCallback);
    EXPECT_EQ(cb->jac_pos[0], jacPos(zq, 1, 0));
    EXPECT_EQ(cb->jac_pos[1], jacPos(zq, 1, 2));
    EXPECT_DOUBLE_EQ(zq->obj_grad[0], 11.0);
    EXPECT_DOUBLE_EQ(zq->obj_grad[2], 0.0);
    EXPECT_EQ(zq->model->obj_grad_nnz, 1);
    EXPECT_EQ(zq->model->lin->obj_nnz, 1);
  }

  // Deleting a pair stored twice removes both copies at the next load.
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 2, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 2, 1.0), 0);
  ASSERT_EQ(ZQ_update(zq), 0);
  EXPECT_EQ(jacobian(zq)[std::make_pair(0, 2)], 2.0);
  ASSERT_EQ(ZQ_del_con_linear_term(zq, 0, 2), 0);
  ASSERT_EQ(ZQ_update(zq), 0);
  EXPECT_EQ(jacPos(zq, 0, 2), -1);
  EXPECT_EQ(zq->model->lin->con_nnz, 4);
}

// Deleting every term of a linear objective leaves it without structure;
// deleting every term of a linear constraint makes it constant, checked and
// reported at the next solve.
TEST(ModelLoad, DeletedStructureReturnsToNone) {
  BridgeModel b(2, 2);
  ZQ_context* zq = b.zq();
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 1, 1, 1.0), 0);
  ASSERT_EQ(ZQ_add_obj_linear_term(zq, 1, 2.0), 0);
  ASSERT_EQ(ZQ_add_con_constant(zq, 1, 4.0), 0);
  ASSERT_EQ(ZQ_set_con_upbnd(zq, 1, 3.0), 0);
  ASSERT_EQ(ZQ_update(zq), 0);
  EXPECT_EQ(zq->obj_type, 1);

  ASSERT_EQ(ZQ_del_con_linear_term(zq, 0, 0), 0);
  ASSERT_EQ(ZQ_del_obj_linear_term(zq, 1), 0);
  b.take();
  ASSERT_EQ(ZQ_update(zq), 0);
  EXPECT_EQ(b.take(), "WARNING: 1 constraint is constant or undefined and will be ignored.\n");
  EXPECT_EQ(zq->con_types[0], 1);  // checked, linear without terms
  EXPECT_EQ(zq->obj_type, -1);
  EXPECT_EQ(zq->model->lin->obj_linear[0], 0);

  // Constraint 1 loses its term too: 4 > 3 violates its upper bound.
  ASSERT_EQ(ZQ_del_con_linear_term(zq, 1, 1), 0);
  EXPECT_EQ(ZQ_update(zq), ZQ_RC_INFEAS_CON_BOUNDS);
  EXPECT_EQ(b.take(),
            "ERROR: Constraint c[1] is constant and\n"
            "       violates the constraint upper bound =     3.00000000000000e+00\n");
  EXPECT_EQ(zq->sticky_error, 0);
}

// Constant changes after a solve wait for the next load; deletions come
// before additions.
TEST(ModelLoad, ConstantChangesAppliedAtTheNextLoad) {
  BridgeModel b(1, 3);
  ZQ_context* zq = b.zq();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ZQ_add_con_linear_term(zq, i, 0, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_constant(zq, 0, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_constant(zq, 1, 2.0), 0);
  ASSERT_EQ(ZQ_add_con_constant(zq, 2, 3.0), 0);
  ASSERT_EQ(ZQ_add_obj_constant(zq, 5.0), 0);
  ASSERT_EQ(ZQ_update(zq), 0);

  ASSERT_EQ(ZQ_add_con_constant(zq, 0, 0.5), 0);
  ASSERT_EQ(ZQ_del_con_constant(zq, 1), 0);
  ASSERT_EQ(ZQ_add_con_constant(zq, 1, 7.0), 0);  // deleted, then added: 7
  ASSERT_EQ(ZQ_chg_con_constant(zq, 2, 9.0), 0);
  ASSERT_EQ(ZQ_chg_obj_constant(zq, 1.0), 0);
  ASSERT_EQ(ZQ_chg_obj_constant(zq, 0.25), 0);  // replaces 1.0
  EXPECT_DOUBLE_EQ(zq->con_constants[0], 1.0);  // not before the next solve
  EXPECT_EQ(zq->solve_state, -1);               // constants leave the state alone

  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(ZQ_update(zq), 0);
    EXPECT_DOUBLE_EQ(zq->con_constants[0], 1.5);
    EXPECT_DOUBLE_EQ(zq->con_constants[1], 7.0);
    EXPECT_DOUBLE_EQ(zq->con_constants[2], 9.0);
    EXPECT_DOUBLE_EQ(zq->model->obj_const[0], 0.25);
    EXPECT_EQ(zq->model->con_const_pending, nullptr);
    EXPECT_EQ(zq->model->con_const_deleted, nullptr);
  }
  // The next change starts afresh.
  ASSERT_EQ(ZQ_chg_obj_constant(zq, 2.0), 0);
  ASSERT_EQ(ZQ_update(zq), 0);
  EXPECT_DOUBLE_EQ(zq->model->obj_const[0], 2.0);
}

// Residual linear terms and least-squares callback elements merge into one
// residual Jacobian whose solver values start at 1.0; a re-load after the
// model was marked changed keeps that pattern.
TEST(ModelLoad, ResidualJacobianMergedOnce) {
  BridgeModel b(3, 0);
  ZQ_context* zq = b.zq();
  b.addResiduals(2);
  const int rsds[3] = {1, 0, 1}, vars[3] = {2, 0, 2};
  const double coefs[3] = {2.0, -1.0, 0.5};
  ASSERT_EQ(ZQ_add_rsd_linear_struct(zq, 3, rsds, vars, coefs), 0);
  CbAnswers ans;
  ZQ_cb* cb = b.addLsqCallback({1}, {{1, 1}, {1, 2}}, &ans);

  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(ZQ_update(zq), 0) << "pass " << pass;
    EXPECT_EQ(zq->lsq, 1);
    EXPECT_EQ(zq->eff.hessopt, 7);
    ASSERT_EQ(zq->lsq_nnzJ, 3);  // (0,0), (1,1), (1,2)
    const std::vector<int64_t> r(zq->lsq_jac_index_rsds, zq->lsq_jac_index_rsds + 3);
    const std::vector<int64_t> v(zq->lsq_jac_index_vars, zq->lsq_jac_index_vars + 3);
    EXPECT_EQ(r, (std::vector<int64_t>{0, 1, 1}));
    EXPECT_EQ(v, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(cb->rsd_jac_pos[0], 1);
    EXPECT_EQ(cb->rsd_jac_pos[1], 2);
    // The linear parts ZQ_update leaves: -1 at (0,0), 2 + 0.5 at (1,2).
    const std::vector<double> vals(zq->lsq_jac, zq->lsq_jac + 3);
    EXPECT_EQ(vals, (std::vector<double>{-1.0, 0.0, 2.5}));
    const ZqLinear* lin = zq->model->lin;
    ASSERT_EQ(lin->rsd_nnz, 3);
    EXPECT_EQ(lin->rsd_rsds[0], 0);
    EXPECT_EQ(lin->rsd_pos[1], 2);
    EXPECT_EQ(lin->rsd_pos[2], 2);
    // A deletion marks the model changed: the next pass re-loads it.
    if (pass == 0) {
      ASSERT_EQ(ZQ_del_obj_linear_term(zq, 0), 0);
      EXPECT_EQ(zq->solve_state, 1);
    }
  }

  // Residuals given by constants only: no non-zero, but the solver's
  // residual-Jacobian arrays exist.
  BridgeModel constant(2, 0);
  constant.addResiduals(2);
  ASSERT_EQ(ZQ_add_rsd_constant(constant.zq(), 1, 3.0), 0);
  ASSERT_EQ(ZQ_update(constant.zq()), 0);
  EXPECT_EQ(constant.zq()->lsq_nnzJ, 0);
  EXPECT_NE(constant.zq()->lsq_jac_index_rsds, nullptr);
  EXPECT_NE(constant.zq()->lsq_jac_index_vars, nullptr);
  EXPECT_NE(constant.zq()->lsq_jac, nullptr);
}

}  // namespace
