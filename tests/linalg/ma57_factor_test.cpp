// Factorisation of the sparse LDL^T solver: pivots and stored factors on
// small fixtures, the pivoting strategies, static pivoting, the
// negative-pivot early stop, singular matrices and forests, and the space
// protocol with its restarts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "linalg/ma57_space.h"
#include "ma57_harness_util.h"

using namespace ma57test;

namespace {

Sym diagonal(const std::vector<double>& d) {
  Sym s;
  s.n = int64_t(d.size());
  for (size_t i = 0; i < d.size(); ++i) s.add(int(i + 1), int(i + 1), d[i]);
  return s;
}

std::vector<int64_t> identityOrder(int64_t n) {
  std::vector<int64_t> o(sz(n));
  std::iota(o.begin(), o.end(), 1);
  return o;
}

std::vector<double> ramp(int64_t n) {
  std::vector<double> x(sz(n));
  for (int64_t i = 0; i < n; ++i) x[sz(i)] = std::sin(1.0 + double(i));
  return x;
}

// Solves A x = A x0 and returns the scaled residual.
double solveResidual(Ma57Run& r, const Sym& s) {
  const std::vector<double> b = multiply(s, ramp(s.n));
  std::vector<double> x = b;
  EXPECT_EQ(r.solve(x), 0);
  return scaledResidual(s, x, b);
}

// Block-diagonal copy of several matrices.
Sym blockDiagonal(const std::vector<Sym>& blocks) {
  Sym s;
  for (const Sym& b : blocks) {
    for (size_t k = 0; k < b.a.size(); ++k)
      s.add(b.irn[k] + int(s.n), b.jcn[k] + int(s.n), b.a[k]);
    s.n += b.n;
  }
  return s;
}

}  // namespace

TEST(Ma57Factor, TwoByTwoPivotOnZeroDiagonal) {
  Sym s;
  s.n = 2;
  s.add(2, 1, 1.0);
  Ma57Run r;
  ASSERT_GE(r.analyse(s), 0);
  ASSERT_EQ(r.factorise(s, 2), 0);
  EXPECT_EQ(r.inf(22), 1);
  EXPECT_EQ(r.inf(24), 1);
  EXPECT_EQ(r.inf(25), 2);
  // One block with both members negated; D^-1 = [0 1; 1 0].
  EXPECT_EQ(r.ifact[2], 1);
  EXPECT_EQ(r.ifact[3], 2);
  EXPECT_EQ(r.ifact[4], 2);
  EXPECT_LT(r.ifact[5], 0);
  EXPECT_LT(r.ifact[6], 0);
  EXPECT_EQ(r.ifact[1], r.ifact[0]);  // one entry in the 2x2 list
  EXPECT_EQ(r.fact[0], 0.0);
  EXPECT_EQ(r.fact[1], 0.0);
  EXPECT_EQ(r.fact[2], 0.0);
  EXPECT_EQ(r.fact[sz(r.ifact[0] - 1)], 1.0);
  std::vector<double> x = {1.0, 2.0};
  ASSERT_EQ(r.solve(x), 0);
  EXPECT_EQ(x[0], 2.0);
  EXPECT_EQ(x[1], 1.0);
}

TEST(Ma57Factor, DiagonalInertiaAndFullRank) {
  Sym s = diagonal({3, -1, 2, -5, -0.5, 7});
  Ma57Run r;
  ASSERT_GE(r.analyse(s), 0);
  ASSERT_EQ(r.factorise(s, 6), 0);
  EXPECT_EQ(r.inf(24), 3);
  EXPECT_EQ(r.inf(22), 0);
  EXPECT_EQ(r.inf(25), 6);
  EXPECT_EQ(r.ifact[1], r.ifact[0] - 1);  // empty 2x2 list
}

