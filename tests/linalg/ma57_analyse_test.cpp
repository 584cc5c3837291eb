// Analysis of the sparse LDL^T solver and its private ordering, matching and
// expansion routines: defaults, orderings, warnings, the tree and the entry
// list, on small fixtures whose answers are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "linalg/mc34.h"
#include "linalg/mc47.h"
#include "linalg/mc64.h"
#include "ma57_harness_util.h"

using namespace ma57test;

namespace {

Sym tridiagonal(int n) {
  Sym s;
  s.n = n;
  for (int i = 1; i <= n; ++i) {
    s.add(i, i, 4.0);
    if (i > 1) s.add(i, i - 1, -1.0);
  }
  return s;
}

// Checks that KEEP(1..N) is a permutation.
bool isPermutation(const Ma57Run& r) {
  std::vector<int> seen(sz(r.n + 1), 0);
  for (int64_t i = 0; i < r.n; ++i) {
    const int64_t p = r.keep[sz(i)];
    if (p < 1 || p > r.n || seen[sz(p)]++) return false;
  }
  return true;
}

}  // namespace

TEST(Ma57Defaults, ExactlyTheDocumentedValues) {
  double cntl[5];
  int64_t icntl[20];
  std::fill(cntl, cntl + 5, -7.0);
  std::fill(icntl, icntl + 20, -7);
  zql_ma57id_(cntl, icntl);
  const double c[5] = {0.01, 1e-20, 0.5, 0.0, 0.0};
  const int64_t ic[20] = {6, 6, 6, -1, 2, 5, 1, 0, 10, 0, 16, 16, 10, 100, 1, 0, 0, 0, 0, 0};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(cntl[k], c[k]) << k;
  for (int k = 0; k < 20; ++k) EXPECT_EQ(icntl[k], ic[k]) << k;
}

TEST(Ma57Analyse, NoEntries) {
  Sym s;
  s.n = 5;
  Ma57Run r;
  ASSERT_EQ(r.analyse(s), 0);
  EXPECT_EQ(r.keep[sz(s.n)], 5);      // NSTEPS: one node per variable
  EXPECT_EQ(r.keep[sz(s.n + 1)], 5);  // EXPNE
  EXPECT_EQ(r.inf(5), 5);
  EXPECT_EQ(r.inf(7), 1);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(r.keep[sz(i - 1)], 6 - i);  // variable N first
}

TEST(Ma57Analyse, WarningsAndEntryPlaces) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 2>> entries;
    int64_t order, info1, info3, info4, expne;
  };
  const Case cases[] = {
      {"row index 0", {{1, 1}, {2, 2}, {3, 3}, {0, 3}}, 2, 1, 1, 0, 3},
      {"row index N+1", {{1, 1}, {2, 2}, {3, 3}, {4, 1}}, 2, 1, 1, 0, 3},
      {"out of range, given order", {{1, 1}, {2, 2}, {3, 3}, {0, 3}}, 1, 1, 1, 0, 3},
      {"pair given in both triangles", {{1, 1}, {2, 2}, {3, 3}, {2, 1}, {1, 2}}, 2, 2, 0, 1, 5},
      {"both warnings", {{1, 1}, {2, 2}, {3, 3}, {2, 1}, {1, 2}, {7, 7}}, 2, 3, 1, 1, 5},
      {"two diagonal entries", {{1, 1}, {1, 1}, {2, 2}, {3, 3}, {3, 2}}, 2, 0, 0, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sym s;
    s.n = 3;
    for (auto e : c.entries) s.add(e[0], e[1], 1.0);
    Ma57Run r;
    r.I(6) = c.order;
    std::vector<int64_t> order = {1, 2, 3};
    r.analyse(s, c.order == 1 ? &order : nullptr);
    EXPECT_EQ(r.inf(1), c.info1);
    EXPECT_EQ(r.inf(3), c.info3);
    EXPECT_EQ(r.inf(4), c.info4);
    EXPECT_EQ(r.keep[sz(s.n + 1)], c.expne);
    // Places: 0 exactly for the out-of-range entries, distinct otherwise.
    std::set<int64_t> places;
    for (int64_t k = 0; k < s.ne(); ++k) {
      const int64_t place = r.keep[sz(4 * s.n + 42 + k)];
      const bool out = s.irn[sz(k)] < 1 || s.irn[sz(k)] > 3 || s.jcn[sz(k)] < 1 || s.jcn[sz(k)] > 3;
      if (out) {
        EXPECT_EQ(place, 0);
        if (c.order == 1) {
          EXPECT_EQ(s.irn[sz(k)], 0);  // zeroed for a given order
        }
      } else {
        EXPECT_TRUE(places.insert(place).second);
      }
    }
  }
}

