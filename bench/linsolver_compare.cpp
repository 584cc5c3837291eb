// The linear solvers of the barrier systems against MUMPS called directly,
// on the regularised KKT matrices of the benchmark LP and QP files:
// [delta I, A^T; A, -delta I] of every MPS file (benchmark data and the
// CoinUtils samples) and [Q + delta I, A^T; A, -delta I] of every QPS file,
// delta 1e-4, each with exactly m negative eigenvalues. Codes 4 (N < 10,000),
// 5 and 6 (AMD ordering) run with the barrier's controls: analysis once,
// then factorisation and one solve, timed against the same with MUMPS
// (symmetric indefinite, AMD, no scaling). Then the dense front rate of the
// library's MA57 against OpenBLAS dgemm: one fully summed random front of
// order 2000 and 4000 (and 1000 without --quick), on one thread and on
// --threads T, each timed by the wall clock against one dgemm of the same
// order on as many threads.
//
// Usage: linsolver_compare [--quick] [--only SUBSTR] [--fronts] [--threads T]
//                          [--front-reps R]
// The matrices run on one thread, best of 3 runs, process CPU seconds.
// --quick: N <= 5,000, one run of each matrix. --fronts: the front rate
// only. T defaults to 4; R (best of R front runs, each beside a DGEMM run)
// to 3.
#include <cblas.h>
#include <dmumps_c.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/context.h"
#include "linalg/linsys_work.h"
#include "linalg/blas_table.h"
#include "interior/linsys/outside_solvers.h"
#include "linalg/ma27.h"
#include "linalg/ma57.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "sym_matrix_util.h"
#include "zoquel.h"

using namespace benchmat;

namespace {

double cpuNow() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}
double wallNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Run {
  bool ok = false;
  double t = 1e300;  // factorisation + one solve, best of the runs
  int64_t neg = -1;
  double res = 1.0;
};

// ---- MUMPS called directly ---------------------------------------------------
Run runMumps(const Matrix& s, const std::vector<double>& b, int reps) {
  Run r;
  DMUMPS_STRUC_C id{};
  id.comm_fortran = -987654;
  id.par = 1;
  id.sym = 2;
  id.job = -1;
  dmumps_c(&id);
  id.icntl[0] = id.icntl[1] = id.icntl[2] = -1;
  id.icntl[3] = 0;
  id.icntl[6] = 0;  // AMD
  id.icntl[7] = 0;  // no scaling
  std::vector<int> irn(s.irn), jcn(s.jcn);
  std::vector<double> a(s.a), x;
  id.n = int(s.n);
  id.nnz = int64_t(a.size());
  id.irn = irn.data();
  id.jcn = jcn.data();
  id.a = a.data();
  id.job = 1;
  dmumps_c(&id);
  if (id.infog[0] >= 0) {
    for (int k = 0; k < reps; ++k) {
      x = b;
      const double t0 = cpuNow();
      // A working-space shortage is cured as the library's adapter does.
      for (id.job = 2, dmumps_c(&id); id.infog[0] == -8 || id.infog[0] == -9; dmumps_c(&id))
        id.icntl[13] = id.icntl[13] * 2 + 20;
      id.rhs = x.data();
      id.nrhs = 1;
      id.lrhs = id.n;
      id.job = 3;
      dmumps_c(&id);
      r.t = std::min(r.t, cpuNow() - t0);
    }
    r.ok = id.infog[0] >= 0;
    r.neg = id.infog[11];
    r.res = scaledResidual(s, b, x);
  }
  id.job = -2;
  dmumps_c(&id);
  return r;
}