TEST(Ma57Factor, NegativePivotLimitStopsEarly) {
  struct Case {
    const char* name;
    Sym s;
    double u;
    int64_t neig;
  };
  Sym twoNeg;  // negative definite, but its diagonal fails u = 0.5
  twoNeg.n = 2;
  twoNeg.add(1, 1, -1.0);
  twoNeg.add(2, 1, -3.0);
  twoNeg.add(2, 2, -10.0);
  const Case cases[] = {{"negative 1x1", diagonal({2, -1, -3, 4}), 0.01, 1},
                        {"2x2 with two negative eigenvalues", twoNeg, 0.5, 2},
                        {"shifted Laplacian", laplacian2d(8, 8, 2.1), 0.01, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sym s = c.s;
    Ma57Run r;
    r.C(1) = c.u;
    r.I(6) = 1;  // natural order: the 2x2 fixture's small diagonal first
    std::vector<int64_t> order = identityOrder(s.n);
    ASSERT_GE(r.analyse(s, &order), 0);
    EXPECT_EQ(r.factorise(s, 0), 0);  // INFO(1) is left unchanged
    EXPECT_EQ(r.inf(24), c.neig);
    // The next factorisation with a limit large enough completes.
    ASSERT_EQ(r.factorise(s, s.n), 0);
    EXPECT_EQ(r.inf(24), spectrum(s, 1e-12).neg);
    EXPECT_LE(solveResidual(r, s), 1e-13);
  }
}

TEST(Ma57Factor, NoPivotingStrategies) {
  Sym s = diagonal({-1, 2, 3, -4});
  std::vector<int64_t> order = identityOrder(4);
  {
    Ma57Run r;  // strategy 2: the sign of the first pivot must hold
    r.I(6) = 1;
    r.I(7) = 2;
    ASSERT_EQ(r.analyse(s, &order), 0);
    EXPECT_EQ(r.factorise(s, 4), -6);
    EXPECT_EQ(r.inf(2), 2);
  }
  {
    Ma57Run r;  // strategy 3: sign changes are counted
    r.I(6) = 1;
    r.I(7) = 3;
    ASSERT_EQ(r.analyse(s, &order), 0);
    EXPECT_EQ(r.factorise(s, 4), 0);
    EXPECT_EQ(r.inf(26), 2);
    EXPECT_EQ(r.inf(24), 2);
    EXPECT_LE(solveResidual(r, s), 1e-15);
  }
  {
    Sym z = diagonal({1, 0, 2});
    std::vector<int64_t> o3 = identityOrder(3);
    Ma57Run r;  // zero pivot
    r.I(6) = 1;
    r.I(7) = 3;
    ASSERT_EQ(r.analyse(z, &o3), 0);
    EXPECT_EQ(r.factorise(z, 3), -5);
    EXPECT_EQ(r.inf(2), 2);
  }
}

TEST(Ma57Factor, DiagonalModificationStrategy) {
  {
    // Positive definite and well conditioned: no modification.
    Sym s = laplacian2d(6, 6, 0.0);
    Ma57Run r;
    r.I(7) = 4;
    ASSERT_GE(r.analyse(s), 0);
    ASSERT_EQ(r.factorise(s, s.n), 0);
    EXPECT_EQ(r.inf(27), 0);
    EXPECT_EQ(r.rinf(14), 0.0);
    EXPECT_EQ(r.inf(24), 0);
    EXPECT_LE(solveResidual(r, s), 1e-14);
  }
  {
    // Indefinite: the diagonal is raised until the factors are positive
    // definite; they then solve the modified matrix, not the given one.
    Sym s = laplacian2d(6, 6, 3.0);
    Ma57Run r;
    r.I(7) = 4;
    ASSERT_GE(r.analyse(s), 0);
    ASSERT_EQ(r.factorise(s, s.n), 0);
    EXPECT_GE(r.inf(27), 1);
    EXPECT_GT(r.rinf(14), 0.0);
    EXPECT_GT(r.rinf(15), 0.0);
    EXPECT_EQ(r.inf(24), 0);
  }
}

TEST(Ma57Factor, ThresholdIsClampedToItsRange) {
  Sym s = zeroDiagonal(30, 9);
  std::vector<double> ref[2];
  const double values[2][2] = {{0.9, 0.5}, {-1.0, 0.0}};
  for (const auto& pair : values) {
    for (int k = 0; k < 2; ++k) {
      Ma57Run r;
      r.C(1) = pair[k];
      ASSERT_GE(r.analyse(s), 0);
      ASSERT_EQ(r.factorise(s, s.n), 0);
      ref[k] = r.fact;
      ref[k].resize(sz(r.inf(15)));
    }
    EXPECT_EQ(ref[0], ref[1]);
  }
}

TEST(Ma57Factor, RepeatedEntriesAreSummed) {
  Sym s = laplacian2d(5, 4, 0.3);
  Sym t = s;
  // Split every value into two entries, the off-diagonal ones given once in
  // each triangle.
  Sym split;
  split.n = s.n;
  for (size_t k = 0; k < s.a.size(); ++k) {
    split.add(s.irn[k], s.jcn[k], 0.25 * s.a[k]);
    split.add(s.jcn[k], s.irn[k], 0.75 * s.a[k]);
  }
  Ma57Run a, b;
  ASSERT_EQ(a.analyse(t), 0);
  ASSERT_EQ(b.analyse(split), 2);
  ASSERT_EQ(a.factorise(t, t.n), 0);
  ASSERT_EQ(b.factorise(split, split.n), 0);
  EXPECT_EQ(a.inf(24), b.inf(24));
  EXPECT_LE(solveResidual(b, t), 1e-14);
}

// Static pivoting with a zero threshold ends in static pivots instead of
// searching the same block forever; a zero matrix has no scale for a
// static pivot and ends rank deficient without dividing by zero.
TEST(Ma57Factor, StaticPivotingTerminatesAndNeverDividesByZero) {
  {
    Sym s = laplacian2d(5, 5, 0.2);
    s.n += 1;  // a last variable with a zero row and column
    s.add(int(s.n), int(s.n), 0.0);
    Ma57Run r;
    r.C(1) = 0.0;
    r.C(4) = 1e-8;
    ASSERT_GE(r.analyse(s), 0);
    EXPECT_EQ(r.factorise(s, s.n), 0);
    EXPECT_EQ(r.inf(35), 1);
    EXPECT_EQ(r.inf(25), s.n);
    for (int64_t k = 0; k < r.inf(15); ++k) ASSERT_TRUE(std::isfinite(r.fact[sz(k)]));
  }
  {
    Sym s = diagonal({0, 0, 0, 0});
    s.add(3, 1, 0.0);
    for (double u : {0.0, 0.01}) {
      Ma57Run r;
      r.C(1) = u;
      r.C(4) = 1e-6;
      ASSERT_GE(r.analyse(s), 0);
      EXPECT_EQ(r.factorise(s, s.n), 4);
      EXPECT_EQ(r.inf(25), 0);
      EXPECT_EQ(r.inf(35), 0);
      for (int64_t k = 0; k < r.inf(15); ++k) ASSERT_TRUE(std::isfinite(r.fact[sz(k)]));
      std::vector<double> x = {1, 2, 3, 4};
      ASSERT_EQ(r.solve(x), 0);
      for (double v : x) EXPECT_TRUE(std::isfinite(v));
    }
  }
  {
    // Static pivots once the delayed pivots exceed N * CNTL(5): a matrix
    // whose small diagonal entries force delays.
    Sym s = zeroDiagonal(40, 21);
    Ma57Run r;
    r.C(1) = 0.5;
    r.C(4) = 1e-10;
    r.C(5) = 0.001;
    ASSERT_GE(r.analyse(s), 0);
    EXPECT_EQ(r.factorise(s, s.n), 0);
    EXPECT_EQ(r.inf(25), s.n);
    EXPECT_GT(r.inf(35), 0);
    // The static pivots perturb the factors; refinement recovers.
    const std::vector<double> b = multiply(s, ramp(s.n));
    const std::vector<double> x = r.refine(s, b);
    EXPECT_LE(scaledResidual(s, x, b), 1e-13);
  }
}

// Singular matrices: a null space that survives rounding (zero rows and
// columns; duplicated rows and columns of a matrix scaled to max |a_ij| = 1
// with CNTL(2) = 1e-12) gives INFO(1) = 4, the SVD rank and the inertia of
// the nonzero eigenvalues; with the default CNTL(2) only the residual of a
// consistent system is checked.
TEST(Ma57Factor, RankDeficientMatrices) {
  struct Case {
    const char* name;
    Sym s;
  };
  std::vector<Case> cases;
  {
    Sym s = randomSparse(40, 3, 0.0, 31);
    for (int z : {5, 17, 40}) {  // empty the rows and columns 5, 17 and 40
      for (size_t k = 0; k < s.a.size(); ++k)
        if (s.irn[k] == z || s.jcn[k] == z) s.a[k] = 0.0;
    }
    cases.push_back({"zero rows and columns", s});
  }
  {
    // Variable n + 1 duplicates variable 3, n + 2 duplicates 7.
    Sym base = randomSparse(35, 3, 0.5, 32);
    Sym s = base;
    const int n = int(base.n);
    for (auto [dup, orig] : {std::pair{n + 1, 3}, std::pair{n + 2, 7}}) {
      s.n += 1;
      for (size_t k = 0; k < base.a.size(); ++k) {
        const int i = base.irn[k], j = base.jcn[k];
        if (i == orig && j == orig) {
          s.add(dup, orig, base.a[k]);
          s.add(dup, dup, base.a[k]);
        } else if (i == orig) {
          s.add(dup, j, base.a[k]);
        } else if (j == orig) {
          s.add(dup, i, base.a[k]);
        }
      }
    }
    cases.push_back({"duplicated rows and columns", s});
  }
  {
    // More constraints than variables: [H J^T; J 0] with J 30 x 20 has
    // structural rank at most 40 of 50.
    Sym s;
    s.n = 50;
    std::mt19937 rng(33);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 1; i <= 20; ++i) {
      s.add(i, i, 3.0 + u(rng));
      if (i > 1) s.add(i, i - 1, u(rng));
    }
    for (int r = 1; r <= 30; ++r) {
      s.add(20 + r, (r - 1) % 20 + 1, 1.0 + 0.5 * u(rng));
      s.add(20 + r, int(rng() % 20) + 1, u(rng));
    }
    cases.push_back({"structurally singular saddle point", s});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    normaliseMax(c.s);
    Sym& s = c.s;
    const int64_t rank = svdRank(s, 1e-12);
    ASSERT_LT(rank, s.n);
    const Spectrum sp = spectrum(s, 1e-12);
    ASSERT_EQ(sp.zero, s.n - rank);
    for (int scaling : {0, 1}) {
      SCOPED_TRACE(scaling);
      Ma57Run r;
      r.I(15) = scaling;
      r.C(2) = 1e-12;
      ASSERT_GE(r.analyse(s), 0);
      EXPECT_EQ(r.factorise(s, s.n), 4);
      EXPECT_EQ(r.inf(25), rank);
      EXPECT_EQ(r.inf(24), sp.neg);
      EXPECT_LE(solveResidual(r, s), 1e-13);
      Ma57Run d;  // default zero tolerance: the residual only
      d.I(15) = scaling;
      ASSERT_GE(d.analyse(s), 0);
      EXPECT_GE(d.factorise(s, s.n), 0);
      EXPECT_LE(solveResidual(d, s), 1e-13);
    }
  }
}

