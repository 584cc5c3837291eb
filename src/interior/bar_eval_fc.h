// Barrier-form function values: the barrier objective, the objective with
// penalty and complementarity terms, the residual of every barrier row and
// the residuals of the inequality and bound rows against their bounds.
#pragma once

struct ZQ_context;

// Forms the values from an objective f and presolved constraint values c at
// the primal vector x (numPrimal entries) for barrier parameter mu: objPen
// (objective without barrier terms), phi (barrier objective), resid and
// cViol (numCons entries each). The request code is left alone.
void barrierFormFC(ZQ_context* zq, double mu, double f, const double* x, const double* c, double* objPen,
                   double* phi, double* resid, double* cViol);
// Evaluates objective and constraints at x through the presolve maps, then
// forms phi, resid, objPenTrial and cViolB for the block's mu. 0 when the
// values were formed (the caller then reads evalOK: 0 means the evaluation
// failed), 1 when the pass must stop (return code already set).
int barrierComputeFC(ZQ_context* zq, const double* x, double* phi, double* resid);
// Releases the work arrays of the barrier-form evaluations (part of the
// barrier clean-up).
void barrierEvalFree(ZQ_context* zq);
