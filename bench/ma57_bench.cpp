// Speed of the sparse LDL^T solver: analysis, factorisation and solve on a
// 3D Laplacian (shifted to be indefinite) and on a saddle-point matrix, with
// the arrays sized once from the analysis and reused across iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/context.h"
#include "linalg/ma57.h"
#include "zoquel.h"

namespace {

// Symmetric matrix as triplets with 1-based indices. Both generators store one triangle only, row
// >= column, so each off-diagonal coupling is added once.
struct Coo {
  int64_t n = 0;
  std::vector<int> irn, jcn;
  std::vector<double> a;
  void add(int i, int j, double v) {
    irn.push_back(i);
    jcn.push_back(j);
    a.push_back(v);
  }
};

// The smallest eigenvalue of the unshifted matrix is 12 sin^2(pi / (2(m + 1))), about 0.067 for m
// = 20, so a shift of 0.5 makes some eigenvalues negative while the largest stay positive.
Coo laplacian3d(int m, double shift) {
  Coo s;
  s.n = int64_t(m) * m * m;
  // Numbers the points with i running fastest; for m = 20 the last point (19, 19, 19) gets (19 *
  // 20 + 19) * 20 + 20 = 8000 = n.
  auto id = [&](int i, int j, int k) { return (k * m + j) * m + i + 1; };
  for (int k = 0; k < m; ++k)
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) {
        s.add(id(i, j, k), id(i, j, k), 6.0 - shift);
        if (i + 1 < m) s.add(id(i + 1, j, k), id(i, j, k), -1.0);
        if (j + 1 < m) s.add(id(i, j + 1, k), id(i, j, k), -1.0);
        if (k + 1 < m) s.add(id(i, j, k + 1), id(i, j, k), -1.0);
      }
  return s;
}

// [H + delta I, J^T; J, 0]: H a 2D Laplacian on n = g*g variables, J with m
// rows coupling a few neighbouring grid points each (full row rank through a
// nonzero "diagonal"), as the constraints of a discretised control problem.
Coo saddlePoint(int g, int m, double delta) {
  Coo s;
  const int n = g * g;
  s.n = n + m;
  auto id = [&](int i, int j) { return j * g + i + 1; };
  for (int j = 0; j < g; ++j)
    for (int i = 0; i < g; ++i) {
      s.add(id(i, j), id(i, j), 4.0 + delta);
      if (i + 1 < g) s.add(id(i + 1, j), id(i, j), -1.0);
      if (j + 1 < g) s.add(id(i, j + 1), id(i, j), -1.0);
    }
  // The fixed seed gives the same matrix on every run, so timings stay comparable.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> near(-2, 2);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Spreads the constraints over the grid: g = 150 and m = 7500 give 22500 / 7500 = 3, so rows 1,
  // 2, 3 sit at points 0, 3, 6. The inner max avoids division by zero, the outer one keeps the
  // stride at least 1 when m > n.
  const int stride = std::max(1, n / std::max(m, 1));
  for (int r = 1; r <= m; ++r) {
    const int c = ((r - 1) * stride) % n;  // grid point of the constraint
    const int ci = c % g, cj = c / g;
    // Lies between 0.5 and 1.5, hence never zero.
    s.add(n + r, c + 1, 1.0 + 0.5 * u(rng));
    for (int k = 0; k < 4; ++k) {
      const int i = std::clamp(ci + near(rng), 0, g - 1), j = std::clamp(cj + near(rng), 0, g - 1);
      // Skipping the row's own point keeps that coefficient unchanged. Two draws may still hit the
      // same neighbour, so a position can occur twice in the triplets.
      if (id(i, j) != c + 1) s.add(n + r, id(i, j), u(rng));
    }
  }
  return s;
}

// The callers' protocol, with the arrays kept between iterations.
struct Solver {
  // Owned here and freed in the destructor, so a Solver must not be copied.
  ZQ_context* zq = ZQL_new();
  double cntl[kMa57Cntl];
  int64_t icntl[kMa57Icntl], info[kMa57Info];
  double rinfo[kMa57Rinfo];
  std::vector<int64_t> keep, iwork, ifact, perm, iw1;
  std::vector<double> fact, w, rhs;
  int64_t n = 0, ne = 0, lkeep = 0, lfact = 0, lifact = 0;

  explicit Solver(int64_t scaling) {
    zql_ma57id_(cntl, icntl);
    // The overrides must follow zql_ma57id_, which fills in the defaults.
    icntl[0] = icntl[1] = -1;
    icntl[5] = 2;
    // Makes a space shortage come back as code 10 or 11, which factorise() answers by growing an
    // array and resuming.
    icntl[7] = 1;
    icntl[14] = scaling;
  }
  ~Solver() { ZQL_free(&zq); }