// Every ordering value: the code and ordering reported, and a factorisation
// from the resulting tree with the right inertia and a small residual.
TEST(Ma57Analyse, OrderingChoices) {
  Sym s = saddlePoint(70, 30, 1e-3, 19);
  const int64_t neg = spectrum(s, 1e-12).neg;
  std::vector<int64_t> shuffled(sz(s.n));
  std::iota(shuffled.begin(), shuffled.end(), 1);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(4));
  struct Case {
    int64_t icntl6, info36;
    bool given;
  };
  const Case cases[] = {{0, 0, false}, {1, 1, true},  {2, 2, false}, {3, 3, false},
                        {5, 2, false}, {7, 2, false}, {-1, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icntl6);
    Ma57Run r;
    r.I(6) = c.icntl6;
    ASSERT_GE(r.analyse(s, c.given ? &shuffled : nullptr), 0);
    EXPECT_EQ(r.inf(36), c.info36);
    EXPECT_TRUE(isPermutation(r));
    ASSERT_EQ(r.factorise(s, s.n), 0);
    EXPECT_EQ(r.inf(24), neg);
    const std::vector<double> b = multiply(s, std::vector<double>(sz(s.n), 1.0));
    std::vector<double> x = b;
    ASSERT_EQ(r.solve(x), 0);
    EXPECT_LE(scaledResidual(s, x, b), 1e-13);
  }
  Ma57Run nd;
  nd.I(6) = 4;
  EXPECT_EQ(nd.analyse(s), -18);
  EXPECT_EQ(nd.inf(2), 0);
}

TEST(Ma57Analyse, GivenOrderMustBeAPermutation) {
  Sym s = tridiagonal(4);
  Ma57Run r;
  r.I(6) = 1;
  std::vector<int64_t> bad = {1, 1, 3, 4};
  EXPECT_EQ(r.analyse(s, &bad), -9);
  EXPECT_EQ(r.inf(2), 2);
  std::vector<int64_t> outOfRange = {1, 2, 5, 4};
  EXPECT_EQ(r.analyse(s, &outOfRange), -9);
  EXPECT_EQ(r.inf(2), 3);
}

TEST(Ma57Analyse, AmalgamationSize) {
  // A tridiagonal matrix in its natural order has a chain as its tree:
  // NEMIN = 1 merges only the exact fit at the root, a huge NEMIN merges
  // the whole chain into its single leaf.
  Sym s = tridiagonal(10);
  std::vector<int64_t> natural(10);
  std::iota(natural.begin(), natural.end(), 1);
  Ma57Run a, b;
  a.I(6) = b.I(6) = 1;
  a.I(12) = 1;
  b.I(12) = 1000;
  ASSERT_EQ(a.analyse(s, &natural), 0);
  ASSERT_EQ(b.analyse(s, &natural), 0);
  EXPECT_EQ(a.keep[10], 9);
  EXPECT_EQ(b.keep[10], 1);
  EXPECT_EQ(b.inf(7), 10);
}

