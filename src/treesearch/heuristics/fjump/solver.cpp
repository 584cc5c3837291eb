/*
 * Runs a local search that keeps a cached jump value and score for the variables and moves one
 * variable per step. The solve loops call initialize first, then alternate select_variable_dynamic
 * and do_variable_move. A move goes through Problem::set_value, which reports changed rows to
 * modify_move so that cached scores are patched instead of rebuilt. The set good_variables
 * collects variables with a positive score, and when a selection finds none, update_weights
 * changes the landscape. All steps add to total_effort, which the loops compare with their limits.
 */
#include "treesearch/heuristics/fjump/solver.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "treesearch/framework/machine_global_data.h"

namespace zoquel {

namespace {

// Weights, the objective weight and the increment are scaled down once one
// of them passes this, well before a product of two of them can overflow.
constexpr double kWeightRescaleThreshold = 1e300;
// One common factor for all weights keeps the signs and the order of the scores: 1e300 becomes
// 1e280, and a weight half as large stays half as large.
constexpr double kWeightRescaleFactor = 1e-20;

// A NaN score becomes minus infinity, so it ranks below every real score and cannot enter the good
// set.
double finite_or_minus_infinity(double s) { return std::isnan(s) ? -INFINITY : s; }

}  // namespace

// The move table and the good set are sized from the model here, so all variables must be in it
// before the solver is built. The solver keeps a reference, so the model must outlive it. The seed
// fixes the sequence of random draws.
FeasibilitySolver::FeasibilitySolver(Problem& model)
    : verbosity(model.parameters->verbosity),
      problem(model),
      jump_move(model),
      good_variables((long long)model.variables.size()),
      generator((std::mt19937_64::result_type)model.parameters->seed) {
  problem.set_occurence((long long)problem.variables.size());
}

// Scales a 64-bit draw to the unit interval; a draw of 2^63 gives 0.5.
double FeasibilitySolver::draw_unit() { return (double)generator() * 0x1p-64; }

// Each row adds its weight times the change in its own score. With coefficient 2, delta 3 and a
// left-hand side of 4, the row is compared at 10 and at 4. The jump value must already be set,
// since delta is taken from it.
double FeasibilitySolver::score_of(long long j) const {
  Variable const& var = problem.variables[j];
  double const delta = jump_move.moves[j].value - problem.values[j];
  double score = objective_weight * var.cost * delta;
  for (ConstraintCoeffId const& entry : var.column) {
    Constraint const& c = problem.constraints[entry.constraint_id];
    score += c.weight * (c.score(c.lhs + entry.coefficient * delta) - c.score(c.lhs));
  }
  return score;
}

void FeasibilitySolver::compute_move(long long j) {
  Variable const& var = problem.variables[j];
  // A binary has only one other value, so the flip needs no search over its rows and adds no
  // effort.
  if (var.type == 2) {
    jump_move.moves[j].value = 1.0 - problem.values[j];
  } else {
    jump_move.update_value(j);
    total_effort += (long long)var.column.size();
  }
  // The order matters: score_of reads the value set above, and update_good_moves reads the score
  // set here.
  jump_move.moves[j].score = score_of(j);
  update_good_moves(j);
  jump_value_computed[j] = true;
}

std::pair<double, double> FeasibilitySolver::get_best_move(long long j) const {
  Move const& m = jump_move.moves[j];
  // A score of minus infinity or NaN fails this test and yields the current value, which means no
  // move.
  if (m.score > -INFINITY) return {m.value, m.score};
  return {problem.values[j], -INFINITY};
}

double FeasibilitySolver::update_good_moves(long long j) {
  double const s = finite_or_minus_infinity(jump_move.moves[j].score);
  // A score of exactly 0 brings no gain, so it takes the variable out of the set.
  if (s > 0)
    good_variables.add(j);
  else
    good_variables.remove(j);
  return s;
}

void FeasibilitySolver::initialize() {
  problem.reset_incumbent();
  if (problem.variables.empty()) throw std::invalid_argument("Feasibility Jump: No variable in the problem");
  total_effort += problem.nnz;
  good_variables.clear();
  jump_value_computed.insert(jump_value_computed.end(), problem.variables.size(), false);
}

// Replaces one row's share of a cached score after that row's left-hand side has changed, which
// spares a pass over the whole column. With old_lhs 4, new_lhs 6 and d = 3, it takes away
// c.score(7) - c.score(4) and adds c.score(9) - c.score(6), times the weight. The variable's own
// value and jump value must be unchanged since the score was built.
void FeasibilitySolver::modify_move(LhsModification const& m) {
  Move& move = jump_move.moves[m.variable_id];
  double const x = problem.values[m.variable_id];
  if (std::isnan(move.value)) std::cout << "Move value is nan" << std::endl;
  Constraint const& c = problem.constraints[m.constraint_id];
  double const d = m.coefficient * (move.value - x);
  move.score += ((c.score(m.new_lhs + d) - c.score(m.new_lhs)) - (c.score(m.old_lhs + d) - c.score(m.old_lhs))) *
                c.weight;
  // A NaN would survive every later addition to this score, so the run stops here and prints the
  // values that led to it.
  if (std::isnan(move.score)) {
    std::printf("Modifying move for var %lld \n", m.variable_id);
    std::printf(" old lhs %f, new lhs%f\n", m.old_lhs, m.new_lhs);
    std::printf(" old mod lhs %f, new mod lhs%f\n", m.old_lhs + d, m.new_lhs + d);
    std::printf(" current value %f, move value%f\n", x, move.value);
    throw std::invalid_argument("Feasibility Jump: In modifyMove move.score is nan");
  }
  update_good_moves(m.variable_id);
}

void FeasibilitySolver::do_variable_move(long long j) {
  // A variable without a usable score is set to the value it already has.
  double const target = jump_move.moves[j].score > -INFINITY ? jump_move.moves[j].value : problem.values[j];
  total_effort += (long long)problem.set_value(j, target, jump_value_computed,
                                               [this](LhsModification const& m) { modify_move(m); });
  // The variable now sits on its old jump value, so it needs a new value and score from scratch.
  compute_move(j);
  // compute_move has marked j as computed, and select_variable_dynamic throws when it meets a
  // computed variable in this set.
  problem.variables_to_update.remove(j);
}

// Brings all weights and the increment back into range together. The cached scores still carry the
// old scale, so every move is rebuilt afterwards.
void FeasibilitySolver::rescale_weights() {
  weight_increment *= kWeightRescaleFactor;
  objective_weight *= kWeightRescaleFactor;
  for (Constraint& c : problem.constraints) c.weight *= kWeightRescaleFactor;
  total_effort += (long long)problem.constraints.size();
  for (long long j = 0; j < (long long)problem.variables.size(); ++j) compute_move(j);
  // Every move is computed now: nothing may wait for a first computation.
  problem.variables_to_update.clear();
}

// Raises the weights at a local minimum: the objective's when no row is violated, otherwise that
// of each violated row. Cached scores are patched with the increment alone, while the jump values
// stay as they were.
void FeasibilitySolver::update_weights() {
  if (verbosity > 2) std::cout << "Reached a local minimum." << std::endl;
  local_minima += 1;
  bool overflow = false;
  long long const n = (long long)problem.variables.size();
  if (problem.violated_constraints.empty()) {
    objective_weight += weight_increment;
    overflow = objective_weight > kWeightRescaleThreshold;
    // Only the objective weight has changed, so each score shifts by the increment times the cost
    // of its move.
    for (long long j = 0; j < n; ++j)
      jump_move.moves[j].score += problem.variables[j].cost * weight_increment *
                                  (jump_move.moves[j].value - problem.values[j]);
    total_effort += n;
  } else {
    for (long long k : problem.violated_constraints) {
      Constraint& c = problem.constraints[k];
      c.weight += weight_increment;
      total_effort += 2 * (long long)c.row.size();
      overflow = overflow || c.weight > kWeightRescaleThreshold;
      for (ConstraintLinearStruct const& term : c.row) {
        long long const v = term.variable_id;
        double const delta = jump_move.moves[v].value - problem.values[v];
        // Matches what score_of would add for the larger weight, since the row's left-hand side
        // and the jump value are the same as before.
        jump_move.moves[v].score += (c.score(c.lhs + term.coefficient * delta) - c.score(c.lhs)) * weight_increment;
        update_good_moves(v);
      }
    }
  }
  // A decay below 1 makes later increments larger: with 0.5 they run 1, 2, 4. Recent violations
  // then outweigh old ones, and the increment itself can pass the threshold, hence the test below.
  weight_increment /= problem.parameters->weightUpdateDecay;
  overflow = overflow || weight_increment > kWeightRescaleThreshold;
  if (overflow) rescale_weights();
}

// Looks for a positive score among the good variables and those still waiting for a first
// computation. If there is none, it raises the weights and takes a variable from a random violated
// row, even one whose score is negative.
long long FeasibilitySolver::select_variable_dynamic() {
  double best = -kZqInfBound;
  long long chosen = -1;
  LocalSearchParameters const& p = *problem.parameters;
  auto consider = [&](long long v) {
    double const s = finite_or_minus_infinity(jump_move.moves[v].score);
    // The strict comparison keeps the first of equal scores.
    if (s > best) {
      best = s;
      chosen = v;
    }
  };
  long long const g = good_variables.size();
  if (g > 0) {
    // This early return leaves variables_to_update as it is; the waiting variables are handled by
    // a later call.
    if (draw_unit() < p.randomGoodProbability) {
      std::uniform_int_distribution<int> pick(0, (int)(g - 1));
      return good_variables[pick(generator)];
    }
    long long const sample = sample_good_variables();
    for (long long i = 0; i < sample; ++i) consider(good_variables[i]);
  }
  optimizationtools::IndexedSet& update = problem.variables_to_update;
  for (long long i = 0; i < update.size(); ++i) {
    long long const v = update[i];
    if (jump_value_computed[v]) throw std::runtime_error("Variable jump value should not be initialized ");
    compute_move(v);
    consider(v);
  }
  // All entries are computed now, so leaving them in the set would trigger the throw above on the
  // next call.
  update.clear();
  if (best > 0) {
    if (chosen == -1) throw std::runtime_error(" Wrong variable_id ");
    return chosen;
  }

  update_weights();
  if (problem.violated_constraints.empty())
    throw std::runtime_error(
        "Feasibility Jump: variable selection : violated constraint set is not empty but random constraint chosen "
        "give a wrong variable id");
  std::uniform_int_distribution<int> pick_row(0, (int)problem.violated_constraints.size() - 1);
  long long const k = problem.violated_constraints[pick_row(generator)];
  Constraint const& c = problem.constraints[k];
  if (draw_unit() < p.randomViolatedProbability) {
    std::uniform_int_distribution<int> pick_term(0, (int)c.row.size() - 1);
    long long const v = c.row[pick_term(generator)].variable_id;
    // Without this, do_variable_move would use a jump value that was never worked out.
    if (!jump_value_computed[v]) compute_move(v);
    return v;
  }
  // Forgets the candidates from outside the row. A leftover best of -1 would otherwise hide a row
  // whose best score is -3.
  best = -kZqInfBound;
  chosen = -1;
  for (ConstraintLinearStruct const& term : c.row) {
    // The weights have just changed, so the best jump value may have too; update_weights patched
    // only the scores.
    compute_move(term.variable_id);
    consider(term.variable_id);
  }
  if (chosen == -1) {
    throw std::runtime_error(
        "Feasibility Jump: variable selection : violated constraint set is not empty but random constraint chosen "
        "give a wrong variable id");
  }
  return chosen;
}

long long FeasibilitySolver::sample_good_variables() {
  long long const g = good_variables.size();
  long long const sample = std::min(g, problem.parameters->goodSampleSize);
  // Drawing from i upwards keeps earlier picks in place: with g = 5 and a sample of 2, place 0
  // swaps with one of 0 to 4 and place 1 with one of 1 to 4. A sample of the whole set needs no
  // shuffle.
  if (sample < g) {
    for (long long i = 0; i < sample; ++i) {
      std::uniform_int_distribution<long long> pick(i, g - 1);
      good_variables.swap_positions(i, pick(generator));
    }
  }
  total_effort += sample;
  return sample;
}

// Differs from select_variable_dynamic in that it ignores variables_to_update and takes the best
// sampled good variable without a further test.
long long FeasibilitySolver::select_variable() {
  double best = -kZqInfBound;
  long long chosen = -1;
  LocalSearchParameters const& p = *problem.parameters;
  long long const g = good_variables.size();
  if (g > 0) {
    if (draw_unit() < p.randomGoodProbability) {
      std::uniform_int_distribution<int> pick(0, (int)(g - 1));
      return good_variables[pick(generator)];
    }
    long long const sample = sample_good_variables();
    for (long long i = 0; i < sample; ++i) {
      long long const v = good_variables[i];
      double const s = finite_or_minus_infinity(jump_move.moves[v].score);
      if (s > best) {
        best = s;
        chosen = v;
      }
    }
    if (chosen == -1)
      throw std::runtime_error(
          "Feasibility Jump: variable selection: good variable set not empty but best variable id is -1");
    return chosen;
  }
  update_weights();
  // With no violated row to draw from, any variable may be picked, each with equal probability.
  if (problem.violated_constraints.empty()) {
    std::uniform_int_distribution<int> pick(0, (int)problem.variables.size() - 1);
    return pick(generator);
  }
  std::uniform_int_distribution<int> pick_row(0, (int)problem.violated_constraints.size() - 1);
  long long const k = problem.violated_constraints[pick_row(generator)];
  Constraint const& c = problem.constraints[k];
  if (draw_unit() < p.randomViolatedProbability) {
    std::uniform_int_distribution<int> pick_term(0, (int)c.row.size() - 1);
    return c.row[pick_term(generator)].variable_id;
  }
  for (ConstraintLinearStruct const& term : c.row) {
    compute_move(term.variable_id);
    double const s = finite_or_minus_infinity(jump_move.moves[term.variable_id].score);
    if (s > best) {
      best = s;
      chosen = term.variable_id;
    }
  }
  if (chosen == -1) {
    throw std::runtime_error(
        "Feasibility Jump: variable selection : violated constraint set is not empty but random constraint chosen "
        "give a wrong variable id");
  }
  return chosen;
}

// The lambdas hold the machine by reference, which is enough because they are used only during
// this call.
void FeasibilitySolver::solve(treesearch::AbstractMachineGlobalData& machine, double start_time) {
  solve([&machine] { return machine.needs_to_end(); }, [&machine] { return machine.get_elapsed_time(); },
        start_time);
}

void FeasibilitySolver::solve(std::function<bool()> const& needs_to_end,
                              std::function<double()> const& elapsed_time, double start_time) {
  LocalSearchParameters const& p = *problem.parameters;
  if (verbosity >= 1) {
    std::printf(
        "Feasibility Jump: starting solve. weightUpdateDecay = %g, relaxContinuous = %d, number of iterations = %d  "
        "\n",
        p.weightUpdateDecay, p.relaxContinuous ? 1 : 0, p.maxIterations);
    std::printf("\n");
    std::printf("starting jump value computation at time = %f \n", elapsed_time() - start_time);
  }
  initialize();
  if (verbosity >= 1) std::printf("starting search computation at time = %f  \n", elapsed_time() - start_time);
  // initialize has already spent nnz of this budget. With nnz 1000 and a factor of 100 the cap is
  // 100000, and 1000 of it is gone before the first step.
  long long const effort_cap = problem.nnz * (long long)p.totalEffortFactor;
  for (int step = 0; step < p.maxIterations; ++step) {
    if (total_effort > effort_cap) {
      if (verbosity >= 1)
        std::printf("Feasibility Jump: quitting because total effort %lld > 100 * nnz at step %d \n", total_effort,
                    step);
      status = "total effort too big";
      break;
    }
    // The stall limit is tested only once per interval of effort, so a run can overshoot it. With
    // the last improvement at 1000 and a limit of 2000, a test at 3200 sees 2200 and stops.
    if (total_effort - effort_at_last_callback > p.callbackEffortInterval) {
      effort_at_last_callback = total_effort;
      effort_since_improvement = total_effort - effort_at_last_improvement;
      if (effort_since_improvement > p.callbackEffortLimit) {
        if (verbosity >= 1)
          std::printf("Feasibility Jump: quitting because effort %lld > %lld at step %d \n", effort_since_improvement,
                      p.callbackEffortLimit, step);
        status = "callback effort limit exceeded.";
        break;
      }
    }
    if (needs_to_end()) {
      if (verbosity >= 1)
        std::printf("Feasibility Jump: Time limit exceeded at step %d over %i iterations \n", step, p.maxIterations);
      status = "time limit exceeded.";
      break;
    }
    long long const q = (long long)problem.violated_constraints.size();
    // Only a new lowest count restarts the stall measure; equalling the old one does not.
    if (q < best_violation_count) {
      effort_at_last_improvement = total_effort;
      best_violation_count = q;
      best_violation_step = step;
    }
    if (q == 0 && problem.objective < best_objective) {
      effort_at_last_improvement = effort_at_last_callback = total_effort;
      effort_since_improvement = 0;
      best_objective = problem.objective;
      best_objective_step = step;
      if (verbosity >= 1) std::printf("Found solution of objetive %f at step %d \n", problem.objective, step);
      best_solution = problem.values;
      break;
    }
    if (verbosity >= 3) {
      std::printf("Selection of Variable at step %d \n", step);
      std::printf("Number of violated constraints = %lld \n", q);
      std::printf("current objective  = %f \n", problem.objective);
      std::printf("\n");
    }
    long long const j = select_variable_dynamic();
    do_variable_move(j);
    status = "Reached the maximum number of iteration.";
  }
  if (verbosity >= 2) {
    std::printf("best step for score = %i \n", best_violation_step);
    std::printf("bestscore = %lld \n", best_violation_count);
    std::printf("best step for objective = %i \n", best_objective_step);
    std::printf("best objective= %f\n", best_objective);
  }
}

void FeasibilitySolver::solve_test() {
  LocalSearchParameters const& p = *problem.parameters;
  if (verbosity >= 1) {
    std::printf(
        "Feasibility Jump: starting solve. weightUpdateDecay = %g, relaxContinuous = %d, number of iterations = %d  "
        "\n",
        p.weightUpdateDecay, p.relaxContinuous ? 1 : 0, p.maxIterations);
    std::printf("\n");
  }
  initialize();
  constexpr long long kTestEffortCap = 100000000;
  for (int step = 0; step < p.maxIterations; ++step) {
    // initialize does not clear best_solution, so a solver that already holds a point stops here
    // at step 0.
    if (best_solution.size() == problem.variables.size()) {
      std::printf("Feasibility Jump: Quitting because found one feasible solution  at step %d.", step);
      status = "Found solution.";
      break;
    }
    // This loop never advances effort_at_last_callback, so on a new solver the difference is the
    // total effort.
    if (total_effort - effort_at_last_callback > kTestEffortCap) {
      std::printf("Feasibility Jump: TotalEffort %lld exceeded callback_effort %lld at step %d. \n", total_effort,
                  kTestEffortCap, step);
      status = "Callback effort limit exceeded.";
      break;
    }
    long long const q = (long long)problem.violated_constraints.size();
    if (q < best_violation_count) {
      effort_at_last_improvement = total_effort;
      best_violation_count = q;
      best_violation_step = step;
    }
    if (q == 0 && problem.objective < best_objective) {
      best_objective = problem.objective;
      best_objective_step = step;
      best_solution = problem.values;
      problem.update_current_objective();
      break;
    }
    if (verbosity >= 2) {
      std::printf("Selection of Variable at step %d \n", step);
      std::printf("Number of violated constraints = %lld \n", q);
      std::printf("current objective  = %f \n", problem.objective);
      std::printf("\n");
    }
    long long const j = select_variable_dynamic();
    do_variable_move(j);
  }
  if (verbosity >= 1) {
    std::printf("best step for score = %i \n", best_violation_step);
    std::printf("bestscore = %lld \n", best_violation_count);
    std::printf("best step for objective = %i \n", best_objective_step);
    std::printf("best objective= %f\n", best_objective);
  }
}

}  // namespace zoquel
