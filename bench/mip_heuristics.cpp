// The primal heuristics of the mixed-integer search: how soon and how well
// they find points, on the 31 MIP files and the MINLP models of the
// benchmark data set's catalogue, beside Cbc on the MIP files.
//
// Our runs (mip_maxtimereal set by its identifier, out_jsoninfo 1):
//   off        mip_heuristic_strategy 0 and mip_rounding 0, one thread
//   default    default options, one thread
//   strategy3  mip_heuristic_strategy 3, one thread
//   default4t, default8t   default options at mip_numthreads 4 and 8
// Cbc (MIP files only): default settings, one thread, the same limit, its
// solution events timed by an event handler.
// Every run is a child process of its own, one at a time; a crash or a run
// far past its limit costs that run only.
//
// Per run, from the incumbent history of the statistics document ("Solution1",
// ...): the time of the first point, its tag where the search log shows a line
// for it (Cbc: the heuristic of its event, "search" for the tree), the
// primal gap |z - z*| / max(|z|, |z*|) at 1 s and at the limit against
// catalog.csv (0 when both are 0; 1 without a point or with opposite signs;
// points after the limit do not count), the calls and successes of every
// heuristic from the final statistics, and the nodes the nested MIPs of the
// diving heuristics took (counted through the nested-solve probe, which gives
// each diving copy a node routine).
// Every run also prints a line "REC ..." that --summary reads back, so that
// sharded runs can be summed up together.
//
// Usage: mip_heuristics [--data=DIR] [--set=mip|minlp|all] [--runs=LIST]
//                       [--seconds=S] [--only=NAME[,NAME]] [--shard=I/K]
//                       [--group=original|harder|all] [--verbose]
//        mip_heuristics --summary [--seconds=S] FILE...
//   --runs    comma list of off, default, strategy3, default4t, default8t,
//             cbc (default: all six)
//   --shard   the I-th (from 1) of K interleaved parts of the instance list
//   --seconds the time limit of every run (10)
//   --only    these instances only
//   --group   the catalogue's original instances (the default), its harder
//             set, or both; of the MIP files and the MINLP models alike
//   --verbose our runs' logs on stderr
//   --summary the summary and target checks of the REC lines of the files
//             (S: the limit they were run with, for the misses)
#include <CbcEventHandler.hpp>
#include <CbcHeuristic.hpp>
#include <CbcModel.hpp>
#include <CbcSolver.hpp>
#include <OsiClpSolverInterface.hpp>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.h"
#include "catalog_util.h"
#include "mip_heuristics_util.h"
#include "minlp_load.h"
#include "minlp_reader.h"
#include "treesearch/heuristics/nested_mip.h"
#include "zoquel.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Instance {
  std::string set;  // "mip" or "minlp"
  std::string name, file;
  double known = NAN;
};

struct Options {
  std::string data;
  std::string set = "all";
  bench::CatalogGroup group = bench::CatalogGroup::original;
  std::vector<std::string> runs{"off", "default", "strategy3", "default4t", "default8t", "cbc"};
  double seconds = 10;
  std::vector<std::string> only;
  int shard = 1, shards = 1;
  bool verbose = false;
};

// What a child reports.
struct Outcome {
  int rc = 0;
  long long nodes = -1;
  double seconds = NAN;
  std::vector<bench::HistoryPoint> history;
  std::string firstTag;  // "" when the log shows no line for the first point
  long long dives = 0, diveNodes = 0;
  std::string heuristics;  // "Name:calls/successes,..." of the final statistics, "" when none
};

// One run's record: what the summary reads.
struct Record {
  std::string set, name, run;
  std::string status = "ok";  // ok, crash, overrun, load
  int rc = 0;
  bool found = false;
  double tFirst = NAN, zFirst = NAN;
  std::string tag = "-";
  double gap1 = 1, gap10 = 1, z10 = NAN;
  long long nodes = -1, dives = 0, diveNodes = 0;
  double seconds = NAN;
  int points = 0;
  std::string heuristics = "-";
};

std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) out.push_back(item);
  return out;
}

bool isOurs(const std::string& run) { return run != "cbc"; }

// ---- Ours -------------------------------------------------------------------

