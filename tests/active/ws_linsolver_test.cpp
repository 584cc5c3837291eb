// Controls and factor arrays of the working-set linear solvers, as a solve
// of an LP leaves them and as its first factorisation would make them (the
// workspaces live until the next solve's reset).
#include <gtest/gtest.h>

#include <algorithm>

#include "active/active_block.h"
#include "active/lp_model_util.h"
#include "active/ws_linsolver.h"
#include "linalg/linsys_work.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;

TEST(WorkingSetSolver, ControlsAndFactorArraysOfEachCode) {
  struct Case {
    const char* linsolver;
    double pivottol;
    int code;
  };
  const Case cases[] = {
      {"hybrid", 0.0, 4},  // small models take MA27
      {"ma27", 1e-4, 4},
      {"ma57", 0.0, 5},
      {"mklpardiso", 1e-8, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linsolver);
    lp_test::Solver s(lp_test::twoByTwo());
    s.setChar("linsolver", c.linsolver);
    s.setDouble("linsolver_pivottol", c.pivottol);
    ASSERT_EQ(s.solve(), 0) << s.log();
    ZQ_context* zq = s.zq();
    ASSERT_NE(zq->act, nullptr);
    EXPECT_EQ(zq->act->aug_solver, c.code);
    const ZqLinSysWork* w = zq->tail.linsys[kLinsysAugActive - 1];
    ASSERT_NE(w, nullptr);
    // Algorithm 3 has no KKT system.
    EXPECT_EQ(zq->tail.linsys[kLinsysKktActive - 1], nullptr);
    const int64_t order = zq->act->sys_order, count = zq->act->aug_nnz;
    const int64_t kk = 3 * order + 1 + 2 * count;
    // The LP solver alone solved the LP: no factor array was made. The
    // first factorisation of the system makes them at the pass's sizes.
    EXPECT_EQ(w->keep, nullptr);
    EXPECT_EQ(w->la, 0);
    slqpSolverArraysAtFactor(zq, kLinsysAugActive);
    switch (c.code) {
      case 4:
        EXPECT_EQ(w->icntl[0], 0);
        EXPECT_EQ(w->icntl[1], 0);
        EXPECT_EQ(w->cntl[0], std::max(c.pivottol, kEps));
        EXPECT_EQ(w->lkeep, 3 * order);
        EXPECT_EQ(w->liwork, 2 * order);
        EXPECT_EQ(w->liw, std::max<int64_t>(100000, kk + kk / 2));
        EXPECT_EQ(w->la, std::max<int64_t>(100000, kk));
        break;
      case 5:
        EXPECT_EQ(w->icntl[0], -1);
        EXPECT_EQ(w->icntl[1], -1);
        EXPECT_EQ(w->icntl[5], 2);
        EXPECT_EQ(w->icntl[7], 1);
        EXPECT_EQ(w->icntl[14], 0);
        EXPECT_EQ(w->icntl[15], 0);
        EXPECT_EQ(w->cntl[0], 0.0);  // the pivot tolerance as given
        EXPECT_EQ(w->lkeep, 2 * count + 42 + 6 * order);
        EXPECT_EQ(w->liwork, 5 * order);
        break;
      case 6: {
        const int64_t* iparm = w->pardiso.iparm;
        const std::pair<int, int64_t> expected[] = {{1, 1}, {2, 2}, {10, 12}, {11, 0}, {13, 1},
                                                    {21, 3}, {24, 0}, {25, 1}, {60, 0}};
        for (const auto& [k, v] : expected) EXPECT_EQ(iparm[k - 1], v) << "iparm(" << k << ")";
        EXPECT_EQ(w->keep, nullptr);  // no MA27/MA57 factor arrays
        break;
      }
    }
  }
}

}  // namespace
