/*
 * Tests `FeasibilitySolver`, which looks for a point meeting all rows by moving one variable at a
 * time to its jump value. `initialize` prepares the state; after that a step selects a variable
 * and `do_variable_move` applies its move and corrects the scores of its neighbours. When no move
 * improves, the weights of violated rows grow, which changes the scores and lets the search leave
 * a local minimum. Some tests run `solve` or `solve_test` to the end, others call the steps by
 * hand to look at the state in between. Two models are shared: a covering problem with known
 * solutions and a contradiction that keeps the search going until a limit ends it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "treesearch/heuristics/fjump/fjump_fixture.h"

namespace {

using fjumpfix::Model;
using fjumpfix::Term;
using zoquel::Equal;
using zoquel::FeasibilitySolver;
using zoquel::GreaterEqual;
using zoquel::LessEqual;
using zoquel::LocalSearchParameters;

// `stop` is the request to end the run, and the default doesn't make one. The other two arguments
// are fixed at zero, as the tests don't vary them.
void run(FeasibilitySolver& solver, std::function<bool()> stop = [] { return false; }) {
  solver.solve(stop, [] { return 0.0; }, 0.0);
}

// Binaries x, y, z: x + y + z >= 3, x + y <= 1, z = 0 (six terms). No point
// satisfies all.
void infeasible_binaries(Model& m) {
  // The first row needs all three at 1, which makes x + y = 2 and z = 1 and so breaks both other
  // rows.
  for (int j = 0; j < 3; ++j) m.var(2, 0, 1);
  m.row(GreaterEqual, 3, {{0, 1}, {1, 1}, {2, 1}});
  m.row(LessEqual, 1, {{0, 1}, {1, 1}});
  m.row(Equal, 0, {{2, 1}});
}

// One row per subset and one column per item. Subsets 0, 1 and 2 cover items 0-1, 2-3 and 4-5, so
// an exact partition exists that uses three of the four subsets allowed.
int const kSubsets[8][6] = {{1, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 1, 1}, {1, 0, 1, 0, 0, 0},
                           {0, 1, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 1}, {1, 0, 0, 1, 0, 0}, {0, 1, 1, 0, 0, 1}};

// 6 items by 8 subsets (binaries 0-7), every item covered (exactly once when
// `partition`), at most 4 subsets, plus a general integer g and a continuous
// c on a knapsack row, g linked to subset 0.
void covering(Model& m, bool partition) {
  // The subsets must be added first: the terms below use `s` directly as a variable id, which puts
  // g at 8 and c at 9.
  for (int s = 0; s < 8; ++s) m.var(2, 0, 1, 1.0 + s);
  long long g = m.var(1, 0, 20, 1.0), c = m.var(0, 0, 7.5, 0.0);
  for (int i = 0; i < 6; ++i) {
    std::vector<Term> terms;
    for (int s = 0; s < 8; ++s)
      if (kSubsets[s][i]) terms.push_back({s, 1.0});
    m.row(partition ? Equal : GreaterEqual, 1, terms);
  }
  std::vector<Term> all;
  for (int s = 0; s < 8; ++s) all.push_back({s, 1.0});
  m.row(LessEqual, 4, all);
  // c gives at most 2 * 7.5 = 15 of the 23.5, so g has to be at least 3. The next row limits g to
  // 10 when subset 0 is chosen and to 12 otherwise, so the two rows leave room for a solution.
  m.row(GreaterEqual, 23.5, {{g, 3.0}, {c, 2.0}});
  m.row(LessEqual, 12, {{g, 1.0}, {0, 2.0}});
}

TEST(FjumpSolver, FindsFeasiblePointsOfSmallModels) {
  // Variant 0 goes through `solve` and variant 1 through `solve_test`; both must reach a feasible
  // point from the lower, upper and random starts.
  for (int variant = 0; variant < 2; ++variant)
    for (int start_type : {0, 1, 2}) {
      LocalSearchParameters p;
      p.startType = start_type;
      Model m(p);
      covering(m, false);
      FeasibilitySolver solver(m.p());
      if (variant == 0)
        run(solver);
      else
        solver.solve_test();
      // `best_solution` stays empty when nothing was found, so the size check comes before the
      // entries are read.
      ASSERT_EQ(solver.best_solution.size(), m.p().variables.size()) << variant << " " << start_type << " " << solver.status;
      EXPECT_LE(fjumpfix::max_violation(m.p(), solver.best_solution), 1e-5);
      // Covers the eight binaries and g; c at index 9 is continuous and may be fractional.
      for (size_t j = 0; j < 9; ++j) EXPECT_EQ(solver.best_solution[j], std::round(solver.best_solution[j]));
      // At least one move is needed: with all binaries at 0 no item is covered, and with all at 1
      // eight subsets stand against a limit of four.
      EXPECT_GE(solver.best_objective_step, 1);
      EXPECT_EQ(solver.best_violation_count, 0);
    }
}

// Set partitioning makes the search cycle through many local minima: the
// incrementally kept scores and the good set must match their definition
// after every step and weight update.
TEST(FjumpSolver, ScoresAndTheGoodSetFollowTheirDefinitionAlongARun) {
  Model m;
  covering(m, true);
  zoquel::Problem& p = m.p();
  FeasibilitySolver solver(p);
  // `initialize` is called directly in place of `solve`, so that the loop below can check the
  // state after every single move.
  solver.initialize();
  int step = 0;
  for (; step < 3000 && !p.violated_constraints.empty(); ++step) {
    solver.do_variable_move(solver.select_variable_dynamic());
    for (long long v = 0; v < (long long)p.variables.size(); ++v) {
      // A variable without a computed jump value has no score to compare yet.
      if (!solver.jump_value_computed[v]) continue;
      double const delta = solver.jump_move.moves[v].value - p.values[v];
      double score = 0.0;
      for (auto const& e : p.variables[v].column) {
        zoquel::Constraint const& c = p.constraints[e.constraint_id];
        // The score is the weighted drop in violation if the variable jumps. A row of weight 2
        // whose violation falls from 1 to 0 adds 2, and one that becomes violated by 1 takes its
        // weight away.
        score += c.weight * (c.score(c.lhs + e.coefficient * delta) - c.score(c.lhs));
      }
      // The stored score is built from many small corrections, so rounding errors add up. The
      // tolerance grows with the size of the score for that reason.
      ASSERT_NEAR(solver.jump_move.moves[v].score, score, 1e-9 * std::max(1.0, std::fabs(score)))
          << "step " << step << " variable " << v;
      // Membership needs a strictly positive score; a move that gains nothing isn't good.
      ASSERT_EQ(solver.good_variables.contains(v), solver.jump_move.moves[v].score > 0) << step << " " << v;
    }
  }
  // Shows that the run did pass through weight updates, without which the checks above would cover
  // plain moves alone.
  EXPECT_GT(solver.local_minima, 10);
  EXPECT_TRUE(p.violated_constraints.empty()) << "no partition after " << step << " steps";
}

TEST(FjumpSolver, OneSeedGivesOneRun) {
  auto trace = [](int seed) {
    LocalSearchParameters p;
    p.seed = seed;
    p.startType = 2;
    p.randomGoodProbability = 0.3;  // exercise the random draws
    p.randomViolatedProbability = 0.3;
    p.goodSampleSize = 2;
    Model m(p);
    covering(m, false);
    FeasibilitySolver solver(m.p());
    run(solver);
    // Effort and local minima are compared along with the result, so two runs that reach the same
    // point by different paths would still be told apart.
    return std::make_tuple(solver.best_solution, solver.total_effort, solver.best_objective_step, solver.local_minima);
  };
  EXPECT_EQ(trace(0), trace(0));
  EXPECT_EQ(trace(7), trace(7));
}

TEST(FjumpSolver, FeasibleStartStopsAtStepZeroWithoutAMove) {
  LocalSearchParameters p;
  // The point satisfies the row, as 1 + 2.5 = 3.5 >= 3, and with unit costs it also has objective
  // 3.5.
  p.startPoint = {1.0, 0.0, 2.5};
  Model m(p);
  m.var(1, 0, 3, 1.0);
  m.var(2, 0, 1, 1.0);
  m.var(0, 0, 3, 1.0);
  m.row(GreaterEqual, 3, {{0, 1}, {2, 1}});
  FeasibilitySolver solver(m.p());
  run(solver);
  EXPECT_EQ(solver.best_solution, p.startPoint);
  EXPECT_EQ(solver.best_objective_step, 0);
  EXPECT_EQ(solver.best_objective, 3.5);
  // The status keeps its initial text because the run ends before the first step.
  EXPECT_EQ(solver.status, "The solve was not started.");
  // Setting up the state costs one unit per nonzero, and no move adds to it.
  EXPECT_EQ(solver.total_effort, m.p().nnz);
}

TEST(FjumpSolver, NoIterationsMakesNoStep) {
  LocalSearchParameters p;
  // The model starts infeasible and gets no step, so there is no solution and the values remain at
  // the start point.
  p.maxIterations = 0;
  Model m(p);
  infeasible_binaries(m);
  FeasibilitySolver solver(m.p());
  run(solver);
  EXPECT_TRUE(solver.best_solution.empty());
  EXPECT_EQ(solver.status, "The solve was not started.");
  EXPECT_EQ(m.p().values, (std::vector<double>{0, 0, 0}));
}

// The run whose steps end just after the effort passed 100 * nnz = 600, and
// the one with one step more, which stops on the effort at its last step.
TEST(FjumpSolver, TotalEffortStopsAtTheFirstStepBeginningAboveTheCap) {
  // Returns the status and hands the effort out through the pointer. Since equal settings repeat
  // the same run, calls with different step limits can be read as prefixes of one run.
  auto solve_with = [](int steps, long long* effort) {
    LocalSearchParameters p;
    p.maxIterations = steps;
    Model m(p);
    infeasible_binaries(m);
    EXPECT_EQ(m.p().nnz, 6);
    FeasibilitySolver solver(m.p());
    run(solver);
    *effort = solver.total_effort;
    return solver.status;
  };
  // The loop looks for the smallest step limit at which the effort, and not the step count, ends
  // the run. The bound of 10000 keeps it from going on if that doesn't happen.
  long long effort = 0;
  int steps = 1;
  while (solve_with(steps, &effort) != "total effort too big") ASSERT_LT(++steps, 10000);
  long long before = 0, last = 0;
  // One step less ends on the step count, although the effort has already passed 600. The cap is
  // tested as a step begins, so the step that crosses it is still completed.
  EXPECT_EQ(solve_with(steps - 1, &last), "Reached the maximum number of iteration.");
  solve_with(steps - 2, &before);
  EXPECT_GT(last, 600);
  EXPECT_LE(before, 600);
  // The additional step finds the cap exceeded and stops without moving, so the effort is
  // unchanged.
  EXPECT_EQ(effort, last);
}

TEST(FjumpSolver, BinaryMovesToItsComplementWhateverItsBounds) {
  LocalSearchParameters p;
  p.startPoint = {0.0, 1.0};
  Model m(p);
  m.var(2, 0, 0);  // a binary fixed at 0 still jumps to 1
  m.var(2, 0, 1);
  m.row(LessEqual, 5, {{0, 1}, {1, 1}});
  FeasibilitySolver solver(m.p());
  solver.initialize();
  solver.compute_move(0);
  solver.compute_move(1);
  EXPECT_EQ(solver.jump_move.moves[0].value, 1.0);
  EXPECT_EQ(solver.jump_move.moves[1].value, 0.0);
  // The total is still the cost of the initial setup.
  EXPECT_EQ(solver.total_effort, m.p().nnz);  // no effort for binaries
}

TEST(FjumpSolver, ALoneGoodVariableIsSelected) {
  // The same variable must come out whether the choice is by best score or by a random draw among
  // the good ones.
  for (double good_probability : {0.0, 1.0}) {
    LocalSearchParameters p;
    p.randomGoodProbability = good_probability;
    Model m(p);
    m.var(1, 0, 5);
    m.var(1, 0, 5);
    m.row(GreaterEqual, 2, {{0, 1}});
    FeasibilitySolver solver(m.p());
    solver.initialize();
    solver.compute_move(0);
    // `compute_move` doesn't take the variable out of the update set. If it stayed there, the
    // dynamic selection would meet a variable that is already computed and raise an exception.
    m.p().variables_to_update.clear();
    // The jump from 0 to 2 removes a violation of 2, so variable 0 is good. Variable 1 is in no
    // row and hasn't been computed.
    ASSERT_EQ(solver.good_variables.size(), 1);
    EXPECT_EQ(solver.select_variable_dynamic(), 0);
    EXPECT_EQ(solver.local_minima, 0);
  }
}

TEST(FjumpSolver, LocalMinimumMovesTheVariableOfTheOneTermRow) {
  // x >= 1 is violated at 0, and x + y <= 0 with y fixed at 0 costs as much
  // as it gains: the move of x has score 0.
  Model m;
  long long x = m.var(1, 0, 5), y = m.var(0, 0, 0);
  m.row(GreaterEqual, 1, {{x, 1}});
  m.row(LessEqual, 0, {{x, 1}, {y, 1}});
  FeasibilitySolver solver(m.p());
  solver.initialize();
  // y is in no violated row, so it isn't in the update set and gets its move here. The selection
  // below computes x itself.
  solver.compute_move(y);
  EXPECT_EQ(solver.select_variable_dynamic(), x);
  EXPECT_EQ(solver.local_minima, 1);
  // Only the violated row gains weight, from 1 to 2; the satisfied row stays at 1. From now on the
  // move of x to 1 is worth 2 - 1 = 1.
  EXPECT_EQ(m.p().constraints[0].weight, 2.0);
  EXPECT_EQ(m.p().constraints[1].weight, 1.0);
}

TEST(FjumpSolver, PlainSelectionTakesTheBestSampleOrAnyVariableWithoutViolation) {
  LocalSearchParameters p;
  // Rules out the random draw among good variables, so the first part depends on the scores alone.
  p.randomGoodProbability = 0.0;
  Model m(p);
  m.var(1, 0, 5);
  m.var(1, 0, 5);
  m.row(GreaterEqual, 2, {{0, 1}});
  m.row(GreaterEqual, 4, {{1, 1}});
  FeasibilitySolver solver(m.p());
  solver.initialize();
  solver.compute_move(0);
  solver.compute_move(1);
  EXPECT_EQ(solver.select_variable(), 1);  // score 4 against 2

  // All rows hold at the start, so no violated row can supply a variable and any may be drawn. The
  // call still counts as a local minimum, and the objective weight rises to 1.
  Model feasible(p);
  feasible.var(1, 0, 5, 1.0);
  feasible.var(0, 0, 5, 2.0);
  feasible.row(LessEqual, 3, {{0, 1}, {1, 1}});
  FeasibilitySolver idle(feasible.p());
  idle.initialize();
  long long const v = idle.select_variable();
  EXPECT_TRUE(v == 0 || v == 1);
  EXPECT_EQ(idle.local_minima, 1);
  EXPECT_EQ(idle.objective_weight, 1.0);
}

TEST(FjumpSolver, GrowingWeightsAreRescaledInsteadOfOverflowing) {
  LocalSearchParameters p;
  // An increment that doubles at each local minimum would leave the range of a double after about
  // 1024 of them. The run goes on to 2500, well past that point.
  p.weightUpdateDecay = 0.5;
  // The effort and step limits are set high so that the stop callback ends the run; the model has
  // no solution that could end it sooner.
  p.totalEffortFactor = 2147483647;
  p.maxIterations = 200000;
  Model m(p);
  infeasible_binaries(m);
  FeasibilitySolver solver(m.p());
  ASSERT_NO_THROW(run(solver, [&solver] { return solver.local_minima >= 2500; }));
  EXPECT_EQ(solver.status, "time limit exceeded.");
  EXPECT_GE(solver.local_minima, 2000);
  EXPECT_TRUE(std::isfinite(solver.weight_increment));
  for (auto const& c : m.p().constraints) {
    EXPECT_TRUE(std::isfinite(c.weight));
    // Rescaling must not push a weight down to zero either, or its row would no longer count in
    // any score.
    EXPECT_GT(c.weight, 0.0);
  }
  for (long long j = 0; j < 3; ++j)
    if (solver.jump_value_computed[j]) {
      EXPECT_FALSE(std::isnan(solver.jump_move.moves[j].score));
    }
}

TEST(FjumpSolver, StopsAndTheirStatuses) {
  // `set` changes the parameters before the model is built, and `go` chooses the entry point. All
  // cases share the infeasible model, so no run can end early by finding a solution. The limit
  // texts of `solve` and `solve_test` differ in their first letter.
  struct Case {
    char const* status;
    std::function<void(LocalSearchParameters&)> set;
    std::function<void(FeasibilitySolver&)> go;
  } const cases[] = {
      {"Reached the maximum number of iteration.", [](LocalSearchParameters& p) { p.maxIterations = 5; },
       [](FeasibilitySolver& s) { run(s); }},
      {"callback effort limit exceeded.",
       [](LocalSearchParameters& p) {
         p.callbackEffortInterval = 10;
         p.callbackEffortLimit = 30;
       },
       [](FeasibilitySolver& s) { run(s); }},
      {"time limit exceeded.", [](LocalSearchParameters&) {}, [](FeasibilitySolver& s) { run(s, [] { return true; }); }},
      {"total effort too big", [](LocalSearchParameters&) {}, [](FeasibilitySolver& s) { run(s); }},
      {"Found solution.", [](LocalSearchParameters&) {},
       [](FeasibilitySolver& s) {
         // The point is planted by hand and isn't feasible, so the status follows from
         // `best_solution` being filled and not from a check of the rows.
         s.best_solution = {0, 0, 0};
         s.solve_test();
       }},
      {"Callback effort limit exceeded.", [](LocalSearchParameters&) {},
       [](FeasibilitySolver& s) {
         // The effort is set directly, which reaches the limit without a long run.
         s.total_effort = 100000000;
         s.solve_test();
       }},
  };
  for (Case const& c : cases) {
    LocalSearchParameters p;
    c.set(p);
    Model m(p);
    infeasible_binaries(m);
    FeasibilitySolver solver(m.p());
    c.go(solver);
    EXPECT_EQ(solver.status, c.status);
    // The planted point is the one exception; a run ended by a limit must not leave a solution
    // behind.
    if (std::string(c.status) != "Found solution.") {
      EXPECT_TRUE(solver.best_solution.empty()) << c.status;
    }
  }
}

TEST(FjumpSolver, BrokenContractsRaiseTheirTexts) {
  // `build` fills the model and `act` breaks one rule of the solver. `runtime` tells whether
  // `std::runtime_error` or `std::invalid_argument` is expected.
  struct Case {
    char const* text;
    std::function<void(Model&)> build;
    std::function<void(FeasibilitySolver&)> act;
    bool runtime;
  };
  Case const cases[] = {
      {"Feasibility Jump: No variable in the problem", [](Model&) {}, [](FeasibilitySolver& s) { run(s); }, false},
      {"Variable jump value should not be initialized ", infeasible_binaries,
       [](FeasibilitySolver& s) {
         s.initialize();
         s.jump_value_computed[0] = true;  // variable 0 still waits in the update set
         s.select_variable_dynamic();
       },
       true},
      {"Feasibility Jump: In modifyMove move.score is nan", infeasible_binaries,
       [](FeasibilitySolver& s) {
         s.initialize();
         // Variables 0 and 1 share two rows. Moving 0 therefore corrects the score of 1, which has
         // been computed and then set to NaN.
         s.compute_move(1);
         s.jump_move.moves[1].score = std::nan("");
         s.do_variable_move(0);
       },
       false},
      {"Feasibility Jump: variable selection: good variable set not empty but best variable id is -1",
       infeasible_binaries,
       [](FeasibilitySolver& s) {
         s.initialize();
         s.good_variables.add(2);
         // The only good variable has a score of minus infinity, so it can't beat the starting
         // value of the comparison and no best id is found.
         s.jump_move.moves[2].score = -INFINITY;
         s.select_variable();
       },
       true},
      {"Feasibility Jump: variable selection : violated constraint set is not empty but random constraint chosen give "
       "a wrong variable id",
       [](Model& m) { m.var(1, 0, 4); },
       [](FeasibilitySolver& s) {
         s.initialize();
         s.select_variable_dynamic();  // nothing violated and nothing good
       },
       true},
  };
  for (Case const& c : cases) {
    LocalSearchParameters p;
    // Without random draws the selection compares scores, which the case with the infinite score
    // needs in order to fail.
    p.randomGoodProbability = 0.0;
    Model m(p);
    c.build(m);
    // Built outside the `try`, so the expected exception has to come from `act`. Even for the
    // model without variables, construction itself must succeed.
    FeasibilitySolver solver(m.p());
    try {
      c.act(solver);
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
