// The MA27 routine family: the small cases with known factors, the status
// codes of the checks, the workspace growth inside the elimination, and the
// inertia and residuals on the matrix families shared with MA57.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "linalg/linsys_work.h"
#include "linalg/ma27.h"
#include "runtime/alloc.h"
#include "linalg/ma57_harness_util.h"

using namespace ma57test;

namespace {

// The calling protocol of the library's callers on workspace kind 2, whose
// arrays the factorisation may grow.
struct Ma27Run {
  ZQ_context* zq = nullptr;
  // Owns the factor arrays. The factorisation may replace them and change their lengths, so later
  // code reads them through `ws` and keeps no pointer of its own.
  ZqLinSysWork ws{};
  int64_t icntl[kMa27Icntl];
  double cntl[kMa27Cntl];
  int64_t info[kMa27Info] = {};
  // Written by the analysis and read by the factorisation, so both calls must use the same matrix,
  // in this order.
  std::vector<int64_t> ikeep, iw1;
  int64_t n = 0, nsteps = 0, maxfrt = 0;
  double ops = 0.0;

  // `u` becomes CNTL(1), the pivot threshold. The tests use 0.1 for numerical pivoting, 0 for the
  // definite mode that tolerates sign changes, and a negative value for the one that stops at
  // them.
  explicit Ma27Run(double u = 0.1) {
    zq = ZQL_new();
    zq->growth_divisor = 4;
    // The slot index is the workspace kind minus one and must match the kind passed to
    // zql_ma27bd_, which finds the arrays to grow through it.
    zq->tail.linsys[kLinsysKktBarrier - 1] = &ws;
    zql_ma27id_(icntl, cntl);
    // Both message units are off by default; the message test switches them on again.
    icntl[0] = icntl[1] = 0;
    cntl[0] = u;
  }
  ~Ma27Run() {
    zql_free_hslint(&ws.iw);
    zql_free_double(&ws.a);
    zql_free_hslint(&ws.scratch_i);
    zql_free_double(&ws.scratch_a);
    // The slot points at a member of this object, not at memory of the context, so it is cleared
    // before the context is released.
    zq->tail.linsys[kLinsysKktBarrier - 1] = nullptr;
    ZQL_free(&zq);
  }
  // A copy would free the same arrays twice and leave the context pointing at the other object's
  // workspace.
  Ma27Run(const Ma27Run&) = delete;
  Ma27Run& operator=(const Ma27Run&) = delete;

  // `k` counts from 1, as in INFO(k).
  int64_t inf(int k) const { return info[k - 1]; }

  // Analysis with a minimum-degree order (iflag 0) or the order in `order`.
  int64_t analyse(const Sym& s, int64_t liw = -1, const std::vector<int64_t>* order = nullptr) {
    n = s.n;
    const int64_t nz = s.ne();
    // This default is the smallest length accepted for a minimum-degree order; one less gives -3,
    // as AnalysisChecks shows.
    if (liw < 0) liw = 2 * nz + 3 * n + 1;
    // The lower bound of 1 here and below keeps the arrays non-empty when N is 0.
    std::vector<int64_t> iw(size_t(std::max<int64_t>(liw, 1)));
    ikeep.assign(size_t(3 * std::max<int64_t>(n, 1)), 0);
    iw1.assign(size_t(2 * std::max<int64_t>(n, 1)), 0);
    // On input the first n elements of IKEEP hold each variable's 1-based place in the order, not
    // the list of variables.
    if (order) std::copy(order->begin(), order->end(), ikeep.begin());
    const int64_t iflag = order ? 1 : 0;
    zql_ma27ad_(&n, &nz, s.irn.data(), s.jcn.data(), iw.data(), &liw, ikeep.data(), iw1.data(),
                &nsteps, &iflag, icntl, cntl, info, &ops);
    return info[0];
  }

