// Progress of the MIP search at a time-stamp change: log sections and
// lines, the interval rule, the bound over roots and restarts, gaps, the
// JSON history, publication into the context and the stop tests.
#include <gtest/gtest.h>

#include <regex>

#include <cjson/cJSON.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"

namespace {

using mipfix::Host;
using mipfix::Machine;
using zoquel::Solution;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Machine data with a current record, as a running search has, that can
// tell whether the end of the search was requested.
class ProgressMachine : public Machine {
 public:
  // Installs and selects a record in slot 0, so that time_stamp_change_callback() can be called
  // directly, without a framework run.
  ProgressMachine(ZQ_context* host, long long threads) : Machine(host, threads) {
    time_stamp_datas_[0] = new_time_stamp_data();
    current_time_stamp_ = 0;
  }
  TimeStampData& record() { return get_current_time_stamp_data(); }
  // A feasible solution of the fixture's three variables with objective v.
  std::shared_ptr<Solution> add_solution(double v, char const* tag) {
    // The third variable shifts with v, so solutions with different objectives are also different
    // points: v = 3 gives 0.503. The constraint values stay those of x2 = 0.5, that is 2 + 0 + 0.5
    // = 2.5 and 2 + 0.25 = 2.25. The objective is taken as given and not computed from x.
    double const x[3] = {2, 0, 0.5 + v * 1e-3}, c[2] = {2.5, 2.25};
    std::shared_ptr<Solution> s(new Solution(*this, x, c, v, 0.0, 0.0, tag));
    s->feasible = true;
    record().solution_pool->add_solution(s);
    return s;
  }
};

// Lines of the text that begin a progress row of the tree phase.
int countTreeLines(std::string const& text) {
  int lines = 0;
  std::size_t at = 0;
  while ((at = text.find('\n', at)) != std::string::npos) {
    ++at;
    // A row starts with a node count that ends in column 6, followed by a blank; the first two
    // columns take 15 characters, as in "      3       5". Headers and rules have no digit in
    // column 6. Only text after a newline is examined, so a caller must prepend one to have the
    // first line counted.
    if (at + 15 <= text.size() && text[at + 6] >= '0' && text[at + 6] <= '9' && text[at + 7] == ' ') ++lines;
  }
  return lines;
}

struct ProgressFixture : ::testing::Test {
  Host host;
  void SetUp() override {
    // Host's constructor sets the output level to 0. It is raised here before a test builds its
    // machine, and the text collected so far is dropped so that tests can compare the output from
    // its first character.
    ZQ_set_int_param(host.zq, ZQ_PARAM_OUTLEV, 2);
    host.out.clear();
  }
};

TEST_F(ProgressFixture, FirstCallAfterTheInitialTaskPrintsTheRootHeaderOnly) {
  ProgressMachine m(host.zq, 1);
  m.create_root(0, 0);
  m.create_root(0, 1);
  // No node is processed, one is open and restart 0 is current. With no cut round counted yet, the
  // call prints the header without a row and stops at phase 1.
  m.record().branch_and_bound_infos = {{0, 1, 0, 0}};
  m.time_stamp_change_callback();
  EXPECT_EQ(host.out,
            "\nRoot node relaxation\n--------------------\n\n"
            " Iter      Objective      Feasibility        Optimality       Time \n"
            "                             error              error        (secs)\n"
            " ----      ---------      -----------        ----------      ------\n");
  EXPECT_EQ(m.log_phase, 1);
  EXPECT_FALSE(m.end_requested());
}

TEST_F(ProgressFixture, RootCuttingPlaneRoundsPrintOneLinePerCall) {
  ProgressMachine m(host.zq, 1);
  auto root = m.create_root(0, 0);  // the first attempt, mip_restart 1
  m.create_root(0, 1);
  m.record().branch_and_bound_infos = {{0, 1, 0, 0}};
  m.time_stamp_change_callback();
  ASSERT_EQ(m.log_phase, 1);
  host.out.clear();
  // The first round ran and left three cuts in the root's list.
  m.record().number_of_root_cut_rounds = 1;
  root->bound = 2.5;
  root->cuts.resize(1);
  std::shared_ptr<zoquel::Cut const> cut(new zoquel::Cut(zoquel::CutType::Gomory, 1.0, kInf, {0}, {1.0}));
  // The same cut object is entered three times; the count below is of list entries, not of
  // distinct cuts.
  root->cuts[0] = {cut, cut, cut};
  m.time_stamp_change_callback();
  EXPECT_EQ(m.log_phase, 2);
  // The time column (last ten characters before the newline) is the clock's.
  ASSERT_GT(host.out.size(), 11u);
  EXPECT_EQ(host.out.substr(0, host.out.size() - 11),
            "\nRoot node cutting planes\n------------------------\n\n"
            " Iter     Cuts      Best solution   Best bound      Gap       Time \n"
            "                        value         value                  (secs)\n"
            " ----     ----      -------------   ----------      ---      ------\n"
            // "  %3d    %5d" then "  %12s %4s %12s %10s" (no solution, tag
            // or gap yet) and "%10.3f".
            "    0        0" "  " "            " " " "    " " " "     2.50000" " " "          ");
  EXPECT_TRUE(std::regex_match(host.out.substr(host.out.size() - 11), std::regex(" *[0-9]+\\.[0-9]{3}\n")))
      << host.out;
  // The row just printed showed 0 cuts, while the 3 found in the list are kept for the next call.
  // That call prints them beside iteration 1, so a row shows the round count less one and the cuts
  // stored by the call before it.
  EXPECT_EQ(m.last_round_cuts, 3);
  host.out.clear();
  m.record().number_of_root_cut_rounds = 2;
  m.time_stamp_change_callback();
  // The compared prefix is the two leading columns: 2 + 3 + 4 + 5 = 14 characters.
  EXPECT_EQ(host.out.substr(0, 14), "    1        3") << host.out;
}

TEST_F(ProgressFixture, OutlevelZeroPrintsNothingButPublishes) {
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_OUTLEVEL, 0);
  ZQ_set_int_param(host.zq, ZQ_PARAM_OUT_JSONINFO, 1);
  cJSON* doc = cJSON_CreateObject();
  host.zq->drv.json_root = doc;
  {
    ProgressMachine m(host.zq, 1);
    auto root = m.create_root(0, 1);
    root->bound = 1.5;
    // The entry gives 4 processed and 2 open nodes; only the processed ones go into num_nodes. The
    // gap is 3.0 - 1.5 = 1.5, and relative to max(1, 3.0) it is 0.5.
    m.record().branch_and_bound_infos = {{4, 2, 3, 1}};
    m.record().has_last_node_objective = true;
    m.record().last_node_objective = 2.75;
    m.add_solution(3.0, "LEAF");
    m.log_phase = 2;
    m.time_stamp_change_callback();
  }
  EXPECT_EQ(host.out, "");
  EXPECT_EQ(host.zq->mip.num_nodes, 4);
  EXPECT_EQ(host.zq->mip.inc_found, 1);
  EXPECT_EQ(host.zq->mip.inc_obj, 3.0);
  EXPECT_EQ(host.zq->mip.inc_bound, 1.5);
  EXPECT_EQ(host.zq->mip.abs_gap, 1.5);
  EXPECT_DOUBLE_EQ(host.zq->mip.rel_gap, 0.5);
  EXPECT_EQ(host.zq->mip.lastnode_obj, 2.75);
  cJSON const* bound = cJSON_GetObjectItem(doc, "Bound1");
  cJSON const* solution = cJSON_GetObjectItem(doc, "Solution1");
  ASSERT_TRUE(bound && solution);
  EXPECT_EQ(cJSON_GetObjectItem(bound, "Value")->valuedouble, 1.5);
  EXPECT_EQ(cJSON_GetObjectItem(solution, "Value")->valuedouble, 3.0);
  EXPECT_TRUE(cJSON_GetObjectItem(solution, "Time"));
  // The test owns the document, so it is detached from the context before it is deleted; otherwise
  // the context would keep a pointer to freed memory.
  host.zq->drv.json_root = nullptr;
  cJSON_Delete(doc);
}

