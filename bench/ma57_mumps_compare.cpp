// Side-by-side comparison of the library's sparse LDL^T solver with the
// sequential MUMPS (symmetric indefinite, AMD ordering, no scaling on either
// side) on the same matrices: shifted 2D and 3D Laplacians with a known
// number of negative eigenvalues, and regularised saddle-point matrices
// [delta I, A^T; A, -delta I] of LP constraint matrices read from MPS files
// (exactly m negative eigenvalues for m rows). One table row per matrix:
// analysis and factorisation times (best of a few runs), fill, scaled
// residual of one solve and inertia of both solvers.
//
// Usage: ma57_mumps_compare [--small] [--repeat K] [--threads T] [--only SUBSTR]
//                           [--no-lp] [--ours-only] [--checksum] [--mps FILE]...
// Run with OMP_NUM_THREADS=1 (and --threads 1, the default) for a sequential
// comparison.
#include <cblas.h>
#include <coin/CoinMpsIO.hpp>
#include <coin/CoinPackedMatrix.hpp>
#include <dmumps_c.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/context.h"
#include "linalg/blas_table.h"
#include "linalg/ma57.h"
#include "sym_matrix_util.h"
#include "zoquel.h"

using namespace benchmat;

namespace {

// Times are process CPU seconds when everything runs on one thread (robust
// on a shared machine), wall-clock seconds otherwise.
bool gCpuTime = true;
struct Clock {
  static double now() {
    timespec ts;
    clock_gettime(gCpuTime ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
  }
};
double seconds(double a, double b) { return b - a; }
bool gChecksum = false;  // print a hash of our factors under each row

// Shift strictly between the k-th and (k+1)-th smallest distinct eigenvalue
// of a Laplacian whose eigenvalues are sums of the 1D values mu_i; returns
// the shift and the number of eigenvalues below it.
std::pair<double, int64_t> shiftBelow(const std::vector<double>& eig, size_t k) {
  std::vector<double> s = eig;
  std::sort(s.begin(), s.end());
  std::vector<double> distinct;
  for (double x : s)
    if (distinct.empty() || x > distinct.back() * (1 + 1e-12) + 1e-300) distinct.push_back(x);
  k = std::min(k, distinct.size() - 1);
  const double sigma = 0.5 * (distinct[k - 1] + distinct[k]);
  int64_t below = 0;
  for (double x : s) below += x < sigma;
  return {sigma, below};
}

std::vector<double> eig1d(int m) {
  std::vector<double> mu(static_cast<size_t>(m));
  for (int i = 1; i <= m; ++i) {
    const double s = std::sin(i * M_PI / (2.0 * (m + 1)));
    mu[size_t(i - 1)] = 4.0 * s * s;
  }
  return mu;
}

// 5-point Laplacian on an m x m grid (Dirichlet) minus sigma I, with sigma
// placed between the 12th and 13th smallest distinct eigenvalues.
Matrix laplacian2d(int m) {
  const auto mu = eig1d(m);
  std::vector<double> eig;
  eig.reserve(size_t(m) * m);
  for (double x : mu)
    for (double y : mu) eig.push_back(x + y);
  const auto [sigma, neg] = shiftBelow(eig, 12);
  Matrix s;
  s.name = "lap2d-" + std::to_string(m);
  s.n = int64_t(m) * m;
  s.expectNeg = neg;
  auto id = [&](int i, int j) { return j * m + i + 1; };
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) {
      s.add(id(i, j), id(i, j), 4.0 - sigma);
      if (i + 1 < m) s.add(id(i + 1, j), id(i, j), -1.0);
      if (j + 1 < m) s.add(id(i, j + 1), id(i, j), -1.0);
    }
  return s;
}

// 7-point Laplacian on an m^3 grid minus sigma I (sigma between the 8th and
// 9th smallest distinct eigenvalues).
Matrix laplacian3d(int m) {
  const auto mu = eig1d(m);
  std::vector<double> eig;
  eig.reserve(size_t(m) * m * m);
  for (double x : mu)
    for (double y : mu)
      for (double z : mu) eig.push_back(x + y + z);
  const auto [sigma, neg] = shiftBelow(eig, 8);
  Matrix s;
  s.name = "lap3d-" + std::to_string(m);
  s.n = int64_t(m) * m * m;
  s.expectNeg = neg;
  auto id = [&](int i, int j, int k) { return (k * m + j) * m + i + 1; };
  for (int k = 0; k < m; ++k)
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) {
        s.add(id(i, j, k), id(i, j, k), 6.0 - sigma);
        if (i + 1 < m) s.add(id(i + 1, j, k), id(i, j, k), -1.0);
        if (j + 1 < m) s.add(id(i, j + 1, k), id(i, j, k), -1.0);
        if (k + 1 < m) s.add(id(i, j, k + 1), id(i, j, k), -1.0);
      }
  return s;
}

