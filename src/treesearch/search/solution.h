// A point found or checked by a task of the MIP search, with its constraint
// values, objective, error measures, feasibility for the host's problem and
// a source tag. Immutable once made; shared by pools and task results.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "treesearch/framework/solution_pool.h"

struct ZQ_context;

namespace zoquel {

class MachineGlobalData;

class Solution : public treesearch::AbstractSolution {
 public:
  // From values as they come.
  Solution(MachineGlobalData& machine, double const* x, double const* constraint_values, double objective,
           double feasibility_error, double optimality_error, std::string const& tag);
  // The result of a solved sub-problem context (its first app_m constraint
  // values); a failing getter raises std::runtime_error naming it and the tag.
  Solution(MachineGlobalData& machine, ZQ_context* solved, std::string const& tag);
  // A point, evaluated on the host's model.
  Solution(MachineGlobalData& machine, double const* x, std::string const& tag);

  // Better objective for the host's goal (a NaN objective is neither better
  // nor worse), then the lexicographically smaller point.
  bool operator<(treesearch::AbstractSolution const& other) const override;
  // Incumbent fields of the context; with as_final also its result fields.
  void store(ZQ_context* context, bool as_final) const;
  void compute_feasibility();
  // Feasible, with a finite objective and point: may enter a pool.
  bool is_poolable() const;

  MachineGlobalData& machine;
  std::vector<double> x;
  std::vector<double> constraint_values;
  double objective = 0.0;
  double feasibility_error = 0.0;
  double optimality_error = 0.0;
  bool feasible = false;
  std::string tag;
  // Start position of the task that first posted the solution to a record
  // (-1: not posted yet, or posted from outside a running task).
  long long origin_position = -1;
};

// The public entries through which solutions and statistics read a solved
// context.
struct ContextReaders {
  int (*get_obj_value)(ZQ_context*, double*);
  int (*get_var_primal_values_all)(ZQ_context*, double*);
  int (*get_number_cons)(ZQ_context*, int*);
  int (*get_con_values_all)(ZQ_context*, double*);
  int (*get_abs_feas_error)(ZQ_context*, double*);
  int (*get_abs_opt_error)(ZQ_context*, double*);
  int (*get_solve_time_real)(ZQ_context*, double*);
  int (*get_number_iters)(ZQ_context*, int*);
  int (*get_number_FC_evals)(ZQ_context*, int*);
  int (*get_number_GA_evals)(ZQ_context*, int*);
  int (*get_number_H_evals)(ZQ_context*, int*);
  int (*get_number_HV_evals)(ZQ_context*, int*);
};
// The entries themselves.
ContextReaders const& default_context_readers();
// Test seam (tests only): the readers in use, the default ones unless a test
// points it at a record of its own (which must outlive the solves) to make
// one fail. Atomic: a swap never tears a read of a solve in another thread.
std::atomic<ContextReaders const*>& context_readers_seam();

}  // namespace zoquel