TEST_F(ProgressFixture, JsonHistoryStartsWithTheFirstFiniteBound) {
  ZQ_set_int_param(host.zq, ZQ_PARAM_OUT_JSONINFO, 1);
  cJSON* doc = cJSON_CreateObject();
  host.zq->drv.json_root = doc;
  {
    ProgressMachine m(host.zq, 1);
    auto root = m.create_root(0, 1);
    m.record().branch_and_bound_infos = {{0, 1, 0, 1}};
    m.time_stamp_change_callback();
    // The root's bound has not been set yet, so the first call adds no entry.
    EXPECT_EQ(cJSON_GetArraySize(doc), 0);
    root->bound = -7.5;
    m.time_stamp_change_callback();
    // The second call with -7.5 adds nothing, since the bound is unchanged. Four calls therefore
    // leave two entries, numbered by entry and not by call.
    m.time_stamp_change_callback();
    root->bound = -7.0;
    m.time_stamp_change_callback();
  }
  ASSERT_EQ(cJSON_GetArraySize(doc), 2);
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(doc, "Bound1"), "Value")->valuedouble, -7.5);
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(doc, "Bound2"), "Value")->valuedouble, -7.0);
  host.zq->drv.json_root = nullptr;
  cJSON_Delete(doc);
}

TEST_F(ProgressFixture, SeveralThreadsPrintByCallCountFromTheFirstTreeCall) {
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_OUTINTERVAL, 10);
  ProgressMachine m(host.zq, 4);
  m.log_interval = 10;
  auto root = m.create_root(0, 1);
  root->bound = 0.5;
  m.record().branch_and_bound_infos = {{5, 3, 2, 1}};
  m.log_phase = 2;
  // The last bound equals the root's bound, so the bound stays constant over the loop and there is
  // no incumbent. What remains to trigger a row is the call count.
  m.last_bound = 0.5;
  // The next call is number 25 and the first one of the tree phase. The first three tree calls
  // print (25, 26, 27), and after them the multiples of the interval of 10 (30, 40).
  m.number_of_callbacks = 24;
  std::vector<long long> printed;
  for (int call = 25; call <= 45; ++call) {
    host.out.clear();
    m.time_stamp_change_callback();
    if (countTreeLines("\n" + host.out) > 0) printed.push_back(m.number_of_callbacks);
  }
  EXPECT_EQ(printed, (std::vector<long long>{25, 26, 27, 30, 40}));
  EXPECT_EQ(m.log_phase, 3);
}

