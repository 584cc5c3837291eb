// The problem copy into a sub-context: what the copy evaluates, what it
// keeps of the source, what it may change, and how it fails.
#include <ClpSimplex.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/callback.h"
#include "model/conic.h"
#include "core/entry_checks.h"
#include "model/linear_structure.h"
#include "active/clp_layer.h"
#include "api/problem_copy.h"
#include "model/quadratic_structure.h"
#include "api/model_context.h"
#include "common/test_model_fixture.h"
#include "runtime/alloc.h"

namespace {

// c0 = x0*x1 + x2^2 (callback), objective x0 + 2 x1 + 3 x0 x2 (structure),
// c1 = x0 - x1 (structure).
int evalCon(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  const double* x = req->x;
  switch (req->type) {
    // Results are indexed in the callback's own order, as Source registers it: one constraint,
    // Jacobian entries for x0, x1 and x2, and Hessian entries (0,1) and (2,2). A change here has
    // to be matched there.
    case ZQ_EVALFC: res->c[0] = x[0] * x[1] + x[2] * x[2]; break;
    case ZQ_EVALGA:
      res->jac[0] = x[1];
      res->jac[1] = x[0];
      res->jac[2] = 2 * x[2];
      break;
    case ZQ_EVALH:
    case ZQ_EVALH_NO_F:
      // x0*x1 contributes 1 and x2^2 contributes 2, each times the multiplier. The callback has no
      // objective part, so requests with and without the objective get the same answer.
      res->hess[0] = req->lambda[0];
      res->hess[1] = 2 * req->lambda[0];
      break;
    // A request of another kind returns nonzero, which fails the checks for 0 in evaluate().
    default: return -500;
  }
  return 0;
}

// Serves as a recognisable address for the host's routine slots.
int newpt(ZQ_context*, const double*, const double*, void*) { return 0; }

struct Evaluation {
  double obj = 0.0;
  std::vector<double> c, grad, jac, hess;
  // Compares the doubles exactly, without a tolerance: a copy has to go through the same
  // arithmetic as its source.
  bool operator==(const Evaluation&) const = default;
};

Evaluation evaluate(ZQ_context* zq) {
  // Linear, quadratic and conic structure and the callbacks all contribute to one set of arrays,
  // so a part lost in the copy changes the result. At x = (0.5, -1.5, 2) the objective is 0.5 - 3
  // + 3 = 0.5, c0 is -0.75 + 4 = 3.25 and c1 is 0.5 + 1.5 = 2.
  ZqModel* model = zq->model;
  const int n = zq->app_n, m = zq->app_m;
  const std::vector<double> x = {0.5, -1.5, 2.0};
  std::vector<double> lambda(m + n, 0.0);
  // The constraints get the different multipliers 1 and 2, so mixing them up would show in the
  // Hessian; the entries for the variables stay 0.
  for (int i = 0; i < m; ++i) lambda[i] = 1.0 + i;
  const double one = 1.0;
  Evaluation e;
  e.c.assign(m, 0.0);
  e.grad.assign(n, 0.0);
  e.jac.assign(zq->app_nnzJ, 0.0);
  e.hess.assign(zq->app_nnzH, 0.0);
  ZQLINevalFC(model->lin, x.data(), &e.obj, e.c.data());
  ZQQUADevalFC(model->quad, x.data(), &e.obj, e.c.data());
  ZQCONICevalFC(zq, x.data(), &e.obj, e.c.data());
  EXPECT_EQ(ZQCBevalFC(zq, model, x.data(), &e.obj, e.c.data(), e.grad.data(), e.jac.data()), 0);
  ZQLINevalGA(model->lin, x.data(), e.grad.data(), e.jac.data());
  ZQQUADevalGA(model->quad, x.data(), e.grad.data(), e.jac.data());
  EXPECT_EQ(ZQCBevalGA(zq, model, x.data(), e.grad.data(), e.jac.data()), 0);
  // The weight of 1 for the objective keeps the term 3 x0 x2, which adds 3 to the Hessian entry
  // (0,2).
  ZQQUADevalH(model->quad, EVALH, x.data(), lambda.data(), &one, nullptr, e.hess.data(), nullptr);
  EXPECT_EQ(ZQCBevalH(zq, model, EVALH, x.data(), lambda.data(), &one, nullptr, e.hess.data(), nullptr), 0);
  return e;
}

// A loaded model with structure, a callback, names, a binary variable,
// host routines and a Clp model of the active-set method.
struct Source : TestModel {
  // Constraint 0 comes from the callback, constraint 1 and the objective from structure. A copy
  // that carried just one of the two sources would therefore evaluate differently.
  Source() : TestModel(3, 2) {
    const int c0[] = {0}, all[] = {0, 1, 2};
    const int cons[] = {1, 1}, vars[] = {0, 1}, ovars[] = {0, 1};
    const double coefs[] = {1.0, -1.0}, ocoefs[] = {1.0, 2.0};
    EXPECT_EQ(ZQ_add_con_linear_struct(zq, 2, cons, vars, coefs), 0);
    EXPECT_EQ(ZQ_add_obj_linear_struct(zq, 2, ovars, ocoefs), 0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 0, 2, 3.0), 0);
    ZQ_cb* cb = nullptr;
    EXPECT_EQ(ZQ_add_eval_callback(zq, 0, 1, c0, evalCon, &cb), 0);
    const int jc[] = {0, 0, 0}, hv1[] = {0, 2}, hv2[] = {1, 2};
    EXPECT_EQ(ZQ_set_cb_grad(zq, cb, 0, nullptr, 3, jc, all, evalCon), 0);
    EXPECT_EQ(ZQ_set_cb_hess(zq, cb, 2, hv1, hv2, evalCon), 0);
    const double lo[] = {-1.0, -2.0, -3.0}, up[] = {4.0, 5.0, 6.0};
    EXPECT_EQ(ZQ_set_var_lobnds_all(zq, lo), 0);
    EXPECT_EQ(ZQ_set_var_upbnds_all(zq, up), 0);
    const char* names[] = {"a", "b", "c"};
    EXPECT_EQ(ZQ_set_var_names_all(zq, names), 0);
    EXPECT_EQ(ZQ_set_var_type(zq, 2, 2), 0);
    // Applied here because the tests read sizes, bounds and types straight from the context's
    // fields.
    EXPECT_EQ(ZQ_update(zq), 0);
    zq->zq_newpt_fn = newpt;
    zq->zq_newpt_user = &out;
    // The cast stores a function of another type, which is fine for comparing addresses; calling
    // it through this slot would be undefined behaviour.
    zq->zq_linsolver_fn = reinterpret_cast<ZqLinsolverFn>(newpt);
    zq->zq_linsolver_user = &out;
    zq->zq_mip_node_fn = newpt;
    zq->zq_ms_process_fn = newpt;
    zq->zq_usercuts_fn = newpt;
    zq->zq_lazycons_fn = newpt;
  }
  // Runs before the base class destructor, so the LP model is gone while the context still exists,
  // and the pointer is cleared so that later cleanup does not meet a freed model.
  ~Source() {
    zqClpDelete(static_cast<ZqClpModel*>(zq->tail.clp_model));
    zq->tail.clp_model = nullptr;
  }

