// The heuristics seen through the public interface: a search with all other
// heuristics off (mip_heuristic_strategy 0, no restart) and one heuristic
// option set finds its solution by that heuristic, counts it in the
// statistics block and writes its row to the task schedule of mip_debug 1.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "treesearch/e2e/e2e_models.h"

namespace {

namespace fs = std::filesystem;
using e2e::kInf;
using e2e::Solve;

// A folder of its own per test, made the working and output folder while the
// search runs (the task schedule lands there).
class PublicHeuristics : public ::testing::Test {
 protected:
  void SetUp() override {
    char const* tmp = std::getenv("ZQ_TEST_TMP");
    dir = fs::path(tmp ? tmp : ZQ_TEST_BINARY_DIR) /
          (std::string("public_heuristics_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }

  // Heuristics off but for what the test sets; the task schedule on.
  void quiet(Solve& s, bool debug = true) {
    s.intParam("mip_restart", 0);
    s.intParam("mip_heuristic_strategy", 0);
    if (debug) s.intParam("mip_debug", 1);
    s.charParam("outdir", dir.string());
  }

  // The search runs to its last task: no gap ends it early (nor proves the
  // optimum: the code is not 0 then).
  static void toTheEnd(Solve& s) {
    s.dblParam("mip_opt_gap_abs", -1);
    s.dblParam("mip_opt_gap_rel", -1);
  }

  int solve(Solve& s) {
    fs::path const back = fs::current_path();
    fs::current_path(dir);
    int const rc = ZQ_solve(s.zq);
    fs::current_path(back);
    return rc;
  }

  // Task name -> EXTRA cell of zdbg_mip_gantt_tasks.csv, in file order.
  std::vector<std::pair<std::string, std::string>> schedule() const {
    std::ifstream in(dir / "zdbg_mip_gantt_tasks.csv");
    EXPECT_TRUE(in.good()) << "no task file in " << dir;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
    std::getline(in, line);  // head
    while (std::getline(in, line)) {
      std::string const name = line.substr(0, line.find(';'));
      size_t at = 0;
      for (int k = 0; k < 9 && at != std::string::npos; ++k) at = line.find(';', at + (k ? 1 : 0));
      rows.emplace_back(name, at == std::string::npos ? "" : line.substr(at + 1));
    }
    return rows;
  }

  std::string extra(std::string const& task) const {
    for (auto const& [name, cell] : schedule())
      if (name == task) return cell;
    return "<no row " + task + ">";
  }

  // Position of the row of `task` in the schedule, -1 without one.
  long row(std::string const& task) const {
    auto const rows = schedule();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].first == task) return long(i);
    return -1;
  }

  fs::path dir;
};

// The figures after "<label> = " of the statistics block: calls / successes / time.
std::vector<double> statistics(std::string const& out, std::string const& label) {
  size_t at = out.find(label);
  if (at == std::string::npos) return {};
  at = out.find('=', at);
  std::istringstream line(out.substr(at + 1, out.find('\n', at) - at - 1));
  std::vector<double> figures;
  std::string word;
  while (line >> word)
    if (word != "/") figures.push_back(std::atof(word.c_str()));
  return figures;
}

// min -x - y + 2z s.t. x + y - z <= 2.5, x, y integer in [0, 2], z in [0, 1]
// -> -2 (x + y = 2, z = 0); the root relaxation (x + y = 2.5) is fractional.
void buildFractionalSum(Solve& s) {
  s.vars(2, ZQL_VARTYPE_INTEGER, 0, 2);
  EXPECT_EQ(ZQ_add_vars(s.zq, 1, nullptr), 0);
  EXPECT_EQ(ZQ_set_var_lobnd(s.zq, 2, 0), 0);
  EXPECT_EQ(ZQ_set_var_upbnd(s.zq, 2, 1), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 0, -1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 1, -1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 2, 2.0), 0);
  EXPECT_EQ(ZQ_add_cons(s.zq, 1, nullptr), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 0, 1, 1.0), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 0, 2, -1.0), 0);
  EXPECT_EQ(ZQ_set_con_lobnd(s.zq, 0, -kInf), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(s.zq, 0, 2.5), 0);
}

// min x + y s.t. x + y >= rhs, x integer in [0, 3], y in [0, yUp].
void buildCover(Solve& s, double rhs, double yUp) {
  s.vars(1, ZQL_VARTYPE_INTEGER, 0, 3);
  EXPECT_EQ(ZQ_add_vars(s.zq, 1, nullptr), 0);
  EXPECT_EQ(ZQ_set_var_lobnd(s.zq, 1, 0), 0);
  EXPECT_EQ(ZQ_set_var_upbnd(s.zq, 1, yUp), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 1, 1.0), 0);
  EXPECT_EQ(ZQ_add_cons(s.zq, 1, nullptr), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 0, 1, 1.0), 0);
  EXPECT_EQ(ZQ_set_con_lobnd(s.zq, 0, rhs), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(s.zq, 0, kInf), 0);
}