TEST_F(ProgressFixture, NewIncumbentPrintsItsTagBetweenIntervalMarks) {
  ProgressMachine m(host.zq, 1);
  auto root = m.create_root(0, 1);
  root->bound = 0.4;
  m.record().branch_and_bound_infos = {{3, 4, 2, 1}};
  m.log_phase = 3;
  m.last_bound = 0.4;
  // The mark lies far above the 3 processed nodes, so the interval rule stays silent and only the
  // new incumbent can cause a row. The first and third calls confirm this with empty output.
  m.next_node_mark = 1000;
  m.time_stamp_change_callback();
  EXPECT_EQ(host.out, "");
  m.add_solution(0.5, "LEAF");
  m.time_stamp_change_callback();
  // Relative gap 0.1 / max(1, 0.5); the restarted root counts one more
  // unexplored node.
  EXPECT_NE(host.out.find("      3       5     0.500000 LEAF     0.400000     10.00%"), std::string::npos) << host.out;
  host.out.clear();
  m.time_stamp_change_callback();
  EXPECT_EQ(host.out, "");
}

TEST_F(ProgressFixture, BoundTakesEveryRestartInUseAndNeverMovesBack) {
  ProgressMachine m(host.zq, 1);
  m.log_phase = 3;
  auto first = m.create_root(0, 1);  // mip_restart 0: restart 0 never exists
  auto second = m.create_root(1, 0);
  // Root 1 has two restarts in use and counts with the larger of their bounds, max(5, 4) = 5. The
  // overall bound is the smallest over the roots: min(3, 5) = 3 at first, then min(7, 5) = 5.
  auto second_restarted = m.create_root(1, 1);
  first->bound = 3.0;
  second->bound = 5.0;
  second_restarted->bound = 4.0;
  m.record().branch_and_bound_infos = {{1, 1, 0, 1}, {1, 1, 0, 1}};
  m.time_stamp_change_callback();
  EXPECT_EQ(host.zq->mip.inc_bound, 3.0);
  first->bound = 7.0;
  m.time_stamp_change_callback();
  EXPECT_EQ(host.zq->mip.inc_bound, 5.0);  // the best of the restarts of root 1
  // The roots now give min(2, 5) = 2, but the published bound stays at 5 because it may not
  // decrease.
  first->bound = 2.0;
  m.time_stamp_change_callback();
  EXPECT_EQ(host.zq->mip.inc_bound, 5.0);
  // A root id not yet registered keeps the bound at -infinity.
  m.record().branch_and_bound_infos.push_back({0, 0, 0, -1});
  // Without this reset the rule against moving back would keep 5 and hide the effect of the new
  // root entry. The infinite bound is published as -DBL_MAX.
  m.last_bound = -kInf;
  m.time_stamp_change_callback();
  EXPECT_EQ(host.zq->mip.inc_bound, -DBL_MAX);
}

