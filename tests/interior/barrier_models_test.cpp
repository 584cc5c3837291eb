// Linear and quadratic models solved by the interior-point method with
// direct steps: optimum, objective and the multipliers in the library's
// convention (grad f + sum lambda_i grad c_i + z = 0).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "interior/solve_models_fixture.h"

using namespace ip_test;

namespace {

struct Quadratic {
  const char* name;
  int n, m;
  std::vector<double> lin;
  std::vector<int> h1, h2;
  std::vector<double> hc;
  double constant;
  std::vector<double> xLo, xUp;
  std::vector<double> cLo, cUp;
  std::vector<int> jc, jv;
  std::vector<double> jcoef;
  int goal;  // 0 minimise, 1 maximise
  int presolve;
  // expected
  std::vector<double> x;
  double f;
  std::vector<double> lambda;  // m + n entries
};

std::vector<Quadratic> quadraticModels() {
  std::vector<Quadratic> t;
  for (int pre : {0, 1}) {
    // (x0-3)^2 + (x1-3)^2 with 1 <= x0 + x1 <= 3: the upper side is active.
    t.push_back({"ranged row", 2, 1, {-6, -6}, {0, 1}, {0, 1}, {1, 1}, 18, {-kInf, -kInf}, {kInf, kInf}, {1}, {3},
                 {0, 0}, {0, 1}, {1, 1}, 0, pre, {1.5, 1.5}, 4.5, {3, 0, 0}});
    // (x0-1)^2 + (x1-2)^2 + x2 with x2 fixed at 5.
    t.push_back({"fixed variable", 3, 0, {-2, -4, 1}, {0, 1}, {0, 1}, {1, 1}, 5, {-kInf, -kInf, 5},
                 {kInf, kInf, 5}, {}, {}, {}, {}, {}, 0, pre, {1, 2, 5}, 5, {0, 0, -1}});
  }
  // |x|^2 with x0 + x1 + x2 = 3: no slacks at all.
  t.push_back({"equality only", 3, 1, {0, 0, 0}, {0, 1, 2}, {0, 1, 2}, {1, 1, 1}, 0, {-kInf, -kInf, -kInf},
               {kInf, kInf, kInf}, {3}, {3}, {0, 0, 0}, {0, 1, 2}, {1, 1, 1}, 0, 0, {1, 1, 1}, 3, {-2, 0, 0, 0}});
  // max 10 - (x0-1)^2 - (x1-2)^2 with x0 + x1 <= 2.
  t.push_back({"maximise", 2, 1, {2, 4}, {0, 1}, {0, 1}, {-1, -1}, 5, {-kInf, -kInf}, {kInf, kInf}, {-kInf}, {2},
               {0, 0}, {0, 1}, {1, 1}, 1, 0, {0.5, 1.5}, 9.5, {-1, 0, 0}});
  return t;
}

}  // namespace

TEST(BarrierModels, QuadraticModelsReachOptimumAndMultipliers) {
  for (const Quadratic& q : quadraticModels()) {
    SCOPED_TRACE(std::string(q.name) + " presolve " + std::to_string(q.presolve));
    SolveModel s(-1, -1);
    ASSERT_EQ(ZQ_load_qp(s.zq, q.n, q.lin.data(), q.xLo.data(), q.xUp.data(), q.m, q.m ? q.cLo.data() : nullptr,
                         q.m ? q.cUp.data() : nullptr, int64_t(q.jc.size()), q.jc.data(), q.jv.data(),
                         q.jcoef.data(), int64_t(q.hc.size()), q.h1.data(), q.h2.data(), q.hc.data()),
              0);
    ASSERT_EQ(ZQ_add_obj_constant(s.zq, q.constant), 0);
    if (q.goal) {
      ASSERT_EQ(ZQ_set_obj_goal(s.zq, q.goal), 0);
    }
    s.common();
    s.setInt("presolve", q.presolve);
    ASSERT_EQ(s.solve(), 0) << s.out;
    EXPECT_NEAR(s.obj, q.f, 1e-6 * std::max(1.0, std::fabs(q.f)));
    for (int j = 0; j < q.n; ++j) EXPECT_NEAR(s.x[size_t(j)], q.x[size_t(j)], 1e-6) << "x" << j;
    for (size_t k = 0; k < q.lambda.size(); ++k) EXPECT_NEAR(s.lambda[k], q.lambda[k], 1e-6) << "lambda" << k;
  }
}