struct Result {
  double tAnalyse = 1e300, tFactor = 1e300;
  double fill = 0.0;
  double resid = 0.0;
  int64_t neg = -1;
  uint64_t hash = 0;  // of our factors, to check that a change keeps them bit for bit
  bool ok = false;
};

uint64_t fnv1a(const void* p, size_t bytes, uint64_t h = 1469598103934665603ull) {
  const unsigned char* c = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ c[i]) * 1099511628211ull;
  return h;
}

// ---- the library's solver, with the callers' protocol -------------------
Result runOurs(const Matrix& s, int repeat, ZQ_context* zq) {
  Result res;
  double cntl[kMa57Cntl];
  int64_t icntl[kMa57Icntl], info[kMa57Info];
  double rinfo[kMa57Rinfo];
  zql_ma57id_(cntl, icntl);
  icntl[0] = icntl[1] = -1;
  icntl[5] = 2;   // minimum degree with dense rows
  icntl[7] = 1;   // restart on space shortage
  icntl[14] = 0;  // no scaling
  icntl[15] = 0;
  const int64_t n = s.n, ne = int64_t(s.a.size());
  const int64_t lkeep = 6 * n + 2 * ne + 42;
  std::vector<int64_t> keep(static_cast<size_t>(lkeep)), iwork(static_cast<size_t>(5 * n));
  std::vector<int> irn = s.irn, jcn = s.jcn;
  for (int r = 0; r < repeat; ++r) {
    const auto t0 = Clock::now();
    zql_ma57ad_(&n, &ne, irn.data(), jcn.data(), &lkeep, keep.data(), iwork.data(), icntl, info,
                rinfo);
    res.tAnalyse = std::min(res.tAnalyse, seconds(t0, Clock::now()));
    if (info[0] < 0) {
      std::fprintf(stderr, "%s: our analysis failed, INFO(1) = %lld\n", s.name.c_str(),
                   (long long)info[0]);
      return res;
    }
  }
  const int64_t k = 3 * n + 2 * ne + 1;
  int64_t lfact = std::max({k, int64_t(100000), info[8] + info[8] / 4});
  int64_t lifact = std::max({k + k / 2, int64_t(100000), info[9] + info[9] / 4});
  std::vector<double> fact(static_cast<size_t>(lfact));
  std::vector<int64_t> ifact(static_cast<size_t>(lifact));
  for (int r = 0; r < repeat; ++r) {
    zq->neg_pivot_limit = int(n);
    const auto t0 = Clock::now();
    for (;;) {
      zql_ma57bd_(&n, &ne, s.a.data(), fact.data(), &lfact, ifact.data(), &lifact, &lkeep,
                  keep.data(), iwork.data(), icntl, cntl, info, rinfo, zq);
      int64_t ic = 0, lnew = 0, e2[kMa57Info];
      if (info[0] == 10) {
        lnew = lfact + lfact / 4;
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
        break;
      }
    }
    res.tFactor = std::min(res.tFactor, seconds(t0, Clock::now()));
    if (info[0] < 0) {
      std::fprintf(stderr, "%s: our factorisation failed, INFO(1) = %lld\n", s.name.c_str(),
                   (long long)info[0]);
      return res;
    }
  }
  res.fill = double(info[13]);  // INFO(14): reals in the factors
  res.neg = info[23];           // INFO(24)
  if (gChecksum) {
    res.hash = fnv1a(fact.data(), size_t(info[14]) * sizeof(double));
    res.hash = fnv1a(ifact.data(), size_t(info[15]) * sizeof(int64_t), res.hash);
  }
  const std::vector<double> b = rightHandSide(s);
  std::vector<double> x = b, w(static_cast<size_t>(n));
  std::vector<int64_t> iw1(static_cast<size_t>(n));
  const int64_t job = 1, nrhs = 1;
  int64_t sinfo[kMa57Info];
  zql_ma57cd_(&job, &n, fact.data(), &lfact, ifact.data(), &lifact, &nrhs, x.data(), &n, w.data(),
              &n, iw1.data(), icntl, sinfo, zq);
  if (sinfo[0] < 0) return res;
  res.resid = scaledResidual(s, b, x);
  res.ok = true;
  return res;
}

// ---- MUMPS -----------------------------------------------------------------
#define ICNTL(I) icntl[(I)-1]
#define INFOG(I) infog[(I)-1]

double mumpsCount(int v) { return v < 0 ? -double(v) * 1e6 : double(v); }

