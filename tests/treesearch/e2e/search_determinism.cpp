// The tree search is deterministic for a given thread count: run again and
// again on the same model with the same options, it starts the same tasks at
// the same time stamps and ends with the same nodes, strong-branching
// evaluations, return code, objective and point, bit for bit. With both gap
// tolerances at -1 the search ends only when no task is left, so nothing
// depends on when the running sub-solves notice a stop; the task schedule of
// mip_debug 1 ("zdbg_mip_gantt_tasks.csv") must then match byte for byte
// once the wall-clock columns (START, END) and the worker of each task
// (THREAD) are left out, and so must the progress rows that announce a new
// incumbent (their source tag in the fourth column) without the time column.
// With the default tolerances the runs still agree on return code and
// objective.
//
// One table of cases: the default search on two MIPLIB files (p0033, and
// lseu with a tree of some hundred nodes) and on a convex MINLP that branches
// strongly, the start and node heuristics (rounding, pump, MPEC) on p0033
// and a small nonlinear model, the whole heuristic strategy on p0033,
// heuristics and cuts together on p0033, and the repair of an infeasible MIP
// start. Thread counts are fixed (never the machine's
// core count, which oversubscribes a busy machine).
//
// A program of its own (ctest label "determinism", one ctest entry per case
// and thread count): each entry runs a few dozen searches, and stays well
// under a minute on a busy machine. A node limit would make the entries
// shorter but cannot serve: the search stops at it while tasks still run, so
// the schedule depends on when they notice.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "treesearch/e2e/e2e_models.h"

namespace {

namespace fs = std::filesystem;
using e2e::Solve;

// ---- Models ----------------------------------------------------------------------

void p0033(Solve& s) { e2e::loadMps(s, "p0033.mps"); }
void lseu(Solve& s) { e2e::loadMps(s, "lseu.mps"); }

// A convex MIQCP that branches strongly: 120 integers y_j in [0, 1],
//   min -sum c_j y_j  s.t.  sum w_j y_j^2 <= 25,  sum a_j y_j <= 15,
// with few distinct weights, so that many points tie. The first attempt at
// the root (most fractional branching) opens enough nodes to restart; the
// restarted search then evaluates candidates by strong branching, some
// hundreds of them at every thread count. Its two thousand nodes of
// nonlinear relaxations make each search take seconds: fewer runs than the
// others (no smaller ball restarts and branches strongly as this one does).
constexpr int kKnapsackVars = 120;
void convexKnapsackBall(Solve& s) {
  s.vars(kKnapsackVars, ZQL_VARTYPE_INTEGER, 0, 1);
  EXPECT_EQ(ZQ_add_cons(s.zq, 2, nullptr), 0);
  for (int j = 0; j < kKnapsackVars; ++j) {
    EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, j, -(1.0 + 0.37 * ((j * 7) % 11))), 0);
    EXPECT_EQ(ZQ_add_con_quadratic_term(s.zq, 0, j, j, 1.0 + 0.1 * (j % 3)), 0);
    EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 1, j, 1.0 + 0.3 * ((j * 5) % 7)), 0);
  }
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ZQ_set_con_lobnd(s.zq, i, -e2e::kInf), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(s.zq, 0, 25.0), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(s.zq, 1, 15.0), 0);
}

// min x + y s.t. x + y >= 1.5, x integer in [0, 3], y >= 0, from the
// infeasible MIP start (1.4, 0): the search repairs the start first.
void repairCover(Solve& s) {
  s.vars(1, ZQL_VARTYPE_INTEGER, 0, 3);
  EXPECT_EQ(ZQ_add_vars(s.zq, 1, nullptr), 0);
  EXPECT_EQ(ZQ_set_var_lobnd(s.zq, 1, 0), 0);
  EXPECT_EQ(ZQ_set_var_upbnd(s.zq, 1, e2e::kInf), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 1, 1.0), 0);
  EXPECT_EQ(ZQ_add_cons(s.zq, 1, nullptr), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 0, 1, 1.0), 0);
  EXPECT_EQ(ZQ_set_con_lobnd(s.zq, 0, 1.5), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(s.zq, 0, e2e::kInf), 0);
  s.mipStart({1.4, 0.0});
}

