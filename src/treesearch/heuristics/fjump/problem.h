// The local search's own copy of a mixed-integer linear model: variables with
// their columns, rows with incrementally kept left-hand sides and weights,
// the current point, the violated rows, and per variable the number of
// violated rows holding it. After reset_incumbent only set_value changes the
// point, in time proportional to the rows it touches.
#pragma once

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/bounds.h"
#include "treesearch/heuristics/fjump/indexed.h"
#include "treesearch/heuristics/fjump/parameters.h"
#include "treesearch/search/task_base.h"

struct ZQ_context;

namespace zoquel {

enum RowType : int { Equal = 0, LessEqual = 1, GreaterEqual = 2 };

struct ConstraintCoeffId {
  long long constraint_id;
  double coefficient;
};

struct ConstraintLinearStruct {
  long long variable_id;
  double coefficient;
};

struct Variable {
  int type;  // 0 continuous, 1 integer, 2 binary
  double lb;
  double ub;
  double cost;
  std::vector<ConstraintCoeffId> column;
};

struct Constraint {
  RowType type;
  double rhs;
  std::vector<ConstraintLinearStruct> row;
  double weight = 1.0;
  long long violated_index = -1;
  double lhs = 0.0;

  // Minus the violation of the row at left-hand side l.
  double score(double l) const {
    switch (type) {
      case Equal:
        return -std::fabs(l - rhs);
      case LessEqual:
        return -std::max(l - rhs, 0.0);
      default:
        return -std::max(rhs - l, 0.0);
    }
  }
};

struct LhsModification {
  long long variable_id;
  long long constraint_id;
  double coefficient;
  double old_lhs;
  double new_lhs;
};

class Problem {
 public:
  explicit Problem(LocalSearchParameters const& parameters);

  // Variables, linear rows (free rows left out, ranged rows split) and, with
  // `data` given and a best solution in the pool of its start time stamp on
  // an LP-class host, an objective cutoff row at cutoffGap from that
  // solution's objective. Only the linear structure of the model is read.
  void copy_problem_from_zc(ZoquelTask::DynamicData* data, ZQ_context* context);

  long long add_variable(int type, double lb, double ub, double cost);
  long long add_constraint(RowType type, double rhs);
  // A whole row. Returns its index; -1 for an empty list; 2147483647 when
  // nothing was added because every point satisfies what remains (or the row
  // was split in two), -2147483648 when no point does.
  long long add_constraint(RowType type, double rhs, std::vector<long long> const& variables,
                           std::vector<double> const& coefficients);
  void add_variable_to_constraint(long long variable, double coefficient, long long constraint);

  void set_occurence(long long n);
  void reset_incumbent();
  void update_current_objective();
  double get_modified_left_hand_side(long long constraint, long long variable, double value) const;

  bool is_violated(Constraint const& c, double lhs) const {
    return c.score(lhs) < -parameters->violationTolerance;
  }

  // Moves `variable` to `value` and keeps everything derived up to date;
  // `modify` gets one LhsModification per other variable with a computed
  // move of each changed row. Returns the summed length of the rows.
  template <typename Modify>
  unsigned long set_value(long long variable, double value, std::vector<bool> const& jump_value_computed,
                          Modify&& modify);

  std::vector<Variable> variables;
  std::vector<Constraint> constraints;
  std::vector<long long> violated_constraints;
  long long nnz = 0;
  std::vector<double> values;
  double objective = 0.0;
  LocalSearchParameters const* parameters;
  std::mt19937 generator;
  optimizationtools::IndexedMap<long long> occurrences;
  optimizationtools::IndexedSet variables_to_update;
  optimizationtools::IndexedSet row_variables;

 private:
  void check_occurrences(long long u) const;
};

template <typename Modify>
unsigned long Problem::set_value(long long a, double v, std::vector<bool> const& jump_value_computed, Modify&& modify) {
  double delta = v - values[a];
  values[a] = v;
  objective += variables[a].cost * delta;
  unsigned long effort = 0;
  for (ConstraintCoeffId const& entry : variables[a].column) {
    long long k = entry.constraint_id;
    Constraint& c = constraints[k];
    double old_lhs = c.lhs;
    c.lhs += entry.coefficient * delta;
    double new_lhs = c.lhs;
    bool now_violated = is_violated(c, new_lhs);
    int change = 0;  // 1 became violated, -1 became satisfied
    if (now_violated && c.violated_index == -1) {
      c.violated_index = (long long)violated_constraints.size();
      violated_constraints.push_back(k);
      change = 1;
    } else if (!now_violated && c.violated_index != -1) {
      long long last = violated_constraints.back();
      violated_constraints[c.violated_index] = last;
      constraints[last].violated_index = c.violated_index;
      violated_constraints.pop_back();
      c.violated_index = -1;
      change = -1;
    }
    effort += c.row.size();
    for (ConstraintLinearStruct const& term : c.row) {
      long long u = term.variable_id;
      if (change == -1) {
        long long o = occurrences.get(u);
        if (o > 0) occurrences.set(u, o - 1);
      } else if (change == 1) {
        occurrences.set(u, occurrences.get(u) + 1);
        if (!jump_value_computed[u] && !variables_to_update.contains(u)) variables_to_update.add(u);
      }
      check_occurrences(u);
      if (u != a && jump_value_computed[u]) modify(LhsModification{u, k, term.coefficient, old_lhs, new_lhs});
    }
  }
  return effort;
}

}  // namespace zoquel
