// Whole searches under every branching rule: small MILPs and MINLPs reach
// the same optimum under each mip_branchrule the host may set, at one and
// four threads, with and without the restart of the first root; reliability
// branching runs strong-branching evaluations, and the report counts the
// evaluation tasks of the task schedule.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/own_dir_fixture.h"
#include "zoquel.h"

namespace {

// Appends the text to the string behind the user pointer, so that string has to outlive the
// context that reports into it. Both users keep to this: Model frees its context in the destructor
// body, while its member string still exists, and the benchmark runs free theirs before the local
// string goes out of scope.
int collect(char const* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// A row has an upper bound only, so a row of the "at least" kind is stored with its signs flipped:
// 2 x0 + x1 + 3 x2 + x4 >= 7.5 becomes {-2, -1, -3, 0, -1} with bound -7.5. The vector needs one
// entry per variable, zeros included, because readers index it up to the length of the objective.
struct Row {
  std::vector<double> a;
  double up;
};

// A model of integer variables in [0, up] with linear rows a x <= up, a
// linear objective c and optional quadratic rows (sum of squares <= bound).
struct Case {
  char const* name;
  int goal;
  std::vector<double> c;
  std::vector<double> up;
  std::vector<Row> rows;
  double squares_bound;  // > 0: a row sum x_j^2 <= squares_bound
  // Selects the variable type in Model and nothing else. The enumeration looks only at the upper
  // bounds, so a binary case must also give 1 for each of them.
  bool binary;
  // Value the searches are compared with; cases() computes it, whatever the literal says.
  double optimum;
};

// Enumerates every integer point of a small model.
double enumerate(Case const& s) {
  std::size_t const n = s.c.size();
  std::vector<int> x(n, 0);
  bool found = false;
  double best = 0;
  for (;;) {
    bool ok = true;
    for (Row const& r : s.rows) {
      double v = 0;
      for (std::size_t j = 0; j < n; ++j) v += r.a[j] * x[j];
      // The slack absorbs rounding in sums of fractional coefficients. The sum of squares below is
      // exact for these small integers and needs none.
      if (v > r.up + 1e-9) ok = false;
    }
    if (s.squares_bound > 0) {
      double q = 0;
      for (int v : x) q += double(v) * v;
      if (q > s.squares_bound) ok = false;
    }
    if (ok) {
      double z = 0;
      for (std::size_t j = 0; j < n; ++j) z += s.c[j] * x[j];
      // The first feasible point is taken unconditionally, so the initial 0 never competes with
      // real values. A model without any feasible point would yield 0.
      if (!found || (s.goal == ZQL_OBJGOAL_MAXIMIZE ? z > best : z < best)) best = z;
      found = true;
    }
    // Counts like an odometer with a separate limit per digit: variables at their upper bound
    // return to 0 and the next one goes up by one. With limits {3, 3}, (3, 0) is followed by (0,
    // 1).
    std::size_t j = 0;
    while (j < n && x[j] == int(s.up[j])) x[j++] = 0;
    // Every digit has wrapped, so all points were visited. Their number is the product of up + 1,
    // which is 3125 for the covering case and 65536 for 16 binaries; keep new cases small.
    if (j == n) break;
    x[j] += 1;
  }
  return best;
}

// Owns one context loaded from a Case. Copying is deleted because two copies would free the same
// context.
struct Model {
  ZQ_context* zq = nullptr;
  std::string out;

  explicit Model(Case const& s) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, collect, &out);
    int const n = int(s.c.size());
    ZQ_add_vars(zq, n, nullptr);
    for (int j = 0; j < n; ++j) {
      ZQ_set_var_lobnd(zq, j, 0.0);
      ZQ_set_var_upbnd(zq, j, s.up[std::size_t(j)]);
      ZQ_set_var_type(zq, j, s.binary ? ZQL_VARTYPE_BINARY : ZQL_VARTYPE_INTEGER);
      ZQ_add_obj_linear_term(zq, j, s.c[std::size_t(j)]);
    }
    // The sum of squares, if there is one, takes the row after the linear ones. The disc case has
    // no linear row, so its m is 1 and the quadratic row has index 0.
    int const m = int(s.rows.size()) + (s.squares_bound > 0 ? 1 : 0);
    if (m > 0) ZQ_add_cons(zq, m, nullptr);
    for (int i = 0; i < int(s.rows.size()); ++i) {
      for (int j = 0; j < n; ++j)
        if (double const a = s.rows[std::size_t(i)].a[std::size_t(j)]; a != 0) ZQ_add_con_linear_term(zq, i, j, a);
      ZQ_set_con_upbnd(zq, i, s.rows[std::size_t(i)].up);
    }
    if (s.squares_bound > 0) {
      int const i = int(s.rows.size());
      // A coefficient of 1 on each product of a variable with itself, without cross terms, gives
      // the same sum of squares that the enumeration tests.
      for (int j = 0; j < n; ++j) ZQ_add_con_quadratic_term(zq, i, j, j, 1.0);
      ZQ_set_con_upbnd(zq, i, s.squares_bound);
    }
    ZQ_set_obj_goal(zq, s.goal);
  }
  ~Model() { EXPECT_EQ(ZQ_free(&zq), 0); }
  Model(Model const&) = delete;
  Model& operator=(Model const&) = delete;

