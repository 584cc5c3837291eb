// The pieces of an active-set step: the normal step (shortest step onto the
// linearised working constraints), the Cauchy step along the LP step, the
// total step along the segment towards the EQP point, the second-order
// correction at a rejected trial point and a tangential sign step.
#pragma once

struct ZQ_context;

// Constraint part of a working-set right-hand side at point x with row
// values c: -c_j per working row, xL_i - x_i / x_i - xU_i per working bound
// (entries n .. n + nwork - 1 of rhs).
void slqpWorkingRhs(ZQ_context* zq, const double* x, const double* c, double* rhs);
// dN into the block; zeta the fraction of delta it may take, cutToBounds
// keeps x + dN inside the bounds.
void slqpNormalStep(ZQ_context* zq, double zeta, double delta, int cutToBounds);
// 0, or 1 when a Hessian-vector product failed.
int slqpCauchyStep(ZQ_context* zq);
// d from dC, the segment s and the EQP step length.
void slqpTotalStep(ZQ_context* zq, const double* x, const double* dEQP, double* d, const double* dN, double alphaEqp,
                   const double* dC, const double* s, int fixedWs);
// dSOC at the trial point xt with row values ct; 0, or 1 when a
// Hessian-vector product failed.
int slqpSOCstep(ZQ_context* zq, const double* xt, const double* ct, double* dSOC);
// The projection of -||g||_inf sign(g) onto the null space of A_W.
void slqpTangentialStep(ZQ_context* zq, double* out);
