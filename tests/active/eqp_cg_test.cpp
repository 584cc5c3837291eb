// The EQP step by projected conjugate gradients on the working set: steps
// and multipliers on every solver code, and the end states of the CG.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/eqp.h"
#include "active/ws_block_fixture.h"

namespace {

using ws_test::Block;
using ws_test::kInf;
using ws_test::Model;
using ws_test::threeVars;

// Readies a block for a CG solve: the working set must be installed with b.work beforehand, since
// the factorization made here is of that set, and the caller fills geqp afterwards. With
// direct_eqp at 0 the step comes from the CG, not from a direct KKT solve.
void prepare(Block& b, int code, double rho) {
  if (code == 3) b.zq->eff.linsolver = optWord("linsolver", "qr");
  b.a.direct_eqp = 0;
  b.a.rho = rho;
  b.formAndFactor();
}

// H d + gE + A_W^T y over the variables.
std::vector<double> kktResidual(const Block& b, const std::vector<double>& hDiag, const std::vector<double>& gE) {
  // Positions and columns of A_W are 1-based, hence the two - 1. The sum uses y_ws, ordered by
  // position in the working set, and not lamE, which is indexed by constraint and has wrong-signed
  // inequality multipliers set to 0.
  std::vector<double> r(b.a.n);
  for (int j = 0; j < b.a.n; ++j) r[j] = hDiag[j] * b.a.dEQP[j] + gE[j];
  for (int64_t e = 0; e < b.a.aw_cnt; ++e) r[b.a.aw_col[e] - 1] += b.a.aw_val[e] * b.a.y_ws[b.a.aw_pos[e] - 1];
  return r;
}

// With a radius far away the CG step solves the EQP: the same step and
// multipliers as the KKT solve, whatever the solver of the projections.
TEST(CgEqp, SolvesTheEqpOnEveryCode) {
  struct Case {
    const char* name;
    std::vector<int> rows, bounds;
    std::vector<double> gE;
    std::vector<double> lamRows, lamBounds;
    std::vector<double> step;
  };
  // Least-squares multiplier of a row with equal coefficients: mean = -0.5 / 3 = -1/6. With
  // Hessian 2I the step is -(gE - mean) / 2, about (-0.583, 0.917, -0.333), which sums to 0 and so
  // stays on the row. The negative value is kept because the row is an equality.
  const double mean = (1.0 - 2.0 + 0.5) / 3.0;
  const Case cases[] = {
      {"equality row", {0}, {}, {1, -2, 0.5}, {mean, 0}, {0, 0, 0}, {-(1 - mean) / 2, -(-2 - mean) / 2, -(0.5 - mean) / 2}},
      {"inequality with a positive multiplier", {1}, {}, {1, -1, 0}, {0, 1}, {0, 0, 0}, {0, 0, 0}},
      {"inequality with a negative multiplier", {1}, {}, {-1, 1, 0}, {0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"lower bound, positive", {}, {0, 0, -1}, {0, 0, 1}, {0, 0}, {0, 0, 1}, {0, 0, 0}},
      {"lower bound, negative", {}, {0, 0, -1}, {0, 0, -1}, {0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"fixed variable keeps its sign", {}, {0, 0, -2}, {0, 0, -1}, {0, 0}, {0, 0, -1}, {0, 0, 0}},
      {"row and bound", {1}, {0, 0, -1}, {1, 0, 2}, {0, 0.5}, {0, 0, 2}, {-0.25, -0.25, 0}},
      {"empty working set", {}, {}, {1, 2, -4}, {0, 0}, {0, 0, 0}, {-0.5, -1, 2}},
  };
  for (const Case& c : cases) {
    for (int code : {1, 4, 5, 6, 3}) {
      SCOPED_TRACE(testing::Message() << c.name << ", code " << code);
      Block b(threeVars(), code);
      b.work(c.rows, c.bounds);
      prepare(b, code, 1e3);
      for (int j = 0; j < 3; ++j) b.a.geqp[j] = c.gE[j];
      ASSERT_EQ(EQPsolve(b.zq), 0);
      // Where the expected step is 0 with members in the set, gE is a combination of their
      // gradients, so the projected gradient vanishes and the CG has nothing to do.
      EXPECT_TRUE(b.a.cg_status == kPcgNothing || b.a.cg_status == kPcgConverged) << b.a.cg_status;
      EXPECT_EQ(b.a.eqp_solves, 1);
      EXPECT_EQ(b.a.ill_flag, 0);
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(b.a.dEQP[j], c.step[j], 1e-12);
      // lamE holds the two rows first, then one entry per variable for its bound. A negative
      // multiplier comes back as 0 for an inequality or a plain lower bound (mark -1), but keeps
      // its sign for a fixed variable (mark -2).
      for (int k = 0; k < 2; ++k) EXPECT_NEAR(b.a.lamE[k], c.lamRows[k], 1e-12);
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(b.a.lamE[2 + j], c.lamBounds[j], 1e-12);
      if (b.a.cg_status == kPcgConverged) {
        for (double r : kktResidual(b, {2, 2, 2}, c.gE)) EXPECT_NEAR(r, 0.0, 1e-12);
      }
      EXPECT_NEAR(b.a.dEQP_norm, std::hypot(c.step[0], c.step[1], c.step[2]), 1e-12);
    }
  }
}

// End states on unconstrained models: the radius, negative curvature, the
// iteration limit and the time limit with its return codes.
TEST(CgEqp, EndStates) {
  struct Case {
    const char* name;
    std::vector<double> hDiag, gE;
    double rho;
    int cgMaxit;
    double maxTime;
    int feasible;
    int result, status, returnCode;
    std::vector<double> step;  // empty: not checked
  };
  // With H = 2I and gE = (2, 0) the full step (-1, 0) is longer than 0.5 and is cut to (-0.5, 0).
  // With curvature -1 along x0 the model falls without end, so the step runs to the radius, (-2,
  // 0). Three distinct eigenvalues need three CG iterations, so a limit of 2 stops short; a
  // cg_maxit of 0 does not mean zero iterations, as the converged case shows.
  const Case cases[] = {
      {"boundary of the radius", {2, 2}, {2, 0}, 0.5, 0, 1e8, 0, 0, kPcgBoundary, 0, {-0.5, 0}},
      {"negative curvature to the boundary", {-1, 1}, {1, 0}, 2.0, 0, 1e8, 0, 0, kPcgNegCurvature, 0, {-2, 0}},
      {"converged inside", {1, 2, 4}, {1, 1, 1}, 100, 0, 1e8, 0, 0, kPcgConverged, 0, {-1, -0.5, -0.25}},
      {"iteration limit", {1, 2, 4}, {1, 1, 1}, 100, 2, 1e8, 0, 0, kPcgIterLimit, 0, {}},
      {"time limit, infeasible", {1, 2, 4}, {1, 1, 1}, 100, 0, 0.0, 0, 1, kPcgTimeLimit, ZQ_RC_TIME_LIMIT_INFEAS, {}},
      {"time limit, feasible", {1, 2, 4}, {1, 1, 1}, 100, 0, 0.0, 1, 1, kPcgTimeLimit, ZQ_RC_TIME_LIMIT_FEAS, {}},
      {"zero gradient", {1, 2}, {0, 0}, 1, 0, 1e8, 0, 0, kPcgNothing, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = int(c.hDiag.size());
    Model m;
    m.n = n;
    for (int j = 0; j < n; ++j) m.hess.push_back({j, j, c.hDiag[j]});
    m.xlo.assign(n, -kInf);
    m.xup.assign(n, kInf);
    m.x.assign(n, 0.0);
    m.g.assign(n, 0.0);
    Block b(m, 4, "active");
    b.work({}, {});
    prepare(b, 4, c.rho);
    b.zq->opt.cg_maxit = c.cgMaxit;
    // A limit of 0 seconds has run out by the time the CG checks it; EQPsolve then returns 1, and
    // the feasible flag decides which return code is set.
    b.zq->opt.maxtimecpu = c.maxTime;
    b.zq->feasible = c.feasible;
    for (int j = 0; j < n; ++j) b.a.geqp[j] = c.gE[j];
    EXPECT_EQ(EQPsolve(b.zq), c.result);
    EXPECT_EQ(b.a.cg_status, c.status);
    EXPECT_EQ(b.zq->return_code, c.returnCode);
    for (size_t j = 0; j < c.step.size(); ++j) EXPECT_NEAR(b.a.dEQP[j], c.step[j], 1e-12);
    if (c.status == kPcgIterLimit) {
      EXPECT_EQ(b.a.eqp_cg, 2);
    }
    // Both exits end on the sphere of radius rho, so the reported norm must equal it.
    if (c.status == kPcgBoundary || c.status == kPcgNegCurvature) {
      EXPECT_NEAR(b.a.dEQP_norm, c.rho, 1e-12);
    }
  }
}

}  // namespace