  double objective() const {
    double v = 0;
    ZQ_get_obj_value(zq, &v);
    return v;
  }
  bool has(std::string const& text) const { return out.find(text) != std::string::npos; }
};

// Other tests pick cases by position, 0 for the two-row model and 2 for the knapsack, so new cases
// belong at the end.
std::vector<Case> cases() {
  std::vector<Case> s;
  s.push_back({"two rows", ZQL_OBJGOAL_MAXIMIZE, {5, 4}, {10, 10}, {{{6, 4}, 24}, {{1, 2}, 6}}, 0, false, 20});
  // Integer points have whole sums of squares, so 5.5 admits sums up to 5. The best point is (1,
  // 2) with -2 - 6 = -8; (2, 1) reaches only -7.
  s.push_back({"disc", ZQL_OBJGOAL_MINIMIZE, {-2, -3}, {3, 3}, {}, 5.5, false, -8});
  s.push_back({"knapsack",
               ZQL_OBJGOAL_MAXIMIZE,
               {12, 11, 9, 8, 7, 6, 5, 3},
               {1, 1, 1, 1, 1, 1, 1, 1},
               {{{7, 6.5, 5.5, 5, 4.5, 3.7, 3.1, 2.2}, 17.3}},
               0,
               true,
               0});
  s.push_back({"covering",
               ZQL_OBJGOAL_MINIMIZE,
               {3, 2, 4, 3, 5},
               {4, 4, 4, 4, 4},
               {{{-2, -1, -3, 0, -1}, -7.5}, {{0, -3, -1, -2, -4}, -9.5}, {{-1, 0, 0, -3, -2}, -5.5}},
               0,
               false,
               0});
  // Replaces every literal optimum, including the zeros of the last two cases, so the expected
  // values come from the enumeration and not from a search.
  for (Case& mcase : s) mcase.optimum = enumerate(mcase);
  return s;
}

// Runs 4 cases under 6 rules, 2 restart settings and 2 thread counts, 96 searches in all. Each
// gets a fresh Model, so no setting or search state carries over.
TEST(BranchingRuleSearch, EveryRuleReachesTheEnumeratedOptimum) {
  for (Case const& mcase : cases()) {
    for (int rule : {0, 1, 2, 3, 7, 8}) {
      for (int restart : {0, 1}) {
        for (int threads : {1, 4}) {
          SCOPED_TRACE(std::string(mcase.name) + " rule " + std::to_string(rule) + " restart " +
                       std::to_string(restart) + " threads " + std::to_string(threads));
          Model m(mcase);
          ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_NUMTHREADS, threads);
          ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_BRANCHRULE, rule);
          ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_RESTART, restart);
          ASSERT_EQ(ZQ_solve(m.zq), 0) << m.out;
          // The tolerance is relative above magnitude 1 and absolute below: 2e-5 for an optimum of
          // 20.
          EXPECT_NEAR(m.objective(), mcase.optimum, 1e-6 * std::max(1.0, std::fabs(mcase.optimum)));
        }
      }
    }
  }
}

// Checks the point as well as the value. The relaxation ends at the fractional (3, 1.5) with 21,
// so branching or cuts have to move the search to (4, 0), the only feasible integer point worth
// 20.
TEST(BranchingRuleSearch, MaximisingTwoRowModelEndsAtFourZero) {
  Case const mcase = cases()[0];
  Model m(mcase);
  ASSERT_EQ(ZQ_solve(m.zq), 0);
  std::vector<double> x(2);
  ZQ_get_var_primal_values_all(m.zq, x.data());
  EXPECT_NEAR(x[0], 4.0, 1e-6);
  EXPECT_NEAR(x[1], 0.0, 1e-6);
  EXPECT_NEAR(m.objective(), 20.0, 1e-6);
}

// The debug files of a search go to the working directory.
class InBranchingDir : public test_dir::InOwnDir {
 protected:
  InBranchingDir() : InOwnDir("branching_search_") {}
};

