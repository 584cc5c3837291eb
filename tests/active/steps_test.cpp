// The step pieces and the model searches of the active-set method on small
// hand-built blocks: normal-step scaling and bound cut, total step and EQP
// truncation at the bounds, the Cauchy step's branches, the correction's
// bound cut, the tangential sign step, and the line searches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/eqp.h"
#include "active/steps.h"
#include "active/ws_block_fixture.h"

namespace {

using ws_test::Block;
using ws_test::kInf;
using ws_test::Model;
using ws_test::threeVars;

// One variable, no rows, q(d) = g d + d^2 (H = 2).
Model oneVar(double g, double xlo = -kInf, double xup = kInf) {
  Model m;
  m.n = 1;
  // With the model's factor one half, the entry 2 yields d^2. For g = -2 the minimum lies at d = 1
  // with q = -1, the value several searches below must reach.
  m.hess = {{0, 0, 2}};
  m.xlo = {xlo};
  m.xup = {xup};
  m.x = {0};
  m.g = {g};
  return m;
}

// The working row x0 + x1 + x2 has value -3, so the least-norm step that brings it to zero is (1,
// 1, 1) with norm sqrt(3). Under delta = 100 it fits inside 0.8 delta. Under delta = 1 it shrinks
// to norm 0.8, that is 0.8 / sqrt(3) per component. A bound cut scales the whole vector: xup0 =
// 0.25 allows a quarter of x0's step, so all three components become 0.25. If x0 = 0 already lies
// above its bound (xup0 = -1), the step keeps its full length.
TEST(NormalStep, ScaledToTheRadiusFractionAndCutAtBounds) {
  const double s = 1 / std::sqrt(3.0);
  struct Case {
    const char* name;
    double delta;
    int cut;
    double xup0;
    std::vector<double> dN;
  };
  const Case cases[] = {
      {"inside 0.8 delta", 100, 0, kInf, {1, 1, 1}},
      {"scaled to 0.8 delta", 1, 0, kInf, {0.8 * s, 0.8 * s, 0.8 * s}},
      {"cut at an upper bound", 100, 1, 0.25, {0.25, 0.25, 0.25}},
      {"point already outside: no cut", 100, 1, -1, {1, 1, 1}},
      {"bound ignored without the flag", 100, 0, 0.25, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m = threeVars();
    m.xup[0] = c.xup0;
    Block b(m, 4);
    b.work({0}, {});
    b.formAndFactor();
    slqpNormalStep(b.zq, 0.8, c.delta, c.cut);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(b.a.dN[j], c.dN[j], 1e-14);
    // The expected components are equal in every case, so the norm follows from the first one
    // alone.
    EXPECT_NEAR(b.a.dN_norm, std::sqrt(c.dN[0] * c.dN[0] * 3), 1e-14);
  }
}

TEST(TotalStep, SegmentClippedAtTheBoundsAndFixedWorkingSet) {
  struct Case {
    const char* name;
    double x, xlo, xup, dC, s, alpha;
    int fixed;
    double dN, dEQP, d;
  };
  const Case cases[] = {
      {"inside", 0, -10, 10, 1, 2, 0.5, 0, 0, 0, 2},
      {"stops at the upper bound", 0, -10, 1.5, 1, 2, 0.5, 0, 0, 0, 1.5},
      {"stops at the lower bound", 0, -1.2, 10, -1, -2, 1, 0, 0, 0, -1.2},
      {"Cauchy point beyond the bound pulled back", 0, -10, 0.5, 1, 2, 1, 0, 0, 0, 0.5},
      {"fixed working set", 0, -10, 0.1, 0, 0, 0.5, 1, 2, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A single variable lets the addresses of plain doubles stand in for the vectors the call
    // expects.
    Block b(oneVar(0, c.xlo, c.xup), 4);
    const double x = c.x, dC = c.dC, s = c.s, dN = c.dN, dEQP = c.dEQP;
    double d = 0;
    slqpTotalStep(b.zq, &x, &dEQP, &d, &dN, c.alpha, &dC, &s, c.fixed);
    EXPECT_DOUBLE_EQ(d, c.d);
  }
}

// tau_eqp is the fraction of s that can be added to dC before a bound is met: from 0.5 with s = 1
// and xup = 1 it is 0.5. When dC already sits on the bound and s points outwards, tau is 0 and
// new_hit records the side, 1 for upper and -1 for lower. A bound first met partway along s leaves
// new_hit at 0. Overshooting by 5e-9 stays below the 1e-8 tolerances that Block sets, so tau
// remains 1.
TEST(EqpTruncation, RatiosAndNewlyHitBounds) {
  struct Case {
    const char* name;
    double xlo, xup, dC, s;
    int mark, computed;
    double tau;
    int hit;
  };
  const Case cases[] = {
      {"no overshoot", -10, 10, 1, 2, 0, 1, 1, 0},
      {"overshoot within tol", -10, 3, 1, 2 + 5e-9, 0, 1, 1, 0},
      {"upper bound halfway", -10, 1, 0.5, 1, 0, 1, 0.5, 0},
      {"upper bound at once", -10, 1, 1, 1, 0, 1, 0, 1},
      {"lower bound at once", -1, 10, -1, -1, 0, 1, 0, -1},
      {"lower bound halfway", -1, 10, 0, -2, 0, 1, 0.5, 0},
      {"working bound skipped", -10, 1, 1, 1, 1, 1, 1, 0},
      {"no EQP step", -10, 1, 1, 1, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(oneVar(0, c.xlo, c.xup), 4);
    // A nonzero mark puts the variable's bound in the working set, and the ratio test then passes
    // over it: dC + s = 2 exceeds xup = 1, yet tau stays 1.
    b.work({}, {c.mark});
    b.a.eqp_computed = c.computed;
    const double x = 0, dC = c.dC, s = c.s;
    EQPtruncateStep(b.zq, &dC, &s, &x);
    EXPECT_DOUBLE_EQ(b.a.tau_eqp, c.tau);
    // For a marked variable only tau is pinned down; its new_hit entry is left open.
    if (!c.mark) {
      EXPECT_EQ(b.a.new_hit[0], c.hit);
    }
  }
}

// The trial value is q(u + alpha * p), with alpha halved until it is low enough against qRef. For
// g = -2 from alpha 4: q(4) = 8, q(2) = 0, q(1) = -1, so 1 is taken. From u = 0.5, alpha 1 gives
// q(1.5) = -0.75, which misses qRef = -0.8, and alpha 0.5 gives q(1) = -1. With sigma = 0 a value
// equal to qRef is enough, as the last case shows.
TEST(ModelSearch, BacktrackingFromZeroAndFromBase) {
  struct Case {
    const char* name;
    double g, alpha0, qRef, sigma, u;
    bool fromBase;
    double alpha, q;
  };
  const Case cases[] = {
      {"halves to the first decrease", -2, 4, 0, 0.1, 0, false, 1, -1},
      {"start length accepted", -2, 1.5, 0, 0.1, 0, false, 1.5, -0.75},
      {"no decrease: zero and the reference", 2, 1, 0, 0.1, 0, false, 0, 0},
      {"unreachable reference", -2, 1, -1e9, 0, 0, false, 0, -1e9},
      {"from a base point", -2, 1, -0.8, 0, 0.5, true, 0.5, -1},
      {"from a base point, plain decrease", -2, 1, -0.75, 0, 0.5, true, 1, -0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(oneVar(c.g), 4);
    const double p = 1, u = c.u;
    double alpha = -1, q = 0;
    // A search that finds no decrease still returns 0; it is recognised by alpha = 0 with q equal
    // to qRef. A null base pointer makes the search start from zero.
    ASSERT_EQ(slqpLSmodelBacktrack(b.zq, 1.0, c.qRef, c.sigma, c.alpha0, &p, c.fromBase ? &u : nullptr, &alpha, &q), 0);
    EXPECT_DOUBLE_EQ(alpha, c.alpha);
    EXPECT_DOUBLE_EQ(q, c.q);
  }
}

// A tau_eqp below 1 selects the increasing mode, where alpha doubles while the model falls and is
// capped at 1. Starting at 1e-12 it jumps to 1e-8, and the 27th doubling would give about 1.34,
// hence the cap. With s = 4 the lengths 0.125, 0.25 and 0.5 give q = -0.75, -1 and 0, so the
// search goes back to 0.25. With tau = 1 it halves instead: alpha 1 gives q = 8, alpha 0.5 gives q
// = 0, which equals the value at dC = 0 and is accepted.
TEST(ModelSearch, ProjectedSearchIncreaseModeLimits) {
  struct Case {
    const char* name;
    double alpha0, s, tau, xup;
    double alpha;
  };
  const Case cases[] = {
      {"doubles up to length 1", 0.125, 0.25, 0.5, 10, 1},
      {"a tiny start jumps to 1e-8, then doubles to 1", 1e-12, 0.25, 0.5, 10, 1},
      {"stops where the model rises", 0.125, 4, 0.5, 10, 0.25},
      {"decrease mode without truncation", 1, 4, 1, 10, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(oneVar(-2, -kInf, c.xup), 4);
    b.a.tau_eqp = c.tau;
    const double dC = 0, s = c.s;
    double alpha = -1, q = 0;
    ASSERT_EQ(slqpLSmodelProjected(b.zq, &s, 1.0, 0.0, 0.0, c.alpha0, &dC, &alpha, &q), 0);
    EXPECT_NEAR(alpha, c.alpha, 1e-15 + 1e-12 * c.alpha);
    EXPECT_LE(alpha, 1.0);
    // The longest trial step is 4 and xup is 10, so no bound changes the segment and q can be
    // checked in closed form.
    const double L = alpha * s;
    EXPECT_NEAR(q, -2 * L + L * L, 1e-14);
  }
}

// With the cut flag the first reduction takes the smaller of one half and delta / dnorm: 0.2 / 1
// gives 0.2, while 5 / 1 is limited to 0.5. Without the flag it is one half whatever the radius.
// The next call halves the current length, 0.2 to 0.1.
TEST(ModelSearch, SqpMeritStepLength) {
  struct Case {
    const char* name;
    int linesearch, cut;
    double delta, dnorm;
    double first, second;  // step lengths after the first and second call
  };
  const Case cases[] = {
      {"first cut to the radius", 1, 1, 0.2, 1, 0.2, 0.1},
      {"first cut at most a half", 1, 1, 5, 1, 0.5, 0.25},
      {"no cut flag", 1, 0, 0.2, 1, 0.5, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(oneVar(0), 4);
    double alpha = 1, firstCut = 0;
    slqpLSalpha(b.zq, c.linesearch, c.cut, c.delta, c.dnorm, -1, 0, 1, &firstCut, &alpha);
    EXPECT_DOUBLE_EQ(alpha, c.first);
    EXPECT_DOUBLE_EQ(firstCut, c.first);
    // The second call must get the same alpha and firstCut variables and the same block, since
    // ls_trials counts on from the first call.
    slqpLSalpha(b.zq, c.linesearch, c.cut, c.delta, c.dnorm, -1, 0, 1, &firstCut, &alpha);
    EXPECT_DOUBLE_EQ(alpha, c.second);
    EXPECT_EQ(b.a.ls_trials, 2);
  }
  // Interpolation keeps the new length within [0.01, 0.9] of the current.
  Block b(oneVar(0), 4);
  double alpha = 1, firstCut = 0;
  slqpLSalpha(b.zq, 2, 0, 1, 1, -1, 0, 10, &firstCut, &alpha);
  // The limits are relative to the length left by the first call, so it has to be kept before the
  // second call overwrites alpha.
  const double cur = alpha;
  slqpLSalpha(b.zq, 2, 0, 1, 1, -1, 0, 5, &firstCut, &alpha);
  EXPECT_GE(alpha, 0.01 * cur);
  EXPECT_LE(alpha, 0.9 * cur);
}

TEST(CauchyStep, Branches) {
  // Unconstrained problem outside an SQP iteration.
  {
    Block b(oneVar(-2), 4);
    b.zq->pclass.is_unconstrained = 1;
    // Nonzero values are planted so that the reset shows: dC must stay zero although an LP step of
    // 3 is there, and alpha_c must drop from 0.7 to 0.
    b.a.dLP[0] = 3;
    b.a.alpha_c = 0.7;
    ASSERT_EQ(slqpCauchyStep(b.zq), 0);
    EXPECT_EQ(b.a.alpha_c, 0.0);
    EXPECT_EQ(b.a.dC[0], 0.0);
    EXPECT_EQ(b.a.q0, 0.0);
    EXPECT_EQ(b.a.qC, 0.0);
  }
  // On the first LP the step 4 is backtracked: q(4) = 8 and q(2) = 0 bring no decrease, q(1) = -1
  // does, so dC = 1. On a later LP the new point competes with the kept one. A kept dC = 1 is
  // already the minimiser, so it stays and another_lp is cleared to stop further LPs. A kept dC =
  // 0.2 has q = -0.36 and is replaced by dLP = 1 with q = -1.
  struct Case {
    const char* name;
    int multipleLp;
    double dCkept, dLP;
    double dC, qC;
    int anotherLp;
    const char* line;  // start of the log line, "" for none
  };
  const Case cases[] = {
      {"first LP: backtracking along dLP", 0, 0, 4, 1 * 4 * 0.25, -1, 1, ""},
      {"later LP with no further decrease", 2, 1, 1, 1, -1, 0, ""},
      {"later LP better than the kept point", 2, 0.2, 1, 1, -1, 1,
       "MultipleLPcnt=2 (ndeg=0), qCauchy=-1.000000e+00, maxalpha=1.000000e+00, alpha=1.000000e+00 (qd="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(oneVar(-2), 4);
    b.a.mult_lp = c.multipleLp;
    b.a.another_lp = 1;
    b.a.delta = 10;
    b.a.alpha_cauchy = 1;
    b.a.dC[0] = c.dCkept;
    // qC must agree with the kept dC, because a later LP is judged against this value.
    b.a.qC = -2 * c.dCkept + c.dCkept * c.dCkept;
    b.a.dLP[0] = c.dLP;
    ASSERT_EQ(slqpCauchyStep(b.zq), 0);
    EXPECT_DOUBLE_EQ(b.a.dC[0], c.dC);
    EXPECT_DOUBLE_EQ(b.a.qC, c.qC);
    EXPECT_EQ(b.a.another_lp, c.anotherLp);
    if (*c.line) {
      // Searching backwards from position 0 matches only at the start of the log, so the line may
      // continue after the given text.
      EXPECT_EQ(b.log.rfind(c.line, 0), 0u) << b.log;
    } else {
      EXPECT_EQ(b.log, "");
    }
  }
}

TEST(Correction, BoundCutAndEmptyWorkingSet) {
  // The same results must come from MA27 (4), the sparse back end (6) and the dense QR (3).
  for (int code : {4, 6, 3}) {
    SCOPED_TRACE(code);
    // x0 already above its upper bound -1: a correction pushing it further
    // up is scaled to 0.
    Model m = threeVars();
    // The bound has to be set before the Block is built, which copies the bounds. Unlike the
    // normal step, which goes uncut from a point outside its bound, the correction is then scaled
    // to nothing.
    m.xup[0] = -1;
    Block b(m, code);
    b.work({0}, {});
    b.formAndFactor();
    const double xt[3] = {0, 0, 0}, ct[2] = {-3, 0};
    // The nines make sure that the zeros are written by the call.
    double d[3] = {9, 9, 9};
    ASSERT_EQ(slqpSOCstep(b.zq, xt, ct, d), 0);
    for (double v : d) EXPECT_EQ(v, 0.0);
    // Without a working set there is nothing to correct.
    Block e(threeVars(), code);
    e.work({}, {});
    e.formAndFactor();
    ASSERT_EQ(slqpSOCstep(e.zq, xt, ct, d), 0);
    for (double v : d) EXPECT_EQ(v, 0.0);
    // Inside the bounds the correction restores the working row.
    Block f(threeVars(), code);
    f.work({0}, {});
    f.formAndFactor();
    ASSERT_EQ(slqpSOCstep(f.zq, xt, ct, d), 0);
    // The row value -3 at the trial point is cancelled by 1 + 1 + 1, the least-norm correction.
    for (double v : d) EXPECT_NEAR(v, 1.0, 1e-12);
  }
}

// The negated signs of g = (1, -2, 0) are (-1, 1, 0). They already sum to zero, so projecting onto
// the null space of the working row keeps their direction. The expected step is twice that vector,
// with equal magnitudes for x0 and x1 although their gradient entries differ.
TEST(TangentialStep, ProjectedSignOfTheGradient) {
  Model m = threeVars();
  m.g = {1, -2, 0};
  Block b(m, 4);
  b.work({0}, {});
  b.formAndFactor();
  double out[3];
  slqpTangentialStep(b.zq, out);
  EXPECT_NEAR(out[0], -2, 1e-14);
  EXPECT_NEAR(out[1], 2, 1e-14);
  EXPECT_NEAR(out[2], 0, 1e-14);

  // Code 3 selects the dense QR, for which the step is not available: the call logs an error and
  // fills the output with zeros, overwriting the fives.
  Block q(m, 3);
  q.work({0}, {});
  q.formAndFactor();
  double z[3] = {5, 5, 5};
  slqpTangentialStep(q.zq, z);
  for (double v : z) EXPECT_EQ(v, 0.0);
  EXPECT_NE(q.log.find("ERROR: QR option not yet implemented for this feature.\n"), std::string::npos);
}

}  // namespace

namespace {

// Inequality row x0 >= 0 with value 0 at x = 0; segment s = (-1, 0.5) from
// the Cauchy point 0 would violate it.
TEST(EqpProjection, ProjectsRestoresOrLeavesTheStep) {
  // Projection is tried when it is allowed and alphaEqp is below 0.9. Success returns 1 and moves
  // the segment to (0, 0.5), where the row holds. In the failing case the working lower bound -1
  // on x0 conflicts with the row x0 >= 0, so the LP has no solution and the segment comes back as
  // it was. With a step saved from an earlier projection, the lower model value wins: -1 against 0
  // restores it, 1 against 0 does not.
  struct Case {
    const char* name;
    int allowed;
    double alphaEqp, xlo0;
    int mark0;
    int saved, count;
    double savedQd, qd;
    int rc;
    std::vector<double> seg;
    const char* text;  // expected in the log, or "" for nothing
  };
  const Case cases[] = {
      {"projected onto the row", 1, 0.5, -kInf, 0, 0, 0, 0, 0, 1, {0, 0.5}, "Solving LP projection...\n"},
      {"long EQP step: nothing", 1, 0.95, -kInf, 0, 0, 0, 0, 0, 0, {-1, 0.5}, ""},
      {"failed LP restores the EQP", 1, 0.5, -1, -1, 0, 0, 0, 0, 0, {-1, 0.5},
       "LP Projection failed. Restore previous EQP...\n"},
      {"worse than before the projection", 0, 0.5, -kInf, 0, 1, 1, -1, 0, 0, {7, 7}, "Restore previous EQP...\n"},
      {"better than before: kept", 0, 0.5, -kInf, 0, 1, 1, 1, 0, 0, {-1, 0.5}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(ws_test::rowOnX0(c.xlo0, kInf), 4);
    b.zq->opt.debug = optWord("debug", "problem");  // the notes are debug output
    b.work({}, {c.mark0, 0});
    b.a.eqp_computed = 1;
    b.a.proj_allowed = c.allowed;
    b.a.new_viol = 1;
    b.a.tau_eqp = 1;
    b.a.alpha_eqp = c.alphaEqp;
    b.a.alpha_eqp_max = 0.7;
    b.a.proj_saved = c.saved;
    b.a.proj_count = c.count;
    b.a.eqp_saved.qd = c.savedQd;
    b.a.qd = c.qd;
    // The sevens mark the saved step, so a restored segment can be told from a kept one.
    b.a.sv_seg[0] = b.a.sv_seg[1] = 7;
    b.a.seg[0] = -1;
    b.a.seg[1] = 0.5;
    EXPECT_EQ(EQPprojectStep(b.zq), c.rc);
    EXPECT_NEAR(b.a.seg[0], c.seg[0], 1e-9);
    EXPECT_NEAR(b.a.seg[1], c.seg[1], 1e-9);
    // A projected segment starts afresh with full lengths; alpha_eqp_max was 0.7 before the call.
    if (c.rc) {
      EXPECT_EQ(b.a.tau_eqp, 1.0);
      EXPECT_EQ(b.a.alpha_eqp_max, 1.0);
    }
    // An attempt uses up the permission and is counted, whether the LP succeeds or fails.
    if (c.allowed && c.alphaEqp < 0.9) {
      EXPECT_EQ(b.a.proj_allowed, 0);
      EXPECT_EQ(b.a.proj_count, 1);
    }
    if (*c.text) {
      EXPECT_NE(b.log.find(c.text), std::string::npos) << b.log;
    } else {
      EXPECT_EQ(b.log.find("EQP"), std::string::npos) << b.log;
      EXPECT_EQ(b.log.find("projection"), std::string::npos) << b.log;
    }
  }
}

// After the search along a projected segment: the step before the
// projection (model 10 below q0 = 0) comes back unless the projected one
// adds at least a tenth of that decrease.
TEST(EqpProjection, KeepsOnlyAUsefulProjection) {
  // The saved step gains 10, so the projected one has to gain at least 1 more. A model value of
  // -15 adds 5 and is kept, -10.5 adds only 0.5 and is dropped.
  struct Case {
    const char* name;
    int saved;
    double qd;
    double seg0;  // segment after the call: 7 saved, -1 projected
  };
  const Case cases[] = {
      {"adds half: kept", 1, -15, -1},
      {"adds a twentieth: restored", 1, -10.5, 7},
      {"worse: restored", 1, -9, 7},
      {"nothing saved: left", 0, -9, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(ws_test::rowOnX0(-kInf, kInf), 4);
    b.zq->opt.debug = optWord("debug", "problem");
    b.work({}, {0, 0});
    b.a.q0 = 0.0;
    b.a.proj_saved = c.saved;
    b.a.eqp_saved.qd = -10;
    b.a.qd = c.qd;
    b.a.sv_seg[0] = b.a.sv_seg[1] = 7;
    b.a.seg[0] = -1;
    b.a.seg[1] = 0.5;
    EQPkeepUsefulProjection(b.zq);
    EXPECT_EQ(b.a.seg[0], c.seg0);
    // Restoring brings back the model value together with the segment, so qd must return to -10
    // exactly when the sevens appear.
    EXPECT_EQ(b.a.qd, c.seg0 == 7 ? -10 : c.qd);
    EXPECT_EQ(b.log.find("Restore previous EQP...\n") != std::string::npos, c.seg0 == 7) << b.log;
  }
}

}  // namespace