  void plantClp() {
    ZqClpModel* lp = zqClpNew();
    // The matrix is given by columns: column 0 owns entries 0 and 1, column 1 owns entry 2. The
    // rows are therefore -1 <= x0 <= 4 and 0 <= 2 x0 - x1 <= 8.
    const int start[] = {0, 2, 3};
    const int index[] = {0, 1, 1};
    const double value[] = {1.0, 2.0, -1.0}, collb[] = {0, 0}, colub[] = {10, 20}, obj[] = {1, -1},
                 rowlb[] = {-1, 0}, rowub[] = {4, 8};
    zqClpLoad(lp, 2, 2, start, index, value, collb, colub, obj, rowlb, rowub);
    zq->tail.clp_model = lp;
  }

  // The list of reference points (three values each), released with the
  // context.
  void setReferencePoints(const std::vector<std::vector<double>>& points) {
    zql_malloc_doubleptr(zq, &zq->mip.guides, int64_t(points.size()));
    zq->mip.num_guides = int(points.size());
    for (size_t p = 0; p < points.size(); ++p) {
      zql_malloc_double(zq, &zq->mip.guides[p], 3);
      // A point may hold at most three values, the size of its buffer. It should hold exactly
      // three, since referencePoints() reads app_n values from each.
      std::copy(points[p].begin(), points[p].end(), zq->mip.guides[p]);
    }
  }
};

