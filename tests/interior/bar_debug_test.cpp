// The barrier's debug files on the block fixture: nothing without outlev,
// titles and start rows, the row prefix and result label of each step
// outcome, the repeated column heads and the counters of the profile report.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "interior/bar_block_fixture.h"
#include "interior/bar_debug.h"
#include "runtime/debug_files.h"
#include "solve/driver_fixture.h"

namespace {

using bar_test::BarBlock;

// The files of one test in a directory of their own.
class DebugDir : public driver_test::TempDir {
 public:
  bool exists(const char* name) const {
    // Opening for reading never creates the file, so the check does not disturb what it tests.
    std::ifstream in(file(name));
    return in.good();
  }
  std::string read(const char* name) const { return driver_test::readFile(file(name)); }
  std::vector<std::string> lines(const char* name) const { return driver_test::lines(read(name)); }
};

// The order matters: the titles in the start row test are matched to these names by index.
constexpr const char* kTables[] = {"zdbg_summIP.log", "zdbg_stepIP.log", "zdbg_barrierIP.log", "zdbg_normalIP.log",
                                   "zdbg_tangIP.log"};

// Files of the block fixture's model opened into dir with the given outlev.
void openInto(BarBlock& m, const DebugDir& dir, int outlev) {
  // The directory has to be set before the files are opened. debug and outlev are written straight
  // into the options because the fixture has already run its solve with outlev 0.
  ASSERT_EQ(ZQ_set_char_param_by_name(m.zq, "outdir", dir.path().c_str()), 0);
  m.zq->opt.debug = 1;
  m.zq->opt.outlev = outlev;
  ASSERT_EQ(openBarrierDebugFiles(m.zq), 1);
}

int count(const std::string& text, const std::string& what) {
  int k = 0;
  // The search resumes one character after each hit, so overlapping matches would count too.
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++k;
  return k;
}

TEST(BarrierDebugTables, NothingWithoutOutlev) {
  DebugDir dir;
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  // Opening still reports success with outlev 0, as openInto asserts, yet neither the tables nor
  // the profile report may appear, even after the close.
  openInto(m, dir, 0);
  printDebugHeadBar(m.zq);
  closeBarrierDebugFiles(m.zq);
  for (const char* name : kTables) EXPECT_FALSE(dir.exists(name)) << name;
  EXPECT_FALSE(dir.exists("zdbg_profileIP.log"));
}

TEST(BarrierDebugTables, TitlesStartRowsAndStepRows) {
  DebugDir dir;
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  openInto(m, dir, 3);
  ZqBarrier& B = m.b();
  // The start row shows this count in its first column, where the test expects 0.
  m.zq->num_iters = 0;
  printDebugHeadBar(m.zq);
  // Outcomes 1 and 4 are both labelled as accepted and show the iteration number; 2 and 3 leave
  // that column blank.
  struct {
    int outcome;
    const char* start;  // prefix and result label
  } rows[] = {{1, "       7  Acc "}, {4, "       7  Acc "}, {2, "          Rej "}, {3, "          Err "}};
  m.zq->num_iters = 7;
  // 7 is not a multiple of 20, so no repeated column head gets between the four step rows, and
  // they stay the last four lines of each file.
  B.loopx.minorIterations = 7;
  for (const auto& r : rows) {
    B.stepOutcome = r.outcome;
    printDebugIterBar(m.zq);
  }
  const char* titles[] = {"Summary information", "Step information", "Barrier subproblem information",
                          "Normal subproblem information", "Tangential subproblem information"};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(kTables[k]);
    // The files are read while still open, so this also requires the rows to have reached the disk
    // before the close.
    const std::vector<std::string> l = dir.lines(kTables[k]);
    ASSERT_GE(l.size(), 3u + 4u);
    EXPECT_EQ(l[0], "Zoquel 14.0.0 (Barrier Algorithm)");
    EXPECT_EQ(l[1], titles[k]);
    EXPECT_EQ(l[2], "");
    const size_t first = l.size() - 4;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // The line just before the step rows is the start row, with dashes in place of a result.
    EXPECT_EQ(l[first - 1].rfind("       0  ---", 0), 0u) << l[first - 1];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l[first + i].rfind(rows[i].start, 0), 0u) << l[first + i];
  }
  closeBarrierDebugFiles(m.zq);
}

TEST(BarrierDebugTables, HeadsRepeatEveryTwentyMinorIterationsAboveOutlevTwo) {
  for (int outlev : {2, 3}) {
    SCOPED_TRACE(outlev);
    DebugDir dir;
    BarBlock m;
    ASSERT_EQ(m.initResult, 0) << m.out;
    openInto(m, dir, outlev);
    ZqBarrier& B = m.b();
    printDebugHeadBar(m.zq);
    B.stepOutcome = 1;
    // Only 20 triggers a repeat. The neighbours 19 and 21 show that the head is not printed one
    // step early or late.
    for (int minor : {19, 20, 21}) {
      B.loopx.minorIterations = minor;
      m.zq->num_iters = minor;
      printDebugIterBar(m.zq);
    }
    // One head comes from printDebugHeadBar; the second, at minor iteration 20, appears only with
    // outlev 3.
    const int heads = outlev > 2 ? 2 : 1;
    EXPECT_EQ(count(dir.read("zdbg_summIP.log"), "  Iter    Res    Objective   PrimFeas"), heads);
    EXPECT_EQ(count(dir.read("zdbg_stepIP.log"), "    Delta   ||step||"), heads);
    EXPECT_EQ(count(dir.read("zdbg_barrierIP.log"), "   pi_obj    pi_con"), heads);
    EXPECT_EQ(count(dir.read("zdbg_normalIP.log"), "  Iter    Res    ||v||"), heads);
    EXPECT_EQ(count(dir.read("zdbg_tangIP.log"), "    CGits type"), heads);
    closeBarrierDebugFiles(m.zq);
  }
}

