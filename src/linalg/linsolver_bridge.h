// The bridge between the library's linear systems and the host's linear
// solver (ZQ_set_linsolver_callback): it hands one phase of one system to
// the host's routine as a request record with 0-based compressed columns and
// maps the routine's answer onto the library's codes.
#pragma once

#include <cstdint>

struct ZQ_context;

// One phase (ZQ_LINSOLVER_PHASE_*) of system linsysID, order n, with n11
// rows in the leading block. indices (row of each entry) and colStarts
// (n + 1 starts) come 1-based and are handed 0-based to the routine; both
// are 1-based again on return, whatever happens. values go with phases 2
// and 3, rhs with phase 3. Phase 2 writes max(negeig, 0) into *negeig;
// phase 3 copies the routine's n solution values into solution.
// Returns 0 done, ZQ_RC_LINEAR_SOLVER_ERR when the routine asks in phase 1
// for the library's own solver, ZQ_RC_CALLBACK_ERR when it failed or is not
// set (a negative negeig in phase 2 fails with the effective algorithm
// direct or sqp). Out of memory unwinds to the recovery point.
int ZQCBlinsolver(ZQ_context* zq, int linsysID, int phase, int n, int n11, int* indices, int64_t* colStarts,
                  double* values, double* rhs, int* negeig, double* solution);
