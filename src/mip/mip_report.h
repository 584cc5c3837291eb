// The end of a mixed-integer solve made by a method other than the tree
// search: the EXIT lines, the MIP statistics, the solution at the highest
// output levels, the timing block of the MIP debug file and the CSV row.
#pragma once

struct ZQ_context;

// Reads the MINLP record held by the context (zq->mip.minlp; may be NULL).
// lambda is not used.
void printFinalStats(ZQ_context* zq, int code, const double* x, const double* lambda, const double* c, double obj);
// The EXIT lines of a return code alone.
void printMipExitMessage(ZQ_context* zq, int code);
