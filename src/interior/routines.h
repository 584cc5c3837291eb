// The interior-point room's services in the routine table of the context.
#pragma once

struct ZQ_context;

// Sets routines.kkt_solve (the barrier's KKT solve for the evaluation
// layer's limited-memory correction) and routines.psd_outside (the
// semidefiniteness test on the outside sparse solver).
void zqInteriorRegisterRoutines(ZQ_context* zq);
