// AUG system: solves against the unreduced augmented system in every form,
// in its own storage and in the KKT storage; refinement and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.h"
#include "bench/barrier_fixture.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/direct_calls.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/newton_cases_util.h"
#include "linalg/linsys_work.h"
#include "zoquel.h"

using namespace newton;

namespace {

// [I J'; J 0] over every primal unknown (slack columns included).
std::vector<double> denseAug(const ZQ_context* zq) {
  const ZqBarrier& B = *zq->bar;
  const int np = B.numPrimal, m = B.numCons, n = np + m;
  std::vector<double> K(size_t(n) * size_t(n), 0.0);
  for (int i = 0; i < np; ++i) K[size_t(i) * size_t(n + 1)] = 1.0;
  for (int64_t e = 0; e < B.jacNnz; ++e) {
    const size_t r = size_t(np + B.jacRowB[e]), c = size_t(B.jacColB[e]);
    K[r + c * size_t(n)] += B.jacValB[e];
    K[c + r * size_t(n)] += B.jacValB[e];
  }
  return K;
}

struct AugRun {
  std::vector<double> x, y;
};

AugRun augSolve(ZQ_context* zq, const std::vector<double>& rhs, int refine) {
  ZqBarrier& B = *zq->bar;
  const int np = B.numPrimal, m = B.numCons;
  AugRun r;
  r.x.assign(size_t(np), 0.0);
  r.y.assign(size_t(m), 0.0);
  const size_t big = size_t(np + m);
  std::vector<double> work(big), w1(big), w2(big), w3(big);
  barrierAUGsolve(zq, r.x.data(), r.y.data(), rhs.data(), rhs.data() + np, work.data(), w1.data(),
                  w2.data(), w3.data(), refine);
  return r;
}

void setupAug(ZQ_context* zq, int code, int form, bool shared) {
  setupKkt(zq, code, form, shared);
  barrierAUGalloc(zq);
  barrierAUGinit(zq);
  if (shared) {
    zq->bar->kkt.holdsAug = 1;
    barrierKKTform(zq, 1);
    barrierKKTfactor(zq, zq->bar->kkt.n + 1);
  } else {
    barrierAUGformAndFactor(zq);
  }
}

}  // namespace

TEST(AugSystem, SolveMatchesUnreducedAugmentedSystem) {
  struct Case {
    int code, form;
    bool shared;
    int refine;
  } cases[] = {
      {4, 1, false, 0}, {4, 2, false, 5}, {4, 3, false, 0}, {5, 1, false, 5}, {5, 2, false, 0},
      {5, 3, false, 5}, {6, 1, false, 0}, {6, 2, false, 0}, {7, 1, false, 0}, {8, 2, false, 0},
      {5, 1, true, 0},  {4, 2, true, 5},  {6, 1, true, 0},
  };
  for (const Case& c : cases) {
    const std::string name = "code " + std::to_string(c.code) + " form " + std::to_string(c.form) +
                             (c.shared ? " shared" : " own");
    BarrierHost h;
    Build bld;
    bld.fill(h.zq, smallQp(), 0.1);
    setupAug(h.zq, c.code, c.form, c.shared);
    const std::vector<double> rhs = testRhs(h.zq);
    const AugRun r = augSolve(h.zq, rhs, c.refine);
    const std::vector<double> ref = denseSolve(denseAug(h.zq), rhs);
    std::vector<double> got(r.x);
    got.insert(got.end(), r.y.begin(), r.y.end());
    EXPECT_LT(relDiff(ref, got.data()), 1e-8) << name;
    if (c.shared) {
      EXPECT_EQ(h.zq->bar->negPivots, barrierKKTexpectedNeg(h.zq)) << name;
    }
  }
}

TEST(AugSystem, RefinementAndEmptySystems) {
  BarrierHost h;
  Build bld;
  bld.fill(h.zq, smallQp(), 0.1);
  setupAug(h.zq, 5, 1, false);
  const std::vector<double> rhs = testRhs(h.zq);
  // An exact factorisation: refine 0 makes one solve; with refinement the
  // first residual is below 1e-6 and no correction follows.
  augSolve(h.zq, rhs, 0);
  EXPECT_EQ(h.zq->bar->aug.passes, 1);
  augSolve(h.zq, rhs, 5);
  EXPECT_EQ(h.zq->bar->aug.passes, 1);
  // Factors of a matrix three times smaller than the one the residual
  // uses: every correction makes things worse; all refine + 1 solves are
  // made and the first iterate, the best, is returned.
  ZqAugSystem& a = h.zq->bar->aug;
  for (int64_t k = 0; k < a.ne; ++k) a.values[k] *= 3.0;
  const AugRun r = augSolve(h.zq, rhs, 5);
  EXPECT_EQ(a.passes, 6);
  for (int64_t k = 0; k < a.ne; ++k) a.values[k] /= 3.0;
  const std::vector<double> ref = denseSolve(denseAug(h.zq), rhs);
  std::vector<double> got(r.x);
  got.insert(got.end(), r.y.begin(), r.y.end());
  EXPECT_LT(relDiff(ref, got.data()), 1e-8);

  // No rows: nothing to factorise.
  BarrierHost e;
  Qp p = smallQp();
  p.m = 0;
  p.rlo.clear();
  p.rup.clear();
  p.ar.clear();
  p.ac.clear();
  p.av.clear();
  std::fill(p.xlo.begin(), p.xlo.end(), -kInf);
  std::fill(p.xup.begin(), p.xup.end(), kInf);
  Build be;
  be.fill(e.zq, p, 0.1);
  setupKkt(e.zq, 5, 1);
  barrierAUGalloc(e.zq);
  barrierAUGinit(e.zq);
  barrierAUGformAndFactor(e.zq);
  EXPECT_EQ(e.zq->bar->aug.status, 0);
  ZqLinSysWork* w = e.zq->tail.linsys[kLinsysAugBarrier - 1];
  EXPECT_TRUE(w == nullptr || w->info[0] == 0);
}

