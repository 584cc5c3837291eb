// The meta-solvers (multi-algorithm mode, tuner, multistart) when a thread
// cannot make its sub-context: the run ends with -600, no further sub-solve
// starts, no final summary of the meta-solver is printed, nothing leaks,
// and the context solves again once sub-contexts can be made.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "solve/meta_modes_fixture.h"

using meta_test::LpModel;

namespace {

// Sub-context maker of the solving context: the first `allowed` calls make
// a real sub-context, later ones fail as an exhausted system would.
std::atomic<int> gAllowed{0};
std::atomic<int> gCalls{0};
ZQ_context* (*gRealMaker)(ZQ_context*, ZQL_puts, void*, void*, int) = nullptr;

ZQ_context* failingMaker(ZQ_context* parent, ZQL_puts puts, void* putsUser, void* user, int kind) {
  if (gCalls.fetch_add(1) >= gAllowed.load()) return nullptr;
  return gRealMaker(parent, puts, putsUser, user, kind);
}

enum class Mode { MultiAlgorithm, Tuner, Multistart };

struct FailureCase {
  const char* name;
  Mode mode;
  int threads;
  int allowed;  // sub-contexts that can be made before the failures start
};

class MetaThreadFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MetaThreadFailure, EndsWithInternalErrorAndNoSummary) {
  const FailureCase& c = GetParam();
  LpModel lp;
  const bool tuner = c.mode == Mode::Tuner;
  switch (c.mode) {
    case Mode::MultiAlgorithm:
      lp.setInt("algorithm", 5);
      lp.setInt("ma_terminate", 0);
      break;
    case Mode::Tuner:
      lp.setInt("tuner", 1);
      lp.setInt("tuner_outsub", 1);
      break;
    case Mode::Multistart:
      lp.setInt("ms_enable", 1);
      lp.setInt("ms_maxsolves", 4);
      lp.setInt("ms_numthreads", c.threads);
      break;
  }
  lp.setInt("numthreads", c.threads);
  gRealMaker = lp.zq->routines.new_subproblem;
  gAllowed = c.allowed;
  gCalls = 0;
  lp.zq->routines.new_subproblem = failingMaker;
  const auto r = lp.solve();
  lp.zq->routines.new_subproblem = gRealMaker;
  const std::string out = lp.take();

  EXPECT_EQ(r.rc, ZQ_RC_INTERNAL_ERROR) << out;
  EXPECT_GE(gCalls.load(), c.allowed + 1);
  // No final summary or report of the meta-solver. The multi-algorithm mode
  // and multistart end through the driver's final report, whose measures
  // are those of no result (no NaN ratio); the tuner's own report is left
  // out altogether.
  for (const char* line : {"Multiple algorithms stopping", "Tuner stopping", "The fastest locally optimal solution",
                           "Tuner was unable", "Summary Statistics", "Multistart stopping", "nan"}) {
    EXPECT_EQ(out.find(line), std::string::npos) << line << "\n" << out;
  }
  if (!tuner) {
    EXPECT_NE(out.find("EXIT: Internal Error."), std::string::npos) << out;
  }
  if (c.allowed == 0) {
    // Nothing could be solved: no progress row, and the tuner's summary
    // file holds only its headings.
    const char* rule = tuner                                ? "--------  ------ --------------"
                       : c.mode == Mode::MultiAlgorithm ? "--------  ---------"
                                                        : "--------  --------  ------";
    EXPECT_TRUE(meta_test::tableRows(out, rule).empty()) << out;
    if (tuner) {
      const auto csv = meta_test::linesOf(lp.file("zoquel_tuner_summary.csv"));
      ASSERT_GE(csv.size(), 3u);
      EXPECT_EQ(csv[2].rfind("Solve,Status,", 0), 0u) << csv[2];
      EXPECT_TRUE(csv.size() == 3 || csv[3].empty()) << csv[3];
    }
  }

  // The context is whole: the next run, with sub-contexts that can be made,
  // solves the model. (On several threads the tuner's winner, and with it the
  // last digits of the optimum, depends on which combination finished first.)
  const auto again = lp.solve();
  EXPECT_EQ(again.rc, 0) << lp.take();
  EXPECT_NEAR(again.obj, 2.8, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MetaThreadFailure,
    ::testing::Values(FailureCase{"MultiAlgorithmOneThread", Mode::MultiAlgorithm, 1, 0},
                      FailureCase{"MultiAlgorithmTwoThreads", Mode::MultiAlgorithm, 2, 0},
                      FailureCase{"TunerOneThread", Mode::Tuner, 1, 0},
                      FailureCase{"TunerTwoThreads", Mode::Tuner, 2, 0},
                      FailureCase{"TunerSecondThreadFails", Mode::Tuner, 2, 1},
                      FailureCase{"MultistartOneThread", Mode::Multistart, 1, 0},
                      FailureCase{"MultistartTwoThreads", Mode::Multistart, 2, 0}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
