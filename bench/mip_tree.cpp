// The mixed-integer search on the MIPLIB 3 files of the benchmark data set's
// catalogue (its original 31 by default, the harder 13 or all of them by
// --group), beside Cbc on the same files.
//
// Ours: ZQ_load_mps_file, default options, mip_maxtimereal S (set by its
// identifier), at mip_numthreads 1, 4 and 8. Cbc: its defaults at one thread
// and at 8 (-threads 8), the same time limit, in a child process of its own
// (this program started again with --cbc-child), one run at a time. Per
// instance and run: return code, objective, error |z - z*| / max(1, |z*|)
// against the catalogue's optimum z*, root bound (ours: the search's bound
// once its first node is processed, read by the node callback; with --chart
// the bound of the root's last task in the task chart, after its last
// cutting-plane round; Cbc: its objective after the root cuts), the bound at
// the end and the gap |z - bound| / max(1, |z|) between it and the
// incumbent, nodes, nodes per second, LP iterations per node (ours: the
// simplex iterations of the node tasks' relaxation solves, root rounds
// included, strong branching and heuristics not; Cbc: its iteration count),
// seconds of the solve, the idle share of threads x wall seconds (ours: what
// no task and no hand-over between tasks held, from the search's own
// profile; Cbc: 1 - its process's CPU seconds / (threads x wall)), the CPU
// share (the process's CPU seconds over threads x wall seconds: below the
// busy share when running threads are off the processor on a loaded
// machine), and two flags:
//   proven optimal: ours: rc 0 with z no worse than z* by more than the gap
//     allowance max(mip_opt_gap_abs, mip_opt_gap_rel |z|) + 1e-6 max(1, |z*|);
//     Cbc: its optimal status with an error of at most 1e-5;
//   wrong answer: ours: rc 0 with z worse than z* beyond that allowance, or
//     an incumbent better than z* by more than 1e-6 max(1, |z*|).
//
// Where our time goes (the search's profile, always on: a few clock reads a
// task): shares of threads x wall seconds of the root node's tasks (its
// relaxations and cut rounds, over every restart) and, over the other node
// tasks, building their sub-problem contexts ("ctx": copy, options,
// presolve set-up), the relaxation solves ("lp"), the cut rounds ("cut"),
// the branching decision ("br": inline strong and reliability branching)
// and the strong-branching tasks ("sb"), heuristics (the rounding and the
// calls a node makes, and the heuristic tasks: "heur"), making the children
// ("kids"), the rest of a node task ("rest": classification, bookkeeping,
// posting), the framework's hand-over between tasks ("hand") and "idle".
//
// Then, over the instances: proven counts, wrong answers and the shifted
// geometric mean of the times (shift 1 s; a run that is not proven optimal
// counts the whole limit) with its ratios to Cbc at 1 and at 8 threads; the
// speed-up of 8 threads over 1 (the geometric mean of t(1)/t(8) over the
// instances whose one-thread run takes over 1 s, and over those taking at
// least 10 s); the idle share at every thread count on the instances above
// 1 s (its largest value and where it passes 10 %); the profile's shares over
// all instances; the five instances slowest against Cbc at one thread with
// their shares; and every wrong answer with its instance and options. The
// program fails (exit 1) on a wrong answer only.
//
// Every run prints a line "REC ..." that --summary reads back, so that runs
// sharded over processes (--shard=I/K) are summed up together.
//
// Usage: mip_tree [--data=DIR] [--group=original|harder|all] [--quick]
//                 [--seconds=S] [--threads=1,4,8] [--cbc-threads=1,8]
//                 [--method=M] [--no-cbc] [--chart] [--shard=I/K]
//                 [instance ...]
//        mip_tree --summary [--seconds=S] [--threads=...] [--cbc-threads=...]
//                 FILE...
//   --data        the benchmark data set's folder (else ZOQUEL_BENCH_DATA,
//                 else ../shared/bench-data beside the sources)
//   --group       the catalogue's original 31 MIP files (the default), its
//                 harder 13, or all; named instances are found in all
//   --quick       three small instances (p0033, stein27, flugpl) unless
//                 instances are named
//   --seconds     the time limit of every run (60)
//   --threads     the thread counts of our runs (1,4,8)
//   --cbc-threads the thread counts of Cbc's runs (1,8)
//   --method      mip_method of our runs (the default, automatic, when not
//                 given)
//   --chart       also writes the search's task chart (mip_debug 1, in a
//                 scratch folder of each run's) and prints its shares by task
//                 kind; the chart slows the search down, so its runs do not
//                 measure what a user sees
//   --shard       the I-th (from 1) of K interleaved parts of the instances
//   --summary     the summary of the REC lines of the files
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
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.h"
#include "catalog_util.h"
#include "treesearch/run/mip_search.h"
#include "zoquel.h"

