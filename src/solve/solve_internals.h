// One solve of a continuous model after the entry has checked, evaluated
// and presolved it: initialisation, the start point's evaluation with
// perturbed retries, the pass loop (presolve transform, one algorithm main
// loop, untransform; barrier restarts; crossover), the postsolve and the
// copy of the solution.
#pragma once

struct ZQ_context;

// 0 the solve ran to an end (the context's return code tells how), -1 it
// failed in a way that makes the context unusable.
int zqlSolveInternals(ZQ_context* zq, double* x, double* lambda, int status, double* obj, double* c,
                      double* objGrad, double* jac, double* hess, double* hessVector);
// The pass loop: 1 the passes ended normally, 0 an algorithm ended with
// -503 or -505 (no untransform, no postsolve).
int zqlSolveProblem(ZQ_context* zq);
