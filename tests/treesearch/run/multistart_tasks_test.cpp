// The MIP multistart: start points by solve number, one evaluation row per
// point in the task schedule, the selection of distinct feasible points and
// its limit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/own_dir_fixture.h"
#include "treesearch/run/multistart_tasks.h"
#include "treesearch/search/mip_fixture_util.h"
#include "zoquel.h"

namespace {

using mipfix::Host;
using mipfix::Machine;
using zoquel::MultiStartEvaluationResult;

// Appends each piece of output to the string passed as user, so a test can search the whole log
// after the solve.
int collect(char const* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// min -2x - 3y  s.t.  x^2 + y^2 <= 5.5,  x, y integer in [0, 3]: -8.
struct Disc {
  ZQ_context* zq = nullptr;
  // Receives the solver's output through its address, so a Disc must stay where it was built. The
  // destructor body frees the context before this string is destroyed, so output printed during
  // the free still has a target.
  std::string out;
  Disc() {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, collect, &out);
    ZQ_add_vars(zq, 2, nullptr);
    int const v[2] = {0, 1};
    double const lo[2] = {0, 0}, up[2] = {3, 3};
    int const types[2] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_INTEGER};
    ZQ_set_var_lobnds(zq, 2, v, lo);
    ZQ_set_var_upbnds(zq, 2, v, up);
    ZQ_set_var_types(zq, 2, v, types);
    double const c[2] = {-2, -3};
    // At (1, 2) the objective is -2 - 6 = -8 and 1 + 4 = 5 fits under 5.5; (2, 2) would give -10,
    // but 4 + 4 = 8 breaks the constraint.
    ZQ_add_obj_linear_struct(zq, 2, v, c);
    ZQ_add_cons(zq, 1, nullptr);
    ZQ_add_con_quadratic_term(zq, 0, 0, 0, 1.0);
    ZQ_add_con_quadratic_term(zq, 0, 1, 1, 1.0);
    ZQ_set_con_upbnd(zq, 0, 5.5);
  }
  ~Disc() { EXPECT_EQ(ZQ_free(&zq), 0); }
};

class InMultistartDir : public test_dir::InOwnDir {
 protected:
  InMultistartDir() : InOwnDir("mip_multistart_") {}
};

// Filled by startPoint, which gets no user pointer here; a test must clear it before solving.
std::vector<int> g_solveNumbers;

// Records the solve number and leaves the point's values alone. The -1 it returns must not end the
// run: the test still expects code 0 and all five numbers.
int startPoint(ZQ_context*, int number, double*, double const*, void*) {
  g_solveNumbers.push_back(number);
  return -1;
}

TEST_F(InMultistartDir, StartPointsByNumberAndOneEvaluationRowEach) {
  g_solveNumbers.clear();
  Disc m;
  ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_MULTISTART, 1);
  ZQ_set_int_param(m.zq, ZQ_PARAM_MS_MAXSOLVES, 5);
  ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_DEBUG, 1);
  ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_NUMTHREADS, 4);
  ASSERT_EQ(ZQ_set_ms_initpt_callback(m.zq, startPoint, nullptr), 0);
  EXPECT_EQ(ZQ_solve(m.zq), 0) << m.out;
  EXPECT_EQ(g_solveNumbers, (std::vector<int>{1, 2, 3, 4, 5}));
  std::ifstream gantt("zdbg_mip_gantt_tasks.csv");
  std::string line;
  int rows = 0, decision = 0, firstAttempts = 0, restarted = 0;
  while (std::getline(gantt, line)) {
    // Each selected point roots two trees: restart 0 (the first attempt)
    // and restart 1.
    std::size_t const root = line.find("_root_0;");
    // The first underscore must come before the one that opens "_root_0;", so a restart field
    // stands between them. In "3_0_root_0;" the positions are 1 and 3, and the three characters
    // from 1 are "_0_", a first attempt.
    if (root != std::string::npos && line.find('_') < root) {
      if (line.compare(line.find('_'), 3, "_0_") == 0) ++firstAttempts;
      if (line.compare(line.find('_'), 3, "_1_") == 0) ++restarted;
    }
    if (line.rfind("multi_start_", 0) == 0) {
      // The prefix has 12 characters, so "multi_start_3;" yields "3". The closing brace in the
      // text searched for below keeps id 1 from matching 10.
      std::string const id = line.substr(12, line.find(';') - 12);
      EXPECT_NE(line.find("\"TYPE\": \"MULTI_START_EVALUATION\", \"START_ID\": " + id + "}"), std::string::npos)
          << line;
      ++rows;
    } else if (line.rfind("multi_start;", 0) == 0) {
      ++decision;
    }
  }
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(decision, 1);
  std::size_t const at = m.out.find("\n# of points selected:  ");
  ASSERT_NE(at, std::string::npos) << m.out;
  // 24 is the length of the searched text, newline and both trailing spaces included, so the
  // number starts there.
  int const selected = std::atoi(m.out.c_str() + at + 24);
  EXPECT_GE(selected, 1);
  EXPECT_EQ(firstAttempts, selected);
  EXPECT_LE(restarted, selected);
}

MultiStartEvaluationResult result(int rc, double objective, std::vector<double> x) {
  return {rc, objective, std::move(x)};
}

TEST(MultiStartSelection, DistinctFeasiblePointsAndTheLimit) {
  Host host(Host::Kind::Milp);
  Machine machine(host.zq, 1);
  mipfix::FunctionTask creator(machine, {});
  zoquel::MultiStartTask task(creator, 5);
  double const nan = std::numeric_limits<double>::quiet_NaN();
  // The point with the lowest objective, -9, has code -200 and is passed over. The third lies only
  // 1e-7 from the first in its second coordinate and adds no entry.
  task.results = {result(0, -3, {1, 1}), result(-200, -9, {3, 0}), result(-100, -3, {1, 1 + 1e-7}),
                  result(-200, -1, {0, 0}), result(0, -5, {3, 1})};
  auto selected = task.select();
  ASSERT_EQ(selected.size(), 2u);
  // With no limit cutting the list, the points keep the order of the results: -3 precedes the
  // better -5.
  EXPECT_EQ(selected[0].objective, -3);
  EXPECT_EQ(selected[1].objective, -5);

  // A NaN difference does not make two points distinct.
  task.results = {result(0, -3, {1, nan}), result(0, -3, {1, 2})};
  EXPECT_EQ(task.select().size(), 1u);

  // A limit of 2 among five distinct points keeps the two best, best first.
  task.results = {result(0, -1, {0, 1}), result(0, -4, {2, 1}), result(0, -2, {1, 0}), result(0, -5, {3, 1}),
                  result(0, -3, {1, 1})};
  EXPECT_EQ(task.select().size(), 5u);
  // Set after the task was built and has already selected once: select must read the limit at each
  // call and leave the results in place for the next.
  ZQ_set_int_param(host.zq, ZQ_PARAM_MS_NUM_TO_SAVE, 2);
  selected = task.select();
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0].objective, -5);
  EXPECT_EQ(selected[1].objective, -4);
}

}  // namespace
