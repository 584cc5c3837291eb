// MINLP benchmark: the models of the bench set's minlp folder, read by the
// bench's own reader, solved by every mixed-integer method of the library and
// by the reference solver on the same parsed model.
//
//   minlp [--data=DIR] [--group=base|harder|all] [--seconds=S] [--jobs=N] [--quick] [--runs=A,B,...]
//         [--verbose] [NAME ...]
//   minlp --check [--data=DIR] [--group=...] [NAME ...]
//
// --group: the catalogue's first MINLP models (base, the default), the
// harder set (the models whose notes name it), or both. --jobs: runs going
// on at once, each its own child (default 1); the machine's load then
// enters every time, so say it beside the tables. A file the reader cannot
// read is reported as not read and its runs are left out; the program then
// ends with exit code 1 after the tables.
//
// Runs per instance, one at a time, each in a forked child (a crash or a run
// past its limit costs only that run): the default road (mip_method auto,
// threads by the library's rule), the same at mip_numthreads 1, methods 4, 2
// and 3 at one thread, and the reference solver's B-BB and B-Hyb with their
// defaults. Seconds are wall seconds of the solve call. Success: an optimal
// claim (ours: return code 0 or -403; the reference: proven optimal) and
// |obj - known| / max(1, |known|) <= 1e-5 against catalog.csv.
//
// --check: the reader check instead: sizes (rows, columns, nonzeros, integer
// variables) equal the catalogue's, and every model passes the library's
// derivative check (first and second derivatives by central differences,
// return code -524).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.h"
#include "catalog_util.h"
#include "minlp_load.h"
#include "minlp_reader.h"
#include "zoquel.h"
#ifdef ZQ_BENCH_BONMIN
#include "minlp_bonmin.h"
#endif

