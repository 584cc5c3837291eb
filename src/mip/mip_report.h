// The end of a mixed-integer solve, for every method: the EXIT lines of the
// MIP return codes (the one table of them), the hints, then the tree
// search's statistics from the totals it left, or the MIP statistics of the
// other methods with the solution at the highest output levels, the timing
// block of the MIP debug file and the CSV row.
#pragma once

struct ZQ_context;

// Reads the MINLP record held by the context (zq->mip.minlp; may be NULL),
// and under the tree search the totals it points at (NULL: every figure 0).
// lambda is not used.
void printFinalStats(ZQ_context* zq, int code, const double* x, const double* lambda, const double* c, double obj);
// The EXIT lines of a return code: by the method, and at code 0 by the
// model's convexity class (under mixed-integer SQP by the objective sense);
// "Termination code" for a code without lines of its own.
void printMipExitMessage(ZQ_context* zq, int code);
