// The presolve's services in the routine table of the context.
#pragma once

struct ZQ_context;

// Sets routines.hess_app_to_pre (the host Hessian mapped onto the presolved
// variables, for the convexity test).
void zqPresolveRegisterRoutines(ZQ_context* zq);
