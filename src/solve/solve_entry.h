// The continuous solve entry's own checks (ZQL_solve is declared in
// zoquel.h).
#pragma once

struct ZQ_context;

// 1 all variable and constraint bounds are usable, 0 not (return code
// stored, with the message).
int checkVarConBounds(ZQ_context* zq, const double* xLo, const double* xUp, const double* cLo, const double* cUp);
// 1 the solve ends at the current point (fstopval reached or the evaluation
// limit; return and request codes set), 0 continue. flag is not read.
int checkObjFuncTermination(ZQ_context* zq, int flag);
// Resolves the automatic presolve settings (level, start-point policy,
// bound tightening, substitution) into the driver state before the
// presolve runs.
void resolvePresolveSettings(ZQ_context* zq);

// The continuous solve entry for a caller that already holds the context's
// lock and has set the request code to 0 (the mixed-integer SQP method runs
// its inner solve on the host's context inside the mixed-integer solve):
// the checks and the body of ZQL_solve without taking the lock.
int zqSolveHoldingLock(ZQ_context* zq, double* x, double* lambda, double* obj);

// Resets the profile and starts the timers of a solve and of the MIP run or
// meta-solver it begins (tuner, multi-algorithm mode, multistart outside a
// multistart's own local solve).
void zqStartSolveTimers(ZQ_context* zq);
