// The Feasibility Jump engine: a weighted local search on the jump model.
// Each step moves one variable to its jump value, the value that minimises
// the weighted violation of its rows; at a local minimum the weights of the
// violated rows grow and a variable of a random violated row moves. The
// search ends at the first point that violates no row; effort, iteration and
// time limits end it earlier with an empty best_solution.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "treesearch/heuristics/fjump/indexed.h"
#include "treesearch/heuristics/fjump/problem.h"

namespace treesearch {
class AbstractMachineGlobalData;
}

namespace zoquel {

struct Move {
  double value = 0.0;
  double score = 0.0;
};

class JumpMove {
 public:
  explicit JumpMove(Problem& problem) : moves(problem.variables.size()), problem(&problem) {}

  // Sets moves[j].value to the value within j's bounds that minimises the
  // weighted violation of j's rows, preferring one other than the current
  // value; leaves the score alone.
  void update_value(long long j);

  std::vector<Move> moves;
  std::vector<std::pair<double, double>> breakpoints;
  Problem* problem;
};

class FeasibilitySolver {
 public:
  explicit FeasibilitySolver(Problem& problem);

  // The search inside the tree search: stops on the machine's stop test;
  // start_time (machine elapsed time at the run's start) only feeds the
  // debug lines.
  void solve(treesearch::AbstractMachineGlobalData& machine, double start_time);
  // The same search with the stop test and clock given directly.
  void solve(std::function<bool()> const& needs_to_end, std::function<double()> const& elapsed_time,
             double start_time);
  // A stand-alone variant without machine data (total effort capped at
  // 100000000, recomputes the objective of the point it keeps).
  void solve_test();

  long long select_variable_dynamic();
  long long select_variable();
  // Moves a uniform random sample of the good set to its first places (a
  // partial shuffle), counts it in the effort and returns its size.
  long long sample_good_variables();
  std::pair<double, double> get_best_move(long long j) const;
  void initialize();
  double update_good_moves(long long j);
  void update_weights();
  void do_variable_move(long long j);
  // Jump value (1 - x for a binary) and score of j from scratch.
  void compute_move(long long j);

  int verbosity;
  Problem& problem;
  JumpMove jump_move;
  std::vector<bool> jump_value_computed;
  std::vector<double> best_solution;
  optimizationtools::IndexedSet good_variables;
  std::mt19937_64 generator;
  double best_objective = kZqInfBound;
  double objective_weight = 0.0;
  long long best_violation_count = 2147483647;
  long long effort_at_last_callback = 0;
  long long effort_at_last_improvement = 0;
  long long total_effort = 0;
  long long effort_since_improvement = 0;
  int best_violation_step = -1;
  int best_objective_step = -1;
  double weight_increment = 1.0;
  long long local_minima = 0;
  std::string status = "The solve was not started.";

 private:
  double draw_unit();
  double score_of(long long j) const;
  void modify_move(LhsModification const& m);
  void rescale_weights();
};

}  // namespace zoquel
