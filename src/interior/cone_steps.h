// What the barrier iteration needs for its cone variables and cone
// multipliers beyond the algebra: the start of the cone data, start values
// of the auxiliary variables of cones rewritten as quadratics, the largest
// step inside the cones, the centre cut, repairs of slices that left their
// cones, and the cone complementarity errors.
#pragma once

struct ZQ_context;

// Sets the references to the cone variables and multipliers inside the
// barrier's primal and multiplier vectors, allocates the algebra arrays,
// starts both at the Jordan identity, decides the loop threads and applies
// the option changes of cone handling.
void initSOConeConsStuff(ZQ_context* zq);
// The option changes alone (part of initSOConeConsStuff).
void adjustOptionsSOConeCons(ZQ_context* zq);
// Start values of the auxiliary variables of the cone-to-quadratic data:
// fresh 1 random values near the identity, fresh 0 a tenth of M x plus the
// constants at the current primal values.
void initSocqVars(ZQ_context* zq, int fresh);

// Largest alpha in (0, 1] keeping x + alpha dx inside the cones with the
// barrier's fraction to the boundary (zq->bar->fracToBoundary).
void SOConeMaxSteplength(ZQ_context* zq, const double* x, const double* dx, double* alpha);
// Shortens both step lengths by 1/2 or 1/4 while the trial cone pairs stay
// too far from the central path.
void SOConeSteplengthCenterCut(ZQ_context* zq, const double* x, const double* dx, double* alphaP,
                               const double* z, const double* dz, double* alphaD);
// Moves every slice outside its cone onto the boundary (head := |tail|).
void SOConeSetInfeasibleToZero(ZQ_context* zq, double* v);
// Raises the head of every slice with det < m^2 so that det = m^2.
void SOConeShiftByMargin(ZQ_context* zq, double* v, double m);
// err := max(err, max_i |<x_i, z_i>|), x the referenced cone variables and
// z the cone part of lambda (multipliers in row order).
void updateSOConeCompErr(ZQ_context* zq, const double* lambda, double* err);
// err := max(err, max_i |<x_i, z_i> - mu|), both from the given vectors.
void updateSOConeCompErrBarr(ZQ_context* zq, const double* lambda, const double* x, double* err,
                             double mu);

// g := g - M^T z over the triples (row, column, value) of the cone matrix, z
// the cone part of lambda; the largest |g_j| over the presolved variables
// goes to *err and is the result. Without cones nothing changes and the
// result is def.
double updateSOConeDualFeas(ZQ_context* zq, const double* lambda, double* g, double* err, double def);
// Largest alpha in (0, 1] by the roots of det(x + alpha dx) = kappa det(x)
// per cone whose direction has a negative determinant, with the head rule;
// kappa is the fraction to the boundary, squared when squared is non-zero.
// A cone without a real root says so on the log and limits nothing.
void SOConeMaxSteplengthII(ZQ_context* zq, const double* x, const double* dx, double* alpha, int squared);
// The rule of SOConeMaxSteplength with x^-1 o dx in place of P(x^-1/2) dx.
void SOConeMaxSteplengthIII(ZQ_context* zq, const double* x, const double* dx, double* alpha);
