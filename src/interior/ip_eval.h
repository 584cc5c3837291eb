// Evaluations of the pass in minimisation form (a maximised objective is
// negated), the host-form multipliers of the iterate and the measures of a
// point: residuals of the barrier rows, the gradient of the Lagrangian and
// the complementarity.
#pragma once

struct ZqIpState;

// Objective and constraint values at x. 0, or the evaluation layer's
// negative code (return code already set).
int ipEvalFC(ZqIpState& st, const double* x, double* f, double* c);
// Objective gradient and Jacobian at st.x. 1 success, 0 failure.
int ipEvalGA(ZqIpState& st);
// Hessian of the Lagrangian at st.x with the multipliers of st.lamHost. 1
// success, 0 failure. Nothing to do under a quasi-Newton Hessian.
int ipEvalH(ZqIpState& st);
// st.lamHost from the internal multipliers (minimisation form); the bound
// multiplier of a fixed variable closes the gradient of the Lagrangian.
void ipHostMultipliers(ZqIpState& st);
// Gradient of the Lagrangian over the free variables (into out, n entries)
// in host form: grad + J^T lambda + z. Returns its infinity norm.
double ipLagGradient(ZqIpState& st, double* out);
// 1-norm of the row residuals at (x, c, s).
double ipTheta(const ZqIpState& st, const double* x, const double* c, const double* s);
// Barrier objective f - mu (sum log s + sum log t).
double ipBarrierObj(const ZqIpState& st, double f, const double* x, const double* s);
// Largest |z s - mu| over inequality-side and bound rows.
double ipComplementarity(const ZqIpState& st, double mu);
// Quasi-Newton update after a step from xPrev to x (gradLagPrev holds the
// gradient of the Lagrangian at xPrev with the current multipliers).
void ipQuasiNewtonUpdate(ZqIpState& st);
// Gradient of the Lagrangian at the current point with the given host
// multipliers (minimisation form), full length n.
void ipLagGradientWith(const ZqIpState& st, const double* lam, double* out);
