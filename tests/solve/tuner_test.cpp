// The tuner on the small LP (tuner files, the default set, summary files,
// stop rules, the combination limit) and its parts on hand-filled records.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <set>
#include <string>

#include "options/tuner_table.h"
#include "solve/meta_modes_fixture.h"
#include "solve/tuner.h"

using meta_test::countOf;
using meta_test::linesOf;
using meta_test::LpModel;

namespace {

// The dashed line under the headings of the progress table; the tests hand it to tableRows with
// the captured output to pick out the solve rows.
const char* kRule = "--------  ------ --------------";

TEST(Tuner, TunerFileRunWritesTableSummaryFilesAndReport) {
  LpModel lp;
  const std::string path = lp.tunerFile("bar_murule 1 4\nalgorithm 1 3\n");
  lp.setInt("tuner", 1);
  lp.setInt("tuner_outsub", 2);
  const auto r = lp.solve();
  const std::string out = lp.take();
  EXPECT_NE(out.find("Zoquel Tuner using options file " + path + " to tune."), std::string::npos) << out;
  EXPECT_NE(out.find("Zoquel Tuner will explore up to 4 option combinations."), std::string::npos);
  EXPECT_NE(out.find("Zoquel running Tuner with 1 thread."), std::string::npos);
  // Two values for each of two options make four combinations, but there are three rows: under
  // algorithm 3 a change of bar_murule has no effect, so the pair (4, 3) would repeat (1, 3) and
  // is skipped.
  const auto rows = meta_test::tableRows(out, kRule);
  ASSERT_EQ(rows.size(), 3u) << out;
  EXPECT_EQ(rows[0].rfind("       1       0   2.800000e+00", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("       2       0", 0), 0u);
  EXPECT_EQ(rows[2].rfind("       3       0", 0), 0u);

  const auto csv = linesOf(lp.file("zoquel_tuner_summary.csv"));
  ASSERT_GE(csv.size(), 12u);
  EXPECT_EQ(csv[0], "Zoquel Tuner Summary");
  EXPECT_EQ(csv[1], "");
  EXPECT_EQ(csv[2], "Solve,Status,Objective,FeasError,OptError,#FuncEvals,Real Time,bar_murule,algorithm,");
  // The last four characters of a row are its two option values with their commas, bar_murule
  // first. That option varies fastest, which gives 1,1 then 4,1 then 1,3.
  const char* ends[] = {"1,1,", "4,1,", "1,3,"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(csv[3 + k].rfind(std::to_string(k + 1) + ",0,", 0), 0u) << csv[3 + k];
    EXPECT_EQ(csv[3 + k].substr(csv[3 + k].size() - 4), ends[k]);
  }
  EXPECT_EQ(csv[6], "");
  EXPECT_EQ(csv[7], "Summary Statistics");
  EXPECT_EQ(csv[8], "Option Name,Value,#Runs,Percent Optimal,Average #Iters,Average #FuncEvals,Average Time");
  // A run counts for an option's value only where the option applies. The run with algorithm 3 is
  // therefore missing from the bar_murule counts, which are 1 and 1, while algorithm 1 has two
  // runs.
  const char* stats[] = {"bar_murule,1,1, 100.00,", "bar_murule,4,1, 100.00,", "algorithm,1,2, 100.00,",
                         "algorithm,3,1, 100.00,"};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(csv[9 + k].rfind(stats[k], 0), 0u) << csv[9 + k];

  const std::string log = lp.file("zoquel_tuner_summary.log");
  EXPECT_NE(log.find("  bar_murule    algorithm \n"), std::string::npos) << log;
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(lp.exists("zoquel_tuner_" + std::to_string(k) + ".log")) << k;
  EXPECT_FALSE(lp.exists("zoquel_tuner_4.log"));
  EXPECT_EQ(lp.file("zoquel_tuner_1.log").rfind("\nSolving with Tuner option settings 1 <tuner>.\n", 0), 0u);

  const size_t fastest = out.find("The fastest locally optimal solution was found by Solve ");
  ASSERT_NE(fastest, std::string::npos) << out;
  // Reads a single digit, which is enough as the solves are numbered 1 to 3. Which of them is
  // fastest depends on timing, so the checks below adapt to k instead of expecting a fixed solve.
  const int k = out[fastest + std::string("The fastest locally optimal solution was found by Solve ").size()] - '0';
  const std::string settings = out.substr(out.find("Tuner non-default option settings for this solve are:", fastest));
  // Cut before the statistics, whose rows name the tuned options too and would make the search for
  // bar_murule succeed for every k.
  const std::string tail = settings.substr(0, settings.find("Summary Statistics"));
  EXPECT_NE(tail.find("algorithm"), std::string::npos) << tail;
  // Solve 3 is the one with algorithm 3, where bar_murule is not applied and so must not be
  // listed. For solves 1 and 2 it must be.
  EXPECT_EQ(tail.find("bar_murule") != std::string::npos, k != 3) << tail;
  EXPECT_NE(out.find("\n" + std::string(79, '=') + "\n"), std::string::npos);
  EXPECT_EQ(r.rc, 0);
  EXPECT_NEAR(r.x[0], 1.6, 1e-6);
  EXPECT_NEAR(r.x[1], 1.2, 1e-6);
}

TEST(Tuner, StopRuleTimeLimitAndTooManyCombinations) {
  // One tuner run: the options file, the stop rule and time limit, then the expected return code,
  // output lines and number of table rows. An rc of 1 switches the return code check off.
  struct Case {
    const char* what;
    std::string file;  // empty: the default set
    int terminate;
    double maxReal;
    int rc;
    std::vector<std::string> lines;
    int rows;
  };
  // The two files test the overflow guard from both sides. 10^19 is above 2^63 - 1 and wraps to a
  // negative 64-bit value, but 10^20 wraps to 7766279631452241920, which is positive. A guard that
  // looked at the sign of the product would accept the second.
  std::string nineteen, twenty;
  for (int k = 0; k < 20; ++k) {
    static const char* names[] = {"bar_initmu", "bar_maxcrossit", "bar_maxrefactor", "delta", "feastol",
                                  "feastol_abs", "restarts", "restarts_maxit", "cg_maxit", "cg_pmem",
                                  "cg_stoptol", "objrange", "bndrange", "opttol", "opttol_abs",
                                  "linsolver_pivottol", "presolve_tol", "xtol", "mip_cutoff", "bar_maxmu"};
    std::string line = names[k];
    for (int v = 1; v <= 10; ++v) {
      line += ' ';
      line += std::to_string(v);
    }
    (k < 19 ? nineteen : twenty) += line + "\n";
  }
  // Until here twenty holds just the last option's line; the other nineteen are put in front of
  // it.
  twenty = nineteen + twenty;
  // 10^12 combinations: a stop must end the run at once.
  std::string huge;
  for (const char* name : {"restarts", "restarts_maxit", "cg_maxit", "cg_pmem", "bar_maxcrossit", "bar_maxrefactor",
                           "linesearch_maxtrials", "bar_maxcorrectors", "linsolver_maxitref", "presolve_passes",
                           "findiff_numthreads", "mip_maxnodes"}) {
    huge += name;
    for (int v = 1; v <= 10; ++v) {
      huge += ' ';
      huge += std::to_string(v);
    }
    huge += "\n";
  }
  const std::vector<std::string> tooMany = {
      "ERROR: The number of tuner option combinations exceeds LONG_MAX=9223372036854775807.",
      "       Please decrease the number of options for tuning."};
  const Case cases[] = {
      {"first optimal",
       "bar_murule 1 4\nalgorithm 1 3\n",
       1,
       1e8,
       0,
       {"Tuner stopping, found local optimal solution.", "The first locally optimal solution was found by Solve 1"},
       1},
      {"a stop ends a table of 10^12 combinations at once", huge, 3, 1e8, 1,
       {"Tuner will explore up to 1000000000000 option combinations.", "Tuner stopping after first completed solve.",
        "The first completed optimization was performed by Solve 1"},
       1},
      {"time limit", "", 0, 0.0, ZQ_RC_TIME_LIMIT_INFEAS, {"Tuner was unable to find a locally optimal solution."}, 0},
      {"19 options of 10 values", nineteen, 0, 1e8, ZQ_RC_TUNER_TOO_MANY_COMBINATIONS, tooMany, 0},
      {"20 options of 10 values (the product wraps positive)", twenty, 0, 1e8,
       ZQ_RC_TUNER_TOO_MANY_COMBINATIONS, tooMany, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LpModel lp;
    if (!c.file.empty()) lp.tunerFile(c.file);
    lp.setInt("tuner", 1);
    lp.setInt("tuner_terminate", c.terminate);
    // A limit of 0.0 ends the run before any solve is recorded, hence the expected zero rows and
    // the time limit code.
    lp.setDouble("tuner_maxtime_real", c.maxReal);
    const auto r = lp.solve();
    const std::string out = lp.take();
    if (c.rc != 1) {  // 1: whatever the first solve answered
      EXPECT_EQ(r.rc, c.rc);
    }
    for (const auto& l : c.lines) EXPECT_NE(out.find(l), std::string::npos) << l << "\n" << out;
    EXPECT_EQ(meta_test::tableRows(out, kRule).size(), size_t(c.rows)) << out;
  }
}

// The CSV rows of a run as (solve number, status, option values).
std::set<std::string> csvKeys(const std::string& text) {
  // Skips the title, the blank line and the headings, then reads rows up to the blank line before
  // the statistics. Fields 2 to 6 (objective, errors, evaluations, time) are dropped, because the
  // time differs from run to run. A row starting "2,0," and ending "4,1," becomes the key
  // "2,0,4,1". As a set, the result does not depend on the order of the rows.
  std::set<std::string> keys;
  const auto lines = linesOf(text);
  for (size_t k = 3; k < lines.size() && !lines[k].empty(); ++k) {
    const std::string& l = lines[k];
    std::vector<std::string> f;
    for (size_t a = 0, b; (b = l.find(',', a)) != std::string::npos; a = b + 1) f.push_back(l.substr(a, b - a));
    std::string key = f[0] + "," + f[1];
    for (size_t i = 7; i < f.size(); ++i) key += "," + f[i];
    keys.insert(key);
  }
  return keys;
}

TEST(Tuner, DefaultSetOnTheLp) {
  std::set<std::string> oneThread;
  // One thread has to come first: its keys are the reference for the run with four threads.
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    LpModel lp;
    lp.setInt("tuner", 1);
    lp.setInt("tuner_outsub", 1);
    lp.setInt("numthreads", threads);
    const auto r = lp.solve();
    const std::string out = lp.take();
    EXPECT_NE(out.find("Zoquel Tuner using default tuning options."), std::string::npos);
    EXPECT_NE(out.find("Zoquel Tuner will explore up to 64 option combinations."), std::string::npos);
    // Of the 4 * 4 * 4 = 64 combinations, algorithms 1 and 2 keep all 16 pairs of bar_murule and
    // linsolver. Algorithms 3 and 4 ignore bar_murule and keep the 4 linsolver values, so 16 + 16
    // + 4 + 4 = 40 solves remain. A linsolver value thus gets 4 + 4 + 1 + 1 = 10 runs.
    EXPECT_EQ(meta_test::tableRows(out, kRule).size(), 40u);
    const std::string csv = lp.file("zoquel_tuner_summary.csv");
    const auto keys = csvKeys(csv);
    EXPECT_EQ(keys.size(), 40u);
    EXPECT_EQ(csv.find("Solve,Status,Objective,FeasError,OptError,#FuncEvals,Real Time,bar_murule,linsolver,algorithm,"),
              std::string(csv).find("Solve,"));
    if (threads == 1) {
      oneThread = keys;
      // Runs per value: 8 per bar_murule value, 10 per linsolver value,
      // 16, 16, 4, 4 per algorithm.
      for (const char* row : {"bar_murule,1,8,", "bar_murule,6,8,", "linsolver,2,10,", "linsolver,6,10,",
                              "algorithm,1,16,", "algorithm,2,16,", "algorithm,3,4,", "algorithm,4,4,"}) {
        EXPECT_NE(csv.find(std::string("\n") + row), std::string::npos) << row;
      }
    } else {
      // The same rows, in finishing order.
      EXPECT_EQ(keys, oneThread);
    }
    EXPECT_EQ(r.rc, 0);
  }
}

// A hand-filled table: option names, value counts, kinds.
struct TableCase {
  std::vector<std::pair<const char*, std::vector<double>>> entries;
  bool algorithmLast;
};

void fill(ZqTunerTable* t, const TableCase& c) {
  // Zeroing the table sets num_entries to 0, which the loop relies on when it appends.
  // num_combinations starts at 1, the empty product.
  std::memset(t, 0, sizeof *t);
  t->num_combinations = 1;
  for (const auto& [name, values] : c.entries) {
    ZqTunerEntry& e = t->entries[t->num_entries++];
    std::snprintf(e.name, sizeof e.name, "%s", name);
    // findiff_relstepsize is the one real-valued option in these tables; the kind decides how its
    // values are handled, as the summary rows of the MIP test show (1.00e-03 beside a plain 0).
    e.kind = std::string(name) == "findiff_relstepsize" ? 2 : 1;
    e.num_values = int64_t(values.size());
    // The stride is the product of the earlier value counts, so it must be taken before this
    // entry's count is multiplied in. Three options of four values get strides 1, 4 and 16, and
    // the first option varies fastest.
    e.stride = t->num_combinations;
    for (size_t k = 0; k < values.size(); ++k) e.values[k].value = values[k];
    t->num_combinations *= e.num_values;
  }
  t->algorithm_last = c.algorithmLast;
}

TEST(Tuner, CombinationNumberingAndApplicationRules) {
  LpModel lp;
  ZqTunerTable t;
  // A combination F selects value (F / stride) % num_values of each entry. F = 40 gives 40 / 16 =
  // 2 for the algorithm entry, hence its third value, 3.
  fill(&t, {{{"bar_murule", {1, 4, 5, 6}}, {"linsolver", {2, 4, 5, 6}}, {"algorithm", {1, 2, 3, 4}}}, true});
  // F = 5: bar_murule index 1, linsolver index 1, algorithm index 0.
  EXPECT_EQ(tunerValueIndex(t.entries[0], 5), 1);
  EXPECT_EQ(tunerValueIndex(t.entries[1], 5), 1);
  EXPECT_EQ(tunerValueIndex(t.entries[2], 5), 0);
  EXPECT_EQ(tunerCombinationAlgorithm(&t, 5), 1);
  EXPECT_EQ(tunerCombinationAlgorithm(&t, 40), 3);

  // An option value under algorithm g, and whether it is to be applied. With allRules false the
  // algorithm no longer matters for bar_murule, which then passes under 3, while linsolver 1 is
  // still refused.
  struct Rule {
    const char* name;
    double value;
    int g;
    bool allRules, applied;
  };
  // The cases come in pairs around each rule: bar_murule is refused under 3 and 4 but taken under
  // 1, and act_lpalg 1 is refused under 2 but taken under 3. For hessopt both value and algorithm
  // count, and the upper-case name checks that case is ignored.
  const Rule rules[] = {
      {"bar_murule", 4, 3, true, false}, {"bar_murule", 4, 4, true, false}, {"bar_murule", 4, 1, true, true},
      {"act_lpalg", 1, 2, true, false},  {"act_lpalg", 1, 3, true, true},   {"hessopt", 4, 1, true, false},
      {"hessopt", 5, 4, true, false},    {"HESSOPT", 4, 4, true, false},    {"hessopt", 4, 2, true, true},
      {"hessopt", 6, 1, true, true},     {"linsolver", 1, 3, false, false}, {"linsolver", 2, 3, true, true},
      {"bar_murule", 4, 3, false, true},
  };
  for (const Rule& r : rules) {
    SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.value) + " g=" + std::to_string(r.g));
    ZqTunerTable one;
    // A table with one entry of one value, so that entry 0 and combination 0 select exactly the
    // value of the rule.
    fill(&one, {{{r.name, {r.value}}}, false});
    EXPECT_EQ(tunerOptionApplied(&one, 0, 0, r.g, r.allRules), r.applied);
  }

