// The model record: construction and release, the deep copy into a
// sub-context's model, and the growth of its arrays with new variables and
// constraints.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "model/model_fixture.h"

// The tests build a model through ModelHost and check either its arrays directly or the numbers
// its evaluation passes produce. FullModel prepares a loaded model with every kind of structure,
// cbRoutine answers for its callback part, and evaluate runs the passes over it at one fixed
// point, so results can be compared with hand-computed values or with those of a copy. The copy
// tests fill a source host and call ZQMODcopy into a second host that has its own context. The
// last tests call the two functions declared here, which are compiled as C and therefore need C
// linkage to be found by the linker.
extern "C" int zq_eval_abi_offsets(size_t* out, int max);
extern "C" int zq_eval_abi_run(ZQ_eval_callback* routine);

namespace {

// Standard output is captured around the construction alone, so the test also requires that
// building a model prints nothing. The model is released before its context because ZQMODdestruct
// resets zq->model, and it must accept a null model as well.
TEST(ModelRecord, ConstructThenDestroy) {
  ZQ_context* zq = ZQL_new();
  ASSERT_NE(zq, nullptr);
  testing::internal::CaptureStdout();
  ZqModel* model = ZQMODconstruct(zq, nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(zq->model, model);
  EXPECT_EQ(model->zq, zq);
  ASSERT_NE(model->lin, nullptr);
  ASSERT_NE(model->quad, nullptr);
  EXPECT_EQ(model->lin->model, model);
  EXPECT_EQ(model->quad->model, model);
  EXPECT_EQ(model->obj_const[0], 0.0);
  EXPECT_EQ(model->obj_const_pending[0], 0.0);
  EXPECT_EQ(model->obj_const_deleted[0], 0);
  EXPECT_EQ(model->lin->obj_linear[0], 0);
  EXPECT_EQ(model->quad->obj_range[0], 0);
  EXPECT_EQ(model->quad->obj_range[1], 0);
  // The row pointers hold one element more than there are constraints, so element 0 exists and is
  // 0 even for a model without any.
  EXPECT_EQ(model->quad->con_row_ptr[0], 0);
  EXPECT_EQ(model->quad->quad_added[0], 0);
  EXPECT_EQ(model->n_cb + model->n_conic + model->n + model->m + model->nR, 0);
  EXPECT_EQ(model->jac.total + model->rjac.total + model->hess.total, 0);
  // The entry lists are not allocated until entries are reserved. A copy differs here: it gets
  // lists of at least one element even from an empty source.
  EXPECT_EQ(model->jac.cons, nullptr);
  EXPECT_EQ(model->hess.owners, nullptr);
  ZQMODdestruct(model);
  EXPECT_EQ(zq->model, nullptr);
  ZQMODdestruct(nullptr);
  ZQL_free(&zq);
}

// Everything the evaluation passes give at one point.
struct Evaluation {
  double obj = 0.0;
  std::vector<double> c, grad, jac, hess, hv;
  // Return codes of the four callback passes; the codes of the linear, quadratic and conic passes
  // are not recorded.
  int rcFC = 0, rcGA = 0, rcH = 0, rcHV = 0;
};

// Runs the passes in a fixed order into zeroed arrays, each pass adding its share. The point is x
// = (0.5, 1.5, 2.5, ...), the direction v = (1, 0.75, 0.5, ...) and the constraint multipliers are
// 1, 2, 3, ... The model must be the one attached to zq, since the conic pass is given only the
// context. nnzJ and nnzH must cover every solver position stored in the model, because the passes
// write to those positions.
Evaluation evaluate(ZQ_context* zq, ZqModel* model, int64_t nnzJ, int64_t nnzH) {
  const int n = zq->app_n, m = zq->app_m;
  // The multipliers are laid out with the m constraints first and then n more for the variables,
  // which stay 0.
  std::vector<double> x(n), lambda(m + n, 0.0), v(n);
  for (int j = 0; j < n; ++j) {
    x[j] = 0.5 + j;
    v[j] = 1.0 - 0.25 * j;
  }
  for (int i = 0; i < m; ++i) lambda[i] = 1.0 + i;
  const double one = 1.0;
  Evaluation e;
  e.c.assign(m, 0.0);
  e.grad.assign(n, 0.0);
  e.jac.assign(nnzJ, 0.0);
  e.hess.assign(nnzH, 0.0);
  e.hv.assign(n, 0.0);
  ZQLINevalFC(model->lin, x.data(), &e.obj, e.c.data());
  ZQQUADevalFC(model->quad, x.data(), &e.obj, e.c.data());
  ZQCONICevalFC(zq, x.data(), &e.obj, e.c.data());
  e.rcFC = ZQCBevalFC(zq, model, x.data(), &e.obj, e.c.data(), e.grad.data(), e.jac.data());
  ZQLINevalGA(model->lin, x.data(), e.grad.data(), e.jac.data());
  ZQQUADevalGA(model->quad, x.data(), e.grad.data(), e.jac.data());
  e.rcGA = ZQCBevalGA(zq, model, x.data(), e.grad.data(), e.jac.data());
  ZQQUADevalH(model->quad, EVALH, x.data(), lambda.data(), &one, nullptr, e.hess.data(), nullptr);
  e.rcH = ZQCBevalH(zq, model, EVALH, x.data(), lambda.data(), &one, nullptr, e.hess.data(), nullptr);
  // The product pass takes the direction v and writes to hv, one element per variable, so the
  // Hessian array is null here; the EVALH calls above do the reverse.
  ZQQUADevalH(model->quad, EVALHV, x.data(), lambda.data(), &one, v.data(), nullptr, e.hv.data());
  e.rcHV = ZQCBevalH(zq, model, EVALHV, x.data(), lambda.data(), &one, v.data(), nullptr, e.hv.data());
  return e;
}

// Compares without a tolerance: the same passes over equal data in the same order must give
// identical bits, so any difference points to data that was not copied or is still shared.
void expectSame(const Evaluation& a, const Evaluation& b) {
  EXPECT_EQ(a.obj, b.obj);
  EXPECT_EQ(a.c, b.c);
  EXPECT_EQ(a.grad, b.grad);
  EXPECT_EQ(a.jac, b.jac);
  EXPECT_EQ(a.hess, b.hess);
  EXPECT_EQ(a.hv, b.hv);
  EXPECT_EQ(a.rcFC, b.rcFC);
  EXPECT_EQ(a.rcGA, b.rcGA);
  EXPECT_EQ(a.rcH, b.rcH);
  EXPECT_EQ(a.rcHV, b.rcHV);
}

// Serves function, gradient, Hessian and product requests for scale * x0 * x1 in the objective and
// x3^2 in constraint 2. The indexing differs by field: c, jac and hess follow the callback's own
// lists, so c[0] is constraint 2 and hess[1] is the pair (3,3), while lambda is indexed by model
// constraint and objGrad and hessVector are used here with variable numbers. The user pointer must
// point to a live double.
int cbRoutine(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  const double scale = *static_cast<const double*>(user);
  const double* x = req->x;
  switch (req->type) {
    case ZQ_EVALFC:
      *res->obj = scale * x[0] * x[1];
      res->c[0] = x[3] * x[3];
      break;
    case ZQ_EVALGA:
      res->objGrad[0] = scale * x[1];
      res->objGrad[1] = scale * x[0];
      res->jac[0] = 2.0 * x[3];
      break;
    case ZQ_EVALH:
      res->hess[0] = *req->objFactor * scale + req->lambda[2] * 0.0;
      res->hess[1] = req->lambda[2] * 2.0;
      break;
    case ZQ_EVALHV:
      res->hessVector[0] = *req->objFactor * scale * req->productVector[1];
      res->hessVector[1] = *req->objFactor * scale * req->productVector[0];
      res->hessVector[3] = req->lambda[2] * 2.0 * req->productVector[3];
      break;
  }
  return 0;
}

// A loaded model of 4 variables and 3 constraints with every kind of
// structure: objective 2 x0 + 1.5 x1^2 + x0 x1 (callback) + 4 (constant);
// c0 = x0 - x1 + x0 (repeated pair) + x2 x3; c1 = ||(x0, 2 x1 + 1)||;
// c2 = x3^2 (callback).
struct FullModel {
  std::unique_ptr<ModelHost> host = std::make_unique<ModelHost>();
  // Kept outside host because the callback reads it through userParams: it must outlive the host
  // when a copy is evaluated after the source is gone. For the same reason a FullModel must stay
  // where it was constructed.
  double scale = 1.0;
  int64_t nnzJ = 0, nnzH = 0;

  FullModel() {
    ModelHost& h = *host;
    h.addVars(4);
    h.addCons(3);
    h.model->obj_const[0] = 4.0;
    h.addObjLinear(0, 2.0);
    h.addConLinear(0, 0, 1.0);
    h.addConLinear(0, 0, 1.0);
    h.addConLinear(0, 1, -1.0);
    // The fixture stores twice the coefficient for a square, so 1.5 x1^2 is held as 3, its second
    // derivative. Objective terms have to be added before constraint terms, and both before the
    // callback's Hessian pattern, as load relies on that order.
    h.addQuadTerm(-1, 1, 1, 1.5);
    h.addQuadTerm(0, 3, 2, 1.0);
    h.addConic(1, 2, {0, 1}, {0, 1}, {1.0, 2.0}, {0.0, 1.0});
    ZQ_cb* cb = h.addCallback(1, {2}, {0, 1}, {{2, 3}}, {{0, 1}, {3, 3}});
    cb->funcCallback = cb->gradCallback = cb->hess_callback = cbRoutine;
    cb->userParams = &scale;
    cb->gradopt = 1;
    h.model->exact_grad = 1;
    // Solver Jacobian: (0,0) (0,0) (0,1) | quadratic (0,2) (0,3) | callback (2,3).
    h.load({0, 0, 1, 2, 3});
    // addCallback allocates jac_pos without filling it, and load assigns positions only to linear
    // and quadratic entries, so the callback's position is set by hand. The five entries before it
    // use positions 0 to 3, as the repeated (0,0) pair shares one; the callback takes 4, which
    // makes 5 positions in all.
    cb->jac_pos[0] = 4;
    nnzJ = 5;
    // Solver Hessian: (1,1) quadratic, (2,3) quadratic, (0,1) and (3,3) callback.
    cb->hess_pos[0] = 2;
    cb->hess_pos[1] = 3;
    nnzH = 4;
    zql_malloc_char(h.zq, &h.model->obj_grad_kind, 4);
    h.model->obj_grad_kind[0] = kGradCallback;
    h.model->obj_grad_kind[1] = kGradCallback;
    h.model->obj_grad_nnz = 2;
  }
};

// Every input and coefficient is a short binary fraction, so the vectors can be compared exactly.
// For example c0 = 1 - 1.5 + 8.75 = 8.25 and hv = (0.75, 3.25, 0.25, 2).
TEST(ModelRecord, HandComputedEvaluationOfTheFullModel) {
  FullModel f;
  const Evaluation e = evaluate(f.host->zq, f.host->model, f.nnzJ, f.nnzH);
  const double x0 = 0.5, x1 = 1.5, x2 = 2.5, x3 = 3.5;
  const double v0 = 1.0, v1 = 0.75, v2 = 0.5, v3 = 0.25;
  // The constant is started by the evaluation dispatch, not by the passes.
  EXPECT_DOUBLE_EQ(e.obj, 2 * x0 + 1.5 * x1 * x1 + x0 * x1);
  // The (0,0) entry was added twice with coefficient 1, and the two sum to 2 x0.
  EXPECT_DOUBLE_EQ(e.c[0], 2 * x0 - x1 + x2 * x3);
  EXPECT_DOUBLE_EQ(e.c[1], std::sqrt(x0 * x0 + (2 * x1 + 1) * (2 * x1 + 1)));
  EXPECT_DOUBLE_EQ(e.c[2], x3 * x3);
  EXPECT_EQ(e.grad, (std::vector<double>{2 + x1, 3 * x1 + x0, 0, 0}));
  EXPECT_EQ(e.jac, (std::vector<double>{2, -1, x3, x2, 2 * x3}));
  // Multipliers of constraints 0 and 2 as evaluate sets them, 1 + i. Constraint 1 does not appear
  // because evaluate runs no second-derivative pass for the conic term.
  const double l0 = 1, l2 = 3;
  EXPECT_EQ(e.hess, (std::vector<double>{3, l0, 1, 2 * l2}));
  EXPECT_EQ(e.hv, (std::vector<double>{v1, 3 * v1 + v0, l0 * v3, l0 * v2 + 2 * l2 * v3}));
  EXPECT_EQ(e.rcFC + e.rcGA + e.rcH + e.rcHV, 0);
}

// The copy evaluates like its source, owns every array, and keeps doing so
// when the source changes and when it is gone.
TEST(ModelRecord, CopyIsDeepAndIndependent) {
  FullModel f;
  ModelHost& s = *f.host;
  const Evaluation before = evaluate(s.zq, s.model, f.nnzJ, f.nnzH);

  ModelHost d;
  // evaluate sizes its vectors from the context, so the target context needs the source's
  // dimensions.
  d.zq->app_n = s.zq->app_n;
  d.zq->app_m = s.zq->app_m;
  ASSERT_EQ(ZQMODcopy(s.zq, s.model, d.model), 0);

  const ZqModel* c = d.model;
  EXPECT_EQ(c->n, 4);
  EXPECT_EQ(c->m, 3);
  EXPECT_EQ(c->vars_added, 1);
  EXPECT_EQ(c->cons_added, 1);
  EXPECT_EQ(c->con_linear_added, 1);
  EXPECT_EQ(c->obj_linear_added, 1);
  EXPECT_EQ(c->con_quad_added, 1);
  EXPECT_EQ(c->obj_quad_added, 1);
  EXPECT_EQ(c->exact_grad, 1);
  EXPECT_EQ(c->obj_const[0], 4.0);
  EXPECT_EQ(c->obj_grad_nnz, 2);
  EXPECT_EQ(c->obj_grad_kind[1], kGradCallback);
  EXPECT_EQ(c->jac.total, s.model->jac.total);
  EXPECT_EQ(c->jac.total_at_solve, s.model->jac.total_at_solve);
  EXPECT_EQ(c->jac.kinds, nullptr);
  EXPECT_EQ(c->hess.kinds, nullptr);
  EXPECT_EQ(c->rjac.rsds, nullptr);
  ASSERT_EQ(c->n_cb, 1);
  ASSERT_EQ(c->n_conic, 1);
  EXPECT_EQ(c->cbs[0]->index, 0);
  EXPECT_EQ(c->cbs[0]->jac_pos[0], 4);
  EXPECT_EQ(c->conics[0]->model, c);
  EXPECT_EQ(c->conics[0]->zq, d.zq);
  // The structure records view the copy's own lists.
  EXPECT_EQ(c->lin->con_vals, c->jac.vals);
  EXPECT_EQ(c->lin->con_pos, c->jac.pos);
  EXPECT_EQ(c->quad->vals, c->hess.vals);
  // Quadratic Jacobian entries lie directly behind the linear ones in the same list. There are
  // three linear entries, as the repeated pair is stored twice, hence the offset of 3.
  EXPECT_EQ(c->quad->jac_vars, c->jac.vars + 3);
  EXPECT_EQ(c->lin->model, c);
  EXPECT_EQ(c->quad->model, c);
  EXPECT_EQ(c->lin->zq, d.zq);

  expectSame(evaluate(d.zq, d.model, f.nnzJ, f.nnzH), before);

  // Change every part of the source.
  ZqModel* m = s.model;
  // Each write goes to an array of the source; if the copy shared one that the passes read, its
  // results would move. Resetting the callback's jac_pos[0] from 4 to 0, for instance, would add
  // its 7 to the wrong Jacobian element.
  m->jac.vals[0] = 100.0;
  m->jac.pos[2] = 0;
  m->hess.vals[0] = 100.0;
  m->lin->obj_coefs[0] = 100.0;
  m->lin->row_ptr[1] = 0;
  m->quad->con_row_ptr[1] = 0;
  m->quad->jac_row_ptr[1] = 0;
  m->conics[0]->coefs[0] = 100.0;
  m->conics[0]->constants[1] = 100.0;
  m->cbs[0]->jac_pos[0] = 0;
  m->cbs[0]->hess_pos[0] = 0;
  m->obj_grad_kind[1] = 0;
  expectSame(evaluate(d.zq, d.model, f.nnzJ, f.nnzH), before);
  // Checked directly instead of relying on the evaluation results to reveal a shared array.
  EXPECT_EQ(c->obj_grad_kind[1], kGradCallback);

  // Destroys the source's model and context, after which s and m dangle and must not be used.
  // f.scale is still alive for the copied callback.
  f.host.reset();
  expectSame(evaluate(d.zq, d.model, f.nnzJ, f.nnzH), before);
}

TEST(ModelRecord, CopyOfAnEmptyModelHasEmptyListsOfOneElement) {
  ModelHost s, d;
  ASSERT_EQ(ZQMODcopy(s.zq, s.model, d.model), 0);
  const ZqModel* c = d.model;
  EXPECT_EQ(c->jac.total, 0);
  EXPECT_EQ(c->hess.total, 0);
  EXPECT_EQ(c->n_cb + c->n_conic, 0);
  for (const void* p : {(const void*)c->jac.cons, (const void*)c->jac.vars, (const void*)c->jac.vals,
                        (const void*)c->jac.pos, (const void*)c->hess.rows, (const void*)c->hess.cols,
                        (const void*)c->hess.vals, (const void*)c->hess.pos, (const void*)c->hess.owners}) {
    EXPECT_NE(p, nullptr);
  }
  EXPECT_EQ(c->jac.cons[0], 0);
  EXPECT_EQ(c->hess.vals[0], 0.0);
  // Not a least-squares model: no residual list. Arrays the source lacks
  // stay absent.
  EXPECT_EQ(c->rjac.rsds, nullptr);
  EXPECT_EQ(c->lin->obj_vars, nullptr);
  EXPECT_EQ(c->obj_grad_kind, nullptr);
  EXPECT_EQ(c->quad->con_row_ptr[0], 0);
  EXPECT_EQ(c->lin->obj_linear[0], 0);
  EXPECT_EQ(c->lin->con_vals, c->jac.vals);
  EXPECT_EQ(c->quad->vals, c->hess.vals);
}

TEST(ModelRecord, CopyOfALoadedModelWithoutTermsHasListsOfOneElement) {
  ModelHost s;
  s.addVars(2);
  s.addCons(1);
  ZQ_cb* cb = s.addCallback(1, {0}, {0}, {{0, 1}}, {});
  s.load();
  // Neither addCallback nor load fills this position, and it must be defined before the record is
  // copied.
  cb->jac_pos[0] = 0;
  ModelHost d;
  d.zq->app_n = 2;
  d.zq->app_m = 1;
  ASSERT_EQ(ZQMODcopy(s.zq, s.model, d.model), 0);
  const ZqModel* c = d.model;
  // The total still counts the callback element that load took out of the list, so it is 1
  // although no linear or quadratic entry remains.
  EXPECT_EQ(c->jac.total, 1);
  ASSERT_NE(c->jac.cons, nullptr);
  ASSERT_NE(c->jac.vals, nullptr);
  EXPECT_EQ(c->jac.vals[0], 0.0);
  EXPECT_EQ(c->lin->con_nnz, 0);
  EXPECT_EQ(c->quad->jac_nnz, 0);
}

TEST(ModelRecord, ResidualListIsCopiedForLeastSquaresOnly) {
  for (int lsq : {0, 1}) {
    SCOPED_TRACE(lsq);
    ModelHost s;
    s.zq->lsq = lsq;
    s.addVars(2);
    s.model->rsds_added = 1;
    s.model->nR = 2;
    s.addRsdLinear(1, 0, 2.5);
    s.addRsdLinear(0, 1, -1.0);
    // This model is never passed through load, so the views are refreshed and the solver positions
    // set by hand. They are swapped on purpose: the entry of residual 1 is stored first but goes
    // to position 1.
    ZQMODpointViews(s.model);
    s.model->rjac.pos[0] = 1;
    s.model->rjac.pos[1] = 0;

    ModelHost d;
    // Both contexts get the same flag, so the test does not show which of them ZQMODcopy consults.
    d.zq->lsq = lsq;
    d.zq->app_n = 2;
    ASSERT_EQ(ZQMODcopy(s.zq, s.model, d.model), 0);
    const ZqModel* c = d.model;
    // The counts are copied with or without least squares; only the list itself depends on the
    // flag.
    EXPECT_EQ(c->nR, 2);
    EXPECT_EQ(c->lin->rsd_nnz, 2);
    if (!lsq) {
      EXPECT_EQ(c->rjac.total, 0);
      EXPECT_EQ(c->rjac.vals, nullptr);
      continue;
    }
    EXPECT_EQ(c->rjac.total, 2);
    ASSERT_NE(c->rjac.vals, s.model->rjac.vals);
    const double x[2] = {2.0, 3.0};
    double r[2] = {}, rj[2] = {};
    ZQLINevalR(c->lin, x, r);
    ZQLINevalRJ(c->lin, x, rj);
    // At x = (2, 3), residual 0 is -1 * 3 and residual 1 is 2.5 * 2.
    EXPECT_EQ(r[0], -3.0);
    EXPECT_EQ(r[1], 5.0);
    EXPECT_EQ(rj[0], -1.0);
    EXPECT_EQ(rj[1], 2.5);
  }
}

TEST(ModelRecord, NewVariablesAndConstraintsGrowTheOwnedArrays) {
  ModelHost h;
  h.addVars(2);
  h.addCons(1);
  ZQ_cb* cb = h.addCallback(1, {0}, {}, {}, {});
  // The fixture does not allocate these optional arrays, so they are created at the current size
  // of two variables and marked with recognisable values. Growth must keep those and give the new
  // elements their defaults: 1 for findiff_vars, 0 for the step sizes.
  zql_malloc_int(h.zq, &cb->findiff_vars, 2);
  zql_malloc_double(h.zq, &cb->rel_step_sizes, 2);
  cb->findiff_vars[0] = 7;
  cb->rel_step_sizes[1] = 0.5;
  zql_malloc_char(h.zq, &h.model->obj_grad_kind, 2);
  h.model->obj_grad_kind[1] = kGradLinear;
  zql_malloc_double(h.zq, &h.model->con_const_pending, 1);
  zql_malloc_int(h.zq, &h.model->con_const_deleted, 1);
  h.model->con_const_pending[0] = 1.5;
  h.model->con_const_deleted[0] = 1;

  h.addVars(3);
  EXPECT_EQ(h.zq->app_n, 5);
  EXPECT_EQ(cb->findiff_vars[0], 7);
  EXPECT_EQ(cb->rel_step_sizes[1], 0.5);
  for (int j = 2; j < 5; ++j) {
    EXPECT_EQ(cb->findiff_vars[j], 1) << j;
    EXPECT_EQ(cb->rel_step_sizes[j], 0.0) << j;
    EXPECT_EQ(h.model->obj_grad_kind[j], kGradAbsent) << j;
  }
  EXPECT_EQ(h.model->obj_grad_kind[1], kGradLinear);

  h.lin()->con_flags[0] = 1;
  h.quad()->con_flags[0] = 1;
  h.addCons(2);
  EXPECT_EQ(h.zq->app_m, 3);
  EXPECT_EQ(h.model->con_const_pending[0], 1.5);
  EXPECT_EQ(h.model->con_const_deleted[0], 1);
  EXPECT_EQ(h.lin()->con_flags[0], 1);
  EXPECT_EQ(h.quad()->con_flags[0], 1);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(h.model->con_const_pending[i], 0.0) << i;
    EXPECT_EQ(h.model->con_const_deleted[i], 0) << i;
    EXPECT_EQ(h.lin()->con_flags[i], 0) << i;
    EXPECT_EQ(h.quad()->con_flags[i], 0) << i;
    // Shifted by one because the row pointers have one element more than there are constraints.
    EXPECT_EQ(h.quad()->con_row_ptr[i + 1], 0) << i;
  }
}

// The records a host routine receives, as a C translation unit sees them.
TEST(EvaluationRecords, LayoutIsTheSameInC) {
  // offsetof is only guaranteed to work on standard-layout types, and a C compiler can only share
  // such a layout.
  static_assert(std::is_standard_layout_v<ZQ_eval_request>);
  static_assert(std::is_standard_layout_v<ZQ_eval_result>);
  // Must list the members in the same order as the table in the C file, since the two are compared
  // by index: 0 to 5 are request offsets, 6 the request size, 7 to 14 result offsets and 15 the
  // result size.
  const size_t cxx[] = {
      offsetof(ZQ_eval_request, type),       offsetof(ZQ_eval_request, threadNumber),
      offsetof(ZQ_eval_request, x),          offsetof(ZQ_eval_request, lambda),
      offsetof(ZQ_eval_request, objFactor),  offsetof(ZQ_eval_request, productVector),
      sizeof(ZQ_eval_request),               offsetof(ZQ_eval_result, obj),
      offsetof(ZQ_eval_result, c),           offsetof(ZQ_eval_result, objGrad),
      offsetof(ZQ_eval_result, jac),         offsetof(ZQ_eval_result, hess),
      offsetof(ZQ_eval_result, hessVector),  offsetof(ZQ_eval_result, rsd),
      offsetof(ZQ_eval_result, rsdJac),      sizeof(ZQ_eval_result)};
  const int count = int(sizeof(cxx) / sizeof(cxx[0]));
  std::vector<size_t> c(count);
  ASSERT_EQ(zq_eval_abi_offsets(c.data(), count), count);
  for (int k = 0; k < count; ++k) EXPECT_EQ(c[k], cxx[k]) << k;
  // Request fields in the documented order; result pointers one after another.
  EXPECT_EQ(cxx[0], 0u);
  EXPECT_EQ(cxx[1], sizeof(int));
  EXPECT_EQ(cxx[2], 2 * sizeof(int));
  // Two ints and four pointers without padding, which gives 40 bytes with 4-byte ints and 8-byte
  // pointers.
  EXPECT_EQ(cxx[6], 2 * sizeof(int) + 4 * sizeof(void*));
  for (int k = 0; k < 8; ++k) EXPECT_EQ(cxx[7 + k], k * sizeof(double*)) << k;
  // A compiled host carries these numbers in its own code, so changing one would break it without
  // a compile error.
  EXPECT_EQ(ZQ_EVALFC, 1);
  EXPECT_EQ(ZQ_EVALGA, 2);
  EXPECT_EQ(ZQ_EVALH, 3);
  EXPECT_EQ(ZQ_NEWPOINT, 6);
  EXPECT_EQ(ZQ_EVALHV, 7);
  EXPECT_EQ(ZQ_EVALH_NO_F, 8);
  EXPECT_EQ(ZQ_EVALHV_NO_F, 9);
  EXPECT_EQ(ZQ_EVALR, 10);
  EXPECT_EQ(ZQ_EVALRJ, 11);
  EXPECT_EQ(ZQ_EVALFCGA, 12);
}

// A routine written in C, called by a pass.
TEST(EvaluationRecords, RoutineWrittenInC) {
  ZQ_eval_callback routine = nullptr;
  ASSERT_EQ(zq_eval_abi_run(&routine), 1);
  ModelHost h;
  h.addVars(2);
  h.addCons(2);
  // The callback owns constraint 1 only, so the routine's c[0] must arrive in c[1] of the model.
  ZQ_cb* cb = h.addCallback(1, {1}, {}, {}, {});
  cb->funcCallback = routine;
  const double x[2] = {3.0, 4.0};
  double obj = 0.0, c[2] = {};
  // The routine stores its values and then returns ZQ_RC_EVAL_ERR. The pass must hand that code
  // back, and the values 3 + 4 and 3 * 4 are still delivered.
  EXPECT_EQ(ZQCBevalFC(h.zq, h.model, x, &obj, c, nullptr, nullptr), -502);
  EXPECT_EQ(obj, 7.0);
  EXPECT_EQ(c[1], 12.0);
}

}  // namespace