  // Factorisation into the workspace's arrays of the given lengths (the
  // callers' sizes by default: the forecasts plus a quarter).
  int64_t factorise(const Sym& s, int64_t liw = -1, int64_t la = -1) {
    const int64_t nz = s.ne();
    // INFO(6) and INFO(5) are the analysis's forecasts for the integer and real arrays. The floors
    // keep tiny or empty matrices above the entry checks, which ask for nz and n + nz.
    if (liw < 0) liw = std::max<int64_t>(inf(6) + inf(6) / 4, nz + 1);
    if (la < 0) la = std::max<int64_t>(inf(5) + inf(5) / 4, n + nz);
    // Releasing first lets one object be factorised more than once without leaking the earlier
    // factors.
    zql_free_hslint(&ws.iw);
    zql_free_double(&ws.a);
    zql_malloc_hslint(zq, &ws.iw, liw);
    zql_malloc_double(zq, &ws.a, la);
    ws.liw = liw;
    ws.la = la;
    // The values go in at the front of the array that will hold the factors, so `la` must be at
    // least nz even in tests that pass a short length.
    std::copy(s.a.begin(), s.a.end(), ws.a);
    zql_ma27bd_(&n, &nz, s.irn.data(), s.jcn.data(), ws.a, &ws.la, ws.iw, &ws.liw, ikeep.data(),
                &nsteps, &maxfrt, iw1.data(), icntl, cntl, info, zq, kLinsysKktBarrier);
    return info[0];
  }

  // The right-hand side is taken by value because the routine overwrites it with the solution. The
  // work arrays are sized by maxfrt and nsteps from the factorisation, and a separate INFO array
  // keeps the factorisation's answers readable afterwards.
  std::vector<double> solve(std::vector<double> b) {
    std::vector<double> w(size_t(std::max<int64_t>(maxfrt, 1)));
    std::vector<int64_t> iwk(size_t(std::max<int64_t>(nsteps, 1)));
    int64_t sinfo[kMa27Info] = {};
    zql_ma27cd_(&n, ws.a, &ws.la, ws.iw, &ws.liw, w.data(), &maxfrt, b.data(), iwk.data(),
                &nsteps, icntl, sinfo);
    return b;
  }
};

Sym fromDense(int n, const std::vector<double>& lower) {  // row-major lower triangle
  Sym s;
  s.n = n;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) {
      // `lower` is a full n by n array of which the part above the diagonal is not read.
      const double v = lower[size_t((i - 1) * n + (j - 1))];
      // A zero on the diagonal is kept as an explicit entry, while zeros off the diagonal are
      // dropped.
      if (v != 0.0 || i == j) s.add(i, j, v);
    }
  return s;
}

}  // namespace

TEST(Ma27, DefaultsAreTheDocumentedControls) {
  int64_t icntl[kMa27Icntl];
  double cntl[kMa27Cntl];
  zql_ma27id_(icntl, cntl);
  const std::vector<int64_t> head = {6, 6, 0, 2139062143, 1};
  EXPECT_EQ(std::vector<int64_t>(icntl, icntl + 5), head);
  EXPECT_EQ(icntl[18], 32689);  // ICNTL(19)
  EXPECT_EQ(icntl[9], 14);      // ICNTL(10)
  EXPECT_EQ(icntl[28], 0);
  EXPECT_EQ(icntl[29], 0);
  EXPECT_EQ(cntl[0], 0.1);
  EXPECT_EQ(cntl[1], 1.0);
}

TEST(Ma27, TwoByTwoPivotOfTheSwapMatrix) {
  // [[0, 1], [1, 0]] has no usable 1x1 pivot, so both variables go in one 2x2 block. Its
  // eigenvalues are 1 and -1, hence one negative pivot, and solving swaps the two right-hand
  // sides.
  Sym s;
  s.n = 2;
  s.add(2, 1, 1.0);
  Ma27Run r(0.1);
  ASSERT_EQ(r.analyse(s), 0);
  EXPECT_EQ(r.nsteps, 1);
  ASSERT_EQ(r.factorise(s), 0);
  EXPECT_EQ(r.inf(14), 1);  // NTWO
  EXPECT_EQ(r.ws.iw[0], -1);
  EXPECT_EQ(r.inf(15), 1);
  const std::vector<double> x = r.solve({1.0, 2.0});
  EXPECT_DOUBLE_EQ(x[0], 2.0);
  EXPECT_DOUBLE_EQ(x[1], 1.0);
}