TEST_F(ProgressFixture, ExhaustedTreeWithoutIncumbentHasTheLargestBound) {
  ProgressMachine m(host.zq, 1);
  auto root = m.create_root(0, 1);
  // An infinite root bound stands for a tree with nothing left to explore. It is published as
  // DBL_MAX, and without an incumbent the absolute gap is DBL_MAX while the relative gap is 0.
  root->bound = kInf;
  m.record().branch_and_bound_infos = {{7, 0, 3, 1}};
  m.time_stamp_change_callback();
  EXPECT_EQ(host.zq->mip.inc_bound, DBL_MAX);
  EXPECT_EQ(host.zq->mip.abs_gap, DBL_MAX);
  EXPECT_EQ(host.zq->mip.rel_gap, 0.0);
  EXPECT_EQ(host.zq->mip.inc_found, 0);
}

struct TerminateCase {
  char const* name;
  double cutoff;  // option mip_cutoff; NaN keeps the default
  double incumbent;
  bool ends;
};

TEST_F(ProgressFixture, TerminateAtAnIncumbentThatBeatsTheCutoff) {
  TerminateCase const cases[] = {
      {"default cutoff", std::nan(""), 150.0, true},
      {"above the cutoff", 100.0, 150.0, false},
      {"below the cutoff", 100.0, 50.0, true},
  };
  for (TerminateCase const& c : cases) {
    SCOPED_TRACE(c.name);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_TERMINATE, 1);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_OUTLEVEL, 0);
    // All cases share the fixture's host, so the cutoff is written every time; DBL_MAX restores
    // the default after a case that changed it.
    ZQ_set_double_param(host.zq, ZQ_PARAM_MIP_CUTOFF, std::isnan(c.cutoff) ? DBL_MAX : c.cutoff);
    ProgressMachine m(host.zq, 1);
    auto root = m.create_root(0, 1);
    // The bound lies far below every incumbent used here, which keeps the gaps wide, so an end of
    // the search comes from the terminate option and not from a gap test.
    root->bound = -1e3;
    m.record().branch_and_bound_infos = {{2, 2, 1, 1}};
    m.time_stamp_change_callback();
    EXPECT_FALSE(m.end_requested());
    m.add_solution(c.incumbent, "LEAF");
    m.time_stamp_change_callback();
    EXPECT_EQ(m.end_requested(), c.ends);
  }
}

