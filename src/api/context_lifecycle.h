// Life cycle of solver contexts: creation of host contexts, the per-solve
// reset, the honour-bounds resolution and the registration of the interface
// room's services in the routine table. The public entries (ZQL_new,
// ZQL_new_puts_subproblem, ZQL_free) are declared in zoquel.h.
#pragma once

#include "core/context.h"

// Creates a host context with an optional output routine; `user` becomes the
// older interface's user pointer. On success *status = 0; when memory runs out
// the message goes to the routine (or standard output), *status = -503 and
// the result is NULL.
ZQ_context* zql_new_basic(ZQL_puts puts_fn, void* user, int* status);

// Resets the effective option copies to their automatic values.
void reset_nonuser_params_to_defaults(ZQ_context* zq);

// Clears the per-solve tail, the return code and the request code. Reached
// from the solve driver through routines.zero_all_but_params.
void zql_zero_all_but_params(ZQ_context* zq);

// Resolves the honour-bounds mode of a solve into eff.honorbnds and makes
// sure that the per-variable values exist. May fail with -503. Reached from
// the solve driver through routines.honor_bounds.
void setHonorBnds(ZQ_context* zq);

// Sets the interface room's slots of the routine table: new_subproblem,
// copy_problem, zero_all_but_params and honor_bounds.
void zqApiRegisterRoutines(ZQ_context* zq);

// A sub-problem context record of the given kind whose evaluations get
// userParams, as ZQL_new_puts_subproblem makes it; a record that cannot be
// made is reported to puts_fn with puts_user (the output routine's own
// pointer), then NULL.
ZQ_context* zqNewSubproblemRecord(ZQL_puts puts_fn, void* puts_user, void* userParams, int kind);
