// The barrier mode and the phase counters at every barrier initialisation.
#include <gtest/gtest.h>

#include "interior/bar_block_fixture.h"
#include "interior/bar_switch.h"

using bar_test::BarBlock;

namespace {

TEST(BarSwitch, ModeOfTheNewPass) {
  struct Case {
    int modeBefore, modeAfter, entries, switchCount;
  };
  // Entering the feasibility phase (4) turns into the phase (3) and counts
  // the entry; the restart heuristic (1) and the return (5) into the main
  // phase (2), which starts its switch count again.
  const Case cases[] = {{4, 3, 8, 5}, {1, 2, 7, 0}, {5, 2, 7, 0}, {2, 2, 7, 5}, {3, 3, 7, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modeBefore);
    BarBlock f;
    ASSERT_EQ(f.initResult, 0) << f.out;
    ZqBarrier& b = f.b();
    b.barrierMode = c.modeBefore;
    b.backToMain = 1;
    b.loopx.feasPhaseEntries = 7;
    b.loopx.switchCount = 5;
    b.loopx.mode2Iters = b.loopx.mode3Iters = b.loopx.feasPhaseChecks = 4;
    f.zq->drv.restart = 1;
    switchInitialize(f.zq);
    EXPECT_EQ(b.barrierMode, c.modeAfter);
    EXPECT_EQ(f.zq->bev.mode, c.modeAfter);
    EXPECT_EQ(b.loopx.feasPhaseEntries, c.entries);
    EXPECT_EQ(b.loopx.switchCount, c.switchCount);
    EXPECT_EQ(b.loopx.mode2Iters + b.loopx.mode3Iters + b.loopx.feasPhaseChecks, 0);
    EXPECT_EQ(b.backToMain, 0);
    EXPECT_EQ(f.zq->drv.restart, 0);
  }
}

}  // namespace
