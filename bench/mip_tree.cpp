// The mixed-integer search on the public MIPLIB 3 set (the 31 MIP files of
// the benchmark data set's catalogue), beside Cbc on the same files.
//
// Ours: ZQ_load_mps_file, default options, mip_maxtimereal 60 (set by its
// identifier), at mip_numthreads 1, 4 and 8. Cbc: one thread, the same time
// limit, in a child process of its own (this program started again with
// --cbc-child), one run at a time. Per instance and run: return code,
// objective, error |z - z*| / max(1, |z*|) against the catalogue's optimum
// z*, root bound (ours: the bound of the root's last task in the task chart,
// after its last cutting-plane round; with --no-chart the search's bound once
// its first node is processed, read by the node callback; Cbc: its objective
// after the root cuts), nodes, seconds of the solve, and two flags:
//   proven optimal: ours: rc 0 with z no worse than z* by more than the gap
//     allowance max(mip_opt_gap_abs, mip_opt_gap_rel |z|) + 1e-6 max(1, |z*|);
//     Cbc: its optimal status with an error of at most 1e-5;
//   wrong answer: ours: rc 0 with z worse than z* beyond that allowance, or
//     an incumbent better than z* by more than 1e-6 max(1, |z*|).
// Then the ratios to Cbc at each thread count: proven counts, and the
// shifted geometric mean of the times (shift 1 s; a run that is not proven
// optimal counts the whole limit); the speed-up of each thread count over
// the first (1 thread): the geometric mean of t(1)/t(k) over the instances
// whose first run takes over 1 s; and every wrong answer with its instance
// and options. The program fails (exit 1) on a wrong answer only.
//
// Where the time goes (ours): every run sets mip_debug 1 in a scratch folder
// of its own and reads the search's task chart (zdbg_mip_gantt_tasks.csv:
// one row per task with its start, end and thread). The task seconds are
// summed by kind and divided by threads x wall seconds: "root" the root
// node's tasks (its relaxation and cutting-plane rounds, over every restart;
// "rr" counts them), "sb" strong branching, "heur" heuristics, "node" the
// other nodes (each kind includes the set-up of its sub-problem contexts),
// "idle" what no task holds (workers waiting for a task of the current time
// stamp, and the framework's hand-over between tasks), and "cpu" the
// process's CPU seconds over threads x wall seconds (below the task shares
// when running tasks are off the processor: a loaded machine or a lock).
// --no-chart leaves mip_debug at its default and prints no shares.
//
// Usage: mip_tree [--data=DIR] [--quick] [--seconds=S] [--threads=1,8]
//                 [--method=M] [--no-cbc] [instance ...]
//   --data     the benchmark data set's folder (else ZOQUEL_BENCH_DATA, else
//              ../shared/bench-data beside the sources)
//   --quick    three small instances (p0033, stein27, flugpl) unless
//              instances are named
//   --seconds  the time limit of every run (60)
//   --threads  the thread counts of our runs (1,4,8); the first is the base
//              of the speed-ups
//   --method   mip_method of our runs (the default, automatic, when not given)
//   --no-chart no task chart (mip_debug 0), no time shares
#include <CbcModel.hpp>
#include <OsiClpSolverInterface.hpp>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.h"
#include "catalog_util.h"
#include "zoquel.h"

namespace {

using Instance = bench::CatalogInstance;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string data;
  double seconds = 60;
  std::vector<int> threads{1, 4, 8};
  int method = -1;  // not set
  bool cbc = true;
  bool quick = false;
  bool chart = true;
  std::vector<std::string> only;
};

struct Run {
  int rc = 0;             // ours: the return code; Cbc: its status (0 finished, 1 stopped, -1 failed)
  bool incumbent = false;
  double objective = NAN;
  double error = NAN;     // against the catalogue
  double root = NAN;      // root bound (ours)
  long long nodes = 0;
  double seconds = 0;
  bool proven = false;
  bool wrong = false;
  // Ours with the task chart: shares of threads x wall seconds, NAN without.
  double root_share = NAN, sb_share = NAN, heur_share = NAN, node_share = NAN, idle_share = NAN, cpu_share = NAN;
  long long root_tasks = 0;
};

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// ---- Ours -------------------------------------------------------------------