// The nodes of the diving heuristics' nested MIPs: the probe that runs before
// each nested solve gives a diving copy a node routine that keeps the
// largest node count the copy's search reports.
struct DiveCounter {
  std::mutex lock;
  std::deque<long long> nodes;  // one slot a nested dive
};
DiveCounter g_dives;

int diveNodeRoutine(ZQ_context* sub, const double*, const double*, void* user) {
  int n = 0;
  if (ZQ_get_mip_number_nodes(sub, &n) == 0) {
    std::lock_guard<std::mutex> guard(g_dives.lock);
    long long& slot = *static_cast<long long*>(user);
    slot = std::max(slot, (long long)n);
  }
  return 0;
}

void diveProbe(ZQ_context* sub, const char* tag) {
  const std::string t = tag ? tag : "";
  if (t.size() != 4 || t.compare(1, 3, "DIV") != 0) return;
  long long* slot = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_dives.lock);
    g_dives.nodes.push_back(0);
    slot = &g_dives.nodes.back();
  }
  ZQ_set_mip_node_callback(sub, diveNodeRoutine, slot);
}

int collectLog(const char* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Outcome runOurs(const Instance& inst, const std::string& run, const Options& o, const std::string& jsonPath,
                bool verbose) {
  Outcome out;
  ZQ_context* zq = nullptr;
  out.rc = ZQ_new(&zq);
  if (out.rc != 0) return out;
  std::string log;
  ZQ_set_puts_callback(zq, collectLog, &log);

  minlp::Model model;  // the callback reads it during the solve
  std::unique_ptr<minlp::CallbackData> data;
  if (inst.set == "mip") {
    const int rc = ZQ_load_mps_file(zq, inst.file.c_str());
    if (rc != ZQ_MPS_OK) {
      out.rc = -99999;
      ZQ_free(&zq);
      return out;
    }
  } else {
    try {
      model = minlp::readModel(inst.file);
      int rc = 0;
      data = minlp::loadModel(zq, model, true, &rc);
      if (!data) throw std::runtime_error("load refused " + std::to_string(rc));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", inst.name.c_str(), e.what());
      out.rc = -99999;
      ZQ_free(&zq);
      return out;
    }
  }

  ZQ_set_double_param(zq, ZQ_PARAM_MIP_MAXTIMEREAL, o.seconds);
  ZQ_set_int_param(zq, ZQ_PARAM_OUT_JSONINFO, 1);
  ZQ_set_char_param(zq, ZQ_PARAM_OUT_JSONNAME, jsonPath.c_str());
  int threads = 1;
  if (run == "off") {
    ZQ_set_int_param(zq, ZQ_PARAM_MIP_HEURISTIC_STRATEGY, 0);
    ZQ_set_int_param(zq, ZQ_PARAM_MIP_ROUNDING, 0);
  } else if (run == "strategy3") {
    ZQ_set_int_param(zq, ZQ_PARAM_MIP_HEURISTIC_STRATEGY, 3);
  } else if (run == "default4t") {
    threads = 4;
  } else if (run == "default8t") {
    threads = 8;
  }
  ZQ_set_int_param(zq, ZQ_PARAM_MIP_NUMTHREADS, threads);
  zoquel::nested_solve_probe_seam().store(diveProbe);

  const auto t0 = Clock::now();
  out.rc = ZQ_solve(zq);
  out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  int nodes = -1;
  if (ZQ_get_mip_number_nodes(zq, &nodes) == 0) out.nodes = nodes;
  ZQ_free(&zq);
  zoquel::nested_solve_probe_seam().store(nullptr);

  out.history = bench::readSolutionHistory(readFile(jsonPath));
  std::remove(jsonPath.c_str());
  if (!out.history.empty()) out.firstTag = bench::tagOfPoint(bench::taggedLogLines(log), out.history[0].value);
  out.heuristics = bench::heuristicCounts(log);
  for (long long n : g_dives.nodes) {
    ++out.dives;
    out.diveNodes += n;
  }
  if (verbose) std::fputs(log.c_str(), stderr);
  return out;
}

// ---- Cbc ----------------------------------------------------------------------

// Solution events of the search: their time and the objective then. The
// handler is cloned into the models Cbc makes, so its record is shared.
struct CbcRecord {
  Clock::time_point start;
  std::vector<bench::HistoryPoint> history;
  std::string firstBy;
  std::string lastBy;  // the heuristic of the last heuristic event, and its time
  double lastByTime = -1.0;
};
CbcRecord g_cbc;

class SolutionTimer : public CbcEventHandler {
 public:
  SolutionTimer() = default;
  CbcEventHandler* clone() const override { return new SolutionTimer(*this); }
  // Cbc raises its solution events on some paths before the new point is
  // stored and on others after it, and often both close together: a point
  // counts from the first event that shows its value; the unset value 1e50
  // is no point. A point first shown within 50 ms of a heuristic's event is
  // that heuristic's.
  CbcAction event(CbcEvent e) override {
    if ((e == solution || e == heuristicSolution) && model_) {
      const double z = model_->getObjValue();
      const double t = std::chrono::duration<double>(Clock::now() - g_cbc.start).count();
      if (e == heuristicSolution) {
        const CbcHeuristic* h = model_->lastHeuristic();
        g_cbc.lastBy = h ? h->heuristicName() : "unnamed_heuristic";
        g_cbc.lastByTime = t;
      }
      if (std::getenv("MIPH_CBC_TRACE")) std::fprintf(stderr, "event %d t %.3f z %.10g\n", int(e), t, z);
      if (std::fabs(z) < 1e49 && (g_cbc.history.empty() || z < g_cbc.history.back().value)) {
        if (g_cbc.history.empty())
          g_cbc.firstBy = !g_cbc.lastBy.empty() && t - g_cbc.lastByTime <= 0.05 ? g_cbc.lastBy : "search";
        g_cbc.history.push_back({t, z});
      }
    }
    return noAction;
  }
};

Outcome runCbc(const Instance& inst, const Options& o) {
  Outcome out;
  OsiClpSolverInterface solver;
  solver.messageHandler()->setLogLevel(0);
  if (solver.readMps(inst.file.c_str(), "") != 0) {
    out.rc = -99999;
    return out;
  }
  CbcModel model(solver);
  SolutionTimer timer;
  model.passInEventHandler(&timer);
  CbcMain0(model);
  const std::string sec = std::to_string(o.seconds);
  const char* argv[] = {"mip_heuristics", "-log", "0", "-threads", "1", "-sec", sec.c_str(), "-solve", "-quit"};
  g_cbc.start = Clock::now();
  CbcMain1(int(sizeof argv / sizeof argv[0]), argv, model);
  out.seconds = std::chrono::duration<double>(Clock::now() - g_cbc.start).count();
  out.rc = model.status();
  out.nodes = model.getNodeCount();
  out.history = g_cbc.history;
  // The final point, when better than the last event's (a point found
  // outside the handled events).
  if (model.bestSolution()) {
    const double z = model.getObjValue();
    if (out.history.empty() || z < out.history.back().value - 1e-9 * std::max(1.0, std::fabs(z))) {
      if (out.history.empty()) g_cbc.firstBy = "unreported";
      out.history.push_back({out.seconds, z});
    }
  }
  out.firstTag = g_cbc.firstBy;
  std::replace(out.firstTag.begin(), out.firstTag.end(), ' ', '_');
  return out;
}

// ---- Children -------------------------------------------------------------------

std::string encode(const Outcome& r) {
  std::ostringstream s;
  s.precision(17);
  s << r.rc << ' ' << r.nodes << ' ' << r.seconds << ' ' << r.dives << ' ' << r.diveNodes << ' '
    << (r.firstTag.empty() ? "-" : r.firstTag) << ' ' << (r.heuristics.empty() ? "-" : r.heuristics) << ' '
    << std::min<size_t>(r.history.size(), 2000) << '\n';
  for (size_t k = 0; k < r.history.size() && k < 2000; ++k) s << r.history[k].time << ' ' << r.history[k].value << '\n';
  return s.str();
}

bool decode(const std::string& text, Outcome* r) {
  std::istringstream s(text);
  size_t n = 0;
  if (!(s >> r->rc >> r->nodes >> r->seconds >> r->dives >> r->diveNodes >> r->firstTag >> r->heuristics >> n)) return false;
  if (r->firstTag == "-") r->firstTag.clear();
  if (r->heuristics == "-") r->heuristics.clear();
  for (size_t k = 0; k < n; ++k) {
    bench::HistoryPoint p;
    if (!(s >> p.time >> p.value)) return false;
    r->history.push_back(p);
  }
  return true;
}

// Runs one solve in a child; status "crash" or "overrun" when it gave no
// report.
Outcome runChild(const Instance& inst, const std::string& run, const Options& o, std::string* status) {
  Outcome out;
  int fd[2];
  if (pipe(fd) != 0) {
    *status = "crash";
    return out;
  }
  const std::string json = (std::filesystem::temp_directory_path() /
                            ("mip_heuristics_" + std::to_string(getpid()) + "_" + inst.name + "_" + run + ".json"))
                               .string();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // no orphan solve when the bench is stopped
    close(fd[0]);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      if (!o.verbose) dup2(null, STDERR_FILENO);
      close(null);
    }
    const Outcome r = isOurs(run) ? runOurs(inst, run, o, json, o.verbose) : runCbc(inst, o);
    const std::string text = encode(r);
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t w = write(fd[1], text.data() + done, text.size() - done);
      if (w <= 0) _exit(3);
      done += size_t(w);
    }
    close(fd[1]);
    _exit(0);
  }
  close(fd[1]);
  if (pid < 0) {
    close(fd[0]);
    *status = "crash";
    return out;
  }
  // The report is read while the child runs (a long one could fill the pipe).
  fcntl(fd[0], F_SETFL, O_NONBLOCK);
  std::string text;
  const auto deadline = Clock::now() + std::chrono::duration<double>(2.0 * o.seconds + 60.0);
  int wstatus = 0;
  bool ended = false, killed = false;
  char buf[4096];
  for (;;) {
    ssize_t got;
    while ((got = read(fd[0], buf, sizeof buf)) > 0) text.append(buf, size_t(got));
    if (ended) break;
    if (waitpid(pid, &wstatus, WNOHANG) == pid) {
      ended = true;
      continue;  // a last read
    }
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(fd[0]);
  std::remove(json.c_str());
  if (killed) {
    *status = "overrun";
    return out;
  }
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0 || !decode(text, &out)) {
    *status = WIFSIGNALED(wstatus) ? "crash:sig" + std::to_string(WTERMSIG(wstatus)) : "crash";
    return Outcome{};
  }
  *status = out.rc == -99999 ? "load" : "ok";
  return out;
}