TEST(AugSystem, UncuredFailureLeavesWithLinearSolverError) {
  BarrierHost h;
  Build bld;
  bld.fill(h.zq, smallQp(), 0.1);
  setupKkt(h.zq, 5, 1);
  barrierAUGalloc(h.zq);
  barrierAUGinit(h.zq);
  // A pivoting control the factorisation refuses: no repair applies.
  h.zq->tail.linsys[kLinsysAugBarrier - 1]->icntl[6] = 7;
  h.zq->opt.outlev = 1;
  testing::internal::CaptureStdout();
  int code = 0;
  try {
    barrierAUGformAndFactor(h.zq);
  } catch (const ZqFailure& f) {
    code = f.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, -522);
  EXPECT_EQ(h.zq->return_code, -522);
  EXPECT_EQ(h.zq->request_code, 5);
  EXPECT_NE(out.find("ERROR: Linear solver failed on the augmented system (status -10).\n"),
            std::string::npos)
      << out;
}

// The direct step switches the forms of both systems and refactorises only
// the KKT system; when it then gives way to a conjugate-gradient step, the
// AUG solve must not read the factor arrays of the old form (or the fresh
// arrays of the new one).
TEST(AugSystem, SolveAfterFormSwitchFactorisesTheNewForm) {
  struct Case {
    int code, from, to;
  } cases[] = {{4, 2, 1}, {4, 3, 1}, {5, 2, 1}, {5, 3, 1}};
  for (const Case& c : cases) {
    const std::string name = "code " + std::to_string(c.code) + " form " + std::to_string(c.from) +
                             " to " + std::to_string(c.to);
    BarrierHost h;
    Build bld;
    bld.fill(h.zq, smallQp(), 0.1);
    setupAug(h.zq, c.code, c.from, false);
    barrierAUGswitchForm(h.zq, c.to);
    const std::vector<double> rhs = testRhs(h.zq);
    const AugRun r = augSolve(h.zq, rhs, 0);
    EXPECT_EQ(h.zq->bar->linsysFormAUG, c.to) << name;
    EXPECT_EQ(h.zq->bar->aug.analysisNeeded, 0) << name;
    const std::vector<double> ref = denseSolve(denseAug(h.zq), rhs);
    std::vector<double> got(r.x);
    got.insert(got.end(), r.y.begin(), r.y.end());
    EXPECT_LT(relDiff(ref, got.data()), 1e-8) << name;
  }
}

// A solve with arrays that hold no factors (fresh, or only analysed) is a
// linear-solver failure, not a walk through whatever the arrays hold.
TEST(AugSystem, SolveWithoutFactorsIsLinearSolverError) {
  for (const int code : {4, 5})
    for (const bool analysed : {false, true}) {
      const std::string name = "code " + std::to_string(code) + (analysed ? " analysed" : " fresh");
      BarrierHost h;
      Build bld;
      bld.fill(h.zq, smallQp(), 0.1);
      setupKkt(h.zq, code, 1);
      barrierAUGalloc(h.zq);
      barrierAUGinit(h.zq);
      barrierAUGform(h.zq, 1);
      ZqAugSystem& a = h.zq->bar->aug;
      ZqLinSysWork* w = h.zq->tail.linsys[kLinsysAugBarrier - 1];
      ASSERT_NE(w, nullptr) << name;
      if (analysed) {
        // The system has no entry that analyses without factorising: the
        // analysis of its matrix in the form the solve hands over.
        ZqSysMatrix m{};
        m.n = a.n;
        m.nz = a.ne;
        m.start = a.rowStart;
        m.idx = a.colIdx;
        m.idx64 = a.colIdx64;
        m.coordRow = a.rowIdx;
        m.coordCol = a.colIdx;
        m.values = a.values;
        m.n11 = h.zq->bar->numBarVars;
        m.kind = kLinsysAugBarrier;
        ASSERT_EQ(directAnalyse(h.zq, w, code, m), 0) << name;
      }
      // The system taken for factorised: the solve goes straight to the
      // solver's arrays.
      a.analysisNeeded = 0;
      const std::vector<double> rhs = testRhs(h.zq);
      int rc = 0;
      testing::internal::CaptureStdout();
      try {
        augSolve(h.zq, rhs, 0);
      } catch (const ZqFailure& f) {
        rc = f.code;
      }
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(rc, ZQ_RC_LINEAR_SOLVER_ERR) << name;
      EXPECT_NE(out.find("solve without factors"), std::string::npos) << name << out;
      // Marked for a new analysis, the solve forms and factorises the system
      // in the same workspace and solves it.
      a.analysisNeeded = 1;
      const AugRun r = augSolve(h.zq, rhs, 0);
      const std::vector<double> ref = denseSolve(denseAug(h.zq), rhs);
      std::vector<double> got(r.x);
      got.insert(got.end(), r.y.begin(), r.y.end());
      EXPECT_LT(relDiff(ref, got.data()), 1e-8) << name;
    }
}
