// The active-set method (algorithm 3) and SQP (algorithm 4) on two public
// sets, each beside a reference solver in the same run; one thread, one
// instance at a time, wall seconds of the solve call only, best of the
// repetitions.
//
//  hs: the 27 Hock-Schittkowski models of hs_models.h (exact Hessian,
//      feastol = opttol = 1e-8, maxit 3000) beside Ipopt (MUMPS, tol 1e-8,
//      max_iter 3000) on the same model code. Per model and solver: return
//      code, f, relative error to f*, iterations, LP and QP solves, seconds
//      and the iteration and time ratios to Ipopt; then per algorithm the
//      count reaching f* (rc 0, relative error <= 1e-6), the medians of
//      both ratios and the geometric mean of the time ratio over the models
//      that it and Ipopt both solve.
//  qp: every QP of the data set that ZQ_load_mps_file reads, with
//      maxtime_real T, beside Clp's barrier (ClpSimplex reads the same file,
//      initialSolve with ClpSolve::useBarrier, maximum seconds T). Success:
//      optimal and relative error <= 1e-5 to the published or alternative
//      value. Per algorithm the shifted geometric mean time (shift 1 s) over
//      the QPs it and Clp both solve, and its ratio to Clp's.
//
// Every solve of ours and every Clp solve runs in a child process, killed
// after 2 T + 30 s (QPs) or --hs-kill seconds (HS models), so a solver that
// overruns its limit, loops or crashes shows up as a failure of that
// instance instead of ending the run.
//
// Output: markdown tables on stdout.
//
// Usage: active_compare [options] [bench-data directory]
//   --set=hs|qp|all     sets to run (default all)
//   --filter=S[,S...]   only instances whose name contains one of the substrings
//   --reps=N            repetitions per solve, the best time kept (default 3)
//   --single-above=S    no repetition once a solve took S seconds or more (default 5)
//   --time=T            time limit of the QP solves in seconds (default 60)
//   --hs-kill=S         an HS solve of ours is killed after S seconds (default 30)
//   --algs=A[,A...]     our algorithms to run (default 3,4; 0 is the default
//                       path, which picks the method itself)
#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>
#include <omp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "active/active_block.h"
#include "bench_data.h"
#include "catalog_util.h"
#include "core/context.h"
#include "hs_ipopt_util.h"
#include "hs_load_util.h"
#include "hs_models.h"
#include "zoquel.h"

extern "C" void openblas_set_num_threads(int);

