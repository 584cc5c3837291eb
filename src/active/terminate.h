// Termination tests of the active-set method and the update of its trust
// radii.
#pragma once

struct ZQ_context;

// One pass of the tests (call 1 at the first call of an iteration).
void slqpTestStop(ZQ_context* zq, int call);
// The wrapper run after every iteration; request code 5 ends the pass.
void slqpCheckTerminate(ZQ_context* zq);
// After a stop at a small step (-100, -101, -102) on a model with rows:
// once per pass the least-squares multipliers at fresh derivatives, else
// once per iteration the multiplier LP. 1 when one ran (the presolved
// multipliers are then new and the tests must run again), else 0.
int slqpMultiplierRetry(ZQ_context* zq);
// A crossover that stops without an optimum (and no multiplier retry left)
// gives up: the barrier's point and return code stand again, except at a
// MIP node whose barrier stopped infeasible at a point now feasible within
// 1e-6, which ends with -102 at the current point.
void crossoverFallback(ZQ_context* zq);
// New radii Delta, Delta_LP (and Delta_I) after an iteration.
void updatedelta(ZQ_context* zq, int accepted, double ratio, double dnorm, double dnormInf, double dCnorm,
                 double alphaC, double* deltaLP, double* delta);
// The best stored solution back as the current point: host arrays, the
// method's presolved copies, x, the objective and the feasibility and
// optimality errors measured there.
void slqpRestoreBestPoint(ZQ_context* zq);
// The dense quasi-Newton matrix (packed triangle) under hessopt bfgs or
// sr1, else NULL.
double* slqpDenseQuasiNewton(ZQ_context* zq);