// A structurally singular matrix with the matching scaling, given with many
// out-of-range entries (NE much larger than EXPNE) and factorised in the
// smallest arrays the checks accept: the reduced matching's work areas must
// stay apart and every scale factor must come out finite.
TEST(Ma57Factor, StructurallySingularScalingInMinimalArrays) {
  Sym s;
  const int n = 8;
  s.n = n;
  for (int j = 1; j <= n - 2; ++j)  // a dense block on 1..6
    for (int i = j; i <= n - 2; ++i) s.add(i, j, i == j ? 4.0 + j : 1.0 / (i + j));
  s.add(n - 1, 1, 1e-3);  // variable 7 only touches variable 1
  for (int k = 0; k < 300; ++k) s.add(n + 1 + k, 1, 1.0);  // ignored
  // Variable 8 has no entry: structurally singular.
  Ma57Run r;
  r.I(15) = 1;
  ASSERT_EQ(r.analyse(s), 1);
  const int64_t expne = r.keep[sz(n + 1)];
  r.setLengths(3 * (n + expne) + 1 + n, 5 * n + 3 * expne + 1);
  EXPECT_EQ(r.factorise(s, s.n), 4);
  EXPECT_EQ(r.inf(25), n - 1);
  EXPECT_TRUE(std::isfinite(r.rinf(16)) && r.rinf(16) > 0.0);
  EXPECT_TRUE(std::isfinite(r.rinf(17)));
  const double* scale = r.fact.data() + (r.lfact - n - 1);
  for (int i = 0; i < n; ++i) EXPECT_TRUE(std::isfinite(scale[i]) && scale[i] > 0.0) << i;
  EXPECT_EQ(scale[n - 1], 1.0);  // no entry at all
  EXPECT_LE(solveResidual(r, s), 1e-13);
  // One integer less is refused before anything is written.
  Ma57Run q;
  q.I(15) = 1;
  ASSERT_EQ(q.analyse(s), 1);
  q.setLengths(3 * (n + expne) + 1 + n, 5 * n + 3 * expne);
  q.I(8) = 0;
  EXPECT_EQ(q.factoriseOnce(s, s.n), -4);
  EXPECT_EQ(q.inf(18), 5 * n + 3 * expne + 1);
}

