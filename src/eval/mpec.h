// Solver utilities of complementarity pairs: the bound check before a solve,
// the interior-point penalty pi * sum x_a x_b (Hessian positions,
// Hessian-vector contribution, penalty update) and the pairs' measures; its
// KKT contribution is assembled with the KKT values (mpecUpdateKKT,
// interior/linsys/kkt_assembly.h). Except for the bound check they work on
// the presolved pairs.
#pragma once

struct ZQ_context;

// Raises negative lower bounds of paired variables to 0 (host's problem).
// 1 ok, 0 infeasible (both lower bounds of a pair positive).
int mpecCheckBounds(ZQ_context* zq, double* xLoBnds);
// Number of presolved pairs (0 before the presolve has listed them), and the
// factor of each pair's Hessian term: 1 with the unit penalty, else pi.
int mpecPairCount(const ZQ_context* zq);
double mpecPairTerm(const ZQ_context* zq);
double mpecDotProduct(ZQ_context* zq, const double* x);
double mpecFeasError(ZQ_context* zq, const double* x);
// Active-set measures: the pairs' multipliers are the last P entries of the
// K multipliers.
double mpecCompError(ZQ_context* zq, const double* x, const double* lambda, int numMultipliers);
double mpecDualFeas(ZQ_context* zq, const double* x, double* lambda, int numMultipliers, double* gradLag);
void mpecUpdatePi(ZQ_context* zq, const double* x);
int mpecFormHess(ZQ_context* zq);
void mpecUpdateWv(ZQ_context* zq, const double* v, double* w);
