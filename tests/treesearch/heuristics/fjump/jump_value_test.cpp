/*
 * Tests how `JumpMove::update_value` picks the value a variable should jump to. The helper
 * `jump_value` builds a one-off model, sets the start point, computes the rows' state and returns
 * the value chosen for variable 0 with the others held still. The expected values follow from the
 * summed violation of the rows as a function of that single variable, with a preference for
 * leaving the current value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "treesearch/heuristics/fjump/fjump_fixture.h"

namespace {

using fjumpfix::Model;
using fjumpfix::Term;
using zoquel::Equal;
using zoquel::GreaterEqual;
using zoquel::LessEqual;

// Rows are held as plain data so the case table can describe them before a model exists.
struct Row {
  zoquel::RowType type;
  double rhs;
  std::vector<Term> terms;
};

// Jump value of variable 0 with the others at their start values.
double jump_value(int type, double lb, double ub, double x, std::vector<double> const& others,
                  std::vector<Row> const& rows) {
  // The start point has to be complete before the `Model` is built, because `Model` copies the
  // parameters and variables take their start value as they are added.
  zoquel::LocalSearchParameters p;
  p.startPoint = {x};
  for (double v : others) p.startPoint.push_back(v);
  Model m(p);
  m.var(type, lb, ub);
  // The other variables get no finite bounds, so their start values aren't clamped. The loop needs
  // only their number, as the values already sit in the start point.
  for (double v : others) m.var(0, -kZqInfBound, kZqInfBound), (void)v;
  for (Row const& r : rows) m.row(r.type, r.rhs, r.terms);
  // The occurrence table is sized once all variables are there, and then `reset_incumbent`
  // computes the row state from the start values. `update_value` works from that state.
  m.p().set_occurence((long long)m.p().variables.size());
  m.p().reset_incumbent();
  zoquel::JumpMove move(m.p());
  move.update_value(0);
  return move.moves[0].value;
}

TEST(FjumpJumpValue, MinimisesTheWeightedViolationPreferringAnotherValue) {
  constexpr double INF = kZqInfBound;
  // `x` is the start value of variable 0 and `others` those of variables 1 and up. In the first
  // case x + 3 <= 5 holds on [0, 2], and the smallest value, 0, is taken. For 2x = 3 over
  // integers, 1 and 2 both miss by 1 and the smaller wins. In the last case x = 8 leaves a
  // violation of 6, while x = 2 leaves 6 + 12 = 18.
  struct Case {
    char const* what;
    int type;
    double lb, ub, x;
    std::vector<double> others;
    std::vector<Row> rows;
    double expected;
  } const cases[] = {
      {"continuous, smallest satisfying value", 0, 0, 10, 4, {3.0}, {{LessEqual, 5, {{0, 1}, {1, 1}}}}, 0.0},
      {"integer, rounded up into x >= 1.5", 1, 0, 5, 0, {}, {{GreaterEqual, 3, {{0, 2}}}}, 2.0},
      {"integer, equality between integers", 1, 0, 5, 0, {}, {{Equal, 3, {{0, 2}}}}, 1.0},
      {"satisfied at the current value: next breakpoint", 1, 0, 5, 0, {}, {{LessEqual, 0, {{0, 1}}}}, 5.0},
      {"no row, free: keeps its value", 0, -INF, INF, 7.5, {}, {}, 7.5},
      {"free, two rows: costs stay finite without a lower bound", 0, -INF, INF, 0, {},
       {{GreaterEqual, 3, {{0, 1}}}, {GreaterEqual, 1, {{0, 1}}}}, 3.0},
      {"free, ranged by two rows: the smallest satisfying value", 1, -INF, INF, 9, {},
       {{GreaterEqual, 2, {{0, 1}}}, {LessEqual, 4, {{0, 1}}}, {GreaterEqual, -6, {{0, -1}}}}, 2.0},
      {"negative coefficient: smallest of x <= -2", 0, -10, 10, 0, {}, {{GreaterEqual, 4, {{0, -2}}}}, -10.0},
      {"two rows pulling apart: the heavier side", 1, 0, 10, 5, {},
       {{GreaterEqual, 8, {{0, 1}}}, {GreaterEqual, 16, {{0, 2}}}, {LessEqual, 2, {{0, 1}}}}, 8.0},
  };
  for (Case const& c : cases) EXPECT_EQ(jump_value(c.type, c.lb, c.ub, c.x, c.others, c.rows), c.expected) << c.what;
}

TEST(FjumpJumpValue, NanResultRaises) {
  // NaN bounds with no rows leave no usable candidate, so the NaN reaches the final check on the
  // jump value.
  double const nan = std::nan("");
  try {
    jump_value(0, nan, nan, 0.0, {}, {});
    ADD_FAILURE() << "no exception";
  } catch (std::invalid_argument const& e) {
    EXPECT_STREQ(e.what(), "Feasibility Jump: jump value computed is NAN.");
  }
}

}  // namespace