TEST(Ma57Factor, ScalingOfMatricesWithoutEntries) {
  for (int zeroValues : {0, 1}) {
    Sym s;
    s.n = 4;
    if (zeroValues)
      for (int i = 1; i <= 4; ++i) s.add(i, i, 0.0);
    Ma57Run r;
    r.I(15) = 1;
    ASSERT_GE(r.analyse(s), 0);
    EXPECT_EQ(r.factorise(s, 4), 4);
    EXPECT_EQ(r.rinf(16), 1.0);
    EXPECT_EQ(r.rinf(17), 1.0);
    EXPECT_EQ(r.rinf(18), 0.0);
    EXPECT_EQ(r.inf(25), 0);
  }
}

// A forest: non-singular blocks factorise fully; a singular block loses
// exactly its rank deficiency, which ends in (1, 1, v) blocks with 1.0 after
// the front blocks in increasing variable order.
TEST(Ma57Factor, BlockDiagonalForest) {
  {
    Sym s = blockDiagonal({laplacian2d(5, 4, 1.1), zeroDiagonal(12, 3), arrow(25, 1.0, 5),
                           saddlePoint(20, 8, 1e-3, 6)});
    Ma57Run r;
    ASSERT_GE(r.analyse(s), 0);
    ASSERT_EQ(r.factorise(s, s.n), 0);
    EXPECT_EQ(r.inf(25), s.n);
    EXPECT_EQ(r.inf(24), spectrum(s, 1e-12).neg);
    EXPECT_LE(solveResidual(r, s), 1e-13);
  }
  {
    Sym sing = randomSparse(12, 2, 0.0, 8);
    for (size_t k = 0; k < sing.a.size(); ++k)
      if (sing.irn[k] == 4 || sing.jcn[k] == 4) sing.a[k] = 0.0;
    Sym s = blockDiagonal({laplacian2d(4, 4, 0.7), sing, zeroDiagonal(9, 4)});
    Ma57Run r;
    r.C(2) = 1e-12;
    ASSERT_GE(r.analyse(s), 0);
    ASSERT_EQ(r.factorise(s, s.n), 4);
    EXPECT_EQ(r.inf(25), s.n - 1);
    // The last block is (1, 1, 20): variable 4 of the second block.
    int64_t q = 4, last = 0;
    for (int64_t b = 1; b <= r.ifact[2]; ++b) {
      last = q;
      q += r.ifact[sz(q - 1)] + 2;
    }
    EXPECT_EQ(r.ifact[sz(last - 1)], 1);
    EXPECT_EQ(r.ifact[sz(last)], 1);
    EXPECT_EQ(r.ifact[sz(last + 1)], 16 + 4);
    EXPECT_EQ(r.fact[sz(r.inf(14) - 1)], 1.0);
    EXPECT_LE(solveResidual(r, s), 1e-13);
  }
}

