// Counts of integer and binary variables, and of those whose value at a
// point is not integral within mip_integer_tol.
#pragma once

struct ZQ_context;

// Variables of type 1 (integer) or 2 (binary).
int MINLPBcountIntVars(const ZQ_context* zq);
// Integer and binary variables whose value in x is not integral.
int MINLPBcountIntInfeasVars(const ZQ_context* zq, const double* x);