std::vector<std::vector<double>> referencePoints(const ZQ_context* zq) {
  std::vector<std::vector<double>> out;
  // A missing list gives an empty result whatever num_guides says.
  for (int p = 0; zq->mip.guides && p < zq->mip.num_guides; ++p)
    out.emplace_back(zq->mip.guides[p], zq->mip.guides[p] + zq->app_n);
  return out;
}

// A sub-context made as the meta-solvers make theirs, freed with ZQ_free.
struct Target {
  std::string out;
  ZQ_context* zq = nullptr;
  explicit Target(ZQ_context* parent) {
    zq = zq_new_puts_subproblem(parent, zq_test::collectText, &out, nullptr, 2);
    // A constructor cannot use ASSERT_NE, so a failed creation is recorded here without stopping
    // the test.
    EXPECT_NE(zq, nullptr);
  }
  // Targets are declared after the context they copy and are thus freed before it. Expecting 0
  // here also checks that a partly filled copy can be released.
  ~Target() { EXPECT_EQ(ZQ_free(&zq), 0); }
};

int copyFrom(ZQ_context* src, ZQ_context* dst, int integrality, int solveState) {
  // The guard is placed on the source, so a failure inside the copy comes back as a return code
  // and is recorded in src, not in dst. With integrality 1 the variable types and the incumbent
  // are kept; with solveState 1 the solve state and the LP model are.
  return zqGuard(src, "ZQ_solve", [&] { return zq_copy_problem(src, dst, integrality, solveState); });
}

TEST(ProblemCopy, CopyEvaluatesLikeItsSource) {
  Source s;
  Target t(s.zq);
  ASSERT_EQ(copyFrom(s.zq, t.zq, 0, 1), 0);
  ASSERT_EQ(t.zq->app_n, 3);
  ASSERT_EQ(t.zq->app_nnzJ, s.zq->app_nnzJ);
  ASSERT_EQ(t.zq->app_nnzH, s.zq->app_nnzH);
  const Evaluation e = evaluate(s.zq);
  EXPECT_EQ(evaluate(t.zq), e);
  // Guards against a comparison that would pass with nothing evaluated: c[0] should be 3.25, and
  // the Hessian must not be all zeros.
  EXPECT_NE(e.c[0], 0.0);
  EXPECT_NE(e.hess, std::vector<double>(e.hess.size(), 0.0));

  // No names; without integrality only continuous variables, no incumbent.
  EXPECT_EQ(t.zq->names_given, 0);
  EXPECT_EQ(t.zq->var_names, nullptr);
  EXPECT_EQ(t.zq->var_types[2], 0);
  EXPECT_EQ(s.zq->var_types[2], 2);
  EXPECT_EQ(t.zq->mip.inc_x, nullptr);
  // The largest finite double stands for having no incumbent objective yet.
  EXPECT_EQ(t.zq->mip.inc_obj, 1.7976931348623157e308);
  // The host's new-point and linear-solver routines come along, no others.
  EXPECT_EQ(t.zq->zq_newpt_fn, newpt);
  EXPECT_EQ(t.zq->zq_newpt_user, &s.out);
  EXPECT_EQ(t.zq->zq_linsolver_fn, s.zq->zq_linsolver_fn);
  EXPECT_EQ(t.zq->zq_linsolver_user, &s.out);
  // Casting to void* lets slots of different types share one loop. Source filled the first four
  // with newpt, so these must have been left behind on purpose by the copy.
  for (void* fn : {(void*)t.zq->zq_mip_node_fn, (void*)t.zq->zq_ms_process_fn, (void*)t.zq->zq_usercuts_fn,
                   (void*)t.zq->zq_lazycons_fn, (void*)t.zq->zq_ms_initpt_fn, (void*)t.zq->tree_fn})
    EXPECT_EQ(fn, nullptr);

  // Changes in the copy stay there.
  EXPECT_EQ(t.zq->solve_state, -1);
  EXPECT_EQ(ZQ_set_var_lobnd(t.zq, 0, -0.25), 0);
  EXPECT_EQ(s.zq->app_xLoBnds[0], -1.0);
  // Even with the solve state copied, terms can still be changed and variables added. Adding one
  // takes the copy from 3 variables to 4, and the source must stay at 3.
  EXPECT_EQ(ZQ_chg_con_linear_term(t.zq, 1, 0, 5.0), 0) << t.out;
  EXPECT_EQ(ZQ_add_vars(t.zq, 1, nullptr), 0) << t.out;
  EXPECT_EQ(t.zq->app_n, 4);
  EXPECT_EQ(s.zq->app_n, 3);
}

