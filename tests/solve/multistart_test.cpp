// Multistart on the quartic model: the start points, the table, the stop
// rules, the repository file and the per-solve logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include <unistd.h>

#include "solve/multistart_fixture.h"

using ms_test::QuarticModel;
using ms_test::rowsOf;

namespace {

// Exercises multistart end to end on a small quartic model: options go in by name, a solve runs,
// and the checks read the returned point together with the captured log. The rows that rowsOf
// parses from that log tie a solve number to its status and objective. Callback routines get a
// test-owned record through the user pointer, so the record has to outlive the solve that fills
// it. Tests that write files point outdir at a TempDir of their own. The later tests run on four
// threads and compare with a one-thread run or with the known minimum.
constexpr double kLow = -8.0 / 3.0;
// The model has two local minima: -8/3 = -2.666667 at x = -2, the global one, and -5/12 =
// -0.416667 at x = 1.
constexpr double kHigh = -5.0 / 12.0;

struct Recorded {
  std::vector<int> numbers;
  std::vector<double> points;
  int result = 0;
};

// Notes the solve number and start point and leaves x as it came, so the generated point stays in
// use. It appends without a lock, which is good only for a run on one thread; recordStart is the
// variant for several.
int recordInitpt(ZQ_context*, int number, double* x, const double*, void* user) {
  auto* r = static_cast<Recorded*>(user);
  r->numbers.push_back(number);
  r->points.push_back(x[0]);
  return r->result;
}

// Without ms_enable the solve settles in the minimum at x = 1, although x = -2 is lower. This is
// the baseline that the multistart tests have to beat.
TEST(Multistart, SingleSolveStopsAtTheNearMinimum) {
  QuarticModel m;
  auto r = m.solve();
  EXPECT_EQ(r.rc, 0) << m.out;
  EXPECT_NEAR(r.x[0], 1.0, 1e-6);
}

TEST(Multistart, FindsTheGlobalMinimumAndPrintsTheTable) {
  QuarticModel m;
  m.setInt("ms_enable", 1);
  Recorded rec;
  ASSERT_EQ(ZQ_set_ms_initpt_callback(m.zq, recordInitpt, &rec), 0);
  auto r = m.solve();
  const std::string log = m.take();
  EXPECT_EQ(r.rc, 0);
  EXPECT_NEAR(r.x[0], -2.0, 1e-6);
  EXPECT_NEAR(r.obj, kLow, 1e-9);
  int maxsolves = 0;
  // The test never sets this option, so 10 is the number of solves the run settled on by itself
  // for one variable.
  ZQ_get_int_param_by_name(m.zq, "ms_maxsolves", &maxsolves);
  EXPECT_EQ(maxsolves, 10);

  const char* ordered[] = {"Multistart will generate 10 start points as follows:",
                           "      1 variables will vary within their upper and lower bounds",
                           "      0 variables will vary over a range of 1000",
                           "Zoquel multistart will run with 1 thread.",
                           " Solve #  ThreadID  Status     Objective",
                           "       1         0       0   -4.166667e-01",
                           "       2         0       0   -2.666667e+00",
                           "Multistart stopping, reached ms_maxsolves limit."};
  size_t at = 0;
  for (const char* text : ordered) {
    // Each search begins where the previous text was found, so the texts must appear in the listed
    // order, not just somewhere in the log.
    const size_t p = log.find(text, at);
    ASSERT_NE(p, std::string::npos) << text << "\n" << log;
    at = p;
  }
  auto rows = rowsOf(log);
  ASSERT_EQ(rows.size(), 10u) << log;
  // Solves that end at x = -2. They are the ones with a negative start point: solve 3 starts at -3
  // + 6 * 0.31415822 = -1.115 and goes low, solve 5 starts at 0.777 and ends at x = 1.
  const std::vector<int> low = {2, 3, 4, 6, 9, 10};
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].solve, static_cast<int>(k) + 1);
    const bool expectLow = std::find(low.begin(), low.end(), rows[k].solve) != low.end();
    EXPECT_NEAR(rows[k].obj, expectLow ? kLow : kHigh, 1e-6) << "solve " << rows[k].solve;
  }

  // Expected random fractions for solves 2 to 10, mapped onto the range [-3, 3]. The first, 1e-8,
  // puts solve 2 practically on the lower bound.
  const double r01[] = {1e-8, 0.31415822, 0.40519863, 0.62952524, 0.25482205,
                        0.90965306, 0.70506227, 0.06817368, 0.12779129};
  ASSERT_EQ(rec.numbers.size(), 10u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(rec.numbers[k], k + 1);
  // Solve 1 starts at 0.5 and takes no random fraction, which is why the loop below pairs solve k
  // + 1 with r01[k - 1].
  EXPECT_DOUBLE_EQ(rec.points[0], 0.5);
  for (int k = 1; k < 10; ++k) EXPECT_NEAR(rec.points[k], -3 + 6 * r01[k - 1], 1e-12) << k;
}