// ---- code 4 -------------------------------------------------------------------
Run runMa27(ZQ_context* zq, const Matrix& s, const std::vector<double>& b, int reps) {
  Run r;
  ZqLinSysWork ws{};
  zq->tail.linsys[kLinsysKktBarrier - 1] = &ws;
  int64_t icntl[kMa27Icntl], info[kMa27Info] = {};
  double cntl[kMa27Cntl], ops = 0;
  zql_ma27id_(icntl, cntl);
  icntl[0] = icntl[1] = 0;
  cntl[0] = std::max(zq->opt.linsolver_pivottol, 2.220446049250313e-16);
  const int64_t n = s.n, nz = int64_t(s.a.size());
  int64_t liw = std::max<int64_t>(100000, 2 * nz + 3 * n + 1 + (2 * nz + 3 * n + 1) / 2);
  std::vector<int64_t> iwa(static_cast<size_t>(liw)), ikeep(size_t(3 * n)), iw1(size_t(2 * n));
  int64_t nsteps = 0, maxfrt = 0, iflag = 0;
  zql_ma27ad_(&n, &nz, s.irn.data(), s.jcn.data(), iwa.data(), &liw, ikeep.data(), iw1.data(),
              &nsteps, &iflag, icntl, cntl, info, &ops);
  if (info[0] >= 0) {
    const int64_t liw0 = info[5] + info[5] / 4, la0 = info[4] + info[4] / 4;
    std::vector<double> x, w;
    std::vector<int64_t> iwk;
    for (int k = 0; k < reps; ++k) {
      zql_malloc_hslint(zq, &ws.iw, liw0);
      zql_malloc_double(zq, &ws.a, la0);
      ws.liw = liw0;
      ws.la = la0;
      x = b;
      const double t0 = cpuNow();
      std::copy(s.a.begin(), s.a.end(), ws.a);
      zql_ma27bd_(&n, &nz, s.irn.data(), s.jcn.data(), ws.a, &ws.la, ws.iw, &ws.liw, ikeep.data(),
                  &nsteps, &maxfrt, iw1.data(), icntl, cntl, info, zq, kLinsysKktBarrier);
      w.resize(size_t(std::max<int64_t>(maxfrt, 1)));
      iwk.resize(static_cast<size_t>(nsteps));
      int64_t sinfo[kMa27Info];
      zql_ma27cd_(&n, ws.a, &ws.la, ws.iw, &ws.liw, w.data(), &maxfrt, x.data(), iwk.data(),
                  &nsteps, icntl, sinfo);
      r.t = std::min(r.t, cpuNow() - t0);
      r.neg = info[14];
      r.ok = info[0] >= 0;
      zql_free_hslint(&ws.iw);
      zql_free_double(&ws.a);
    }
    r.res = scaledResidual(s, b, x);
  }
  zq->tail.linsys[kLinsysKktBarrier - 1] = nullptr;
  return r;
}

// Work storage of the library's allocator, zero-filled when made.
template <class T>
class ScratchArray {
 public:
  ScratchArray(ZQ_context* zq, int64_t n) : zq_(zq) { resize(n); }
  ~ScratchArray() { release(&p_); }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  void resize(int64_t n) {
    const int64_t old = n_;
    alloc(&p_, n);
    if (n > old) std::memset(p_ + old, 0, size_t(n - old) * sizeof(T));
    n_ = n;
  }
  T* data() { return p_; }

 private:
  void alloc(double** p, int64_t n) { zql_malloc_scratch_double(zq_, p, n); }
  void alloc(int64_t** p, int64_t n) { zql_malloc_scratch_hslint(zq_, p, n); }
  static void release(double** p) { zql_free_double(p); }
  static void release(int64_t** p) { zql_free_hslint(p); }
  ZQ_context* zq_;
  T* p_ = nullptr;
  int64_t n_ = 0;
};

