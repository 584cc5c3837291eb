/*
 * Tests the model behind the local search: its parameter sets, the start values of variables, the
 * adding of rows and the state kept up to date as values change. Variables take their start value
 * when they are added. Once the rows are in, `set_occurence` and `reset_incumbent` prepare the
 * left-hand sides, violated rows and occurrence counts that `set_value` then updates step by step.
 * The tests compare that state with values computed from scratch and check the exceptions raised
 * when the model's rules are broken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "treesearch/heuristics/fjump/fjump_fixture.h"

namespace {

using fjumpfix::Model;
using zoquel::Equal;
using zoquel::GreaterEqual;
using zoquel::LessEqual;
using zoquel::LocalSearchParameters;

constexpr double INF = kZqInfBound;

TEST(FjumpParameters, FourSetsWithOnlyTheStartChanged) {
  // The sets can be built without a context, so a null pointer is enough here.
  auto sets = zoquel::get_local_search_parameters_all(nullptr);
  ASSERT_EQ(sets.size(), 4u);
  struct Expected {
    char const* name;
    int start_type;
    int start_seed;
  } const expected[] = {{"lb", 0, 53}, {"ub", 1, 53}, {"random1", 2, 0}, {"random2", 2, 53}};
  // Fields other than the name, start type and start seed are compared with a default object, so
  // the test still holds when a default changes.
  LocalSearchParameters defaults;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sets[i].name, expected[i].name);
    EXPECT_EQ(sets[i].startType, expected[i].start_type);
    EXPECT_EQ(sets[i].startSeed, expected[i].start_seed);
    EXPECT_EQ(sets[i].maxIterations, defaults.maxIterations);
    EXPECT_EQ(sets[i].totalEffortFactor, defaults.totalEffortFactor);
    EXPECT_EQ(sets[i].violationTolerance, defaults.violationTolerance);
  }
}

TEST(FjumpModel, StartValuesFollowTheStartType) {
  // Type 0 takes the lower bound, or the upper one if the lower is infinite; type 1 tries them the
  // other way round. With both infinite the start is 0. So type 0 on (-inf, -3] starts at -3, and
  // type 1 on [2, inf) at 2.
  struct Case {
    int start_type;
    double lb, ub;
    double expected;
  } const cases[] = {
      {0, -INF, INF, 0.0}, {0, -INF, -3.0, -3.0}, {0, 2.0, 7.0, 2.0},  {1, 2.0, INF, 2.0},
      {1, -4.0, 6.0, 6.0}, {1, -INF, INF, 0.0},   {1, -INF, -5, -5.0},
  };
  for (Case const& c : cases) {
    LocalSearchParameters p;
    p.startType = c.start_type;
    Model m(p);
    m.var(0, c.lb, c.ub);
    EXPECT_EQ(m.p().values[0], c.expected) << c.start_type << " [" << c.lb << ", " << c.ub << "]";
  }
}

TEST(FjumpModel, StartPointIsClampedIntoTheBounds) {
  LocalSearchParameters p;
  // The entries are matched to variables in the order these are added: -2 is raised to 0, 9 is cut
  // to 5, and 1.5 already lies in [0, 5].
  p.startPoint = {-2.0, 9.0, 1.5};
  Model m(p);
  m.var(1, 0, 5);
  m.var(0, 0, 5);
  m.var(0, 0, 5);
  EXPECT_EQ(m.p().values, (std::vector<double>{0.0, 5.0, 1.5}));
}

TEST(FjumpModel, RandomStartsDrawWithinTheCappedRangeAndDependOnTheSeed) {
  // Each call builds its own model, so the draws depend on the seed alone and not on earlier
  // calls.
  auto draw = [](int seed) {
    LocalSearchParameters p;
    p.startType = 2;
    p.startSeed = seed;
    Model m(p);
    // The bounds reach to 5e8 on either side, but the draw is expected to stay within 1e7 of zero,
    // which shows the cap at work.
    for (int i = 0; i < 20; ++i) m.var(1, -5e8, 5e8);
    m.var(0, 1.0, 3.0);
    m.var(2, 0.0, 1.0);
    return m.p().values;
  };
  std::vector<double> a = draw(0), b = draw(53);
  for (int i = 0; i < 20; ++i) {
    EXPECT_GE(a[i], -1e7);
    EXPECT_LE(a[i], 1e7);
    EXPECT_EQ(a[i], std::floor(a[i]));
  }
  EXPECT_GE(a[20], 1.0);
  EXPECT_LE(a[20], 3.0);
  EXPECT_TRUE(a[21] == 0.0 || a[21] == 1.0);
  // The whole vectors are compared: another seed must change at least one value, and the same seed
  // must change none.
  EXPECT_NE(a, b);
  EXPECT_EQ(a, draw(0));
}

// Bounds of a random model: crossed, or with no integer between them; the
// draw must neither hang nor leave an integer range that has values.
TEST(FjumpModel, RandomStartsOfIntegersWithFractionalOrCrossedBounds) {
  LocalSearchParameters p;
  p.startType = 2;
  p.startSeed = 7;
  Model m(p);
  m.var(1, 2.5, 3.5);   // only 3
  m.var(1, 0.5, 0.2);   // crossed
  m.var(1, 2.2, 2.8);   // no integer
  m.var(0, 4.0, 1.0);   // crossed, continuous
  m.var(1, -0.5, 0.5);  // only 0
  // Where there is a value to draw, it is the single integer in range: 3 in [2.5, 3.5] and 0 in
  // [-0.5, 0.5]. In the other three cases the lower bound is kept as it is, even the fractional
  // 2.2 of an integer variable.
  EXPECT_EQ(m.p().values, (std::vector<double>{3.0, 0.5, 2.2, 4.0, 0.0}));
}

TEST(FjumpModel, RowsWithTermsAndTheRelaxationOfContinuousVariables) {
  LocalSearchParameters p;
  Model m(p);
  // x is an integer in [0, 4] and y is continuous in [1, 3]. The relaxation below removes just y
  // from the rows.
  long long x = m.var(1, 0, 4), y = m.var(0, 1, 3);
  // Repeated coefficients are the caller's; the row keeps them.
  long long k = m.p().add_constraint(LessEqual, 5.0, {x, y}, {1.0, 2.0});
  EXPECT_EQ(k, 0);
  EXPECT_EQ(m.p().nnz, 2);
  EXPECT_EQ(m.p().variables[y].column.size(), 1u);
  // A row given without terms isn't stored and returns -1 in place of a row id.
  EXPECT_EQ(m.p().add_constraint(LessEqual, 5.0, {}, {}), -1);

  // The problem refers to the parameters held by the model, so the switch affects rows added from
  // here on. The row added before keeps both its terms.
  m.parameters->relaxContinuous = true;
  // y moves to its most favourable bound: lb for a positive coefficient in <=.
  k = m.p().add_constraint(LessEqual, 5.0, {x, y}, {1.0, 2.0});
  // y contributes at least 2 * 1, which moves to the right-hand side: 5 - 2 = 3, leaving x <= 3.
  EXPECT_EQ(m.p().constraints[k].rhs, 3.0);
  EXPECT_EQ(m.p().constraints[k].row.size(), 1u);
  // In a >= row a negative coefficient also favours the lower bound: -2 * 1 is the largest
  // contribution of y, so the right-hand side becomes 5 + 2 = 7.
  k = m.p().add_constraint(GreaterEqual, 5.0, {x, y}, {1.0, -2.0});
  EXPECT_EQ(m.p().constraints[k].rhs, 7.0);
  size_t rows = m.p().constraints.size();
  // A relaxed equality becomes two rows, since each direction may want a different bound of y. One
  // id can't name both, so the call returns 2147483647, and the rows are found by position,
  // starting at the old row count.
  EXPECT_EQ(m.p().add_constraint(Equal, 5.0, {x, y}, {1.0, 1.0}), 2147483647);
  ASSERT_EQ(m.p().constraints.size(), rows + 2);
  EXPECT_EQ(m.p().constraints[rows].type, GreaterEqual);
  EXPECT_EQ(m.p().constraints[rows + 1].type, LessEqual);
  // Only continuous terms: nothing is added; the verdict says whether the empty row holds.
  EXPECT_EQ(m.p().add_constraint(LessEqual, 5.0, {y}, {1.0}), 2147483647);
  // With y at its lower bound 1 the row asks for 1 <= 0.5, which can't hold, so the verdict is the
  // negative one. The call before it asks for 1 <= 5 and the next one, with y at 3, for 3 >= 1;
  // both hold.
  EXPECT_EQ(m.p().add_constraint(LessEqual, 0.5, {y}, {1.0}), -2147483648LL);
  EXPECT_EQ(m.p().add_constraint(GreaterEqual, 1.0, {y}, {1.0}), 2147483647);
}

TEST(FjumpModel, ResetOnAFeasibleStartLeavesNothingToDo) {
  Model m;
  // x starts at its lower bound 1 and y at 0, which meets the first two rows exactly.
  long long x = m.var(1, 1, 4), y = m.var(0, 0, 3);
  m.row(GreaterEqual, 1.0, {{x, 1}, {y, 1}});
  m.row(Equal, 1.0, {{x, 1}});
  // The row is missed by 1e-6 and must still count as satisfied, so its variable isn't queued for
  // an update.
  m.row(LessEqual, 1.0 - 1e-6, {{x, 1}});  // within the tolerance
  m.p().set_occurence(2);
  m.p().reset_incumbent();
  EXPECT_TRUE(m.p().violated_constraints.empty());
  EXPECT_TRUE(m.p().variables_to_update.empty());
  EXPECT_EQ(m.p().occurrences.size(), 0);
}

// After every move the incremental quantities equal the ones recomputed from scratch.
TEST(FjumpModel, SetValueKeepsLeftHandSidesViolationsAndOccurrences) {
  Model m;
  long long x = m.var(1, 0, 5, 2.0), y = m.var(1, 0, 5, -1.0), z = m.var(0, 0, 5, 0.5);
  m.row(GreaterEqual, 4.0, {{x, 1}, {y, 2}});
  m.row(LessEqual, 3.0, {{x, 1}, {z, 1}});
  m.row(Equal, 2.0, {{y, 1}, {z, -1}});
  zoquel::Problem& p = m.p();
  p.set_occurence(3);
  p.reset_incumbent();
  // With all moves marked as computed, `set_value` reports changes through the callback and
  // doesn't queue variables.
  std::vector<bool> computed(3, true);
  int calls = 0;
  auto count = [&calls](zoquel::LhsModification const&) { ++calls; };
  struct Step {
    long long var;
    double value;
  } const steps[] = {{y, 2.0}, {x, 4.0}, {z, 1.0}, {x, 0.0}, {y, 0.0}, {z, 5.0}};
  // After y = 2 all three rows hold. The step x = 4 then breaks row 1, as 4 + 0 > 3, so x and z
  // each occur in one violated row and y in none.
  for (Step const& s : steps) {
    unsigned long effort = p.set_value(s.var, s.value, computed, count);
    unsigned long expected_effort = 0;
    // The effort of a move is the total length of the rows that contain the variable. Here each
    // variable is in two rows of two terms, which gives 4 per step.
    for (auto const& e : p.variables[s.var].column) expected_effort += p.constraints[e.constraint_id].row.size();
    EXPECT_EQ(effort, expected_effort);
    double objective = 0.0;
    for (int j = 0; j < 3; ++j) objective += p.variables[j].cost * p.values[j];
    EXPECT_NEAR(p.objective, objective, 1e-12);
    std::vector<long long> occurrences(3, 0);
    for (long long k = 0; k < 3; ++k) {
      zoquel::Constraint const& c = p.constraints[k];
      // Asking for the left-hand side with variable 0 at its present value changes nothing, so the
      // call serves as a fresh computation to hold against the stored `lhs`.
      EXPECT_NEAR(c.lhs, p.get_modified_left_hand_side(k, 0, p.values[0]), 1e-12);
      // `score` is the negated violation, hence the minus sign. The limit of 1e-5 has to agree
      // with the default tolerance of the model.
      bool violated = -c.score(c.lhs) > 1e-5;
      // `violated_index` is the row's position in the violated list, or -1 for a satisfied row.
      // The check must be an `ASSERT`, because the index is used right after it.
      ASSERT_EQ(c.violated_index != -1, violated) << k;
      if (violated) {
        EXPECT_EQ(p.violated_constraints[c.violated_index], k);
        for (auto const& t : c.row) ++occurrences[t.variable_id];
      }
    }
    for (int j = 0; j < 3; ++j) EXPECT_EQ(p.occurrences.get(j), occurrences[j]) << j;
  }
  EXPECT_EQ(calls, 2 * 6);  // every changed row has one other term
}

TEST(FjumpModel, RowsThatBecomeViolatedQueueTheirUncomputedVariables) {
  Model m;
  long long x = m.var(1, 0, 5), y = m.var(1, 0, 5), z = m.var(1, 0, 5);
  m.row(LessEqual, 3.0, {{x, 1}, {y, 1}, {z, 1}});
  m.p().set_occurence(3);
  m.p().reset_incumbent();
  // Only y counts as computed. Moving x to 4 breaks the row by 1: x and z still need a jump value
  // and are queued, while y has one that must be corrected and is passed to the callback instead.
  std::vector<bool> computed = {false, true, false};
  std::vector<long long> modified;
  m.p().set_value(x, 4.0, computed, [&](zoquel::LhsModification const& mod) { modified.push_back(mod.variable_id); });
  EXPECT_TRUE(m.p().variables_to_update.contains(x));
  EXPECT_FALSE(m.p().variables_to_update.contains(y));
  EXPECT_TRUE(m.p().variables_to_update.contains(z));
  EXPECT_EQ(modified, std::vector<long long>{y});
}

TEST(FjumpModel, BrokenContractsRaiseTheirTexts) {
  struct Case {
    char const* text;
    std::function<void(Model&)> act;
    // Tells which exception type is expected. `std::invalid_argument` and `std::runtime_error`
    // don't derive from each other, so each one reaches its own handler below.
    bool runtime;
  };
  // Captured by reference in the cases below, so it has to outlive the table.
  std::vector<bool> computed(2, false);
  auto noop = [](zoquel::LhsModification const&) {};
  Case const cases[] = {
      {"add_contraint in the local search: the number of variable and coefficient do not match in constraint",
       [](Model& m) { m.p().add_constraint(LessEqual, 1.0, {0, 1}, {1.0}); }, false},
      {"Wrong constraint id when adding a single variable inside the constraint",
       [](Model& m) { m.p().add_variable_to_constraint(0, 1.0, 7); }, false},
      {"Wrong variable id when adding a single variable inside the constraint",
       [](Model& m) { m.p().add_variable_to_constraint(2, 1.0, 0); }, false},
      {"Occurence of a variable is greater than the number of constraints of the variables",
       [&](Model& m) {
         m.p().occurrences.set(0, 2);  // x is in one row
         // The value stays at 0, yet the call still compares the occurrence count with the column
         // and must raise.
         m.p().set_value(0, 0.0, computed, noop);
       },
       true},
      {"Occurence of a variable is greater than the number of violated constraints.",
       [&](Model& m) {
         m.p().occurrences.set(1, 2);  // y is in two rows, one of them violated
         m.p().set_value(0, 0.0, computed, noop);
       },
       true},
  };
  for (Case const& c : cases) {
    // A fresh model per case, because the cases leave counts or rows in a broken state. At the
    // start point 0 the first row is violated and the second holds, which the occurrence cases
    // depend on.
    Model m;
    m.var(1, 0, 5);
    m.var(1, 0, 5);
    m.row(GreaterEqual, 1.0, {{0, 1}, {1, 1}});
    m.row(LessEqual, 5.0, {{1, 1}});
    m.p().set_occurence(2);
    m.p().reset_incumbent();
    try {
      c.act(m);
      ADD_FAILURE() << "no exception: " << c.text;
    } catch (std::invalid_argument const& e) {
      EXPECT_FALSE(c.runtime);
      EXPECT_EQ(std::string(e.what()), c.text);
    } catch (std::runtime_error const& e) {
      EXPECT_TRUE(c.runtime);
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
}

}  // namespace