// The space protocol: arrays far too small, restarts with the state saved
// (ICNTL(8) = 1) or counting and starting afresh (ICNTL(8) = 0); every way
// ends with the factors of a run with enough space.
TEST(Ma57Factor, SpaceShortagesAndRestarts) {
  Sym rankDeficient = randomSparse(120, 4, 0.0, 41);
  for (size_t k = 0; k < rankDeficient.a.size(); ++k)
    if (rankDeficient.irn[k] % 10 == 0 || rankDeficient.jcn[k] % 10 == 0)
      rankDeficient.a[k] = 0.0;
  struct Case {
    const char* name;
    Sym s;
  };
  const Case cases[] = {{"3D Laplacian", laplacian3d(6, 6, 5, 1.7)},
                        {"saddle point", saddlePoint(150, 60, 1e-4, 42)},
                        {"rank deficient", rankDeficient}};
  std::set<int64_t> stagesSeen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sym s = c.s;
    Ma57Run ref;
    ref.C(2) = 1e-12;
    ASSERT_GE(ref.analyse(s), 0);
    const int64_t refCode = ref.factorise(s, s.n);
    ASSERT_GE(refCode, 0);
    std::vector<double> xref = multiply(s, ramp(s.n));
    ASSERT_EQ(ref.solve(xref), 0);
    for (int64_t restart : {1, 0}) {
      for (int64_t divisor : {2, 5, 20, 200}) {
        SCOPED_TRACE(restart * 1000 + divisor);
        Ma57Run r;
        r.C(2) = 1e-12;
        r.I(8) = restart;
        ASSERT_GE(r.analyse(s), 0);
        r.setLengths(std::max<int64_t>(r.inf(11) / divisor, 2 * r.keep[sz(s.n + 1)] + 10),
                     std::max<int64_t>(r.inf(12) / divisor, r.n + r.keep[sz(s.n + 1)] + 5));
        EXPECT_EQ(r.factorise(s, s.n), refCode);
        EXPECT_GT(r.enlargements, 0);
        if (restart) {
          EXPECT_GT(r.restarts, 0);
        } else {
          EXPECT_EQ(r.restarts, 0);
          EXPECT_TRUE(r.firstFactorCode == -3 || r.firstFactorCode == -4);
        }
        stagesSeen.insert(r.stages.begin(), r.stages.end());
        EXPECT_EQ(r.inf(24), ref.inf(24));
        EXPECT_EQ(r.inf(25), ref.inf(25));
        std::vector<double> x = multiply(s, ramp(s.n));
        ASSERT_EQ(r.solve(x), 0);
        for (int64_t i = 0; i < s.n; ++i) EXPECT_NEAR(x[sz(i)], xref[sz(i)], 1e-12);
      }
    }
  }
  // Stops for a front (1) and for an index list (2).
  EXPECT_TRUE(stagesSeen.count(1) && stagesSeen.count(2));
}