Record makeRecord(const Instance& inst, const std::string& run, const Outcome& r, const std::string& status,
                  double limit) {
  Record rec;
  rec.set = inst.set;
  rec.name = inst.name;
  rec.run = run;
  rec.status = status;
  rec.rc = r.rc;
  rec.nodes = r.nodes;
  rec.seconds = r.seconds;
  rec.dives = r.dives;
  rec.diveNodes = r.diveNodes;
  rec.heuristics = r.heuristics.empty() ? "-" : r.heuristics;
  // Points after the limit (a run may stop a little late) do not count.
  std::vector<bench::HistoryPoint> history;
  for (const bench::HistoryPoint& p : r.history)
    if (p.time <= limit) history.push_back(p);
  rec.points = int(history.size());
  if (!history.empty()) {
    rec.found = true;
    rec.tFirst = history[0].time;
    rec.zFirst = history[0].value;
    rec.tag = r.firstTag.empty() ? "-" : r.firstTag;
    rec.z10 = history.back().value;
  }
  double z = NAN;
  const bool at1 = bench::incumbentAt(history, 1.0, &z);
  rec.gap1 = bench::primalGap(at1, z, inst.known);
  rec.gap10 = bench::primalGap(rec.found, rec.z10, inst.known);
  return rec;
}

