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
    if (getenv("SHOWOUT")) printf("%s\n", m.out.c_str());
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