namespace {

using Instance = bench::CatalogInstance;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string data;
  bench::CatalogGroup group = bench::CatalogGroup::original;
  double seconds = 60;
  std::vector<int> threads{1, 4, 8};
  std::vector<int> cbcThreads{1, 8};
  int method = -1;  // not set
  bool cbc = true;
  bool quick = false;
  bool chart = false;
  int shard = 1, shards = 1;
  std::vector<std::string> only;
};

// The profile's shares, in the order of the table's columns.
enum Share { kRoot, kCtx, kLp, kCut, kBr, kSb, kHeur, kKids, kRest, kHand, kIdle, kShares };
const char* const kShareNames[kShares] = {"root", "ctx", "lp", "cut", "br", "sb", "heur", "kids", "rest", "hand", "idle"};

struct Run {
  std::string name;  // instance
  std::string who;   // "ours 8t", "Cbc 1t"
  bool ours = true;
  int threads = 1;
  int rc = 0;        // ours: the return code; Cbc: its status (0 finished, 1 stopped, -1 failed)
  bool incumbent = false;
  double objective = NAN;
  double error = NAN;  // against the catalogue
  double root = NAN;   // root bound
  double bound = NAN;  // bound at the end
  double gap = NAN;    // |z - bound| / max(1, |z|) at the end
  long long nodes = 0;
  long long iterations = 0;
  double seconds = 0;
  double cpu = NAN;    // CPU seconds / (threads x wall)
  double idle = NAN;   // idle share of threads x wall
  bool proven = false;
  bool wrong = false;
  double share[kShares];  // ours: the profile's shares; NAN for Cbc
  Run() { std::fill(share, share + kShares, NAN); }
};

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double gapOf(double z, double bound) {
  if (std::isnan(z) || !std::isfinite(bound) || std::fabs(bound) >= 1e300) return NAN;
  return std::fabs(z - bound) / std::max(1.0, std::fabs(z));
}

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

// The profile of the last search that ended: nested searches end before
// the one that started them, so the run's own search is the last.
struct ProfileCatch {
  bool seen = false;
  zoquel::SearchProfileTotals totals;
};
void catchProfile(ZQ_context*, const zoquel::SearchProfileTotals& totals, void* user) {
  auto* c = static_cast<ProfileCatch*>(user);
  c->seen = true;
  c->totals = totals;
}