TEST(Ma27, DefiniteModeSignChanges) {
  const Sym s = fromDense(3, {1, 0, 0, 0, -2, 0, 0, 0, 3});
  {
    // With u = 0 a sign change is a warning. The pivots 1, -2, 3 change sign twice, so INFO(2) is
    // 2, and the factors can still be used.
    Ma27Run r(0.0);
    ASSERT_EQ(r.analyse(s), 0);
    EXPECT_EQ(r.factorise(s), 2);
    EXPECT_EQ(r.inf(2), 2);
    EXPECT_EQ(r.inf(15), 1);
    const std::vector<double> x = r.solve({1.0, -2.0, 3.0});
    for (double v : x) EXPECT_NEAR(v, 1.0, 1e-15);
  }
  {
    // With u below 0 the first change is an error. INFO(2) now names the pivot where it happened,
    // and no factor lengths are reported.
    Ma27Run r(-0.1);
    ASSERT_EQ(r.analyse(s), 0);
    EXPECT_EQ(r.factorise(s), -6);
    EXPECT_EQ(r.inf(2), 2);
    EXPECT_EQ(r.inf(9), 0);
    EXPECT_EQ(r.inf(10), 0);
  }
}

TEST(Ma27, ZeroPivotInDefiniteModeReportsItsStage) {
  // Tridiagonal with one zero on the diagonal; the stage is its place in
  // the elimination order.
  Sym s;
  s.n = 4;
  const double d[4] = {4, 4, 0, 4};
  // There are no off-diagonal entries, so the zero stays exactly zero whichever variables are
  // eliminated before it.
  for (int i = 1; i <= 4; ++i) s.add(i, i, d[i - 1]);
  Ma27Run r(0.0);
  ASSERT_EQ(r.analyse(s), 0);
  EXPECT_EQ(r.factorise(s), -5);
  // The place is read from IKEEP instead of being fixed, because the analysis chooses the order.
  EXPECT_EQ(r.inf(2), r.ikeep[2]);  // IKEEP(3,1): pivots before it + 1
}

TEST(Ma27, ZeroRowLeavesTheRankShort) {
  Sym s = laplacian2d(4, 4, 0.5);
  const int64_t n = s.n;
  Sym t;
  t.n = n;
  for (size_t k = 0; k < s.a.size(); ++k)
    if (s.irn[k] != 7 && s.jcn[k] != 7) t.add(s.irn[k], s.jcn[k], s.a[k]);
  Ma27Run r(0.1);
  ASSERT_EQ(r.analyse(t), 0);
  EXPECT_EQ(r.factorise(t), 3);
  EXPECT_EQ(r.inf(2), n - 1);
  // The solve works; every equation but the empty one holds.
  std::vector<double> xs(size_t(n), 1.0);
  // Variable 7 appears in no equation, so its value cannot be recovered from b.
  xs[6] = 0.0;
  const std::vector<double> b = multiply(t, xs);
  const std::vector<double> x = r.solve(b);
  const std::vector<double> ax = multiply(t, x);
  for (int64_t i = 0; i < n; ++i)
    if (i != 6) {
      EXPECT_NEAR(ax[size_t(i)], b[size_t(i)], 1e-12);
    }
}

TEST(Ma27, AnalysisChecks) {
  Sym s = laplacian2d(3, 3, 0.1);
  const int64_t nz = s.ne(), n = s.n;
  struct Case {
    const char* name;
    int64_t liw;
    bool given;
    // `info2` is the length the routine asks for; it is compared just for the failing cases.
    int64_t code, info2;
  } cases[] = {
      {"minimum degree at the limit", 2 * nz + 3 * n, false, -3, 2 * nz + 3 * n + 1},
      {"given order at the limit", nz + 3 * n, true, -3, nz + 3 * n + 1},
      {"given order one above", nz + 3 * n + 1, true, 0, 0},
  };
  std::vector<int64_t> order(static_cast<size_t>(n));
  // Variable i + 1 gets place n - i, which reverses the natural order.
  for (int64_t i = 0; i < n; ++i) order[size_t(i)] = n - i;
  for (const Case& c : cases) {
    Ma27Run r;
    EXPECT_EQ(r.analyse(s, c.liw, c.given ? &order : nullptr), c.code) << c.name;
    if (c.code < 0) {
      EXPECT_EQ(r.inf(2), c.info2) << c.name;
    }
  }
  Ma27Run r;
  // ICNTL(4) is the largest N accepted, the limit itself included, so raising it by one makes the
  // same call succeed.
  r.icntl[3] = n - 1;  // N = ICNTL(4) + 1
  EXPECT_EQ(r.analyse(s), -1);
  r.icntl[3] = n;
  EXPECT_EQ(r.analyse(s), 0);
}

