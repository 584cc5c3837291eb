// The mixed-integer search end to end through ZQ_solve: optima at 1 to 8
// threads, an infeasible model, and the return codes of the limits, the
// first-feasible stop, the MIP start and the stops by the host. Each table
// runs under the automatic method (the tree search); the sequential
// branch-and-bound (mip_method 4) runs the rows where it promises the same
// result.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "treesearch/e2e/e2e_models.h"

extern char** environ;

namespace {

using e2e::Method;
using e2e::Solve;

// ---- Optima -------------------------------------------------------------

const char* const kOptimal = "EXIT: Optimal solution found.\n";
const char* const kOptimalAssumingConvexity = "EXIT: Optimal solution found (assuming convexity).\n";

struct OptimumCase {
  const char* name;
  std::function<void(Solve&)> build;
  double objective;
  std::vector<double> point;  // empty: every value integral
  const char* exitLine;       // by the model's convexity state
};

const std::vector<OptimumCase>& optimumCases() {
  static const std::vector<OptimumCase> cases = {
      {"Grid", e2e::buildGrid, 0.25, {3, 1}, kOptimal},
      {"Disk", e2e::buildDisk, -8.0, {1, 2}, kOptimal},
      {"Curve", [](Solve& s) { e2e::buildCurve(s, false); }, 1.98, {1, 0.49}, kOptimal},
      {"CurveMaximised", [](Solve& s) { e2e::buildCurve(s, true); }, -1.98, {1, 0.49}, kOptimal},
      {"CurveByRoutine", e2e::buildCurveByRoutine, 1.98, {1, 0.49}, kOptimalAssumingConvexity},
      {"HalfBound", e2e::buildHalfBound, 0.36, {2}, kOptimal},
      {"P0033", [](Solve& s) { e2e::loadMps(s, "p0033.mps"); }, 3089.0, {}, kOptimal},  // last
  };
  return cases;
}

class Optimum : public ::testing::TestWithParam<std::tuple<Method, int, size_t>> {};

TEST_P(Optimum, ObjectivePointAndExitLine) {
  const auto [method, threads, index] = GetParam();
  const OptimumCase& c = optimumCases()[index];
  Solve s;
  c.build(s);
  e2e::useMethod(s, method);
  s.intParam("mip_numthreads", threads);
  EXPECT_EQ(ZQ_solve(s.zq), 0) << s.out;
  EXPECT_TRUE(s.has(c.exitLine)) << s.out;
  EXPECT_NEAR(s.objective(), c.objective, 1e-6 * std::max(1.0, std::fabs(c.objective)));
  const std::vector<double> x = s.point();
  if (c.point.empty()) {
    // A linear model whose optimal point is not unique: the point is
    // integral and has the objective reported.
    std::vector<double> cost(x.size(), NAN);
    ASSERT_EQ(ZQ_get_objgrad_values_all(s.zq, cost.data()), 0);
    double value = 0;
    for (size_t j = 0; j < x.size(); ++j) {
      EXPECT_NEAR(x[j], std::round(x[j]), 1e-6) << "x[" << j << "]";
      value += cost[j] * x[j];
    }
    EXPECT_NEAR(value, c.objective, 1e-6 * std::max(1.0, std::fabs(c.objective)));
  } else {
    ASSERT_EQ(x.size(), c.point.size());
    for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], c.point[j], 1e-6) << "x[" << j << "]";
  }
  double incumbent = NAN;
  EXPECT_EQ(ZQ_get_mip_incumbent_obj(s.zq, &incumbent), 0);
  EXPECT_NEAR(incumbent, c.objective, 1e-6 * std::max(1.0, std::fabs(c.objective)));
}

std::string optimumName(const ::testing::TestParamInfo<Optimum::ParamType>& info) {
  const auto [method, threads, index] = info.param;
  return std::string(optimumCases()[index].name) + "_" + e2e::methodName(method) + "_" + std::to_string(threads) +
         "Threads";
}

INSTANTIATE_TEST_SUITE_P(TreeSearch, Optimum,
                         ::testing::Combine(::testing::Values(Method::Automatic), ::testing::Values(1, 2, 4, 8),
                                            ::testing::Range(size_t(0), optimumCases().size())),
                         optimumName);
// The sequential method runs one thread whatever mip_numthreads says. Its
// p0033 search (some ten seconds in Release) would take minutes under the
// sanitizers: the small models only.
INSTANTIATE_TEST_SUITE_P(Sequential, Optimum,
                         ::testing::Combine(::testing::Values(Method::Sequential), ::testing::Values(1),
                                            ::testing::Range(size_t(0), optimumCases().size() - 1)),
                         optimumName);