TEST(Ma57Analyse, LkeepBound) {
  Sym s = tridiagonal(6);
  const int64_t n = s.n, ne = s.ne();
  const int64_t need = 5 * n + ne + std::max(n, ne) + 42;
  std::vector<int64_t> keep(sz(need)), iwork(sz(5 * n));
  double cntl[5], rinfo[20];
  int64_t icntl[20], info[40];
  zql_ma57id_(cntl, icntl);
  int64_t lkeep = need;
  zql_ma57ad_(&n, &ne, s.irn.data(), s.jcn.data(), &lkeep, keep.data(), iwork.data(), icntl, info,
              rinfo);
  EXPECT_EQ(info[0], 0);
  lkeep = need - 1;
  zql_ma57ad_(&n, &ne, s.irn.data(), s.jcn.data(), &lkeep, keep.data(), iwork.data(), icntl, info,
              rinfo);
  EXPECT_EQ(info[0], -15);
  EXPECT_EQ(info[1], need - 1);
}

TEST(Ma57Analyse, DenseRowsOfOrderingThree) {
  // Ordering 3 with a dense-row percentage sets the arrow's full row aside
  // and still gives a tree the factorisation can use.
  Sym s = arrow(60, 1.0, 11);
  Ma57Run r;
  r.I(6) = 3;
  r.I(14) = 30;
  ASSERT_EQ(r.analyse(s), 0);
  EXPECT_EQ(r.keep[0], 60);  // the dense variable is pivoted last
  ASSERT_EQ(r.factorise(s, s.n), 0);
  EXPECT_EQ(r.inf(24), spectrum(s, 1e-12).neg);
}

// Set-aside dense rows make the root of every tree of ordering 3, also of
// trees that do not touch them; such a child has an empty contribution and
// the factorisation must still pop the right blocks.
TEST(Ma57Analyse, DenseRootOverDisconnectedTrees) {
  for (unsigned seed : {5u, 45u}) {
    std::mt19937 rng(seed);
    const int n = 5 + int(rng() % 250);
    Sym s = saddlePoint(n, n / 3 + 1, 1e-3, seed);
    const Spectrum sp = spectrum(s, 1e-11);
    for (int64_t scaling : {0, 1}) {
      Ma57Run r;
      r.I(6) = 3;
      r.I(14) = 20;
      r.I(15) = scaling;
      ASSERT_GE(r.analyse(s), 0);
      ASSERT_EQ(r.factorise(s, s.n), 0);
      EXPECT_EQ(r.inf(24), sp.neg);
      const std::vector<double> b = multiply(s, std::vector<double>(sz(s.n), 1.0));
      std::vector<double> x = b;
      ASSERT_EQ(r.solve(x), 0);
      EXPECT_LE(scaledResidual(s, x, b), 1e-12);
    }
  }
}

namespace {

// Runs mc47bd_ on the full adjacency structure of a symmetric pattern given
// as pairs; returns ELEN (positions), NV, PE and the info words.
struct Amd {
  std::vector<int64_t> pe, len, adj, nv, elen, last, degree, head, next, flag;
  int64_t info[10];
  double rinfo[10];
};

Amd runMc47(int64_t n, const std::vector<std::pair<int, int>>& pairs, int64_t dense,
            int64_t spare) {
  Amd a;
  std::vector<std::vector<int64_t>> lists(sz(n));
  for (auto [i, j] : pairs) {
    lists[sz(i - 1)].push_back(j);
    lists[sz(j - 1)].push_back(i);
  }
  int64_t p = 1;
  for (int64_t i = 0; i < n; ++i) {
    a.pe.push_back(p);
    a.len.push_back(int64_t(lists[sz(i)].size()));
    for (int64_t v : lists[sz(i)]) a.adj.push_back(v);
    p += int64_t(lists[sz(i)].size());
  }
  int64_t pfree = p;
  a.adj.resize(sz(p - 1 + spare));
  for (auto* v : {&a.nv, &a.elen, &a.last, &a.degree, &a.head, &a.next, &a.flag}) v->resize(sz(n));
  const int64_t icntl[10] = {6, 6, -1, dense, 2139062143, 0, 0, 0, 0, 0};
  const int64_t adjlen = int64_t(a.adj.size());
  mc47bd_(&n, &adjlen, a.pe.data(), &pfree, a.len.data(), a.adj.data(), a.nv.data(),
          a.elen.data(), a.last.data(), a.degree.data(), a.head.data(), a.next.data(),
          a.flag.data(), icntl, a.info, a.rinfo);
  return a;
}

}  // namespace

