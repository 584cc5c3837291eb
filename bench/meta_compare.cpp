// The meta-solvers side by side.
//
// 1. Tuner: the default tuning set on HS71 (callbacks, exact Hessian) and on
//    CVXQP1_S of the QP data set, on 1 and on 8 threads, beside the default
//    single solve: wall times, the combination the tuner chose and its
//    sub-solve time, the speed-up of 8 threads over 1.
// 2. Multi-algorithm mode on the Hock-Schittkowski models (feastol = opttol
//    = 1e-8): ma_terminate 0 on 1 and on 4 threads, ma_terminate 1 on 4
//    threads, and (when built with it) Ipopt with MUMPS and tol 1e-8 from the
//    standard start. The one-thread ma_terminate 0 run's rows are the four
//    single-algorithm solves: the summed wall times of the parallel runs are
//    set against the slowest (ma_terminate 0) and the fastest
//    (ma_terminate 1) status-0 row of each model. Each algorithm is also
//    solved alone (full ZQ_solve wall time) as a second reference.
//
// Every time is the least of `reps` runs. A run reaches f* when it returns
// 0 and |f - f*| <= 1e-6 max(1, |f*|).
//
// Every HS solve and sub-solve is capped at `cap` seconds of wall-clock time
// (default 1): a run that hits the cap is marked, and the time ratios are
// given over all models and over those where no run hit it.
//
// Usage: meta_compare [data directory] [tuner] [ma] [reps=N] [cap=S] [HSn ...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "hs_load_util.h"
#include "hs_models.h"
#include "meta_table_util.h"
#include "zoquel.h"
#ifdef ZQ_BENCH_IPOPT
#include "hs_ipopt_util.h"
#endif

