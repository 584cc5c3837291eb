// The projection of the merit module onto the working set's null space (by
// the augmented system and by the dense QR factors) and the piecewise-linear
// approximation record with its Hessian diagonal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "active/merit.h"
#include "active/ws_block_fixture.h"
#include "zoquel.h"

namespace {

using ws_test::Block;
using ws_test::threeVars;

// With row 0 (x0 + x1 + x2) working, (3, 0, 0) projects onto (2, -1, -1),
// whatever code factors the working set.
TEST(MeritProjection, NullSpaceOfTheWorkingSet) {
  for (int code : {3, 4, 5}) {
    SCOPED_TRACE(code);
    Block b(threeVars(), code);
    b.work({0}, {});
    b.formAndFactor();
    const double v[3] = {3, 0, 0};
    double out[3] = {9, 9, 9};
    l1proj(b.zq, 3, 4, v, out);
    EXPECT_NEAR(out[0], 2, 1e-12);
    EXPECT_NEAR(out[1], -1, 1e-12);
    EXPECT_NEAR(out[2], -1, 1e-12);
  }
}

TEST(PiecewiseLinearApproximation, RecordIntervalAndHessianDiagonal) {
  ZQ_context* zq = nullptr;
  ASSERT_EQ(ZQ_new(&zq), 0);
  std::string log;
  ZQ_set_puts_callback(zq, ws_test::collect, &log);
  zq->app_n = 3;
  ZqPla* pla = PLAconstruct(zq);
  ASSERT_NE(pla, nullptr);
  EXPECT_EQ(pla->zq, zq);
  EXPECT_EQ(pla->pieces, 0);
  ASSERT_NE(pla->values, nullptr);
  PLAdestruct(pla);
  PLAdestruct(nullptr);

  double out = 0.0;
  PLAupdateInterval(zq, 3, &out, 2.0);
  EXPECT_DOUBLE_EQ(out, 1.5);

  zq->pre_n = 3;
  const int rows[] = {0, 0, 1, 2}, cols[] = {0, 1, 1, 2};
  const double vals[] = {-4.0, 7.0, 1e-9, 1e9};
  std::vector<double> diag(3, 0.0);
  zq->num_minor_iters = 0;
  EXPECT_EQ(PLAupdateHessApprox(zq, 4, rows, cols, vals, diag.data()), 0);
  EXPECT_EQ(diag, (std::vector<double>{1, 1, 1}));
  zq->num_minor_iters = 2;
  struct Case {
    int hessopt;
    int rc;
    std::vector<double> diag;
  } cases[] = {{optWord("hessopt", "exact"), 0, {4.0, 1e-5, 1e5}},
               {optWord("hessopt", "gauss_newton"), 0, {4.0, 1e-5, 1e5}},
               {optWord("hessopt", "lbfgs"), ZQ_RC_INTERNAL_ERROR, {0.5, 0.5, 0.5}}};
  for (const Case& k : cases) {
    diag.assign(3, 0.5);
    log.clear();
    zq->eff.hessopt = k.hessopt;
    EXPECT_EQ(PLAupdateHessApprox(zq, 4, rows, cols, vals, diag.data()), k.rc) << k.hessopt;
    EXPECT_EQ(diag, k.diag) << k.hessopt;
    EXPECT_EQ(log.find("ERROR: PLA not implemented for this Hessian option.\n") != std::string::npos, k.rc != 0)
        << k.hessopt;
  }
  // Without a diagonal element an entry keeps its value.
  diag.assign(3, 0.5);
  const int offRows[] = {0}, offCols[] = {2};
  zq->eff.hessopt = optWord("hessopt", "bfgs");
  EXPECT_EQ(PLAupdateHessApprox(zq, 1, offRows, offCols, vals, diag.data()), 0);
  EXPECT_EQ(diag, (std::vector<double>{0.5, 0.5, 0.5}));
  zq->app_n = zq->pre_n = 0;
  zq->num_minor_iters = 0;
  ZQ_free(&zq);
}

}  // namespace