// Tight arrays move the contribution blocks (compressions, copies of a
// contribution block that overlap its own front) but never change a value:
// the factors after restarts equal those of an ample run bit for bit.
TEST(Ma57Factor, TightArraysKeepTheFactorsBitForBit) {
  struct Case {
    const char* name;
    Sym s;
  };
  const Case cases[] = {{"3D Laplacian", laplacian3d(7, 6, 5, 1.7)},
                        {"saddle point", saddlePoint(150, 60, 1e-4, 42)},
                        {"zero diagonal", zeroDiagonal(90, 5)}};
  int64_t compressions = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sym s = c.s;
    Ma57Run ref;
    ASSERT_GE(ref.analyse(s), 0);
    ASSERT_GE(ref.factorise(s, s.n), 0);
    for (int64_t divisor : {2, 4, 16}) {
      SCOPED_TRACE(divisor);
      Ma57Run r;
      ASSERT_GE(r.analyse(s), 0);
      r.setLengths(std::max<int64_t>(r.inf(11) / divisor, 2 * r.keep[sz(s.n + 1)] + 10),
                   std::max<int64_t>(r.inf(12) / divisor, r.n + r.keep[sz(s.n + 1)] + 5));
      ASSERT_EQ(r.factorise(s, s.n), ref.inf(1));
      compressions += r.inf(28) + r.inf(29);
      ASSERT_EQ(r.inf(15), ref.inf(15));
      ASSERT_EQ(r.inf(16), ref.inf(16));
      EXPECT_TRUE(std::equal(r.fact.begin(), r.fact.begin() + r.inf(15), ref.fact.begin()));
      EXPECT_TRUE(std::equal(r.ifact.begin(), r.ifact.begin() + r.inf(16), ref.ifact.begin()));
    }
  }
  EXPECT_GT(compressions, 0);
}

// FACT large enough for every front but not for the zero-pivot blocks and
// the 2x2 list: a forest of 2x2 pivots with isolated zero variables stops in
// the final phase, and resuming gives the factors of an ample run.
TEST(Ma57Factor, FinalPhaseShortage) {
  Sym s;
  s.n = 70;
  for (int b = 0; b < 30; ++b) s.add(2 * b + 2, 2 * b + 1, 1.0 + 0.01 * b);
  for (int k = 61; k <= 70; ++k) s.add(k, k, 0.0);
  Ma57Run ref;
  ASSERT_EQ(ref.analyse(s), 0);
  ASSERT_EQ(ref.factorise(s, s.n), 4);
  ASSERT_EQ(ref.inf(22), 30);
  std::vector<double> xref = multiply(s, ramp(s.n));
  ASSERT_EQ(ref.solve(xref), 0);
  for (int64_t restart : {1, 0}) {
    SCOPED_TRACE(restart);
    Ma57Run r;
    r.I(8) = restart;
    ASSERT_EQ(r.analyse(s), 0);
    r.setLengths(ref.inf(15) - 4, ref.lifact);  // the tail needs one more
    const int64_t first = r.factoriseOnce(s, s.n);
    if (restart) {
      EXPECT_EQ(first, 10);
      EXPECT_EQ(r.keep[sz(s.n + 2)], 3);
    } else {
      EXPECT_EQ(first, -3);
      EXPECT_GE(r.inf(17), ref.inf(15) + 1);
    }
    EXPECT_EQ(r.factorise(s, s.n), 4);
    EXPECT_EQ(r.inf(25), 60);
    EXPECT_EQ(r.inf(24), 30);
    std::vector<double> x = multiply(s, ramp(s.n));
    ASSERT_EQ(r.solve(x), 0);
    EXPECT_EQ(x, xref);
  }
}