TEST(ProblemCopy, IntegralityAndTheSolveState) {
  Source s;
  // The MIP state and the incumbent are planted by hand, as no solve has run to produce them.
  s.zq->mip.is_mip = 1;
  s.zq->mip.inc_obj = 7.0;
  zql_malloc_double(s.zq, &s.zq->mip.inc_x, 3);
  s.zq->mip.inc_x[1] = 4.0;
  Target t(s.zq);
  ASSERT_EQ(copyFrom(s.zq, t.zq, 1, 0), 0);
  EXPECT_EQ(t.zq->var_types[2], 2);
  EXPECT_EQ(t.zq->mip.is_mip, 1);
  EXPECT_EQ(t.zq->mip.inc_obj, 7.0);
  ASSERT_NE(t.zq->mip.inc_x, nullptr);
  EXPECT_EQ(t.zq->mip.inc_x[1], 4.0);
  // The incumbent needs a buffer of its own, because each context releases what it holds.
  EXPECT_NE(t.zq->mip.inc_x, s.zq->mip.inc_x);

  // With the solve state, definition calls of the first solve are refused.
  Target solved(s.zq);
  ASSERT_EQ(copyFrom(s.zq, solved.zq, 0, 1), 0);
  const int c0[] = {0};
  ZQ_cb* cb = nullptr;
  // Adding a callback is refused here, whereas the previous test could change a term and add a
  // variable under the same solve state.
  EXPECT_EQ(ZQ_add_eval_callback(solved.zq, 0, 1, c0, evalCon, &cb), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(solved.out,
            "ERROR: ZQ_add_eval_callback() cannot be called to modify the existing problem\n"
            "       after a solve.\n");
}

TEST(ProblemCopy, ClpModelIsDuplicated) {
  Source s;
  s.plantClp();
  Target t(s.zq);
  ASSERT_EQ(copyFrom(s.zq, t.zq, 0, 1), 0);
  ClpSimplex* a = zqClpSimplex(static_cast<ZqClpModel*>(s.zq->tail.clp_model));
  ClpSimplex* b = zqClpSimplex(static_cast<ZqClpModel*>(t.zq->tail.clp_model));
  ASSERT_NE(b, nullptr);
  // Equal contents prove little if both contexts share one model, so separate objects are required
  // here and separate element arrays at the end of the comparison.
  EXPECT_NE(a, b);
  ASSERT_EQ(b->numberRows(), 2);
  ASSERT_EQ(b->numberColumns(), 2);
  ASSERT_EQ(b->getNumElements(), 3);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(a->objective()[j], b->objective()[j]);
    EXPECT_EQ(a->columnUpper()[j], b->columnUpper()[j]);
    EXPECT_EQ(a->rowUpper()[j], b->rowUpper()[j]);
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a->matrix()->getElements()[k], b->matrix()->getElements()[k]);
  EXPECT_NE(a->matrix()->getElements(), b->matrix()->getElements());

  // Without the solve state the target has no LP model.
  Target plain(s.zq);
  ASSERT_EQ(copyFrom(s.zq, plain.zq, 0, 0), 0);
  EXPECT_EQ(plain.zq->tail.clp_model, nullptr);
  EXPECT_EQ(plain.zq->solve_state, 0);
}