// ---- Cases -----------------------------------------------------------------------

struct Option {
  int id;  // by identifier: some values (mip_heuristic_lns 12) exceed what the names accept
  int value;
};

struct Case {
  const char* name;
  void (*build)(Solve&);
  std::vector<Option> options;  // over the defaults
  std::vector<int> threads;
  int runs;                   // searches to the last task per thread count
  int defaultToleranceRuns;   // then searches with the default gap tolerances (0: none)
  int minEvaluations;         // the search must run at least this many strong-branching evaluations
  std::vector<std::string> tasks;  // task ids the schedule must hold (the heuristics did run)
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // The default search.
      {"P0033Defaults", p0033, {}, {2, 4}, 10, 3, 0, {}},
      {"LseuDefaults", lseu, {}, {2, 4}, 10, 2, 0, {}},
      {"ConvexKnapsackBallDefaults", convexKnapsackBall, {}, {2, 4}, 3, 2, 100, {}},
      // Node rounding, the feasibility pump and MPEC.
      {"P0033RoundingPumpMpec",
       p0033,
       {{ZQ_PARAM_MIP_ROUNDING, 3}, {ZQ_PARAM_MIP_HEURISTIC_FEASPUMP, 1}, {ZQ_PARAM_MIP_HEURISTIC_MPEC, 1}},
       {1, 4},
       10,
       0,
       0,
       {"_feaspump"}},
      {"DiskRoundingPumpMpec",
       e2e::buildDisk,
       {{ZQ_PARAM_MIP_ROUNDING, 3}, {ZQ_PARAM_MIP_HEURISTIC_FEASPUMP, 1}, {ZQ_PARAM_MIP_HEURISTIC_MPEC, 1}},
       {1, 4},
       10,
       0,
       0,
       {"_feaspump"}},
      // Every heuristic.
      {"P0033HeuristicStrategy3", p0033, {{ZQ_PARAM_MIP_HEURISTIC_STRATEGY, 3}}, {1, 4}, 10, 0, 0, {}},
      // Heuristics and cuts on together: the pump's sub-problems beside the
      // root's later rounds and their reduced-cost fixings (a difference
      // shows in few runs: 30 of them).
      {"P0033HeuristicsAndCuts",
       p0033,
       {{ZQ_PARAM_MIP_HEURISTIC_STRATEGY, 3},
        {ZQ_PARAM_MIP_CUTTING_PLANE, 2},
        {ZQ_PARAM_MIP_HEURISTIC_FEASPUMP, 1},
        {ZQ_PARAM_MIP_HEURISTIC_LNS, 3}},
       {4},
       30,
       0,
       0,
       {"_feaspump"}},
      // The repair of the MIP start and its improvement tasks.
      {"RepairedStart",
       repairCover,
       {{ZQ_PARAM_MIP_HEURISTIC_STRATEGY, 0}, {ZQ_PARAM_MIP_HEURISTIC_LNS, 12}},
       {1, 4},
       10,
       0,
       0,
       {"repair", "repair_localbranching", "repair_mutation"}},
  };
  return table;
}

struct Param {
  size_t index;  // into cases()
  int threads;
};

std::vector<Param> params() {
  std::vector<Param> out;
  for (size_t i = 0; i < cases().size(); ++i)
    for (int t : cases()[i].threads) out.push_back({i, t});
  return out;
}

void PrintTo(const Param& p, std::ostream* os) { *os << cases()[p.index].name << " at " << p.threads; }

// ---- One search ------------------------------------------------------------------

struct Outcome {
  int rc = 0;
  int nodes = -1;
  int evaluations = -1;  // "# of strong branching evaluations", -1 when the report has no such line
  double objective = 0;
  std::vector<double> x;
  std::string schedule;  // the task file without START, END and THREAD
  std::string tagged;    // the progress rows of new incumbents without their time column
  std::string log;
};