std::string recordLine(const Record& r) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, "REC %s %s %s %s %d %d %.6f %s %.17g %.6g %.6g %.17g %lld %lld %lld %.4f %d %s",
                r.set.c_str(), r.name.c_str(), r.run.c_str(), r.status.c_str(), r.rc, r.found ? 1 : 0,
                r.found ? r.tFirst : -1.0, r.tag.c_str(), r.found ? r.zFirst : 0.0, r.gap1, r.gap10,
                r.found ? r.z10 : 0.0, r.nodes, r.dives, r.diveNodes, r.seconds, r.points,
                r.heuristics.substr(0, 300).c_str());
  return buf;
}

bool parseRecord(const std::string& line, Record* r) {
  std::istringstream s(line);
  std::string head;
  int found = 0;
  if (!(s >> head) || head != "REC") return false;
  if (!(s >> r->set >> r->name >> r->run >> r->status >> r->rc >> found >> r->tFirst >> r->tag >> r->zFirst >> r->gap1 >>
        r->gap10 >> r->z10 >> r->nodes >> r->dives >> r->diveNodes >> r->seconds >> r->points))
    return false;
  if (!(s >> r->heuristics)) r->heuristics = "-";  // older lines end before it
  r->found = found != 0;
  if (!r->found) {
    r->tFirst = NAN;
    r->zFirst = r->z10 = NAN;
  }
  return true;
}