  void analyse(Coo& s) {
    n = s.n;
    ne = int64_t(s.a.size());
    lkeep = 6 * n + 2 * ne + 42;
    keep.resize(size_t(lkeep));
    iwork.resize(size_t(5 * n));
    zql_ma57ad_(&n, &ne, s.irn.data(), s.jcn.data(), &lkeep, keep.data(), iwork.data(), icntl,
                info, rinfo);
    const int64_t k = 3 * n + 2 * ne + 1;
    // Takes the forecast of the analysis plus a quarter, with lower bounds. For n = 8000 and ne =
    // 30800, k is 85601, so the floor of 100000 applies here, while k + k / 2 = 128401 exceeds it
    // for lifact.
    lfact = std::max({k, int64_t(100000), info[8] + info[8] / 4});
    lifact = std::max({k + k / 2, int64_t(100000), info[9] + info[9] / 4});
    fact.resize(size_t(lfact));
    ifact.resize(size_t(lifact));
    perm.resize(size_t(5 * n));
  }

  void factorise(const Coo& s) {
    // A matrix of order n has at most n negative eigenvalues, so indefiniteness alone cannot
    // exceed this limit.
    zq->neg_pivot_limit = int(n);
    for (;;) {
      zql_ma57bd_(&n, &ne, s.a.data(), fact.data(), &lfact, ifact.data(), &lifact, &lkeep,
                  keep.data(), perm.data(), icntl, cntl, info, rinfo, zq);
      int64_t ic = -1, lnew = 0, e2[2];
      if (info[0] == 10) {
        ic = 0;
        lnew = lfact + lfact / 4;
        // resize keeps the partial factors, and zql_ma57ed_ then rearranges them in place from the
        // old length to the new one. lfact must therefore hold the old length until that call
        // returns.
        fact.resize(size_t(lnew));
        zql_ma57ed_(&n, &ic, keep.data(), fact.data(), &lfact, fact.data(), &lnew, ifact.data(),
                    &lifact, ifact.data(), &lifact, e2);
        lfact = lnew;
      } else if (info[0] == 11) {
        ic = 1;
        lnew = lifact + lifact / 4;
        ifact.resize(size_t(lnew));
        zql_ma57ed_(&n, &ic, keep.data(), fact.data(), &lfact, fact.data(), &lfact, ifact.data(),
                    &lifact, ifact.data(), &lnew, e2);
        lifact = lnew;
      } else {
        return;
      }
    }
  }

  void solve() {
    // The solve overwrites rhs with the solution, so it is refilled each time.
    rhs.assign(size_t(n), 1.0);
    w.resize(size_t(n));
    iw1.resize(size_t(n));
    const int64_t job = 1, nrhs = 1;
    // Kept apart from info, whose factorisation figures run() reads afterwards.
    int64_t sinfo[kMa57Info];
    zql_ma57cd_(&job, &n, fact.data(), &lfact, ifact.data(), &lifact, &nrhs, rhs.data(), &n,
                w.data(), &n, iw1.data(), icntl, sinfo, zq);
  }
};

void run(benchmark::State& state, Coo s, int64_t scaling) {
  // Built outside the timed loop, so later iterations reuse the storage allocated in the first.
  Solver sv(scaling);
  for (auto _ : state) {
    sv.analyse(s);
    sv.factorise(s);
    sv.solve();
    benchmark::DoNotOptimize(sv.rhs.data());
  }
  state.counters["n"] = double(s.n);
  state.counters["neg"] = double(sv.info[23]);
  state.counters["maxfront"] = double(sv.info[20]);
  state.counters["factor_reals"] = double(sv.info[13]);
}

void BM_Laplacian3d(benchmark::State& state) {
  run(state, laplacian3d(int(state.range(0)), 0.5), state.range(1));
}
// The arguments are grid size and scaling; the last two cases differ in scaling only.
BENCHMARK(BM_Laplacian3d)->Args({20, 0})->Args({30, 0})->Args({30, 1})->Unit(benchmark::kMillisecond);

void BM_SaddlePoint(benchmark::State& state) {
  const int g = int(state.range(0));
  run(state, saddlePoint(g, g * g / 3, 1e-6), state.range(1));
}
BENCHMARK(BM_SaddlePoint)->Args({150, 0})->Args({150, 1})->Unit(benchmark::kMillisecond);

// Factorisation alone (analysis done once), the step the interior-point
// iteration repeats.
void BM_RefactoriseLaplacian3d(benchmark::State& state) {
  Coo s = laplacian3d(int(state.range(0)), 0.5);
  Solver sv(0);
  // Its keep array serves every factorisation below, and any growth of fact or ifact persists
  // because the sizes are not reset.
  sv.analyse(s);
  for (auto _ : state) {
    sv.factorise(s);
    benchmark::DoNotOptimize(sv.fact.data());
  }
}
BENCHMARK(BM_RefactoriseLaplacian3d)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