TEST(Ma27, IgnoredEntriesAreCountedAndDuplicatesSummed) {
  Sym s;
  s.n = 3;
  s.add(1, 1, 2.0);
  // Indices outside 1..3 are skipped with a warning, so the 5.0 must not turn up in the solution.
  s.add(0, 1, 5.0);   // ignored
  s.add(2, 2, 1.0);
  s.add(2, 2, 2.0);   // summed: 3
  s.add(3, 4, 1.0);   // ignored
  s.add(3, 3, 4.0);
  s.add(2, 1, 0.5);
  // (1, 2) and (2, 1) name the same element of a symmetric matrix, so the two halves add up to 1.
  s.add(1, 2, 0.5);   // summed: 1
  Ma27Run r;
  EXPECT_EQ(r.analyse(s), 1);
  EXPECT_EQ(r.inf(2), 2);
  // The factorisation is given the same raw entries and must skip the two bad ones again,
  // reporting the same count.
  EXPECT_EQ(r.factorise(s), 1);
  EXPECT_EQ(r.inf(2), 2);
  // [[2,1,0],[1,3,0],[0,0,4]] x = (3, 4, 4) has x = (1, 1, 1).
  const std::vector<double> x = r.solve({3.0, 4.0, 4.0});
  for (double v : x) EXPECT_NEAR(v, 1.0, 1e-14);
}

TEST(Ma27, FactorisationChecks) {
  Sym s = laplacian2d(3, 3, 0.1);
  const int64_t nz = s.ne(), n = s.n;
  {
    Ma27Run r;
    ASSERT_EQ(r.analyse(s), 0);
    // The integer array must hold at least nz elements; INFO(2) returns that minimum.
    EXPECT_EQ(r.factorise(s, nz - 1), -3);
    EXPECT_EQ(r.inf(2), nz);
  }
  {
    Ma27Run r;
    ASSERT_EQ(r.analyse(s), 0);
    // The real array needs n + nz at entry, one more than it is given here.
    EXPECT_EQ(r.factorise(s, -1, n + nz - 1), -4);
    EXPECT_EQ(r.inf(2), n + nz);
  }
  {
    Ma27Run r;
    ASSERT_EQ(r.analyse(s), 0);
    // nsteps is a result of the analysis; changing it in between must be caught at the
    // factorisation's entry.
    r.nsteps = 0;
    EXPECT_EQ(r.factorise(s), -7);
  }
}

// LIW = E and LA = N + E: the elimination grows both arrays of the
// workspace and ends with the factors of a large-array run.
TEST(Ma27, GrowsTheWorkspaceAndKeepsTheFactors) {
  for (const Sym& s : {laplacian2d(12, 12, 0.3), saddlePoint(60, 25, 1e-3, 7u),
                       randomSparse(150, 5, -0.5, 3u)}) {
    const int64_t n = s.n;
    int64_t offd = 0;
    for (size_t k = 0; k < s.a.size(); ++k) offd += s.irn[k] != s.jcn[k];
    // E counts the full diagonal plus the off-diagonal entries given, so it does not depend on how
    // many diagonal entries are stored.
    const int64_t E = n + offd;
    Ma27Run big, tight;
    ASSERT_EQ(big.analyse(s), 0);
    ASSERT_EQ(tight.analyse(s), 0);
    // Ten times the forecasts gives ample room and sets the reference that the tight run must
    // reproduce.
    ASSERT_GE(big.factorise(s, 10 * big.inf(6) + 100, 10 * big.inf(5) + 100), 0);
    const int64_t liw0 = E, la0 = n + E;
    ASSERT_GE(tight.factorise(s, liw0, la0), 0);
    EXPECT_EQ(tight.inf(1), big.inf(1));
    // Without real growth the comparison below would prove nothing, so both lengths must have
    // risen.
    EXPECT_GT(tight.ws.liw, liw0);
    EXPECT_GT(tight.ws.la, la0);
    EXPECT_GT(tight.icntl[28], 0);  // ICNTL(29): length before the last growth
    EXPECT_LT(tight.icntl[28], std::max(tight.ws.liw, tight.ws.la));
    EXPECT_EQ(tight.icntl[29], 0);
    // Equal factor lengths are asserted first, as they bound the ranges compared next.
    ASSERT_EQ(tight.inf(9), big.inf(9));
    ASSERT_EQ(tight.inf(10), big.inf(10));
    // The comparison is exact: growing must move the data without changing a pivot or a rounding.
    EXPECT_TRUE(std::equal(tight.ws.iw, tight.ws.iw + tight.inf(10), big.ws.iw));
    EXPECT_TRUE(std::equal(tight.ws.a, tight.ws.a + tight.inf(9), big.ws.a));
    EXPECT_EQ(tight.inf(15), big.inf(15));
  }
}

