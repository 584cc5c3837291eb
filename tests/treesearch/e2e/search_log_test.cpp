// What the tree search shows its host: the log (banner, start points, the
// section headers and their rows, incumbent lines with their source tag, the
// interval rule, the final statistics and the cut and heuristic blocks), the
// same results without a log, and the "NLPBB" section and history of the
// JSON document. The node routine, called once at each progress step, tells
// the tests which output belongs to which step.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "treesearch/e2e/e2e_models.h"

namespace {

using e2e::Method;
using e2e::Solve;

// What the node routine saw at each call of the search's progress step.
struct Step {
  size_t outputSize;  // of the collected messages when the routine ran
  bool hasIncumbent;
  double incumbent;
  std::vector<double> point;  // the incumbent's
  double bound;
  int nodes;
};

struct StepLog {
  Solve* solve = nullptr;
  std::vector<Step> steps;
  int getterFailures = 0;
};

// The result getters work from inside the routine (it runs under the
// search's lock, and they take none).
int recordStep(ZQ_context* zq, const double*, const double*, void* user) {
  auto* log = static_cast<StepLog*>(user);
  Step st{log->solve->out.size(), false, NAN, {}, NAN, -1};
  double v = NAN;
  st.hasIncumbent = ZQ_get_mip_incumbent_obj(zq, &v) == 0;
  if (st.hasIncumbent) {
    st.incumbent = v;
    int n = 0;
    if (ZQ_get_number_vars(zq, &n) != 0) log->getterFailures += 1;
    st.point.assign(size_t(n), NAN);
    if (ZQ_get_mip_incumbent_x(zq, st.point.data()) != 0) log->getterFailures += 1;
  }
  if (ZQ_get_mip_relaxation_bnd(zq, &st.bound) != 0) log->getterFailures += 1;
  if (ZQ_get_mip_number_nodes(zq, &st.nodes) != 0) log->getterFailures += 1;
  log->steps.push_back(st);
  return 0;
}

// The output of step k (0-based): from its routine call to the next one.
std::string stepText(const StepLog& log, size_t k) {
  const size_t from = log.steps[k].outputSize;
  const size_t to = k + 1 < log.steps.size() ? log.steps[k + 1].outputSize : log.solve->out.size();
  return log.solve->out.substr(from, to - from);
}

// The step whose output holds text position `at`.
size_t stepAt(const StepLog& log, size_t at) {
  size_t k = 0;
  while (k + 1 < log.steps.size() && log.steps[k + 1].outputSize <= at) ++k;
  return k;
}

// Progress rows of the tree phase: "%7d %7d" nodes and unexplored, then the
// solution, tag, bound and gap columns, then "%10.3f" seconds at
// mip_outlevel 2 and 3.
std::vector<std::string> progressRows(const std::string& text, bool timed) {
  static const std::regex row(R"(^ *[0-9]+ +-?[0-9]+ .*$)");
  const size_t width = timed ? 67 : 57;
  std::vector<std::string> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.size() == width && std::regex_match(line, row)) rows.push_back(line);
  return rows;
}

const std::string kRootHeader =
    "\nRoot node relaxation\n--------------------\n\n"
    " Iter      Objective      Feasibility        Optimality       Time \n"
    "                             error              error        (secs)\n"
    " ----      ---------      -----------        ----------      ------\n";
const std::string kTreeHeader =
    "\nTree search\n-----------\n\n"
    "       Nodes        Best solution   Best bound      Gap       Time \n"
    "   Expl  |  Unexpl      value         value                  (secs)\n"
    "   ---------------  -------------   ----------      ---      ------\n";
const std::string kClosingLine = std::string(75, '=') + "\n";

int nodesLine(const std::string& out) {
  const std::string key = "# of nodes processed                =  ";
  const size_t at = out.find(key);
  if (at == std::string::npos) return -1;
  return std::atoi(out.c_str() + at + key.size());
}

// ---- The log at mip_outlevel 2 -------------------------------------------------

class TreeLog : public ::testing::TestWithParam<int> {};