TEST_F(InBranchingDir, ReportCountsTheEvaluationTasksOfTheSchedule) {
  for (int rule : {2, 3}) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE("rule " + std::to_string(rule) + " threads " + std::to_string(threads));
      Case const mcase = cases()[2];
      Model m(mcase);
      ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_NUMTHREADS, threads);
      ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_BRANCHRULE, rule);
      ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_RESTART, 0);
      ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_DEBUG, 1);
      // No cut rounds: they would close this model at its root.
      ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_CUT_STRATEGY, 0);
      // No stop on the gap: the search ends with no task left.
      ZQ_set_double_param(m.zq, ZQ_PARAM_MIP_OPT_GAP_ABS, -1.0);
      ZQ_set_double_param(m.zq, ZQ_PARAM_MIP_OPT_GAP_REL, -1.0);
      ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_OUTLEVEL, 2);
      // An open gap of -1 ends the search with -1 (termination code).
      int const rc = ZQ_solve(m.zq);
      ASSERT_EQ(rc, -1) << m.out;
      EXPECT_NEAR(m.objective(), mcase.optimum, 1e-6);

      // The file name is the same for every search, so the schedule is read before the next
      // iteration solves again.
      std::ifstream gantt("zdbg_mip_gantt_tasks.csv");
      ASSERT_TRUE(gantt.good());
      std::string line;
      int evaluations = 0, decisions = 0;
      while (std::getline(gantt, line)) {
        std::size_t const at = line.find("_strong_branching");
        if (at == std::string::npos) continue;
        // Both kinds of task contain the 17 characters searched for. Only an evaluation goes on
        // with an underscore and its variable, as in "0_1_root_-1_strong_branching_3", so
        // comparing 18 characters separates it from the decision task.
        if (line.compare(at, 18, "_strong_branching_") == 0)
          ++evaluations;
        else
          ++decisions;
      }
      // Without these two checks, a search that never branched strongly could pass with matching
      // zeros.
      EXPECT_GT(evaluations, 0);
      EXPECT_GT(decisions, 0);
      // The fixed text before the number and the " (" after it make the match exact: a count of 12
      // is not found in a report of 123.
      EXPECT_TRUE(m.has("# of strong branching evaluations   =  " + std::to_string(evaluations) + " ("))
          << evaluations << "\n"
          << m.out;
    }
  }
}

}  // namespace

namespace {

// The task schedule without its clock and thread columns, and the report's
// node and evaluation counts.
struct Trace {
  std::string tasks;
  std::string counts;
  double objective = 0;
  int rc = 0;
};

// Splits at the first nine semicolons, so the tenth field keeps any semicolons of its own. A line
// with fewer fields is returned unchanged.
std::string withoutTimes(std::string const& line) {
  std::vector<std::string> f;
  std::size_t start = 0;
  for (int k = 0; k < 9; ++k) {
    std::size_t const at = line.find(';', start);
    if (at == std::string::npos) break;
    f.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  f.push_back(line.substr(start));
  if (f.size() != 10) return line;
  // Leaves out fields 2 to 4, which differ between equal searches: "a;b;c;d;e;f;g;h;i;j" becomes
  // "a;b;f;g;h;i;j".
  return f[0] + ";" + f[1] + ";" + f[5] + ";" + f[6] + ";" + f[7] + ";" + f[8] + ";" + f[9];
}

// Runs one search on a new Model and collects what a repeated run must reproduce. The schedule
// goes through withoutTimes line by line, in file order, so a changed task order shows up as a
// difference.
Trace traceOf(Case const& mcase, int threads) {
  Model m(mcase);
  ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_NUMTHREADS, threads);
  ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_RESTART, 0);
  // No heuristic: an early incumbent prunes the nodes that branch strongly.
  ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_HEURISTIC_STRATEGY, 0);
  ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_ROUNDING, 0);
  ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_DEBUG, 1);
  ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_OUTLEVEL, 2);
  ZQ_set_double_param(m.zq, ZQ_PARAM_MIP_OPT_GAP_ABS, -1.0);
  ZQ_set_double_param(m.zq, ZQ_PARAM_MIP_OPT_GAP_REL, -1.0);
  Trace t;
  t.rc = ZQ_solve(m.zq);
  t.objective = m.objective();
  std::ifstream gantt("zdbg_mip_gantt_tasks.csv");
  std::string line;
  while (std::getline(gantt, line)) t.tasks += withoutTimes(line) + "\n";
  for (char const* key : {"# of nodes processed                =  ", "# of strong branching evaluations   =  "}) {
    std::size_t const at = m.out.find(key);
    // Cuts the report line before its parenthesis, so only the label and the count are compared. A
    // missing label adds nothing, which is why the tests also look for the label in the result.
    if (at != std::string::npos) t.counts += m.out.substr(at, m.out.find(" (", at) - at) + "\n";
  }
  return t;
}

