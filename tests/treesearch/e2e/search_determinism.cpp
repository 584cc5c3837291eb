// The tree search is deterministic for a given thread count: run again and
// again on the same MIPLIB file, it starts the same tasks at the same time
// stamps and ends with the same nodes, return code, objective and point,
// bit for bit. With both gap tolerances at -1 the search ends only when no
// task is left, so nothing depends on when the running sub-solves notice a
// stop; the task schedule of mip_debug 1 ("zdbg_mip_gantt_tasks.csv") must
// then match byte for byte once the wall-clock columns (START, END) and the
// worker of each task (THREAD) are left out. With the default tolerances
// the runs still agree on return code and objective.
//
// A program of its own (ctest label "determinism", one case per instance
// and thread count): each case runs a few dozen searches.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "treesearch/e2e/e2e_models.h"

namespace {

namespace fs = std::filesystem;
using e2e::Solve;

// Runs to the last task, and runs with the default tolerances, by instance:
// stein27's search is about twice p0033's, so it runs half as often, which
// keeps the four cases within two minutes.
struct Instance {
  const char* name;
  int runs;
  int defaultToleranceRuns;
};
constexpr Instance kInstances[] = {{"p0033", 10, 3}, {"stein27", 5, 2}};

void PrintTo(const Instance& i, std::ostream* os) { *os << i.name; }

struct Outcome {
  int rc = 0;
  int nodes = -1;
  double objective = 0;
  std::vector<double> x;
  std::string schedule;  // the task file without START, END and THREAD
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

// One search of `file` at `threads` threads in `dir` (the working directory
// of the test, and the output folder of the search).
Outcome search(const std::string& file, int threads, bool toTheEnd, const std::string& dir) {
  const std::string tasks = dir + "/zdbg_mip_gantt_tasks.csv";
  fs::remove(tasks);
  Outcome o;
  Solve s;
  e2e::loadMps(s, file);
  s.intParam("mip_numthreads", threads);
  s.intParam("mip_outlevel", 0);
  s.intParam("outlev", 0);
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
  if (toTheEnd) o.schedule = scheduleWithoutTimes(tasks);
  return o;
}

std::vector<uint64_t> bits(const std::vector<double>& x) {
  std::vector<uint64_t> b;
  for (double v : x) b.push_back(std::bit_cast<uint64_t>(v));
  return b;
}

class Determinism : public ::testing::TestWithParam<std::tuple<Instance, int>> {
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
  std::string dir;
  fs::path old;
};

TEST_P(Determinism, SameScheduleAndResultsRunAfterRun) {
  const auto [instance, threads] = GetParam();
  const std::string file = std::string(instance.name) + ".mps";
  const Outcome first = search(file, threads, true, dir);
  // The initial task heads the schedule, with the columns kept.
  ASSERT_EQ(first.schedule.rfind("TASK;POSITION;TIME_STAMP;TARGETED_TIME_STAMP;NODE_ID;FATHER_NODE_ID;EXTRA;\n"
                                 "initial;0;0;1;0;;",
                                 0),
            0u)
      << first.schedule.substr(0, 400);
  EXPECT_GT(first.nodes, 1);
  for (int run = 1; run < instance.runs; ++run) {
    const Outcome again = search(file, threads, true, dir);
    SCOPED_TRACE("run " + std::to_string(run + 1));
    EXPECT_EQ(again.rc, first.rc);
    EXPECT_EQ(again.nodes, first.nodes);
    EXPECT_EQ(std::bit_cast<uint64_t>(again.objective), std::bit_cast<uint64_t>(first.objective))
        << again.objective << " vs " << first.objective;
    EXPECT_EQ(bits(again.x), bits(first.x));
    if (again.schedule != first.schedule) {
      std::ofstream(dir + "/schedule_first.txt") << first.schedule;
      std::ofstream(dir + "/schedule_run" + std::to_string(run + 1) + ".txt") << again.schedule;
      ADD_FAILURE() << "the task schedules differ; both are in " << dir;
      break;
    }
  }

  // With the default tolerances the search may stop while sub-solves still
  // run: the code and the objective agree all the same.
  const Outcome base = search(file, threads, false, dir);
  for (int run = 1; run < instance.defaultToleranceRuns; ++run) {
    const Outcome again = search(file, threads, false, dir);
    SCOPED_TRACE("default tolerances, run " + std::to_string(run + 1));
    EXPECT_EQ(again.rc, base.rc);
    EXPECT_EQ(std::bit_cast<uint64_t>(again.objective), std::bit_cast<uint64_t>(base.objective))
        << again.objective << " vs " << base.objective;
  }
}

INSTANTIATE_TEST_SUITE_P(TreeSearch, Determinism,
                         ::testing::Combine(::testing::ValuesIn(kInstances), ::testing::Values(4, 8)),
                         [](const ::testing::TestParamInfo<Determinism::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "Threads";
                         });

}  // namespace