// ---- Summary --------------------------------------------------------------------

struct Table {
  // set -> instance -> run -> record
  std::map<std::string, std::map<std::string, std::map<std::string, Record>>> rec;
};

const std::vector<std::string> kRunOrder{"off", "default", "strategy3", "default4t", "default8t", "cbc"};

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Time to the first point, a miss counting the limit.
double timeOrLimit(const Record& r, double limit) { return r.found ? std::min(r.tFirst, limit) : limit; }

std::string firstBy(const Record& r) {
  if (!r.found) return "none";
  return fmt("%.2fs ", r.tFirst) + (r.tag == "-" ? "(no log line)" : r.tag);
}

void summarise(const Table& t, double limit) {
  for (const auto& [set, byInst] : t.rec) {
    std::vector<std::string> runs;
    for (const std::string& run : kRunOrder) {
      bool any = false;
      for (const auto& [name, byRun] : byInst) any = any || byRun.count(run);
      if (any) runs.push_back(run);
    }
    std::printf("\n=== Summary, %s set: %zu instances, limit %.0f s ===\n", set.c_str(), byInst.size(), limit);
    std::printf("%-10s %5s %6s %9s %9s %9s %9s %8s %11s\n", "run", "n", "found", "sgm first", "med first", "gap 1s",
                "gap 10s", "dives", "dive nodes");
    std::map<std::string, double> sgm, gap1, gap10;
    std::map<std::string, int> found;
    for (const std::string& run : runs) {
      std::vector<double> times, firsts, g1, g10;
      long long dives = 0, diveNodes = 0;
      int n = 0, f = 0;
      for (const auto& [name, byRun] : byInst) {
        auto it = byRun.find(run);
        if (it == byRun.end()) continue;
        const Record& r = it->second;
        ++n;
        f += r.found ? 1 : 0;
        times.push_back(timeOrLimit(r, limit));
        if (r.found) firsts.push_back(r.tFirst);
        g1.push_back(r.gap1);
        g10.push_back(r.gap10);
        dives += r.dives;
        diveNodes += r.diveNodes;
      }
      sgm[run] = bench::shiftedGeometricMean(times, 0.1);
      gap1[run] = bench::mean(g1);
      gap10[run] = bench::mean(g10);
      found[run] = f;
      std::printf("%-10s %5d %6d %9.3f %9.3f %9.4f %9.4f %8lld %11lld\n", run.c_str(), n, f, sgm[run],
                  bench::median(firsts), gap1[run], gap10[run], dives, diveNodes);
    }
    std::printf("First point found by (its log line's tag; \"-\": found before the log's first line; Cbc: the "
                "heuristic of its event, \"search\" for the tree):\n");
    for (const std::string& run : runs) {
      std::map<std::string, int> by;
      for (const auto& [name, byRun] : byInst) {
        auto it = byRun.find(run);
        if (it != byRun.end()) ++by[it->second.found ? it->second.tag : "none"];
      }
      std::vector<std::pair<int, std::string>> order;
      for (const auto& [tag, n] : by) order.push_back({-n, tag});
      std::sort(order.begin(), order.end());
      std::printf("  %-10s", run.c_str());
      for (const auto& [n, tag] : order) std::printf(" %s %d", tag.c_str(), -n);
      std::printf("\n");
    }
    std::printf("(sgm first: shifted geometric mean of the seconds to the first point, shift 0.1 s, a miss counts "
                "%.0f s; med first: median over the instances with a point)\n",
                limit);

    auto has = [&](const std::string& run) { return std::find(runs.begin(), runs.end(), run) != runs.end(); };
    auto rec = [&](const std::string& inst, const std::string& run) -> const Record* {
      auto a = byInst.find(inst);
      if (a == byInst.end()) return nullptr;
      auto b = a->second.find(run);
      return b == a->second.end() ? nullptr : &b->second;
    };
    auto verdict = [](bool ok) { return ok ? "MET" : "MISSED"; };
    auto detail = [&](const std::vector<std::string>& names, const std::vector<std::string>& cols) {
      for (const std::string& n : names) {
        std::printf("      %-10s", n.c_str());
        for (const std::string& c : cols) {
          const Record* r = rec(n, c);
          if (r) std::printf("  %s: %s, gap10 %.4f", c.c_str(), firstBy(*r).c_str(), r->gap10);
        }
        std::printf("\n");
        for (const std::string& c : cols) {
          const Record* r = rec(n, c);
          if (r && r->heuristics != "-") std::printf("        %s heuristics: %s\n", c.c_str(), r->heuristics.c_str());
        }
      }
    };

    std::printf("\nTargets, %s set:\n", set.c_str());
    if (has("default") && has("off")) {
      // Defaults against heuristics off.
      std::vector<std::string> lost, both;
      std::vector<double> tDef, tOff;
      for (const auto& [name, byRun] : byInst) {
        const Record* d = rec(name, "default");
        const Record* f = rec(name, "off");
        if (!d || !f) continue;
        if (f->found && !d->found) lost.push_back(name);
        if (f->found && d->found) {
          tDef.push_back(d->tFirst);
          tOff.push_back(f->tFirst);
        }
      }
      std::printf("  [defaults vs off] a point wherever off finds one: %s (%zu missed)\n", verdict(lost.empty()),
                  lost.size());
      detail(lost, {"default", "off"});
      const double md = bench::median(tDef), mo = bench::median(tOff);
      std::printf("  [defaults vs off] median time to the first point (%zu instances with both) %.3f s <= off's %.3f s: "
                  "%s\n",
                  tDef.size(), md, mo, verdict(!(md > mo)));
      if (md > mo) {
        std::vector<std::string> slower;
        for (const auto& [name, byRun] : byInst) {
          const Record* d = rec(name, "default");
          const Record* f = rec(name, "off");
          if (d && f && d->found && f->found && d->tFirst > f->tFirst + 1e-3) slower.push_back(name);
        }
        std::printf("    slower than off on:\n");
        detail(slower, {"default", "off"});
      }
      std::printf("  [defaults vs off] mean gap at 10 s %.4f <= off's %.4f: %s\n", gap10["default"], gap10["off"],
                  verdict(gap10["default"] <= gap10["off"] + 1e-12));
      if (gap10["default"] > gap10["off"] + 1e-12) {
        std::vector<std::string> worse;
        for (const auto& [name, byRun] : byInst) {
          const Record* d = rec(name, "default");
          const Record* f = rec(name, "off");
          if (d && f && d->gap10 > f->gap10 + 1e-9) worse.push_back(name);
        }
        std::printf("    worse than off on:\n");
        detail(worse, {"default", "off"});
      }
      const double factor = set == "mip" ? 0.5 : 1.0;
      const bool ok1 = gap1["default"] <= factor * gap1["off"] + 1e-12;
      std::printf("  [defaults vs off] mean gap at 1 s %.4f <= %.1f x off's %.4f = %.4f: %s\n", gap1["default"], factor,
                  gap1["off"], factor * gap1["off"], verdict(ok1));
      if (!ok1) {
        std::vector<std::string> worse;
        for (const auto& [name, byRun] : byInst) {
          const Record* d = rec(name, "default");
          if (d && d->gap1 > 1e-9) worse.push_back(name);
        }
        std::printf("    gap at 1 s above 0 at defaults on:\n");
        detail(worse, {"default", "off"});
      }
    }
    if (has("default") && set == "minlp") {
      std::vector<std::string> none;
      for (const auto& [name, byRun] : byInst) {
        const Record* d = rec(name, "default");
        if (d && !d->found) none.push_back(name);
      }
      std::printf("  [defaults] a point on every MINLP instance by the limit: %s (%zu without)\n", verdict(none.empty()),
                  none.size());
      detail(none, {"default", "off"});
    }
    if (has("default") && has("cbc")) {
      std::vector<std::string> lost;
      int both = 0;
      for (const auto& [name, byRun] : byInst) {
        const Record* d = rec(name, "default");
        const Record* c = rec(name, "cbc");
        if (!d || !c) continue;
        ++both;
        if (c->found && !d->found) lost.push_back(name);
      }
      std::printf("  [defaults vs Cbc] a point wherever Cbc finds one: %s (%zu missed)\n", verdict(lost.empty()),
                  lost.size());
      detail(lost, {"default", "cbc"});
      const bool okT = sgm["default"] <= 1.0 * sgm["cbc"];
      std::printf("  [defaults vs Cbc] sgm time to the first point %.3f s <= 1.0 x Cbc's %.3f s (ratio %.2f): %s\n",
                  sgm["default"], sgm["cbc"], sgm["default"] / sgm["cbc"], verdict(okT));
      if (!okT) {
        std::vector<std::string> slower;
        for (const auto& [name, byRun] : byInst) {
          const Record* d = rec(name, "default");
          const Record* c = rec(name, "cbc");
          if (d && c && timeOrLimit(*d, limit) > timeOrLimit(*c, limit) + 1e-3) slower.push_back(name);
        }
        std::printf("    slower than Cbc on:\n");
        detail(slower, {"default", "cbc"});
      }
      const bool okG = gap10["default"] <= gap10["cbc"] + 0.01;
      std::printf("  [defaults vs Cbc] mean gap at 10 s %.4f <= Cbc's %.4f + 0.01: %s\n", gap10["default"],
                  gap10["cbc"], verdict(okG));
      if (!okG) {
        std::vector<std::string> worse;
        for (const auto& [name, byRun] : byInst) {
          const Record* d = rec(name, "default");
          const Record* c = rec(name, "cbc");
          if (d && c && d->gap10 > c->gap10 + 1e-9) worse.push_back(name);
        }
        std::printf("    worse than Cbc on:\n");
        detail(worse, {"default", "cbc"});
      }
      std::printf("  Reported against Cbc (ours / Cbc):\n");
      for (const std::string& run : runs) {
        if (run == "cbc") continue;
        std::printf("    %-10s first points %d / %d, sgm first %.3f / %.3f = %.2f, gap 1 s %.4f / %.4f, gap 10 s "
                    "%.4f / %.4f = %s\n",
                    run.c_str(), found[run], found["cbc"], sgm[run], sgm["cbc"], sgm[run] / sgm["cbc"], gap1[run],
                    gap1["cbc"], gap10[run], gap10["cbc"],
                    gap10["cbc"] > 0 ? fmt("%.2f", gap10[run] / gap10["cbc"]).c_str() : "-");
      }
      (void)both;
    }
  }
}

