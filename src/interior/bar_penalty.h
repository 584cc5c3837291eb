// Penalty formulation of general constraints: the choice of the penalised
// constraints, start and feasibility-phase values of the penalty variables,
// the update of the penalty weight penaltyPi and of the objective weight
// penaltyPiRatio after accepted steps, the penalty-driven feasibility mode,
// and the penalty error measures.
//
// Penalty variables occupy primal entries pre_n ... numVarsWithPen - 1 in the
// order of penCon: one per penalised inequality, a positive and a negative
// part per penalised equality.
#pragma once

struct ZQ_context;

// Chooses the penalised constraints from the effective bar_penaltycons and
// the constraint values at the start point (pre_c).
void penaltyBarSetup(ZQ_context* zq);
// Start values of the penalty variables in x (flag 0: 0.1 each).
void penaltyBarInitVars(ZQ_context* zq, double value, int flag, double* x);
// Penalty variables and their slacks on entering the feasibility phase from
// the constraint values cval and bounds lo, up (per presolved constraint);
// r > 0. Returns 4 r^2.
double penaltyBarResetVars(ZQ_context* zq, int flag, const double* cval, const double* lo,
                           const double* up, double* x, double r);
// Update of penaltyPi and penaltyPiRatio at the point x.
void penaltyBarUpdatePi(ZQ_context* zq, const double* x);
// Largest penalty variable of x (0 when none or all negative).
double penaltyErrorInfNorm(ZQ_context* zq, const double* x);
// Sum of the penalty variables of x, or of their positive parts.
double penaltyErrorOneNorm(ZQ_context* zq, const double* x, int positivePart);