TEST(ProblemCopy, ReferencePointsReachTheCopyAndItsCopies) {
  Source s;
  const std::vector<std::vector<double>> points = {{1.5, -2.0, 0.25}, {3.0, 4.0, 5.0}};
  s.setReferencePoints(points);
  // The points have to reach the copy with and without integrality, unlike the incumbent, which is
  // dropped when integrality is 0.
  for (int integrality : {0, 1}) {
    SCOPED_TRACE(integrality);
    Target t(s.zq);
    ASSERT_EQ(copyFrom(s.zq, t.zq, integrality, 0), 0);
    EXPECT_EQ(referencePoints(t.zq), points);
    ASSERT_EQ(t.zq->mip.num_guides, 2);
    // Both levels have to be duplicated: the array of pointers and each point. Sharing the points
    // would let the 9 written below appear in the source, where 5 is expected.
    EXPECT_NE(t.zq->mip.guides, s.zq->mip.guides);
    EXPECT_NE(t.zq->mip.guides[0], s.zq->mip.guides[0]);
    // A copy of the copy (a node context made from a kept one) carries them
    // too; changes in a copy stay there.
    Target grandchild(t.zq);
    // Here the first copy is the source, so the guard and any failure belong to t.zq.
    ASSERT_EQ(copyFrom(t.zq, grandchild.zq, 1, 0), 0);
    EXPECT_EQ(referencePoints(grandchild.zq), points);
    t.zq->mip.guides[1][2] = 9.0;
    EXPECT_EQ(s.zq->mip.guides[1][2], 5.0);
    EXPECT_EQ(grandchild.zq->mip.guides[1][2], 5.0);
  }
  // A copy from a source without the list replaces the target's own.
  Source plain;
  Target t(s.zq);
  ASSERT_EQ(copyFrom(s.zq, t.zq, 1, 0), 0);
  // The second copy goes into a target that already holds two points. They must be gone
  // afterwards, so a target can be reused without stale points from an earlier source.
  ASSERT_EQ(copyFrom(plain.zq, t.zq, 1, 0), 0);
  EXPECT_EQ(t.zq->mip.guides, nullptr);
  EXPECT_EQ(t.zq->mip.num_guides, 0);
}

TEST(ProblemCopy, OptionsOfTheSource) {
  Source s;
  s.zq->opt.maxit = 17;
  s.zq->opt.gradopt = 1;
  s.zq->opt.hessopt = 3;
  // Differs from opt.hessopt on purpose: 3 and 2 must both arrive, which shows that the requested
  // and the effective option are copied separately and not derived again.
  s.zq->eff.hessopt = 2;
  s.zq->opt.concurrent_evals = 1;
  Target t(s.zq);
  t.zq->opt.feastol = 0.5;  // reset before the copy
  ASSERT_EQ(copyFrom(s.zq, t.zq, 0, 0), 0);
  EXPECT_EQ(t.zq->opt.maxit, 17);
  EXPECT_EQ(t.zq->opt.feastol, 1e-6);
  EXPECT_EQ(t.zq->opt.hessopt, 3);
  EXPECT_EQ(t.zq->eff.hessopt, 2);
}

TEST(ProblemCopy, OutOfMemoryReturnsThroughTheSource) {
  Source s;
  s.plantClp();
  s.setReferencePoints({{1, 2, 3}, {4, 5, 6}});
  // Keeps the many expected failures from printing an error each.
  s.zq->opt.outlev = 0;
  bool succeeded = false;
  // Makes the k-th allocation fail, for k = 1, 2, and so on, until a copy succeeds. The limit of
  // 400 ends the loop even if none does, and the check after it then fails.
  for (int k = 1; k < 400 && !succeeded; ++k) {
    // Created anew for each try and before the failure is armed, so its own allocations are not
    // counted and no try starts from a half-filled target.
    Target t(s.zq);
    zqAllocFailAt(k);
    // Both flags are on so that the failures also reach the parts copied for integrality and for
    // the solve state.
    const int rc = copyFrom(s.zq, t.zq, 1, 1);
    // Disarmed before anything else allocates, including the test framework and the release of the
    // target.
    zqAllocFailAt(0);
    // Each failure point until the first copy that needs no failed allocation.
    ASSERT_TRUE(rc == 0 || rc == ZQ_RC_OUT_OF_MEMORY) << rc;
    succeeded = rc == 0;
    if (rc != 0) {
      // The code is found in the source because copyFrom() guards the copy with src.
      EXPECT_EQ(s.zq->return_code, ZQ_RC_OUT_OF_MEMORY);
    }
  }
  EXPECT_TRUE(succeeded);
}

}  // namespace