namespace {

struct Instance {
  std::string name, file;
  double known = NAN;
  long rows = -1, cols = -1, nnz = -1, ints = -1;
  bool harder = false;  // of the harder set (the catalogue's notes say so)
};

std::vector<Instance> catalog(const std::string& dir) {
  std::vector<Instance> out;
  bench::forCatalogLines(dir, [&](const std::vector<std::string>& c) {
    if (c.size() < 9 || c[1] != "MINLP") return;
    Instance i;
    i.name = c[0];
    i.file = dir + "/" + c[2].substr(0, c[2].find(' '));  // "ex1223.jl + ex1223.nl": the JuMP file
    i.rows = std::atol(c[3].c_str());
    i.cols = std::atol(c[4].c_str());
    i.nnz = std::atol(c[5].c_str());
    i.ints = std::atol(c[6].c_str());
    if (!c[8].empty()) i.known = std::atof(c[8].c_str());
    // The notes hold commas, so they span the cells from the 13th on.
    for (size_t k = 12; k < c.size(); ++k) i.harder = i.harder || c[k].find("harder set") != std::string::npos;
    out.push_back(i);
  });
  return out;
}

double relErr(double v, double known) {
  if (std::isnan(v) || std::isnan(known)) return NAN;
  return std::fabs(v - known) / std::max(1.0, std::fabs(known));
}

// ---------------------------------------------------------------- reader check

// A point inside the bounds, near the lower one where there is one, for the
// derivative check: far points of wide boxes give values so large that the
// finite differences lose the small terms.
std::vector<double> interiorPoint(const minlp::Model& m) {
  std::vector<double> x(size_t(m.numVars()));
  for (size_t j = 0; j < x.size(); ++j) {
    const double lo = m.lo[j], up = m.up[j];
    const bool hasLo = lo > -1e20, hasUp = up < 1e20;
    if (hasLo && hasUp) x[j] = lo + 0.37 * std::min(up - lo, 2.0);
    else if (hasLo) x[j] = lo + 0.5;
    else if (hasUp) x[j] = up - 0.5;
    else x[j] = 0.5;
  }
  return x;
}

// Cholesky of the k x k matrix s H + shift I (row-major, full); false at a
// non-positive pivot.
bool positiveDefinite(const std::vector<double>& h, size_t k, double s, double shift) {
  std::vector<double> a(k * k);
  for (size_t i = 0; i < k * k; ++i) a[i] = s * h[i];
  for (size_t i = 0; i < k; ++i) a[i * k + i] += shift;
  for (size_t j = 0; j < k; ++j) {
    double d = a[j * k + j];
    for (size_t q = 0; q < j; ++q) d -= a[j * k + q] * a[j * k + q];
    if (!(d > 0.0)) return false;
    d = std::sqrt(d);
    a[j * k + j] = d;
    for (size_t i = j + 1; i < k; ++i) {
      double v = a[i * k + j];
      for (size_t q = 0; q < j; ++q) v -= a[i * k + q] * a[j * k + q];
      a[i * k + j] = v / d;
    }
  }
  return true;
}

// Sampled convexity of the continuous relaxation (the objective is the
// variable objvar): every nonlinear row is a convex function below an upper
// bound or a concave one above a lower bound, its Hessian tested at 50
// random points of the box (wide or open boxes sampled over a width of 10).
// A nonlinear equality is not convex, except the objective's own row. Sampling can miss a non-convex
// region: "convex" means none was found.
bool sampledConvex(const minlp::Model& m) {
  unsigned state = 12345u;
  auto uniform = [&] {
    state = state * 1103515245u + 12345u;
    return double((state >> 8) & 0xffffff) / double(0x1000000);
  };
  for (const int r : m.nlRows()) {
    const minlp::Row& row = m.rows[size_t(r)];
    bool upper = row.up < minlp::kInfBound, lower = row.lo > -minlp::kInfBound;
    if (upper && lower) {
      // The objective's row a objvar + N(x) = b holds as the inequality that
      // the objective's sense presses against.
      double a = 0.0;
      for (const auto& [j, c] : row.lin)
        if (j == m.objVar) a = c;
      if (a == 0.0) return false;
      const bool objvarAbove = (a > 0.0) != m.maximise;  // minimising presses objvar down
      upper = !objvarAbove;
      lower = objvarAbove;
    }
    const size_t k = row.nlVars.size();
    std::vector<double> x(size_t(m.numVars()), 0.0), g(k), h(k * k);
    for (int sample = 0; sample < 50; ++sample) {
      for (const int j : row.nlVars) {
        double lo = m.lo[size_t(j)], up = m.up[size_t(j)];
        if (lo <= -1e20 && up >= 1e20) lo = -5.0, up = 5.0;
        else if (lo <= -1e20) lo = up - 10.0;
        else if (up >= 1e20 || up - lo > 10.0) up = lo + 10.0;
        x[size_t(j)] = lo + uniform() * (up - lo);
      }
      double v = 0.0;
      if (!minlp::evalNonlinear(m, r, x.data(), &v, g.data(), h.data())) continue;
      double big = 0.0;
      for (double e : h) big = std::max(big, std::fabs(e));
      if (!positiveDefinite(h, k, upper ? 1.0 : -1.0, 1e-9 * (1.0 + big))) return false;
    }
  }
  return true;
}

int checkMode(const std::vector<Instance>& list) {
  std::printf("| instance | rows | cols | nonzeros | int vars | sizes | derivative check | convex (sampled) |\n");
  std::printf("|---|---:|---:|---:|---:|---|---|---|\n");
  int passed = 0;
  for (const Instance& in : list) {
    minlp::Model m;
    try {
      m = minlp::readModel(in.file);
    } catch (const minlp::ReadError& e) {
      std::printf("| %s | reader stopped: %s |\n", in.name.c_str(), e.what());
      continue;
    }
    const bool sizes = m.numRows() == in.rows && m.numVars() == in.cols && m.numNonzeros() == in.nnz &&
                       m.numIntVars() == in.ints;
    ZQ_context* zq = nullptr;
    int rc = ZQ_new(&zq);
    if (rc == 0) {
      ZQ_set_int_param_by_name(zq, "outlev", std::getenv("MINLP_CHECK_LOG") ? 1 : 0);
      ZQ_set_int_param_by_name(zq, "derivcheck", 3);
      // Central differences: their error (of the order of the step squared)
      // stays below the check's tolerance where forward differences, of
      // the order of the step, reach it on steep quotients.
      ZQ_set_int_param_by_name(zq, "derivcheck_type", 2);
      // Rows with values in the thousands lose eps |c| / h to cancellation
      // in the quotients (1.6e-6 on ravempb): a wrong derivative is off by
      // far more.
      ZQ_set_double_param_by_name(zq, "derivcheck_tol", 1e-5);
      ZQ_set_int_param_by_name(zq, "derivcheck_terminate", 2);
      const auto data = minlp::loadModel(zq, m, false, &rc);
      if (data) {
        const std::vector<double> x0 = interiorPoint(m);
        ZQ_set_var_primal_init_values_all(zq, x0.data());
        rc = ZQ_solve(zq);
      }
      ZQ_free(&zq);
    }
    const bool deriv = rc == ZQ_RC_DERIV_CHECK_TERMINATE;
    if (sizes && deriv) ++passed;
    std::printf("| %s | %d (%ld) | %d (%ld) | %ld (%ld) | %d (%ld) | %s | %s (rc %d) | %s |\n", in.name.c_str(),
                m.numRows(), in.rows, m.numVars(), in.cols, m.numNonzeros(), in.nnz, m.numIntVars(), in.ints,
                sizes ? "equal" : "DIFFER", deriv ? "passed" : "FAILED", rc, sampledConvex(m) ? "yes" : "no");
  }
  std::printf("\nReader check: %d of %zu models pass (sizes equal the catalogue's, derivative check -524).\n",
              passed, list.size());
  return passed == int(list.size()) ? 0 : 1;
}

// ---------------------------------------------------------------- runs

enum class Kind { Ours, Peer };

struct RunPlan {
  std::string label;
  Kind kind;
  int method = 0;    // mip_method
  int threads = -1;  // mip_numthreads; -1: the library's own rule
  std::string algorithm;
};

// What a child reports back through its pipe (plain data).
struct Outcome {
  int code = 0;
  double obj = NAN;
  long nodes = -1;
  double seconds = NAN;
};

struct Result {
  Outcome o;
  bool ran = false;
  bool crashed = false;  // killed by a signal or no report
  int signal = 0;
  bool overrun = false;  // killed by the watchdog
  bool claim = false, success = false, wrong = false;
  double err = NAN;
};

Outcome runOurs(const minlp::Model& m, const RunPlan& r, double seconds) {
  Outcome out;
  ZQ_context* zq = nullptr;
  out.code = ZQ_new(&zq);
  if (out.code != 0) return out;
  ZQ_set_int_param_by_name(zq, "outlev", 0);
  ZQ_set_int_param_by_name(zq, "mip_outlevel", 0);
  ZQ_set_int_param_by_name(zq, "mip_method", r.method);
  if (r.threads > 0) ZQ_set_int_param_by_name(zq, "mip_numthreads", r.threads);
  ZQ_set_double_param_by_name(zq, "mip_maxtime_real", seconds);
  int rc = 0;
  const auto data = minlp::loadModel(zq, m, true, &rc);
  if (!data) {
    out.code = rc;
    ZQ_free(&zq);
    return out;
  }
  const auto t0 = std::chrono::steady_clock::now();
  out.code = ZQ_solve(zq);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double obj = NAN;
  if (ZQ_get_mip_incumbent_obj(zq, &obj) == 0 && std::isfinite(obj) && std::fabs(obj) < 1e20) out.obj = obj;
  else if (ZQ_get_obj_value(zq, &obj) == 0 && std::isfinite(obj) && std::fabs(obj) < 1e20) out.obj = obj;
  int nodes = -1;
  if (ZQ_get_mip_number_nodes(zq, &nodes) == 0) out.nodes = nodes;
  ZQ_free(&zq);
  return out;
}

// One run in a forked child, reporting through a pipe.
struct Child {
  pid_t pid = -1;
  int fd = -1;
  std::chrono::steady_clock::time_point t0, deadline;
  size_t instance = 0, run = 0;
};

// Starts the run; false when no child could be made (the result stays "not
// run").
bool launch(const minlp::Model& m, const RunPlan& r, double seconds, bool verbose, Child* c) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    return false;
  }
  if (pid == 0) {
    close(fd[0]);
    if (!verbose) {
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
    }
    Outcome o;
    if (r.kind == Kind::Ours) {
      o = runOurs(m, r, seconds);
    } else {
#ifdef ZQ_BENCH_BONMIN
      const minlp::PeerResult p = minlp::runPeer(m, r.algorithm, seconds);
      o.code = p.status;
      o.obj = p.obj;
      o.nodes = p.nodes;
      o.seconds = p.seconds;
#endif
    }
    std::fflush(stdout);
    if (write(fd[1], &o, sizeof o) != ssize_t(sizeof o)) _exit(3);
    _exit(0);
  }
  close(fd[1]);
  c->pid = pid;
  c->fd = fd[0];
  c->t0 = std::chrono::steady_clock::now();
  // Watchdog: half the limit again plus ten seconds, then the child is killed.
  c->deadline = c->t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(1.5 * seconds + 10.0));
  return true;
}

