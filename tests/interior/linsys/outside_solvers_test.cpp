// The outside-solver codes 6, 7 and 8 on the solver adapter: inertia against
// the library's own factorisation and LAPACK, residuals, singular matrices
// as each code reports them, the ordering trial, one analysis per pattern,
// the cure of a working-space shortage and the release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/context.h"
#include "interior/linsys/mumps_adapter.h"
#include "eval/convexity.h"
#include "interior/linsys/outside_solvers.h"
#include "linalg/ma57_harness_util.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

using namespace ma57test;

namespace {

// Lower triangle by columns, sorted rows, duplicates summed, every diagonal
// present (1-based; 64-bit and 32-bit copies).
struct Csc {
  int n = 0;
  std::vector<int64_t> start64, row64;
  std::vector<int> start32, row32;
  std::vector<double> val;
};

// Gathers the entries of each column in a list, sorts it by row and writes it out, adding up
// entries with the same row.
Csc lowerCsc(const Sym& s) {
  std::vector<std::vector<std::pair<int, double>>> cols(size_t(s.n));
  // An explicit zero on each diagonal keeps the position in the structure, and it merges with a
  // real diagonal entry when there is one.
  for (int64_t j = 1; j <= s.n; ++j) cols[size_t(j - 1)].push_back({int(j), 0.0});
  for (size_t k = 0; k < s.a.size(); ++k) {
    // The larger index becomes the row, so an entry given in either triangle lands in the lower
    // one.
    const int i = std::max(s.irn[k], s.jcn[k]), j = std::min(s.irn[k], s.jcn[k]);
    cols[size_t(j - 1)].push_back({i, s.a[k]});
  }
  Csc c;
  c.n = int(s.n);
  c.start64.push_back(1);
  for (auto& col : cols) {
    std::sort(col.begin(), col.end());
    for (size_t k = 0; k < col.size(); ++k) {
      // The size test makes sure that this column already has an entry. If column 1 holds rows 1
      // and 2, column 2 starts at 3 while the size is 2, so entry (2, 2) is not added to (2, 1)
      // although both have row 2.
      if (!c.row64.empty() && c.row64.size() >= size_t(c.start64.back()) &&
          c.row64.back() == col[k].first) {
        c.val.back() += col[k].second;
        continue;
      }
      c.row64.push_back(col[k].first);
      c.val.push_back(col[k].second);
    }
    c.start64.push_back(int64_t(c.row64.size()) + 1);
  }
  for (int64_t v : c.start64) c.start32.push_back(int(v));
  for (int64_t v : c.row64) c.row32.push_back(int(v));
  return c;
}

// The workspace belongs to this struct and is not registered with the context, so it is released
// here, before the context it was used with.
struct Host {
  ZQ_context* zq = ZQL_new();
  ZqLinSysWork ws{};
  ~Host() {
    outsideSolverRelease(&ws);
    ZQL_free(&zq);
  }
};

// Runs one code on the matrix: analysis, factorisation, one solve. Returns
// the negative eigenvalues and whether the code reported a singular matrix.
struct Outcome {
  // The defaults fail the checks: no matrix has -1 negative eigenvalues, and a residual of 1.0 is
  // far above 1e-12 if no solve ran.
  int64_t neg = -1;
  bool singular = false;
  double residual = 1.0;
};

Outcome runCode(Host& h, int code, const Sym& s) {
  const Csc c = lowerCsc(s);
  Outcome o;
  std::vector<double> xs(size_t(c.n));
  // The right-hand side is built from a known vector, so the system is consistent. x starts as a
  // copy of b, and the solve overwrites it in place.
  for (size_t i = 0; i < xs.size(); ++i) xs[i] = std::cos(0.3 * double(i));
  const std::vector<double> b = multiply(s, xs);
  std::vector<double> x = b;
  // Phases 11, 22 and 33 are analysis, factorisation and solve, and they must run in this order on
  // the same workspace.
  if (code == 6) {
    pardisoSetDefaults(h.zq, &h.ws, 1);
    pardisoCall(h.zq, &h.ws, 11, c.n, c.start64.data(), c.row64.data(), nullptr, nullptr);
    const int64_t err =
        pardisoCall(h.zq, &h.ws, 22, c.n, c.start64.data(), c.row64.data(), c.val.data(), nullptr);
    o.neg = h.ws.pardiso.iparm[22];
    // Code 6 reports a singular matrix through its return value together with a positive
    // iparm[29]; codes 7 and 8 show it by a rank below n.
    o.singular = err == -4 && h.ws.pardiso.iparm[29] > 0;
    if (!o.singular)
      pardisoCall(h.zq, &h.ws, 33, c.n, c.start64.data(), c.row64.data(), c.val.data(), x.data());
  } else {
    if (code == 7) {
      ma97SetControl(h.zq, &h.ws.control);
      ma97Analyse(h.zq, &h.ws, c.n, c.start32.data(), c.row32.data());
      ma97Factor(h.zq, &h.ws, c.val.data());
    } else {
      ma86SetControl(h.zq, &h.ws.control);
      ma86Analyse(h.zq, &h.ws, c.n, c.start32.data(), c.row32.data());
      ma86Factor(h.zq, &h.ws, c.val.data());
    }
    // Positive flags are warnings, which a singular matrix may raise, so only negative ones count
    // as errors.
    EXPECT_GE(h.ws.sinfo.flag, 0);
    o.neg = h.ws.sinfo.num_neg;
    o.singular = h.ws.sinfo.matrix_rank < c.n;
    if (!o.singular) (code == 7 ? ma97Solve : ma86Solve)(h.zq, &h.ws, x.data());
  }
  if (!o.singular) o.residual = scaledResidual(s, x, b);
  return o;
}

// Counts with the library's own factorisation on a copy of the matrix. The result is -1 if the
// analysis fails, which no true count can equal.
int64_t ma57Negatives(const Sym& s) {
  Sym t = s;
  Ma57Run r;
  if (r.analyse(t) < 0) return -1;
  r.factorise(t, t.n + 1);
  return r.inf(24);
}

}  // namespace