void printInstance(const Instance& inst, const std::vector<Record>& recs) {
  std::printf("%s/%s (z* %.10g)\n", inst.set.c_str(), inst.name.c_str(), inst.known);
  std::printf("  %-10s %-8s %7s %8s %-12s %16s %8s %8s %16s %8s %12s %7s\n", "run", "status", "code", "first s",
              "first by", "first z", "gap 1s", "gap 10s", "z at end", "nodes", "dives/nodes", "seconds");
  for (const Record& r : recs) {
    const std::string dives = std::to_string(r.dives) + "/" + std::to_string(r.diveNodes);
    std::printf("  %-10s %-8s %7d %8s %-12s %16s %8.4f %8.4f %16s %8lld %12s %7.2f\n", r.run.c_str(), r.status.c_str(),
                r.rc, r.found ? fmt("%.3f", r.tFirst).c_str() : "-", r.tag.c_str(),
                r.found ? fmt("%.10g", r.zFirst).c_str() : "-", r.gap1, r.gap10,
                r.found ? fmt("%.10g", r.z10).c_str() : "-", r.nodes, dives.c_str(), r.seconds);
  }
  for (const Record& r : recs)
    if (r.heuristics != "-") std::printf("  %-10s heuristic calls/successes: %s\n", r.run.c_str(), r.heuristics.c_str());
  for (const Record& r : recs) std::printf("%s\n", recordLine(r).c_str());
  std::fflush(stdout);
}