// ---- An infeasible model ----------------------------------------------------

class ByMethod : public ::testing::TestWithParam<Method> {};

std::string methodParamName(const ::testing::TestParamInfo<Method>& info) { return e2e::methodName(info.param); }

// x + y = 1.5 has no integer solution: the tree closes without an incumbent.
TEST_P(ByMethod, InfeasibleModel) {
  Solve s;
  e2e::buildSplit(s);
  e2e::useMethod(s, GetParam());
  s.intParam("mip_numthreads", 4);
  EXPECT_EQ(ZQ_solve(s.zq), ZQ_RC_INFEASIBLE) << s.out;
  if (GetParam() == Method::Automatic) {
    e2e::expectInOrder(s.out, {"EXIT: Problem appears to be infeasible.\n",
                               "Final optimality gap (abs / rel)    =  Infinity\n"});
  } else {
    EXPECT_TRUE(s.has("EXIT: Problem appears to be infeasible.\n")) << s.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, ByMethod, ::testing::Values(Method::Automatic, Method::Sequential),
                         methodParamName);

// ---- Return codes on the disk model (b) --------------------------------------

// Counts the calls of the MIP node routine and answers `stopAt`'s call with
// -504.
struct NodeCalls {
  int stopAt = 0;
  int calls = 0;
};

int countingNodeRoutine(ZQ_context*, const double*, const double*, void* user) {
  auto* c = static_cast<NodeCalls*>(user);
  c->calls += 1;
  return c->calls == c->stopAt ? ZQ_RC_USER_TERMINATION : 0;
}

struct CodeCase {
  const char* name;
  std::function<void(Solve&, NodeCalls&)> setup;
  int rc;
  std::vector<std::string> lines;      // in this order
  std::vector<std::string> treeLines;  // also, from the tree search's own log
  bool sequentialToo;                  // the sequential method gives rc and lines
  std::vector<double> treePoint;       // the tree search's stored point, when one is
};

const std::vector<CodeCase>& codeCases() {
  static const std::vector<CodeCase> cases = {
      {"NodeLimitWithoutIncumbent",
       [](Solve& s, NodeCalls&) {
         e2e::leavesOnly(s);
         s.intParam("mip_maxnodes", 1);
       },
       ZQ_RC_MIP_NODE_LIMIT_INFEAS,
       {"EXIT: Node limit reached. No integer feasible point found.\n"},
       {},
       true,
       {}},
      {"NodeLimitWithStartPoint",
       [](Solve& s, NodeCalls&) {
         e2e::leavesOnly(s);
         s.intParam("mip_maxnodes", 1);
         s.mipStart({2, 1});
       },
       ZQ_RC_MIP_NODE_LIMIT_FEAS,
       {"EXIT: Node limit reached. Integer feasible point found.\n"},
       {},
       false,  // the sequential method does not start from the MIP start
       {2, 1}},
      {"FirstFeasibleIsTheStartPoint",
       [](Solve& s, NodeCalls&) {
         s.intParam("mip_terminate", 1);
         s.mipStart({2, 1});
       },
       ZQ_RC_MIP_FIRST_FEAS,
       {"EXIT: Terminating at first integer feasible point.\n"},
       {"The primal point provided for the MIP is feasible for the MIP and has obective value -7.000000e+00.\n",
        "EXIT: Terminating at first integer feasible point.\n"},
       true,
       {2, 1}},
      {"NoTime",
       [](Solve& s, NodeCalls&) { EXPECT_EQ(ZQ_set_double_param(s.zq, ZQ_PARAM_MIP_MAXTIMEREAL, 0.0), 0); },
       ZQ_RC_TIME_LIMIT_INFEAS,
       {"EXIT: Time limit reached. No integer feasible point found.\n"},
       {},
       false,  // the sequential method's root heuristic solves (b) before it looks at the clock
       {}},
      {"NodeRoutineStopsAtItsThirdCall",
       [](Solve& s, NodeCalls& calls) {
         calls.stopAt = 3;
         EXPECT_EQ(ZQ_set_mip_node_callback(s.zq, countingNodeRoutine, &calls), 0);
       },
       ZQ_RC_USER_TERMINATION,
       {"EXIT: Termination by user.\n"},
       {},
       true,
       {}},
  };
  return cases;
}

class Codes : public ::testing::TestWithParam<std::tuple<Method, size_t>> {};

TEST_P(Codes, OnTheDiskModel) {
  const auto [method, index] = GetParam();
  const CodeCase& c = codeCases()[index];
  Solve s;
  NodeCalls calls;
  e2e::buildDisk(s);
  e2e::useMethod(s, method);
  s.intParam("mip_numthreads", 4);
  c.setup(s, calls);
  EXPECT_EQ(ZQ_solve(s.zq), c.rc) << s.out;
  e2e::expectInOrder(s.out, c.lines);
  if (method == Method::Automatic) e2e::expectInOrder(s.out, c.treeLines);
  if (calls.stopAt) {
    EXPECT_EQ(calls.calls, calls.stopAt);  // none after the stop
  }
  if (method == Method::Automatic && !c.treePoint.empty()) {
    const std::vector<double> x = s.point();
    ASSERT_EQ(x.size(), c.treePoint.size());
    for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], c.treePoint[j], 1e-6) << "x[" << j << "]";
  }
}