TEST(OutsideSolvers, InertiaAndResidualOnTheFamilies) {
  struct Fam {
    const char* name;
    Sym s;
  } fams[] = {
      {"laplacian2d", laplacian2d(15, 15, -0.7)},
      {"laplacian3d", laplacian3d(6, 6, 6, 0.2)},
      {"saddle", saddlePoint(200, 80, 1e-4, 5u)},
      {"zero diagonal", zeroDiagonal(120, 9u)},
      {"arrow", arrow(150, 0.3, 4u)},
      {"random", randomSparse(300, 6, -1.0, 2u)},
  };
  for (const Fam& f : fams) {
    const Spectrum sp = spectrum(f.s, 1e-10);
    // The comparison needs a nonsingular matrix, because an eigenvalue near zero could be counted
    // with either sign.
    ASSERT_EQ(sp.zero, 0) << f.name;
    const int64_t own = ma57Negatives(f.s);
    // The library's own count is first checked against the spectrum and then serves as the
    // reference for the three codes.
    EXPECT_EQ(own, sp.neg) << f.name;
    for (int code : {6, 7, 8}) {
      Host h;
      const Outcome o = runCode(h, code, f.s);
      EXPECT_FALSE(o.singular) << f.name << " code " << code;
      EXPECT_EQ(o.neg, own) << f.name << " code " << code;
      EXPECT_LE(o.residual, 1e-12) << f.name << " code " << code;
    }
  }
}

TEST(OutsideSolvers, SingularMatrixIsFlaggedAsEachCodeReportsIt) {
  // Two equal rows: rank n - 1.
  Sym s = laplacian2d(5, 5, 0.5);
  // t is s with its first row and column repeated at the end: 25 unknowns become 26, and the rank
  // stays 25.
  Sym t;
  t.n = s.n + 1;
  for (size_t k = 0; k < s.a.size(); ++k) t.add(s.irn[k], s.jcn[k], s.a[k]);
  for (size_t k = 0; k < s.a.size(); ++k) {  // row/column n+1 copies row/column 1
    const int i = s.irn[k], j = s.jcn[k];
    // The entry (1, 1) is needed twice, as the new diagonal and as the coupling of the new row to
    // column 1. Other entries of row 1 give one copy each, since a symmetric entry is stored once.
    if (i == 1 && j == 1) {
      t.add(int(t.n), int(t.n), s.a[k]);
      t.add(int(t.n), 1, s.a[k]);
    } else if (i == 1 || j == 1) {
      t.add(int(t.n), i == 1 ? j : i, s.a[k]);
    }
  }
  ASSERT_EQ(svdRank(t, 1e-12), t.n - 1);
  for (int code : {6, 7, 8}) {
    Host h;
    EXPECT_TRUE(runCode(h, code, t).singular) << "code " << code;
  }
}

