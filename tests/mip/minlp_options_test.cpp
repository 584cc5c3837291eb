// The resolution of the automatic mixed-integer options, rule by rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context.h"
#include "mip/minlp_options.h"
#include "mip/mip_models.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

// Resolves the options of model A (loaded, not solved) with the given flags.
void resolve(MipModel& t, int linear, int convex) {
  // The results are written back through pointers into the context's own options, so each test
  // reads them from t.zq->opt afterwards. The node cut limit is the exception and lands in
  // zq->mip.
  ZqOptions& o = t.zq->opt;
  chooseMinlpOptions(t.zq, linear, convex, &o.mip_method, &o.mip_branchrule, &o.mip_selectrule, &o.mip_rounding,
                     &o.mip_rootalg, &o.mip_lpalg, &o.mip_nodealg, &o.mip_heuristic, &o.mip_pseudoinit,
                     &o.mip_knapsack, &o.newpoint, &t.zq->mip.node_cut_limit, &o.mip_mir);
}

// Each row gets a fresh model, because resolve overwrites the fields it reads: a second call on
// the same model would start from values already chosen.
TEST(MinlpOptions, CutFamiliesByStrategy) {
  struct Case {
    int strategy, method, linear, convex, rootalg;
    int mir, clique, zerohalf, liftproject, knapsack, gomory, flowcover, probing;
  };
  // The first five columns are inputs, the other eight the expected families. The first two rows
  // differ only in the method, and only mir follows it: 2 under method 1, 0 under method 4.
  const std::vector<Case> cases = {
      {-1, 1, 1, 1, 0, 2, 0, 0, 0, 2, 1, 2, 1},
      {-1, 4, 1, 1, 0, 0, 0, 0, 0, 2, 1, 2, 1},
      {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1},
      {2, 1, 1, 1, 0, 2, 2, 2, 1, 2, 2, 1, 1},
      // Gomory of a nonlinear model: off for a root algorithm 2 ... 4 or a
      // model not known convex.
      {-1, 1, 0, 1, 1, 2, 0, 0, 0, 2, 1, 2, 1},
      {-1, 1, 0, 1, 4, 2, 0, 0, 0, 2, 0, 2, 1},
      {-1, 1, 0, 0, 1, 2, 0, 0, 0, 2, 0, 2, 1},
  };
  for (const Case& c : cases) {
    MipModel t;
    buildA(t);
    ASSERT_EQ(ZQ_update(t.zq), 0);
    t.intParam("mip_cut_strategy", c.strategy);
    t.intParam("mip_method", c.method);
    t.intParam("mip_rootalg", c.rootalg);
    resolve(t, c.linear, c.convex);
    const ZqOptions& o = t.zq->opt;
    // Both vectors keep the same order, so one comparison covers all eight families and a failure
    // prints them side by side.
    const std::vector<int> got = {o.mip_mir, o.mip_clique, o.mip_zerohalf, o.mip_liftproject, o.mip_knapsack,
                                  o.mip_gomory, o.mip_cut_flowcover, o.mip_cut_probing};
    const std::vector<int> want = {c.mir, c.clique, c.zerohalf, c.liftproject, c.knapsack, c.gomory, c.flowcover,
                                   c.probing};
    EXPECT_EQ(got, want) << "strategy " << c.strategy << " method " << c.method << " linear " << c.linear
                         << " convex " << c.convex << " rootalg " << c.rootalg;
  }
}

TEST(MinlpOptions, HeuristicsMethodsAndRules) {
  struct Case {
    int strategy, milp, method, relaxable, nodeLinear;
    int feaspump, mpec, diving, lns, localsearch, method_out, branchrule, nodealg, outinterval;
  };
  // Method 0 resolves to 1 when mip_relaxable is 1 and to 3 when it is 0, while 2 and 4 are kept.
  // In these rows nodealg follows nodeLinear (1 gives 3, 0 gives 0), and outinterval is 0 just
  // where the resulting method is 1.
  const std::vector<Case> cases = {
      {-1, 1, 0, 1, 1, 0, 0, 0, 0, 1, 1, 2, 3, 0},
      {-1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 2, 3, 0},
      {2, 0, 4, 1, 0, 1, 1, 31, 0, 1, 4, 2, 0, 10},
      {3, 0, 2, 1, 1, 1, 1, 31, 3, 1, 2, 1, 3, 10},
      {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 3, 1, 3, 10},
  };
  for (const Case& c : cases) {
    MipModel t;
    buildA(t);
    ASSERT_EQ(ZQ_update(t.zq), 0);
    // The class flag is set by hand after the update, so the resolution sees the value of the
    // case. With strategy -1 it alone turns feaspump and mpec from 0 to 1.
    t.zq->pclass.is_lp = c.milp;
    t.intParam("mip_heuristic_strategy", c.strategy);
    t.intParam("mip_method", c.method);
    t.intParam("mip_relaxable", c.relaxable);
    resolve(t, c.nodeLinear, 1);
    const ZqOptions& o = t.zq->opt;
    const std::vector<int> got = {o.mip_heuristic_feaspump, o.mip_heuristic_mpec, o.mip_heuristic_diving,
                                  o.mip_heuristic_lns, o.mip_heuristic_localsearch, o.mip_method,
                                  o.mip_branchrule, o.mip_nodealg, o.mip_outinterval};
    const std::vector<int> want = {c.feaspump, c.mpec, c.diving, c.lns, c.localsearch, c.method_out,
                                   c.branchrule, c.nodealg, c.outinterval};
    EXPECT_EQ(got, want) << "strategy " << c.strategy << " milp " << c.milp << " method " << c.method;
    EXPECT_EQ(o.mip_rounding, 3);
    EXPECT_EQ(o.mip_heuristic, 2);
  }
}

// The node cut limit is 5 * mip_cutfactor * m, truncated; a strategy
// outside -1 ... 2 leaves the cut families at -1 with the message.
TEST(MinlpOptions, NodeCutLimitAndStrategyOutOfRange) {
  struct Case {
    double factor;
    int rows;
    int limit;
  };
  // 5 * 0.3 * 7 is 10.5 and truncates to 10, 5 * 1.0 * 2 is exactly 10, and a factor of 0 gives no
  // cuts at all.
  for (const Case& c : {Case{0.3, 7, 10}, Case{1.0, 2, 10}, Case{0.0, 7, 0}}) {
    MipModel t;
    t.addVars(1);
    t.addCons(c.rows);
    EXPECT_EQ(ZQ_set_var_type(t.zq, 0, 1), 0);
    for (int i = 0; i < c.rows; ++i) t.row(i, {{0, 1.0}}, -mip_test::kInf, 5);
    ASSERT_EQ(ZQ_update(t.zq), 0);
    t.dblParam("mip_cutfactor", c.factor);
    resolve(t, 1, 1);
    EXPECT_EQ(t.zq->mip.node_cut_limit, c.limit) << c.factor << " " << c.rows;
  }
  MipModel t;
  buildA(t);
  ASSERT_EQ(ZQ_update(t.zq), 0);
  // The value goes straight into the field, so no parameter setter stands between it and the
  // resolution.
  t.zq->opt.mip_cut_strategy = 5;
  resolve(t, 1, 1);
  EXPECT_EQ(t.zq->opt.mip_clique, -1);
  EXPECT_TRUE(t.has(t.take(), "Zoquel changing mip_clique from AUTO to -1.\n"));
}

}  // namespace