TEST_F(PublicHeuristics, NodeRoundingGivesTheFirstIncumbent) {
  fs::path const json = dir / "rounding.json";
  Solve s;
  buildFractionalSum(s);
  quiet(s, false);
  s.intParam("mip_rounding", 3);
  s.intParam("out_jsoninfo", 1);
  s.charParam("out_jsonname", json.string());
  ASSERT_EQ(solve(s), 0) << s.out;
  EXPECT_NEAR(s.objective(), -2.0, 1e-6);

  std::ifstream in(json);
  std::stringstream text;
  text << in.rdbuf();
  cJSON* doc = cJSON_Parse(text.str().c_str());
  ASSERT_NE(doc, nullptr) << text.str();
  cJSON const* first = cJSON_GetObjectItemCaseSensitive(doc, "Solution1");
  ASSERT_TRUE(cJSON_IsObject(first)) << text.str();
  cJSON const* value = cJSON_GetObjectItemCaseSensitive(first, "Value");
  ASSERT_TRUE(cJSON_IsNumber(value)) << text.str();
  EXPECT_NEAR(value->valuedouble, -2.0, 1e-6);
  cJSON_Delete(doc);

  // A log line that shows the rounding's tag shows its value (the search
  // prints one only when the incumbent arrives at a line of the log).
  std::istringstream lines(s.out);
  std::string line;
  while (std::getline(lines, line))
    if (line.find("FCRD") != std::string::npos) {
      EXPECT_NE(line.find("-2.00000"), std::string::npos) << line;
    }
  std::vector<double> const rounding = statistics(s.out, "Rounding heuristic                  =  ");
  ASSERT_GE(rounding.size(), 2u) << s.out;
  EXPECT_GE(rounding[0], 1) << s.out;
  EXPECT_GE(rounding[1], 1) << s.out;
}

TEST_F(PublicHeuristics, DichotomicRoundingRowInTheSchedule) {
  Solve s;
  buildFractionalSum(s);
  quiet(s);
  s.intParam("mip_rounding", 3);
  ASSERT_EQ(solve(s), 0) << s.out;
  EXPECT_NEAR(s.objective(), -2.0, 1e-6);
  EXPECT_NE(extra("0_1_root_0_dichotomic_down_rounding").find(R"("NAME": " DDRD")"), std::string::npos)
      << extra("0_1_root_0_dichotomic_down_rounding");
}

TEST_F(PublicHeuristics, FeasibilityPumpRowInTheSchedule) {
  Solve s;
  e2e::buildGrid(s);
  quiet(s);
  s.intParam("mip_heuristic_feaspump", 1);
  ASSERT_EQ(solve(s), 0) << s.out;
  EXPECT_NEAR(s.objective(), 0.25, 1e-6);
  EXPECT_EQ(extra("0_1_root_0_feaspump"),
            R"({"ROOT_ID": 0, "RESTART_ID": 1, "SOLUTION_VALUE": "0.250000", "TYPE": "HEURISTIC", )"
            R"("NAME": "FEASIBILITY_PUMP", "NUMBER_OF_ITERATIONS": 1})");
}

TEST_F(PublicHeuristics, MisqpRunsFromTheInitialTask) {
  Solve s;
  buildFractionalSum(s);
  quiet(s);
  s.intParam("mip_heuristic_misqp", 1);
  ASSERT_EQ(solve(s), 0) << s.out;
  EXPECT_NEAR(s.objective(), -2.0, 1e-6);
  EXPECT_NE(extra("initial_misqp").find(R"("ROOT_ID": -1)"), std::string::npos) << extra("initial_misqp");
  EXPECT_NE(s.out.find("MISQP heuristic                     =  1 / "), std::string::npos) << s.out;
}