TEST(BarrierModels, MaximisedObjectiveIsLoggedWithTheHostSign) {
  SolveModel s(-1, -1);
  const double lin[2] = {2, 4}, hc[2] = {-1, -1}, cUp[1] = {2}, cLo[1] = {-kInf}, jcoef[2] = {1, 1};
  const int h[2] = {0, 1}, jc[2] = {0, 0}, jv[2] = {0, 1};
  ASSERT_EQ(ZQ_load_qp(s.zq, 2, lin, nullptr, nullptr, 1, cLo, cUp, 2, jc, jv, jcoef, 2, h, h, hc), 0);
  ASSERT_EQ(ZQ_add_obj_constant(s.zq, 5.0), 0);
  ASSERT_EQ(ZQ_set_obj_goal(s.zq, 1), 0);
  s.common();
  ASSERT_EQ(s.solve(), 0) << s.out;
  // The start line and the last iteration line print +9.5-ish values, never
  // the negated objective the method minimises.
  EXPECT_NE(s.out.find("9.500000e+00"), std::string::npos) << s.out;
  EXPECT_EQ(s.out.find("-9.500000e+00"), std::string::npos) << s.out;
}

TEST(BarrierModels, LinearProgramAndItsResolveAfterABoundChange) {
  SolveModel s(-1, -1);
  const double c[2] = {-1, -1}, xLo[2] = {0, 0}, cLo[2] = {-kInf, -kInf}, cUp[2] = {4, 6};
  const int jc[4] = {0, 0, 1, 1}, jv[4] = {0, 1, 0, 1};
  const double a[4] = {1, 2, 3, 1};
  ASSERT_EQ(ZQ_load_lp(s.zq, 2, c, xLo, nullptr, 2, cLo, cUp, 4, jc, jv, a), 0);
  s.common();
  ASSERT_EQ(s.solve(), 0) << s.out;
  EXPECT_NEAR(s.x[0], 1.6, 1e-6);
  EXPECT_NEAR(s.x[1], 1.2, 1e-6);
  EXPECT_NEAR(s.obj, -2.8, 1e-6);
  EXPECT_NEAR(s.lambda[0], 0.4, 1e-6);
  EXPECT_NEAR(s.lambda[1], 0.2, 1e-6);
  ASSERT_EQ(ZQ_set_con_upbnd(s.zq, 0, 5.0), 0);
  ASSERT_EQ(s.solve(), 0) << s.out;
  EXPECT_NEAR(s.x[0], 1.4, 1e-6);
  EXPECT_NEAR(s.x[1], 1.8, 1e-6);
  EXPECT_NEAR(s.obj, -3.2, 1e-6);
}

