// Start point of a non-convex QCQP from a convex relaxation.
#include "core/context.h"
#include "solve/meta_solvers.h"

int ncvxqp_solveRelaxation(ZQ_context*, double*) { return 0; }