void setShares(const zoquel::SearchProfileTotals& t, Run& r) {
  const double whole = double(t.threads) * t.wall_seconds;
  if (whole <= 0) return;
  using zoquel::NodePhase;
  using zoquel::TaskKind;
  const double* node = t.node_phase_seconds[1];
  r.share[kRoot] = t.task_seconds[int(TaskKind::root_node)] / whole;
  r.share[kCtx] = node[int(NodePhase::context)] / whole;
  r.share[kLp] = node[int(NodePhase::relaxation)] / whole;
  r.share[kCut] = node[int(NodePhase::cuts)] / whole;
  r.share[kBr] = node[int(NodePhase::branching)] / whole;
  r.share[kSb] = t.task_seconds[int(TaskKind::strong_branching)] / whole;
  r.share[kHeur] = (node[int(NodePhase::heuristics)] + t.task_seconds[int(TaskKind::heuristic)]) / whole;
  r.share[kKids] = node[int(NodePhase::children)] / whole;
  r.share[kRest] = (t.node_other_seconds(1) + t.task_seconds[int(TaskKind::other)]) / whole;
  r.share[kHand] = t.handover_seconds / whole;
  r.share[kIdle] = t.idle_seconds() / whole;
  r.idle = r.share[kIdle];
  r.iterations = t.relaxation_iterations[0] + t.relaxation_iterations[1];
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

// --chart: the chart's task seconds by kind (of threads x wall) and the
// root bound from the root's last task, printed under the run.
void readChart(const std::string& file, int threads, Run& r) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return;
  double root = 0, sb = 0, heur = 0, node = 0, other = 0;
  long long lastRoot = -1, rootTasks = 0;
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
      ++rootTasks;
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
  std::printf("  %-10s chart: %lld root tasks; root %.1f sb %.1f heur %.1f node %.1f other %.1f idle %.1f (%%)\n", "",
              rootTasks, 100 * root / whole, 100 * sb / whole, 100 * heur / whole, 100 * node / whole,
              100 * other / whole, 100 * std::max(0.0, 1.0 - (root + sb + heur + node + other) / whole));
}

