/*
 * Builds and maintains the local search's model, storing every coefficient twice, in its row and
 * in its variable's column, so that a move can go from a variable to its rows and on to their
 * other variables. Variables come first, since whole rows look up their types and append to their
 * columns. Then set_occurence sizes the per-variable containers, and reset_incumbent derives
 * left-hand sides, violated rows and counts from the current point. From there set_value updates
 * the same state incrementally.
 */
#include "treesearch/heuristics/fjump/problem.h"

#include <algorithm>
#include <cmath>

#include "runtime/numeric.h"

namespace zoquel {

// Only the address of params is kept, so the caller's object must outlive the problem.
Problem::Problem(LocalSearchParameters const& params) : parameters(&params), generator(5489u) {
  if (params.startType == 2) generator.seed((std::mt19937::result_type)params.startSeed);
}

long long Problem::add_variable(int type, double lb, double ub, double cost) {
  long long index = (long long)variables.size();
  variables.push_back(Variable{type, lb, ub, cost, {}});
  double start;
  LocalSearchParameters const& p = *parameters;
  if (!p.startPoint.empty()) {
    // A given start point needs an entry for every variable, in the order they are added; values
    // outside the bounds are clamped.
    double const given = p.startPoint[index];
    start = given < lb ? lb : (given > ub ? ub : given);
  } else if (p.startType == 0) {
    // Without a lower bound the start is the point nearest 0: an upper bound of -3 gives -3, one
    // of 5 gives 0.
    start = lb > -kZqInfBound ? lb : (ub < 0 ? ub : 0.0);
  } else if (p.startType == 1) {
    start = ub < kZqInfBound ? ub : (lb > 0 ? lb : 0.0);
  } else {
    // The cap of ten million keeps the integer range within int for the casts below.
    double lo = std::max(lb, -10000000.0), hi = std::min(ub, 10000000.0);
    if (type == 1 || type == 2) {
      // The integers inside the bounds; crossed bounds or bounds without an
      // integer between them start at the lower bound.
      double const first = std::ceil(lo), last = std::floor(hi);
      if (first <= last) {
        std::uniform_int_distribution<int> draw((int)first, (int)last);
        start = draw(generator);
      } else {
        start = lo;
      }
    } else if (!(lo <= hi)) {
      start = lo;
    } else {
      // Two separate statements fix the order of the draws. r2 supplies the high 32 bits of the
      // fraction: r2 = 2147483648 with r1 = 0 gives u = 0.5.
      double r1 = generator();
      double r2 = generator();
      double u = (r1 + r2 * 4294967296.0) * 0x1p-64;
      start = lo + (hi - lo) * u;
    }
  }
  values.push_back(start);
  return index;
}

// Opens a row without terms, to be filled through add_variable_to_constraint.
long long Problem::add_constraint(RowType type, double rhs) {
  long long index = (long long)constraints.size();
  constraints.push_back(Constraint{type, rhs, {}, 1.0, -1, 0.0});
  return index;
}

long long Problem::add_constraint(RowType type, double rhs, std::vector<long long> const& vars,
                                  std::vector<double> const& coefficients) {
  if (vars.size() != coefficients.size())
    throw std::invalid_argument(
        "add_contraint in the local search: the number of variable and coefficient do not match in constraint");
  if (vars.empty()) return -1;
  bool relax = parameters->relaxContinuous;
  // Relaxing a continuous term needs a direction, so an equality holding one is added as two
  // inequalities, each relaxed on its own.
  if (relax && type == Equal) {
    bool has_continuous = false;
    for (long long j : vars) has_continuous = has_continuous || variables[j].type == 0;
    if (has_continuous) {
      add_constraint(GreaterEqual, rhs, vars, coefficients);
      add_constraint(LessEqual, rhs, vars, coefficients);
      return 2147483647;
    }
  }
  std::vector<ConstraintLinearStruct> kept;
  for (size_t t = 0; t < vars.size(); ++t) {
    long long j = vars[t];
    double a = coefficients[t];
    if (relax && variables[j].type == 0) {
      // The continuous term moves to the right-hand side at the bound that loosens the row most: x
      // + 2y <= 10 with y in [1, 4] becomes x <= 8.
      if (type == LessEqual)
        rhs -= a * (a >= 0 ? variables[j].lb : variables[j].ub);
      else if (type == GreaterEqual)
        rhs -= a * (a >= 0 ? variables[j].ub : variables[j].lb);
      continue;
    }
    kept.push_back({j, a});
  }
  if (kept.empty()) {
    // No terms remain, so the row compares 0 with what is left of rhs.
    double tol = parameters->equalityTolerance;
    bool satisfied = type == LessEqual      ? rhs + tol >= 0
                     : type == GreaterEqual ? rhs <= tol
                                            : equalFloats(0.0, rhs, tol) != 0;
    return satisfied ? 2147483647 : -2147483648LL;
  }
  long long index = (long long)constraints.size();
  // The columns and nnz have to be updated before kept is moved into the new row.
  for (ConstraintLinearStruct const& term : kept) variables[term.variable_id].column.push_back({index, term.coefficient});
  nnz += (long long)kept.size();
  constraints.push_back(Constraint{type, rhs, std::move(kept), 1.0, -1, 0.0});
  return index;
}

void Problem::add_variable_to_constraint(long long variable, double coefficient, long long constraint) {
  if (constraint < 0 || constraint >= (long long)constraints.size())
    throw std::invalid_argument("Wrong constraint id when adding a single variable inside the constraint");
  if (variable < 0 || variable >= (long long)variables.size())
    throw std::invalid_argument("Wrong variable id when adding a single variable inside the constraint");
  constraints[constraint].row.push_back({variable, coefficient});
  variables[variable].column.push_back({constraint, coefficient});
  ++nnz;
}

// Must run before reset_incumbent, with n at least the number of variables, because both
// containers are indexed by variable id.
void Problem::set_occurence(long long n) {
  occurrences = optimizationtools::IndexedMap<long long>(n, 0);
  variables_to_update = optimizationtools::IndexedSet(n);
}

// Recomputes everything from values, which also drops rounding error gathered by set_value. The
// occurrence counts are added to those already present, so they need to start from zero.
void Problem::reset_incumbent() {
  update_current_objective();
  violated_constraints.clear();
  for (long long k = 0; k < (long long)constraints.size(); ++k) {
    Constraint& c = constraints[k];
    if (c.row.empty()) {
      // Equal sides make an empty row count as satisfied for every row type.
      c.lhs = c.rhs;
    } else {
      double lhs = 0.0;
      for (ConstraintLinearStruct const& term : c.row) lhs += term.coefficient * values[term.variable_id];
      c.lhs = lhs;
    }
    if (is_violated(c, c.lhs)) {
      // Records the row's position in the list, which set_value uses to remove it in constant time
      // by swapping with the last entry.
      c.violated_index = (long long)violated_constraints.size();
      violated_constraints.push_back(k);
      for (ConstraintLinearStruct const& term : c.row) {
        variables_to_update.add(term.variable_id);
        occurrences.set(term.variable_id, occurrences.get(term.variable_id) + 1);
      }
    } else {
      c.violated_index = -1;
    }
  }
}

void Problem::update_current_objective() {
  double sum = 0.0;
  for (size_t j = 0; j < variables.size(); ++j) sum += variables[j].cost * values[j];
  objective = sum;
}

// Sums the whole row afresh with one value replaced, leaving the stored lhs and the point
// untouched.
double Problem::get_modified_left_hand_side(long long constraint, long long variable, double value) const {
  double sum = 0.0;
  for (ConstraintLinearStruct const& term : constraints[constraint].row)
    sum += term.coefficient * (term.variable_id == variable ? value : values[term.variable_id]);
  return sum;
}

// set_value calls this for each term of a changed row, so a count that has drifted from the rows
// stops the search with an exception.
void Problem::check_occurrences(long long u) const {
  long long o = occurrences.get(u);
  if (o > (long long)variables[u].column.size())
    throw std::runtime_error("Occurence of a variable is greater than the number of constraints of the variables");
  if (o > (long long)violated_constraints.size())
    throw std::runtime_error("Occurence of a variable is greater than the number of violated constraints.");
}

}  // namespace zoquel
