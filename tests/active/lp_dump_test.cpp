// The MPS dump of the LP subproblem: the file of a whole solve, the name
// fields and line layout on a hand-built LP, and the failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "active/active_block.h"
#include "active/lp_dump.h"
#include "active/lp_model_util.h"
#include "core/context.h"

namespace {

using lp_test::Solver;

// min -x0 - x1, x0 + 2 x1 <= 4, 3 x0 + x1 <= 6, x >= 0.
lp_test::Lp smallLp() {
  // Negating the costs and minimising keeps the optimum of twoByTwo: both rows are tight at x0 =
  // 1.6, x1 = 1.2, so the objective is -2.8, the value FileThatCannotBeOpened checks.
  lp_test::Lp lp = lp_test::twoByTwo();
  lp.obj = {-1, -1};
  lp.goal = 0;
  return lp;
}

// The dump writes each row in >= form, so x0 + 2 x1 <= 4 shows up as coefficients -1 and -2 with
// right-hand side -4. An absent upper bound is still written, as the largest double cut to six
// digits.
const char* const kSmallLpFile =
    "*   DUMP LP SUBPROBLEM IN MPS FORMAT\n"
    "*   5         15        25             40        50\n"
    "NAME          LP_1_1_1.mps\n"
    "ROWS\n"
    " N  OBJ\n"
    " G  C0\n"
    " G  C1\n"
    "COLUMNS\n"
    "    X0        OBJ                 -1   C0                  -1\n"
    "    X0        C1                  -3\n"
    "    X1        OBJ                 -1   C0                  -2\n"
    "    X1        C1                  -1\n"
    "RHS\n"
    "    RHS       C0                  -4   C1                  -6\n"
    "BOUNDS\n"
    " LO BND       X0                   0\n"
    " UP BND       X0        1.79769e+308\n"
    " LO BND       X1                   0\n"
    " UP BND       X1        1.79769e+308\n"
    "ENDATA\n";

Solver* dumping(Solver* s, const std::string& dir) {
  // Call this before the solve. With presolve off, the expected text can hold the model's own two
  // rows, two columns and unscaled coefficients.
  s->setInt("act_lpdumpmps", 1);
  s->setInt("presolve", 0);
  s->setChar("outdir", dir.c_str());
  return s;
}

TEST(LpDump, FileOfTheFirstLp) {
  lp_test::TempDir dir;
  Solver s(smallLp());
  dumping(&s, dir.path());
  ASSERT_EQ(s.solve(), 0);
  EXPECT_EQ(lp_test::readFile(dir.file("LP_1_1_1.mps")), kSmallLpFile);
  // With outappend the file is made anew by the next solve, not appended.
  s.setInt("outappend", 1);
  ASSERT_EQ(s.solve(), 0);
  // The second solve reuses the same file name, and comparing the whole text would catch a second
  // copy behind the first.
  EXPECT_EQ(lp_test::readFile(dir.file("LP_1_1_1.mps")), kSmallLpFile);
}

TEST(LpDump, FileThatCannotBeOpened) {
  lp_test::TempDir dir;
  // A directory that already has the dump's name makes opening it for writing fail, even for a
  // user whom file permissions would not stop.
  ASSERT_EQ(mkdir(dir.file("LP_1_1_1.mps").c_str(), 0700), 0);
  Solver s(smallLp());
  dumping(&s, dir.path());
  testing::internal::CaptureStderr();
  // A failed dump must not fail the solve: the return code stays 0 and the optimum is still
  // reached. The captured stderr is dropped because the message is looked for in the collected
  // log.
  EXPECT_EQ(s.solve(), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(s.log().find("*** Could not open 'LP_1_1_1.mps' for output.\n"), std::string::npos) << s.log();
  EXPECT_NEAR(s.obj(), -2.8, 1e-12);
}

TEST(LpDump, NameFieldsAndLineLayout) {
  // One variable and one extra column; eleven rows (C0 equality), so C9,
  // C10 and an odd row count; the variable's column has three entries.
  const int rows = 11;
  // Column-wise storage: starts {0, 3, 4} gives X0 the entries 0 to 2 (rows 9, 10, 0) and X1 the
  // single entry 3 (row 5, value 1). The rows are deliberately unsorted, so the file must keep the
  // storage order.
  std::vector<double> obj = {2.5, 0}, lo = {-1, 0}, up = {lp_test::kInf, 1e20}, rlo(rows), vals = {1, -2, 3, 1};
  std::vector<int64_t> starts = {0, 3, 4};
  std::vector<int> rowIdx = {9, 10, 0, 5};
  // Each right-hand side equals its row number, so a value printed beside the wrong name shows up
  // at once.
  for (int k = 0; k < rows; ++k) rlo[size_t(k)] = k;
  ZqActiveSet a{};
  a.n = 1;
  a.lp_cols = 2;
  a.rows = rows;
  a.mE = 1;
  a.lp_obj = obj.data();
  a.lp_clo = lo.data();
  a.lp_cup = up.data();
  a.lp_rlo = rlo.data();
  a.lp_start = starts.data();
  a.lp_rowidx = rowIdx.data();
  a.lp_val = vals.data();
  // The file name is built from num_iters + 1, lp_count_it + 1 and lp_solves: 4, 1 and 3 give
  // LP_5_2_3.mps.
  a.lp_count_it = 1;
  a.lp_solves = 3;
  lp_test::TempDir dir;
  ZQ_context* zq = nullptr;
  ZQ_new(&zq);
  ZQ_set_char_param_by_name(zq, "outdir", dir.path().c_str());
  zq->act = &a;
  zq->num_iters = 4;
  dumpMPS(zq);
  // The block and its arrays belong to this test, so they are detached before the context is
  // freed.
  zq->act = nullptr;
  ZQ_free(&zq);
  const std::string text = lp_test::readFile(dir.file("LP_5_2_3.mps"));
  const char* present[] = {
      "NAME          LP_5_2_3.mps\n",
      "ROWS\n N  OBJ\n E  C0\n G  C1\n",
      " G  C10\nCOLUMNS\n",
      "    X0        OBJ                2.5   C9                   1\n"
      "    X0        C10                 -2   C0                   3\n"
      "    X1        OBJ                  0   C5                   1\nRHS\n",
      "    RHS       C8                   8   C9                   9\n"
      "    RHS       C10                 10\nBOUNDS\n",
      "BOUNDS\n"
      " LO BND       X0                  -1\n"
      " UP BND       X0        1.79769e+308\n"
      " LO BND       X1                   0\n"
      "ENDATA\n",
  };
  for (const char* p : present) EXPECT_NE(text.find(p), std::string::npos) << p << "\n---\n" << text;
  // The extra column has an upper bound of 1e20 but gets no UP line, whereas X0 gets one even for
  // kInf.
  EXPECT_EQ(text.find(" UP BND       X1"), std::string::npos) << text;
}

}  // namespace