TEST(OutsideSolvers, OrderingTrialKeepsTheSmallerForecast) {
  const Sym s = laplacian2d(30, 30, 0.1);
  const Csc c = lowerCsc(s);
  const ZqMumpsPattern p{c.n, c.start64.data(), nullptr, c.row64.data(), nullptr};
  ZQ_context* zq = ZQL_new();
  // Indexed by the ordering constant. The best-of-both run must come last, because its checks read
  // the two forecasts before it.
  double fc[3];
  for (int ord : {kMumpsOrderAmd, kMumpsOrderMetis, kMumpsOrderBest}) {
    ZqMumpsAdapter* ad = nullptr;
    mumpsEnsure(zq, &ad);
    const ZqMumpsResult r = mumpsAnalyse(zq, ad, p, ZqMumpsSettings{ord, 0, 0});
    ASSERT_EQ(r.status, 0);
    fc[ord] = r.forecast;
    if (ord == kMumpsOrderBest) {
      EXPECT_EQ(r.forecast, std::min(fc[kMumpsOrderAmd], fc[kMumpsOrderMetis]));
      // On equal forecasts METIS is expected, as the comparison is strict.
      EXPECT_EQ(r.ordering, fc[kMumpsOrderAmd] < fc[kMumpsOrderMetis] ? kMumpsOrderAmd
                                                                        : kMumpsOrderMetis);
      // The trial analyses once for each of the two orderings.
      EXPECT_EQ(mumpsAnalyses(ad), 2);
      // The kept instance factorises.
      EXPECT_EQ(mumpsFactor(zq, ad, c.val.data()).status, 0);
    }
    mumpsRelease(&ad);
    EXPECT_EQ(ad, nullptr);
  }
  ZQL_free(&zq);
}

