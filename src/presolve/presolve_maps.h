// What the solve driver calls of the presolve: the analysis before a solve,
// the maps between the host's problem and the presolved one around every
// algorithm pass, the postsolve, the repairs of eliminated variables and the
// tightened variable bounds.
//
// The analysis builds an identity presolved problem (every variable and
// constraint kept, no reductions recorded); the bound types and the counts
// that the solve initialisation reads follow the host's bounds.
#pragma once

struct ZQ_context;
struct ZqPresolve;

// Builds the presolved problem and its maps; 1 on success or a negative
// return code when the presolve proves the problem infeasible or unbounded.
int presolveAnalyze(ZQ_context* zq);
// Maps the host's point, multipliers and bounds into the presolved problem
// before a pass, and back after it.
void presolveTransform(ZQ_context* zq, ZqPresolve* presolve);
void presolveUntransform(ZQ_context* zq, ZqPresolve* presolve);
// Replays the reductions backwards to complete the host's point.
void presolvePostProcess(ZQ_context* zq, ZqPresolve* presolve);
// Recomputes variables eliminated as complementarity singletons; returns how
// many it changed.
int presolveResetMPECSingletonVar(ZQ_context* zq, ZqPresolve* presolve, int f1, int f2, const double* cLo,
                                  const double* cUp, double tol, double* objGrad, double* c, double* obj,
                                  double* x);
// Recomputes variables eliminated by singleton and substitution reductions;
// returns how many it changed.
int presolveRepairAppXC(ZQ_context* zq, ZqPresolve* presolve, int a, int b, int c, double tol);
// Creates app_xLoTight / app_xUpTight as copies of the host's variable bounds.
void add_var_apptightbounds(ZQ_context* zq);
// For every linear term of an L2-norm constraint: a negative coefficient
// raises a negative tightened lower bound of its variable to 0, a positive
// one lowers the tightened upper bound to min(0, upper).
void set_var_apptightbounds_conicRHS(ZQ_context* zq);
// Bound type (0 free, 1 lower, 2 upper, 3 both, 4 fixed or equality) of a
// presolved variable.
int presolveVarBndType(const ZQ_context* zq, int j);
// The presolve eliminated host variable j by a fixed-variable, singleton or
// forcing reduction (types 1, 2, 3).
int presolveVarFixedByOperation(const ZQ_context* zq, int j);