// Two-row knapsack of 16 binaries.
Case twoRowKnapsack() {
  Case s{"two-row knapsack", ZQL_OBJGOAL_MAXIMIZE, {}, std::vector<double>(16, 1.0), {}, 0, true, 0};
  Row a{{}, 31.7}, b{{}, 27.3};
  // Remainders give uneven but fixed coefficients, the same in every run. For j = 3 the objective
  // gets 10 + 10 + 0.3 = 20.3 and the rows get 4.0 and 3.6.
  for (int j = 0; j < 16; ++j) {
    s.c.push_back(10 + (j * 7) % 11 + 0.1 * j);
    a.a.push_back(3 + (j * 5) % 7 + 0.3 * (j % 3));
    b.a.push_back(2 + (j * 3) % 8 + 0.2 * (j % 4));
  }
  s.rows = {a, b};
  return s;
}

TEST_F(InBranchingDir, StrongBranchingSearchesRepeatExactlyAtAThreadCount) {
  Case const mcase = twoRowKnapsack();
  // Runs are compared only with runs at the same thread count; one and four threads may follow
  // different schedules.
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Trace const first = traceOf(mcase, threads);
    EXPECT_NEAR(first.objective, enumerate(mcase), 1e-6);
    // Repetition proves little here unless strong branching took place, so the first run must
    // contain evaluation tasks.
    EXPECT_NE(first.tasks.find("_strong_branching_"), std::string::npos);
    EXPECT_NE(first.counts.find("# of strong branching evaluations"), std::string::npos);
    for (int run = 1; run < 5; ++run) {
      Trace const again = traceOf(mcase, threads);
      ASSERT_EQ(again.tasks, first.tasks) << "run " << run;
      EXPECT_EQ(again.counts, first.counts);
      EXPECT_EQ(again.rc, first.rc);
      // Exact equality on purpose: a repeated search has to give the identical double, not merely
      // a close one.
      EXPECT_EQ(again.objective, first.objective);
    }
  }
}

}  // namespace

namespace {

// Benchmark instances of the data set (skipped without it): default
// searches at 4 threads repeat exactly.
void repeatsExactly(char const* name, double optimum, int runs) {
  std::string const path = std::string(ZQ_BENCH_DATA_DIR) + "/mip/" + name + ".mps";
  // The skip also returns from this function, so nothing after it runs without the data file. The
  // calling tests do nothing else after the call.
  if (!std::ifstream(path).good()) GTEST_SKIP() << "no data set at " << path;
  auto run = [&path] {
    ZQ_context* zq = nullptr;
    EXPECT_EQ(ZQ_new(&zq), 0);
    std::string out;
    ZQ_set_puts_callback(zq, collect, &out);
    EXPECT_EQ(ZQ_load_mps_file(zq, path.c_str()), 0);
    // Only the thread count, output and gap limits are set. Branching rule, restart and heuristics
    // stay at their defaults, unlike in traceOf.
    ZQ_set_int_param(zq, ZQ_PARAM_MIP_NUMTHREADS, 4);
    ZQ_set_int_param(zq, ZQ_PARAM_MIP_DEBUG, 1);
    ZQ_set_int_param(zq, ZQ_PARAM_MIP_OUTLEVEL, 2);
    ZQ_set_double_param(zq, ZQ_PARAM_MIP_OPT_GAP_ABS, -1.0);
    ZQ_set_double_param(zq, ZQ_PARAM_MIP_OPT_GAP_REL, -1.0);
    Trace t;
    t.rc = ZQ_solve(zq);
    ZQ_get_obj_value(zq, &t.objective);
    std::ifstream gantt("zdbg_mip_gantt_tasks.csv");
    std::string line;
    while (std::getline(gantt, line)) t.tasks += withoutTimes(line) + "\n";
    for (char const* key : {"# of nodes processed                =  ", "# of strong branching evaluations   =  "}) {
      std::size_t const at = out.find(key);
      if (at != std::string::npos) t.counts += out.substr(at, out.find(" (", at) - at) + "\n";
    }
    EXPECT_EQ(ZQ_free(&zq), 0);
    return t;
  };
  Trace const first = run();
  EXPECT_NEAR(first.objective, optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
  EXPECT_NE(first.counts.find("# of strong branching evaluations"), std::string::npos);
  // The first run counts towards runs, so a value of 3 means two comparisons.
  for (int k = 1; k < runs; ++k) {
    Trace const again = run();
    ASSERT_EQ(again.tasks, first.tasks) << "run " << k;
    EXPECT_EQ(again.counts, first.counts);
    EXPECT_EQ(again.rc, first.rc);
    EXPECT_EQ(again.objective, first.objective);
  }
}

TEST_F(InBranchingDir, BenchDataP0033DefaultSearchRepeatsExactly) { repeatsExactly("p0033", 3089.0, 3); }
TEST_F(InBranchingDir, BenchDataStein27DefaultSearchRepeatsExactly) { repeatsExactly("stein27", 18.0, 2); }

}  // namespace