TEST_P(TreeLog, DiskModel) {
  const int threads = GetParam();
  Solve s;
  StepLog log;
  log.solve = &s;
  e2e::buildDisk(s);
  e2e::useMethod(s, Method::Automatic);
  e2e::leavesOnly(s);
  s.intParam("mip_numthreads", threads);
  s.intParam("mip_outlevel", 2);
  EXPECT_EQ(ZQ_set_mip_node_callback(s.zq, recordStep, &log), 0);
  ASSERT_EQ(ZQ_solve(s.zq), 0) << s.out;
  EXPECT_EQ(log.getterFailures, 0);
  const std::string banner = threads == 1 ? "Zoquel using Branch and Bound method with 1 thread.\n"
                                          : "Zoquel using Branch and Bound method with " + std::to_string(threads) +
                                                " threads.\n";
  e2e::expectInOrder(s.out, {banner, "\nInitial points\n--------------\n",
                             "No initial point provided for the root node relaxation.\n",
                             "No primal point provided for the MIP.\n", kRootHeader, kTreeHeader,
                             "EXIT: Optimal solution found.\n", "\nFinal Statistics for MIP\n------------------------\n",
                             "# of nodes processed                =  ", "Cuts statistics (gen / add)\n",
                             "Heuristics statistics (calls / successes / time)\n", kClosingLine});
  EXPECT_EQ(nodesLine(s.out), s.nodes()) << s.out;
  EXPECT_GT(s.nodes(), 1);  // the root relaxation is fractional

  // The first incumbent comes from a leaf in the tree phase: its step prints
  // a row tagged "LEAF" in the fourth column.
  const size_t tree = s.out.find(kTreeHeader);
  ASSERT_NE(tree, std::string::npos);
  ASSERT_FALSE(log.steps.empty());
  size_t first = log.steps.size();
  for (size_t k = 0; k < log.steps.size() && first == log.steps.size(); ++k)
    if (log.steps[k].hasIncumbent) first = k;
  ASSERT_LT(first, log.steps.size()) << "the routine never saw an incumbent";
  EXPECT_GE(first, stepAt(log, tree)) << "the first incumbent came before the tree phase";
  const std::vector<std::string> rows = progressRows(stepText(log, first), true);
  ASSERT_EQ(rows.size(), 1u) << stepText(log, first);
  EXPECT_EQ(rows[0].substr(29, 4), "LEAF") << rows[0];
}

INSTANTIATE_TEST_SUITE_P(Threads, TreeLog, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Threads";
                         });

// ---- The interval rule with several threads ------------------------------------

// With several workers the rows of the tree phase come by progress step:
// the mark starts at 0 and moves by mip_outinterval each time a step reaches
// it, so a tree phase whose first step is 25 prints at 25, 26, 27 (the mark
// catching up), 30, 40, ...; a step with a new incumbent (its row carries the
// source tag) or the first finite bound prints too, whatever the mark.
TEST(TreeLogInterval, RowsByProgressStepWithSeveralThreads) {
  Solve s;
  StepLog log;
  log.solve = &s;
  e2e::loadMps(s, "p0033.mps");
  e2e::useMethod(s, Method::Automatic);
  e2e::leavesOnly(s);  // a long tree phase
  s.intParam("mip_numthreads", 4);
  s.intParam("mip_outlevel", 1);
  s.intParam("mip_outinterval", 10);
  EXPECT_EQ(ZQ_set_mip_node_callback(s.zq, recordStep, &log), 0);
  ZQ_solve(s.zq);
  EXPECT_EQ(log.getterFailures, 0);
  const size_t tree = s.out.find("\nTree search\n-----------\n");
  ASSERT_NE(tree, std::string::npos) << s.out;
  const size_t first = stepAt(log, tree);
  ASSERT_GE(log.steps.size(), first + 20) << "too short a tree phase to show the rule";
  ASSERT_GE(first, 1u);  // the root's steps come first

  long long mark = 0;
  int intervalRows = 0;
  for (size_t k = first; k + 1 < log.steps.size(); ++k) {  // the last step may stop the search with a row
    const long long call = (long long)k + 1;
    const Step& before = log.steps[k - 1];
    const Step& now = log.steps[k];
    const bool interval = call >= mark;
    if (interval) mark += 10;
    const bool improved = now.hasIncumbent && (!before.hasIncumbent || now.incumbent != before.incumbent ||
                                                now.point != before.point);
    const bool firstBound = std::fabs(before.bound) >= DBL_MAX && now.bound != before.bound;
    const std::vector<std::string> rows = progressRows(stepText(log, k), false);
    const std::string where = "progress step " + std::to_string(call) + " (tree phase from step " +
                              std::to_string(first + 1) + ")\n" + stepText(log, k);
    ASSERT_LE(rows.size(), 1u) << where;
    const bool tagged = rows.size() == 1 && rows[0].substr(29, 4) != "    ";
    if (interval || improved || firstBound) {
      EXPECT_EQ(rows.size(), 1u) << where;
      if (improved) {
        EXPECT_TRUE(tagged) << where;
      }
      intervalRows += interval ? 1 : 0;
    } else {
      // Only a new incumbent of the same value and point prints off the mark.
      EXPECT_TRUE(rows.empty() || tagged) << where;
    }
  }
  EXPECT_GE(intervalRows, 3);
}