TEST(OutsideSolvers, OneAnalysisPerPatternAndShortageCuredInside) {
  Sym s = saddlePoint(120, 40, 1e-4, 3u);
  Csc c = lowerCsc(s);
  Host h;
  pardisoSetDefaults(h.zq, &h.ws, 1);
  // The only analysis of this test; the ten factorisations below reuse it.
  pardisoCall(h.zq, &h.ws, 11, c.n, c.start64.data(), c.row64.data(), nullptr, nullptr);
  const int64_t expectNeg = ma57Negatives(s);
  for (int k = 0; k < 10; ++k) {
    // Scaling by a positive factor leaves the signs of the eigenvalues alone, so the count taken
    // before the loop holds in each round.
    for (double& v : c.val) v *= 1.01;  // new values, same pattern
    // The shortage is forced once, in the fifth round. The call must still return 0, and the
    // relaxation read just before it must have grown, which shows that the retry happened inside.
    if (k == 4) mumpsForceShortage(h.ws.mumps);
    const int relax = mumpsWorkspaceRelaxation(h.ws.mumps);
    EXPECT_EQ(pardisoCall(h.zq, &h.ws, 22, c.n, c.start64.data(), c.row64.data(), c.val.data(),
                          nullptr),
              0);
    EXPECT_EQ(h.ws.pardiso.iparm[22], expectNeg);
    if (k == 4) {
      EXPECT_GT(mumpsWorkspaceRelaxation(h.ws.mumps), relax);
    }
  }
  EXPECT_EQ(mumpsAnalyses(h.ws.mumps), 1);
  EXPECT_GE(mumpsFactorisations(h.ws.mumps), 10);  // a real shortage may add one
  // Phase -1 releases the solver instance and needs no matrix, hence the zero size and null
  // arrays.
  pardisoCall(h.zq, &h.ws, -1, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(h.ws.mumps, nullptr);
  EXPECT_EQ(h.ws.pardiso.memHeld, 0);
}

TEST(OutsideSolvers, ParameterArrayFollowsTheOptions) {
  Host h;
  h.zq->opt.linsolver_ordering = optWord("linsolver_ordering", "amd");
  h.zq->opt.linsolver_scaling = optWord("linsolver_scaling", "always");
  h.zq->opt.linsolver_ooc = 2;
  pardisoSetDefaults(h.zq, &h.ws, 0);
  // Points into the workspace, so the values set by the second pardisoSetDefaults call are seen
  // through it as well.
  const int64_t* ip = h.ws.pardiso.iparm;
  EXPECT_EQ(ip[0], 1);
  EXPECT_EQ(ip[1], 0);
  EXPECT_EQ(ip[9], 12);
  EXPECT_EQ(ip[10], 1);
  EXPECT_EQ(ip[12], 1);
  EXPECT_EQ(ip[20], 3);
  EXPECT_EQ(ip[24], 1);
  EXPECT_EQ(ip[59], 2);
  // Both the ordering option and the last argument change for the second call.
  h.zq->opt.linsolver_ordering = optWord("linsolver_ordering", "auto");
  pardisoSetDefaults(h.zq, &h.ws, 1);
  EXPECT_EQ(ip[1], 2);
  EXPECT_EQ(ip[9], 8);

  // Option 2 becomes ordering 3 in both controls, while 0 and 1 keep their numbers.
  struct Case {
    int option, ma97, ma86;
  } cases[] = {{1, 1, 1}, {2, 3, 3}, {0, 0, 0}};
  for (const Case& c : cases) {
    h.zq->opt.linsolver_ordering = c.option;
    ZqSparseControl k97, k86;
    ma97SetControl(h.zq, &k97);
    ma86SetControl(h.zq, &k86);
    EXPECT_EQ(k97.ordering, c.ma97) << c.option;
    EXPECT_EQ(k86.ordering, c.ma86) << c.option;
    // Tells the solver that the index arrays are 1-based, as lowerCsc builds them.
    EXPECT_EQ(k97.f_arrays, 1);
    EXPECT_EQ(k97.print_level, -1);
    EXPECT_EQ(k97.scaling, 1);
  }
}

// The positive-semidefiniteness test decides as the library's own
// factorisation does.
TEST(OutsideSolvers, PosSemiDefDecidesAsTheOwnFactorisation) {
  struct Case {
    const char* name;
    Sym s;
  } cases[] = {
      {"definite", laplacian2d(8, 8, 0.2)},
      {"indefinite", laplacian2d(8, 8, -0.9)},
      {"semidefinite singular", [] {
         Sym t;
         t.n = 3;
         t.add(1, 1, 1.0);
         t.add(2, 1, 1.0);
         t.add(2, 2, 1.0);  // [[1,1],[1,1]] and an empty third row
         return t;
       }()},
  };
  for (Case& c : cases) {
    // Upper triangle by rows, 0-based, with the shift the convexity test adds.
    std::vector<std::vector<std::pair<int, double>>> rows(size_t(c.s.n));
    // Folds each entry into the upper triangle: the smaller index is the row, the larger the
    // column, both reduced to 0-based.
    for (size_t k = 0; k < c.s.a.size(); ++k) {
      const int i = std::min(c.s.irn[k], c.s.jcn[k]) - 1, j = std::max(c.s.irn[k], c.s.jcn[k]) - 1;
      rows[size_t(i)].push_back({j, c.s.a[k] + (i == j ? 1e-8 : 0.0)});
    }
    std::vector<int64_t> ptr{0};
    std::vector<int> cols;
    std::vector<double> vals;
    for (auto& r : rows) {
      for (auto& e : r) {
        cols.push_back(e.first);
        vals.push_back(e.second);
      }
      ptr.push_back(int64_t(cols.size()));
    }
    // The reference matrix gets the same shift as vals, or the two decisions could differ on a
    // singular matrix. For [[1,1],[1,1]] the eigenvalues 0 and 2 become 1e-8 and 2 + 1e-8, so none
    // is negative.
    Sym shifted = c.s;
    for (size_t k = 0; k < shifted.a.size(); ++k)
      if (shifted.irn[k] == shifted.jcn[k]) shifted.a[k] += 1e-8;
    // Added after the shift, these zeros give the empty third row a diagonal entry without
    // changing any value.
    for (int64_t i = 1; i <= shifted.n; ++i) shifted.add(int(i), int(i), 0.0);
    const bool ownPsd = ma57Negatives(shifted) == 0;
    Host h;
    EXPECT_EQ(pardisoPosSemiDef(h.zq, int(c.s.n), ptr.data(), cols.data(), vals.data()),
              ownPsd ? 1 : 0)
        << c.name;
  }
}

namespace {
int gOutsideCalls = 0;
// Counts the call and passes it on, so the decision is still that of the real outside solver.
int countingPsd(ZQ_context* zq, int n, const int64_t* rowPtr, const int* cols, const double* vals) {
  ++gOutsideCalls;
  return pardisoPosSemiDef(zq, n, rowPtr, cols, vals);
}
}  // namespace

// The convexity test's factorisation with linsolver 6 goes to the outside
// solver and decides as with MA57.
TEST(OutsideSolvers, ConvexityTestDecidesAsWithMa57) {
  // The triplets are an upper triangle already ordered by row, since cols and vals are passed on
  // as they stand. In the third case negate turns a definite matrix into a negative definite one.
  struct Case {
    const char* name;
    int n;
    std::vector<int> rows, cols;
    std::vector<double> vals;
    int negate;
  } cases[] = {
      {"singular semidefinite", 2, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, 0},
      {"indefinite", 2, {0, 0, 1}, {0, 1, 1}, {1, 2, 1}, 0},
      {"maximised definite", 2, {0, 0, 1}, {0, 1, 1}, {2, -1, 2}, 1},
      {"row without diagonal", 3, {0, 0, 2}, {0, 2, 2}, {1, 0.5, 1}, 0},
      {"tridiagonal definite", 4, {0, 0, 1, 1, 2, 2, 3}, {0, 1, 1, 2, 2, 3, 3},
       {2, -1, 2, -1, 2, -1, 2}, 0},
  };
  for (const Case& c : cases) {
    // Counts the entries of row r at r + 1, then sums up. The tridiagonal case has 2, 2, 2 and 1
    // entries, which gives 0, 2, 4, 6, 7.
    std::vector<int64_t> ptr(size_t(c.n) + 1, 0);
    for (int r : c.rows) ++ptr[size_t(r) + 1];
    for (int i = 0; i < c.n; ++i) ptr[size_t(i) + 1] += ptr[size_t(i)];
    int decision[2];
    for (int code : {5, 6}) {
      ZQ_context* zq = ZQL_new();
      zq->routines.psd_outside = countingPsd;
      zq->eff.linsolver = code;
      // Reset for each code, because the counter is shared by all runs: code 5 must leave it at 0,
      // code 6 must raise it to 1.
      gOutsideCalls = 0;
      std::vector<int> iw1(size_t(c.n)), iw2(size_t(c.n));
      decision[code - 5] = isPosSemiDef(zq, c.negate, c.n, int64_t(c.vals.size()), c.vals.data(),
                                        ptr.data(), c.rows.data(), c.cols.data(), iw1.data(),
                                        iw2.data());
      EXPECT_EQ(gOutsideCalls, code == 6 ? 1 : 0) << c.name;
      ZQL_free(&zq);
    }
    EXPECT_EQ(decision[1], decision[0]) << c.name;
  }
}

// A workspace still holding a solver instance and factor arrays goes with
// the context (the sanitizer build checks that nothing leaks).
TEST(OutsideSolvers, ContextReleaseFreesLiveWorkspaces) {
  ZQ_context* zq = ZQL_new();
  void* p = nullptr;
  // Allocated through the context and not declared as a local, because ZQL_free is to release the
  // record together with its contents.
  zql_malloc(zq, &p, sizeof(ZqLinSysWork));
  auto* ws = static_cast<ZqLinSysWork*>(p);
  zq->tail.linsys[kLinsysKktBarrier - 1] = ws;
  const Csc c = lowerCsc(laplacian2d(6, 6, 0.1));
  pardisoSetDefaults(zq, ws, 1);
  pardisoCall(zq, ws, 11, c.n, c.start64.data(), c.row64.data(), nullptr, nullptr);
  pardisoCall(zq, ws, 22, c.n, c.start64.data(), c.row64.data(), c.val.data(), nullptr);
  // Added by hand, so that plain arrays and a solver instance are both live when the context is
  // freed.
  zql_malloc_hslint(zq, &ws->iw, 100);
  zql_malloc_double(zq, &ws->a, 100);
  EXPECT_NE(ws->mumps, nullptr);
  EXPECT_EQ(ZQL_free(&zq), 0);
  EXPECT_EQ(zq, nullptr);
}