Result runMumps(const Matrix& s, int repeat) {
  Result res;
  DMUMPS_STRUC_C id;
  std::memset(&id, 0, sizeof id);
  id.comm_fortran = -987654;  // USE_COMM_WORLD of the sequential stub
  id.par = 1;
  id.sym = 2;
  id.job = -1;
  dmumps_c(&id);
  id.ICNTL(1) = -1;
  id.ICNTL(2) = -1;
  id.ICNTL(3) = -1;
  id.ICNTL(4) = 0;
  id.ICNTL(7) = 0;   // AMD
  id.ICNTL(8) = 0;   // no scaling (as ours)
  id.ICNTL(13) = 1;  // no parallel root: inertia of every pivot counted
  id.ICNTL(14) = 50;
  std::vector<int> irn = s.irn, jcn = s.jcn;
  std::vector<double> a = s.a;
  id.n = int(s.n);
  id.nnz = int64_t(s.a.size());
  id.irn = irn.data();
  id.jcn = jcn.data();
  id.a = a.data();
  bool ok = true;
  for (int r = 0; r < repeat && ok; ++r) {
    id.job = 1;
    const auto t0 = Clock::now();
    dmumps_c(&id);
    res.tAnalyse = std::min(res.tAnalyse, seconds(t0, Clock::now()));
    ok = id.INFOG(1) >= 0;
  }
  // Delayed pivots can exceed the workspace forecast by the analysis
  // (-8, -9): the relaxation is raised and the run repeated, untimed.
  for (int r = 0, retries = 0; r < repeat && ok;) {
    id.job = 2;
    const auto t0 = Clock::now();
    dmumps_c(&id);
    const double t = seconds(t0, Clock::now());
    if ((id.INFOG(1) == -8 || id.INFOG(1) == -9) && retries < 8) {
      if (std::getenv("ZQ_COMPARE_DEBUG"))
        std::fprintf(stderr, "%s: MUMPS %d %d with ICNTL(14) = %d, INFOG(9) = %d INFOG(26) = %d\n",
                     s.name.c_str(), id.INFOG(1), id.INFOG(2), id.ICNTL(14), id.INFOG(9), id.INFOG(26));
      // A forecast far off (many delayed pivots) is met by a fixed budget
      // of working memory in MB after a few doublings.
      if (retries >= 3)
        id.ICNTL(23) = std::max(2000, 2 * id.ICNTL(23));
      else
        id.ICNTL(14) *= 2;
      ++retries;
      continue;
    }
    ok = id.INFOG(1) >= 0;
    res.tFactor = std::min(res.tFactor, t);
    ++r;
  }
  if (ok) {
    res.fill = mumpsCount(id.INFOG(29));  // entries in the factors
    res.neg = id.INFOG(12);
    const std::vector<double> b = rightHandSide(s);
    std::vector<double> x = b;
    id.rhs = x.data();
    id.nrhs = 1;
    id.lrhs = id.n;
    id.job = 3;
    dmumps_c(&id);
    ok = id.INFOG(1) >= 0;
    if (ok) res.resid = scaledResidual(s, b, x);
  }
  if (!ok)
    std::fprintf(stderr, "%s: MUMPS failed, INFOG(1) = %d INFOG(2) = %d\n", s.name.c_str(),
                 id.INFOG(1), id.INFOG(2));
  res.ok = ok;
  id.job = -2;
  dmumps_c(&id);
  return res;
}

// Fewer repetitions for the large cases so the table stays quick.
int repeatsFor(const Matrix& s, int repeat) {
  if (s.a.size() > 800000) return std::min(repeat, 2);
  return repeat;
}

void printHeader() {
  std::printf("%-16s %8s %9s | %8s %8s %8s %8s %6s | %10s %10s %5s | %8s %8s | %7s %7s %7s %s\n",
              "matrix", "n", "nnz", "anaOurs", "anaMum", "factOurs", "factMum", "ratio",
              "fillOurs", "fillMum", "ratio", "resOurs", "resMum", "negOurs", "negMum",
              "expect", "agree");
}

struct Totals {
  int rows = 0, inertiaAgree = 0, lap2dRows = 0, lap2dWithin = 0;
};

