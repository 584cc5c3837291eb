// Multistart on the Hock-Schittkowski models beside Ipopt (C interface,
// MUMPS, tol 1e-8), with the same model code for both (exact derivatives
// through the forward-mode number type of hs_models.h).
//
// Per model:
//  - ours: one solve from the standard start, then multistart with the
//    default settings (ms_seed 0) on 1 and on 8 threads;
//  - Ipopt: from the standard start, and from every start point that our
//    one-thread multistart generated (taken from the start-point routine).
// A run reaches the optimum when it returns 0 and f <= f* + 1e-6 max(1, |f*|).
// Printed: starts, what each run reached, the first of our solves that
// reached it, the first Ipopt start that did, and times; then the sums.
//
// Usage: multistart_ipopt [model ...]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hs_ipopt_util.h"
#include "hs_load_util.h"
#include "hs_models.h"
#include "zoquel.h"

namespace {

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool reaches(int rc, double f, double fstar) {
  return rc == 0 && f <= fstar + 1e-6 * std::max(1.0, std::fabs(fstar));
}

// ---- the model for both solvers ---------------------------------------------

// ---- ours ---------------------------------------------------------------------

int collect(const char* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

struct Starts {
  std::map<int, std::vector<double>> points;  // solve number -> start point
  int n = 0;
};

int recordStart(ZQ_context*, int number, double* x, const double*, void* user) {
  auto* s = static_cast<Starts*>(user);
#pragma omp critical(ms_bench_starts)
  s->points[number].assign(x, x + s->n);
  return 0;
}

struct OurRun {
  int rc = 0;
  double obj = NAN;
  std::vector<double> x;
  int starts = 0;
  int firstHit = 0;  // first solve number whose row reached f*, 0 when none
  int hits = 0;
  double seconds = 0;
  double absFeas = NAN;  // of the best result (multistart runs)
};

OurRun runOurs(const HsModel& m, int threads, Starts* starts) {
  ZQ_context* zq = nullptr;
  ZQ_new(&zq);
  std::string log;
  ZQ_set_puts_callback(zq, collect, &log);
  loadHsModel(zq, m);
  ZQ_set_int_param_by_name(zq, "outlev", threads > 0 ? 2 : 0);
  ZQ_set_int_param_by_name(zq, "numthreads", 1);
  ZQ_set_int_param_by_name(zq, "bar_maxcrossit", 0);
  ZQ_set_int_param_by_name(zq, "algorithm", 1);
  ZQ_set_int_param_by_name(zq, "maxit", 3000);
  ZQ_set_int_param_by_name(zq, "hessopt", 1);
  ZQ_set_double_param_by_name(zq, "feastol", 1e-8);
  ZQ_set_double_param_by_name(zq, "opttol", 1e-8);
  if (threads > 0) {
    ZQ_set_int_param_by_name(zq, "ms_enable", 1);
    ZQ_set_int_param_by_name(zq, "ms_seed", 0);
    ZQ_set_int_param_by_name(zq, "ms_numthreads", threads);
    if (starts) {
      starts->n = m.n;
      ZQ_set_ms_initpt_callback(zq, recordStart, starts);
    }
  }
  OurRun r;
  r.x.assign(size_t(m.n), 0.0);
  const auto t0 = std::chrono::steady_clock::now();
  ZQ_solve(zq);
  r.seconds = seconds(t0);
  ZQ_get_solution(zq, &r.rc, &r.obj, r.x.data(), nullptr);
  ZQ_get_int_param_by_name(zq, "ms_maxsolves", &r.starts);
  if (threads <= 0) {
    r.starts = 1;
  } else {
    ZQ_get_abs_feas_error(zq, &r.absFeas);
  }
  // The table rows: solve number, thread, status, objective.
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    int solve = 0, thread = 0, rc = 0;
    double f = 0;
    if (line.size() < 40 || line[0] != ' ') continue;
    if (std::sscanf(line.c_str(), "%d %d %d %lf", &solve, &thread, &rc, &f) != 4) continue;
    if (!reaches(rc, f, m.fstar)) continue;
    ++r.hits;
    if (r.firstHit == 0 || solve < r.firstHit) r.firstHit = solve;
  }
  ZQ_free(&zq);
  return r;
}

const char* mark(bool b) { return b ? "yes" : "no"; }

}  // namespace

int main(int argc, char** argv) {
  std::set<std::string> only;
  for (int a = 1; a < argc; ++a) only.insert(argv[a]);
  std::printf("| model | f* | starts | ours single | ours MS 1 thr | ours MS 8 thr | same 1/8 | our first hit | "
              "MS abs. feas. error | Ipopt single | Ipopt reached / starts | Ipopt first hit | ours MS 1 thr s | "
              "ours MS 8 thr s | Ipopt all starts s |\n");
  std::printf("|---|---:|---:|---|---|---|---|---:|---:|---|---:|---:|---:|---:|---:|\n");
  int models = 0, msReached = 0, sameCount = 0;
  double sumOurs1 = 0, sumOurs8 = 0, sumIpopt = 0;
  for (const HsModel& m : hsModels()) {
    if (!only.empty() && !only.count(m.name)) continue;
    ++models;
    const OurRun single = runOurs(m, 0, nullptr);
    Starts starts;
    const OurRun ms1 = runOurs(m, 1, &starts);
    const OurRun ms8 = runOurs(m, 8, nullptr);
    const bool same = ms1.rc == ms8.rc && std::memcmp(&ms1.obj, &ms8.obj, sizeof(double)) == 0 &&
                      std::memcmp(ms1.x.data(), ms8.x.data(), sizeof(double) * size_t(m.n)) == 0;
    const bench::HsIpoptRun ipSingle = bench::runHsIpopt(m, m.x0);
    int ipHits = 0, ipFirst = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& [number, x] : starts.points) {
      const bench::HsIpoptRun r = bench::runHsIpopt(m, x);
      if (reaches(r.status, r.obj, m.fstar)) {
        ++ipHits;
        if (ipFirst == 0) ipFirst = number;
      }
    }
    const double ipSeconds = seconds(t0);
    const bool r1 = reaches(ms1.rc, ms1.obj, m.fstar), r8 = reaches(ms8.rc, ms8.obj, m.fstar);
    msReached += r1;
    sameCount += same;
    sumOurs1 += ms1.seconds;
    sumOurs8 += ms8.seconds;
    sumIpopt += ipSeconds;
    std::printf("| %s | %.10g | %d | %s (%.8g) | %s (%.8g) | %s | %s | %d | %.1e | %s (%.8g) | %d / %zu | %d | %.3f | "
                "%.3f | %.3f |\n",
                m.name.c_str(), m.fstar, ms1.starts, mark(reaches(single.rc, single.obj, m.fstar)), single.obj,
                mark(r1), ms1.obj, mark(r8), mark(same), ms1.firstHit, ms1.absFeas,
                mark(reaches(ipSingle.status, ipSingle.obj, m.fstar)), ipSingle.obj, ipHits, starts.points.size(),
                ipFirst, ms1.seconds, ms8.seconds, ipSeconds);
    std::fflush(stdout);
  }
  std::printf("\nmultistart reached %d of %d; identical on 1 and 8 threads: %d of %d\n", msReached, models, sameCount,
              models);
  std::printf("time over the set: ours 1 thread %.3f s, ours 8 threads %.3f s, Ipopt over the same starts %.3f s "
              "(ours / Ipopt = %.2f)\n",
              sumOurs1, sumOurs8, sumIpopt, sumIpopt > 0 ? sumOurs1 / sumIpopt : NAN);
  return 0;
}