Run solveOurs(const Instance& inst, int threads, const Options& o) {
  Run r;
  r.name = inst.name;
  r.who = "ours " + std::to_string(threads) + "t";
  r.threads = threads;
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
  ProfileCatch profile;
  zoquel::search_profile_seam() = {catchProfile, &profile};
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
  zoquel::search_profile_seam() = {};
  if (r.seconds > 0) r.cpu = cpu / (double(threads) * r.seconds);
  if (profile.seen) setShares(profile.totals, r);
  double z = NAN;
  r.incumbent = ZQ_get_mip_incumbent_obj(zq, &z) == 0;
  if (r.incumbent) r.objective = z;
  int nodes = 0;
  ZQ_get_mip_number_nodes(zq, &nodes);
  r.nodes = nodes;
  double bound = NAN;
  if (ZQ_get_mip_relaxation_bnd(zq, &bound) == 0 && std::fabs(bound) < 1e300) r.bound = bound;
  r.gap = r.incumbent ? gapOf(z, r.bound) : NAN;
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

// The child: solves `file` on `threads` threads and writes one line to `fd`:
// status proven nodes seconds has-solution objective root-bound final-bound
// iterations.
int cbcChild(const char* file, double limit, int threads, int fd) {
  OsiClpSolverInterface solver;
  solver.messageHandler()->setLogLevel(0);
  if (solver.readMps(file, "") != 0) {
    dprintf(fd, "-1 0 0 0 0 0 nan nan 0\n");
    return 1;
  }
  CbcModel model(solver);
  CbcMain0(model);
  const std::string sec = std::to_string(limit);
  const std::string thr = std::to_string(threads);
  const char* argv[] = {"mip_tree", "-log", "0", "-threads", thr.c_str(), "-sec", sec.c_str(), "-solve", "-quit"};
  const auto t0 = Clock::now();
  CbcMain1(int(sizeof argv / sizeof argv[0]), argv, model);
  const double t = seconds(t0);
  const bool has = model.bestSolution() != nullptr;
  dprintf(fd, "%d %d %d %.17g %d %.17g %.17g %.17g %d\n", model.status(), model.isProvenOptimal() ? 1 : 0,
          model.getNodeCount(), t, has ? 1 : 0, has ? model.getObjValue() : 0.0, model.rootObjectiveAfterCuts(),
          model.getBestPossibleObjValue(), model.getIterationCount());
  return 0;
}

Run solveCbc(const Instance& inst, int threads, const Options& o) {
  Run r;
  r.name = inst.name;
  r.who = "Cbc " + std::to_string(threads) + "t";
  r.ours = false;
  r.threads = threads;
  r.rc = -1;
  int pipefd[2];
  if (pipe(pipefd) != 0) return r;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string fd = std::to_string(pipefd[1]);
  const std::string limit = std::to_string(o.seconds);
  const std::string thr = std::to_string(threads);
  std::fflush(nullptr);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    const int null = open("/dev/null", O_WRONLY);  // Cbc's own messages
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
    execl(self.c_str(), self.c_str(), "--cbc-child", inst.file.c_str(), limit.c_str(), thr.c_str(), fd.c_str(),
          (char*)nullptr);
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
  rusage usage{};
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const double wall = seconds(t0);
  const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  char line[512] = {0};
  const ssize_t got = read(pipefd[0], line, sizeof line - 1);
  close(pipefd[0]);
  if (got <= 0) {
    r.seconds = o.seconds;
    return r;
  }
  int proven = 0, has = 0, nodes = 0, iterations = 0;
  if (std::sscanf(line, "%d %d %d %lf %d %lf %lf %lf %d", &r.rc, &proven, &nodes, &r.seconds, &has, &r.objective,
                  &r.root, &r.bound, &iterations) != 9)
    return r;
  // The child's CPU over threads x its wall time (reading and set-up
  // included, as the wall time is).
  if (wall > 0) {
    r.cpu = cpu / (double(threads) * wall);
    r.idle = std::max(0.0, 1.0 - r.cpu);
  }
  if (std::fabs(r.root) >= 1e300) r.root = NAN;
  if (std::fabs(r.bound) >= 1e300) r.bound = NAN;
  r.nodes = nodes;
  r.iterations = iterations;
  r.incumbent = has != 0;
  if (!r.incumbent) r.objective = NAN;
  r.gap = r.incumbent ? gapOf(r.objective, r.bound) : NAN;
  if (r.incumbent && !std::isnan(inst.known)) {
    const double scale = std::max(1.0, std::fabs(inst.known));
    r.error = std::fabs(r.objective - inst.known) / scale;
    r.proven = proven && r.error <= 1e-5;
    r.wrong = proven && r.error > 1e-5;
  }
  return r;
}

// ---- Records ------------------------------------------------------------------

// REC name who-without-spaces ours threads rc incumbent objective error root
// bound gap nodes iterations seconds cpu idle proven wrong share...
std::string recordLine(const Run& r) {
  std::ostringstream out;
  out.precision(17);
  std::string who = r.who;
  std::replace(who.begin(), who.end(), ' ', '_');
  out << "REC " << r.name << ' ' << who << ' ' << (r.ours ? 1 : 0) << ' ' << r.threads << ' ' << r.rc << ' '
      << (r.incumbent ? 1 : 0) << ' ' << r.objective << ' ' << r.error << ' ' << r.root << ' ' << r.bound << ' '
      << r.gap << ' ' << r.nodes << ' ' << r.iterations << ' ' << r.seconds << ' ' << r.cpu << ' ' << r.idle << ' '
      << (r.proven ? 1 : 0) << ' ' << (r.wrong ? 1 : 0);
  for (double v : r.share) out << ' ' << v;
  return out.str();
}

double number(const std::string& word) { return word == "nan" || word == "-nan" ? NAN : std::strtod(word.c_str(), nullptr); }

bool parseRecord(const std::string& line, Run* r) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  if (w.size() != 19 + kShares || w[0] != "REC") return false;
  r->name = w[1];
  r->who = w[2];
  std::replace(r->who.begin(), r->who.end(), '_', ' ');
  r->ours = w[3] == "1";
  r->threads = std::atoi(w[4].c_str());
  r->rc = std::atoi(w[5].c_str());
  r->incumbent = w[6] == "1";
  r->objective = number(w[7]);
  r->error = number(w[8]);
  r->root = number(w[9]);
  r->bound = number(w[10]);
  r->gap = number(w[11]);
  r->nodes = std::atoll(w[12].c_str());
  r->iterations = std::atoll(w[13].c_str());
  r->seconds = number(w[14]);
  r->cpu = number(w[15]);
  r->idle = number(w[16]);
  r->proven = w[17] == "1";
  r->wrong = w[18] == "1";
  for (int k = 0; k < kShares; ++k) r->share[k] = number(w[19 + k]);
  return true;
}