// ---- mip_outlevel 0 --------------------------------------------------------------

struct Results {
  int rc = 0, nodes = 0;
  double objective = NAN, bound = NAN, absGap = NAN, relGap = NAN;
  std::vector<double> x;
  std::string out;
};

// (b) at 4 threads, searched to the last task (no gap stops it), so that
// every result is fixed by the thread count.
Results solveDiskToTheEnd(int outlevel) {
  Solve s;
  e2e::buildDisk(s);
  e2e::useMethod(s, Method::Automatic);
  s.intParam("mip_numthreads", 4);
  s.intParam("mip_outlevel", outlevel);
  s.dblParam("mip_opt_gap_abs", -1);
  s.dblParam("mip_opt_gap_rel", -1);
  Results r;
  r.rc = ZQ_solve(s.zq);
  r.nodes = s.nodes();
  r.objective = s.objective();
  r.x = s.point();
  EXPECT_EQ(ZQ_get_mip_relaxation_bnd(s.zq, &r.bound), 0);
  EXPECT_EQ(ZQ_get_mip_abs_gap(s.zq, &r.absGap), 0);
  EXPECT_EQ(ZQ_get_mip_rel_gap(s.zq, &r.relGap), 0);
  r.out = s.out;
  return r;
}

TEST(TreeLogQuiet, OutlevelZeroPrintsNoProgressAndGivesTheSameResults) {
  const Results shown = solveDiskToTheEnd(2), quiet = solveDiskToTheEnd(0);
  EXPECT_NE(shown.out.find("\nTree search\n"), std::string::npos) << shown.out;
  for (const char* header : {"\nRoot node relaxation\n", "\nRoot node cutting planes\n", "\nTree search\n"})
    EXPECT_EQ(quiet.out.find(header), std::string::npos) << header << "\n" << quiet.out;
  EXPECT_TRUE(progressRows(quiet.out, false).empty() && progressRows(quiet.out, true).empty()) << quiet.out;
  EXPECT_EQ(quiet.rc, shown.rc);
  EXPECT_EQ(quiet.nodes, shown.nodes);
  EXPECT_EQ(quiet.objective, shown.objective);
  EXPECT_EQ(quiet.bound, shown.bound);
  EXPECT_EQ(quiet.absGap, shown.absGap);
  EXPECT_EQ(quiet.relGap, shown.relGap);
  EXPECT_EQ(quiet.x, shown.x);
  EXPECT_NEAR(quiet.objective, -8.0, 1e-6);
}

// ---- The cut and heuristic blocks ---------------------------------------------

// The labels of a statistics block: the lines after its two heading lines up
// to the blank line, each cut before " =".
std::vector<std::string> blockLabels(const std::string& out, const std::string& heading) {
  std::vector<std::string> labels;
  const size_t at = out.find(heading);
  if (at == std::string::npos) return {"<no block " + heading + ">"};
  std::istringstream in(out.substr(at + heading.size()));
  std::string line;
  std::getline(in, line);  // the dashes
  while (std::getline(in, line) && !line.empty()) {
    const size_t eq = line.find(" =");
    std::string label = line.substr(0, eq);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    labels.push_back(label);
  }
  return labels;
}

