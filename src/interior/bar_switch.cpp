// Switching between the main phase and the feasibility phase at every
// barrier initialisation.
#include "interior/bar_switch.h"

#include "core/context.h"
#include "interior/barrier.h"

void switchInitialize(ZQ_context*) {}