TEST(Ma27, SolveCrossoverGivesTheSameSolution) {
  const Sym s = saddlePoint(80, 30, 1e-4, 11u);
  std::vector<double> xs(size_t(s.n));
  for (size_t i = 0; i < xs.size(); ++i) xs[i] = std::sin(double(i) + 1.0);
  const std::vector<double> b = multiply(s, xs);
  std::vector<std::vector<double>> sols;
  for (int64_t thr : {int64_t(1), int64_t(1) << 40}) {
    Ma27Run r;
    ASSERT_EQ(r.analyse(s), 0);
    ASSERT_EQ(r.factorise(s), 0);
    // ICNTL(6) to ICNTL(25) are set after the factorisation, so both runs solve with equal
    // factors. The thresholds 1 and 2^40 lie at opposite ends, which drives the solve down each
    // side of its crossover.
    for (int k = 5; k < 25; ++k) r.icntl[k] = thr;
    sols.push_back(r.solve(b));
  }
  for (size_t i = 0; i < xs.size(); ++i) {
    EXPECT_NEAR(sols[0][i], sols[1][i], 1e-12);
    // The known solution gets a looser bound than the agreement of the two runs, since the error
    // of the factorisation enters here.
    EXPECT_NEAR(sols[0][i], xs[i], 1e-8);
  }
}

TEST(Ma27, InertiaAndResidualOnTheFamilies) {
  // Symmetric scaling keeps the signs of the eigenvalues but can push small ones under the 1e-10
  // cut, so the count for the badly scaled matrix is taken from this one.
  const Sym unscaled = badlyScaled(100, 6u, false);
  struct Fam {
    const char* name;
    Sym s;
    bool wellScaled;
    const Sym* inertiaOf = nullptr;  // same inertia, better scaled
  } fams[] = {
      {"laplacian2d", laplacian2d(15, 15, -0.7), true},
      {"laplacian3d", laplacian3d(6, 6, 6, 0.2), true},
      {"saddle", saddlePoint(200, 80, 1e-4, 5u), true},
      {"zero diagonal", zeroDiagonal(120, 9u), true},
      {"arrow", arrow(150, 0.3, 4u), true},
      {"random", randomSparse(300, 6, -1.0, 2u), true},
      {"badly scaled", badlyScaled(100, 6u), false, &unscaled},
  };
  for (Fam& f : fams) {
    const Spectrum sp = spectrum(f.inertiaOf ? *f.inertiaOf : f.s, 1e-10);
    // With no eigenvalue counted as zero, the number of negative ones is a firm target for
    // INFO(15).
    ASSERT_EQ(sp.zero, 0) << f.name;
    Ma27Run r;
    ASSERT_EQ(r.analyse(f.s), 0) << f.name;
    ASSERT_EQ(r.factorise(f.s), 0) << f.name;
    EXPECT_EQ(r.inf(15), sp.neg) << f.name;
    std::vector<double> xs(size_t(f.s.n));
    for (size_t i = 0; i < xs.size(); ++i) xs[i] = std::cos(0.37 * double(i));
    const std::vector<double> b = multiply(f.s, xs);
    const std::vector<double> x = r.solve(b);
    // The badly scaled family is tested for its inertia, and its residual is not held to this
    // bound.
    if (f.wellScaled) {
      EXPECT_LE(scaledResidual(f.s, x, b), 1e-12) << f.name;
    }
  }
}

