// Rounding functions and rules: ties, tolerances, bounds, trivial points,
// parity, line and coefficient steps, and the rules that give no point.
#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <string>
#include <vector>

#include "treesearch/heuristics/heuristics_fixture.h"
#include "treesearch/heuristics/rounding.h"

namespace {

using heurfix::Model;
using heurfix::Row;
using Point = std::vector<double>;
using RoundX = std::function<Point(ZQ_context*, double const*)>;

// Rounds points of small hand-made models and compares the resulting vectors exactly, where an
// empty vector stands for a rule that gives no point. One table of closures covers single
// functions and rules, and one list of wrappers drives functions with differing argument lists
// through the same out-of-bounds point. The last test swaps failing evaluators into a seam that is
// not tied to any model, so it has to put the defaults back before it rounds again.
constexpr double kInf = 1e30;

// Every public function that rounds a point x (y = x + 0.25 for the line
// searches), by name.
std::vector<std::pair<char const*, RoundX>> everyRoundingOfX() {
  // Adapts a function of two points to the one-point signature. The function pointer is captured
  // by value, so the returned closure stays valid after this helper has returned.
  auto withY = [](Point (*f)(ZQ_context*, double const*, double const*)) {
    return [f](ZQ_context* c, double const* x) {
      Point y(x, x + c->app_n);
      for (double& v : y) v += 0.25;
      return f(c, x, y.data());
    };
  };
  // The names serve only as trace labels. The two lambdas bind the threshold at 0 so that these
  // functions fit the common signature.
  return {
      {"down", zoquel::round_point_down},
      {"up", zoquel::round_point_up},
      {"fractional", zoquel::round_point_fractional},
      {"fractional up 0", [](ZQ_context* c, double const* x) { return zoquel::round_point_fractional_up(c, x, 0); }},
      {"fractional down 0",
       [](ZQ_context* c, double const* x) { return zoquel::round_point_fractional_down(c, x, 0); }},
      {"coefficient", zoquel::round_point_coefficient},
      {"fractional coefficient", zoquel::round_point_fractional_coefficient},
      {"parity", zoquel::round_point_random},
      {"fractional parity", zoquel::round_point_fractional_random},
      {"line search", withY(zoquel::round_point_line_search)},
      {"line search fractional coefficient", withY(zoquel::round_point_line_search_fractional_coefficient)},
  };
}

// The closure is run late, inside the loop, so that a failure is reported under the name of its
// case. Closures refer to the models of the test, which must outlive the table.
struct Case {
  char const* name;
  std::function<Point()> run;
  Point expected;
};

TEST(Rounding, TableOfCases) {
  Model wide({0, 0, 0}, {10, 10, 10}, {1, 1, 1});
  Model narrow({1, 1}, {5, 5}, {1, 1});
  // The second variable allows neither 0 nor 1, so both constant trivial points are lifted to its
  // lower bound 2, while the first is fixed at 0 in each of them.
  Model trivial({0, 2, -3}, {0, 5, 0.5}, {0, 1, 0});
  // With five variables, the expected result shows that the direction does not follow the index
  // alone: 1.5 at index 1 goes up to 2, but 3.5 at index 3 goes down to 3. The integral entries 1
  // and 2 stay as they are.
  Model parity({0, 0, 0, 0, 0}, {10, 10, 10, 10, 10}, {1, 1, 1, 1, 1});
  // At x = 4.3 the row 2x >= 8.6 is tight, and only rounding up keeps it: 2 * 5 = 10 holds, 2 * 4
  // = 8 does not. The next model turns the row around, so the same x must go to 4.
  Model above({0}, {10}, {1}, {Row{8.6, kInf, {0}, {2.0}}});
  Model below({0}, {10}, {1}, {Row{-kInf, 8.6, {0}, {2.0}}});
  Model free({0}, {10}, {1});
  // x >= 2.3 is active at 2.3: the coefficient step rounds x up.
  Model active({0}, {10}, {1}, {Row{2.3, kInf, {0}, {1.0}}});

  // The down case expects 2 from 2.999999999, so no tolerance may pull the value to 3 first. In
  // the rule 14 cases x stays at 2.3: a gap of 0.2 to y leaves the choice to the tight row, which
  // gives 3, and a gap of 0.7 gives 2. Rules 9 and 10 have tags but yield no point here, as does
  // 15, which has no tag.
  std::vector<Case> cases = {
      {"ties to even, nearest below", [&] { Point x{2.5, 3.5, 2.4999}; return zoquel::round_point_fractional(wide.zq, x.data()); },
       {2, 4, 2}},
      {"ties to even under an upward rounding mode",
       [&] {
         Point x{2.5, 3.5, 2.4999};
         // The mode holds for the whole thread. A rounding that obeyed it would turn 2.5 and
         // 2.4999 into 3 instead of 2.
         std::fesetround(FE_UPWARD);
         Point r = zoquel::round_point_fractional(wide.zq, x.data());
         // Restored before returning, or the remaining cases would be computed in upward mode too.
         std::fesetround(FE_TONEAREST);
         return r;
       },
       {2, 4, 2}},
      {"2.999999999 down", [&] { Point x{2.999999999, 0, 0}; return zoquel::round_point_down(wide.zq, x.data()); }, {2, 0, 0}},
      {"2.999999999 up", [&] { Point x{2.999999999, 0, 0}; return zoquel::round_point_up(wide.zq, x.data()); }, {3, 0, 0}},
      {"2.999999999 fractional",
       [&] { Point x{2.999999999, 0, 0}; return zoquel::round_point_fractional(wide.zq, x.data()); }, {3, 0, 0}},
      {"fractional up at threshold 0 and 0.5",
       [&] {
         // The fractional parts are about 0.3 and 0.45: above threshold 0, so the values go up to
         // 3 and 6, but below 0.5, so they go down to 2 and 5. The integral 7.0 stays in both.
         Point x{2.3, 5.45, 7.0};
         Point a = zoquel::round_point_fractional_up(wide.zq, x.data(), 0.0);
         Point b = zoquel::round_point_fractional_up(wide.zq, x.data(), 0.5);
         a.insert(a.end(), b.begin(), b.end());
         return a;
       },
       {3, 6, 7, 2, 5, 7}},
      {"trivial point 1", [&] { return zoquel::trivial_point_1(trivial.zq); }, {0, 2, 1}},
      {"trivial point 0", [&] { return zoquel::trivial_point_0(trivial.zq); }, {0, 2, 0}},
      {"trivial bounds",
       [&] {
         Point a = zoquel::trivial_point_lower_bound(trivial.zq);
         Point b = zoquel::trivial_point_upper_bound(trivial.zq);
         a.insert(a.end(), b.begin(), b.end());
         return a;
       },
       {0, 2, -3, 0, 5, 1}},
      {"parity on unrounded 1, 3, 4: up, down, up",
       [&] { Point x{1, 1.5, 2, 3.5, 4.5}; return zoquel::round_point_random(parity.zq, x.data()); }, {1, 2, 2, 3, 5}},
      {"coefficient, 2x >= 8.6 active", [&] { Point x{4.3}; return zoquel::round_point_coefficient(above.zq, x.data()); }, {5}},
      {"coefficient, 2x <= 8.6 active", [&] { Point x{4.3}; return zoquel::round_point_coefficient(below.zq, x.data()); }, {4}},
      {"coefficient without rows", [&] { Point x{4.3}; return zoquel::round_point_coefficient(free.zq, x.data()); }, {4}},
      {"rule 14, y = 2.5: the coefficient step decides",
       [&] { Point x{2.3}, y{2.5}; return zoquel::round_point_by_rule(active.zq, 14, x.data(), y.data()); }, {3}},
      {"rule 14, y = 3.0: the line step rounds down",
       [&] { Point x{2.3}, y{3.0}; return zoquel::round_point_by_rule(active.zq, 14, x.data(), y.data()); }, {2}},
      {"rule 9", [&] { Point x{4.3}; return zoquel::round_point_by_rule(free.zq, 9, x.data(), x.data()); }, {}},
      {"rule 10", [&] { Point x{4.3}; return zoquel::round_point_by_rule(free.zq, 10, x.data(), x.data()); }, {}},
      {"rule 15", [&] { Point x{4.3}; return zoquel::round_point_by_rule(free.zq, 15, x.data(), x.data()); }, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }

  // Outside the bounds by more than the tolerance: back to the nearest bound,
  // by every function that rounds x.
  for (auto const& [name, f] : everyRoundingOfX()) {
    SCOPED_TRACE(name);
    // Each entry is 0.0001 outside [1, 5]. Plain rounding down would give 0 for the first and
    // plain rounding up 6 for the second.
    Point x{0.9999, 5.0001};
    EXPECT_EQ(f(narrow.zq, x.data()), (Point{1, 5}));
  }

  // A model without variables has no point, for every rule.
  Model empty({}, {}, {});
  for (int rule = 0; rule <= 14; ++rule) {
    SCOPED_TRACE(rule);
    EXPECT_TRUE(zoquel::round_point_by_rule(empty.zq, rule, nullptr, nullptr).empty());
  }
}

TEST(Rounding, TagsOfTheRules) {
  // The position in this array is the rule number, so the order matters.
  char const* const tags[] = {"TRV0", "TRV1", "TRVL", "TRVU", "DRDG", "URDG", "FRDG", "CRDG",
                              "LRDG", "PRDG", "GRDG", "RRDG", "FCRD", "FRRD", "LFCR"};
  for (int rule = 0; rule <= 14; ++rule) EXPECT_EQ(zoquel::rounding_rule_tag(rule), tags[rule]);
  EXPECT_EQ(zoquel::rounding_rule_tag(15), "");
  EXPECT_EQ(zoquel::rounding_rule_tag(-1), "");
}

// Has the signature of the values slot it is assigned to. It writes none of its outputs, so the
// caller's buffers keep what they held.
int failValues(ZQ_context*, int, const double*, const double*, double*, double*, double*, double*, double*, double*,
               void*) {
  return -502;
}
int failDerivatives(ZQ_context*, double*, double*, double*, double*, double*, double*, double*, double*, void*) {
  return -1;
}

// A failed evaluation leaves no point: the integers the coefficient step
// should round would otherwise hold 0.0, outside [2, 10] here.
TEST(Rounding, FailedEvaluationOfTheCoefficientStepGivesNoPoint) {
  Model m({2, 2}, {10, 10}, {1, 0}, {Row{6.0, kInf, {0, 1}, {1.0, 1.0}}});
  Point x{4.3, 2.0}, y{4.4, 2.0};
  // Each pass starts from a fresh copy of the defaults, so exactly one of the two evaluators fails
  // at a time.
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    zoquel::RoundingEvaluators e = zoquel::default_rounding_evaluators();
    if (which == 0)
      e.values = failValues;
    else
      e.derivatives = failDerivatives;
    // The seam keeps a pointer to this local, so it must be reset before the pass ends.
    zoquel::rounding_evaluators_seam().store(&e);
    for (int rule : {7, 12, 14}) {
      SCOPED_TRACE(rule);
      EXPECT_TRUE(zoquel::round_point_by_rule(m.zq, rule, x.data(), y.data()).empty());
    }
    // The step itself reports the code and rounds nothing.
    RoundedPoint rp(2);
    EXPECT_NE(round_point_coefficient(m.zq, x.data(), rp), 0);
    EXPECT_EQ(rp.rounded, (std::vector<unsigned char>{0, 0}));
    zoquel::rounding_evaluators_seam().store(&zoquel::default_rounding_evaluators());
    // With the defaults back the same input gives a point again: 4.3 goes to 4, and 4 + 2 = 6
    // still meets the row.
    EXPECT_EQ(zoquel::round_point_by_rule(m.zq, 7, x.data(), y.data()), (Point{4, 2}));
  }
}

}  // namespace
