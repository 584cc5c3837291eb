// The presolve record of a solve: the reduction counters, the error found
// when the presolve proves the problem infeasible or unbounded, and its
// construction and release. The reductions themselves build on this record.
#pragma once

struct ZQ_context;

struct ZqPresolve {
  // Reduction counters (reported in the solve statistics).
  int num_passes;
  int num_fixed_vars;
  int num_singleton_cons;
  int num_forcing_cons;
  int num_singleton_doubletons;
  int num_singleton_vars;
  int num_other;                 // counted, not reported
  int num_var_bound_strengthenings;
  int num_var_coef_strengthenings;
  int num_redundant_cons;
  int num_implied_compcons;
  int num_simple_substitutions;

  // The presolve error: component 1 variable, 3 constraint, 0 none; host
  // index or -1; code -204, -205, -300, -301 or 0; how far the deduced value
  // lies outside its bound (0 for unboundedness).
  int err_component;
  int err_index;
  int err_code;
  double err_violation;

  // What the cone identification reads and the bound information of the
  // presolved variables.
  int* con_removed;              // [app_m] 1 for a constraint the presolve removed
  int* l2_split;                 // [app_m] 1 for an L2-norm constraint split in two
  int num_kept_cons;             // constraints kept (the split copies follow them)
  int* pre_var_bnd_types;        // [pre_n] 0 free, 1 lower, 2 upper, 3 both, 4 fixed
  int num_fixed;
  int num_finite_bnds;           // a variable with both bounds counts 2
  int num_free;
};

// A new presolve record with no reductions and no error; stored in
// zq->presolve. Out of memory unwinds to the recovery point.
ZqPresolve* PresolveConstruct(ZQ_context* zq);
// Frees the record and clears the pointer; NULL does nothing.
void PresolveDestruct(ZQ_context* zq, ZqPresolve** presolve);
