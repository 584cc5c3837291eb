// Switching between the main phase and the feasibility phase, as far as
// every barrier initialisation takes part in it.
#pragma once

struct ZQ_context;

// At every barrier initialisation: the restart request is taken, the barrier
// mode of the finished pass turns into the mode of the new one, and the
// counters of the pass's modes start again.
void switchInitialize(ZQ_context* zq);
