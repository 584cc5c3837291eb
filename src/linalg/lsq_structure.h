// Least-squares Jacobian structure: the compressed-row copy of the residual
// Jacobian J and the pattern of the upper triangle of J^T J, which becomes
// the Hessian pattern of a least-squares model with the Gauss-Newton Hessian.
#pragma once

struct ZQ_context;

// Rebuilds the structure for a solve. Nothing is built unless the effective
// `hessopt` is 7 (Gauss-Newton); with the user's `algorithm` 2 or 3 only the
// product-only flag is set (*flag = 1). Returns 0, or the non-zero status of
// the sparse products (1 allocation failure), in which case no CSR array
// stays allocated.
int LSQinitialize(ZQ_context* zq, int* flag);
// Releases the CSR copy (the Hessian pattern belongs to the problem).
void LSQfree(ZQ_context* zq);