// A shortage found during the factorisation with ICNTL(8) = 0 goes on
// counting to the end; the length it reports is enough for a second call.
TEST(Ma57Factor, CountingAfterARealShortageForecastsEnough) {
  Sym s = laplacian3d(7, 7, 7, 0.9);
  Ma57Run ample;
  ASSERT_GE(ample.analyse(s), 0);
  ASSERT_EQ(ample.factorise(s, s.n), 0);
  Ma57Run r;
  r.I(8) = 0;
  ASSERT_GE(r.analyse(s), 0);
  r.setLengths(ample.inf(17) - 1, r.inf(12) * 2);
  EXPECT_EQ(r.factoriseOnce(s, s.n), -3);
  EXPECT_EQ(r.inf(2), r.lfact);
  const int64_t need = r.inf(17);
  EXPECT_GE(need, ample.inf(17));
  r.setLengths(need, r.lifact);
  EXPECT_EQ(r.factoriseOnce(s, s.n), 0);
  EXPECT_EQ(r.inf(24), spectrum(s, 1e-12).neg);
}

TEST(Ma57Factor, ResumedFactorisationIgnoresNewValues) {
  Sym s = laplacian2d(10, 10, 0.4);
  Ma57Run r;
  ASSERT_GE(r.analyse(s), 0);
  r.setLengths(r.inf(11) / 3, r.inf(12) * 2);
  const int64_t ne = s.ne();
  std::vector<int64_t> perm(sz(s.n));
  r.zq->neg_pivot_limit = int(s.n);
  zql_ma57bd_(&r.n, &ne, s.a.data(), r.fact.data(), &r.lfact, r.ifact.data(), &r.lifact, &r.lkeep,
              r.keep.data(), perm.data(), r.icntl, r.cntl, r.info, r.rinfo, r.zq);
  ASSERT_EQ(r.inf(1), 10);
  Sym other = s;
  for (double& v : other.a) v *= 3.0;
  int64_t lnew = r.lfact * 4, ic = 0, inf2[2];
  r.fact.resize(sz(lnew));
  zql_ma57ed_(&r.n, &ic, r.keep.data(), r.fact.data(), &r.lfact, r.fact.data(), &lnew,
              r.ifact.data(), &r.lifact, r.ifact.data(), &r.lifact, inf2);
  ASSERT_EQ(inf2[0], 0);
  r.lfact = lnew;
  zql_ma57bd_(&r.n, &ne, other.a.data(), r.fact.data(), &r.lfact, r.ifact.data(), &r.lifact,
              &r.lkeep, r.keep.data(), perm.data(), r.icntl, r.cntl, r.info, r.rinfo, r.zq);
  ASSERT_EQ(r.inf(1), 0);
  EXPECT_LE(solveResidual(r, s), 1e-14);
}

