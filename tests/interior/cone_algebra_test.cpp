// Second-order cone algebra, the loop threading, step lengths, centre cut
// and repairs.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/barrier_fixture.h"
#include "interior/cone_algebra.h"
#include "interior/cone_steps.h"
#include "linalg/blas_service.h"

namespace {

// Cone block data over test-owned arrays.
struct Cones {
  std::vector<int> dims, offsets;
  std::vector<double> x, z, e, sqrtX, w, detW, sqrtW;
  explicit Cones(ZQ_context* zq, const std::vector<int>& d) : dims(d) {
    offsets.push_back(0);
    for (int n : d) offsets.push_back(offsets.back() + n);
    const size_t N = size_t(offsets.back()), K = d.size();
    x.assign(N, 0.0);
    z.assign(N, 0.0);
    e.assign(N, 0.0);
    sqrtX.assign(N, 0.0);
    w.assign(N, 0.0);
    sqrtW.assign(N, 0.0);
    detW.assign(K, 0.0);
    for (size_t i = 0; i < K; ++i) e[size_t(offsets[i])] = 1.0;
    ZqConeData& c = zq->bar->cone;
    c.K = int(K);
    c.N = int(N);
    c.dims = dims.data();
    c.offsets = offsets.data();
    c.coneVars = x.data();
    c.coneMults = z.data();
    c.jordanE = e.data();
    c.sqrtVars = sqrtX.data();
    c.scalingPoint = w.data();
    c.scalingDet = detW.data();
    c.sqrtScaling = sqrtW.data();
  }
  // Random points strictly inside every cone.
  void randomInterior(std::mt19937& g) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (size_t i = 0; i + 1 < offsets.size(); ++i) {
      const int o = offsets[i], n = dims[i];
      for (double* v : {x.data(), z.data()}) {
        double t = 0.0;
        for (int k = 1; k < n; ++k) {
          v[o + k] = u(g);
          t += v[o + k] * v[o + k];
        }
        v[o] = std::sqrt(t) + 0.1 + std::fabs(u(g));
      }
    }
  }
};

double maxDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

}  // namespace