// The child's result once it ended (killing it past its deadline); false
// while it still runs.
bool collect(Child& c, Result* res) {
  int status = 0;
  const pid_t w = waitpid(c.pid, &status, WNOHANG);
  if (w != c.pid) {
    if (std::chrono::steady_clock::now() <= c.deadline) return false;
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &status, 0);
    res->overrun = true;
  }
  res->ran = true;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.t0).count();
  Outcome o;
  const ssize_t got = read(c.fd, &o, sizeof o);
  close(c.fd);
  if (got == ssize_t(sizeof o) && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    res->o = o;
  } else {
    res->crashed = true;
    res->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    res->o.seconds = wall;
  }
  return true;
}

void judge(Result& r, const RunPlan& plan, double known) {
  if (!r.ran || r.crashed) return;
  r.err = relErr(r.o.obj, known);
  r.claim = plan.kind == Kind::Ours ? (r.o.code == 0 || r.o.code == ZQ_RC_MIP_EXPLORED_FEAS) : r.o.code == 0;
  r.success = r.claim && !std::isnan(r.err) && r.err <= 1e-5;
  r.wrong = r.claim && !r.success;
}

std::string codeText(const Result& r, const RunPlan& plan) {
  if (!r.ran) return "not run";
  if (r.overrun) return "killed (over time)";
  if (r.crashed) return r.signal ? "crash (signal " + std::to_string(r.signal) + ")" : "crash";
  if (plan.kind == Kind::Peer) {
    static const char* kWords[] = {"optimal", "infeasible", "feasible", "unbounded/infeasible", "no solution"};
    return r.o.code >= 0 && r.o.code < 5 ? kWords[r.o.code] : std::to_string(r.o.code);
  }
  return std::to_string(r.o.code);
}

