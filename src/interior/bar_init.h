// Start of a barrier pass: barrierInitialize and the small routines that
// serve the start and the restarts (the characterisation of bounds and rows,
// the loop's starting values, the initial-point shift, the first slacks,
// adding a step to a point, the reset after a change of mu and the
// relaxation of equalities).
#pragma once

struct ZQ_context;

// Prepares one pass (fresh start or restart). 0 on success; -1 on failure
// with the return code and request code 5 set; or the cone set-up's own
// error code passed through.
int barrierInitialize(ZQ_context* zq);
// Bounds of the barrier variables and rows, the row and bound-row maps and
// the one-sided senses, from the presolved problem.
void initchar(ZQ_context* zq);
// Starting values of the loop's scalars.
void initvals(ZQ_context* zq);
// Shift of the trial point (mode bit 1: slacks and cone variables) and of
// the trial multipliers (bit 2) by the first direct step. `work` is a row
// vector (numCons) the routine overwrites.
void computeshift(ZQ_context* zq, double* xTrial, const double* dx, const double* dLambda, double* work,
                  double* lambdaTrial, const double* x, int mode);
// Slacks and cone variables of x from the constraint values c (presolved
// constraint order) with the push away from zero.
void initializeSlacks(ZQ_context* zq, const double* c, double push, double* x);
// x += step: additive over the barrier and cone variables, relative
// (s(1 + d)) over the slacks.
void updateIterate(ZQ_context* zq, const double* step, double* x);
// Reset after every change of mu.
void barrierInitializeSub(ZQ_context* zq);
// Relaxation of equalities: counts, and zero relaxation variables of x.
void barrierRelaxSetup(ZQ_context* zq);
void barrierRelaxInitVars(ZQ_context* zq, double* x);
// New start of the barrier from the current point (mu, push, slacks and
// inequality multipliers).
void barResetInitPoint(ZQ_context* zq);
// The start values of the barrier taken from a point: with the host's
// bar_initmu automatic (not positive) the effective bar_initmu becomes
// min(0.1, max(1e-6, feasError, 1e-4 gradMax)), gradMax being the largest
// absolute barrier-gradient entry (0 before the barrier has a gradient);
// a given bar_initmu keeps its effective value. The effective
// bar_slackboundpush becomes min(0.1, that mu), unless keepHostPush is set
// and the host gave a positive bar_slackboundpush. Returns the start mu.
double barrierStartFromPoint(ZQ_context* zq, double feasError, double gradMax, bool keepHostPush);
// Whether some presolved constraint must keep to its bounds at every iterate.
bool barrierSomeConstraintHonours(const ZQ_context* zq);
// Entries of a primal vector for fixed variables that must honour their
// bounds become 0, so the step keeps their value.
void barrierZeroHonouredFixed(const ZQ_context* zq, double* d);