// ---- code 5 -------------------------------------------------------------------
// With TOUT the best wall time of the factorisations goes there; AFTER, when
// given, runs after each of them (untimed).
Run runMa57(ZQ_context* zq, const Matrix& s, const std::vector<double>& b, int reps,
            bool quasiDefinite, double* tOut = nullptr,
            const std::function<void()>& after = nullptr) {
  Run r;
  double cntl[kMa57Cntl], rinfo[kMa57Rinfo];
  int64_t icntl[kMa57Icntl], info[kMa57Info];
  zql_ma57id_(cntl, icntl);
  icntl[0] = icntl[1] = -1;
  icntl[5] = 2;
  if (quasiDefinite) icntl[6] = 3;  // LP and QP: no pivoting
  icntl[7] = 1;
  icntl[8] = 3;
  icntl[14] = 0;
  icntl[15] = 0;
  cntl[0] = zq->opt.linsolver_pivottol;
  const int64_t n = s.n, ne = int64_t(s.a.size());
  int64_t lkeep = 2 * ne + 42 + 6 * n;
  std::vector<int64_t> keep(static_cast<size_t>(lkeep)), iwork(size_t(5 * n)), perm(size_t(5 * n));
  std::vector<int> irn(s.irn), jcn(s.jcn);
  zql_ma57ad_(&n, &ne, irn.data(), jcn.data(), &lkeep, keep.data(), iwork.data(), icntl, info,
              rinfo);
  if (info[0] < 0) return r;
  const int64_t kk = 2 * ne + 1 + 3 * n;
  int64_t lfact0 = std::max<int64_t>(100000, kk), lifact0 = std::max<int64_t>(100000, kk + kk / 2);
  if (lfact0 < info[8]) lfact0 = info[8] + info[8] / 4;
  if (lifact0 < info[9]) lifact0 = info[9] + info[9] / 4;
  std::vector<double> x, w(static_cast<size_t>(n));
  std::vector<int64_t> iw1(static_cast<size_t>(n));
  // The factor storage as the interior point's linear systems hold it: the
  // library's work storage, kept (and grown) across factorisations. Its pages
  // are touched here, outside the timed calls.
  int64_t lfact = lfact0, lifact = lifact0;
  ScratchArray<double> fact(zq, lfact);
  ScratchArray<int64_t> ifact(zq, lifact);
  for (int k = 0; k < reps; ++k) {
    x = b;
    const double t0 = tOut ? wallNow() : cpuNow();
    zq->neg_pivot_limit = int(n + 1);
    for (int tries = 0; tries < 60; ++tries) {
      zql_ma57bd_(&n, &ne, s.a.data(), fact.data(), &lfact, ifact.data(), &lifact, &lkeep,
                  keep.data(), perm.data(), icntl, cntl, info, rinfo, zq);
      const int64_t c = info[0];
      if (c == -3 || c == 10) {
        const int64_t m = c == -3 ? std::max(lfact, info[16]) : lfact, lnew = m + m / 4;
        fact.resize(lnew);
        int64_t ic = 0, i2[2];
        zql_ma57ed_(&n, &ic, keep.data(), fact.data(), &lfact, fact.data(), &lnew, ifact.data(),
                    &lifact, ifact.data(), &lifact, i2);
        lfact = lnew;
        continue;
      }
      if (c == -4 || c == 11) {
        const int64_t m = c == -4 ? std::max(lifact, info[17]) : lifact, lnew = m + m / 4;
        ifact.resize(lnew);
        int64_t ic = 1, i2[2];
        zql_ma57ed_(&n, &ic, keep.data(), fact.data(), &lfact, fact.data(), &lfact, ifact.data(),
                    &lifact, ifact.data(), &lnew, i2);
        lifact = lnew;
        continue;
      }
      break;
    }
    r.ok = info[0] >= 0;
    r.neg = info[23];
    if (!tOut) {
      int64_t job = 1, nrhs = 1, lrhs = n, lw = n, sinfo[kMa57Info];
      zql_ma57cd_(&job, &n, fact.data(), &lfact, ifact.data(), &lifact, &nrhs, x.data(), &lrhs,
                  w.data(), &lw, iw1.data(), icntl, sinfo, zq);
    }
    r.t = std::min(r.t, (tOut ? wallNow() : cpuNow()) - t0);
    if (after) after();
  }
  if (tOut) *tOut = r.t;
  else r.res = scaledResidual(s, b, x);
  return r;
}

