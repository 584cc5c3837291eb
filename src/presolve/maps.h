// Maps between the host's problem and the presolved problem, used around
// every evaluation and every algorithm pass: points, multipliers, constraint
// and objective values, gradient, Jacobian and Hessian values, with the
// max-to-min sign change and the problem scaling, and the replay of the
// reductions that keep eliminated variables consistent with the kept ones.
#pragma once

struct ZQ_context;
struct ZqPresolve;

// Presolved point and multipliers into the host arrays.
void presolveUntransform(ZQ_context* zq, ZqPresolve* record);
// Host values into the presolved arrays.
void presolveTransform(ZQ_context* zq, ZqPresolve* record);
void presolveXPreToApp(ZQ_context* zq, const double* preX, double* appX);
void presolveXAppToPre(ZQ_context* zq, const double* appX, double* preX);
void presolveCPreToApp(ZQ_context* zq, const double* preC, double* appC);
void presolveCAppToPre(ZQ_context* zq, const double* appC, double* preC);
double presolveObjPreToApp(ZQ_context* zq, double value);
double presolveObjAppToPre(ZQ_context* zq, double value);
void presolveHessAppToPre(ZQ_context* zq);
// Bound codes and counts of the presolved variables from their bounds.
void presolveSetBndInfo(ZQ_context* zq);
// Recomputes the eliminated variables from the kept ones after the first
// evaluation; returns how many changed. The three flags and the tolerance
// of the solve driver's call are not read by the replays built so far.
int presolveRepairAppXC(ZQ_context* zq, ZqPresolve* record, int a, int b, int c, double tol);
void presolveLambdaPreToApp();
int assertPresolveRepaired(ZQ_context* zq, ZqPresolve* record);