// The node callback: the bound once the first node is processed.
struct RootWatch {
  double bound = NAN;
};
int watchRoot(ZQ_context* zq, const double*, const double*, void* user) {
  auto* w = static_cast<RootWatch*>(user);
  int nodes = 0;
  if (std::isnan(w->bound) && ZQ_get_mip_number_nodes(zq, &nodes) == 0 && nodes >= 1) {
    double b = NAN;
    if (ZQ_get_mip_relaxation_bnd(zq, &b) == 0) w->bound = b;
  }
  return 0;
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The number after `"KEY": ` in a chart row's EXTRA text (NAN when absent).
double extraNumber(const std::string& extra, const char* key) {
  const std::string k = std::string("\"") + key + "\": ";
  const size_t at = extra.find(k);
  if (at == std::string::npos) return NAN;
  const char* from = extra.c_str() + at + k.size();
  if (*from == '"') ++from;
  return std::strtod(from, nullptr);
}

// Sums the chart's task seconds by kind into r's shares (of threads x wall)
// and takes the root bound from the root's last task.
void readChart(const std::string& file, int threads, Run& r) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return;
  double root = 0, sb = 0, heur = 0, node = 0, other = 0;
  long long lastRoot = -1;
  while (std::getline(in, line)) {
    // TASK;POSITION;START;END;THREAD;TIME_STAMP;TARGETED_TIME_STAMP;NODE_ID;FATHER_NODE_ID;EXTRA
    std::vector<std::string> cell;
    size_t from = 0;
    for (int k = 0; k < 9; ++k) {
      const size_t semi = line.find(';', from);
      if (semi == std::string::npos) break;
      cell.push_back(line.substr(from, semi - from));
      from = semi + 1;
    }
    if (cell.size() != 9) continue;
    const std::string extra = line.substr(from);
    const double span = std::max(0.0, std::atof(cell[3].c_str()) - std::atof(cell[2].c_str()));
    const bool isNode = extra.find("\"TYPE\": \"NODE\"") != std::string::npos;
    if (cell[0].find("_strong_branching") != std::string::npos) {
      sb += span;
    } else if (isNode && extraNumber(extra, "DEPTH") == 0) {
      root += span;
      ++r.root_tasks;
      const long long pos = std::atoll(cell[1].c_str());
      const double b = extraNumber(extra, "BOUND");
      if (pos > lastRoot && std::isfinite(b)) {
        lastRoot = pos;
        r.root = b;
      }
    } else if (isNode) {
      node += span;
    } else if (extra.find("\"TYPE\": \"HEURISTIC\"") != std::string::npos) {
      heur += span;
    } else {
      other += span;
    }
  }
  const double whole = double(threads) * r.seconds;
  if (whole <= 0) return;
  r.root_share = root / whole;
  r.sb_share = sb / whole;
  r.heur_share = heur / whole;
  r.node_share = node / whole;
  r.idle_share = std::max(0.0, 1.0 - (root + sb + heur + node + other) / whole);
}

Run solveOurs(const Instance& inst, int threads, const Options& o) {
  Run r;
  ZQ_context* zq = nullptr;
  if (ZQ_new(&zq) != 0) {
    r.rc = -999;
    return r;
  }
  if (ZQ_load_mps_file(zq, inst.file.c_str()) != ZQ_MPS_OK) {
    r.rc = -999;
    ZQ_free(&zq);
    return r;
  }
  ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);
  ZQ_set_double_param(zq, ZQ_PARAM_MIP_MAXTIMEREAL, o.seconds);
  ZQ_set_int_param(zq, ZQ_PARAM_MIP_NUMTHREADS, threads);
  if (o.method >= 0) ZQ_set_int_param(zq, ZQ_PARAM_MIP_METHOD, o.method);
  RootWatch watch;
  ZQ_set_mip_node_callback(zq, watchRoot, &watch);
  // The chart goes to the working folder: a scratch folder of this run's.
  std::string scratch;
  const std::filesystem::path home = std::filesystem::current_path();
  if (o.chart) {
    char name[] = "/tmp/mip_tree_XXXXXX";
    if (mkdtemp(name)) {
      scratch = name;
      std::filesystem::current_path(scratch);
      ZQ_set_int_param(zq, ZQ_PARAM_MIP_DEBUG, 1);
    }
  }
  const double cpu0 = cpuSeconds();
  const auto t0 = Clock::now();
  r.rc = ZQ_solve(zq);
  r.seconds = seconds(t0);
  const double cpu = cpuSeconds() - cpu0;
  if (r.seconds > 0) r.cpu_share = cpu / (double(threads) * r.seconds);
  double z = NAN;
  r.incumbent = ZQ_get_mip_incumbent_obj(zq, &z) == 0;
  if (r.incumbent) r.objective = z;
  int nodes = 0;
  ZQ_get_mip_number_nodes(zq, &nodes);
  r.nodes = nodes;
  r.root = std::fabs(watch.bound) >= 1e300 ? NAN : watch.bound;
  ZQ_free(&zq);
  if (!scratch.empty()) {
    std::filesystem::current_path(home);
    readChart(scratch + "/zdbg_mip_gantt_tasks.csv", threads, r);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }

  // MIPLIB 3 minimises throughout; the defaults' gap tolerances.
  const double gapAbs = 1e-6, gapRel = 1e-4;
  if (r.incumbent && !std::isnan(inst.known)) {
    const double scale = std::max(1.0, std::fabs(inst.known));
    r.error = std::fabs(z - inst.known) / scale;
    const double allowance = std::max(gapAbs, gapRel * std::fabs(z)) + 1e-6 * scale;
    r.proven = r.rc == 0 && z - inst.known <= allowance;
    r.wrong = (r.rc == 0 && z - inst.known > allowance) || inst.known - z > 1e-6 * scale;
  }
  return r;
}