// An objective the scaling shrinks (by 100 / its largest coefficient) ends
// optimal only when the point meets the optimality tolerance in the host's
// units: the dual residual and the complementarity min(|l| s, s, |l|) of the
// returned point, measured here from the model, stay within the tolerance
// the final report implies (min(opttol * scale, opttol_abs), the scale being
// the ratio of its absolute to its relative figure), and the reported error
// is not smaller than the measured one. Default tolerances. The last case
// scales the variable x0 >= 2000 too (scale_vars), whose bound multiplier
// the host reads in its own units.
TEST(BarrierModels, OptimalityHoldsInTheHostsUnitsOfAScaledObjective) {
  // min w (x0 + 2 x1 + 3 x2 + q (x0^2 + x1^2 + x2^2)), x0 + x1 + x2 >= 1,
  // x1 + x2 <= 5, x0 >= lo0, x1, x2 >= 0.
  const struct {
    double weight, quadratic, lo0, x0;
    int scaleVars;
  } cases[] = {{1.0, 0.0, 0.0, 1.0, 0},
               {1e4, 0.0, 0.0, 1.0, 0},
               {1e6, 0.0, 0.0, 1.0, 0},
               {1e5, 1.0, 0.0, 0.75, 0},
               {1e4, 0.0, 2000.0, 2000.0, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE("weight " + std::to_string(k.weight) + " quadratic " + std::to_string(k.quadratic) + " lo0 " +
                 std::to_string(k.lo0));
    const double w = k.weight;
    const double c[3] = {w, 2 * w, 3 * w}, xLo[3] = {k.lo0, 0, 0}, cLo[2] = {1, -kInf}, cUp[2] = {kInf, 5};
    const int jc[5] = {0, 0, 0, 1, 1}, jv[5] = {0, 1, 2, 1, 2};
    const double a[5] = {1, 1, 1, 1, 1};
    const int h[3] = {0, 1, 2};
    const double hq[3] = {w * k.quadratic, w * k.quadratic, w * k.quadratic};
    SolveModel s(-1, -1);
    ASSERT_EQ(ZQ_load_qp(s.zq, 3, c, xLo, nullptr, 2, cLo, cUp, 5, jc, jv, a, k.quadratic > 0 ? 3 : 0, h, h, hq), 0);
    s.setInt("outlev", 0);
    s.setInt("bar_maxcrossit", 0);
    s.setInt("scale_vars", k.scaleVars);
    // The presolve would fix x0 at its bound: the barrier keeps it here.
    if (k.scaleVars) s.setInt("presolve", 0);
    ASSERT_EQ(s.solve(), 0);
    const std::vector<double>& x = s.x;
    const double* y = s.lambda.data();
    const double* z = s.lambda.data() + 2;
    double dual = 0.0, comp = 0.0;
    for (int j = 0; j < 3; ++j) {
      const double r = c[j] + 2 * hq[j] * x[size_t(j)] + y[0] + (j > 0 ? y[1] : 0.0) + z[j];
      dual = std::max(dual, std::fabs(r));
    }
    auto item = [&comp](double s, double l) { comp = std::max(comp, std::min({std::fabs(l) * s, s, std::fabs(l)})); };
    item(x[0] + x[1] + x[2] - 1.0, y[0]);
    item(5.0 - x[1] - x[2], y[1]);
    for (int j = 0; j < 3; ++j) item(x[size_t(j)] - xLo[j], z[j]);
    const double host = std::max(dual, comp);
    double absOpt = 0.0, relOpt = 0.0;
    ASSERT_EQ(ZQ_get_abs_opt_error(s.zq, &absOpt), 0);
    ASSERT_EQ(ZQ_get_rel_opt_error(s.zq, &relOpt), 0);
    const double scale = relOpt > 0.0 ? absOpt / relOpt : 1.0;
    EXPECT_LE(host, std::min(1e-6 * scale, 1e-3));
    EXPECT_GE(absOpt, host * (1.0 - 1e-6));
    EXPECT_NEAR(x[0], k.x0, 1e-4 * std::max(1.0, k.x0));
  }
}

// Without an objective the first feasible point ends the solve, with zero
// multipliers.
TEST(BarrierModels, FeasibilityProblem) {
  // x0^2 + x1^2 <= 1, x0 + x1 = 1.
  SolveModel s(2, 2);
  const int ci[2] = {1, 1}, vi[2] = {0, 1};
  const double one[2] = {1, 1};
  ASSERT_EQ(ZQ_add_con_linear_struct(s.zq, 2, ci, vi, one), 0);
  ASSERT_EQ(ZQ_add_con_quadratic_term(s.zq, 0, 0, 0, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_quadratic_term(s.zq, 0, 1, 1, 1.0), 0);
  ASSERT_EQ(ZQ_set_con_upbnd(s.zq, 0, 1.0), 0);
  ASSERT_EQ(ZQ_set_con_eqbnd(s.zq, 1, 1.0), 0);
  s.common();
  ASSERT_EQ(s.solve(), 0) << s.out;
  EXPECT_LE(s.x[0] * s.x[0] + s.x[1] * s.x[1], 1.0 + 1e-8);
  EXPECT_NEAR(s.x[0] + s.x[1], 1.0, 1e-8);
  for (size_t k = 0; k < s.lambda.size(); ++k) EXPECT_EQ(s.lambda[k], 0.0) << k;
}

TEST(BarrierModels, QpsFileModel) {
  const std::string path = ::testing::TempDir() + "ip_hs35.qps";
  {
    std::ofstream f(path);
    f << "NAME          HS35\nROWS\n  N OBJ.FUNC\n  G R------1\nCOLUMNS\n"
         "    C------1  OBJ.FUNC  -.800000e+01   R------1  -.100000e+01\n"
         "    C------2  OBJ.FUNC  -.600000e+01   R------1  -.100000e+01\n"
         "    C------3  OBJ.FUNC  -.400000e+01   R------1  -.200000e+01\n"
         "RHS\n    RHS       OBJ.FUNC  -.900000e+01\n    RHS       R------1  -.300000e+01\n"
         "RANGES\nBOUNDS\nQUADOBJ\n"
         "    C------1  C------1  0.400000e+01\n    C------1  C------2  0.200000e+01\n"
         "    C------1  C------3  0.200000e+01\n    C------2  C------2  0.400000e+01\n"
         "    C------3  C------3  0.200000e+01\nENDATA\n";
  }
  SolveModel s(-1, -1);
  ASSERT_EQ(ZQ_load_mps_file(s.zq, path.c_str()), ZQ_MPS_OK);
  s.common();
  ASSERT_EQ(s.solve(), 0) << s.out;
  EXPECT_NEAR(s.obj, 1.0 / 9.0, 1e-6);
  EXPECT_NEAR(s.x[0], 4.0 / 3.0, 1e-6);
  EXPECT_NEAR(s.x[1], 7.0 / 9.0, 1e-6);
  EXPECT_NEAR(s.x[2], 4.0 / 9.0, 1e-6);
  // The row -x0 - x1 - 2 x2 >= -3 is active at its lower side.
  EXPECT_NEAR(s.lambda[0], -2.0 / 9.0, 1e-6);
  std::remove(path.c_str());
}

TEST(BarrierModels, SecondOrderConeProgram) {
  // min x0, ||(x1, x2)|| <= x0, x1 + x2 = 2.
  SolveModel s(3, 2);
  defineSocpModel(s);
  s.common();
  ASSERT_EQ(s.solve(), 0) << s.out;
  EXPECT_NE(s.out.find("The problem is identified as a SOCP."), std::string::npos) << s.out;
  EXPECT_NEAR(s.obj, std::sqrt(2.0), 1e-6);
  // The objective is flat to second order along x1 - x2 at the optimum.
  const double xs[3] = {std::sqrt(2.0), 1.0, 1.0};
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(s.x[size_t(j)], xs[j], 1e-5) << j;
}

// A complementarity pair x0 ⊥ x1 pulls the unconstrained optimum (1, 1) to
// one of the axes: the complementarity penalty must reach the barrier's
// Newton systems as it reaches its values.
TEST(BarrierModels, ComplementarityPairEndsOnAnAxis) {
  SolveModel s(2, 0);
  const int h[2] = {0, 1}, lin[2] = {0, 1};
  const double hc[2] = {1, 1}, lc[2] = {-2, -2};
  ASSERT_EQ(ZQ_add_obj_quadratic_struct(s.zq, 2, h, h, hc), 0);
  ASSERT_EQ(ZQ_add_obj_linear_struct(s.zq, 2, lin, lc), 0);
  ASSERT_EQ(ZQ_add_obj_constant(s.zq, 2.0), 0);
  const int types[1] = {ZQ_CCTYPE_VAR}, first[1] = {0}, second[1] = {1};
  ASSERT_EQ(ZQ_set_compcons(s.zq, 1, types, first, second), 0);
  s.common();
  const double start[2] = {0.5, 0.2};
  ASSERT_EQ(ZQ_set_var_primal_init_values_all(s.zq, start), 0);
  ASSERT_EQ(s.solve(), 0) << s.out;
  EXPECT_NEAR(s.obj, 1.0, 1e-6);
  EXPECT_NEAR(std::min(s.x[0], s.x[1]), 0.0, 1e-6);
  EXPECT_NEAR(std::max(s.x[0], s.x[1]), 1.0, 1e-6);
}

// The complementarity heuristic of the restart check: once the iterate is
// nearly feasible after more than ten iterations, the smaller member of each
// pair is fixed at 0 and the barrier starts again; the fixed member ends
// exactly at 0, where the interior point alone only approaches it. The host's
// warm-start option is given back.
TEST(BarrierModels, ComplementarityHeuristicFixesTheSmallerMember) {
  for (int heuristic : {0, 1}) {
    SCOPED_TRACE(heuristic);
    SolveModel s(2, 0);
    const int h[2] = {0, 1}, lin[2] = {0, 1};
    const double hc[2] = {1, 1}, lc[2] = {-2, -2.2};
    ASSERT_EQ(ZQ_add_obj_quadratic_struct(s.zq, 2, h, h, hc), 0);
    ASSERT_EQ(ZQ_add_obj_linear_struct(s.zq, 2, lin, lc), 0);
    const int types[1] = {ZQ_CCTYPE_VAR}, first[1] = {0}, second[1] = {1};
    ASSERT_EQ(ZQ_set_compcons(s.zq, 1, types, first, second), 0);
    s.common();
    s.setInt("bar_mpec_heuristic", heuristic);
    s.setInt("restarts", 1);
    s.setString("bar_murule", "monotone");
    const double start[2] = {1000, 1000};
    ASSERT_EQ(ZQ_set_var_primal_init_values_all(s.zq, start), 0);
    ASSERT_EQ(s.solve(), 0) << s.out;
    EXPECT_NEAR(s.x[1], 1.1, 1e-6);
    if (heuristic)
      EXPECT_EQ(s.x[0], 0.0);
    else
      EXPECT_NE(s.x[0], 0.0);
    int warm = -1;
    EXPECT_EQ(ZQ_get_int_param_by_name(s.zq, "strat_warm_start", &warm), 0);
    EXPECT_EQ(warm, 0);
  }
}