// ---- code 6 -------------------------------------------------------------------
Run runCode6(ZQ_context* zq, const Matrix& s, const std::vector<double>& b, int reps) {
  Run r;
  std::map<std::pair<int, int>, double> cols;  // (column, row)
  for (size_t k = 0; k < s.a.size(); ++k) cols[{s.jcn[k], s.irn[k]}] += s.a[k];
  const int n = int(s.n);
  std::vector<int64_t> start(size_t(n) + 1, 0), row;
  std::vector<double> val;
  for (const auto& [cr, v] : cols) {
    ++start[size_t(cr.first)];
    row.push_back(cr.second);
    val.push_back(v);
  }
  for (int j = 0; j < n; ++j) start[size_t(j) + 1] += start[size_t(j)];
  for (int64_t& v : start) ++v;
  ZqLinSysWork ws{};
  zq->opt.linsolver_ordering = optWord("linsolver_ordering", "amd");
  pardisoSetDefaults(zq, &ws, 1);
  pardisoCall(zq, &ws, 11, n, start.data(), row.data(), nullptr, nullptr);
  std::vector<double> x;
  for (int k = 0; k < reps; ++k) {
    x = b;
    const double t0 = cpuNow();
    const int64_t err = pardisoCall(zq, &ws, 22, n, start.data(), row.data(), val.data(), nullptr);
    pardisoCall(zq, &ws, 33, n, start.data(), row.data(), val.data(), x.data());
    r.t = std::min(r.t, cpuNow() - t0);
    r.ok = err == 0;
    r.neg = ws.pardiso.iparm[22];
  }
  r.res = scaledResidual(s, b, x);
  pardisoCall(zq, &ws, -1, n, nullptr, nullptr, nullptr, nullptr);
  return r;
}

// ---- front rate ------------------------------------------------------------------
// Rate of the factorisation of a dense front (n^3/3 flops) over the rate of
// dgemm (2 n^3); both rates in Gflop/s in RATES.
double frontRate(ZQ_context* zq, int n, int threads, int reps, double rates[2]) {
  openblas_set_num_threads(threads);
  omp_set_num_threads(threads);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Matrix s;
  s.n = n;
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) s.add(i, j, u(gen));
  std::vector<double> b(size_t(n), 1.0);
  std::vector<double> A(size_t(n) * n), B(size_t(n) * n), C(size_t(n) * n, 0.0);
  for (double& v : A) v = u(gen);
  for (double& v : B) v = u(gen);
  auto product = [&] {
    cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, A.data(), n, B.data(), n,
                0.0, C.data(), n);
  };
  // The first product starts the back end's threads and buffers: it is not
  // timed. Then the factorisations, into the same storage as an interior
  // point's iterations, each followed by a product, so that both see the
  // same state of the machine; the best of each counts.
  product();
  double t = 0.0, tg = 1e300;
  runMa57(zq, s, b, std::max(reps, 2), false, &t, [&] {
    const double t0 = wallNow();
    product();
    tg = std::min(tg, wallNow() - t0);
  });
  const double nn = double(n);
  const double rate = (nn * nn * nn / 3.0) / t, gemm = 2.0 * nn * nn * nn / tg;
  openblas_set_num_threads(1);
  omp_set_num_threads(1);
  rates[0] = rate * 1e-9;
  rates[1] = gemm * 1e-9;
  return rate / gemm;
}

struct Tally {
  int ok = 0, total = 0;
  double logSum = 0.0;
  int timed = 0;
  void add(const Run& r, int64_t m, double tMumps) {
    ++total;
    if (r.ok && r.neg == m) ++ok;
    if (r.ok && tMumps > 0 && tMumps < 1e299) {
      logSum += std::log(std::max(r.t, 1e-7) / std::max(tMumps, 1e-7));
      ++timed;
    }
  }
  double geomean() const { return timed ? std::exp(logSum / timed) : 0.0; }
};