std::vector<std::string> split(const std::string& line, size_t fields) {
  std::vector<std::string> out;
  size_t from = 0;
  while (out.size() + 1 < fields) {
    const size_t at = line.find(';', from);
    if (at == std::string::npos) break;
    out.push_back(line.substr(from, at - from));
    from = at + 1;
  }
  out.push_back(line.substr(from));  // EXTRA keeps whatever it holds
  return out;
}

// The task file with the columns that hold times and workers removed.
std::string scheduleWithoutTimes(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "no task file " << path;
  std::string line;
  if (!std::getline(in, line)) return "";
  const std::vector<std::string> head = split(line, 100);
  EXPECT_EQ(head.size(), 10u) << line;
  std::vector<bool> keep(head.size(), true);
  for (size_t i = 0; i < head.size(); ++i)
    if (head[i] == "START" || head[i] == "END" || head[i] == "THREAD") keep[i] = false;
  EXPECT_EQ(std::count(keep.begin(), keep.end(), false), 3) << line;
  std::string out;
  do {
    const std::vector<std::string> cells = split(line, head.size());
    EXPECT_EQ(cells.size(), head.size()) << line;
    for (size_t i = 0; i < cells.size(); ++i)
      if (keep[i]) out += cells[i] + ";";
    out += "\n";
  } while (std::getline(in, line));
  return out;
}

// Progress rows at mip_outlevel 2 (cut rounds and tree phase alike): 57
// columns, the source tag in columns 29 to 32 (blank when the row announces
// no new incumbent), then "%10.3f" seconds.
std::string taggedRows(const std::string& log) {
  static const std::regex row(R"(^ *-?[0-9]+ +-?[0-9]+ .*$)");
  std::istringstream in(log);
  std::string line, out;
  while (std::getline(in, line))
    if (line.size() == 67 && std::regex_match(line, row) && line.substr(29, 4) != "    ")
      out += line.substr(0, 57) + "\n";
  return out;
}

int reportCount(const std::string& log, const std::string& key) {
  const size_t at = log.find(key);
  return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + key.size());
}

// One search in `dir` (the working directory of the test, and the output
// folder of the search).
Outcome search(const Case& c, int threads, bool toTheEnd, const std::string& dir) {
  const std::string tasks = dir + "/zdbg_mip_gantt_tasks.csv";
  fs::remove(tasks);
  Outcome o;
  Solve s;
  c.build(s);
  for (const Option& opt : c.options) EXPECT_EQ(ZQ_set_int_param(s.zq, opt.id, opt.value), 0) << opt.id;
  s.intParam("mip_numthreads", threads);
  s.intParam("mip_outlevel", 2);
  s.charParam("outdir", dir);
  if (toTheEnd) {
    s.dblParam("mip_opt_gap_abs", -1);
    s.dblParam("mip_opt_gap_rel", -1);
    s.intParam("mip_debug", 1);
  }
  o.rc = ZQ_solve(s.zq);
  o.nodes = s.nodes();
  o.objective = s.objective();
  o.x = s.point();
  o.evaluations = reportCount(s.out, "# of strong branching evaluations   =  ");
  if (toTheEnd) {
    o.schedule = scheduleWithoutTimes(tasks);
    o.tagged = taggedRows(s.out);
  }
  o.log = std::move(s.out);
  return o;
}

// A row of the schedule whose task id is `id`, or ends with it when it
// starts with '_' (ids of node tasks begin with their node's path).
bool hasTask(const std::string& schedule, const std::string& id) {
  std::istringstream in(schedule);
  std::string line;
  while (std::getline(in, line)) {
    const std::string task = line.substr(0, line.find(';'));
    if (task == id || (id[0] == '_' && task.size() > id.size() && task.ends_with(id))) return true;
  }
  return false;
}

