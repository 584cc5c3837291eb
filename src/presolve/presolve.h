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
};

// A new presolve record with no reductions and no error; stored in
// zq->presolve. Out of memory unwinds to the recovery point.
ZqPresolve* PresolveConstruct(ZQ_context* zq);
// Frees the record and clears the pointer; NULL does nothing.
void PresolveDestruct(ZQ_context* zq, ZqPresolve** presolve);