std::vector<std::tuple<Method, size_t>> codeParams() {
  std::vector<std::tuple<Method, size_t>> out;
  for (size_t i = 0; i < codeCases().size(); ++i) {
    out.emplace_back(Method::Automatic, i);
    if (codeCases()[i].sequentialToo) out.emplace_back(Method::Sequential, i);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, Codes, ::testing::ValuesIn(codeParams()),
                         [](const ::testing::TestParamInfo<Codes::ParamType>& info) {
                           return std::string(codeCases()[std::get<1>(info.param)].name) + "_" +
                                  e2e::methodName(std::get<0>(info.param));
                         });

// An infeasible MIP start: the search says it will repair it, on a line the
// next output continues, and still finds the optimum.
TEST(TreeSearchStart, InfeasibleStartPointIsReportedForRepair) {
  Solve s;
  e2e::buildDisk(s);
  e2e::useMethod(s, Method::Automatic);
  s.intParam("mip_numthreads", 4);
  s.mipStart({0.5, 3});
  EXPECT_EQ(ZQ_solve(s.zq), 0) << s.out;
  const std::string message = "The primal point provided for the MIP is not feasible.\nZoquel will try to repair it.";
  EXPECT_TRUE(s.has(message)) << s.out;
  EXPECT_FALSE(s.has(message + "\n\n")) << s.out;
  EXPECT_NEAR(s.objective(), -8.0, 1e-6);
}

// ---- SIGINT -----------------------------------------------------------------

// The interrupt key during a search, in a child process (this program started
// afresh on the one test below): the node routine raises SIGINT at its first
// call; the search ends -504 and the process lives on.
TEST(TreeSearchInterruptChild, DISABLED_Scenario) {
  if (!std::getenv("ZQ_E2E_SIGINT_CHILD")) GTEST_SKIP();
  Solve s;
  e2e::buildDisk(s);
  e2e::useMethod(s, Method::Automatic);
  s.intParam("mip_numthreads", 4);
  ZQ_mip_node_callback interrupt = [](ZQ_context*, const double*, const double*, void*) {
    static bool pressed = false;  // once: a second signal ends the process
    if (!pressed) {
      pressed = true;
      raise(SIGINT);
    }
    return 0;
  };
  EXPECT_EQ(ZQ_set_mip_node_callback(s.zq, interrupt, nullptr), 0);
  int const rc = ZQ_solve(s.zq);
  EXPECT_EQ(rc, ZQ_RC_USER_TERMINATION) << s.out;
  EXPECT_TRUE(s.has("EXIT: Termination by user.\n")) << s.out;
  // The parent reads back that the search ran and how it ended.
  if (const char* mark = std::getenv("ZQ_E2E_SIGINT_MARK")) std::ofstream(mark) << "ended " << rc;
}

TEST(TreeSearchInterrupt, SigintEndsTheSearchWithUserTermination) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back("ZQ_E2E_SIGINT_CHILD=1");
  const char* tmp = std::getenv("ZQ_TEST_TMP");
  std::filesystem::create_directories(tmp ? tmp : "/tmp");
  const std::string mark = std::string(tmp ? tmp : "/tmp") + "/e2e_sigint_child.ran";
  std::filesystem::remove(mark);
  env.emplace_back("ZQ_E2E_SIGINT_MARK=" + mark);
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string filter = "--gtest_filter=TreeSearchInterruptChild.DISABLED_Scenario";
  std::string also = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), also.data(), nullptr};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execve(self.c_str(), argv, envp.data());
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the interrupted search hung";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream ran(mark);
  std::string line;
  std::getline(ran, line);
  EXPECT_EQ(line, "ended " + std::to_string(ZQ_RC_USER_TERMINATION)) << "the child did not run its search";
}

}  // namespace