TEST(ConeAlgebra, TwoDimensionalValues) {
  BarrierHost h;
  Cones c(h.zq, {2});
  c.x = {5.0, 3.0};
  std::vector<double> d(1), r(2), ri(2), sq(2);
  SOConeDet(h.zq, c.x.data(), d.data());
  EXPECT_DOUBLE_EQ(d[0], 16.0);
  SOConeSqrt(h.zq, c.x.data(), r.data(), 0);
  SOConeSqrt(h.zq, c.x.data(), ri.data(), 1);
  EXPECT_NEAR(r[0], 3.0 / std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(r[1], 1.0 / std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(ri[0], 3.0 / (4.0 * std::sqrt(2.0)), 1e-14);
  EXPECT_NEAR(ri[1], -1.0 / (4.0 * std::sqrt(2.0)), 1e-14);
  SOConeProduct(h.zq, r.data(), r.data(), sq.data());
  EXPECT_NEAR(sq[0], 5.0, 1e-13);
  EXPECT_NEAR(sq[1], 3.0, 1e-13);
  // A slice on the axis takes the small-norm branch: (a, 0, 0)^1/2 = (sqrt a, 0, 0).
  Cones a(h.zq, {3});
  a.x = {4.0, 0.0, 0.0};
  std::vector<double> ra(3);
  SOConeSqrt(h.zq, a.x.data(), ra.data(), 0);
  EXPECT_DOUBLE_EQ(ra[0], 2.0);
  EXPECT_DOUBLE_EQ(ra[1], 0.0);
  EXPECT_DOUBLE_EQ(ra[2], 0.0);
}

TEST(ConeAlgebra, ScalingPointAndInverseOperators) {
  BarrierHost h;
  Cones c(h.zq, {1, 2, 3, 5, 4});
  std::mt19937 g(7);
  for (int trial = 0; trial < 5; ++trial) {
    c.randomInterior(g);
    SOConeScalingPoint(h.zq);
    const size_t N = c.x.size();
    std::vector<double> pz(N), p(N), q(N), back(N);
    SOConeMultiplyToP2Inv(h.zq, c.z.data(), pz.data());
    EXPECT_LT(maxDiff(pz, c.x), 1e-12);
    for (size_t i = 0; i < N; ++i) p[i] = std::cos(double(i) + trial);
    SOConeMultiplyToP2(h.zq, p.data(), q.data());
    SOConeMultiplyToP2Inv(h.zq, q.data(), back.data());
    EXPECT_LT(maxDiff(back, p), 1e-12);
    SOConeMultiplyToPInv(h.zq, p.data(), q.data());
    SOConeMultiplyToP(h.zq, q.data(), back.data());
    EXPECT_LT(maxDiff(back, p), 1e-12);
  }
  // x = z = e: w = e and every scaled operator is the identity.
  c.x = c.e;
  c.z = c.e;
  SOConeScalingPoint(h.zq);
  EXPECT_LT(maxDiff(c.w, c.e), 1e-15);
  for (double d : c.detW) EXPECT_DOUBLE_EQ(d, 1.0);
}

TEST(ConeAlgebra, KktEntryCount) {
  BarrierHost h;
  Cones c(h.zq, {3});
  h.zq->bar->cone.expanded = 0;
  EXPECT_EQ(SOConeP2Nnz(h.zq), 6);
  h.zq->bar->cone.expanded = 1;
  EXPECT_EQ(SOConeP2Nnz(h.zq), 9);
}

TEST(ConeAlgebra, ThreadDecisionAndParallelLoops) {
  BarrierHost h;
  h.zq->opt.debug = 1;
  std::vector<int> dims(20000);
  for (size_t i = 0; i < dims.size(); ++i) dims[i] = 1 + int(i % 4);
  Cones c(h.zq, dims);
  std::mt19937 g(3);
  c.randomInterior(g);
  ZqConeData& cd = h.zq->bar->cone;
  h.zq->opt.conic_numthreads = 0;
  const int region = SOConeDefaultRegionThreads();
  SOConeDecideThreads(h.zq);
  EXPECT_EQ(cd.parallel, region >= 2 ? 1 : 0);
  if (region >= 2) {
    EXPECT_EQ(cd.loopThreads, region);
  }
  zqBlasDomainSetNumThreads(3, kZqBlasDomainBlas);
  const int blasBefore = zqBlasDomainGetMaxThreads(kZqBlasDomainBlas);
  SOConeScalingPoint(h.zq);
  EXPECT_EQ(zqBlasDomainGetMaxThreads(kZqBlasDomainBlas), blasBefore);
  const std::vector<double> wPar = c.w, sPar = c.sqrtW;
  cd.parallel = 0;
  SOConeScalingPoint(h.zq);
  EXPECT_EQ(c.w, wPar);
  EXPECT_EQ(c.sqrtW, sPar);
  // Fewer than 10000 cones with the automatic value: serial.
  cd.K = 9999;
  SOConeDecideThreads(h.zq);
  EXPECT_EQ(cd.parallel, 0);
  cd.K = 20000;
  // An explicit count inside a parallel region without nesting: serial.
  h.zq->opt.conic_numthreads = 4;
  const int levels = omp_get_max_active_levels();
  omp_set_max_active_levels(1);
  int inside = -1;
#pragma omp parallel num_threads(2)
  {
#pragma omp single
    {
      SOConeDecideThreads(h.zq);
      inside = cd.parallel;
    }
  }
  EXPECT_EQ(inside, 0);
  SOConeDecideThreads(h.zq);
  EXPECT_EQ(cd.parallel, 1);
  EXPECT_EQ(cd.loopThreads, 4);
  omp_set_max_active_levels(levels);
}

TEST(ConeSteps, StepLengthRepairsAndCentreCut) {
  BarrierHost h;
  Cones c(h.zq, {3});
  h.zq->bar->fracToBoundary = 0.995;
  struct Case {
    std::vector<double> dx;
    double alpha;
  } cases[] = {{{-1.0, 0.0, 0.0}, 0.995}, {{0.0, 2.0, 0.0}, 0.4975}, {{1.0, 0.0, 0.0}, 1.0}};
  for (const Case& k : cases) {
    double a = 0.0;
    SOConeMaxSteplength(h.zq, c.e.data(), k.dx.data(), &a);
    EXPECT_NEAR(a, k.alpha, 1e-15);
  }
  std::vector<double> v = {-1.0, 3.0, 4.0};
  SOConeSetInfeasibleToZero(h.zq, v.data());
  EXPECT_EQ(v, (std::vector<double>{5.0, 3.0, 4.0}));
  SOConeSetInfeasibleToZero(h.zq, v.data());
  EXPECT_EQ(v, (std::vector<double>{5.0, 3.0, 4.0}));
  SOConeShiftByMargin(h.zq, v.data(), 1.0);
  EXPECT_DOUBLE_EQ(v[0], std::sqrt(26.0));

  // Centre cut with alphaP = alphaD = 0.5 and mu 1: the pass needs
  // sqrt(det(x~) det(z~)) >= 0.005. One-dimensional cones, det(v) = v^2.
  Cones one(h.zq, {1});
  h.zq->bar->mu = 1.0;
  const double r = std::sqrt(1e-3);
  struct Cut {
    double x, dx, z, dz, factor;
  } cuts[] = {
      {r, 0.0, r, 0.0, 0.25},        // det product 1e-6 at every f: halved twice
      {0.011, -0.02, 1.0, 0.0, 0.5},  // 1e-6 at f = 1, 3.6e-5 at f = 1/2
      {1.0, 0.0, 1.0, 0.0, 1.0},
  };
  for (const Cut& k : cuts) {
    double ap = 0.5, ad = 0.5;
    const double x = k.x, dx = k.dx, z = k.z, dz = k.dz;
    SOConeSteplengthCenterCut(h.zq, &x, &dx, &ap, &z, &dz, &ad);
    EXPECT_DOUBLE_EQ(ap, 0.5 * k.factor) << k.x << " " << k.z;
    EXPECT_DOUBLE_EQ(ad, 0.5 * k.factor);
  }
}

// The step-length rules beside the barrier's: by the roots of the
// determinant (the fraction to the boundary or its square), and by
// x^-1 o dx; and the cone part of the dual feasibility.
TEST(ConeSteps, OtherStepLengthRulesAndDualFeasibility) {
  BarrierHost h;
  Cones c(h.zq, {3});
  const double tau = 0.995;
  h.zq->bar->fracToBoundary = tau;
  struct Case {
    std::vector<double> x, dx;
    int squared;
    double alpha;
  } roots[] = {
      {{1, 0, 0}, {0, 2, 0}, 0, std::sqrt(tau) / 2},  // -4 a^2 + tau = 0
      {{1, 0, 0}, {0, 2, 0}, 1, tau / 2},
      {{1, 0, 0}, {-1, 0, 0}, 0, tau},                // head rule only (det dx > 0)
      {{1, 0, 0}, {-1, 0, 0}, 1, tau * tau},
      {{1, 1, 0}, {0, 0, 1}, 0, 1.0},                 // on the boundary: no root, nothing limited
  };
  for (const Case& k : roots) {
    double a = 0.0;
    SOConeMaxSteplengthII(h.zq, k.x.data(), k.dx.data(), &a, k.squared);
    EXPECT_NEAR(a, k.alpha, 1e-15) << k.dx[0] << " " << k.dx[1] << " " << k.squared;
  }
  // x = (2, 1, 0): x^-1 = (2, -1, 0) / 3, and x^-1 o (0, 0, 3) = (0, 0, 2):
  // d = 2.
  const struct {
    std::vector<double> x, dx;
    double alpha;
  } inv[] = {{{2, 1, 0}, {0, 0, 3}, tau / 2}, {{1, 0, 0}, {0, 2, 0}, tau / 2}, {{1, 0, 0}, {1, 0, 0}, 1.0},
             {{2, 1, 0}, {-4, 0, 0}, tau / 4}};  // t = (-8/3, 4/3, 0): d = 4, below the head rule's tau / 2
  for (const auto& k : inv) {
    double a = 0.0;
    SOConeMaxSteplengthIII(h.zq, k.x.data(), k.dx.data(), &a);
    EXPECT_NEAR(a, k.alpha, 1e-15) << k.x[0] << " " << k.dx[0];
  }

  // Dual feasibility: two triples of M over presolved variables 0 and 1;
  // the cone multipliers follow one equality row.
  ZqBarrier& B = *h.zq->bar;
  B.numEqRows = 1;
  B.numIneqRows = 0;
  h.zq->pre_n = 2;
  std::vector<int> cols = {0, 1}, rows = {0, 2};
  std::vector<double> vals = {2.0, -1.0}, lam = {9.0, 3.0, 5.0, 7.0}, g = {1.0, 1.0};
  ZqConeData& cd = B.cone;
  cd.matNnz = 2;
  cd.matCols = cols.data();
  cd.matRows = rows.data();
  cd.matVals = vals.data();
  double err = -1.0;
  EXPECT_DOUBLE_EQ(updateSOConeDualFeas(h.zq, lam.data(), g.data(), &err, 42.0), 8.0);
  EXPECT_EQ(g, (std::vector<double>{1.0 - 2.0 * 3.0, 1.0 + 7.0}));
  EXPECT_DOUBLE_EQ(err, 8.0);
  cd.K = 0;
  err = -1.0;
  EXPECT_DOUBLE_EQ(updateSOConeDualFeas(h.zq, lam.data(), g.data(), &err, 42.0), 42.0);
  EXPECT_EQ(g, (std::vector<double>{-5.0, 8.0}));
  EXPECT_DOUBLE_EQ(err, -1.0);
  cd.matNnz = 0;
  cd.matCols = cd.matRows = nullptr;
  cd.matVals = nullptr;
}

TEST(ConeSteps, StartOfTheConeDataAndAuxiliaryStarts) {
  BarrierHost h;
  ZQ_context* zq = h.zq;
  ZqBarrier& B = *zq->bar;
  // One cone of dimension 3 after one barrier variable and one inequality
  // slack; its multipliers after one equality and one inequality row.
  std::vector<int> dims = {3}, offsets = {0, 3};
  std::vector<double> xB(7, 9.0), lam(5, 9.0);
  B.numBarVars = 1;
  B.numIneqRows = 1;
  B.numEqRows = 1;
  B.xB = xB.data();
  B.lambdaB = lam.data();
  ZqConeData& c = B.cone;
  c.K = 1;
  c.N = 3;
  c.dims = dims.data();
  c.offsets = offsets.data();
  zq->opt.soc = 1;
  zq->opt.bar_murule = 0;
  zq->opt.bar_maxcorrectors = -1;
  zq->eff.bar_switchrule = 3;
  zq->eff.bar_directinterval = 10;
  initSOConeConsStuff(zq);
  EXPECT_EQ(c.coneVars, xB.data() + 2);
  EXPECT_EQ(c.coneMults, lam.data() + 2);
  EXPECT_EQ(xB, (std::vector<double>{9, 9, 1, 0, 0, 9, 9}));
  EXPECT_EQ(lam, (std::vector<double>{9, 9, 1, 0, 0}));
  EXPECT_EQ(zq->opt.soc, 0);
  EXPECT_EQ(zq->eff.bar_murule, 5);
  EXPECT_EQ(zq->eff.bar_maxcorrectors, 5);
  EXPECT_EQ(zq->eff.bar_switchrule, 2);
  EXPECT_EQ(zq->eff.bar_directinterval, 0);
  for (double** p : {&c.scalingPoint, &c.scalingDet, &c.jordanE, &c.sqrtVars, &c.sqrtScaling})
    zql_free_double(p);
  c.dims = c.offsets = nullptr;

  // Auxiliary variables of a cone rewritten as quadratics: the last two of
  // three barrier variables, y = 0.1 (M x + constants) when not fresh.
  ZqBarrier& Q = *zq->bar;
  std::vector<double> x = {2.0, 0.0, 0.0};
  std::vector<int> qOff = {0, 2}, rows = {0, 1}, vars = {0, 0};
  std::vector<double> vals = {3.0, -1.0}, consts = {1.0, 0.5};
  Q.numBarVars = 3;
  Q.xB = x.data();
  ZqConicQuad& cq = Q.coneQuad;
  cq.count = 1;
  cq.totalDim = 2;
  cq.nnz = 2;
  cq.offsets = qOff.data();
  cq.entryRows = rows.data();
  cq.entryVars = vars.data();
  cq.entryVals = vals.data();
  cq.constants = consts.data();
  initSocqVars(zq, 0);
  EXPECT_DOUBLE_EQ(x[1], 0.1 * (6.0 + 1.0));
  EXPECT_DOUBLE_EQ(x[2], 0.1 * (-2.0 + 0.5));
  initSocqVars(zq, 1);
  EXPECT_GT(x[1], 1.0);  // a head: 2 - r with r in [0, 1)
  EXPECT_LT(std::fabs(x[2]), 1e-6);
  cq = ZqConicQuad{};
}