TEST(Mc47, NoOffDiagonalEntries) {
  const Amd a = runMc47(4, {}, 1, 4);
  for (int64_t i = 0; i < 4; ++i) {
    EXPECT_EQ(a.elen[sz(i)], i + 1);
    EXPECT_EQ(a.last[sz(i)], i + 1);
    EXPECT_EQ(a.nv[sz(i)], 1);
    EXPECT_EQ(a.pe[sz(i)], 0);
  }
}

TEST(Mc47, ArrowRowIsTheRootSupernode) {
  std::vector<std::pair<int, int>> pairs;
  const int n = 30;
  for (int i = 2; i <= n; ++i) pairs.push_back({1, i});
  for (int i = 2; i < n; i += 2) pairs.push_back({i, i + 1});
  const Amd a = runMc47(n, pairs, 1, n);
  EXPECT_EQ(a.elen[0], n);  // ordered last
  EXPECT_EQ(a.pe[0], 0);    // the root
  // Its front is its weight: itself and the variables merged into it.
  int64_t weight = 1;
  for (int i = 1; i < n; ++i)
    if (a.nv[sz(i)] == 0 && a.pe[sz(i)] == -1) ++weight;
  EXPECT_EQ(a.nv[0], weight);
}

TEST(Mc47, IdenticalRowsFormOneSupervariable) {
  // Variables 2 and 3 have the same neighbours {1, 4} and are adjacent.
  const Amd a = runMc47(5, {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}, {4, 5}}, -1, 5);
  EXPECT_EQ(std::abs(a.elen[1] - a.elen[2]), 1);
  const int principal = a.nv[1] != 0 ? 2 : 3, merged = 5 - principal;
  EXPECT_EQ(a.nv[sz(merged - 1)], 0);
  EXPECT_GT(a.elen[sz(principal - 1)], a.elen[sz(merged - 1)]);  // principal last
}

TEST(Mc47, TightWorkspaceCompresses) {
  // 2D grid, only N free places after the lists: the ordering compresses
  // as often as it needs and still returns a permutation.
  const int nx = 12, n = nx * nx;
  std::vector<std::pair<int, int>> pairs;
  for (int j = 0; j < nx; ++j)
    for (int i = 0; i < nx; ++i) {
      if (i + 1 < nx) pairs.push_back({j * nx + i + 1, j * nx + i + 2});
      if (j + 1 < nx) pairs.push_back({j * nx + i + 1, (j + 1) * nx + i + 1});
    }
  const Amd a = runMc47(n, pairs, 1, n);
  EXPECT_GT(a.info[0], 0);
  std::vector<int> seen(sz(n + 1), 0);
  for (int64_t v : a.last) {
    ASSERT_GE(v, 1);
    ASSERT_LE(v, n);
    EXPECT_EQ(seen[sz(v)]++, 0);
  }
}

TEST(Mc34, ExpandsTheLowerTriangle) {
  {
    int64_t n = 3, colst[4] = {1, 2, 3, 4}, rows[6] = {1, 2, 3}, cnt[3];
    double val[6] = {1, 2, 3};
    const int yes = 1;
    mc34ad_(&n, rows, colst, &yes, val, cnt);
    EXPECT_EQ(colst[3], 4);
    EXPECT_EQ(rows[2], 3);
  }
  int64_t n = 2, colst[3] = {1, 3, 4}, rows[6] = {1, 2, 2}, cnt[2];
  double val[6] = {11, 21, 22};
  const int yes = 1;
  mc34ad_(&n, rows, colst, &yes, val, cnt);
  const int64_t rowsExp[4] = {1, 2, 1, 2};
  const double valExp[4] = {11, 21, 21, 22};
  EXPECT_EQ(colst[0], 1);
  EXPECT_EQ(colst[1], 3);
  EXPECT_EQ(colst[2], 5);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(rows[k], rowsExp[k]);
    EXPECT_EQ(val[k], valExp[k]);
  }
}

