// LP instances solved by the active-set method (algorithm 3) through
// ZQ_solve, side by side with Clp's own dual simplex on the same files.
// Per instance: return code, objective, relative error against the
// catalogue (its alternative value counts), LP solves, both times (wall
// seconds of the solve call, best of 3, one thread) and their ratio.
//
// With --outside=LIB (or the stand-in library of the tests, when built) the
// same instances are also solved with act_lpsolver 2 and 3 through LIB; their
// objectives are compared with act_lpsolver 1 and their times given as
// ratios to it.
//
// Usage: lp_clp_compare [--outside=LIB] [bench-data directory] [instance ...]
#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "active/active_block.h"
#include "bench_data.h"
#include "catalog_util.h"
#include "core/context.h"
#include "zoquel.h"

namespace {

using Instance = bench::CatalogInstance;

struct Ours {
  int rc = 0;
  double obj = NAN, seconds = 1e300;
  int lpSolves = 0;
};

// The outside LP library for act_lpsolver 2 and 3; empty: not compared.
std::string g_outside;

Ours solveOurs(const Instance& inst, int lpsolver = 1) {
  Ours best;
  for (int rep = 0; rep < 3; ++rep) {
    ZQ_context* zq = nullptr;
    ZQ_new(&zq);
    if (ZQ_load_mps_file(zq, inst.file.c_str()) != 0) {
      best.rc = -999;
      ZQ_free(&zq);
      return best;
    }
    ZQ_set_int_param_by_name(zq, "algorithm", 3);
    ZQ_set_int_param_by_name(zq, "outlev", 0);
    ZQ_set_int_param_by_name(zq, "numthreads", 1);
    if (lpsolver != 1) {
      ZQ_set_int_param_by_name(zq, "act_lpsolver", lpsolver);
      ZQ_set_char_param_by_name(zq, lpsolver == 2 ? "cplexlibname" : "dravixlibname", g_outside.c_str());
    }
    const double t0 = omp_get_wtime();
    const int rc = ZQ_solve(zq);
    const double t = omp_get_wtime() - t0;
    int status = 0;
    double obj = NAN;
    ZQ_get_solution(zq, &status, &obj, nullptr, nullptr);
    if (t < best.seconds) {
      best.seconds = t;
      best.rc = rc;
      best.obj = obj;
      best.lpSolves = zq->act ? zq->act->num_lp : 0;
    }
    ZQ_free(&zq);
  }
  return best;
}

double solveClp(const Instance& inst, double* obj, int* status) {
  double best = 1e300;
  for (int rep = 0; rep < 3; ++rep) {
    ClpSimplex model;
    model.setLogLevel(0);
    if (model.readMps(inst.file.c_str(), true) != 0) {
      *status = -1;
      return NAN;
    }
    model.setPrimalTolerance(1e-8);
    model.setDualTolerance(1e-7);
    ClpSolve options;
    options.setSolveType(ClpSolve::useDual);
    const double t0 = omp_get_wtime();
    model.initialSolve(options);
    best = std::min(best, omp_get_wtime() - t0);
    *obj = model.objectiveValue();
    *status = model.status();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ZQ_LP_FIXTURE_FULL
  g_outside = ZQ_LP_FIXTURE_FULL;
#endif
  if (argc > 1 && std::string(argv[1]).rfind("--outside=", 0) == 0) {
    g_outside = argv[1] + 10;
    --argc;
    ++argv;
  }
  const std::string dir = bench::dataFolder(argc > 1 ? argv[1] : "");
  if (!bench::dataFolderFound(dir)) return 2;
  std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
  // Per outside solver: instances compared, objectives within 1e-6 of
  // act_lpsolver 1, and the summed times of both.
  struct Outside {
    int compared = 0, within = 0;
    double seconds = 0, base = 0;
  } outside[2];
  omp_set_num_threads(1);
  std::printf("%-10s %6s %16s %9s %5s %9s %9s %6s %4s\n", "instance", "rc", "objective", "relerr", "LPs", "ours_s",
              "clp_s", "ratio", "clp");
  double sumOurs = 0, sumClp = 0;
  int solved = 0, within = 0;
  for (const Instance& inst : bench::catalogInstances(dir, "LP")) {
    if (!only.empty() && std::find(only.begin(), only.end(), inst.name) == only.end()) continue;
    double clpObj = NAN;
    int clpStatus = -1;
    const double clpT = solveClp(inst, &clpObj, &clpStatus);
    const Ours ours = solveOurs(inst);
    const double err = bench::relErrToKnown(ours.obj, inst);
    std::printf("%-10s %6d %16.9e %9.2e %5d %9.4f %9.4f %6.2f %4d\n", inst.name.c_str(), ours.rc, ours.obj, err,
                ours.lpSolves, ours.seconds, clpT, ours.seconds / clpT, clpStatus);
    std::fflush(stdout);
    for (int k = 0; k < 2 && !g_outside.empty() && ours.rc == 0; ++k) {
      const Ours o = solveOurs(inst, k + 2);
      const double diff = std::fabs(o.obj - ours.obj) / std::max(1.0, std::fabs(ours.obj));
      std::printf("  act_lpsolver %d: rc %d objective %16.9e reldiff %9.2e time %9.4f ratio %6.2f\n", k + 2, o.rc,
                  o.obj, diff, o.seconds, o.seconds / ours.seconds);
      Outside& s = outside[k];
      ++s.compared;
      s.within += o.rc == 0 && diff <= 1e-6;
      s.seconds += o.seconds;
      s.base += ours.seconds;
    }
    if (clpStatus == 0) {
      ++solved;
      within += err <= 1e-6;
      sumOurs += ours.seconds;
      sumClp += clpT;
    }
  }
  std::printf("\nClp solved %d; within 1e-6: %d; total time ours %.4f s, Clp %.4f s, ratio %.3f\n", solved, within,
              sumOurs, sumClp, sumClp > 0 ? sumOurs / sumClp : 0.0);
  for (int k = 0; k < 2 && !g_outside.empty(); ++k) {
    const Outside& s = outside[k];
    std::printf("act_lpsolver %d (%s): compared %d; within 1e-6 of act_lpsolver 1: %d; time %.4f s vs %.4f s, "
                "ratio %.3f\n",
                k + 2, g_outside.c_str(), s.compared, s.within, s.seconds, s.base, s.base > 0 ? s.seconds / s.base : 0.0);
  }
  return 0;
}