// ---- Report ---------------------------------------------------------------------

std::string cell(double v, const char* format) {
  if (std::isnan(v)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

void printHead() {
  std::printf("  %-8s %6s %16s %9s %16s %9s %9s %10s %9s %8s %8s %6s %5s %5s %6s\n", "run", "code", "objective", "error",
              "root bound", "gap", "nodes", "nodes/s", "it/node", "seconds", "proven", "", "idle%", "cpu%", "");
}

void printRun(const Run& r) {
  const double rate = r.seconds > 0 ? double(r.nodes) / r.seconds : NAN;
  const double perNode = r.nodes > 0 ? double(r.iterations) / double(r.nodes) : NAN;
  std::printf("  %-8s %6d %16s %9s %16s %9s %9lld %10s %9s %8.2f %8s %6s %5s %5s\n", r.who.c_str(), r.rc,
              cell(r.objective, "%.10g").c_str(), cell(r.error, "%.2e").c_str(), cell(r.root, "%.10g").c_str(),
              cell(r.gap, "%.2e").c_str(), r.nodes, cell(rate, "%.1f").c_str(), cell(perNode, "%.1f").c_str(),
              r.seconds, r.proven ? "yes" : "no", r.wrong ? "WRONG" : "", cell(100 * r.idle, "%.1f").c_str(),
              cell(100 * r.cpu, "%.1f").c_str());
}

void printShareHead(const char* first) {
  std::printf("  %-16s", first);
  for (const char* n : kShareNames) std::printf(" %5s", n);
  std::printf(" %9s %8s\n", "nodes/s", "it/node");
}

void printShares(const std::string& label, const double* share, double rate, double perNode) {
  std::printf("  %-16s", label.c_str());
  for (int k = 0; k < kShares; ++k) std::printf(" %5s", cell(100 * share[k], "%.1f").c_str());
  std::printf(" %9s %8s\n", cell(rate, "%.1f").c_str(), cell(perNode, "%.1f").c_str());
}

// Shifted geometric mean of the times, shift 1 s; a run that is not proven
// optimal counts the whole limit.
double shiftedGeoMean(const std::vector<const Run*>& runs, double limit) {
  if (runs.empty()) return NAN;
  double sum = 0;
  for (const Run* r : runs) sum += std::log((r->proven ? std::min(r->seconds, limit) : limit) + 1.0);
  return std::exp(sum / double(runs.size())) - 1.0;
}

// The summary of all runs (by instance, then by run label).
int summarise(const std::vector<std::string>& names, std::map<std::string, std::map<std::string, Run>>& runs,
              const Options& o) {
  std::vector<std::string> labels;
  for (int t : o.threads) labels.push_back("ours " + std::to_string(t) + "t");
  if (o.cbc)
    for (int t : o.cbcThreads) labels.push_back("Cbc " + std::to_string(t) + "t");
  auto column = [&](const std::string& label) {
    std::vector<const Run*> out;
    for (const std::string& n : names) {
      auto it = runs[n].find(label);
      if (it != runs[n].end()) out.push_back(&it->second);
    }
    return out;
  };
  auto find = [&](const std::string& n, const std::string& label) -> const Run* {
    auto it = runs[n].find(label);
    return it == runs[n].end() ? nullptr : &it->second;
  };

  // The per-instance table: seconds (a star when proven), nodes per second,
  // iterations per node, idle share, root bound, gap at the end.
  std::printf("\nPer instance: seconds (* proven) | nodes/s | it/node | idle%% | root bound | gap at the end\n");
  for (const std::string& n : names) {
    std::printf("%s\n", n.c_str());
    for (const std::string& label : labels) {
      const Run* r = find(n, label);
      if (!r) continue;
      const double rate = r->seconds > 0 ? double(r->nodes) / r->seconds : NAN;
      const double perNode = r->nodes > 0 ? double(r->iterations) / double(r->nodes) : NAN;
      std::printf("  %-8s %8.2f%s %10s %8s %6s %16s %9s%s\n", label.c_str(), r->seconds, r->proven ? "*" : " ",
                  cell(rate, "%.1f").c_str(), cell(perNode, "%.1f").c_str(), cell(100 * r->idle, "%.1f").c_str(),
                  cell(r->root, "%.10g").c_str(), cell(r->gap, "%.2e").c_str(), r->wrong ? "  WRONG" : "");
    }
  }

  std::printf("\nSummary over %zu instances (time-outs and unproven runs count %.0f s)\n", names.size(), o.seconds);
  std::printf("  %-8s %7s %6s %12s %12s %12s %10s %10s\n", "run", "proven", "wrong", "sgm seconds", "/ Cbc 1t",
              "/ Cbc 8t", "nodes/s", "it/node");
  const std::string cbc1 = o.cbc && !o.cbcThreads.empty() ? "Cbc " + std::to_string(o.cbcThreads.front()) + "t" : "";
  const std::string cbc8 = o.cbc && !o.cbcThreads.empty() ? "Cbc " + std::to_string(o.cbcThreads.back()) + "t" : "";
  const double m1 = cbc1.empty() ? NAN : shiftedGeoMean(column(cbc1), o.seconds);
  const double m8 = cbc8.empty() ? NAN : shiftedGeoMean(column(cbc8), o.seconds);
  int wrong = 0;
  for (const std::string& label : labels) {
    const std::vector<const Run*> c = column(label);
    const int p = int(std::count_if(c.begin(), c.end(), [](const Run* r) { return r->proven; }));
    const int w = int(std::count_if(c.begin(), c.end(), [](const Run* r) { return r->wrong; }));
    if (label.rfind("ours", 0) == 0) wrong += w;
    // Node rate and iterations per node: geometric means over the runs
    // with nodes.
    double lr = 0, li = 0;
    int nr = 0, ni = 0;
    for (const Run* r : c) {
      if (r->nodes > 0 && r->seconds > 0) {
        lr += std::log(double(r->nodes) / r->seconds);
        ++nr;
      }
      if (r->nodes > 0 && r->iterations > 0) {
        li += std::log(double(r->iterations) / double(r->nodes));
        ++ni;
      }
    }
    const double mean = shiftedGeoMean(c, o.seconds);
    std::printf("  %-8s %7d %6d %12.3f %12s %12s %10s %10s\n", label.c_str(), p, w, mean, cell(mean / m1, "%.2f").c_str(),
                cell(mean / m8, "%.2f").c_str(), cell(nr ? std::exp(lr / nr) : NAN, "%.1f").c_str(),
                cell(ni ? std::exp(li / ni) : NAN, "%.1f").c_str());
  }

  // Speed-ups of every thread count over the first.
  const std::string base = "ours " + std::to_string(o.threads.front()) + "t";
  for (size_t k = 1; k < o.threads.size(); ++k) {
    const std::string label = "ours " + std::to_string(o.threads[k]) + "t";
    for (double from : {1.0, 10.0}) {
      double sum = 0;
      int used = 0;
      for (const std::string& n : names) {
        const Run* a = find(n, base);
        const Run* b = find(n, label);
        if (!a || !b || a->seconds < from || (from <= 1.0 && a->seconds <= 1.0)) continue;
        sum += std::log(a->seconds / std::max(b->seconds, 1e-3));
        ++used;
      }
      std::printf("Speed-up t(%s)/t(%s) over the %d instances whose %s run takes %s %.0f s: %s\n", base.c_str(),
                  label.c_str(), used, base.c_str(), from <= 1.0 ? "over" : "at least", from,
                  cell(used ? std::exp(sum / used) : NAN, "%.2f").c_str());
    }
  }

  // Idle shares on the instances above 1 s.
  for (const std::string& label : labels) {
    double most = 0;
    std::string where, over;
    int above = 0;
    for (const std::string& n : names) {
      const Run* r = find(n, label);
      if (!r || r->seconds <= 1.0 || std::isnan(r->idle)) continue;
      ++above;
      if (r->idle > most) {
        most = r->idle;
        where = n;
      }
      if (r->idle > 0.10) over += " " + n + cell(100 * r->idle, "(%.0f%%)");
    }
    std::printf("Idle share %-8s over the %d instances above 1 s: largest %.1f %% (%s); above 10 %%:%s\n", label.c_str(),
                above, 100 * most, where.empty() ? "-" : where.c_str(), over.empty() ? " none" : over.c_str());
  }

  // The profile's shares over all instances at each thread count (weighted
  // by threads x wall seconds).
  std::printf("\nWhere our time goes, over all instances (%% of threads x wall seconds)\n");
  printShareHead("run");
  for (int t : o.threads) {
    const std::string label = "ours " + std::to_string(t) + "t";
    double whole = 0, share[kShares] = {};
    long long nodes = 0, iterations = 0;
    double secs = 0;
    for (const Run* r : column(label)) {
      if (std::isnan(r->share[kIdle])) continue;
      const double w = double(t) * r->seconds;
      whole += w;
      for (int k = 0; k < kShares; ++k) share[k] += w * r->share[k];
      nodes += r->nodes;
      iterations += r->iterations;
      secs += r->seconds;
    }
    if (whole <= 0) continue;
    for (double& v : share) v /= whole;
    printShares(label, share, secs > 0 ? double(nodes) / secs : NAN, nodes > 0 ? double(iterations) / double(nodes) : NAN);
  }

  // The five instances slowest against Cbc at one thread.
  if (!cbc1.empty()) {
    std::vector<std::pair<double, std::string>> ratio;
    for (const std::string& n : names) {
      const Run* a = find(n, base);
      const Run* c = find(n, cbc1);
      if (!a || !c) continue;
      const double ta = a->proven ? a->seconds : o.seconds, tc = c->proven ? c->seconds : o.seconds;
      ratio.emplace_back((ta + 1.0) / (tc + 1.0), n);
    }
    std::sort(ratio.begin(), ratio.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (ratio.size() > 5) ratio.resize(5);
    std::printf("\nThe five instances slowest against %s ((t + 1) / (t_Cbc + 1), unproven runs at the limit)\n",
                cbc1.c_str());
    printShareHead("instance run");
    for (const auto& [q, n] : ratio) {
      std::printf("  %s: %.2f\n", n.c_str(), q);
      for (const std::string& label : labels) {
        const Run* r = find(n, label);
        if (!r) continue;
        printShares("  " + label, r->share, r->seconds > 0 ? double(r->nodes) / r->seconds : NAN,
                    r->nodes > 0 ? double(r->iterations) / double(r->nodes) : NAN);
      }
    }
  }

  if (wrong) {
    std::printf("\n%d WRONG ANSWER(S)\n", wrong);
    for (const std::string& n : names)
      for (const std::string& label : labels) {
        const Run* r = find(n, label);
        if (r && r->ours && r->wrong)
          std::printf("  %s: mip_numthreads %d, mip_maxtimereal %.0f%s, otherwise defaults: objective %.10g, code %d\n",
                      n.c_str(), r->threads, o.seconds,
                      o.method >= 0 ? (", mip_method " + std::to_string(o.method)).c_str() : "", r->objective, r->rc);
      }
  } else {
    std::printf("\nNo wrong answer.\n");
  }
  return wrong ? 1 : 0;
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
  if (argc == 6 && std::strcmp(argv[1], "--cbc-child") == 0)
    return cbcChild(argv[2], std::atof(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));

  Options o;
  bool summary = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--data=", 0) == 0) o.data = a.substr(7);
    else if (a.rfind("--group=", 0) == 0) {
      if (!bench::parseCatalogGroup(a.substr(8), &o.group)) {
        std::fprintf(stderr, "--group wants original, harder or all\n");
        return 2;
      }
    } else if (a == "--quick") o.quick = true;
    else if (a.rfind("--seconds=", 0) == 0) o.seconds = std::atof(a.c_str() + 10);
    else if (a.rfind("--threads=", 0) == 0) o.threads = parseThreads(a.substr(10));
    else if (a.rfind("--cbc-threads=", 0) == 0) o.cbcThreads = parseThreads(a.substr(14));
    else if (a.rfind("--method=", 0) == 0) o.method = std::atoi(a.c_str() + 9);
    else if (a == "--no-cbc") o.cbc = false;
    else if (a == "--chart") o.chart = true;
    else if (a == "--summary") summary = true;
    else if (a.rfind("--shard=", 0) == 0) {
      if (std::sscanf(a.c_str() + 8, "%d/%d", &o.shard, &o.shards) != 2 || o.shards < 1 || o.shard < 1 ||
          o.shard > o.shards) {
        std::fprintf(stderr, "--shard wants I/K with 1 <= I <= K\n");
        return 2;
      }
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    } else if (summary) {
      files.push_back(a);
    } else {
      o.only.push_back(a);
    }
  }
  if (o.threads.empty()) {
    std::fprintf(stderr, "--threads wants at least one thread count\n");
    return 2;
  }
  if (o.cbcThreads.empty()) o.cbc = false;

  std::vector<std::string> names;
  std::map<std::string, std::map<std::string, Run>> runs;
  if (summary) {
    for (const std::string& f : files) {
      std::ifstream in(f);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", f.c_str());
        return 2;
      }
      for (std::string line; std::getline(in, line);) {
        Run r;
        if (!parseRecord(line, &r)) continue;
        if (runs.find(r.name) == runs.end()) names.push_back(r.name);
        runs[r.name][r.who] = r;
      }
    }
    std::printf("%zu instances from %zu file(s), time limit %.0f s\n", names.size(), files.size(), o.seconds);
    return summarise(names, runs, o);
  }

  if (o.quick && o.only.empty()) o.only = {"p0033", "stein27", "flugpl"};
  const std::string dir = bench::dataFolder(o.data);
  if (!bench::dataFolderFound(dir)) return 2;
  std::vector<Instance> instances;
  for (const Instance& inst : bench::catalogInstances(dir, "MIP", o.only.empty() ? o.group : bench::CatalogGroup::all)) {
    if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), inst.name) == o.only.end()) continue;
    instances.push_back(inst);
  }
  std::vector<Instance> mine;
  for (size_t k = 0; k < instances.size(); ++k)
    if (int(k % size_t(o.shards)) == o.shard - 1) mine.push_back(instances[k]);
  std::printf("%zu MIP instances of %s (group %s, shard %d/%d), time limit %.0f s%s%s\n\n", mine.size(), dir.c_str(),
              bench::catalogGroupName(o.group), o.shard, o.shards, o.seconds,
              o.method >= 0 ? (", mip_method " + std::to_string(o.method)).c_str() : "",
              o.chart ? ", with the task chart (mip_debug 1)" : "");

  for (const Instance& inst : mine) {
    std::printf("%s (z* %.10g)\n", inst.name.c_str(), inst.known);
    printHead();
    names.push_back(inst.name);
    std::vector<Run> done;
    for (int t : o.threads) done.push_back(solveOurs(inst, t, o));
    if (o.cbc)
      for (int t : o.cbcThreads) done.push_back(solveCbc(inst, t, o));
    for (const Run& r : done) printRun(r);
    printShareHead("  profile");
    for (const Run& r : done)
      if (r.ours)
        printShares("  " + r.who, r.share, r.seconds > 0 ? double(r.nodes) / r.seconds : NAN,
                    r.nodes > 0 ? double(r.iterations) / double(r.nodes) : NAN);
    for (const Run& r : done) {
      std::printf("%s\n", recordLine(r).c_str());
      runs[r.name][r.who] = r;
    }
    std::fflush(stdout);
  }
  return summarise(names, runs, o);
}