namespace {

int gReps = 3;
// Wall-clock cap of every solve and sub-solve of the HS runs (maxtime_real),
// so that a solve that does not end cannot stall the benchmark.
double gCap = 1.0;
std::vector<std::string> gOnly;  // HS models to run; empty: all

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool reaches(int rc, double f, double fstar) {
  return rc == 0 && std::fabs(f - fstar) <= 1e-6 * std::max(1.0, std::fabs(fstar));
}

int collect(const char* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// The rows of a progress table after the rule line that begins with `rule`:
// solve (or algorithm) number -> the row's columns.
std::map<int, std::vector<double>> tableColumns(const std::string& text, const std::string& rule) {
  std::map<int, std::vector<double>> rows;
  for (const std::string& l : meta_test::tableRows(text, rule)) {
    std::istringstream cols(l);
    std::vector<double> v;
    for (double d; cols >> d;) v.push_back(d);
    if (!v.empty()) rows[int(v[0])] = v;
  }
  return rows;
}

// One run of ours: the model is loaded by `load`, then `options` are set.
struct Run {
  int rc = 0;
  double obj = NAN;
  double wall = 0.0;   // least over the repetitions
  double solve = 0.0;  // ZQ_get_solve_time_real of the fastest repetition
  std::string log;     // messages of the first repetition
};

using Loader = std::function<bool(ZQ_context*)>;
using Setter = std::function<void(ZQ_context*)>;

Run runOurs(const Loader& load, const Setter& options, bool keepLog) {
  Run best;
  best.wall = INFINITY;
  for (int rep = 0; rep < gReps; ++rep) {
    ZQ_context* zq = nullptr;
    ZQ_new(&zq);
    std::string log;
    ZQ_set_puts_callback(zq, collect, &log);
    if (!load(zq)) {
      ZQ_free(&zq);
      best.rc = -1000;
      return best;
    }
    options(zq);
    if (!keepLog) ZQ_set_int_param_by_name(zq, "outlev", 0);
    const auto t0 = std::chrono::steady_clock::now();
    ZQ_solve(zq);
    const double wall = seconds(t0);
    Run r;
    ZQ_get_solution(zq, &r.rc, &r.obj, nullptr, nullptr);
    ZQ_get_solve_time_real(zq, &r.solve);
    r.wall = wall;
    ZQ_free(&zq);
    if (rep == 0) best.log = log;
    if (wall < best.wall) {
      r.log = std::move(best.log);
      best = std::move(r);
    }
  }
  return best;
}

// ---- 1. tuner -------------------------------------------------------------------

struct TunerRun {
  Run run;
  int chosen = 0;           // solve number of the chosen combination
  double chosenTime = NAN;  // its row's real time
  int rows = 0;
  std::string settings;     // the chosen combination's options (those the bench did not set)
};

TunerRun runTuner(const Loader& load, const Setter& base, int threads) {
  TunerRun t;
  t.run = runOurs(load,
                  [&](ZQ_context* zq) {
                    base(zq);
                    ZQ_set_int_param_by_name(zq, "outlev", 2);
                    ZQ_set_int_param_by_name(zq, "tuner", 1);
                    ZQ_set_int_param_by_name(zq, "numthreads", threads);
                  },
                  true);
  if (std::getenv("ZQ_BENCH_LOG")) std::fputs(t.run.log.c_str(), stderr);
  const auto rows = tableColumns(t.run.log, "--------  ------ --------------");
  t.rows = int(rows.size());
  const std::vector<std::string> lines = meta_test::linesOf(t.run.log);
  static const char* kOwn[] = {"outlev", "tuner", "numthreads"};
  for (size_t k = 0; k < lines.size(); ++k) {
    int solve = 0;
    if (std::sscanf(lines[k].c_str(), "The fastest locally optimal solution was found by Solve %d", &solve) == 1) {
      t.chosen = solve;
    }
    if (lines[k] != "Tuner non-default option settings for this solve are:") continue;
    for (size_t j = k + 1; j < lines.size() && !lines[j].empty(); ++j) {
      const std::string name = lines[j].substr(0, lines[j].find(':'));
      if (std::find(std::begin(kOwn), std::end(kOwn), name) != std::end(kOwn)) continue;
      std::istringstream value(lines[j].substr(lines[j].find(':') + 1));
      std::string v;
      value >> v;
      t.settings += (t.settings.empty() ? "" : " ") + name + "=" + v;
    }
  }
  const auto row = rows.find(t.chosen);
  if (row != rows.end()) t.chosenTime = row->second.back();
  return t;
}

void tunerSection(const std::string& dir) {
  const std::vector<HsModel> hs = hsModels();
  const HsModel* hs71 = nullptr;
  for (const HsModel& m : hs)
    if (m.name == "HS71") hs71 = &m;
  struct Instance {
    const char* name;
    Loader load;
    Setter base;  // options the host sets before the run
  };
  const Loader cvxqp = [&](ZQ_context* zq) {
    return ZQ_load_mps_file(zq, (dir + "/qp/CVXQP1_S.QPS").c_str()) == ZQ_MPS_OK;
  };
  const Setter none = [](ZQ_context*) {};
  // The last row is a diagnostic: with linsolver fixed at ma27 the set has
  // no combination on the sequential sparse solver, whose calls go one at a
  // time across threads.
  const std::vector<Instance> instances = {
      {"HS71", [&](ZQ_context* zq) { return loadHsModel(zq, *hs71) != nullptr; }, none},
      {"CVXQP1_S", cvxqp, none},
      {"CVXQP1_S, linsolver 4 fixed", cvxqp,
       [](ZQ_context* zq) { ZQ_set_int_param_by_name(zq, "linsolver", 4); }},
  };
  std::printf("## Tuner: default tuning set\n\n");
  std::printf("| instance | default solve: rc, f | default solve wall s (solve s) | threads | tuner rc | tuner f | "
              "sub-solves | tuner wall s | chosen solve | chosen options | chosen sub-solve s |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---|---:|\n");
  std::vector<std::pair<std::string, double>> speedups;
  for (const Instance& inst : instances) {
    const Run single = runOurs(inst.load,
                               [&](ZQ_context* zq) {
                                 inst.base(zq);
                                 ZQ_set_int_param_by_name(zq, "numthreads", 1);
                               },
                               false);
    double wall1 = NAN;
    for (int threads : {1, 8}) {
      const TunerRun t = runTuner(inst.load, inst.base, threads);
      if (threads == 1) wall1 = t.run.wall;
      else speedups.push_back({inst.name, wall1 / t.run.wall});
      std::printf("| %s | %d, %.10g | %.4f (%.4f) | %d | %d | %.10g | %d | %.3f | %d | %s | %.3f |\n", inst.name,
                  single.rc, single.obj, single.wall, single.solve, threads, t.run.rc, t.run.obj, t.rows, t.run.wall,
                  t.chosen, t.settings.c_str(), t.chosenTime);
      std::fflush(stdout);
    }
  }
  std::printf("\n");
  for (const auto& [name, s] : speedups) {
    std::printf("Tuner speed-up, 8 threads over 1, on %s: %.2fx (target >= 4)\n", name.c_str(), s);
  }
  std::printf("\n");
}

// ---- 2. multi-algorithm mode ------------------------------------------------------

void hsOptions(ZQ_context* zq) {
  ZQ_set_double_param_by_name(zq, "maxtime_real", gCap);
  ZQ_set_int_param_by_name(zq, "maxit", 3000);
  ZQ_set_int_param_by_name(zq, "hessopt", 1);
  ZQ_set_double_param_by_name(zq, "feastol", 1e-8);
  ZQ_set_double_param_by_name(zq, "opttol", 1e-8);
}

// The rows of the one-thread run are read from its messages (outlev 2); the
// timed parallel runs print nothing, as the single solves.
Run runMulti(const HsModel& m, int terminate, int threads, bool rows) {
  return runOurs([&](ZQ_context* zq) { return loadHsModel(zq, m) != nullptr; },
                 [&](ZQ_context* zq) {
                   hsOptions(zq);
                   ZQ_set_int_param_by_name(zq, "outlev", 2);
                   ZQ_set_int_param_by_name(zq, "algorithm", 5);
                   ZQ_set_int_param_by_name(zq, "ma_terminate", terminate);
                   ZQ_set_int_param_by_name(zq, "numthreads", threads);
                 },
                 rows);
}

Run runSingle(const HsModel& m, int algorithm) {
  return runOurs([&](ZQ_context* zq) { return loadHsModel(zq, m) != nullptr; },
                 [&](ZQ_context* zq) {
                   hsOptions(zq);
                   ZQ_set_int_param_by_name(zq, "algorithm", algorithm);
                   ZQ_set_int_param_by_name(zq, "numthreads", 1);
                 },
                 false);
}

const char* mark(bool b) { return b ? "yes" : "no"; }

// Time sums over a set of models.
struct Sums {
  int models = 0;
  double ma01 = 0, ma04 = 0, ma14 = 0, slowRow = 0, fastRow = 0, slowSingle = 0, fastSingle = 0, ipopt = 0;
  void add(const Sums& m) {
    models += m.models;
    ma01 += m.ma01;
    ma04 += m.ma04;
    ma14 += m.ma14;
    slowRow += m.slowRow;
    fastRow += m.fastRow;
    slowSingle += m.slowSingle;
    fastSingle += m.fastSingle;
    ipopt += m.ipopt;
  }
};

void printSums(const char* title, const Sums& s) {
  std::printf("| %s: models | %d | |\n", title, s.models);
  std::printf("| %s: summed wall s, ma_terminate 0 on 1 / 4 threads, ma_terminate 1 on 4 | %.4f / %.4f / %.4f | |\n",
              title, s.ma01, s.ma04, s.ma14);
  std::printf("| %s: summed slowest / fastest status-0 row of the 1-thread run, s | %.4f / %.4f | |\n", title,
              s.slowRow, s.fastRow);
  std::printf("| %s: summed slowest / fastest status-0 single solve (wall), s | %.4f / %.4f | |\n", title,
              s.slowSingle, s.fastSingle);
#ifdef ZQ_BENCH_IPOPT
  std::printf("| %s: summed wall s, Ipopt | %.4f | |\n", title, s.ipopt);
#endif
  std::printf("| %s: ma_terminate 0 on 4 threads / slowest status-0 row | %.2f | <= 1.3 |\n", title,
              s.ma04 / s.slowRow);
  std::printf("| %s: ma_terminate 1 on 4 threads / fastest status-0 row | %.2f | <= 1.3 |\n", title,
              s.ma14 / s.fastRow);
  std::printf("| %s: ma_terminate 0 on 4 threads / slowest status-0 single solve | %.2f | |\n", title,
              s.ma04 / s.slowSingle);
  std::printf("| %s: ma_terminate 1 on 4 threads / fastest status-0 single solve | %.2f | |\n", title,
              s.ma14 / s.fastSingle);
}

void maSection() {
  std::printf("## Multi-algorithm mode on the HS models (feastol = opttol = 1e-8, cap %g s)\n\n", gCap);
  std::printf("| model | f* | ma0 1 thr: rc, f | row status 1/2/3/4 | row s 1/2/3/4 | single-solve rc 1/2/3/4 | "
              "single-solve wall s 1/2/3/4 | ma0 4 thr: rc, f | ma1 4 thr: rc, f | reaches f* (ma0 1/4, ma1 4) | "
              "ma0 1 thr s | ma0 4 thr s | ma1 4 thr s | Ipopt status, f | Ipopt s | capped |\n");
  std::printf("|---|---:|---|---|---|---|---|---|---|---|---:|---:|---:|---|---:|---|\n");
  int models = 0, reach01 = 0, reach04 = 0, reach14 = 0, ipReach = 0, noOptimalRow = 0;
  Sums all, uncapped;
  for (const HsModel& m : hsModels()) {
    if (!gOnly.empty() && std::find(gOnly.begin(), gOnly.end(), m.name) == gOnly.end()) continue;
    ++models;
    const Run ma01 = runMulti(m, 0, 1, true);
    const Run ma04 = runMulti(m, 0, 4, false);
    const Run ma14 = runMulti(m, 1, 4, false);
    const auto rows = tableColumns(ma01.log, "--------  ---------");
    std::string statuses, times, singleCodes, singles;
    Sums one;
    one.models = 1;
    one.ma01 = ma01.wall;
    one.ma04 = ma04.wall;
    one.ma14 = ma14.wall;
    one.fastRow = one.fastSingle = INFINITY;
    // A run that reached the cap: its time is the cap's, not the method's.
    bool capped = std::max({ma01.wall, ma04.wall, ma14.wall}) >= 0.9 * gCap;
    auto append = [](std::string& to, int alg, const char* text) {
      if (alg > 1) to += "/";
      to += text;
    };
    for (int alg = 1; alg <= 4; ++alg) {
      const auto row = rows.find(alg);
      const int status = row == rows.end() ? 1 : int(row->second[1]);
      const double t = row == rows.end() ? NAN : row->second.back();
      const Run single = runSingle(m, alg);
      capped = capped || single.wall >= 0.9 * gCap;
      char buf[32];
      append(statuses, alg, row == rows.end() ? "-" : std::to_string(status).c_str());
      std::snprintf(buf, sizeof buf, "%.3f", t);
      append(times, alg, buf);
      append(singleCodes, alg, std::to_string(single.rc).c_str());
      std::snprintf(buf, sizeof buf, "%.4f", single.wall);
      append(singles, alg, buf);
      if (status == 0) {
        one.slowRow = std::max(one.slowRow, t);
        one.fastRow = std::min(one.fastRow, t);
      }
      if (single.rc == 0) {
        one.slowSingle = std::max(one.slowSingle, single.wall);
        one.fastSingle = std::min(one.fastSingle, single.wall);
      }
    }
    if (std::isinf(one.fastRow)) {
      ++noOptimalRow;
      one.fastRow = 0;
    }
    if (std::isinf(one.fastSingle)) one.fastSingle = 0;
    const bool r01 = reaches(ma01.rc, ma01.obj, m.fstar), r04 = reaches(ma04.rc, ma04.obj, m.fstar),
               r14 = reaches(ma14.rc, ma14.obj, m.fstar);
    reach01 += r01;
    reach04 += r04;
    reach14 += r14;
    std::string ipCols = "(not built) | - ";
#ifdef ZQ_BENCH_IPOPT
    bench::HsIpoptRun ip;
    ip.seconds = INFINITY;
    for (int rep = 0; rep < gReps; ++rep) {
      const bench::HsIpoptRun r = bench::runHsIpopt(m, m.x0);
      if (r.seconds < ip.seconds) ip = r;
    }
    ipReach += reaches(ip.status, ip.obj, m.fstar);
    one.ipopt = ip.seconds;
    char ipBuf[96];
    std::snprintf(ipBuf, sizeof ipBuf, "%d, %.10g | %.4f", ip.status, ip.obj, ip.seconds);
    ipCols = ipBuf;
#endif
    all.add(one);
    if (!capped) uncapped.add(one);
    std::printf("| %s | %.10g | %d, %.10g | %s | %s | %s | %s | %d, %.10g | %d, %.10g | %s/%s/%s | %.4f | %.4f | %.4f | "
                "%s | %s |\n",
                m.name.c_str(), m.fstar, ma01.rc, ma01.obj, statuses.c_str(), times.c_str(), singleCodes.c_str(),
                singles.c_str(), ma04.rc, ma04.obj, ma14.rc, ma14.obj, mark(r01), mark(r04), mark(r14), ma01.wall,
                ma04.wall, ma14.wall, ipCols.c_str(), capped ? "yes" : "");
  }
  std::printf("\n| measure | value | target |\n|---|---:|---|\n");
  std::printf("| models reaching f*: ma_terminate 0, 1 thread | %d of %d | >= 24 |\n", reach01, models);
  std::printf("| models reaching f*: ma_terminate 0, 4 threads | %d of %d | >= 24 |\n", reach04, models);
  std::printf("| models reaching f*: ma_terminate 1, 4 threads | %d of %d | |\n", reach14, models);
#ifdef ZQ_BENCH_IPOPT
  std::printf("| models reaching f*: Ipopt (MUMPS, tol 1e-8) | %d of %d | |\n", ipReach, models);
#else
  (void)ipReach;
#endif
  printSums("all models", all);
  printSums("models without a capped run", uncapped);
  if (noOptimalRow > 0) std::printf("\n(%d models had no status-0 row)\n", noOptimalRow);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = bench::dataFolder();
  bool tuner = false, ma = false;
  for (int a = 1; a < argc; ++a) {
    const std::string s = argv[a];
    if (s == "tuner") {
      tuner = true;
    } else if (s == "ma") {
      ma = true;
    } else if (s.rfind("reps=", 0) == 0) {
      gReps = std::max(1, std::atoi(s.c_str() + 5));
    } else if (s.rfind("cap=", 0) == 0) {
      gCap = std::atof(s.c_str() + 4);
    } else if (s.rfind("HS", 0) == 0) {
      gOnly.push_back(s);
    } else {
      dir = s;
    }
  }
  if (!tuner && !ma) tuner = ma = true;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("Every time is the least of %d runs.\n\n", gReps);
  if (tuner && bench::dataFolderFound(dir)) tunerSection(dir);
  if (ma) maSection();
  return 0;
}