TEST_F(ProgressFixture, LimitsAndGapsEndTheSearch) {
  struct Case {
    char const* name;
    int param;
    double value;
  };
  Case const cases[] = {
      {"node limit", ZQ_PARAM_MIP_MAXNODES, 4},
      {"real time", ZQ_PARAM_MIP_MAXTIMEREAL, 0.0},
      {"relative gap", ZQ_PARAM_MIP_OPT_GAP_REL, 0.6},
      {"absolute gap", ZQ_PARAM_MIP_OPT_GAP_ABS, 2.0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host per case keeps one case's limit from acting in the next.
    Host fresh;
    ZQ_set_int_param(fresh.zq, ZQ_PARAM_MIP_OUTLEVEL, 0);
    ProgressMachine base(fresh.zq, 1);
    auto root = base.create_root(0, 1);
    root->bound = 1.5;
    base.record().branch_and_bound_infos = {{4, 2, 1, 1}};
    base.add_solution(3.0, "LEAF");
    base.time_stamp_change_callback();
    // This is the control: with default limits the same state does not end the search, so the one
    // parameter changed below is what ends it. The state has 4 processed nodes, an absolute gap of
    // 3.0 - 1.5 = 1.5 and a relative gap of 0.5, which meet the limits 4, 2.0 and 0.6.
    EXPECT_FALSE(base.end_requested());

    if (c.param == ZQ_PARAM_MIP_MAXNODES)
      ZQ_set_int_param(fresh.zq, c.param, int(c.value));
    else
      ZQ_set_double_param(fresh.zq, c.param, c.value);
    // A second machine is needed because the parameter is set after the first one was built.
    ProgressMachine m(fresh.zq, 1);
    auto r = m.create_root(0, 1);
    r->bound = 1.5;
    m.record().branch_and_bound_infos = {{4, 2, 1, 1}};
    m.add_solution(3.0, "LEAF");
    m.time_stamp_change_callback();
    EXPECT_TRUE(m.end_requested());
  }
}

TEST_F(ProgressFixture, OutOfMemoryEndsWithoutTouchingTheContext) {
  ProgressMachine m(host.zq, 1);
  auto root = m.create_root(0, 1);
  root->bound = 1.0;
  m.record().branch_and_bound_infos = {{4, 2, 1, 1}};
  m.record().out_of_memory = true;
  // A marker that no publication could produce. It must survive the call, and inc_found must stay
  // 0 although the pool holds a solution, which shows that the call ends before it publishes.
  host.zq->mip.num_nodes = -7;
  m.add_solution(3.0, "LEAF");
  m.time_stamp_change_callback();
  EXPECT_TRUE(m.end_requested());
  EXPECT_EQ(host.zq->mip.num_nodes, -7);
  EXPECT_EQ(host.zq->mip.inc_found, 0);
}

int stopAtSecondCall(ZQ_context*, double const*, double const*, void* user) {
  // Counts its calls through the user pointer and returns the stop code only at the second one; 0
  // lets the search go on.
  return ++*static_cast<int*>(user) == 2 ? ZQ_RC_USER_TERMINATION : 0;
}

TEST_F(ProgressFixture, NodeRoutineAskingToStopEndsTheSearch) {
  int calls = 0;
  ZQ_set_mip_node_callback(host.zq, stopAtSecondCall, &calls);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_OUTLEVEL, 0);
  ProgressMachine m(host.zq, 1);
  m.create_root(0, 1);
  m.record().branch_and_bound_infos = {{0, 1, 0, 1}};
  m.time_stamp_change_callback();
  EXPECT_FALSE(m.end_requested());
  m.time_stamp_change_callback();
  EXPECT_TRUE(m.end_requested());
  // The routine's own return code is kept, so that the reason for the stop is still known after
  // the search ends.
  EXPECT_EQ(m.user_stop_code, ZQ_RC_USER_TERMINATION);
  EXPECT_EQ(calls, 2);
}

TEST_F(ProgressFixture, UnexploredCountsTheOpenNodeARestartedRootTookAway) {
  ProgressMachine m(host.zq, 4);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_OUTLEVEL, 1);
  auto root = m.create_root(0, 1);
  root->bound = 0.0;
  m.last_bound = 0.0;
  m.log_phase = 3;
  // The restarted root's first attempt ended with open -1.
  m.record().branch_and_bound_infos = {{9, -1, 3, 1}};
  m.time_stamp_change_callback();
  EXPECT_EQ(host.out.substr(0, 16), "      9       0 ") << host.out;
}

}  // namespace