namespace {

struct Settings {
  std::string dir = bench::dataFolder();
  bool hs = true, qp = true;
  std::vector<std::string> filters;
  int reps = 3;
  double singleAbove = 5.0;
  double timeLimit = 60.0;
  unsigned hsKill = 30;  // seconds after which an HS solve of ours is killed
  std::vector<int> algs = {3, 4};
};
constexpr size_t kMaxAlgs = 8;

bool selected(const Settings& s, const std::string& name) {
  if (s.filters.empty()) return true;
  for (const std::string& f : s.filters)
    if (name.find(f) != std::string::npos) return true;
  return false;
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double relErr(double v, double ref) { return std::fabs(v - ref) / std::max(1.0, std::fabs(ref)); }

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

double shiftedGeoMean(const std::vector<double>& t) {
  if (t.empty()) return NAN;
  double s = 0.0;
  for (double x : t) s += std::log(x + 1.0);
  return std::exp(s / double(t.size())) - 1.0;
}

// One solve: its code (ours: the return code; Clp: its status; Ipopt: its
// return status), objective, counters and wall seconds; runs: how many
// repetitions the best time was taken from.
struct Outcome {
  int read = 1;    // 0: the file was not read; -1: the child process died
  int rc = 0;
  double obj = NAN;
  int iters = 0, lps = 0, qps = 0;
  double seconds = 0.0;
  int runs = 0;
};
static_assert(std::is_trivially_copyable_v<Outcome>);

// Repeats solve() while it stays under the single-run threshold, keeping the
// fastest run.
template <class Solve>
Outcome bestOf(const Settings& s, Solve&& solve) {
  Outcome best;
  for (int k = 0; k < s.reps; ++k) {
    const Outcome o = solve();
    if (k == 0 || (o.read == 1 && o.seconds < best.seconds)) best = o;
    best.runs = k + 1;
    if (o.read != 1 || o.seconds >= s.singleAbove) break;
  }
  return best;
}

// Runs fn() in a child process killed by SIGALRM after hardSeconds; read -1
// when the child ended without an answer (crash or kill).
template <class Fn>
Outcome inChild(unsigned hardSeconds, Fn&& fn) {
  std::fflush(stdout);
  int fd[2];
  Outcome out;
  out.read = -1;
  if (pipe(fd) != 0) return out;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    alarm(hardSeconds);
    const Outcome r = fn();
    const ssize_t w = write(fd[1], &r, sizeof r);
    _exit(w == ssize_t(sizeof r) ? 0 : 1);
  }
  close(fd[1]);
  if (pid < 0) {
    close(fd[0]);
    return out;
  }
  Outcome r;
  size_t got = 0;
  char* p = reinterpret_cast<char*>(&r);
  while (got < sizeof r) {
    const ssize_t n = read(fd[0], p + got, sizeof r - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got == sizeof r) out = r;
  return out;
}

// ---- ours -------------------------------------------------------------------

// Solves a loaded context with the benchmark's options and frees it.
Outcome solveOurs(ZQ_context* zq, int algorithm) {
  ZQ_set_int_param_by_name(zq, "algorithm", algorithm);
  ZQ_set_int_param_by_name(zq, "outlev", 0);
  ZQ_set_int_param_by_name(zq, "numthreads", 1);
  Outcome o;
  const auto t0 = std::chrono::steady_clock::now();
  o.rc = ZQ_solve(zq);
  o.seconds = secondsSince(t0);
  ZQ_get_obj_value(zq, &o.obj);
  ZQ_get_number_iters(zq, &o.iters);
  if (zq->act) {
    o.lps = zq->act->num_lp;
    o.qps = zq->act->num_qp;
  }
  ZQ_free(&zq);
  return o;
}

Outcome oursHs(const HsModel& m, int algorithm) {
  ZQ_context* zq = nullptr;
  ZQ_new(&zq);
  loadHsModel(zq, m);
  ZQ_set_double_param_by_name(zq, "feastol", 1e-8);
  ZQ_set_double_param_by_name(zq, "opttol", 1e-8);
  ZQ_set_int_param_by_name(zq, "maxit", 3000);
  ZQ_set_int_param_by_name(zq, "hessopt", 1);
  return solveOurs(zq, algorithm);
}

Outcome oursQp(const std::string& file, int algorithm, double timeLimit) {
  ZQ_context* zq = nullptr;
  ZQ_new(&zq);
  if (ZQ_load_mps_file(zq, file.c_str()) != ZQ_MPS_OK) {
    ZQ_free(&zq);
    Outcome o;
    o.read = 0;
    return o;
  }
  ZQ_set_double_param_by_name(zq, "maxtime_real", timeLimit);
  return solveOurs(zq, algorithm);
}

Outcome clpBarrier(const std::string& file, double timeLimit) {
  Outcome o;
  ClpSimplex model;
  model.setLogLevel(0);
  if (model.readMps(file.c_str(), true) != 0) {
    o.read = 0;
    return o;
  }
  model.setMaximumSeconds(timeLimit);
  ClpSolve options;
  options.setSolveType(ClpSolve::useBarrier);
  const auto t0 = std::chrono::steady_clock::now();
  model.initialSolve(options);
  o.seconds = secondsSince(t0);
  o.rc = model.status();
  o.obj = model.objectiveValue();
  o.iters = model.numberIterations();
  return o;
}

// ---- tables -----------------------------------------------------------------

std::string num(double v, const char* fmt = "%.10g") {
  if (std::isnan(v)) return "-";
  char b[64];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

void runHs(const Settings& s) {
  struct Row {
    Outcome ours[kMaxAlgs], ip;
    bool oursOk[kMaxAlgs] = {}, ipOk = false;
  };
  std::printf("## HS models: our algorithms beside Ipopt\n\n");
  std::printf("Reached = return code 0 and |f - f*| / max(1, |f*|) <= 1e-6. Ratios: ours / Ipopt.\n\n");
  std::printf("| model | f* | solver | rc | f | rel. err | reached | iters | LPs | QPs | s | iters / Ipopt | "
              "s / Ipopt |\n");
  std::printf("|---|---:|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|\n");
  std::vector<Row> rows;
  for (const HsModel& m : hsModels()) {
    if (!selected(s, m.name)) continue;
    Row r;
    r.ip = bestOf(s, [&] {
      const bench::HsIpoptRun ip = bench::runHsIpopt(m, m.x0);
      Outcome o;
      o.rc = ip.status;
      o.obj = ip.obj;
      o.iters = ip.iters;
      o.seconds = ip.seconds;
      return o;
    });
    r.ipOk = r.ip.rc == 0 && relErr(r.ip.obj, m.fstar) <= 1e-6;
    for (size_t a = 0; a < s.algs.size(); ++a) {
      r.ours[a] = bestOf(s, [&] { return inChild(s.hsKill, [&] { return oursHs(m, s.algs[a]); }); });
      r.oursOk[a] = r.ours[a].read == 1 && r.ours[a].rc == 0 && relErr(r.ours[a].obj, m.fstar) <= 1e-6;
      const Outcome& o = r.ours[a];
      if (o.read != 1) {
        std::printf("| %s | %s | alg %d | killed after %u s | | | no | | | | | | |\n", m.name.c_str(),
                    num(m.fstar).c_str(), s.algs[a], s.hsKill);
        continue;
      }
      std::printf("| %s | %s | alg %d | %d | %s | %.1e | %s | %d | %d | %d | %.5f | %s | %s |\n", m.name.c_str(),
                  num(m.fstar).c_str(), s.algs[a], o.rc, num(o.obj).c_str(), relErr(o.obj, m.fstar),
                  r.oursOk[a] ? "yes" : "no", o.iters, o.lps, o.qps, o.seconds,
                  r.ip.iters > 0 ? num(double(o.iters) / r.ip.iters, "%.2f").c_str() : "-",
                  num(o.seconds / r.ip.seconds, "%.2f").c_str());
    }
    std::printf("| %s | %s | Ipopt | %d | %s | %.1e | %s | %d | - | - | %.5f | | |\n", m.name.c_str(),
                num(m.fstar).c_str(), r.ip.rc, num(r.ip.obj).c_str(), relErr(r.ip.obj, m.fstar),
                r.ipOk ? "yes" : "no", r.ip.iters, r.ip.seconds);
    std::fflush(stdout);
    rows.push_back(r);
  }
  int ipOk = 0;
  for (const Row& r : rows) ipOk += r.ipOk;
  std::printf("\n| solver | models | reached f* | reached f* of the %d Ipopt reaches | median iters / Ipopt | "
              "median s / Ipopt | geo. mean s / Ipopt | ratios over |\n",
              ipOk);
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (size_t a = 0; a < s.algs.size(); ++a) {
    int ok = 0, okOfIp = 0;
    std::vector<double> it, t;
    for (const Row& r : rows) {
      ok += r.oursOk[a];
      if (!r.ipOk) continue;
      okOfIp += r.oursOk[a];
      if (!r.oursOk[a]) continue;
      if (r.ip.iters > 0) it.push_back(double(r.ours[a].iters) / r.ip.iters);
      t.push_back(r.ours[a].seconds / r.ip.seconds);
    }
    double logSum = 0.0;
    for (double r : t) logSum += std::log(r);
    const double geo = t.empty() ? NAN : std::exp(logSum / double(t.size()));
    std::printf("| alg %d | %zu | %d | %d | %.2f | %.2f | %.2f | %zu models |\n", s.algs[a], rows.size(), ok,
                okOfIp, median(it), median(t), geo, t.size());
  }
  std::printf("| Ipopt | %zu | %d | %d | 1 | 1 | 1 | |\n\n", rows.size(), ipOk, ipOk);
  std::fflush(stdout);
}

const char* verdict(const Outcome& o, double err, int okCode) {
  if (o.read == 0) return "not read";
  if (o.read < 0) return "killed/crash";
  if (o.rc != okCode) return "fail";
  return err <= 1e-5 ? "ok" : "WRONG";
}

void runQp(const Settings& s) {
  struct Row {
    bench::CatalogInstance inst;
    Outcome ours[kMaxAlgs], clp;
    bool oursOk[kMaxAlgs] = {}, clpOk = false;
  };
  const unsigned hard = unsigned(2.0 * s.timeLimit + 30.0);
  std::printf("## QPs: our algorithms beside Clp's barrier (time limit %g s)\n\n", s.timeLimit);
  std::printf("ok = optimal and relative error <= 1e-5 to the published (or alternative) value; WRONG = optimal "
              "with another objective; runs = repetitions the best time is from.\n\n");
  std::printf("| instance | known | solver | rc / status | objective | rel. err | result | iters | LPs | QPs | s | "
              "runs | s / Clp |\n");
  std::printf("|---|---:|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|\n");
  std::vector<Row> rows;
  for (const bench::CatalogInstance& inst : bench::catalogInstances(s.dir, "QP")) {
    if (!selected(s, inst.name)) continue;
    Row r;
    r.inst = inst;
    r.clp = bestOf(s, [&] { return inChild(hard, [&] { return clpBarrier(inst.file, s.timeLimit); }); });
    const double clpErr = bench::relErrToKnown(r.clp.obj, inst);
    r.clpOk = std::string(verdict(r.clp, clpErr, 0)) == "ok";
    for (size_t a = 0; a < s.algs.size(); ++a) {
      r.ours[a] =
          bestOf(s, [&] { return inChild(hard, [&] { return oursQp(inst.file, s.algs[a], s.timeLimit); }); });
      const Outcome& o = r.ours[a];
      const double err = bench::relErrToKnown(o.obj, inst);
      const char* v = verdict(o, err, 0);
      r.oursOk[a] = std::string(v) == "ok";
      if (o.read != 1) {
        std::printf("| %s | %s | alg %d | | | | %s | | | | | | |\n", inst.name.c_str(), num(inst.known).c_str(),
                    s.algs[a], v);
        continue;
      }
      std::printf("| %s | %s | alg %d | %d | %s | %.1e | %s | %d | %d | %d | %.4f | %d | %s |\n", inst.name.c_str(),
                  num(inst.known).c_str(), s.algs[a], o.rc, num(o.obj).c_str(), err, v, o.iters, o.lps, o.qps,
                  o.seconds, o.runs, r.clp.read == 1 ? num(o.seconds / r.clp.seconds, "%.2f").c_str() : "-");
    }
    if (r.clp.read == 1) {
      std::printf("| %s | %s | Clp barrier | %d | %s | %.1e | %s | %d | - | - | %.4f | %d | |\n", inst.name.c_str(),
                  num(inst.known).c_str(), r.clp.rc, num(r.clp.obj).c_str(), clpErr, verdict(r.clp, clpErr, 0),
                  r.clp.iters, r.clp.seconds, r.clp.runs);
    } else {
      std::printf("| %s | %s | Clp barrier | | | | %s | | | | | | |\n", inst.name.c_str(), num(inst.known).c_str(),
                  verdict(r.clp, clpErr, 0));
    }
    std::fflush(stdout);
    rows.push_back(r);
  }
  std::printf("\n| solver | instances | read | ok | WRONG | fail | total s | sh. geo. mean s (shift 1) | both solve | "
              "sh. geo. mean ours / Clp on those | ratio | target |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|\n");
  for (size_t a = 0; a < s.algs.size(); ++a) {
    int read = 0, ok = 0, wrong = 0;
    double total = 0.0;
    std::vector<double> all, both, clpBoth;
    for (const Row& r : rows) {
      const Outcome& o = r.ours[a];
      if (o.read == 0) continue;
      ++read;
      ok += r.oursOk[a];
      wrong += o.read == 1 && o.rc == 0 && !r.oursOk[a];
      const double t = o.read == 1 ? o.seconds : 2.0 * s.timeLimit + 30.0;
      total += t;
      all.push_back(t);
      if (r.oursOk[a] && r.clpOk) {
        both.push_back(o.seconds);
        clpBoth.push_back(r.clp.seconds);
      }
    }
    const double g = shiftedGeoMean(both), gc = shiftedGeoMean(clpBoth);
    std::printf("| alg %d | %zu | %d | %d | %d | %d | %.2f | %.4f | %zu | %.4f / %.4f | %.2f | %.1f |\n",
                s.algs[a], rows.size(), read, ok, wrong, read - ok - wrong, total, shiftedGeoMean(all),
                both.size(), g, gc, g / gc, s.algs[a] == 4 ? 2.0 : 3.0);
  }
  int ok = 0, wrong = 0, read = 0;
  double total = 0.0;
  std::vector<double> all;
  for (const Row& r : rows) {
    if (r.clp.read == 0) continue;
    ++read;
    ok += r.clpOk;
    wrong += r.clp.read == 1 && r.clp.rc == 0 && !r.clpOk;
    const double t = r.clp.read == 1 ? r.clp.seconds : 2.0 * s.timeLimit + 30.0;
    total += t;
    all.push_back(t);
  }
  std::printf("| Clp barrier | %zu | %d | %d | %d | %d | %.2f | %.4f | | | | |\n\n", rows.size(), read, ok, wrong,
              read - ok - wrong, total, shiftedGeoMean(all));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    auto value = [&](const char* key) {
      const std::string k = std::string("--") + key + "=";
      return arg.rfind(k, 0) == 0 ? arg.substr(k.size()) : std::string();
    };
    if (!value("set").empty()) {
      const std::string v = value("set");
      s.hs = v == "hs" || v == "all";
      s.qp = v == "qp" || v == "all";
    } else if (!value("filter").empty()) {
      std::string v = value("filter") + ",";
      for (size_t p = 0, q; (q = v.find(',', p)) != std::string::npos; p = q + 1)
        if (q > p) s.filters.push_back(v.substr(p, q - p));
    } else if (!value("reps").empty()) {
      s.reps = std::max(1, std::atoi(value("reps").c_str()));
    } else if (!value("single-above").empty()) {
      s.singleAbove = std::atof(value("single-above").c_str());
    } else if (!value("hs-kill").empty()) {
      s.hsKill = unsigned(std::max(1, std::atoi(value("hs-kill").c_str())));
    } else if (!value("algs").empty()) {
      s.algs.clear();
      std::string v = value("algs") + ",";
      for (size_t p = 0, q; (q = v.find(',', p)) != std::string::npos && s.algs.size() < kMaxAlgs; p = q + 1)
        if (q > p) s.algs.push_back(std::atoi(v.substr(p, q - p).c_str()));
    } else if (!value("time").empty()) {
      s.timeLimit = std::atof(value("time").c_str());
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    } else {
      s.dir = arg;
    }
  }
  omp_set_num_threads(1);
  openblas_set_num_threads(1);
  if (s.hs) runHs(s);
  if (s.qp && bench::dataFolderFound(s.dir)) runQp(s);
  return 0;
}
