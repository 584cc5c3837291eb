// End-to-end solves by the interior-point method with conjugate-gradient
// steps (algorithm 2) and by the direct method with its conjugate-gradient
// fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/test_data_util.h"
#include "interior/solve_models_fixture.h"

using namespace ip_test;

namespace {

constexpr double kHs071Obj = 17.014017;

// Back to the library's defaults for the options the fixture pins.
void defaults(SolveModel& m) {
  EXPECT_EQ(ZQ_reset_params_to_defaults(m.zq), 0);
  m.setInt("outlev", 3);
}

// Counts of the host's Hessian routines.
struct HessCounts {
  int full = 0;
  int products = 0;
};
HessCounts gHess;

// H v from the full Hessian of HS071 (both triangles).
int hs071HessVec(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  if (req->type == ZQ_EVALH || req->type == ZQ_EVALH_NO_F) {
    ++gHess.full;
    return hs071Hess(zq, cb, req, res, user);
  }
  ++gHess.products;
  return hs071Hess(zq, cb, req, res, user);  // it answers product requests too
}

// The iteration lines' CGits column (last column) holds a positive entry.
bool someCgColumnPositive(const std::string& out) {
  size_t pos = out.find("CGits");
  if (pos == std::string::npos) return false;
  while ((pos = out.find('\n', pos)) != std::string::npos) {
    ++pos;
    const size_t end = out.find('\n', pos);
    const std::string line = out.substr(pos, end - pos);
    if (line.find("EXIT") != std::string::npos) break;
    const size_t last = line.find_last_of(' ');
    if (last != std::string::npos && last + 1 < line.size() && std::atoi(line.c_str() + last + 1) > 0 &&
        line.find("e+") != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

// HS071 with every option at its default, and through the CG variant with
// an exact Hessian, host Hessian-vector products, finite-difference
// products and the preconditioner.
TEST(BarrierCgHs071, SameOptimumThroughEveryRoad) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int>> opts;
    bool cg;        // conjugate-gradient iterations must be counted
    bool product;   // the host's routine gives products only
  };
  const Case cases[] = {
      {"defaults", {}, false, false},
      {"algorithm 2", {{"algorithm", 2}}, true, false},
      {"hessopt 5", {{"hessopt", 5}, {"outlev", 4}}, true, true},
      {"hessopt 4", {{"hessopt", 4}}, true, false},
      {"algorithm 2, cg_precond 1", {{"algorithm", 2}, {"cg_precond", 1}}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hs071 m;
    defaults(m);
    if (c.product) {
      // The same model with the product routine in place of the Hessian.
      ASSERT_EQ(ZQ_set_cb_hess(m.zq, m.cb, 0, nullptr, nullptr, hs071HessVec), 0);
    }
    for (const auto& o : c.opts) m.setInt(o.first, o.second);
    gHess = {};
    ASSERT_EQ(m.solve(), 0) << m.out;
    EXPECT_NEAR(m.obj, kHs071Obj, kHs071Obj * 1e-6);
    EXPECT_NE(m.out.find("EXIT: Locally optimal solution found."), std::string::npos);
    int cgIters = -1;
    ASSERT_EQ(ZQ_get_number_cg_iters(m.zq, &cgIters), 0);
    if (c.cg) {
      EXPECT_GT(cgIters, 0);
      EXPECT_TRUE(someCgColumnPositive(m.out)) << m.out;
    }
    if (c.product) {
      EXPECT_NE(m.out.find("Zoquel changing algorithm from AUTO to 2."), std::string::npos);
      EXPECT_EQ(gHess.full, 0);
      EXPECT_GT(gHess.products, 0);
    }
  }
}

// The rules and safeguards that options select, each on HS071.
TEST(BarrierCgHs071, OptionTable) {
  std::vector<std::vector<std::pair<const char*, int>>> rows;
  for (int rule = 1; rule <= 6; ++rule) rows.push_back({{"algorithm", 1}, {"bar_murule", rule}});
  for (int sw : {2, 3})
    for (int obj : {0, 1, 2}) rows.push_back({{"bar_switchrule", sw}, {"bar_switchobj", obj}});
  rows.push_back({{"bar_penaltycons", 2}});
  rows.push_back({{"bar_globalize", 1}});
  rows.push_back({{"bar_globalize", 2}});
  rows.push_back({{"soc", 2}});
  rows.push_back({{"bar_refinement", 1}});
  for (const auto& row : rows) {
    std::string name;
    for (const auto& o : row) name += std::string(o.first) + "=" + std::to_string(o.second) + " ";
    SCOPED_TRACE(name);
    Hs071 m;
    defaults(m);
    for (const auto& o : row) m.setInt(o.first, o.second);
    ASSERT_EQ(m.solve(), 0) << m.out;
    EXPECT_NEAR(m.obj, kHs071Obj, kHs071Obj * 1e-6);
  }
}

// The CG variant has no predictor-corrector rule: it falls back to the
// monotone rule with a warning, then solves.
TEST(BarrierCgHs071, PredictorCorrectorRuleFallsBack) {
  Hs071 m;
  defaults(m);
  m.setInt("algorithm", 2);
  m.setInt("bar_murule", 4);
  ASSERT_EQ(m.solve(), 0) << m.out;
  EXPECT_NEAR(m.obj, kHs071Obj, kHs071Obj * 1e-6);
  EXPECT_NE(m.out.find("WARNING: Option bar_murule=4 not valid for Interior/CG algorithm.\n"
                       "         Switching to bar_murule=1."),
            std::string::npos);
}

// Quadratic programmes from files: equalities only, and inequalities with
// bounds, with and without the preconditioner.
TEST(BarrierCgModels, QpsFilesWithAndWithoutPreconditioner) {
  struct Case {
    const char* file;
    double optimum;
    bool absolute;
  };
  const Case cases[] = {{"HS51.QPS", 8.8817842e-16, true}, {"HS76.QPS", -4.6818182, false}};
  for (const Case& c : cases) {
    for (int precond : {0, 1}) {
      SCOPED_TRACE(std::string(c.file) + " cg_precond " + std::to_string(precond));
      SolveModel s(-1, -1);
      const std::string path = test_data::file(std::string("qp/") + c.file);
      ASSERT_EQ(ZQ_load_mps_file(s.zq, path.c_str()), ZQ_MPS_OK);
      s.setInt("outlev", 3);
      s.setInt("algorithm", 2);
      s.setInt("cg_precond", precond);
      ASSERT_EQ(s.solve(), 0) << s.out;
      EXPECT_NEAR(s.obj, c.optimum, c.absolute ? 1e-6 : 1e-6 * std::fabs(c.optimum));
    }
  }
}

namespace {

// Points handed to the new-point routine that leave the disc x0^2 + x1^2 <= 1.
struct DiscWatch {
  int calls = 0;
  int outside = 0;
};
int discNewPoint(ZQ_context*, const double* x, const double*, void* user) {
  auto* w = static_cast<DiscWatch*>(user);
  ++w->calls;
  if (x[0] * x[0] + x[1] * x[1] > 1.0 + 1e-12) ++w->outside;
  return 0;
}

// min (x0-2)^2 + (x1-2)^2 (with qc: x0^2 + x1^2 <= 1) and min x0 + x1
// (quadratic objective off) as QCQPs; extra linear rows through the
// arguments.
void loadDiscModel(SolveModel& s, bool distance, bool cutRow) {
  const double objDist[2] = {-4, -4}, objSum[2] = {1, 1};
  const int m = cutRow ? 2 : 1;
  const double cLo[2] = {-kInf, 3}, cUp[2] = {1, kInf};
  const int jc[2] = {1, 1}, jv[2] = {0, 1};
  const double jcoef[2] = {1, 1};
  const int h[2] = {0, 1};
  const double hc[2] = {1, 1};
  const int qc[2] = {0, 0};
  ASSERT_EQ(ZQ_load_qcqp(s.zq, 2, distance ? objDist : objSum, nullptr, nullptr, m, cLo, cUp, cutRow ? 2 : 0, jc,
                         jv, jcoef, distance ? 2 : 0, h, h, hc, 2, qc, h, h, hc),
            0);
  if (distance) {
    ASSERT_EQ(ZQ_add_obj_constant(s.zq, 8.0), 0);
  }
}

}  // namespace

// Stay mode from an interior start: once feasible, every point the host
// sees keeps to the disc, under both algorithms.
TEST(BarrierFeasibleMode, StayModeKeepsEveryPointInside) {
  for (int alg : {1, 2}) {
    SCOPED_TRACE(alg);
    SolveModel s(-1, -1);
    loadDiscModel(s, true, false);
    const double x0[2] = {0, 0};
    ASSERT_EQ(ZQ_set_var_primal_init_values_all(s.zq, x0), 0);
    DiscWatch watch;
    ASSERT_EQ(ZQ_set_newpt_callback(s.zq, discNewPoint, &watch), 0);
    s.setInt("outlev", 2);
    s.setInt("algorithm", alg);
    s.setInt("bar_feasible", 1);
    ASSERT_EQ(s.solve(), 0) << s.out;
    EXPECT_NEAR(s.x[0], 0.707107, 1e-6);
    EXPECT_NEAR(s.x[1], 0.707107, 1e-6);
    EXPECT_NEAR(s.obj, 3.343146, 3.343146 * 1e-6);
    const std::string announce = "Starting feasible mode...";
    const size_t first = s.out.find(announce);
    ASSERT_NE(first, std::string::npos) << s.out;
    EXPECT_EQ(s.out.find(announce, first + 1), std::string::npos) << "announced once";
    EXPECT_GT(watch.calls, 0);
    EXPECT_EQ(watch.outside, 0);
  }
}

// An infeasible convex model under aggressive switching: the solve proves
// the model infeasible, and the host's relaxation option reads as it was set.
TEST(BarrierFeasibilityPhase, InfeasibleModelEndsWithTheHostsOptions) {
  for (int alg : {1, 2}) {
    SCOPED_TRACE(alg);
    SolveModel s(-1, -1);
    loadDiscModel(s, false, true);
    s.setInt("outlev", 2);
    s.setInt("algorithm", alg);
    s.setInt("bar_switchrule", 3);
    s.setInt("bar_relaxcons", 2);
    EXPECT_EQ(s.solve(), ZQ_RC_INFEASIBLE) << s.out;
    EXPECT_NE(s.out.find("EXIT: Convergence to an infeasible point."), std::string::npos) << s.out;
    int relax = -1;
    ASSERT_EQ(ZQ_get_int_param_by_name(s.zq, "bar_relaxcons", &relax), 0);
    EXPECT_EQ(relax, 2);
  }
}

// The CG variant cannot keep a cone: it asks for the cone to be written as
// a quadratic constraint, and solves that form.
TEST(BarrierCgModels, ConeOptionIsSwitchedOffForTheCgVariant) {
  for (int debug : {0, 1}) {
    SCOPED_TRACE(debug);
    // min x0, ||(x1, x2)|| <= x0, x1 + x2 = 2.
    SolveModel s(3, 2);
    defineSocpModel(s);
    s.setInt("outlev", 2);
    s.setInt("algorithm", 2);
    s.setInt("bar_conic_enable", 1);
    const std::string dir = ::testing::TempDir();
    if (debug) {
      s.setInt("debug", 1);
      s.setString("outdir", dir);
    }
    ASSERT_EQ(s.solve(), 0) << s.out;
    EXPECT_NE(s.out.find("WARNING: Option bar_conic_enable=1 not valid for algorithm=2.\n"
                         "         Switching to bar_conic_enable=0."),
              std::string::npos)
        << s.out;
    EXPECT_EQ(s.out.find("Reformulating conic constraints as quadratics.") != std::string::npos, debug == 1);
    const double xs[3] = {1.414214, 1.0, 1.0};
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(s.x[size_t(j)], xs[j], 1e-5) << j;
  }
}

// A cone kept by the direct algorithm while a conjugate-gradient step is
// needed (a concave objective, the direct step refused): the pass restarts
// with the cone written as a quadratic constraint, and that pass solves.
// The solve promises a point within feastol and within opttol times the
// gradient's size (at most 200 here), t = 2e-6: both constraints are active
// with multipliers near 200 and 100, so 1 - x0 <= t and x0^2 - ||(x1, x2)||^2
// <= t, which leaves f within 300 t of -99 (with the default opttol 1e-6 the
// solve may stop 0.06 above it).
TEST(BarrierConeFallback, RestartWithoutConeIdentification) {
  // min x0 - 100 (x1^2 + x2^2), ||(x1, x2)|| <= x0, x0 <= 1: f = -99 on the rim.
  SolveModel s(3, 1);
  const int v0[1] = {0}, coords[2] = {0, 1}, vars[2] = {1, 2};
  const double one[1] = {1}, m1[1] = {-1}, coefs[2] = {1, 1}, mq[2] = {-100, -100};
  ASSERT_EQ(ZQ_add_obj_linear_struct(s.zq, 1, v0, one), 0);
  ASSERT_EQ(ZQ_add_obj_quadratic_struct(s.zq, 2, vars, vars, mq), 0);
  ASSERT_EQ(ZQ_add_con_L2norm(s.zq, 0, 2, 2, coords, vars, coefs, nullptr), 0);
  ASSERT_EQ(ZQ_add_con_linear_struct_one(s.zq, 1, 0, v0, m1), 0);
  ASSERT_EQ(ZQ_set_con_upbnd(s.zq, 0, 0.0), 0);
  ASSERT_EQ(ZQ_set_var_upbnd(s.zq, 0, 1.0), 0);
  const double x0[3] = {0.5, 0.1, 0.2};
  ASSERT_EQ(ZQ_set_var_primal_init_values_all(s.zq, x0), 0);
  s.setInt("outlev", 2);
  s.setInt("algorithm", 1);
  s.setInt("bar_conic_enable", 1);
  s.setInt("bar_maxrefactor", 0);
  s.setDouble("feastol", 1e-8);
  s.setDouble("opttol", 1e-8);
  s.setInt("debug", 1);
  s.setString("outdir", ::testing::TempDir());
  ASSERT_EQ(s.solve(), 0) << s.out;
  const size_t warn = s.out.find("WARNING: CG invoked when conic_enable=yes.\n"
                                 "         Restarting (without cone identification).\n");
  ASSERT_NE(warn, std::string::npos) << s.out;
  EXPECT_NE(s.out.find("Reformulating conic constraints as quadratics.", warn), std::string::npos) << s.out;
  const double t = 200 * 1e-8, r = std::hypot(s.x[1], s.x[2]);
  EXPECT_LE(s.x[0], 1.0 + 1e-8);
  EXPECT_LE(r, s.x[0] + 1e-8);
  EXPECT_GE(s.x[0], 1.0 - t);
  EXPECT_LE(s.x[0] * s.x[0] - r * r, t);
  EXPECT_NEAR(s.obj, s.x[0] - 100 * r * r, 1e-9);
  EXPECT_NEAR(s.obj, -99.0, 300 * t) << s.out;
}