std::vector<std::string> filesIn(const std::string& dir, const std::set<std::string>& exts) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (exts.count(ext)) out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, frontsOnly = false;
  std::string only;
  int threads = 4, frontReps = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      quick = true;
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--fronts") {
      frontsOnly = true;
    } else if (a == "--threads" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      threads = std::atoi(argv[++i]);
    } else if (a == "--front-reps" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      frontReps = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--quick] [--only SUBSTR] [--fronts] [--threads T] "
                   "[--front-reps R]\n",
                   argv[0]);
      return 2;
    }
  }
  openblas_set_num_threads(1);
  omp_set_num_threads(1);
  const int reps = quick ? 1 : 3;
  const int64_t limit = quick ? 5000 : INT64_MAX;
  ZQ_context* zq = ZQL_new();
  zq->growth_divisor = 4;
  int choice = 1;  // the linked OpenBLAS behind the BLAS layer, as a solve sets it up
  initBlasLapack(zq, &choice, nullptr, &zq->blas_initialized, &zq->blas_table);
  zq->eff.blasoption = choice;

  struct Source {
    std::string path;
    bool quadratic;
  };
  std::vector<Source> sources;
  std::set<std::string> seen;
  for (const std::string& dir : {benchDataDir("lp"), std::string("/usr/share/coin/Data/Sample")})
    for (const std::string& f : filesIn(dir, {".mps"}))
      if (seen.insert(std::filesystem::path(f).stem().string()).second) sources.push_back({f, false});
  for (const std::string& f : filesIn(benchDataDir("qp"), {".qps"})) sources.push_back({f, true});

  if (!frontsOnly)
    std::printf("%-22s %7s %7s | %9s | %8s %5s %7s | %8s %5s %7s | %8s %5s %7s\n", "matrix",
                "n", "m", "mumps s", "ma27", "neg", "res", "ma57", "neg", "res", "code6", "neg",
                "res");
  Tally t27, t57, t6;
  for (const Source& src : sources) {
    if (frontsOnly) break;
    Matrix s;
    if (!saddleFromMps(src.path, 1e-4, s, src.quadratic)) continue;
    if (s.n > limit || (!only.empty() && s.name.find(only) == std::string::npos)) continue;
    const std::vector<double> b = rightHandSide(s);
    const int64_t m = s.expectNeg;
    const Run mu = runMumps(s, b, reps);
    Run r27;
    const bool with27 = s.n < 10000;
    if (with27) r27 = runMa27(zq, s, b, reps);
    const Run r57 = runMa57(zq, s, b, reps, true);
    const Run r6 = runCode6(zq, s, b, reps);
    if (with27) t27.add(r27, m, mu.t);
    t57.add(r57, m, mu.t);
    t6.add(r6, m, mu.t);
    auto ratio = [&](const Run& r) { return r.ok && mu.t > 0 ? r.t / mu.t : 0.0; };
    std::printf("%-22s %7lld %7lld | %9.4f |", s.name.c_str(), (long long)s.n, (long long)m, mu.t);
    if (with27)
      std::printf(" %8.2f %5s %7.0e |", ratio(r27), r27.neg == m ? "ok" : "BAD", r27.res);
    else
      std::printf(" %8s %5s %7s |", "-", "-", "-");
    std::printf(" %8.2f %5s %7.0e | %8.2f %5s %7.0e\n", ratio(r57), r57.neg == m ? "ok" : "BAD",
                r57.res, ratio(r6), r6.neg == m ? "ok" : "BAD", r6.res);
    std::fflush(stdout);
  }
  std::vector<int> orders = {2000, 4000};
  if (!quick) orders.insert(orders.begin(), 1000);
  std::vector<int> counts = {1};
  if (threads > 1) counts.push_back(threads);
  struct FrontCase {
    int n, threads;
    double rate;
  };
  std::vector<FrontCase> fronts;
  for (int th : counts)
    for (int n : orders) {
      double rates[2];
      const double f = frontRate(zq, n, th, frontReps > 0 ? frontReps : 3, rates);
      fronts.push_back({n, th, f});
      std::printf("front rate/DGEMM, order %d, %d thread%s: %.2f (%.1f against %.1f Gflop/s)\n",
                  n, th, th == 1 ? "" : "s", f, rates[0], rates[1]);
      std::fflush(stdout);
    }
  if (!frontsOnly) {
    std::printf("inertia: ma27 %d/%d, ma57 %d/%d, mumps %d/%d\n", t27.ok, t27.total, t57.ok,
                t57.total, t6.ok, t6.total);
    std::printf("time/MUMPS geomean: ma27 %.2f, ma57 %.2f, mumps %.2f\n", t27.geomean(),
                t57.geomean(), t6.geomean());
  }
  for (const FrontCase& f : fronts)
    if (f.n >= 2000)
      std::printf("front rate/DGEMM, %d thread%s: %.2f (order %d)\n", f.threads,
                  f.threads == 1 ? "" : "s", f.rate, f.n);
  endBlasLapack(&zq->blas_initialized, &zq->blas_table);
  ZQL_free(&zq);
  return 0;
}