double shiftedGeoMean(const std::vector<double>& t, double shift) {
  if (t.empty()) return NAN;
  double s = 0.0;
  for (double v : t) s += std::log(v + shift);
  return std::exp(s / double(t.size())) - shift;
}

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir, runsArg, group = "base";
  int jobs = 1;
  double seconds = 60.0;
  bool quick = false, check = false, verbose = false, secondsGiven = false;
  std::vector<std::string> names;
  for (int a = 1; a < argc; ++a) {
    const std::string s = argv[a];
    if (s.rfind("--data=", 0) == 0) dataDir = s.substr(7);
    else if (s.rfind("--seconds=", 0) == 0) {
      seconds = std::atof(s.c_str() + 10);
      secondsGiven = true;
    } else if (s.rfind("--runs=", 0) == 0) runsArg = s.substr(7);
    else if (s.rfind("--group=", 0) == 0) group = s.substr(8);
    else if (s.rfind("--jobs=", 0) == 0) jobs = std::atoi(s.c_str() + 7);
    else if (s == "--quick") quick = true;
    else if (s == "--check") check = true;
    else if (s == "--verbose") verbose = true;
    else if (s.rfind("--", 0) == 0) {
      std::fprintf(stderr,
                   "usage: %s [--check] [--data=DIR] [--group=base|harder|all] [--seconds=S] [--jobs=N] [--quick] "
                   "[--runs=LABEL,...] [--verbose] [NAME ...]\n",
                   argv[0]);
      return 2;
    } else names.push_back(s);
  }
  if (!(seconds > 0.0)) {
    std::fprintf(stderr, "--seconds needs a positive number\n");
    return 2;
  }
  if (jobs < 1 || (group != "base" && group != "harder" && group != "all")) {
    std::fprintf(stderr, "--jobs needs a positive count and --group one of base, harder, all\n");
    return 2;
  }
  const std::string dir = bench::dataFolder(dataDir);
  if (!bench::dataFolderFound(dir)) return 1;
  std::vector<Instance> list = catalog(dir);
  // Named instances are found in every group.
  if (group != "all" && names.empty())
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Instance& i) { return i.harder != (group == "harder"); }),
               list.end());
  if (list.empty()) {
    std::fprintf(stderr, "No MINLP instance in %s/catalog.csv\n", dir.c_str());
    return 1;
  }
  if (!names.empty()) {
    std::vector<Instance> chosen;
    for (const std::string& n : names) {
      const auto it = std::find_if(list.begin(), list.end(), [&](const Instance& i) { return i.name == n; });
      if (it == list.end()) {
        std::fprintf(stderr, "No MINLP instance named %s in the catalogue\n", n.c_str());
        return 2;
      }
      chosen.push_back(*it);
    }
    list = chosen;
  } else if (quick) {
    list.resize(std::min<size_t>(list.size(), 6));  // the catalogue lists them smallest first
  }
  if (quick && !secondsGiven) seconds = 10.0;
  if (check) return checkMode(list);

  std::vector<RunPlan> runs = {
      {"default", Kind::Ours, 0, -1, ""},  {"1 thread", Kind::Ours, 0, 1, ""}, {"method 4", Kind::Ours, 4, 1, ""},
      {"method 2", Kind::Ours, 2, 1, ""},  {"method 3", Kind::Ours, 3, 1, ""},
#ifdef ZQ_BENCH_BONMIN
      {"B-BB", Kind::Peer, 0, -1, "B-BB"}, {"B-Hyb", Kind::Peer, 0, -1, "B-Hyb"},
#endif
  };
  if (!runsArg.empty()) {
    std::vector<RunPlan> chosen;
    size_t p = 0;
    while (p <= runsArg.size()) {
      const size_t q = std::min(runsArg.find(',', p), runsArg.size());
      const std::string label = runsArg.substr(p, q - p);
      const auto it = std::find_if(runs.begin(), runs.end(), [&](const RunPlan& r) { return r.label == label; });
      if (it == runs.end()) {
        std::fprintf(stderr, "No run labelled '%s'\n", label.c_str());
        return 2;
      }
      chosen.push_back(*it);
      p = q + 1;
    }
    runs = chosen;
  }