TEST(Ma57Enlarge, ArgumentsAndMoves) {
  const int64_t n = 3;
  std::vector<int64_t> keep(200, 0);
  keep[sz(n + 14)] = 9;   // real stack end
  keep[sz(n + 17)] = 7;   // real stack top
  keep[sz(n + 21)] = 9;   // next matrix value
  keep[sz(n + 15)] = 9;   // integer stack end
  keep[sz(n + 16)] = 6;   // integer stack top
  keep[sz(n + 20)] = 10;  // next matrix index
  std::vector<double> fact = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0};
  std::vector<int64_t> ifact = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0};
  int64_t info[2];
  int64_t ten = 10, thirteen = 13, ic = 0;
  zql_ma57ed_(&n, &ic, keep.data(), fact.data(), &ten, fact.data(), &ten, ifact.data(), &ten,
              ifact.data(), &ten, info);
  EXPECT_EQ(info[0], -7);
  EXPECT_EQ(info[1], 10);
  ic = 2;  // integer part fails first and the real part is left alone
  zql_ma57ed_(&n, &ic, keep.data(), fact.data(), &ten, fact.data(), &thirteen, ifact.data(), &ten,
              ifact.data(), &ten, info);
  EXPECT_EQ(info[0], -7);
  EXPECT_EQ(keep[sz(n + 17)], 7);
  ic = 0;  // in place, the region above the stack top moves up by 3
  zql_ma57ed_(&n, &ic, keep.data(), fact.data(), &ten, fact.data(), &thirteen, ifact.data(), &ten,
              ifact.data(), &ten, info);
  EXPECT_EQ(info[0], 0);
  const std::vector<double> moved = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 8, 9, 10};
  EXPECT_EQ(fact, moved);
  EXPECT_EQ(keep[sz(n + 17)], 10);
  EXPECT_EQ(keep[sz(n + 14)], 12);
  EXPECT_EQ(keep[sz(n + 21)], 12);
  ic = 1;
  zql_ma57ed_(&n, &ic, keep.data(), fact.data(), &thirteen, fact.data(), &thirteen, ifact.data(),
              &ten, ifact.data(), &thirteen, info);
  EXPECT_EQ(info[0], 0);
  const std::vector<int64_t> imoved = {1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 8, 9, 10};
  EXPECT_EQ(ifact, imoved);
  EXPECT_EQ(keep[sz(n + 16)], 9);
  EXPECT_EQ(keep[sz(n + 15)], 12);
  EXPECT_EQ(keep[sz(n + 20)], 13);
  // An empty stack (top at the end) moves nothing but still shifts.
  keep[sz(n + 17)] = 13;
  std::vector<double> big(20, 0.0);
  int64_t twenty = 20;
  ic = 0;
  zql_ma57ed_(&n, &ic, keep.data(), fact.data(), &thirteen, big.data(), &twenty, ifact.data(),
              &thirteen, ifact.data(), &thirteen, info);
  EXPECT_EQ(info[0], 0);
  EXPECT_EQ(keep[sz(n + 17)], 20);
  EXPECT_EQ(big, std::vector<double>(20, 0.0));
}

// The one-off factorisation with grown storage: from arrays far too short,
// with and without the restart facility, it ends with the inertia and the
// factors of a run with enough space, and gives the caller's negative-pivot
// limit back.
TEST(Ma57Space, GrowsShortArraysAndRestoresTheNegativePivotLimit) {
  const Sym fixtures[] = {saddlePoint(150, 60, 1e-4, 42), laplacian3d(6, 6, 5, 1.7)};
  for (const Sym& fixture : fixtures) {
    Sym s = fixture;
    Ma57Run ref;
    ASSERT_GE(ref.analyse(s), 0);
    ASSERT_GE(ref.factorise(s, s.n), 0);
    std::vector<double> xref = multiply(s, ramp(s.n));
    ASSERT_EQ(ref.solve(xref), 0);
    for (int64_t restart : {1, 0}) {
      SCOPED_TRACE(restart);
      Ma57Run r;
      r.I(8) = restart;
      ASSERT_GE(r.analyse(s), 0);
      r.zq->neg_pivot_limit = 7;
      r.perm.resize(sz(5 * s.n));
      // Half the forecasts: enlargements, with restarts or afresh.
      Ma57Space space(r.zq, std::max<int64_t>(r.inf(11) / 2, 1), std::max<int64_t>(r.inf(12) / 2, 1));
      const int64_t first = space.lfact;
      const int64_t code = ma57FactorGrowing(r.zq, s.n, s.ne(), s.a.data(), space, r.lkeep, r.keep.data(),
                                             r.perm.data(), r.icntl, r.cntl, r.info, r.rinfo, int(s.n));
      EXPECT_EQ(code, ref.inf(1));
      EXPECT_GT(space.lfact, first);
      EXPECT_EQ(r.inf(24), ref.inf(24));
      EXPECT_EQ(r.inf(25), ref.inf(25));
      EXPECT_EQ(r.zq->neg_pivot_limit, 7);
      // The factors solve as the reference's do.
      r.fact.assign(space.fact, space.fact + space.lfact);
      r.ifact.assign(space.ifact, space.ifact + space.lifact);
      r.lfact = space.lfact;
      r.lifact = space.lifact;
      std::vector<double> x = multiply(s, ramp(s.n));
      ASSERT_EQ(r.solve(x), 0);
      for (int64_t i = 0; i < s.n; ++i) EXPECT_NEAR(x[sz(i)], xref[sz(i)], 1e-12);
    }
  }
}