// A fresh directory for the files of one test (the process id in its name
// keeps concurrent runs of the suite apart), removed afterwards.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const char* name)
      : path(std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()))) {
    // Clears what an aborted run with the same process id may have left, so that has() and
    // is_empty() see only files of this test.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  // A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
  // text search in the caller.
  std::string read(const std::string& file) const {
    std::ifstream in(path / file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool has(const std::string& file) const { return std::filesystem::exists(path / file); }
};

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t countOf(const std::string& text, const std::string& what) {
  size_t c = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++c;
  return c;
}

TEST(Multistart, RepositoryFileHoldsTheDistinctSolutionsBestFirst) {
  for (int save : {2, 0}) {
    SCOPED_TRACE("ms_num_to_save " + std::to_string(save));
    // Made anew for both values, so the file written with 2 cannot be mistaken for output of the
    // run with 0. Declared before the model, it is also removed after the model is gone.
    TempDir dir("zq_ms_repository");
    QuarticModel m(1, 0);
    m.setInt("ms_enable", 1);
    m.setInt("ms_num_to_save", save);
    // Ten solves end in only two different points; solutions this close count as one, so two
    // entries are expected below.
    m.setDouble("ms_savetol", 1e-4);
    ASSERT_EQ(ZQ_set_char_param_by_name(m.zq, "outdir", dir.path.c_str()), 0);
    auto r = m.solve();
    EXPECT_EQ(r.rc, 0);
    if (save == 0) {
      EXPECT_FALSE(dir.has("zoquel_mspoints.log"));
      continue;
    }
    const std::string file = dir.read("zoquel_mspoints.log");
    // rfind with position 0 can match only at the very start, which makes this a test that the
    // file begins with the header.
    EXPECT_EQ(file.rfind("// Zoquel 14.0.0 Multi-start Repository for feasible points.\n", 0), 0u) << file;
    EXPECT_EQ(countOf(file, "// Next feasible point."), 2u) << file;
    EXPECT_EQ(countOf(file, "numVars = 1\n"), 2u);
    EXPECT_EQ(countOf(file, "numCons = 0\n"), 2u);
    EXPECT_EQ(countOf(file, "objGoal = MINIMIZE\n"), 2u);
    std::vector<double> objs;
    std::vector<int> solves;
    std::istringstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      double v = 0;
      int k = 0;
      // sscanf returns 1 only if the literal prefix matches and a number follows, so other lines
      // add nothing to either list.
      if (std::sscanf(line.c_str(), "obj = %lf", &v) == 1) objs.push_back(v);
      if (std::sscanf(line.c_str(), "localSolveNumber = %d", &k) == 1) solves.push_back(k);
    }
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_NEAR(objs[0], kLow, 1e-9);
    EXPECT_NEAR(objs[1], kHigh, 1e-9);
    // Best first puts solve 2 (-8/3) ahead of solve 1 (-5/12). Both are the first solve to reach
    // their point; later arrivals at the same point leave the number alone.
    EXPECT_EQ(solves, (std::vector<int>{2, 1}));
  }
}

// Routines of the stop tests.
struct Calls {
  int count = 0;
  int failAt = 0;     // the process routine returns -504 at this call
  int initptRc = 0;   // what the start-point routine returns
};

int processRoutine(ZQ_context*, const double*, const double*, void* user) {
  auto* c = static_cast<Calls*>(user);
  // The count goes up before the comparison. With failAt = 2 the first call returns 0 and the
  // second stops the run; with failAt = 0 nothing ever matches, since the count is at least 1.
  return ++c->count == c->failAt ? ZQ_RC_USER_TERMINATION : 0;
}

// Never writes x, so whatever point the solve uses comes from the library.
int initptRoutine(ZQ_context*, int, double*, const double*, void* user) {
  auto* c = static_cast<Calls*>(user);
  ++c->count;
  return c->initptRc;
}

TEST(Multistart, StopRulesAndErrors) {
  // One row of the table: setup changes a fresh model before the solve, and the remaining fields
  // say what the run must show afterwards.
  struct Case {
    const char* name;
    std::function<void(QuarticModel&, Calls&)> setup;
    int rows;             // -1: not checked
    std::vector<std::string> lines;
    int rc;
    double x;             // NaN: not checked
  };
  // NaN compares unequal even to itself, so the loop has to recognise this marker with std::isnan.
  const double any = std::nan("");
  const Case cases[] = {
      {"first completed solve", [](QuarticModel& m, Calls&) { m.setInt("ms_terminate", 3); }, 1,
       {"Multistart stopping after first completed solve."}, 0, 1.0},
      {"rule-based stop",
       [](QuarticModel& m, Calls&) {
         m.setInt("ms_terminate", 4);
         // Set well above the 10 rows expected, so that the rule ends the run and not the solve
         // limit.
         m.setInt("ms_maxsolves", 30);
       },
       10,
       {"WARNING: Option ms_deterministic not guaranteed with ms_terminate=4.",
        "Multistart stopping, estimated low probability of finding unobserved solution."},
       0, any},
      {"failing value routine", [](QuarticModel& m, Calls&) { m.behaviour.failNegative = true; }, 3,
       {"Multistart stopping, too many evaluation errors."}, 0, 1.0},
      {"process routine stops",
       [](QuarticModel& m, Calls& c) {
         // The stop comes after solve 2, which has already reached x = -2. The run therefore
         // returns that point with code 0, and the routine's -504 appears only in the log.
         c.failAt = 2;
         ASSERT_EQ(ZQ_set_ms_process_callback(m.zq, processRoutine, &c), 0);
       },
       2,
       {"EXIT: User routine for ms_process_callback returned -504.",
        "Multistart stopping, user callback termination."},
       0, -2.0},
      {"failing start-point routine",
       [](QuarticModel& m, Calls& c) {
         // A failing routine does not end the run: the message is expected once for each of the
         // ten solves, and the generated start points still lead to x = -2.
         c.initptRc = -1;
         ASSERT_EQ(ZQ_set_ms_initpt_callback(m.zq, initptRoutine, &c), 0);
       },
       10, {"Multistart stopping, reached ms_maxsolves limit."}, 0, -2.0},
      {"no time", [](QuarticModel& m, Calls&) { m.setDouble("ms_maxtime_real", 0.0); }, 0,
       {"Multistart stopping, reached time limit."}, ZQ_RC_TIME_LIMIT_INFEAS, any},
      {"option 999", [](QuarticModel& m, Calls&) { EXPECT_EQ(ZQ_set_int_param(m.zq, 999, 1), 0); }, 2, {}, 0,
       -2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model per case keeps options and callbacks of one case out of the next.
    QuarticModel m;
    m.setInt("ms_enable", 1);
    Calls calls;
    c.setup(m, calls);
    auto r = m.solve();
    const std::string log = m.take();
    EXPECT_EQ(r.rc, c.rc) << log;
    if (!std::isnan(c.x)) {
      EXPECT_NEAR(r.x[0], c.x, 1e-6) << log;
    }
    auto rows = rowsOf(log);
    if (c.rows >= 0) {
      EXPECT_EQ(int(rows.size()), c.rows) << log;
    }
    for (const auto& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    if (std::strcmp(c.name, "failing value routine") == 0 && !rows.empty()) {
      // The first solve must succeed before the evaluation errors begin; it supplies the x = 1
      // that the case expects as its result.
      EXPECT_EQ(rows[0].status, 0);
    }
    if (std::strcmp(c.name, "failing start-point routine") == 0) {
      // Both lines are searched as one string, so the fallback notice must directly follow its
      // error.
      EXPECT_EQ(countOf(log, "ERROR: User routine for ms_initpt_callback returned -1.\n"
                             "       Using Zoquel generated start point for this solve."),
                10u)
          << log;
    }
  }
}

TEST(Multistart, LeftoverUserStopOfAnEarlierSolveDoesNotEndTheRun) {
  QuarticModel m;
  m.behaviour.stop = true;
  auto first = m.solve();
  ASSERT_EQ(first.rc, ZQ_RC_USER_TERMINATION) << m.take();
  m.behaviour.stop = false;
  m.setInt("ms_enable", 1);
  // The text is dropped on purpose: it keeps the output of the first solve out of the log examined
  // below.
  m.take();
  auto r = m.solve();
  const std::string log = m.take();
  EXPECT_EQ(rowsOf(log).size(), 10u) << log;
  EXPECT_NEAR(r.x[0], -2.0, 1e-6);
}

TEST(Multistart, PerSolveLogs) {
  {
    SCOPED_TRACE("ms_outsub 1: one log per solve");
    TempDir dir("zq_ms_outsub");
    QuarticModel m;
    m.setInt("ms_enable", 1);
    m.setInt("ms_outsub", 1);
    ASSERT_EQ(ZQ_set_char_param_by_name(m.zq, "outdir", dir.path.c_str()), 0);
    m.solve();
    for (int k = 1; k <= 10; ++k) {
      const std::string log = dir.read("zoquel_ms_" + std::to_string(k) + ".log");
      const std::string head = "Solving from new start point (number " + std::to_string(k) + " of 10) <multistart>.";
      EXPECT_NE(log.find(head), std::string::npos) << k;
      // Also fails when the heading is absent, because npos is far larger than 4.
      EXPECT_LT(log.find(head), 4u) << k;  // at the top, after a newline
    }
  }
  {
    SCOPED_TRACE("outlev 0: none");
    TempDir dir("zq_ms_outsub0");
    QuarticModel m;
    m.setInt("ms_enable", 1);
    m.setInt("ms_outsub", 1);
    m.setInt("outlev", 0);
    ASSERT_EQ(ZQ_set_char_param_by_name(m.zq, "outdir", dir.path.c_str()), 0);
    m.solve();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
  }
  {
    SCOPED_TRACE("outdir gone: one message, the run goes on");
    std::filesystem::path gone;
    // Outlives the inner block: outdir is set while the directory exists, then the TempDir
    // destructor deletes it before the solve starts.
    QuarticModel m;
    {
      TempDir dir("zq_ms_outsub_gone");
      gone = dir.path;
      ASSERT_EQ(ZQ_set_char_param_by_name(m.zq, "outdir", dir.path.c_str()), 0);
    }
    m.setInt("ms_enable", 1);
    m.setInt("ms_outsub", 1);
    auto r = m.solve();
    const std::string log = m.take();
    EXPECT_EQ(countOf(log, "*** Could not open 'zoquel_ms.log' for output."), 1u) << log;
    EXPECT_EQ(rowsOf(log).size(), 10u);
    EXPECT_NEAR(r.x[0], -2.0, 1e-6);
    // The solve must not bring the missing directory back.
    EXPECT_FALSE(std::filesystem::exists(gone));
  }
}

// Two variables: the same start point, row, result and counts per solve
// number on one and on four threads, and from run to run on four.
struct RunRecord {
  // Guards starts, because solves on several threads may call recordStart at the same time. Keying
  // by solve number makes the record independent of the order in which they arrive.
  std::mutex lock;
  std::map<int, std::vector<double>> starts;
};

int recordStart(ZQ_context*, int number, double* x, const double*, void* user) {
  auto* r = static_cast<RunRecord*>(user);
  std::lock_guard<std::mutex> hold(r->lock);
  r->starts[number] = {x[0], x[1]};
  return 0;
}

struct RunOutcome {
  int rc;
  double obj;
  std::vector<double> x;
  std::map<int, std::pair<int, double>> rows;  // solve -> (status, objective)
  std::map<int, std::vector<double>> starts;
  int iters, fc, ga, h;
  std::string log;
};

// Runs the two-variable model once and gathers what the determinism test compares. The callback
// check is an EXPECT because ASSERT cannot be used in a function that returns a value.
RunOutcome runM2(int threads, int seed) {
  QuarticModel m(2);
  m.setInt("ms_enable", 1);
  m.setInt("ms_maxsolves", 20);
  m.setInt("ms_numthreads", threads);
  m.setInt("ms_seed", seed);
  RunRecord rec;
  EXPECT_EQ(ZQ_set_ms_initpt_callback(m.zq, recordStart, &rec), 0);
  auto r = m.solve();
  RunOutcome o{r.rc, r.obj, r.x, {}, rec.starts, 0, 0, 0, 0, m.take()};
  // Storing by solve number removes the order in which threads printed their rows. Comparing two
  // such maps then tells only of differences in status or objective.
  for (const auto& row : rowsOf(o.log)) o.rows[row.solve] = {row.status, row.obj};
  ZQ_get_number_iters(m.zq, &o.iters);
  ZQ_get_number_FC_evals(m.zq, &o.fc);
  ZQ_get_number_GA_evals(m.zq, &o.ga);
  ZQ_get_number_H_evals(m.zq, &o.h);
  return o;
}

TEST(Multistart, DeterministicOnOneAndFourThreads) {
  for (int seed : {0, 12345}) {
    SCOPED_TRACE("ms_seed " + std::to_string(seed));
    const RunOutcome one = runM2(1, seed);
    EXPECT_EQ(one.rows.size(), 20u) << one.log;
    EXPECT_NEAR(one.x[0], -2.0, 1e-6);
    EXPECT_NEAR(one.x[1], -2.0, 1e-6);
    // Both four-thread runs are held against the same one-thread result, so they are shown equal
    // to each other as well.
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE("four threads, run " + std::to_string(run + 1));
      const RunOutcome four = runM2(4, seed);
      EXPECT_NE(four.log.find("Zoquel parallel multistart will run with 4 threads."), std::string::npos);
      EXPECT_EQ(four.rc, one.rc);
      // Compares the bytes, not the values within a tolerance: a difference in the last bit fails,
      // and so would 0.0 against -0.0.
      EXPECT_EQ(std::memcmp(&four.obj, &one.obj, sizeof(double)), 0) << four.obj << " vs " << one.obj;
      EXPECT_EQ(std::memcmp(four.x.data(), one.x.data(), 2 * sizeof(double)), 0);
      EXPECT_EQ(four.rows, one.rows);
      EXPECT_EQ(four.starts, one.starts);
      EXPECT_EQ(four.iters, one.iters);
      EXPECT_EQ(four.fc, one.fc);
      EXPECT_EQ(four.ga, one.ga);
      EXPECT_EQ(four.h, one.h);
    }
  }
}

// Clustering, its models and the rule-based stop shared by four threads:
// the run still finds the global minimum (and gives ThreadSanitizer the
// clustering record's locks to check).
TEST(Multistart, ClusteringOnFourThreads) {
  for (int cluster : {1, 3}) {
    SCOPED_TRACE("ms_initpt_cluster " + std::to_string(cluster));
    TempDir dir("zq_ms_cluster4");  // clustering keeps a repository file
    QuarticModel m(2);
    ASSERT_EQ(ZQ_set_char_param_by_name(m.zq, "outdir", dir.path.c_str()), 0);
    m.setInt("ms_enable", 1);
    m.setInt("ms_maxsolves", 40);
    m.setInt("ms_numthreads", 4);
    m.setInt("ms_initpt_cluster", cluster);
    auto r = m.solve();
    // Determinism is not promised with clustering, as the warning checked below says, so only the
    // final point is compared and not the rows or their number.
    const std::string log = m.take();
    EXPECT_EQ(r.rc, 0) << log;
    EXPECT_NEAR(r.x[0], -2.0, 1e-6);
    EXPECT_NEAR(r.x[1], -2.0, 1e-6);
    EXPECT_NE(log.find("WARNING: Option ms_deterministic not guaranteed with ms_initpt_cluster=" +
                       std::to_string(cluster) + "."),
              std::string::npos);
  }
}

}  // namespace