namespace {

struct Matching {
  std::vector<int64_t> iperm;
  std::vector<double> u, v;
  int64_t num = 0;
};

// MC64 on a dense cost pattern: cost[i][j] < 0 means no entry.
Matching runMc64(const std::vector<std::vector<double>>& cost) {
  const int64_t n = int64_t(cost.size());
  std::vector<int64_t> colst(1, 1), rows;
  std::vector<double> c;
  for (int64_t j = 0; j < n; ++j) {
    for (int64_t i = 0; i < n; ++i)
      if (cost[sz(i)][sz(j)] >= 0) {
        rows.push_back(i + 1);
        c.push_back(cost[sz(i)][sz(j)]);
      }
    colst.push_back(int64_t(rows.size()) + 1);
  }
  Matching m;
  m.iperm.resize(sz(n));
  m.u.resize(sz(n));
  m.v.resize(sz(n));
  std::vector<int64_t> jperm(sz(n)), oute(sz(n)), pred(sz(n)), queue(sz(n)), hpos(sz(n));
  const int64_t ne = int64_t(rows.size());
  rows.push_back(0);
  c.push_back(0);
  mc64wd_(&n, &ne, colst.data(), rows.data(), c.data(), m.iperm.data(), &m.num, jperm.data(),
          oute.data(), pred.data(), queue.data(), hpos.data(), m.u.data(), m.v.data());
  return m;
}

}  // namespace

TEST(Mc64, EdgeCases) {
  {
    const Matching m = runMc64({{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}});
    EXPECT_EQ(m.num, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(m.iperm[sz(i)], -(i + 1));
      EXPECT_EQ(m.u[sz(i)], 0.0);
      EXPECT_EQ(m.v[sz(i)], 0.0);
    }
  }
  {
    // Row 2 empty: it stays unmatched and is paired with the free column.
    const Matching m = runMc64({{0, 1, -1}, {-1, -1, -1}, {2, -1, 0}});
    EXPECT_EQ(m.num, 2);
    EXPECT_LT(m.iperm[1], 0);
    EXPECT_EQ(m.u[1], 0.0);
  }
  {
    // Unique smallest cost of every row on the diagonal.
    const Matching m = runMc64({{0.5, 3, 4}, {2, 0.25, 9}, {7, 8, 1}});
    EXPECT_EQ(m.num, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.iperm[sz(i)], i + 1);
    EXPECT_EQ(m.u[0], 0.5);
    EXPECT_EQ(m.u[1], 0.25);
    EXPECT_EQ(m.u[2], 1.0);
    for (double v : m.v) EXPECT_EQ(v, 0.0);
  }
  {
    // A matching that needs augmenting paths: the optimum is the
    // anti-diagonal (total 3) against the diagonal (total 30).
    const Matching m = runMc64({{10, 5, 1}, {5, 10, 1}, {1, 1, 10}});
    EXPECT_EQ(m.num, 3);
    double total = 0;
    const double c[3][3] = {{10, 5, 1}, {5, 10, 1}, {1, 1, 10}};
    for (int i = 0; i < 3; ++i) total += c[i][m.iperm[sz(i)] - 1];
    EXPECT_EQ(total, 7.0);
    // Dual feasibility u_i + v_j <= c_ij, equality on the matching.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_LE(m.u[sz(i)] + m.v[sz(j)], c[i][j] + 1e-12);
  }
}