std::vector<uint64_t> bits(const std::vector<double>& x) {
  std::vector<uint64_t> b;
  for (double v : x) b.push_back(std::bit_cast<uint64_t>(v));
  return b;
}

class Determinism : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("ZQ_TEST_TMP");
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir = std::string(tmp ? tmp : ZQ_TEST_BINARY_DIR) + "/determinism_" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    old = fs::current_path();
    fs::current_path(dir);  // the schedule files land here whichever folder the search writes to
  }
  void TearDown() override {
    fs::current_path(old);
    if (!HasFailure()) fs::remove_all(dir);
  }
  // Keeps both texts beside each other for a look at where they part.
  void keep(const std::string& what, const std::string& first, const std::string& again, int run) {
    std::ofstream(dir + "/" + what + "_run1.txt") << first;
    std::ofstream(dir + "/" + what + "_run" + std::to_string(run + 1) + ".txt") << again;
  }
  std::string dir;
  fs::path old;
};

TEST_P(Determinism, SameScheduleAndResultsRunAfterRun) {
  const Case& c = cases()[GetParam().index];
  const int threads = GetParam().threads;
  const Outcome first = search(c, threads, true, dir);
  // The initial task heads the schedule, with the columns kept.
  ASSERT_EQ(first.schedule.rfind("TASK;POSITION;TIME_STAMP;TARGETED_TIME_STAMP;NODE_ID;FATHER_NODE_ID;EXTRA;\n"
                                 "initial;0;0;1;0;;",
                                 0),
            0u)
      << first.schedule.substr(0, 400);
  ASSERT_FALSE(first.x.empty());
  EXPECT_GT(first.nodes, 0);
  if (c.minEvaluations > 0) {
    EXPECT_GE(first.evaluations, c.minEvaluations) << first.log;
  }
  for (const std::string& id : c.tasks)
    EXPECT_TRUE(hasTask(first.schedule, id)) << "no task " << id << " in the schedule:\n"
                                             << first.schedule.substr(0, 2000);

  for (int run = 1; run < c.runs; ++run) {
    const Outcome again = search(c, threads, true, dir);
    SCOPED_TRACE("run " + std::to_string(run + 1));
    EXPECT_EQ(again.rc, first.rc);
    EXPECT_EQ(again.nodes, first.nodes);
    EXPECT_EQ(again.evaluations, first.evaluations);
    EXPECT_EQ(std::bit_cast<uint64_t>(again.objective), std::bit_cast<uint64_t>(first.objective))
        << again.objective << " vs " << first.objective;
    EXPECT_EQ(bits(again.x), bits(first.x));
    bool differ = false;
    if (again.schedule != first.schedule) {
      keep("schedule", first.schedule, again.schedule, run);
      ADD_FAILURE() << "the task schedules differ; both are in " << dir;
      differ = true;
    }
    if (again.tagged != first.tagged) {
      keep("tagged", first.tagged, again.tagged, run);
      keep("log", first.log, again.log, run);
      ADD_FAILURE() << "the incumbent rows of the log differ; both are in " << dir;
      differ = true;
    }
    if (differ) break;
  }

  // With the default tolerances the search may stop while sub-solves still
  // run: the code and the objective agree all the same.
  if (c.defaultToleranceRuns == 0) return;
  const Outcome base = search(c, threads, false, dir);
  for (int run = 1; run < c.defaultToleranceRuns; ++run) {
    const Outcome again = search(c, threads, false, dir);
    SCOPED_TRACE("default tolerances, run " + std::to_string(run + 1));
    EXPECT_EQ(again.rc, base.rc);
    EXPECT_EQ(std::bit_cast<uint64_t>(again.objective), std::bit_cast<uint64_t>(base.objective))
        << again.objective << " vs " << base.objective;
  }
}

INSTANTIATE_TEST_SUITE_P(TreeSearch, Determinism, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                           return std::string(cases()[info.param.index].name) + "_" +
                                  std::to_string(info.param.threads) + "Threads";
                         });

}  // namespace