TEST(Ma27, GivenOrderAndEmptyPattern) {
  const Sym s = laplacian2d(6, 5, 0.25);
  std::vector<int64_t> order(size_t(s.n));
  for (int64_t i = 0; i < s.n; ++i) order[size_t(i)] = s.n - i;
  Ma27Run r;
  ASSERT_EQ(r.analyse(s, -1, &order), 0);
  ASSERT_EQ(r.factorise(s), 0);
  std::vector<double> xs(size_t(s.n), 1.0);
  const std::vector<double> b = multiply(s, xs);
  EXPECT_LE(scaledResidual(s, r.solve(b), b), 1e-13);

  // N is 5 but there are no entries: the analysis succeeds, and the factorisation warns of rank 0.
  Sym diag;
  diag.n = 5;
  Ma27Run d;
  ASSERT_EQ(d.analyse(diag), 0);
  EXPECT_EQ(d.factorise(diag), 3);  // no entry: nothing pivoted
  EXPECT_EQ(d.inf(2), 0);
  const std::vector<double> x = d.solve({1, 2, 3, 4, 5});
  // With nothing pivoted the solve must return zeros, not the right-hand side it was handed.
  for (double v : x) EXPECT_EQ(v, 0.0);
}

// The texts go to standard output only under their switches.
TEST(Ma27, MessagesUnderTheirSwitches) {
  // Just the three diagonal entries are stored, so nz = n = 3. This gives the lengths in the
  // texts: 2 * 3 + 3 * 3 + 1 = 16 for LIW and 3 + 3 = 6 for LA.
  const Sym s = fromDense(3, {1, 0, 0, 0, -2, 0, 0, 0, 3});
  struct Case {
    const char* name;
    int which;  // 0 analysis with N = 0, 1 analysis LIW short, 2 LA short, 3 sign change
    bool switchedOn;
    std::string expect;
  } cases[] = {
      {"N out of range", 0, true,
       "**** ERROR RETURN FROM MA27AD **** INFO(1)= -1VALUE OF N OUT OF RANGE ... = 0"},
      {"LIW short", 1, true,
       "**** ERROR RETURN FROM MA27AD **** INFO(1)=-3\nLIW TOO SMALL, MUST BE INCREASED FROM 15 "
       "TO AT LEAST 16)"},
      {"LA short", 2, true,
       "**** ERROR return from ma27bd() **** INFO(1)=-4\nLA TOO SMALL, MUST BE INCREASED FROM 5 "
       "TO AT LEAST 6\n"},
      {"sign change", 3, true,
       "*** WARNING MESSAGE FROM SUBROUTINE MA27BD  *** INFO(1) = 2\nPIVOT 2 HAS DIFFERENT SIGN "
       "FROM THE PREVIOUS ONE)\n*** WARNING MESSAGE FROM SUBROUTINE MA27BD  *** INFO(1) = 2\n"
       "PIVOT 3 HAS DIFFERENT SIGN FROM THE PREVIOUS ONE)\n"},
      {"callers switch everything off", 2, false, ""},
  };
  for (const Case& c : cases) {
    // The sign change needs u = 0 to be a warning; the other cases do not depend on the definite
    // mode.
    Ma27Run r(c.which == 3 ? 0.0 : 0.1);
    r.icntl[0] = r.icntl[1] = c.switchedOn ? 6 : 0;
    // Capture starts after the set-up, so the expected text holds what the analysis and
    // factorisation print and nothing else.
    testing::internal::CaptureStdout();
    if (c.which == 0) {
      Sym empty;
      r.analyse(empty);
    } else if (c.which == 1) {
      r.analyse(s, 2 * s.ne() + 3 * s.n);
    } else {
      r.analyse(s);
      // A length of 5 is one short of the 6 needed. The last case repeats this failure with the
      // units off and must print nothing.
      r.factorise(s, -1, c.which == 2 ? 5 : -1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expect) << c.name;
  }
}