#ifndef ZQ_BENCH_BONMIN
  std::printf("(built without the reference solver: its runs are left out)\n");
#endif

  // Read every model first: a file outside the reader's subset is reported
  // and its runs are left out.
  std::vector<minlp::Model> models(list.size());
  std::vector<std::string> unread(list.size());
  int notRead = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    try {
      models[i] = minlp::readModel(list[i].file);
    } catch (const minlp::ReadError& e) {
      unread[i] = e.what();
      ++notRead;
      std::fprintf(stderr, "not read: %s\n", e.what());
    }
  }

  std::printf("MINLP bench (%s group): %zu instances, %g s each, %d runs at once, wall seconds of the solve call\n\n",
              group.c_str(), list.size(), seconds, jobs);
  std::printf("| instance | run | code | objective | rel. err | nodes | seconds | result |\n");
  std::printf("|---|---|---|---:|---:|---:|---:|---|\n");
  std::vector<std::vector<Result>> results(list.size(), std::vector<Result>(runs.size()));
  std::vector<std::pair<size_t, size_t>> todo;
  for (size_t i = 0; i < list.size(); ++i)
    for (size_t k = 0; k < runs.size(); ++k)
      if (unread[i].empty()) todo.emplace_back(i, k);
  std::vector<Child> running;
  size_t next = 0;
  while (next < todo.size() || !running.empty()) {
    while (next < todo.size() && int(running.size()) < jobs) {
      Child c;
      c.instance = todo[next].first;
      c.run = todo[next].second;
      ++next;
      if (launch(models[c.instance], runs[c.run], seconds, verbose, &c)) running.push_back(c);
    }
    bool ended = false;
    for (size_t q = 0; q < running.size();) {
      Child& c = running[q];
      Result& r = results[c.instance][c.run];
      if (!collect(c, &r)) {
        ++q;
        continue;
      }
      judge(r, runs[c.run], list[c.instance].known);
      const char* verdict = r.success ? "ok" : r.wrong ? "WRONG" : "fail";
      std::printf("| %s | %s | %s | %.10g | %.1e | %ld | %.3f | %s |\n", list[c.instance].name.c_str(),
                  runs[c.run].label.c_str(), codeText(r, runs[c.run]).c_str(), r.o.obj, r.err, r.o.nodes,
                  r.o.seconds, verdict);
      std::fflush(stdout);
      running.erase(running.begin() + long(q));
      ended = true;
    }
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // Totals. Seconds of every run count as measured (a crash at its wall time).
  const auto bbIt = std::find_if(runs.begin(), runs.end(), [](const RunPlan& r) { return r.label == "B-BB"; });
  const long bb = bbIt == runs.end() ? -1 : long(bbIt - runs.begin());
  std::printf("\n| run | instances | success | wrong obj | fail | total s | sh. geo. mean s (shift 1) | "
              "sh. geo. mean / B-BB | median time ratio to B-BB (both solved) | solved by both |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::vector<double> sgm(runs.size()), total(runs.size(), 0.0), medRatio(runs.size(), NAN);
  std::vector<int> success(runs.size(), 0), wrong(runs.size(), 0), fail(runs.size(), 0);
  std::vector<size_t> both(runs.size(), 0);
  for (size_t k = 0; k < runs.size(); ++k) {
    std::vector<double> times, ratios;
    for (size_t i = 0; i < list.size(); ++i) {
      const Result& r = results[i][k];
      if (r.success) ++success[k];
      else if (r.wrong) ++wrong[k];
      else ++fail[k];
      const double t = std::isnan(r.o.seconds) ? 0.0 : r.o.seconds;
      total[k] += t;
      times.push_back(t);
      if (bb >= 0 && r.success && results[i][size_t(bb)].success)
        ratios.push_back(t / std::max(results[i][size_t(bb)].o.seconds, 1e-6));
    }
    sgm[k] = shiftedGeoMean(times, 1.0);
    medRatio[k] = median(ratios);
    both[k] = ratios.size();
  }
  for (size_t k = 0; k < runs.size(); ++k)
    std::printf("| %s | %zu | %d | %d | %d | %.2f | %.3f | %.2f | %.3g | %zu |\n", runs[k].label.c_str(),
                list.size(), success[k], wrong[k], fail[k], total[k], sgm[k],
                bb >= 0 ? sgm[k] / sgm[size_t(bb)] : NAN, medRatio[k], both[k]);
  if (bb >= 0) {
    const auto defIt = std::find_if(runs.begin(), runs.end(), [](const RunPlan& r) { return r.label == "default"; });
    if (defIt != runs.end()) {
      const size_t d = size_t(defIt - runs.begin());
      std::printf("\nTarget, solved: default road %d, B-BB %d: %s\n", success[d], success[size_t(bb)],
                  success[d] >= success[size_t(bb)] ? "met" : "MISSED");
      std::printf("Target, median time ratio default / B-BB over the instances both solve: %.3g: %s\n",
                  medRatio[d], medRatio[d] <= 0.5 ? "met" : "MISSED");
    }
  }
  // The same runs one instance a line.
  std::printf("\nCell: ok / WRONG (optimal claim, wrong value) / code, objective when not ok, seconds, nodes.\n\n");
  std::printf("| instance | known opt |");
  for (const RunPlan& r : runs) std::printf(" %s |", r.label.c_str());
  std::printf("\n|---|---:|");
  for (size_t k = 0; k < runs.size(); ++k) std::printf("---|");
  std::printf("\n");
  for (size_t i = 0; i < list.size(); ++i) {
    std::printf("| %s | %.10g |", list[i].name.c_str(), list[i].known);
    if (!unread[i].empty()) {
      std::printf(" not read |\n");
      continue;
    }
    for (size_t k = 0; k < runs.size(); ++k) {
      const Result& r = results[i][k];
      if (r.success) std::printf(" ok %.3fs, %ld nodes |", r.o.seconds, r.o.nodes);
      else
        std::printf(" %s %.8g, %.3fs |", r.wrong ? "WRONG" : codeText(r, runs[k]).c_str(), r.o.obj, r.o.seconds);
    }
    std::printf("\n");
  }
  int misses = 0;
  std::printf("\nMisses (not solved, or an optimal claim with a wrong value):\n");
  for (size_t i = 0; i < list.size(); ++i)
    for (size_t k = 0; k < runs.size(); ++k) {
      const Result& r = results[i][k];
      if (r.success) continue;
      ++misses;
      std::printf("  %s %s: %s, %s, objective %.10g (known %.10g)\n", list[i].name.c_str(), runs[k].label.c_str(),
                  r.wrong ? "WRONG optimal claim" : "not solved", codeText(r, runs[k]).c_str(), r.o.obj,
                  list[i].known);
    }
  if (misses == 0) std::printf("  none\n");
  // An infeasibility claim of ours (-200 ... -205) on a model where the
  // reference found a point is false.
  if (bb >= 0) {
    int falseClaims = 0;
    std::printf("\nFalse infeasible claims (ours -200 ... -205 where B-BB found a point):\n");
    for (size_t i = 0; i < list.size(); ++i) {
      const Result& ref = results[i][size_t(bb)];
      if (!ref.ran || ref.crashed || std::isnan(ref.o.obj)) continue;
      for (size_t k = 0; k < runs.size(); ++k) {
        const Result& r = results[i][k];
        if (runs[k].kind != Kind::Ours || !r.ran || r.crashed || r.o.code > -200 || r.o.code < -205) continue;
        ++falseClaims;
        std::printf("  %s %s: %d (B-BB %.10g)\n", list[i].name.c_str(), runs[k].label.c_str(), r.o.code, ref.o.obj);
      }
    }
    if (falseClaims == 0) std::printf("  none\n");
  }
  if (notRead > 0) {
    std::printf("\nNot read (%d of %zu files):\n", notRead, list.size());
    for (size_t i = 0; i < list.size(); ++i)
      if (!unread[i].empty()) std::printf("  %s\n", unread[i].c_str());
    return 1;
  }
  return 0;
}
