// The rows that storage form 3 eliminates and the pattern of their
// A-transpose-A product, set up once per barrier pass.
#pragma once

struct ZQ_context;

// Marks every bound row and every inequality row with at most
// T = max(100.1, min(0.1 nx, 1.2 * average entries of the inequality rows))
// entries, builds their compressed rows over the barrier variables and the
// pattern of A_E^T A_E. Returns the status of the product (0 on success).
int barrierAgTAgInit(ZQ_context* zq);

// Releases the arrays of the eliminated rows.
void barrierAgTAgFree(ZQ_context* zq);