TEST(TreeLogBlocks, ListExactlyTheEnabledFamilies) {
  Solve s;
  e2e::buildDisk(s);
  e2e::useMethod(s, Method::Automatic);
  s.intParam("mip_numthreads", 2);
  for (const auto& [name, value] : std::vector<std::pair<const char*, int>>{{"mip_knapsack", 0},
                                                                            {"mip_clique", 1},
                                                                            {"mip_mir", 0},
                                                                            {"mip_zerohalf", 2},
                                                                            {"mip_gomory", 0},
                                                                            {"mip_liftproject", 1},
                                                                            {"mip_cut_flowcover", 0},
                                                                            {"mip_cut_probing", 0},
                                                                            {"mip_heuristic_feaspump", 1},
                                                                            {"mip_rounding", 2},
                                                                            {"mip_heuristic_mpec", 0},
                                                                            {"mip_heuristic_misqp", 0},
                                                                            {"mip_heuristic_diving", 1 | 4},
                                                                            {"mip_heuristic_lns", 2},
                                                                            {"mip_heuristic_localsearch", 0}})
    s.intParam(name, value);
  EXPECT_EQ(ZQ_solve(s.zq), 0) << s.out;
  EXPECT_EQ(blockLabels(s.out, "Cuts statistics (gen / add)\n"),
            (std::vector<std::string>{"Clique cuts", "Zero-half cuts", "Lift-and-project cuts"}))
      << s.out;
  EXPECT_EQ(blockLabels(s.out, "Heuristics statistics (calls / successes / time)\n"),
            (std::vector<std::string>{"Feasibility pump", "Rounding heuristic", "Fractional diving heuristic",
                                      "Coefficient diving heuristic", "RINS heuristic"}))
      << s.out;
}

// ---- JSON ----------------------------------------------------------------------

TEST(TreeJson, SearchSectionAndHistory) {
  const char* tmp = std::getenv("ZQ_TEST_TMP");
  const std::string name = std::string(tmp ? tmp : ZQ_TEST_BINARY_DIR) + "/tree_search_e2e.json";
  std::filesystem::remove(name);
  int rc = 0, nodes = -1;
  {
    Solve s;
    e2e::buildDisk(s);
    e2e::useMethod(s, Method::Automatic);
    e2e::leavesOnly(s);
    s.intParam("mip_numthreads", 4);
    s.intParam("out_jsoninfo", 1);
    s.charParam("out_jsonname", name);
    rc = ZQ_solve(s.zq);
    EXPECT_EQ(rc, 0) << s.out;
    nodes = s.nodes();
  }
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  cJSON* doc = cJSON_Parse(text.str().c_str());
  ASSERT_NE(doc, nullptr) << name << ": " << text.str();
  const cJSON* bb = cJSON_GetObjectItemCaseSensitive(doc, "NLPBB");
  ASSERT_TRUE(cJSON_IsObject(bb)) << text.str();
  std::vector<std::string> keys;
  for (const cJSON* item = bb->child; item; item = item->next) keys.emplace_back(item->string);
  EXPECT_EQ(keys, (std::vector<std::string>{"Status", "NumberOfNodes", "HighestNodeDepth", "NumberOfRestarts", "Cuts"}));
  auto number = [](const cJSON* obj, const char* key) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
    return cJSON_IsNumber(v) ? v->valuedouble : NAN;
  };
  EXPECT_EQ(number(bb, "Status"), rc);
  EXPECT_EQ(number(bb, "NumberOfNodes"), nodes);
  EXPECT_GE(number(bb, "HighestNodeDepth"), 1);  // the root was branched
  EXPECT_TRUE(cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(bb, "Cuts")));

  // The first finite bound lies between the root relaxation (about -8.4558)
  // and the optimum; the first incumbent is integer feasible, so no better
  // than the optimum.
  const cJSON* bound1 = cJSON_GetObjectItemCaseSensitive(doc, "Bound1");
  const cJSON* solution1 = cJSON_GetObjectItemCaseSensitive(doc, "Solution1");
  ASSERT_TRUE(cJSON_IsObject(bound1)) << text.str();
  ASSERT_TRUE(cJSON_IsObject(solution1)) << text.str();
  EXPECT_GE(number(bound1, "Value"), -8.4559);
  EXPECT_LE(number(bound1, "Value"), -8.0 + 1e-6);
  EXPECT_GE(number(solution1, "Value"), -8.0 - 1e-6);
  for (const cJSON* entry : {bound1, solution1}) EXPECT_GE(number(entry, "Time"), 0.0);
  cJSON_Delete(doc);
  std::filesystem::remove(name);
}

