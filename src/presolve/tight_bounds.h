// The tightened variable bounds that the solve entries create before the
// presolve, and the question the automatic start-point rules ask about
// variables the presolve fixed.
#pragma once

struct ZQ_context;

// Creates app_xLoTight / app_xUpTight as copies of the host's variable bounds.
void add_var_apptightbounds(ZQ_context* zq);
// For every linear term of an L2-norm constraint: a negative coefficient
// raises a negative tightened lower bound of its variable to 0, a positive
// one lowers the tightened upper bound to min(0, upper).
void set_var_apptightbounds_conicRHS(ZQ_context* zq);
// The presolve eliminated host variable j by fixing it (fixed-variable,
// singleton-constraint or forcing reduction).
int presolveVarFixedByOperation(const ZQ_context* zq, int j);
