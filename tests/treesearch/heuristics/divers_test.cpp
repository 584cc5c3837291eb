// The four divers' values and scores at a small point.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/context.h"
#include "treesearch/heuristics/divers.h"
#include "treesearch/heuristics/heuristics_fixture.h"

namespace {

using Point = std::vector<double>;

// Three integers in [0, 10] at x = (2.3, 2.7, 4.5), minimised.
struct At {
  At() : model({0, 0, 0}, {10, 10, 10}, {1, 1, 1}) { std::copy_n(Point{2.3, 2.7, 4.5}.data(), 3, model.zq->app_x); }
  heurfix::Model model;
};

// The guide's 3 lies above 2.3 and its 1 below 2.7, hence 3 and 2. The score 1.0 is the distance
// from the value 2 to the guide's 1.
TEST(Divers, GuidedGoesTowardTheGuide) {
  At at;
  Point const g = {3, 1, 4.5};
  zoquel::GuidedDiver d(at.model.zq, g.data());
  EXPECT_EQ(d.value(0), 3.0);
  EXPECT_EQ(d.value(1), 2.0);
  EXPECT_EQ(d.value(2), 5.0);  // a tie goes up
  EXPECT_EQ(d.score(1, 2.0), 1.0);
}

TEST(Divers, VectorlengthFollowsTheGradientBySense) {
  At at;
  Point const grad = {1, -1, 0};
  zoquel::VectorlengthDiver d(at.model.zq, grad.data(), {3, 0, 1});
  EXPECT_EQ(d.value(0), 2.0);
  EXPECT_EQ(d.value(1), 3.0);
  EXPECT_EQ(d.value(2), 5.0);
  // Moving 2.3 to 2 changes the objective by -0.3 at gradient 1; the divisor is the variable's
  // count 3 plus 1.
  EXPECT_NEAR(d.score(0, 2.0), (-0.3 + 1e-5) / 4, 1e-12);
  // The diver was built before this call, so the flipped values show that it reads the sense on
  // each call.
  ASSERT_EQ(ZQ_set_obj_goal(at.model.zq, ZQL_OBJGOAL_MAXIMIZE), 0);
  EXPECT_EQ(d.value(0), 3.0);
  EXPECT_EQ(d.value(1), 2.0);
}

// The smaller count decides: 1 against 2 goes up, 3 against 1 goes down.
TEST(Divers, CoefficientByCounts) {
  At at;
  zoquel::CoefficientDiver d(at.model.zq, {1, 3, 2}, {2, 1, 2});
  EXPECT_EQ(d.value(0), 3.0);
  EXPECT_EQ(d.value(1), 2.0);
  EXPECT_EQ(d.value(2), 4.0);  // equal counts go down
  EXPECT_EQ(d.score(1, 2.0), 1.0);
}

TEST(Divers, LineSearchAwayFromTheReference) {
  At at;
  Point const g = {3, 2, 4.5};
  zoquel::LineSearchDiver d(at.model.zq, g.data());
  EXPECT_EQ(d.value(0), 2.0);
  EXPECT_EQ(d.value(1), 3.0);
  EXPECT_EQ(d.value(2), 4.0);  // equal: nearest, ties to even
  // The distance from 2.3 to 2 over the distance from 2.3 to the reference 3. At x2 that divisor
  // is 0, hence infinity.
  EXPECT_NEAR(d.score(0, 2.0), 0.3 / 0.7, 1e-12);
  EXPECT_EQ(d.score(2, 4.0), std::numeric_limits<double>::infinity());
}

}  // namespace