  // Duplicates: under algorithms 3 and 4 a change of bar_murule alone.
  ZqTuner tuner;
  tuner.table = &t;
  ZQ_context* sub = nullptr;
  ASSERT_EQ(ZQ_new(&sub), 0);
  int solved = 0, alg = 0;
  // A return of 0 means that the combination is to be solved; a nonzero one marks it as skipped.
  // The count agrees with the 40 rows of the default set.
  for (int64_t f = 0; f < 64; ++f) solved += tunerSetSubproblemOptions(lp.zq, sub, &tuner, f, &alg) == 0;
  EXPECT_EQ(solved, 40);
  EXPECT_EQ(tunerSetSubproblemOptions(lp.zq, sub, &tuner, 5, &alg), 0);
  EXPECT_EQ(alg, 1);
  EXPECT_EQ(sub->opt.bar_murule, 4);
  EXPECT_EQ(sub->opt.linsolver, 4);
  EXPECT_EQ(sub->opt.algorithm, 1);
  // The tuner has to be off in the sub-context, or its solve would start tuning again.
  EXPECT_EQ(sub->opt.tuner, 0);
  ZQ_free(&sub);
}

TEST(Tuner, DefaultSets) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int>> options;
    bool integers;
    int64_t combinations;
    std::vector<std::string> names;
  };
  // Each expected total is the product of the value counts. Algorithm 1 gives 4 * 3 * 2 * 2 * 4 *
  // 3 = 576, in the order of the names, with the fixed algorithm as a last entry of one value.
  // Options set by the user, such as linsolver 5 or mip_mir 1, drop out of the set, but a fixed
  // algorithm stays in it.
  const Case cases[] = {
      {"LP, defaults", {}, false, 64, {"bar_murule", "linsolver", "algorithm"}},
      {"algorithm 3 fixed", {{"algorithm", 3}}, false, 4, {"linsolver", "algorithm"}},
      {"algorithm 1: barrier options",
       {{"algorithm", 1}, {"honorbnds", 2}},
       false,
       4 * 3 * 2 * 2 * 4 * 3,
       {"bar_murule", "bar_feasible", "bar_penaltycons", "bar_switchrule", "linsolver", "honorbnds", "algorithm"}},
      {"forward differences", {{"gradopt", 2}, {"linsolver", 5}}, false, 32, {"bar_murule", "findiff_relstepsize", "algorithm"}},
      {"MIP on an LP", {}, true, 16, {"mip_clique", "mip_heuristic_strategy", "mip_mir", "mip_rootalg"}},
      {"MIP, not an LP", {{"mip_mir", 1}}, true, 16, {"mip_clique", "mip_heuristic_strategy", "mip_nodealg", "mip_rootalg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LpModel lp;
    for (const auto& [name, v] : c.options) lp.setInt(name, v);
    // The label itself selects the problem class: a case counts as an LP unless its text contains
    // "not an LP". Rewording a label can therefore change what is tested.
    lp.zq->pclass.is_lp = std::string(c.what).find("not an LP") == std::string::npos;
    int types[2] = {ZQL_VARTYPE_INTEGER, 0};
    int* saved = lp.zq->var_types;
    // The integer types are lent from a local array that ends with this iteration, so the model's
    // own pointer is saved and put back before lp is destroyed.
    if (c.integers) lp.zq->var_types = types;
    ZqTuner tuner;
    ASSERT_EQ(initTunerMemory(lp.zq, &tuner), 0);
    EXPECT_EQ(tuner.total, c.combinations);
    ASSERT_EQ(tuner.table->num_entries, int(c.names.size()));
    for (size_t k = 0; k < c.names.size(); ++k) EXPECT_STREQ(tuner.table->entries[k].name, c.names[k].c_str());
    EXPECT_EQ(tuner.mip_mode, c.integers ? 1 : 0);
    freeTunerMemory(&tuner);
    lp.zq->var_types = saved;
  }
}

// Hand-filled results: (rc, objective, feasibility error, real time).
TEST(Tuner, ClassificationAndReport) {
  struct Res {
    int rc;
    double obj, feas, time;
  };
  // bestSolve counts from 1, so the result at index k is solve k + 1. status is the code that the
  // host context must return after the report.
  struct Case {
    const char* what;
    std::vector<Res> results;
    int64_t bestSolve;
    int status;
    const char* report;
  };
  // In the first case solve 2 (0.2 s) replaces solve 1 (0.5 s). Solve 3 needs the same 0.2 s and
  // does not replace it, although its objective is lower. In the last case the feasibility errors
  // are 3, 1 and 2, so solve 2 is kept and its code -202 is returned.
  const Case cases[] = {
      {"fastest optimal; equal times keep the earlier",
       {{0, 2.0, 0, 0.5}, {0, 3.0, 0, 0.2}, {0, 1.0, 0, 0.2}},
       2, 0, "The fastest locally optimal solution was found by Solve 2"},
      {"optimal beats feasible whatever the objective", {{-400, 1.0, 0, 0.1}, {0, 9.0, 0, 0.9}}, 2, 0,
       "The fastest locally optimal solution was found by Solve 2"},
      {"nothing feasible: the least infeasible, and the tuner was unable",
       {{-200, 1.0, 3.0, 0.1}, {-202, 2.0, 1.0, 0.1}, {-200, 3.0, 2.0, 0.1}}, 2, -202,
       "Tuner was unable to find a locally optimal solution."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LpModel lp;
    lp.zq->obj_goal = 0;
    ZqTunerTable table;
    // One algorithm value per result, so each result falls into its own counter, and the sum of
    // the runs shows that each was counted once.
    fill(&table, {{{"algorithm", {1, 2, 3}}}, true});
    ZqTuner tuner;
    zqMetaBestInit(lp.zq, &tuner.best);
    tuner.table = &table;
    tuner.total = 3;
    ZqTunerStats stats[3] = {};
    tuner.stats = stats;
    const double x[2] = {}, lambda[4] = {}, cv[2] = {};
    for (size_t k = 0; k < c.results.size(); ++k) {
      ZqTunerResult r;
      r.combination = int64_t(k);
      r.algorithm = int(k) + 1;
      r.rc = c.results[k].rc;
      r.obj = c.results[k].obj;
      // Both measures get the same error, so the ranking does not depend on which of them is
      // compared.
      r.errors.abs_feas = r.errors.rel_feas = c.results[k].feas;
      r.real_time = c.results[k].time;
      r.x = x;
      r.lambda = lambda;
      r.c = cv;
      storeLocalOptimum(lp.zq, nullptr, r, &tuner);
    }
    tuner.state = 2;
    EXPECT_EQ(tuner.solve_no, c.bestSolve);
    // Drops the output so far, so that the text checked below comes from tunerComplete.
    lp.take();
    EXPECT_EQ(tunerComplete(lp.zq, &tuner, nullptr, nullptr), 1);
    const std::string out = lp.take();
    EXPECT_NE(out.find(c.report), std::string::npos) << out;
    EXPECT_EQ(lp.zq->return_code, c.status);
    EXPECT_EQ(stats[0].runs + stats[1].runs + stats[2].runs, int(c.results.size()));
    // The counters are a local array, so the tuner must let go of them before freeTunerMemory
    // runs.
    tuner.stats = nullptr;
    freeTunerMemory(&tuner);
  }
}

// MIP mode on hand-filled results: classification by return code only, the
// MIP progress rows in both summary files, and the MIP report.
TEST(Tuner, MipModeRecordsRowsAndReport) {
  LpModel lp;
  lp.zq->obj_goal = 0;
  ZqTunerTable table;
  // mip_clique has stride 1 and findiff_relstepsize stride 2: solves 1 and 3 use mip_clique 0,
  // solves 2 and 4 use 1, and the second option changes after solve 2.
  fill(&table, {{{"mip_clique", {0, 1}}, {"findiff_relstepsize", {0, 0.001}}}, false});
  ZqTuner tuner;
  zqMetaBestInit(lp.zq, &tuner.best);
  tuner.table = &table;
  tuner.total = 4;
  tuner.mip_mode = 1;
  // The counters of all options share one array: mip_clique uses slots 0 and 1, and those of the
  // second option start at slot 2.
  tuner.offset[1] = 2;
  ZqTunerStats stats[4] = {};
  tuner.stats = stats;
  FILE* log = std::tmpfile();
  FILE* csv = std::tmpfile();
  // The headings have to be written before the first row, as the checks below find the lines by
  // their index.
  tunerSummaryHeadings(lp.zq, &tuner, log, csv);
  const double x[2] = {}, lambda[4] = {}, cv[2] = {};
  struct Res {
    int rc;
    double obj, gap;
    int nodes;
  };
  // A feasible error of 0 does not make a MIP result feasible.
  const Res results[] = {{-200, 0.0, 1e300, 0}, {-400, 5.0, 0.5, 10}, {0, 4.0, 0.0, 30}, {-401, 3.0, 0.2, 20}};
  for (int k = 0; k < 4; ++k) {
    ZqTunerResult r;
    r.combination = k;
    r.rc = results[k].rc;
    r.obj = results[k].obj;
    r.errors.abs_feas = 0;
    r.mip_rel_gap = results[k].gap;
    r.mip_nodes = results[k].nodes;
    r.mip_relax_bound = 1.5;
    r.real_time = 1.0;
    r.x = x;
    r.lambda = lambda;
    r.c = cv;
    tunerSummaryRows(lp.zq, &tuner, r, log, csv);
    storeLocalOptimum(lp.zq, nullptr, r, &tuner);
  }
  EXPECT_EQ(tuner.solve_no, 3);  // the optimal one, not the better feasible objective
  EXPECT_EQ(tuner.mip_nodes, 30);
  EXPECT_EQ(stats[0].runs, 2);
  EXPECT_EQ(stats[1].feasible, 2);  // mip_clique 1: solves 2 and 4
  // The nodes of solves 2 and 4, 10 + 20.
  EXPECT_EQ(stats[1].node_sum, 30);
  EXPECT_EQ(stats[1].optimal, 0);
  EXPECT_EQ(stats[0].optimal, 1);
  lp.take();
  lp.setInt("tuner_terminate", 0);
  // The csv file must still be open here, because the statistics are appended to it after the four
  // solve rows.
  EXPECT_EQ(tunerComplete(lp.zq, &tuner, nullptr, csv), 1);
  const std::string out = lp.take();
  EXPECT_NE(out.find("The fastest locally optimal solution was found by Solve 3"), std::string::npos) << out;
  EXPECT_NE(out.find("    Option Name          Value      #Runs   Optimal   Feasible      ObjGap      #Nodes        Time"),
            std::string::npos);
  // mip_clique 0 covers solve 1 (infeasible) and solve 3 (optimal), hence 50 percent for both
  // shares. Gap and nodes are averaged over the feasible solve alone: 30 nodes and not 15, and the
  // gap of 1e300 from solve 1 does not enter.
  EXPECT_NE(out.find("          mip_clique           0         2    50.00      50.00       0.000        30.0       1.000"),
            std::string::npos) << out;
  EXPECT_NE(out.find(std::string(98, '-')), std::string::npos);
  EXPECT_EQ(lp.zq->mip.num_nodes, 30);
  // Reads a file from its start and closes it, so it can be used once per file and after all
  // writing is done.
  auto text = [](FILE* f) {
    std::rewind(f);
    std::string s;
    for (int ch; (ch = std::fgetc(f)) != EOF;) s += char(ch);
    std::fclose(f);
    return s;
  };
  const auto csvLines = linesOf(text(csv));
  EXPECT_EQ(csvLines[2], "Solve,Status,Objective,Relaxation,IntGap,#Nodes,Realtime,mip_clique,findiff_relstepsize,");
  EXPECT_EQ(csvLines[5], "3,0,  4.000000e+00,  1.500000e+00,  0.000e+00,30,     1.000,0,    1.00e-03,");
  EXPECT_EQ(csvLines[7], "OptionName,Value,#Runs,PercentOptimal,PercentFeasible,AveIntGap,AveNumNodes,AveTime");
  EXPECT_EQ(csvLines[8], "mip_clique,0,2,  50.00,  50.0000,     0.000,    30.000,     1.000");
  const auto logLines = linesOf(text(log));
  // The log cuts option names to 12 characters, so findiff_relstepsize appears as findiff_rels;
  // the CSV headings keep the full name.
  EXPECT_EQ(logLines[3], "  Solve   Status    Objective       Relaxation    Obj. gap    #Nodes    Real Time | "
                         "  mip_clique findiff_rels ");
  // The first 47 characters hold the solve number, status, objective and relaxation, with widths
  // 8, 8, 16 and 15.
  EXPECT_EQ(logLines[7].substr(0, 47), "       3       0    4.000000e+00   1.500000e+00");
  tuner.stats = nullptr;
  freeTunerMemory(&tuner);
}

// The best settings outlive the sub-context that made them: the report
// prints them after every sub-context is gone (string options included).
TEST(Tuner, BestSettingsKeepTheirStrings) {
  LpModel lp;
  lp.tunerFile("bar_murule 1 4\n");
  lp.setInt("tuner", 1);
  // A string option set on the host context must reach the settings of the winning solve and still
  // be readable when the report is printed.
  EXPECT_EQ(ZQ_set_char_param_by_name(lp.zq, "outname", "zq_tuned_run.log"), 0);
  const auto r = lp.solve();
  const std::string out = lp.take();
  EXPECT_EQ(r.rc, 0);
  const std::string settings = out.substr(out.find("Tuner non-default option settings"));
  EXPECT_NE(settings.find("zq_tuned_run.log"), std::string::npos) << settings;
}

// Logs that cannot be opened (a directory stands in their place) are
// reported once; the runs go on without them.
TEST(MetaLogs, LogsThatCannotBeOpenedAreReportedOnce) {
  struct Case {
    const char* option;
    int value;
    std::vector<std::string> blocked;
    std::vector<std::string> once;
  };
  // The blocked files include the log of solve 1, but the expected message gives the name without
  // a solve number.
  const Case cases[] = {
      {"ma_outsub", 1, {"zoquel_ma_1.log"}, {"*** Could not open 'zoquel_ma.log' for output."}},
      {"tuner_outsub", 2, {"zoquel_tuner_summary.log", "zoquel_tuner_summary.csv", "zoquel_tuner_1.log"},
       {"*** Could not open 'zoquel_tuner_summary.log' for output.",
        "*** Could not open 'zoquel_tuner_summary.csv' for output.", "*** Could not open 'zoquel_tuner.log' for output."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    LpModel lp;
    // A directory of the same name makes opening the file for writing fail, whatever the user's
    // permissions.
    for (const auto& name : c.blocked) std::filesystem::create_directories(lp.dir / name);
    if (std::string(c.option) == "ma_outsub") {
      lp.setInt("algorithm", 5);
      lp.setInt("ma_terminate", 0);
    } else {
      lp.tunerFile("bar_murule 1 4\nalgorithm 1 3\n");
      lp.setInt("tuner", 1);
    }
    lp.setInt(c.option, c.value);
    const auto r = lp.solve();
    const std::string out = lp.take();
    // Exactly one message per log, although several solves would have written to numbered logs.
    for (const auto& line : c.once) EXPECT_EQ(countOf(out, line), 1) << line << "\n" << out;
    EXPECT_EQ(r.rc, 0);
    EXPECT_NEAR(r.x[0], 1.6, 1e-6);
    // Once the log of solve 1 cannot be opened, no log is created for solve 2 either; the optimum
    // above shows that the solves themselves went on.
    EXPECT_FALSE(lp.exists("zoquel_ma_2.log"));
    EXPECT_FALSE(lp.exists("zoquel_tuner_2.log"));
  }
}

}  // namespace
