// Function, gradient and Hessian requests of the evaluation dispatch on
// models loaded by ZQ_update.
#include <cmath>
#include <string>

#include "eval/dispatch.h"
#include "eval_model_fixture.h"

namespace {

// f = x0 x1 x2 (objective), c0 = x2^3, with exact first and second derivatives.
ZQ_cb* addCubicCallback(EvalModel& t) {
  auto func = [](const ZQ_eval_request* q, ZQ_eval_result* r) {
    const double* x = q->x;
    *r->obj = x[0] * x[1] * x[2];
    r->c[0] = x[2] * x[2] * x[2];
    return 0;
  };
  // The writes follow the patterns passed to addCallback: objective variables 0, 1, 2, then the
  // single Jacobian entry (c0, x2).
  auto grad = [](const ZQ_eval_request* q, ZQ_eval_result* r) {
    const double* x = q->x;
    r->objGrad[0] = x[1] * x[2];
    r->objGrad[1] = x[0] * x[2];
    r->objGrad[2] = x[0] * x[1];
    r->jac[0] = 3 * x[2] * x[2];
    return 0;
  };
  ZQ_cb* cb = t.addCallback(1, {0}, func, {0, 1, 2}, {0}, {2}, grad);
  // The pattern lists one triangle, (0,1), (0,2), (1,2), (2,2), and vals keeps that order. setHess
  // needs cb to exist because it stores the routine behind its user pointer.
  t.setHess(cb, {0, 0, 1, 2}, {1, 2, 2, 2}, [](const ZQ_eval_request* q, ZQ_eval_result* r) {
    const double* x = q->x;
    const double s = *q->objFactor;
    const double vals[4] = {s * x[2], s * x[1], s * x[0], q->lambda[0] * 6 * x[2]};
    // A null hess means that a Hessian-vector product is wanted instead of the matrix.
    if (r->hess) {
      for (int k = 0; k < 4; ++k) r->hess[k] = vals[k];
    } else {
      const double* v = q->productVector;
      // Each off-diagonal value enters two rows, since the pattern holds one triangle; the
      // diagonal vals[3] enters once.
      r->hessVector[0] = vals[0] * v[1] + vals[1] * v[2];
      r->hessVector[1] = vals[0] * v[0] + vals[2] * v[2];
      r->hessVector[2] = vals[1] * v[0] + vals[2] * v[1] + vals[3] * v[2];
    }
    return 0;
  });
  return cb;
}

// Objective 2 + 3 x0 + x1^2 + x0 x1 x2; c0 = 1 + 2 x1 + x2^3; c1 = x0 x2;
// c2 = ||(x0, x1 + 1)||.
void buildAllParts(EvalModel& t) {
  EXPECT_EQ(ZQ_add_obj_constant(t.zq, 2.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 3.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 1, 1, 1.0), 0);
  EXPECT_EQ(ZQ_add_con_constant(t.zq, 0, 1.0), 0);
  const int c0[] = {0}, v1[] = {1};
  const double two[] = {2.0};
  EXPECT_EQ(ZQ_add_con_linear_struct(t.zq, 1, c0, v1, two), 0);
  EXPECT_EQ(ZQ_add_con_quadratic_term(t.zq, 1, 0, 2, 1.0), 0);
  // Coordinate 0 is x0 + 0 and coordinate 1 is x1 + 1, so x = (1, 2, 3) gives sqrt(1 + 9).
  const int coords[] = {0, 1}, vars[] = {0, 1};
  const double coefs[] = {1.0, 1.0}, consts[] = {0.0, 1.0};
  EXPECT_EQ(ZQ_add_con_L2norm(t.zq, 2, 2, 2, coords, vars, coefs, consts), 0);
  const double up[] = {100, 100, 100};
  EXPECT_EQ(ZQ_set_con_upbnds_all(t.zq, up), 0);
  addCubicCallback(t);
  // Loading comes last: jacPos and hessPos search the index arrays that are filled once ZQ_update
  // has run.
  t.load();
}

// Success is 0 from callbackForFC but 1 from callbackForGA and callbackForH.
TEST(EvalDispatch, ValuesAndDerivativesOfEveryPartMatchHandComputation) {
  EvalModel t(3, 3);
  buildAllParts(t);
  ZQ_context* zq = t.zq;
  const double x[] = {1, 2, 3};
  double obj = -1, c[3] = {-1, -1, -1};
  ASSERT_EQ(callbackForFC(zq, 1, x, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // 2 + 3*1 + 2^2 + 1*2*3 = 15; c0 is 1 + 2*2 + 3^3 = 32.
  EXPECT_DOUBLE_EQ(obj, 15.0);
  EXPECT_DOUBLE_EQ(c[0], 32.0);
  EXPECT_DOUBLE_EQ(c[1], 3.0);
  EXPECT_DOUBLE_EQ(c[2], std::sqrt(10.0));

  // Starting at -1 reveals a sum onto old contents: the gradient is (3 + 2*3, 2*2 + 1*3, 1*2).
  std::vector<double> g(3, -1), jac(size_t(zq->app_nnzJ), -1);
  ASSERT_EQ(callbackForGA(zq, x, nullptr, nullptr, nullptr, g.data(), jac.data(), nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(g, (std::vector<double>{9, 7, 2}));
  EXPECT_DOUBLE_EQ(jac[size_t(t.jacPos(0, 1))], 2.0);
  EXPECT_DOUBLE_EQ(jac[size_t(t.jacPos(0, 2))], 27.0);
  EXPECT_DOUBLE_EQ(jac[size_t(t.jacPos(1, 0))], 3.0);
  EXPECT_DOUBLE_EQ(jac[size_t(t.jacPos(1, 2))], 1.0);
  for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
    if (zq->jac_index_cons[k] == 2) {
      EXPECT_EQ(jac[size_t(k)], 0.0) << "the L2-norm term adds no derivative";
    }
  }

  const double lambda[] = {0.5, 2, 7, 0, 0, 0};
  std::vector<double> h(size_t(zq->app_nnzH), -1);
  ASSERT_EQ(callbackForH(zq, EVALH, x, lambda, nullptr, nullptr, nullptr, nullptr, h.data(), nullptr, nullptr), 1);
  // Entry (0,2) is x1 = 2 from the callback's objective plus lambda[1] = 2 from x0 x2 in c1, so 2
  // remains without the objective. Entry (2,2) is 0.5*6*3 = 9 from c0 alone and does not change.
  const struct {
    int i, j;
    double full, noObjective;
  } expected[] = {{0, 1, 3, 0}, {0, 2, 4, 2}, {1, 1, 2, 0}, {1, 2, 1, 0}, {2, 2, 9, 9}};
  for (const auto& e : expected) EXPECT_DOUBLE_EQ(h[size_t(t.hessPos(e.i, e.j))], e.full) << e.i << "," << e.j;
  ASSERT_EQ(callbackForH(zq, EVALH_NO_F, x, lambda, nullptr, nullptr, nullptr, nullptr, h.data(), nullptr, nullptr),
            1);
  for (const auto& e : expected) EXPECT_DOUBLE_EQ(h[size_t(t.hessPos(e.i, e.j))], e.noObjective) << e.i << "," << e.j;

  // hv carries the vector in and the product out. A vector of ones gives the row sums of the full
  // symmetric matrix: 3 + 4, 3 + 2 + 1 and 4 + 1 + 9.
  double hv[] = {1, 1, 1};
  ASSERT_EQ(callbackForH(zq, EVALHV, x, lambda, nullptr, nullptr, nullptr, nullptr, nullptr, hv, nullptr), 1);
  EXPECT_DOUBLE_EQ(hv[0], 7.0);
  EXPECT_DOUBLE_EQ(hv[1], 6.0);
  EXPECT_DOUBLE_EQ(hv[2], 14.0);
  EXPECT_EQ(zq->num_fc_evals, 1);
  EXPECT_EQ(zq->num_ga_evals, 1);
  // The requests with and without the objective share this counter.
  EXPECT_EQ(zq->num_h_evals, 2);
  EXPECT_EQ(zq->num_hv_evals, 1);
}

TEST(EvalDispatch, StructuredModelCountsNothingAndQuasiNewtonChoicesFormNothing) {
  EvalModel t(2, 1);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 0, 1, 4.0), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(t.zq, 0, 1, 5.0), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(t.zq, 0, 1.0), 0);
  t.load();
  ZQ_context* zq = t.zq;
  const double x[] = {2, 3};
  double obj = 0, c[1] = {0};
  // If these evaluations were counted, this limit would end the first call with a nonzero code.
  zq->opt.maxfevals = 1;
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(callbackForFC(zq, 1, x, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  }
  EXPECT_DOUBLE_EQ(obj, 24.0);
  EXPECT_DOUBLE_EQ(c[0], 15.0);
  EXPECT_EQ(zq->num_fc_evals, 0);
  const double lambda[] = {1, 0, 0};
  // For these settings callbackForH reports success without writing, so the filler -7 has to
  // survive.
  for (int hessopt : {2, 3, 4, 6}) {
    zq->eff.hessopt = hessopt;
    std::vector<double> h(size_t(zq->app_nnzH), -7.0);
    EXPECT_EQ(callbackForH(zq, EVALH, x, lambda, nullptr, nullptr, nullptr, nullptr, h.data(), nullptr, nullptr), 1);
    for (double v : h) EXPECT_EQ(v, -7.0) << "hessopt " << hessopt;
  }
}

TEST(EvalDispatch, LeastSquaresObjectiveIsHalfTheSquaredCompletedResiduals) {
  EvalModel t(2);
  t.addRsds(2);
  EXPECT_EQ(ZQ_add_rsd_constant(t.zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_rsd_linear_term(t.zq, 1, 0, 2.0), 0);
  ZQ_cb* cb = nullptr;
  // callFunc casts the user pointer back to this object, so it must outlive the evaluations.
  static HostRoutines r{[](const ZQ_eval_request* q, ZQ_eval_result* res) {
                          res->rsd[0] = q->x[1] * q->x[1];
                          return 0;
                        },
                        nullptr, nullptr};
  const int rs[] = {0};
  ASSERT_EQ(ZQ_add_lsq_eval_callback(t.zq, 1, rs, callFunc, &cb), 0);
  ASSERT_EQ(ZQ_set_cb_user_params(t.zq, cb, &r), 0);
  ASSERT_EQ(ZQ_set_cb_gradopt(t.zq, cb, 2), 0);
  t.load();
  const double x[] = {3, 2};
  double obj = 99, rsd[2] = {0, 0};
  // Residuals come back through the argument that takes constraint values elsewhere. Residual 0 is
  // 2^2 from the callback plus the constant 1, and residual 1 is 2*3, with no callback part.
  ASSERT_EQ(callbackForFC(t.zq, 1, x, nullptr, &obj, rsd, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_DOUBLE_EQ(rsd[0], 5.0);
  EXPECT_DOUBLE_EQ(rsd[1], 6.0);
  EXPECT_DOUBLE_EQ(obj, 0.5 * (25 + 36));
}

TEST(EvalDispatch, CombinedEvaluationMakesOneRequestAndCountsBoth) {
  EvalModel t(2);
  t.zq->opt.eval_fcga = 1;
  int requests = 0, fcgaRequests = 0;
  t.addCallback(
      1, {},
      [&](const ZQ_eval_request* q, ZQ_eval_result* r) {
        ++requests;
        fcgaRequests += q->type == ZQ_EVALFCGA;
        *r->obj = q->x[0] * q->x[1];
        // The guard covers a request without a gradient array.
        if (r->objGrad) {
          r->objGrad[0] = q->x[1];
          r->objGrad[1] = q->x[0];
        }
        return 0;
      },
      {0, 1}, {}, {}, nullptr);
  // addCallback chose gradopt 2 because no gradient routine was given; 1 replaces it, as the
  // function routine delivers the gradient itself.
  ZQ_set_cb_gradopt(t.zq, t.model()->cbs[0], 1);
  t.load();
  const double x[] = {2, 5};
  double obj = 0, g[2] = {0, 0};
  ASSERT_EQ(callbackForFCGA(t.zq, x, nullptr, &obj, nullptr, g, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(fcgaRequests, 1);
  EXPECT_DOUBLE_EQ(obj, 10.0);
  EXPECT_DOUBLE_EQ(g[0], 5.0);
  EXPECT_DOUBLE_EQ(g[1], 2.0);
  EXPECT_EQ(t.zq->num_fc_evals, 1);
  EXPECT_EQ(t.zq->num_ga_evals, 1);
}

// A one-variable model whose objective routine returns `result`, plus the
// linear constraint c0 = x0 + 4.
struct LimitCase {
  int routine;
  int feasible;
  // Compared with both the result of callbackForFC and zq->return_code.
  int expected;
};

TEST(EvalDispatch, EvaluationLimitKeepsStopsAndFatalErrorsAndCompletesValues) {
  // With a limit of 1, a single evaluation reaches it. -504 passes through, -9 becomes -500,
  // success ends with -412 or, with the feasible flag set, -402, and -502 gives way to the limit's
  // code.
  const LimitCase cases[] = {{-504, 0, -504}, {-9, 0, -500}, {0, 0, -412}, {0, 1, -402}, {-502, 0, -412}};
  for (const LimitCase& lc : cases) {
    EvalModel t(1, 1);
    EXPECT_EQ(ZQ_add_con_linear_term(t.zq, 0, 0, 1.0), 0);
    EXPECT_EQ(ZQ_add_con_constant(t.zq, 0, 4.0), 0);
    EXPECT_EQ(ZQ_add_obj_constant(t.zq, 10.0), 0);
    t.addCallback(1, {}, [&](const ZQ_eval_request* q, ZQ_eval_result* r) {
      *r->obj = q->x[0];
      return lc.routine;
    });
    t.load();
    t.take();
    ZQ_context* zq = t.zq;
    zq->opt.maxfevals = 1;
    zq->feasible = lc.feasible;
    const double x[] = {3};
    double obj = 0, c[1] = {0};
    const int rc = callbackForFC(zq, 1, x, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, lc.expected) << lc.routine;
    EXPECT_EQ(zq->return_code, lc.expected) << lc.routine;
    const std::string text = t.take();
    if (lc.expected == -500) {
      // The text quotes the replacement code -500, not the routine's -9.
      EXPECT_EQ(text,
                "ERROR: User routine for func_callback returned -500.\n"
                "       Could not evaluate objective or constraints at the current point.\n");
    } else {
      EXPECT_EQ(text, "");
    }
    if (lc.routine == 0) {
      // Constants and linear terms are added even when a limit code is returned: 3 + 10 and 3 + 4.
      EXPECT_DOUBLE_EQ(obj, 13.0);
      EXPECT_DOUBLE_EQ(c[0], 7.0);
    }
    if (lc.routine == -502) {
      EXPECT_EQ(zq->eval_valid, 0);
    }
  }
}

TEST(EvalDispatch, NonFiniteValueIsAnEvaluationErrorLeavingTheReturnCode) {
  EvalModel t(1, 1);
  t.addCallback(0, {0}, [](const ZQ_eval_request*, ZQ_eval_result* r) {
    r->c[0] = std::nan("");
    return 0;
  });
  t.load();
  t.take();
  const double x[] = {1};
  double obj = 0, c[1] = {0};
  t.zq->return_code = 0;
  // The routine reported success, so -502 comes from the dispatch's own look at the NaN.
  EXPECT_EQ(callbackForFC(t.zq, 1, x, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, nullptr), -502);
  EXPECT_EQ(t.zq->eval_valid, 0);
  EXPECT_EQ(t.zq->return_code, 0);
  EXPECT_EQ(t.take(), "");
}

TEST(EvalDispatch, HostDifferencedGradientsCountFunctionEvaluationsAndFailuresEndWithMinus500) {
  EvalModel t(10);
  int gradResult = 0;
  t.addCallback(
      1, {}, [](const ZQ_eval_request*, ZQ_eval_result* r) { *r->obj = 0; return 0; }, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {},
      {}, [&](const ZQ_eval_request*, ZQ_eval_result*) { return gradResult; });
  t.zq->opt.gradopt = 5;
  t.load();
  t.take();
  ZQ_context* zq = t.zq;
  std::vector<double> x(10, 1.0), g(10);
  ASSERT_EQ(callbackForGA(zq, x.data(), nullptr, nullptr, nullptr, g.data(), nullptr, nullptr, nullptr, nullptr), 1);
  // Ten variables are charged as 2*10 function evaluations.
  EXPECT_EQ(zq->num_fc_evals, 20);
  EXPECT_EQ(zq->num_ga_evals, 0);
  // The routine captures gradResult by reference, so the next call fails. callbackForFC passes
  // -504 through, but here the return code becomes -500 while the message still quotes -504.
  gradResult = -504;
  EXPECT_EQ(callbackForGA(zq, x.data(), nullptr, nullptr, nullptr, g.data(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(zq->return_code, -500);
  EXPECT_EQ(zq->request_code, 5);
  EXPECT_EQ(t.take(),
            "ERROR: User routine for grad_callback returned -504.\n"
            "       Could not evaluate first derivatives at the current point.\n");
}

TEST(EvalDispatch, SetxpvStepGrowsWithTheNormOfThepoint) {
  double out[2], eps = 0;
  const double zero[] = {0, 0}, v[] = {1, -2};
  setxpv(nullptr, 2, zero, v, out, &eps);
  // Both points fit eps = 1e-7 * (1 + ||x||): the zero vector gives 1e-7 and (3, 4), of norm 5,
  // gives 6e-7. From zero, out is eps * v.
  EXPECT_DOUBLE_EQ(eps, 1e-7);
  EXPECT_DOUBLE_EQ(out[1], -2e-7);
  const double x[] = {3, 4};
  setxpv(nullptr, 2, x, v, out, &eps);
  EXPECT_DOUBLE_EQ(eps, 6e-7);
}

}  // namespace