namespace {

int olderRoutine(ZQ_context*, int, int, int, int, int, const double*, const double*, double*, double*, double*,
                 double*, double*, double*, void*) {
  return 0;
}
int olderRoutine64(ZQ_context*, int, int, int, int64_t, int64_t, const double*, const double*, double*, double*,
                   double*, double*, double*, double*, void*) {
  return 0;
}

// A problem of the older definition has no model record: the copy states
// its sizes for the solve bridge and carries the evaluation routines, which
// keep receiving the host's user pointer in a copy of a copy too.
TEST(ProblemCopy, OlderProblemCarriesItsRoutinesAndTheHostsPointer) {
  // An int, so its address cannot be mistaken for the text buffer; the copies have to hand exactly
  // this pointer on.
  int hostData = 0;
  std::string out;
  ZQ_context* host = ZQL_new_puts_subproblem(zq_test::collectText, &hostData, 0);
  ASSERT_NE(host, nullptr);
  // Holds a reference to host and is declared before the Targets. Destructors run in reverse
  // order, so the copies are released first, also when an ASSERT leaves the test early.
  struct Release {
    ZQ_context*& zq;
    ~Release() { ZQL_free(&zq); }
  } release{host};  // after the copies
  // collectText needs a string to write to, while the context was created with &hostData.
  // Redirecting just the output pointer also shows that the copies take the host's pointer from
  // somewhere other than puts_user.
  host->puts_user = &out;
  const double lo[2] = {0, 0}, up[2] = {1, 1}, cLo[1] = {0}, cUp[1] = {1};
  const int cType[1] = {0}, jv[2] = {0, 1}, jc[2] = {0, 0};
  ASSERT_EQ(ZQL_init_problem(host, 2, 0, 0, lo, up, 1, cType, cLo, cUp, 2, jv, jc, 0, nullptr, nullptr, nullptr,
                             nullptr),
            0);
  ZQL_set_func_callback(host, olderRoutine);
  // The 64-bit gradient is mixed with int-sized function and Hessian routines, so the checks below
  // can tell that each slot is copied by itself and that func_fn64 stays empty.
  ZQL_set_grad_callback64(host, olderRoutine64);
  ZQL_set_hess_callback(host, olderRoutine);
  const double steps[2] = {1e-4, 2e-4};
  ASSERT_EQ(ZQL_set_findiff_relstepsizes(host, steps), 0);
  Target first(host);
  ASSERT_EQ(copyFrom(host, first.zq, 0, 0), 0);
  // Made from the first copy and not from host, so routines, user pointer and step sizes have to
  // survive two steps.
  Target second(first.zq);
  ASSERT_EQ(copyFrom(first.zq, second.zq, 0, 0), 0);
  for (ZQ_context* t : {first.zq, second.zq}) {
    EXPECT_EQ(t->func_fn, olderRoutine);
    EXPECT_EQ(t->grad_fn64, olderRoutine64);
    EXPECT_EQ(t->hess_fn, olderRoutine);
    EXPECT_EQ(t->func_fn64, nullptr);
    EXPECT_EQ(t->older_user_set, 1);
    EXPECT_EQ(t->older_user, &hostData);
    EXPECT_EQ(t->older_copy, 1);
    // The model record is filled with the older problem's sizes, 2 variables and 1 constraint; the
    // call of the current interface below relies on it.
    EXPECT_EQ(t->model->vars_added, 1);
    EXPECT_EQ(t->model->n, 2);
    EXPECT_EQ(t->model->m, 1);
    ASSERT_EQ(t->fd_rel_steps_n, 2);
    EXPECT_EQ(t->fd_rel_steps[1], 2e-4);
  }
  // The copy counts as a solvable model of the current interface.
  int n = 0;
  EXPECT_EQ(ZQ_get_number_vars(second.zq, &n), 0);
  EXPECT_EQ(n, 2);
}

}  // namespace