// ---- Cbc in a child process ---------------------------------------------------

// The child: solves `file` and writes one line to `fd`:
// status proven nodes seconds has-solution objective root-bound.
int cbcChild(const char* file, double limit, int fd) {
  OsiClpSolverInterface solver;
  solver.messageHandler()->setLogLevel(0);
  if (solver.readMps(file, "") != 0) {
    dprintf(fd, "-1 0 0 0 0 0 nan\n");
    return 1;
  }
  CbcModel model(solver);
  CbcMain0(model);
  const std::string sec = std::to_string(limit);
  const char* argv[] = {"mip_tree", "-log", "0", "-threads", "1", "-sec", sec.c_str(), "-solve", "-quit"};
  const auto t0 = Clock::now();
  CbcMain1(int(sizeof argv / sizeof argv[0]), argv, model);
  const double t = seconds(t0);
  const bool has = model.bestSolution() != nullptr;
  dprintf(fd, "%d %d %d %.17g %d %.17g %.17g\n", model.status(), model.isProvenOptimal() ? 1 : 0, model.getNodeCount(),
          t, has ? 1 : 0, has ? model.getObjValue() : 0.0, model.rootObjectiveAfterCuts());
  return 0;
}

Run solveCbc(const Instance& inst, const Options& o) {
  Run r;
  r.rc = -1;
  int pipefd[2];
  if (pipe(pipefd) != 0) return r;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string fd = std::to_string(pipefd[1]);
  const std::string limit = std::to_string(o.seconds);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    const int null = open("/dev/null", O_WRONLY);  // Cbc's own messages
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
    execl(self.c_str(), self.c_str(), "--cbc-child", inst.file.c_str(), limit.c_str(), fd.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(pipefd[1]);
  if (pid < 0) {
    close(pipefd[0]);
    return r;
  }
  // A child that outlives its limit by a minute is ended.
  const auto deadline = Clock::now() + std::chrono::duration<double>(o.seconds + 60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  char line[256] = {0};
  const ssize_t got = read(pipefd[0], line, sizeof line - 1);
  close(pipefd[0]);
  if (got <= 0) {
    r.seconds = o.seconds;
    return r;
  }
  int proven = 0, has = 0, nodes = 0;
  if (std::sscanf(line, "%d %d %d %lf %d %lf %lf", &r.rc, &proven, &nodes, &r.seconds, &has, &r.objective, &r.root) !=
      7)
    return r;
  if (std::fabs(r.root) >= 1e300) r.root = NAN;
  r.nodes = nodes;
  r.incumbent = has != 0;
  if (!r.incumbent) r.objective = NAN;
  if (r.incumbent && !std::isnan(inst.known)) {
    const double scale = std::max(1.0, std::fabs(inst.known));
    r.error = std::fabs(r.objective - inst.known) / scale;
    r.proven = proven && r.error <= 1e-5;
    r.wrong = proven && r.error > 1e-5;
  }
  return r;
}

// ---- Report ---------------------------------------------------------------------

// Shifted geometric mean of the times, shift 1 s; a run that is not proven
// optimal counts the whole limit.
double shiftedGeoMean(const std::vector<Run>& runs, double limit) {
  if (runs.empty()) return NAN;
  double sum = 0;
  for (const Run& r : runs) sum += std::log((r.proven ? std::min(r.seconds, limit) : limit) + 1.0);
  return std::exp(sum / double(runs.size())) - 1.0;
}

int provenCount(const std::vector<Run>& runs) {
  return int(std::count_if(runs.begin(), runs.end(), [](const Run& r) { return r.proven; }));
}

void printRun(const char* who, const Run& r) {
  std::printf("  %-10s %6d %18.10g %9.2e %18.10g %9lld %8.2f %6s %5s", who, r.rc, r.objective, r.error, r.root, r.nodes,
              r.seconds, r.proven ? "yes" : "no", r.wrong ? "WRONG" : "");
  if (!std::isnan(r.root_share))
    std::printf(" %4lld %5.1f %5.1f %5.1f %5.1f %5.1f %5.1f", r.root_tasks, 100 * r.root_share, 100 * r.sb_share,
                100 * r.heur_share, 100 * r.node_share, 100 * r.idle_share, 100 * r.cpu_share);
  else if (!std::isnan(r.cpu_share))
    std::printf(" %4s %5s %5s %5s %5s %5s %5.1f", "", "", "", "", "", "", 100 * r.cpu_share);
  std::printf("\n");
}

// Geometric mean of t(base)/t(k) over the instances whose base run takes
// over 1 s; `used` counts them.
double speedUp(const std::vector<Run>& base, const std::vector<Run>& k, int* used) {
  double sum = 0;
  *used = 0;
  for (size_t i = 0; i < base.size() && i < k.size(); ++i) {
    if (base[i].seconds <= 1.0) continue;
    sum += std::log(base[i].seconds / std::max(k[i].seconds, 1e-3));
    ++*used;
  }
  return *used ? std::exp(sum / *used) : NAN;
}

std::vector<int> parseThreads(const std::string& list) {
  std::vector<int> out;
  size_t from = 0;
  while (from <= list.size()) {
    const size_t comma = list.find(',', from);
    const std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (!item.empty()) out.push_back(std::atoi(item.c_str()));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--cbc-child") == 0) return cbcChild(argv[2], std::atof(argv[3]), std::atoi(argv[4]));

  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--data=", 0) == 0) o.data = a.substr(7);
    else if (a == "--quick") o.quick = true;
    else if (a.rfind("--seconds=", 0) == 0) o.seconds = std::atof(a.c_str() + 10);
    else if (a.rfind("--threads=", 0) == 0) o.threads = parseThreads(a.substr(10));
    else if (a.rfind("--method=", 0) == 0) o.method = std::atoi(a.c_str() + 9);
    else if (a == "--no-cbc") o.cbc = false;
    else if (a == "--no-chart") o.chart = false;
    else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    } else {
      o.only.push_back(a);
    }
  }
  if (o.quick && o.only.empty()) o.only = {"p0033", "stein27", "flugpl"};
  const std::string dir = bench::dataFolder(o.data);
  if (!bench::dataFolderFound(dir)) return 2;

  std::vector<Instance> instances;
  for (const Instance& inst : bench::catalogInstances(dir, "MIP")) {
    if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), inst.name) == o.only.end()) continue;
    instances.push_back(inst);
  }
  std::printf("%zu MIP instances of %s, time limit %.0f s%s\n\n", instances.size(), dir.c_str(), o.seconds,
              o.method >= 0 ? (", mip_method " + std::to_string(o.method)).c_str() : "");

  std::vector<std::vector<Run>> ours(o.threads.size());
  std::vector<Run> cbc;
  int wrong = 0;
  std::vector<std::string> wrongRuns;
  for (const Instance& inst : instances) {
    std::printf("%s (z* %.10g)\n", inst.name.c_str(), inst.known);
    std::printf("  %-10s %6s %18s %9s %18s %9s %8s %6s %5s %4s %5s %5s %5s %5s %5s %5s\n", "run", "code", "objective",
                "error", "root bound", "nodes", "seconds", "proven", "", "rr", "root%", "sb%", "heur%", "node%", "idle%",
                "cpu%");
    for (size_t k = 0; k < o.threads.size(); ++k) {
      const Run r = solveOurs(inst, o.threads[k], o);
      const std::string who = "ours " + std::to_string(o.threads[k]) + "t";
      printRun(who.c_str(), r);
      wrong += r.wrong ? 1 : 0;
      if (r.wrong)
        wrongRuns.push_back(inst.name + ": mip_numthreads " + std::to_string(o.threads[k]) + ", mip_maxtimereal " +
                            std::to_string(int(o.seconds)) +
                            (o.method >= 0 ? ", mip_method " + std::to_string(o.method) : std::string()) +
                            ", otherwise defaults: objective " + std::to_string(r.objective) + ", code " +
                            std::to_string(r.rc));
      ours[k].push_back(r);
      std::fflush(stdout);
    }
    if (o.cbc) {
      const Run r = solveCbc(inst, o);
      printRun("Cbc 1t", r);
      cbc.push_back(r);
      std::fflush(stdout);
    }
  }

  std::printf("\nSummary over %zu instances (time-outs and unproven runs count %.0f s)\n", instances.size(), o.seconds);
  std::printf("  %-10s %7s %12s %14s %16s\n", "run", "proven", "wrong", "sgm seconds", "ratio to Cbc");
  const double cbcMean = shiftedGeoMean(cbc, o.seconds);
  for (size_t k = 0; k < o.threads.size(); ++k) {
    const double mean = shiftedGeoMean(ours[k], o.seconds);
    const int w = int(std::count_if(ours[k].begin(), ours[k].end(), [](const Run& r) { return r.wrong; }));
    const std::string who = "ours " + std::to_string(o.threads[k]) + "t";
    std::printf("  %-10s %7d %12d %14.3f", who.c_str(), provenCount(ours[k]), w, mean);
    if (o.cbc) {
      const int pc = provenCount(cbc);
      std::printf("   proven %d/%d = %s, time %.2f", provenCount(ours[k]), pc,
                  pc ? std::to_string(double(provenCount(ours[k])) / pc).substr(0, 5).c_str() : "-", mean / cbcMean);
    }
    std::printf("\n");
  }
  if (o.cbc) std::printf("  %-10s %7d %12s %14.3f\n", "Cbc 1t", provenCount(cbc), "-", cbcMean);
  if (o.chart) {
    // Shares of the thread-seconds of all runs at a thread count together.
    std::printf("\nWhere the time goes, over all instances (%% of threads x wall seconds)\n");
    std::printf("  %-10s %9s %6s %6s %6s %6s %6s %6s\n", "run", "thread-s", "root", "sb", "heur", "node", "idle", "cpu");
    for (size_t k = 0; k < o.threads.size(); ++k) {
      double whole = 0, root = 0, sb = 0, heur = 0, node = 0, idle = 0, cpu = 0;
      for (const Run& r : ours[k]) {
        if (std::isnan(r.root_share)) continue;
        const double w = double(o.threads[k]) * r.seconds;
        whole += w;
        root += w * r.root_share;
        sb += w * r.sb_share;
        heur += w * r.heur_share;
        node += w * r.node_share;
        idle += w * r.idle_share;
        cpu += w * r.cpu_share;
      }
      if (whole <= 0) continue;
      const std::string who = "ours " + std::to_string(o.threads[k]) + "t";
      std::printf("  %-10s %9.1f %6.1f %6.1f %6.1f %6.1f %6.1f %6.1f\n", who.c_str(), whole, 100 * root / whole,
                  100 * sb / whole, 100 * heur / whole, 100 * node / whole, 100 * idle / whole, 100 * cpu / whole);
    }
  }
  for (size_t k = 1; k < o.threads.size(); ++k) {
    int used = 0;
    const double g = speedUp(ours[0], ours[k], &used);
    std::printf("\nSpeed-up t(%d)/t(%d), geometric mean over the %d instances whose %d-thread run takes over 1 s: %.2f",
                o.threads[0], o.threads[k], used, o.threads[0], g);
  }
  if (o.threads.size() > 1) std::printf("\n");
  if (wrong) {
    std::printf("\n%d WRONG ANSWER(S)\n", wrong);
    for (const std::string& w : wrongRuns) std::printf("  %s\n", w.c_str());
  } else {
    std::printf("\nNo wrong answer.\n");
  }
  return wrong ? 1 : 0;
}
