// End-to-end solves by the interior-point method with conjugate-gradient
// steps (algorithm 2) and by the direct method with its conjugate-gradient
// fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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
  double h[10];
  ZQ_eval_result r{};
  r.hess = h;
  hs071Hess(zq, cb, req, &r, user);
  const int row[10] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3}, col[10] = {0, 1, 2, 3, 1, 2, 3, 2, 3, 3};
  const double* v = req->productVector;
  double* out = res->hessVector;
  for (int j = 0; j < 4; ++j) out[j] = 0.0;
  for (int k = 0; k < 10; ++k) {
    out[row[k]] += h[k] * v[col[k]];
    if (row[k] != col[k]) out[col[k]] += h[k] * v[row[k]];
  }
  return 0;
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
      const std::string path = std::string(ZQ_BENCH_DATA_DIR) + "/qp/" + c.file;
      ASSERT_EQ(ZQ_load_mps_file(s.zq, path.c_str()), ZQ_MPS_OK);
      s.setInt("outlev", 3);
      s.setInt("algorithm", 2);
      s.setInt("cg_precond", precond);
      ASSERT_EQ(s.solve(), 0) << s.out;
      EXPECT_NEAR(s.obj, c.optimum, c.absolute ? 1e-6 : 1e-6 * std::fabs(c.optimum));
    }
  }
}