std::vector<Instance> instances(const std::string& dir, const Options& o) {
  std::vector<Instance> out;
  for (const char* set : {"mip", "minlp"}) {
    if (o.set != "all" && o.set != set) continue;
    for (const bench::CatalogInstance& c : bench::catalogInstances(dir, set == std::string("mip") ? "MIP" : "MINLP", o.group)) {
      Instance i;
      i.set = set;
      i.name = c.name;
      i.file = c.file.substr(0, c.file.find(' '));  // "ex1223.jl + ex1223.nl": the JuMP file
      i.known = c.known;
      if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), i.name) == o.only.end()) continue;
      out.push_back(i);
    }
  }
  std::vector<Instance> mine;
  for (size_t k = 0; k < out.size(); ++k)
    if (int(k % size_t(o.shards)) == o.shard - 1) mine.push_back(out[k]);
  return mine;
}

int summaryMode(const std::vector<std::string>& files, double limit) {
  Table t;
  int n = 0;
  for (const std::string& f : files) {
    std::ifstream in(f);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", f.c_str());
      return 2;
    }
    std::string line;
    while (std::getline(in, line)) {
      Record r;
      if (!parseRecord(line, &r)) continue;
      t.rec[r.set][r.name][r.run] = r;
      ++n;
    }
  }
  std::printf("%d run records from %zu file(s)\n", n, files.size());
  summarise(t, limit);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> summaryFiles;
  bool summary = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* key) -> const char* {
      const size_t k = std::strlen(key);
      if (a.compare(0, k, key) == 0 && a.size() > k && a[k] == '=') return a.c_str() + k + 1;
      if (a == key && i + 1 < argc) return argv[++i];
      return nullptr;
    };
    const char* v = nullptr;
    if ((v = value("--data"))) o.data = v;
    else if ((v = value("--set"))) o.set = v;
    else if ((v = value("--runs"))) o.runs = splitList(v);
    else if ((v = value("--group"))) {
      if (!bench::parseCatalogGroup(v, &o.group)) {
        std::fprintf(stderr, "--group wants original, harder or all\n");
        return 2;
      }
    }
    else if ((v = value("--seconds"))) o.seconds = std::atof(v);
    else if ((v = value("--only"))) {
      for (const std::string& s : splitList(v)) o.only.push_back(s);
    } else if ((v = value("--shard"))) {
      if (std::sscanf(v, "%d/%d", &o.shard, &o.shards) != 2 || o.shards < 1 || o.shard < 1 || o.shard > o.shards) {
        std::fprintf(stderr, "--shard wants I/K with 1 <= I <= K\n");
        return 2;
      }
    } else if (a == "--verbose") o.verbose = true;
    else if (a == "--summary") summary = true;
    else if (summary && a.rfind("--", 0) != 0) summaryFiles.push_back(a);
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (summary) return summaryMode(summaryFiles, o.seconds);
  if (o.set != "all" && o.set != "mip" && o.set != "minlp") {
    std::fprintf(stderr, "--set wants mip, minlp or all\n");
    return 2;
  }
  for (const std::string& r : o.runs) {
    if (std::find(kRunOrder.begin(), kRunOrder.end(), r) == kRunOrder.end()) {
      std::fprintf(stderr, "unknown run %s\n", r.c_str());
      return 2;
    }
  }
  const std::string dir = bench::dataFolder(o.data);
  if (!bench::dataFolderFound(dir)) return 2;
  const std::vector<Instance> list = instances(dir, o);
  std::printf("%zu instances of %s (group %s, shard %d/%d), runs", list.size(), dir.c_str(),
              bench::catalogGroupName(o.group), o.shard, o.shards);
  for (const std::string& r : o.runs) std::printf(" %s", r.c_str());
  std::printf(", limit %.0f s\n\n", o.seconds);

  Table t;
  for (const Instance& inst : list) {
    std::vector<Record> recs;
    for (const std::string& run : o.runs) {
      if (run == "cbc" && inst.set != "mip") continue;
      std::string status;
      const Outcome r = runChild(inst, run, o, &status);
      recs.push_back(makeRecord(inst, run, r, status, o.seconds));
      t.rec[inst.set][inst.name][run] = recs.back();
    }
    printInstance(inst, recs);
  }
  summarise(t, o.seconds);
  return 0;
}