// max x1 + x2 + x3 s.t. x1 + x2 <= 1, x2 + x3 <= 1, binaries -> 2.
TEST_F(PublicHeuristics, LocalSearchRunsFromTheInitialTask) {
  Solve s;
  s.vars(3, ZQL_VARTYPE_BINARY, 0, 1);
  EXPECT_EQ(ZQ_set_obj_goal(s.zq, ZQL_OBJGOAL_MAXIMIZE), 0);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, j, 1.0), 0);
  EXPECT_EQ(ZQ_add_cons(s.zq, 2, nullptr), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ZQ_add_con_linear_term(s.zq, i, i, 1.0), 0);
    EXPECT_EQ(ZQ_add_con_linear_term(s.zq, i, i + 1, 1.0), 0);
    EXPECT_EQ(ZQ_set_con_lobnd(s.zq, i, -kInf), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(s.zq, i, 1.0), 0);
  }
  quiet(s);
  s.intParam("mip_heuristic_localsearch", 1);
  ASSERT_EQ(solve(s), 0) << s.out;
  EXPECT_NEAR(s.objective(), 2.0, 1e-6);
  std::vector<double> const ls = statistics(s.out, "Local search heuristic              =  ");
  ASSERT_GE(ls.size(), 2u) << s.out;
  EXPECT_EQ(ls[0], 4) << s.out;
  EXPECT_GE(ls[1], 1) << s.out;
  EXPECT_LE(ls[1], 4) << s.out;
  EXPECT_EQ(extra("initial_local_search_lb"),
            R"({"ROOT_ID": -1, "RESTART_ID": -1, "SOLUTION_VALUE": "0.000000", "TYPE": "HEURISTIC", )"
            R"("NAME": "LOCAL_SEARCH"})");
}

TEST_F(PublicHeuristics, FractionalDiveAtTheRootOfP0033) {
  Solve s;
  e2e::loadMps(s, "p0033.mps");
  quiet(s);
  s.intParam("mip_heuristic_diving", 1);
  ASSERT_EQ(solve(s), 0) << s.out;
  EXPECT_NEAR(s.objective(), 3089.0, 1e-6 * 3089.0);
  EXPECT_GE(row("0_1_root_0_FDIV"), 0) << s.out;
  EXPECT_NE(s.out.find("Fractional diving heuristic         =  "), std::string::npos) << s.out;
}

constexpr char kRepairMessage[] = "The primal point provided for the MIP is not feasible.\nZoquel will try to repair it.";

TEST_F(PublicHeuristics, RepairOfAnInfeasibleStartPoint) {
  Solve s;
  buildCover(s, 1.5, kInf);
  s.mipStart({1.4, 0.0});
  quiet(s);
  // Above 3 by identifier only: the setters by name stop there.
  ASSERT_EQ(ZQ_set_int_param(s.zq, ZQ_PARAM_MIP_HEURISTIC_LNS, 12), 0);
  toTheEnd(s);
  solve(s);
  EXPECT_NEAR(s.objective(), 1.5, 1e-6);
  // The message ends without its own newline: the next heading's leading
  // newline ends the line, so no empty line follows.
  size_t const at = s.out.find(kRepairMessage);
  ASSERT_NE(at, std::string::npos) << s.out;
  size_t const after = at + sizeof(kRepairMessage) - 1;
  ASSERT_LT(after + 1, s.out.size());
  EXPECT_EQ(s.out.substr(after, 2), "\nR") << s.out;
  EXPECT_EQ(extra("repair"), R"({"SOLUTION_VALUE": "1.500000", "TYPE": "HEURISTIC", "NAME": "REPAIR"})");
  long const repair = row("repair");
  long const branching = row("repair_localbranching");
  long const mutation = row("repair_mutation");
  EXPECT_GE(repair, 0);
  EXPECT_GT(branching, repair);
  EXPECT_GT(mutation, branching);
}

// x + y >= 1.9 with y <= 0.2: no point near (1.4, 0) is feasible but x = 2.
TEST_F(PublicHeuristics, FailedRepairHandsOverToThePump) {
  Solve s;
  buildCover(s, 1.9, 0.2);
  s.mipStart({1.4, 0.0});
  quiet(s);
  s.intParam("mip_heuristic_feaspump", 1);
  ASSERT_EQ(ZQ_set_int_param(s.zq, ZQ_PARAM_MIP_HEURISTIC_LNS, 4), 0);
  toTheEnd(s);
  solve(s);
  EXPECT_NEAR(s.objective(), 2.0, 1e-6);
  EXPECT_NE(s.out.find(kRepairMessage), std::string::npos) << s.out;
  EXPECT_EQ(extra("repair"), R"({"SOLUTION_VALUE": "inf", "TYPE": "HEURISTIC", "NAME": "REPAIR"})");
  long const repair = row("repair");
  long const pump = row("repair_feaspump");
  long const branching = row("repair_localbranching");
  EXPECT_GE(repair, 0);
  EXPECT_GT(pump, repair);
  EXPECT_GT(branching, pump);
  std::string const pumpRow = extra("repair_feaspump");
  EXPECT_NE(pumpRow.find(R"("SOLUTION_VALUE": "2.000000")"), std::string::npos) << pumpRow;
  EXPECT_NE(pumpRow.find(R"("NUMBER_OF_ITERATIONS": 2)"), std::string::npos) << pumpRow;
}

}  // namespace
