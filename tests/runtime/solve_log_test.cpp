// Banner, problem header with its counters, iteration lines and the
// new-point file.
#include "runtime/solve_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "zoquel.h"

namespace {

// The largest finite double, not an IEEE infinity. The header test passes it as the value of a
// missing bound.
constexpr double kInf = 1.7976931348623157e308;

TEST(SolveLog, BannerNamesTheRelease) {
  TestModel m;
  EXPECT_EQ(printBanner(m.zq), 0);
  // The comparison is on the whole text, so a changed space or blank line in the banner fails
  // here. take() must also hand over only what was printed since the last call, because the later
  // tests compare one print at a time.
  EXPECT_EQ(m.take(),
            "\n=======================================\n         Corvane Zoquel 14.0.0\n"
            "=======================================\n\n");
}

TEST(SolveLog, IterationLinesByOutputLevel) {
  TestModel m;
  // A count of 7 should appear only in the second table below: level 4 adds the fCount column,
  // level 3 leaves it out.
  m.zq->num_fc_evals = 7;
  printIterHead(m.zq, 3, 0, 5.0, 0.25);
  EXPECT_EQ(m.take(),
            "\n  Iter      Objective      FeasError   OptError    ||Step||    CGits \n"
            "--------  --------------  ----------  ----------  ----------  -------\n"
            "       0    5.000000e+00   2.500e-01\n");
  printIterHead(m.zq, 4, 0, 5.0, 0.25);
  EXPECT_EQ(m.take(),
            "\n  Iter     fCount     Objective      FeasError   OptError    ||Step||    CGits \n"
            "--------  --------  --------------  ----------  ----------  ----------  -------\n"
            "       0         7    5.000000e+00   2.500e-01\n");

  // One printIter call and its exact output. Step value 2 with request 5 prints nothing at level 3
  // but gives the full line at level 2, so neither field decides the outcome alone.
  struct Case {
    int outlev, step, request;
    const char* line;
  };
  const Case cases[] = {
      {4, 1, 0, "       3         9   -1.500000e+00   1.000e-03   2.000e-02   5.000e-01        4\n"},
      {3, 4, 0, "       3   -1.500000e+00   1.000e-03   2.000e-02   5.000e-01        4\n"},
      {3, 2, 5, ""},   // rejected step: nothing
      {2, 2, 0, ""},   // not finished yet
      {2, 2, 5, "       3   -1.500000e+00   1.000e-03   2.000e-02   5.000e-01        4\n"},
  };
  // The first counter fills the Iter column and the second the fCount column, so the 9 shows up
  // only in the level 4 line. The 4 passed after the array ends up under CGits.
  const unsigned counters[2] = {3, 9};
  for (const Case& c : cases) {
    m.zq->request_code = c.request;
    printIter(m.zq, c.outlev, counters, 4, c.step, -1.5, 1e-3, 2e-2, 0.5);
    EXPECT_EQ(m.take(), c.line) << c.outlev << " " << c.step;
  }
  // A maximisation prints the host's objective.
  m.zq->obj_goal = 1;
  // The last case left the request code at 5; clear it so that this line is printed as during a
  // running solve.
  m.zq->request_code = 0;
  // With the goal set to 1 the value 2.0 has to come out as -2.0, so the sign is turned back for
  // display only.
  printIter(m.zq, 3, counters, 0, 1, 2.0, 0, 0, 0);
  EXPECT_NE(m.take().find("-2.000000e+00"), std::string::npos);
}

TEST(SolveLog, HeaderCountsTheClasses) {
  // One variable for each bound class, in order: lower only, upper only, both ([1, 4]), fixed at
  // 2, and free. The last one uses 1e30 instead of kInf to test the range limit.
  const double lo[5] = {0, -kInf, 1, 2, -1e30};
  const double up[5] = {kInf, 3, 4, 2, 1e30};
  // Row 0 is the linear equality (1 to 1), row 1 the quadratic row without finite bounds, and row
  // 2 the general row from 0 to 5, which counts both as a general inequality and as two-sided.
  const double clo[3] = {1, -kInf, 0};
  const double cup[3] = {1, kInf, 5};
  const int ctype[3] = {1, 2, 0};
  std::string text;
  ZQ_context* zq = zq_test::newOlderContext(&text);
  ASSERT_EQ(ZQL_init_problem(zq, 5, 0, 1, lo, up, 3, ctype, clo, cup, 0, nullptr, nullptr, 0, nullptr, nullptr,
                             nullptr, nullptr),
            0);
  ASSERT_EQ(ZQ_set_int_param_by_name(zq, "presolve", 0), 0);  // one column
  // Drops whatever was written while the problem was set up, so the searches below see the header
  // alone.
  text.clear();
  printHead(zq);
  const int* h = zq->drv.head_counts;
  EXPECT_EQ(h[kHeadBoundedBelow], 1);
  EXPECT_EQ(h[kHeadBoundedAbove], 1);
  EXPECT_EQ(h[kHeadBoundedBoth], 1);
  EXPECT_EQ(h[kHeadFixed], 1);
  EXPECT_EQ(h[kHeadFree], 1) << "bounds beyond bndrange are infinite";
  EXPECT_EQ(h[kHeadLinEq], 1);
  EXPECT_EQ(h[kHeadQuadIneq], 1) << "a row without finite bounds is a one-sided inequality";
  EXPECT_EQ(h[kHeadGenIneq], 1);
  EXPECT_EQ(h[kHeadTwoSided], 1);
  EXPECT_EQ(h[kHeadAllEq], 1);
  EXPECT_NE(text.find("Problem Characteristics\n-----------------------\nObjective goal:  Minimize\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Number of variables:                                  5\n"), std::string::npos);
  EXPECT_NE(text.find("    gen. nonlinear two-sided inequalities:            1\n"), std::string::npos);
  // One equality against five variables must not raise the warning.
  EXPECT_EQ(text.find("WARNING: Problem has more equality"), std::string::npos);

  // outlev 0 counts all the same, silently.
  ASSERT_EQ(ZQ_set_int_param_by_name(zq, "outlev", 0), 0);
  // Spoils one counter first: finding 1 again afterwards proves that the silent call recounted and
  // did not just leave old values.
  zq->drv.head_counts[kHeadFree] = 0;
  text.clear();
  printHead(zq);
  EXPECT_EQ(text, "");
  EXPECT_EQ(zq->drv.head_counts[kHeadFree], 1);
  ZQL_free(&zq);
}

TEST(SolveLog, MoreEqualitiesThanVariablesAndPresolvedColumns) {
  // Both variables are fixed by equal bounds. The plain counts, one equality against two
  // variables, would not justify the warning expected below, so the fixed variables have to tip
  // the balance.
  const double lo[2] = {2, 3}, up[2] = {2, 3};
  const double clo[1] = {0}, cup[1] = {0};
  const int ctype[1] = {1};
  std::string text;
  ZQ_context* zq = zq_test::newOlderContext(&text);
  ASSERT_EQ(ZQL_init_problem(zq, 2, 0, 1, lo, up, 1, ctype, clo, cup, 0, nullptr, nullptr, 0, nullptr, nullptr,
                             nullptr, nullptr),
            0);
  text.clear();
  printHead(zq);
  EXPECT_NE(text.find("Problem Characteristics                                 (   Presolved)\n"), std::string::npos);
  EXPECT_NE(text.find("    fixed:                                            2 (           2)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\nWARNING: Problem has more equality constraints than variables.\n"), std::string::npos);
  ZQL_free(&zq);
}

// Returns an empty string when the file cannot be opened, so a point file that was not written
// fails the text comparison instead of stopping the test.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SolveLog, NewPointFileKeepsOneOrAllRecords) {
  // mkdtemp replaces the X characters in place, hence a writable array and not a string literal.
  char tmpl[] = "/tmp/zq_newpt_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  for (int mode : {1, 2}) {
    TestModel m(2, 1);
    ASSERT_EQ(ZQ_set_char_param_by_name(m.zq, "outdir", dir.c_str()), 0);
    ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "newpoint", mode), 0);
    ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "outappend", 0), 0);
    // Both modes write the same file name in the same directory, so the file from mode 1 has to go
    // before mode 2 starts.
    std::remove((dir + "/zoquel_newpoint.log").c_str());
    // Three multipliers for one constraint and two variables, which is why the record runs from
    // L[0] to L[2].
    double x[2] = {1, -2}, lambda[3] = {0.5, 0, 0};
    double* const ownX = m.zq->app_x;
    double* const ownLambda = m.zq->lambda;
    m.zq->app_x = x;
    m.zq->lambda = lambda;
    m.zq->obj_value = 3;
    for (int it = 0; it < 2; ++it) {
      m.zq->num_iters = it;
      writeNewPoint(m.zq, 0);
    }
    // Gives the context its own arrays back before it is destroyed, so that its teardown does not
    // meet the addresses of these stack arrays.
    m.zq->app_x = ownX;
    m.zq->lambda = ownLambda;
    const std::string record = "X[0]=  1.00000000000e+00\nX[1]= -2.00000000000e+00\nL[0]=  5.00000000000e-01\n"
                               "L[1]=  0.00000000000e+00\nL[2]=  0.00000000000e+00\n";
    const std::string text = readAll(dir + "/zoquel_newpoint.log");
    if (mode == 1) {
      // Mode 1 keeps just the newest record, without the release line; mode 2 keeps both
      // iterations below one release line.
      EXPECT_EQ(text, "Iter=1, obj=  3.00000000000e+00\n" + record);
    } else {
      EXPECT_EQ(text, "Zoquel 14.0.0, n=2, m=1\nIter=0, obj=  3.00000000000e+00\n" + record +
                          "Iter=1, obj=  3.00000000000e+00\n" + record);
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
