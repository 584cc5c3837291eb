// Builders of small jump models for the local-search tests.
#pragma once

#include <memory>
#include <vector>

#include "treesearch/heuristics/fjump/problem.h"
#include "treesearch/heuristics/fjump/solver.h"

namespace fjumpfix {

struct Term {
  long long variable;
  double coefficient;
};

// A model and the parameter set it reads, kept together.
struct Model {
  explicit Model(zoquel::LocalSearchParameters p = {}) : parameters(std::make_unique<zoquel::LocalSearchParameters>(p)) {
    problem = std::make_unique<zoquel::Problem>(*parameters);
  }
  long long var(int type, double lb, double ub, double cost = 0.0) { return problem->add_variable(type, lb, ub, cost); }
  long long row(zoquel::RowType type, double rhs, std::vector<Term> const& terms) {
    long long k = problem->add_constraint(type, rhs);
    for (Term const& t : terms) problem->add_variable_to_constraint(t.variable, t.coefficient, k);
    return k;
  }
  zoquel::Problem& p() { return *problem; }

  std::unique_ptr<zoquel::LocalSearchParameters> parameters;
  std::unique_ptr<zoquel::Problem> problem;
};

// Largest violation of a row at the point x.
inline double max_violation(zoquel::Problem const& p, std::vector<double> const& x) {
  double worst = 0.0;
  for (zoquel::Constraint const& c : p.constraints) {
    double lhs = 0.0;
    for (auto const& t : c.row) lhs += t.coefficient * x[t.variable_id];
    worst = std::max(worst, -c.score(lhs));
  }
  return worst;
}

}  // namespace fjumpfix