void report(const Matrix& s, int repeat, ZQ_context* zq, bool oursOnly, Totals& tot) {
  const int rep = repeatsFor(s, repeat);
  const Result o = runOurs(s, rep, zq);
  const Result m = oursOnly ? Result{} : runMumps(s, rep);
  const double ratio = m.ok ? o.tFactor / m.tFactor : 0.0;
  const bool agree = o.ok && m.ok && o.neg == m.neg && (s.expectNeg < 0 || o.neg == s.expectNeg);
  std::printf(
      "%-16s %8lld %9zu | %8.4f %8.4f %8.4f %8.4f %6.2f | %10.4g %10.4g %5.2f | %8.1e %8.1e | "
      "%7lld %7lld %7lld %s\n",
      s.name.c_str(), (long long)s.n, s.a.size(), o.tAnalyse, m.ok ? m.tAnalyse : 0.0, o.tFactor,
      m.ok ? m.tFactor : 0.0,
      ratio, o.fill, m.fill, m.fill > 0 ? o.fill / m.fill : 0.0, o.resid, m.resid,
      (long long)o.neg, (long long)m.neg, (long long)s.expectNeg, agree ? "yes" : "NO");
  if (gChecksum) std::printf("  factors %016llx\n", (unsigned long long)o.hash);
  std::fflush(stdout);
  ++tot.rows;
  tot.inertiaAgree += agree;
  if (s.name.rfind("lap2d", 0) == 0) {
    ++tot.lap2dRows;
    tot.lap2dWithin += ratio <= 1.5;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool small = false, lp = true, oursOnly = false;
  int repeat = 3, threads = 1;
  std::string only;
  std::vector<std::string> extraMps;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--small") {
      small = true;
    } else if (arg == "--checksum") {
      gChecksum = true;  // hash of our factors under each row
    } else if (arg == "--ours-only") {
      oursOnly = true;  // for profiling our solver alone
    } else if (arg == "--no-lp") {
      lp = false;
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--threads" && i + 1 < argc) {
      threads = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--mps" && i + 1 < argc) {
      extraMps.push_back(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--small] [--repeat K] [--threads T] [--only SUBSTR] [--no-lp] "
                   "[--ours-only] [--checksum] [--mps FILE]...\n",
                   argv[0]);
      return 2;
    }
  }
  openblas_set_num_threads(threads);
  omp_set_num_threads(threads);
  gCpuTime = threads == 1 && omp_get_max_threads() == 1;

  ZQ_context* zq = ZQL_new();
  int choice = 1;
  initBlasLapack(zq, &choice, nullptr, &zq->blas_initialized, &zq->blas_table);
  zq->eff.blasoption = choice;
  std::printf("BLAS layer option %d, OpenBLAS threads %d, OpenMP threads %d, best of %d runs\n",
              zq->eff.blasoption, openblas_get_num_threads(), omp_get_max_threads(), repeat);
  std::printf("times in %s seconds; fill = reals in the factors (ours INFO(14), MUMPS INFOG(29));\n"
              "res = ||b-Ax||/(||A|| ||x||+||b||); neg = negative eigenvalues (ours INFO(24), "
              "MUMPS INFOG(12))\n",
              gCpuTime ? "CPU" : "wall-clock");
  printHeader();

  Totals tot;
  auto wanted = [&](const std::string& name) {
    return only.empty() || name.find(only) != std::string::npos;
  };
  const std::vector<int> m2 = small ? std::vector<int>{50, 100, 150}
                                    : std::vector<int>{100, 200, 316, 447};
  const std::vector<int> m3 = small ? std::vector<int>{10, 15, 20}
                                    : std::vector<int>{20, 30, 40, 50};
  for (int m : m2)
    if (wanted("lap2d-" + std::to_string(m))) report(laplacian2d(m), repeat, zq, oursOnly, tot);
  for (int m : m3)
    if (wanted("lap3d-" + std::to_string(m))) report(laplacian3d(m), repeat, zq, oursOnly, tot);

  std::vector<std::string> files = extraMps;
  if (lp) {
    for (const std::string& dir : {std::string("/usr/share/coin/Data/Sample"), benchDataDir("lp")}) {
      std::error_code ec;
      std::vector<std::string> here;
      for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".mps") here.push_back(e.path().string());
      std::sort(here.begin(), here.end());
      files.insert(files.end(), here.begin(), here.end());
    }
  }
  std::set<std::string> seen;
  const int64_t smallLimit = 5000;
  for (const std::string& f : files) {
    const std::string stem = std::filesystem::path(f).stem().string();
    if (!seen.insert(stem).second || !wanted("lp:" + stem)) continue;
    Matrix s;
    if (!saddleFromMps(f, 1e-4, s)) {
      std::printf("%-16s skipped (not read)\n", ("lp:" + stem).c_str());
      continue;
    }
    if (small && s.n > smallLimit) continue;
    report(s, repeat, zq, oursOnly, tot);
  }
  std::printf("\n%d matrices: inertia agrees on %d; 2D Laplacians within 1.5x of MUMPS: %d of %d\n",
              tot.rows, tot.inertiaAgree, tot.lap2dWithin, tot.lap2dRows);
  endBlasLapack(&zq->blas_initialized, &zq->blas_table);
  ZQL_free(&zq);
  return 0;
}