// ---- The task schedule of mip_debug 1 ---------------------------------------------

std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  size_t from = 0;
  while (out.size() < 9) {
    const size_t at = line.find(';', from);
    if (at == std::string::npos) break;
    out.push_back(line.substr(from, at - from));
    from = at + 1;
  }
  out.push_back(line.substr(from));
  return out;
}

// The keys of a one-line JSON object of the EXTRA column, in order.
std::vector<std::string> extraKeys(const std::string& extra) {
  std::vector<std::string> keys;
  cJSON* doc = cJSON_Parse(extra.c_str());
  if (!doc) return {"<not JSON: " + extra + ">"};
  for (const cJSON* item = doc->child; item; item = item->next) keys.emplace_back(item->string);
  cJSON_Delete(doc);
  return keys;
}

// Written to the working directory, which the test makes the output folder
// too.
TEST(TreeSchedule, InitialTaskRootAndFirstChildOfTheDiskModel) {
  const char* tmp = std::getenv("ZQ_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : ZQ_TEST_BINARY_DIR) / "tree_schedule_e2e";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    Solve s;
    e2e::buildDisk(s);
    e2e::useMethod(s, Method::Automatic);
    e2e::leavesOnly(s);
    s.intParam("mip_numthreads", 4);
    s.intParam("mip_debug", 1);
    s.charParam("outdir", dir.string());
    EXPECT_EQ(ZQ_solve(s.zq), 0) << s.out;
  }
  std::filesystem::current_path(back);
  std::ifstream in(dir / "zdbg_mip_gantt_tasks.csv");
  ASSERT_TRUE(in.good()) << "no task file in " << dir;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) rows.push_back(cells(line));
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"TASK", "POSITION", "START", "END", "THREAD", "TIME_STAMP",
                                               "TARGETED_TIME_STAMP", "NODE_ID", "FATHER_NODE_ID", "EXTRA"}));
  const std::vector<std::string>& initial = rows[1];
  ASSERT_EQ(initial.size(), 10u);
  EXPECT_EQ(initial[0], "initial");
  EXPECT_EQ(initial[1], "0");
  EXPECT_EQ(initial[5], "0");
  EXPECT_EQ(initial[6], "1");
  EXPECT_EQ(initial[7], "0");
  EXPECT_EQ(initial[8], "");
  EXPECT_EQ(initial[9], R"({"SOLUTION_VALUE": "inf", "TYPE": "INITIAL"})");

  const std::vector<std::string>* root = nullptr;
  const std::vector<std::string>* child = nullptr;
  for (const auto& row : rows) {
    if (!root && row[0] == "0_0_root_0") root = &row;
    if (!child && row[0].find('(') != std::string::npos) child = &row;
  }
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->size(), 10u);
  EXPECT_EQ(extraKeys((*root)[9]), (std::vector<std::string>{"ROOT_ID", "RESTART_ID", "SOLUTION_VALUE", "TYPE",
                                                             "BOUND", "BRANCHING_DECISION", "DEPTH",
                                                             "CUTTING_PLANE_ROUND"}));
  EXPECT_NE((*root)[9].find(R"("BRANCHING_DECISION": "NONE")"), std::string::npos) << (*root)[9];
  ASSERT_NE(child, nullptr);
  EXPECT_EQ((*child)[0], "0_0_(0,2,3)_0");
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace
