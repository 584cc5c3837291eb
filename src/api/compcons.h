// Complementarity pairs as the older interface stores them; the current
// interface's ZQ_set_compcons hands its checked pairs to it.
#pragma once

#include "zoquel.h"

extern "C" {

// Appends nCC pairs (indexList1[k], indexList2[k]) to the context's
// complementarity lists and records each variable's partner. All or
// nothing: on any failure no pair and no partner mark of the call is kept.
// Returns 0; -516 bad context; -515 sticky flag, no problem defined or
// solving; -507 nCC < 0 or nCC > n; -510 an index outside 0 ... n-1, a
// variable that already has a partner or a pair of a variable with itself;
// -503 out of memory. No failure is recorded in the context.
ZQ_API int ZQL_addcompcons(ZQ_context_ptr zq, int nCC, const int* indexList1, const int* indexList2);

}  // extern "C"