TEST(BarrierDebugTables, ProfileReportCounters) {
  // The all-zero case checks that a quotient over zero iterations prints as 0.00 and not as nan.
  struct {
    int major, minor, perturbations;
    const char* quotient;
  } cases[] = {{0, 0, 0, "% Restoration Iterations (barrier) .....  0.00\n"},
               {8, 11, 3, "% Restoration Iterations (barrier) .....  0.00\n"}};
  for (const auto& c : cases) {
    DebugDir dir;
    BarBlock m;
    ASSERT_EQ(m.initResult, 0) << m.out;
    openInto(m, dir, 1);
    // The counters are set after opening and before closing, because the close is what writes the
    // report from them.
    m.zq->num_iters = c.major;
    m.zq->num_minor_iters = c.minor;
    m.b().dirx.hessPerturbCount = c.perturbations;
    closeBarrierDebugFiles(m.zq);
    EXPECT_EQ(m.zq->drv.dbg_bar, nullptr);
    const std::string p = dir.read("zdbg_profileIP.log");
    char line[128];
    std::snprintf(line, sizeof line, "# Major Iterations (barrier) ...........%10d\n", c.major);
    EXPECT_NE(p.find(line), std::string::npos) << p;
    std::snprintf(line, sizeof line, "# Minor Iterations (barrier) ...........%10d\n", c.minor);
    EXPECT_NE(p.find(line), std::string::npos) << p;
    std::snprintf(line, sizeof line, "# Hessian Perturbations (barrier) ......%10d\n", c.perturbations);
    EXPECT_NE(p.find(line), std::string::npos) << p;
    EXPECT_NE(p.find(c.quotient), std::string::npos) << p;
    EXPECT_NE(p.find("Zoquel 14.0.0 (Barrier Algorithm)\n\n"), std::string::npos);
    EXPECT_NE(p.find("KKT Factorization time/count .........."), std::string::npos);
  }
}

// The final report without closing: the profile file receives the report
// while every file stays open, and the close that follows writes it again.
TEST(BarrierDebugTables, FinalReportKeepsTheFilesOpen) {
  DebugDir dir;
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  openInto(m, dir, 1);
  m.zq->num_iters = 4;
  printDebugFinalBar(m.zq);
  ASSERT_NE(m.zq->drv.dbg_bar, nullptr);
  // The five table streams must survive the report, so that iterations could still be logged after
  // it.
  for (int k = 0; k < 5; ++k) EXPECT_NE(m.zq->drv.dbg_bar->stream[k], nullptr) << k;
  const std::string once = dir.read("zdbg_profileIP.log");
  EXPECT_EQ(count(once, "# Major Iterations (barrier) ...........         4\n"), 1) << once;
  // Closing adds its own report behind the first one without truncating the file, so the same line
  // is found twice afterwards.
  closeBarrierDebugFiles(m.zq);
  EXPECT_EQ(m.zq->drv.dbg_bar, nullptr);
  const std::string twice = dir.read("zdbg_profileIP.log");
  EXPECT_EQ(count(twice, "# Major Iterations (barrier) ...........         4\n"), 2) << twice;
  // Without debug files nothing is written and nothing fails.
  printDebugFinalBar(m.zq);
}

TEST(BarrierDebugTables, ProjectionTraceLines) {
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  // The trace prints both counters plus one, the iteration in progress: 6 and 9 appear as 7 and
  // 10.
  m.zq->num_iters = 6;
  m.zq->num_minor_iters = 9;
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // This call, with flag 1 and CG iteration 0, prints the heading and the iteration numbers. The
  // next one, with flag 0 and CG iteration 1, prints tabs in their place.
  printProjectionInfo(m.zq, f, 1, 0, 1.5, 0.25, 0.375, 0.5);
  printProjectionInfo(m.zq, f, 0, 1, 2e-3, 1e-3, -4e-6, 1.0);
  // A null stream is accepted and leaves no trace in the expected text.
  printProjectionInfo(m.zq, nullptr, 0, 2, 1, 1, 1, 1);
  std::rewind(f);
  std::string text;
  // ch is an int so that EOF stays distinct from every character value.
  for (int ch; (ch = std::fgetc(f)) != EOF;) text += char(ch);
  std::fclose(f);
  EXPECT_EQ(text,
            " Iter(maj/min)   CGiter    ||r||     ||Pr||     rPr       cos\n"
            "---------------  -------  --------  --------  --------  --------\n"
            "      7/     10        0   1.50e+00   2.50e-01   3.75e-01   5.00e-01\n"
            "\t\t       1   2.00e-03   1.00e-03  -4.00e-06   1.00e+00\n");
}

}  // namespace
